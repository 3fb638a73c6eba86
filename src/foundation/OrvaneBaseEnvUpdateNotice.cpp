#include "ovbase/foundation/OrvaneBaseEnv.h"

#include "ovbase/foundation/OvuLog.h"
#include "ovbase/foundation/OvuUserRegistry.h"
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

void OrvaneBaseEnv::DoModalUpdateNoticeDialog(const std::wstring&, const std::wstring&, const std::wstring&,
                                              const std::wstring&, void*) {
    // TODO(online): when there is an m_updateNotice, call its DoModalPrepareNoticeDialog with these arguments.
}

void OrvaneBaseEnv::ShowUpdateNoticeDialogIfNeed(const std::wstring&, const std::wstring&, const std::wstring&,
                                                 const std::wstring&, void*) {
    // TODO(online): when there is an m_updateNotice, call its DelayShowUpdateNoticeDialogIfNeed with these arguments.
}

OrvaneBaseEnv::CheckVersionResult OrvaneBaseEnv::CheckVersion(const std::wstring&, const std::wstring&,
                                                              const std::wstring&, const std::wstring&) {
    // TODO(online): when there is an m_updateNotice, return its CheckVersion of these arguments.
    return CheckVersion_Unknown;
}

void OrvaneBaseEnv::SetUpdateNoticeReleaseInformationURI(const std::wstring&) {
    // TODO(online): when there is an m_updateNotice, call its SetReleaseInformationURI with this argument.
}

} // namespace ovbase
