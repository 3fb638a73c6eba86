#include "ovbase/foundation/OrvaneBaseEnv.h"

#include "ovbase/foundation/OvuLog.h"
#include "ovbase/foundation/OvuUserRegistry.h"
#include "ovbase/online/OvuUpdateNotice.h"
#include "platform/Number.h"

namespace ovbase {
namespace {

constexpr const char* kAutoCheckValue = "EnableAutoUpdateCheck";

} // namespace

OrvaneBaseEnv::AutoUpdateCheckEnableState OrvaneBaseEnv::GetAutoUpdateCheckEnableState() {
    const std::string text = OvuUserRegistry::Read().GetText(OvuUserRegistry::kUpdateNoticeKey, kAutoCheckValue);
    return static_cast<AutoUpdateCheckEnableState>(platform::ParseNumber<int>(text).value_or(0));
}

void OrvaneBaseEnv::SetAutoUpdateCheckEnableState(AutoUpdateCheckEnableState state) {
    const bool stored = OvuUserRegistry::Update([state](OvuIniFile& values) {
        return values.SetInt(OvuUserRegistry::kUpdateNoticeKey, kAutoCheckValue, state);
    });
    if (!stored)
        LogError("cannot store the choice about update checks");
}

void OrvaneBaseEnv::DoModalUpdateNoticeDialog(const std::wstring& appId, const std::wstring& currentInternalVersion,
                                              const std::wstring& currentVersion, const std::wstring& productName,
                                              void* parentWindow) {
    if (m_updateNotice)
        m_updateNotice->DoModalPrepareNoticeDialog(appId, currentInternalVersion, currentVersion, productName,
                                                   parentWindow);
}

void OrvaneBaseEnv::ShowUpdateNoticeDialogIfNeed(const std::wstring& appId, const std::wstring& currentInternalVersion,
                                                 const std::wstring& currentVersion, const std::wstring& productName,
                                                 void* parentWindow) {
    if (m_updateNotice)
        m_updateNotice->DelayShowUpdateNoticeDialogIfNeed(appId, currentInternalVersion, currentVersion, productName,
                                                          parentWindow);
}

OrvaneBaseEnv::CheckVersionResult OrvaneBaseEnv::CheckVersion(const std::wstring& appId,
                                                              const std::wstring& currentInternalVersion,
                                                              const std::wstring& currentVersion,
                                                              const std::wstring& productName) {
    return m_updateNotice ? m_updateNotice->CheckVersion(appId, currentInternalVersion, currentVersion, productName)
                          : CheckVersion_Unknown;
}

void OrvaneBaseEnv::SetUpdateNoticeReleaseInformationURI(const std::wstring& uri) {
    if (m_updateNotice)
        m_updateNotice->SetReleaseInformationURI(uri);
}

} // namespace ovbase
