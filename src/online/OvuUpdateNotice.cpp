#include "ovbase/online/OvuUpdateNotice.h"

#include "ovbase/foundation/OvuLog.h"
#include "ovbase/online/OvuUpdateNoticePrepareDialog.h"

namespace ovbase {

OvuUpdateNotice::OvuUpdateNotice() : m_prepareDialog(std::make_unique<OvuUpdateNoticePrepareDialog>()) {}

OvuUpdateNotice::~OvuUpdateNotice() = default;

bool OvuUpdateNotice::DelayShowUpdateNoticeDialogIfNeed(const std::wstring& appId,
                                                        const std::wstring& currentInternalVersion,
                                                        const std::wstring& currentVersion,
                                                        const std::wstring& productName, void*) {
    if (!m_prepareDialog)
        return false;
    const OrvaneBaseEnv::AutoUpdateCheckEnableState state = OrvaneBaseEnv::GetAutoUpdateCheckEnableState();
    if (state == OrvaneBaseEnv::AutoUpdateCheck_NotDecided) {
        // TODO(dialogs): ask once whether to check automatically, store the answer, and go on when it is Enable.
        return false;
    }
    if (state == OrvaneBaseEnv::AutoUpdateCheck_Disabled)
        return false;
    if (state != OrvaneBaseEnv::AutoUpdateCheck_Enabled)
        return Fail();
    if (appId.empty())
        return false;
    m_prepareDialog->SetCheckSubject(appId, currentInternalVersion, currentVersion, productName);
    m_prepareDialog->SetModal(false);
    // TODO(dialogs): open the modeless progress window, which applies the environment overrides, loads the reminder,
    // fetches on its worker and presents the result code.
    return false;
}

bool OvuUpdateNotice::DoModalPrepareNoticeDialog(const std::wstring& appId, const std::wstring& currentInternalVersion,
                                                 const std::wstring& currentVersion, const std::wstring& productName,
                                                 void*) {
    if (!m_prepareDialog)
        return false;
    if (OrvaneBaseEnv::GetAutoUpdateCheckEnableState() != OrvaneBaseEnv::AutoUpdateCheck_Enabled) {
        // TODO(dialogs): ask whether the internet may be reached, and go on only on Yes.
        return false;
    }
    if (!appId.empty()) {
        OvuUpdateNoticePrepareDialog check;
        check.SetModal(true);
        check.SetReleaseInformationURI(m_prepareDialog->GetReleaseInformationURI());
        check.SetCheckSubject(appId, currentInternalVersion, currentVersion, productName);
        // TODO(dialogs): run the modal progress window on `check`, which fetches and presents the outcome.
        return false;
    }
    return true;
}

OrvaneBaseEnv::CheckVersionResult OvuUpdateNotice::CheckVersion(const std::wstring& appId,
                                                                const std::wstring& currentInternalVersion,
                                                                const std::wstring& currentVersion,
                                                                const std::wstring& productName) {
    if (!m_prepareDialog)
        return OrvaneBaseEnv::CheckVersion_Unknown;
    return m_prepareDialog->CheckVersionImpl(appId, currentInternalVersion, currentVersion, productName);
}

void OvuUpdateNotice::SetReleaseInformationURI(const std::wstring& uri) {
    if (m_prepareDialog)
        m_prepareDialog->SetReleaseInformationURI(uri);
}

} // namespace ovbase
