#pragma once

#include "ovbase/foundation/Export.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"

#include <memory>
#include <string>

namespace ovbase {

class OvuUpdateNoticePrepareDialog;

/// Tells the user that another release of the host application exists. The environment owns one and forwards its
/// update operations here. The check state lives for as long as this object and serves later checks.
class OVBASE_API OvuUpdateNotice {
public:
    OvuUpdateNotice();
    OvuUpdateNotice(const OvuUpdateNotice&) = delete;
    OvuUpdateNotice& operator=(const OvuUpdateNotice&) = delete;
    virtual ~OvuUpdateNotice();

    /// The check that the host starts by itself, with a progress window that shows the outcome. True when the window
    /// was opened.
    bool DelayShowUpdateNoticeDialogIfNeed(const std::wstring& appId, const std::wstring& currentInternalVersion,
                                           const std::wstring& currentVersion, const std::wstring& productName,
                                           void* parentWindow);
    /// The check that the user asks for. True when it ran.
    bool DoModalPrepareNoticeDialog(const std::wstring& appId, const std::wstring& currentInternalVersion,
                                    const std::wstring& currentVersion, const std::wstring& productName,
                                    void* parentWindow);
    /// Compares without a dialog, fetching only when no earlier check has given an answer.
    OrvaneBaseEnv::CheckVersionResult CheckVersion(const std::wstring& appId,
                                                   const std::wstring& currentInternalVersion,
                                                   const std::wstring& currentVersion, const std::wstring& productName);
    /// An empty `uri` restores the default.
    void SetReleaseInformationURI(const std::wstring& uri);

    OvuUpdateNoticePrepareDialog* GetPrepareDialog() const { return m_prepareDialog.get(); }

private:
    std::unique_ptr<OvuUpdateNoticePrepareDialog> m_prepareDialog;
};

} // namespace ovbase
