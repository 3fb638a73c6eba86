#include "ovbase/foundation/OrvaneBaseEnv.h"

#include "foundation/TextArgument.h"
#include "ovbase/foundation/OvuIniFile.h"
#include "ovbase/foundation/OvuLog.h"
#include "platform/File.h"
#include "platform/FileHints.h"

#include <cwchar>

namespace ovbase {
namespace {

constexpr std::uint64_t kMaxPoolBytes = 64 << 20;

struct PoolSettings {
    std::wstring hostPoolPath;
    std::wstring language;
    std::wstring defaultLanguage = L"ENG";
};

/// Never destroyed: destructors that run at unload may still show messages.
PoolSettings& Settings() {
    static auto& settings = *new PoolSettings;
    return settings;
}

bool SetLanguage(std::wstring& setting, const wchar_t* language) {
    if (!language || std::wcslen(language) >= OrvaneBaseEnv::LanguageStringLengthMax)
        return false;
    setting = language;
    return true;
}

/// A line too long for an INI file is read in pieces here, so that it does not hide the texts after it.
std::wstring BreakLongLines(std::wstring_view text) {
    std::wstring broken;
    std::size_t column = 0;
    for (const wchar_t c : text) {
        if (c == L'\n') {
            column = 0;
        } else if (++column > OvuIniFile::kMaxLineLength) {
            broken += L'\n';
            column = 1;
        }
        broken += c;
    }
    return broken;
}

OvuIniFile ReadPool(const platform::SystemPath& path) {
    // Without the pool the built-in default texts are shown.
    const std::string bytes = platform::ReadIfReadable(path, kMaxPoolBytes).value_or("");
    return OvuIniFile(platform::ToUtf8(BreakLongLines(platform::FromUtf16LeBytes(bytes))));
}

wchar_t EscapedCharacter(wchar_t code) {
    switch (code) {
    case L'0': return L'\0';
    case L'n': return L'\n';
    case L'r': return L'\r';
    case L't': return L'\t';
    default: return code;
    }
}

std::wstring Unescape(std::wstring_view value) {
    std::wstring text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != L'\\')
            text += value[i];
        else if (++i < value.size())
            text += EscapedCharacter(value[i]);
    }
    return text;
}

const wchar_t* LookUp(const platform::SystemPath& poolPath, const wchar_t* section, const wchar_t* identifier) {
    const OvuIniFile pool = ReadPool(poolPath);
    const auto find = [&](const std::wstring& language) {
        return pool.FindText(Narrow(section), platform::ToUtf8(Wide(identifier) + L'_' + language));
    };
    std::optional<std::string> value = find(Settings().language);
    if (!value)
        value = find(Settings().defaultLanguage);

    thread_local wchar_t result[OrvaneBaseEnv::StringLengthMax];
    const std::wstring text = Unescape(platform::ToWide(value.value_or("")));
    result[text.copy(result, OrvaneBaseEnv::StringLengthMax - 1)] = L'\0';
    return result;
}

} // namespace

bool OrvaneBaseEnv::SetStringPoolFullPath(const wchar_t* path) {
    if (!path)
        return false;
    if (!Settings().hostPoolPath.empty())
        LogError("the string pool was already set");
    Settings().hostPoolPath = path;
    return true;
}

const wchar_t* OrvaneBaseEnv::GetStringPoolFullPath() {
    return Settings().hostPoolPath.c_str();
}

bool OrvaneBaseEnv::SetStringPoolLanguage(const wchar_t* language) {
    return SetLanguage(Settings().language, language);
}

bool OrvaneBaseEnv::SetStringPoolDefaultLanguage(const wchar_t* language) {
    return SetLanguage(Settings().defaultLanguage, language);
}

const wchar_t* OrvaneBaseEnv::GetStringPoolLanguage() {
    return Settings().language.c_str();
}

const wchar_t* OrvaneBaseEnv::GetStringPoolDefaultLanguage() {
    return Settings().defaultLanguage.c_str();
}

const wchar_t* OrvaneBaseEnv::LoadStringW(const wchar_t* section, const wchar_t* identifier) {
    return LookUp(Settings().hostPoolPath, section, identifier);
}

const wchar_t* OrvaneBaseEnv::LoadStringWChar(const wchar_t* section, const wchar_t* identifier) {
    return LoadStringW(section, identifier);
}

std::string OrvaneBaseEnv::LoadStringAStr(const wchar_t* section, const wchar_t* identifier) {
    return ConvertStringUCS2IntoString(LoadStringW(section, identifier));
}

const wchar_t* OrvaneBaseEnv::LoadStringFromOVBasePool(const wchar_t* section, const wchar_t* identifier) {
    return LookUp(platform::SystemPath(GetOrvaneSDKModuleFolderPath()) / "OrvaneBase.str", section, identifier);
}

} // namespace ovbase
