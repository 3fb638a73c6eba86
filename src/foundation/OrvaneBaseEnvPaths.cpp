#include "ovbase/foundation/OrvaneBaseEnv.h"

#include "foundation/TextArgument.h"
#include "ovbase/foundation/OvuLog.h"
#include "platform/File.h"
#include "platform/FileHints.h"
#include "platform/Module.h"
#include "platform/Process.h"
#include "platform/Text.h"

#include <fmt/format.h>

#include <cstdio>
#include <cwchar>
#include <optional>

namespace ovbase {
namespace {

using platform::SystemPath;

constexpr long kSplitDone = 0;
constexpr long kIllegalInput = 1;

bool IsRooted(const SystemPath& path) {
    return path.string().starts_with('/');
}

bool HasDrive(const SystemPath& path) {
    const std::string start = platform::ToLower(path.string().substr(0, 2));
    return start.size() == 2 && start[0] >= 'a' && start[0] <= 'z' && start[1] == ':';
}

std::optional<std::wstring_view> FindExtension(std::wstring_view path) {
    const std::size_t dot = path.rfind(L'.');
    return dot == std::wstring_view::npos ? std::nullopt : std::optional(path.substr(dot + 1));
}

SystemPath WithoutTrailingSeparator(const wchar_t* path) {
    std::string text = SystemPath(path).string();
    if (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

} // namespace

bool OrvaneBaseEnv::IsFileExist(const wchar_t* path) {
    // The host's yes-or-no question, where a look that fails answers no; the library's own decisions look exactly.
    return platform::FoundThere(WithoutTrailingSeparator(path));
}

bool OrvaneBaseEnv::CreateDirectories(const wchar_t* path) {
    // A drive is no root here: such a path would be made inside the working directory.
    if (!IsRooted(path))
        return false;
    // The answer says that this call made the folder, so a folder that could not be looked at was not made here.
    const SystemPath folder = WithoutTrailingSeparator(path);
    const platform::LookUp look = platform::Look(folder);
    if (look.Unknown())
        LogWarning("cannot look at " + folder.string() + ": " + platform::ErrorText(look.error));
    return look.Absent() && platform::MakeFolders(path);
}

long OrvaneBaseEnv::SplitFileName(const wchar_t* path, std::wstring& folder, std::wstring& name) {
    const std::wstring text = Wide(path); // A copy, since `path` may point into an output.
    folder.clear();
    name.clear();
    if (text.empty() || text.size() > kMaxPathLength) {
        std::fprintf(stderr, "/%s/\n  return code = %ld\n  %s\n", "SplitFileName", kIllegalInput, "illegal inputs");
        // Standard error is seldom where a user looks: the log says which path was refused and why.
        if (text.empty())
            LogWarning("SplitFileName: illegal inputs: the path is empty");
        else
            LogWarning(fmt::format("SplitFileName: illegal inputs: the path has {} characters, more than the {} "
                                   "that a path may have: {}",
                                   text.size(), kMaxPathLength, platform::ToUtf8(text)));
        return kIllegalInput;
    }
    const std::size_t separator = text.find_last_of(L"\\/:");
    if (separator == std::wstring::npos) {
        name = text;
    } else {
        folder = text.substr(0, separator);
        name = text.substr(separator + 1);
    }
    return kSplitDone;
}

long OrvaneBaseEnv::SplitFileName(const wchar_t* path, wchar_t* folder, wchar_t* name) {
    std::wstring folderText;
    std::wstring nameText;
    const long result = SplitFileName(path, folderText, nameText);
    if (folder)
        std::wmemcpy(folder, folderText.c_str(), folderText.size() + 1);
    if (name)
        std::wmemcpy(name, nameText.c_str(), nameText.size() + 1);
    return result;
}

bool OrvaneBaseEnv::GetExtention(const wchar_t* path, std::wstring& extension) {
    if (!path)
        return false;
    const auto found = FindExtension(path);
    extension = std::wstring(found.value_or(L""));
    return found.has_value();
}

bool OrvaneBaseEnv::AddExtention(const wchar_t* path, const wchar_t* extension, std::wstring& result) {
    if (!path || !extension)
        return false;
    const auto found = FindExtension(path);
    result = found && platform::EqualsIgnoreCase(*found, extension) ? Wide(path) : Wide(path) + L'.' + extension;
    return true;
}

bool OrvaneBaseEnv::DelExtention(const wchar_t* path, const wchar_t* extension, std::wstring& result) {
    if (!path)
        return false;
    const std::wstring text = path;
    const auto found = FindExtension(text);
    const bool cut = found && (Wide(extension).empty() || platform::EqualsIgnoreCase(*found, extension));
    result = cut ? text.substr(0, text.size() - found->size() - 1) : text;
    return cut;
}

bool OrvaneBaseEnv::IsFullPath(const wchar_t* path) {
    return IsRooted(path) || HasDrive(path);
}

std::wstring OrvaneBaseEnv::MakeFullPath(const wchar_t* path, const wchar_t* base) {
    if (!path || Wide(path).size() > kMaxPathLength || Wide(base).size() > kMaxPathLength)
        return {};
    const SystemPath baseFolder = Wide(base).empty() ? platform::WorkingFolder() : SystemPath(base);
    // Only fails the call.
    if (!platform::FoundFolder(baseFolder))
        return {};

    const std::wstring text = path;
    const std::wstring full = HasDrive(path) ? text.substr(0, 2) + platform::AbsolutePath(text.substr(2), "/").wstring()
                                             : platform::AbsolutePath(text, baseFolder).wstring();
    return full.size() <= kMaxPathLength ? full : std::wstring();
}

const char* GetModulePathA() {
    static const auto& folder = *new SystemPath([] {
        const std::optional<SystemPath> program = platform::ExecutablePath();
        if (program)
            return program->Folder();
        LogError("cannot find the host program's file");
        return SystemPath();
    }());
    return folder.c_str();
}

std::wstring OrvaneBaseEnv::GetModulePath() {
    return platform::ToWide(GetModulePathA());
}

const std::wstring& OrvaneBaseEnv::GetOrvaneSDKModuleFolderPath() {
    // Any address inside the library names its file.
    static const auto& folder = *new std::wstring([] {
        const std::optional<SystemPath> library = platform::ModulePathOf(&kSplitDone);
        if (library)
            return library->Folder().wstring();
        LogError("cannot find the file of the library");
        return std::wstring();
    }());
    return folder;
}

std::wstring OrvaneBaseEnv::GetCurrentPath() {
    return platform::WorkingFolder().wstring();
}

const std::wstring& OrvaneBaseEnv::GetModuleSymbolFolderPath() {
    static const auto& folder = *new std::wstring([] {
        const SystemPath parent = SystemPath(GetModulePathA()).Folder();
        if (!parent.empty())
            return (parent / "Config/Symbol").wstring();
        LogError("the host program's folder is unknown");
        return std::wstring();
    }());
    return folder;
}

} // namespace ovbase
