#include "ovbase/foundation/OvuUserRegistry.h"

#include "platform/UserFolders.h"

namespace ovbase {

std::wstring OvuUserRegistry::GetFilePath() {
    const platform::SystemPath folder = platform::UserSettingsFolder();
    return folder.empty() ? std::wstring() : (folder / "STELLMARK/Registry.ini").wstring();
}

OvuIniFile OvuUserRegistry::Read() {
    return OvuIniFile::Read(GetFilePath(), OvuIniFile::kMaxSettingsFileBytes).value_or(OvuIniFile());
}

bool OvuUserRegistry::Update(const std::function<bool(OvuIniFile&)>& edit) {
    return OvuIniFile::Update(GetFilePath(), edit);
}

} // namespace ovbase
