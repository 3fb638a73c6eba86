#include "ovbase/foundation/OrvaneBaseEnv.h"

#include "foundation/SettingValue.h"
#include "foundation/TextArgument.h"
#include "ovbase/foundation/OvuIniFile.h"
#include "ovbase/foundation/OvuLog.h"
#include "platform/Process.h"
#include "platform/UserFolders.h"

#include <atomic>
#include <cstdint>
#include <cwchar>
#include <mutex>
#include <optional>
#include <utility>

namespace ovbase {
namespace {

using platform::SystemPath;

/// What the host has said about itself. A name is absent until its setter has been called.
struct HostSettings {
    std::optional<std::wstring> companyName;
    std::optional<std::wstring> applicationName;
    std::optional<std::wstring> configFileName;
    std::atomic<bool> projectsReadOnly = true;
    std::wstring nativeExtension = L"qvproj";
    std::wstring xmlExtension = L"qvprojx";

    std::mutex userFolderMutex;
    std::optional<SystemPath> userFolder;
};

/// Never destroyed: destructors that run at unload may still use settings.
HostSettings& Host() {
    static auto& settings = *new HostSettings;
    return settings;
}

std::wstring ProgramName() {
    std::wstring name;
    const std::optional<platform::SystemPath> program = platform::ExecutablePath();
    if (!program) {
        LogError("cannot find the host program's file, so its name is unknown");
        return name;
    }
    OrvaneBaseEnv::DelExtention(program->Name().wstring().c_str(), L"exe", name);
    return name;
}

/// Empty when the user has no settings folder.
SystemPath CalcUserFolder() {
    const SystemPath root = platform::UserSettingsFolder();
    return root.empty() ? root : root / Host().companyName.value_or(L"") / Host().applicationName.value_or(L"");
}

SystemPath UserFolder() {
    const std::lock_guard lock(Host().userFolderMutex);
    if (!Host().userFolder)
        Host().userFolder = CalcUserFolder();
    return *Host().userFolder;
}

/// Empty, which names no file, when the folder or the name is unknown.
std::wstring ConfigFileIn(const SystemPath& folder, const wchar_t* file) {
    const std::wstring name = file ? file : Host().configFileName.value_or(L"");
    return folder.empty() || name.empty() ? std::wstring() : (folder / name).wstring();
}

std::optional<OvuIniFile> OpenForKey(const wchar_t* section, const wchar_t* key, const std::wstring& path) {
    return Wide(section).empty() || Wide(key).empty() ? std::nullopt
                                                      : OvuIniFile::Read(path, OvuIniFile::kMaxSettingsFileBytes);
}

/// Empty when neither file has a value.
std::string ReadUserText(const wchar_t* section, const wchar_t* key, const wchar_t* file, bool fallBack) {
    const auto readFrom = [&](const SystemPath& folder) {
        const auto content = OpenForKey(section, key, ConfigFileIn(folder, file));
        return content ? content->GetText(Narrow(section), Narrow(key)) : std::string();
    };
    const std::string text = readFrom(UserFolder());
    // Without the program's folder there is no fall-back: a relative one would be the working folder's.
    const bool hasFallBack = fallBack && *GetModulePathA() != '\0';
    return text.empty() && hasFallBack ? readFrom(SystemPath(GetModulePathA()) / "Config") : text;
}

bool WriteText(const wchar_t* section, const wchar_t* key, std::string_view text, const std::wstring& path) {
    return OvuIniFile::Update(path,
                              [&](OvuIniFile& content) { return content.SetText(Narrow(section), Narrow(key), text); });
}

bool WriteUserText(const wchar_t* section, const wchar_t* key, std::string_view text, const wchar_t* file) {
    return WriteText(section, key, text, ConfigFileIn(UserFolder(), file));
}

std::string_view FormatBool(bool value) {
    return value ? "true" : "false";
}

template <class Target, class Value>
bool AssignIfRead(Target& target, const std::optional<Value>& value) {
    if (value)
        target = static_cast<Target>(*value);
    return value.has_value();
}

} // namespace

void OrvaneBaseEnv::SetCompanyName(const wchar_t* name) {
    if (!Wide(name).empty() || !Host().companyName)
        Host().companyName = Wide(name);
}

void OrvaneBaseEnv::SetApplicationName(const wchar_t* name) {
    Host().applicationName = Wide(name).empty() ? ProgramName() : name;
}

bool OrvaneBaseEnv::SetApplicationConfigFileName(const wchar_t* name) {
    std::wstring fileName = Wide(name);
    if (fileName.empty())
        AddExtention(ProgramName().c_str(), L"ini", fileName);
    Host().configFileName = fileName;
    return true;
}

bool OrvaneBaseEnv::SetUserConfigPath(const wchar_t* /*path*/) {
    const SystemPath folder = CalcUserFolder();
    if (folder.empty())
        return false;
    const std::lock_guard lock(Host().userFolderMutex);
    Host().userFolder = folder;
    return true;
}

bool OrvaneBaseEnv::IsSetUserConfigPath() {
    return Host().companyName && Host().applicationName && Host().configFileName;
}

void OrvaneBaseEnv::SetProjectReadOnlyApplication(bool readOnly) {
    Host().projectsReadOnly = readOnly;
}

bool OrvaneBaseEnv::IsProjectReadOnlyApplication() {
    return Host().projectsReadOnly;
}

void OrvaneBaseEnv::SetNativeProjectFileExtension(const wchar_t* extension) {
    if (extension)
        Host().nativeExtension = extension;
}

void OrvaneBaseEnv::SetXmlProjectFileExtension(const wchar_t* extension) {
    if (extension)
        Host().xmlExtension = extension;
}

const std::wstring& OrvaneBaseEnv::GetNativeProjectFileExtension() {
    return Host().nativeExtension;
}

const std::wstring& OrvaneBaseEnv::GetXmlProjectFileExtension() {
    return Host().xmlExtension;
}

bool OrvaneBaseEnv::ReadConfig(const wchar_t* section, const wchar_t* key, std::wstring& value, const wchar_t* file) {
    const auto content = OpenForKey(section, key, Wide(file));
    if (content)
        value = platform::ToWide(content->GetText(Narrow(section), Narrow(key)));
    return content.has_value();
}

bool OrvaneBaseEnv::ReadConfig(const wchar_t* section, const wchar_t* key, double& value, const wchar_t* file) {
    value = 0;
    const auto content = OpenForKey(section, key, Wide(file));
    return content && AssignIfRead(value, content->GetDouble(Narrow(section), Narrow(key)));
}

bool OrvaneBaseEnv::ReadConfig(const wchar_t* section, const wchar_t* key, int& value, const wchar_t* file) {
    value = 0;
    const auto content = OpenForKey(section, key, Wide(file));
    return content && AssignIfRead(value, content->GetInt(Narrow(section), Narrow(key)));
}

bool OrvaneBaseEnv::WriteConfig(const wchar_t* section, const wchar_t* key, const wchar_t* value, const wchar_t* file) {
    return WriteText(section, key, Narrow(value), Wide(file));
}

bool OrvaneBaseEnv::WriteConfig(const wchar_t* section, const wchar_t* key, bool value, const wchar_t* file) {
    return WriteText(section, key, FormatBool(value), Wide(file));
}

bool OrvaneBaseEnv::WriteConfig(const wchar_t* section, const wchar_t* key, double value, const wchar_t* file) {
    return WriteText(section, key, FormatSettingDouble(value), Wide(file));
}

bool OrvaneBaseEnv::WriteConfig(const wchar_t* section, const wchar_t* key, int value, const wchar_t* file) {
    return WriteText(section, key, std::to_string(value), Wide(file));
}

bool OrvaneBaseEnv::ReadUserConfig(const wchar_t* section, const wchar_t* key, wchar_t* value, const wchar_t* file,
                                   bool fallBack) {
    const std::wstring text =
        platform::ToWide(ReadUserText(section, key, file, fallBack)).substr(0, ConfigValueLengthMax - 1);
    if (!value || text.empty())
        return false;
    std::wmemcpy(value, text.c_str(), text.size() + 1);
    return true;
}

bool OrvaneBaseEnv::ReadUserConfig(const wchar_t* section, const wchar_t* key, bool& value, const wchar_t* file,
                                   bool fallBack) {
    return AssignIfRead(value, ParseSettingBool(ReadUserText(section, key, file, fallBack)));
}

bool OrvaneBaseEnv::ReadUserConfig(const wchar_t* section, const wchar_t* key, double& value, const wchar_t* file,
                                   bool fallBack) {
    return AssignIfRead(value, ParseSettingDouble(ReadUserText(section, key, file, fallBack)));
}

bool OrvaneBaseEnv::ReadUserConfig(const wchar_t* section, const wchar_t* key, float& value, const wchar_t* file,
                                   bool fallBack) {
    return AssignIfRead(value, ParseSettingDouble(ReadUserText(section, key, file, fallBack)));
}

bool OrvaneBaseEnv::ReadUserConfig(const wchar_t* section, const wchar_t* key, int& value, const wchar_t* file,
                                   bool fallBack) {
    return AssignIfRead(value, ParseSettingInt(ReadUserText(section, key, file, fallBack)));
}

bool OrvaneBaseEnv::ReadUserConfig(const wchar_t* section, const wchar_t* key, long& value, const wchar_t* file,
                                   bool fallBack) {
    return AssignIfRead(value, ParseSettingInt(ReadUserText(section, key, file, fallBack)));
}

bool OrvaneBaseEnv::ReadUserConfig(const wchar_t* section, const wchar_t* key, unsigned long long& value,
                                   const wchar_t* file, bool fallBack) {
    return AssignIfRead(value, ParseSettingUnsigned(ReadUserText(section, key, file, fallBack)));
}

bool OrvaneBaseEnv::WriteUserConfig(const wchar_t* section, const wchar_t* key, const wchar_t* value,
                                    const wchar_t* file) {
    return WriteUserText(section, key, Narrow(value), file);
}

bool OrvaneBaseEnv::WriteUserConfig(const wchar_t* section, const wchar_t* key, bool value, const wchar_t* file) {
    return WriteUserText(section, key, FormatBool(value), file);
}

bool OrvaneBaseEnv::WriteUserConfig(const wchar_t* section, const wchar_t* key, double value, const wchar_t* file) {
    return WriteUserText(section, key, FormatSettingDouble(value), file);
}

bool OrvaneBaseEnv::WriteUserConfig(const wchar_t* section, const wchar_t* key, float value, const wchar_t* file) {
    return WriteUserText(section, key, FormatSettingDouble(value), file);
}

bool OrvaneBaseEnv::WriteUserConfig(const wchar_t* section, const wchar_t* key, int value, const wchar_t* file) {
    return WriteUserText(section, key, std::to_string(value), file);
}

bool OrvaneBaseEnv::WriteUserConfig(const wchar_t* section, const wchar_t* key, long value, const wchar_t* file) {
    return std::in_range<std::int32_t>(value) && WriteUserText(section, key, std::to_string(value), file);
}

bool OrvaneBaseEnv::WriteUserConfig(const wchar_t* section, const wchar_t* key, unsigned long long value,
                                    const wchar_t* file) {
    return WriteUserText(section, key, std::to_string(value), file);
}

} // namespace ovbase
