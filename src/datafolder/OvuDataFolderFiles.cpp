#include "ovbase/datafolder/OvuDataFolder.h"

#include "datafolder/DataFolderText.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/projectfile/OvuProjectFile.h"
#include "platform/File.h"
#include "platform/FileHints.h"
#include "platform/Text.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace ovbase {
namespace {

using platform::FileKind;
using platform::Links;
using platform::SystemPath;

/// On a network share, an indexer or a virus scanner may hold a file for a moment.
bool RemoveWithRetry(bool (*remove)(const SystemPath&), const SystemPath& path) {
    if (remove(path))
        return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return remove(path);
}

void EraseFile(const SystemPath& path, const platform::FileInfo& info, bool eraseReadOnly) {
    if (eraseReadOnly || !info.readOnly)
        RemoveWithRetry(platform::RemoveFile, path);
}

void EraseContents(const SystemPath& folder, bool eraseReadOnly, const SystemPath& excludedFolder) {
    // Only what was seen is removed; an entry that could not be looked at stays, and so does its folder, which makes
    // the erasing report failure.
    for (const platform::FolderEntry& entry : platform::ListWhatCanBeSeen(folder, Links::Refuse)) {
        const SystemPath path = folder / entry.name;
        if (entry.info.kind != FileKind::Folder) {
            EraseFile(path, entry.info, eraseReadOnly);
        } else if (path != excludedFolder) {
            EraseContents(path, eraseReadOnly, {});
            RemoveWithRetry(platform::RemoveEmptyFolder, path);
        }
    }
}

} // namespace

bool OvuDataFolder::GetAllProjectFilePath(const std::wstring& folder, std::vector<std::wstring>& paths,
                                          FindProjectType kind) {
    if (kind != FindProjectType::Native && kind != FindProjectType::Xml)
        return false;
    const std::wstring ending =
        platform::ToLower(L'.' + (kind == FindProjectType::Native ? OrvaneBaseEnv::GetNativeProjectFileExtension()
                                                                  : OrvaneBaseEnv::GetXmlProjectFileExtension()));
    // A folder that cannot be listed whole may hold project files that are not seen: none are given, so that the
    // caller is not handed part of them as all.
    const platform::Listing listing = platform::ListWholeFolder(folder);
    if (!listing.Whole()) {
        if (!listing.FolderAbsent())
            LogWarning("cannot tell which project files " + platform::ToUtf8(folder) +
                       " holds: cannot look at it: " + platform::ErrorText(listing.error));
        return !paths.empty();
    }
    for (const platform::FolderEntry& entry : listing.entries) {
        if (entry.info.kind == FileKind::Regular && platform::ToLower(entry.name).ends_with(ending))
            paths.push_back(datafolder::JoinPath(folder, entry.name));
    }
    return !paths.empty();
}

bool OvuDataFolder::GetAllProjectFilePath(const std::string& folder, std::vector<std::string>& paths,
                                          FindProjectType kind) {
    std::vector<std::wstring> found;
    GetAllProjectFilePath(platform::ToWide(folder), found, kind);
    for (const std::wstring& path : found)
        paths.push_back(platform::ToUtf8(path));
    return !found.empty();
}

bool OvuDataFolder::IsProjectFolder(const std::wstring& folder) {
    std::vector<std::wstring> paths;
    return GetAllProjectFilePath(folder, paths, FindProjectType::Native);
}

bool OvuDataFolder::IsProjectFolder(const std::string& folder) {
    return IsProjectFolder(platform::ToWide(folder));
}

bool OvuDataFolder::IsViewerFile(const std::wstring& folder) {
    std::vector<std::wstring> paths;
    GetAllProjectFilePath(folder, paths, FindProjectType::Xml);
    // Only picks the file to ask: a viewer project whose file cannot be read is taken for an ordinary one, and
    // nothing is changed on that answer.
    const auto existing =
        std::ranges::find_if(paths, [](const std::wstring& path) { return platform::FoundFile(path); });
    return existing != paths.end() && OvuProjectFile::ReadEnvInfoFromQvprojx(*existing).viewerModel;
}

bool OvuDataFolder::IsViewerFile(const std::string& folder) {
    return IsViewerFile(platform::ToWide(folder));
}

bool OvuDataFolder::EraseDirectoryRecur(const std::wstring& path, bool clearReadOnly, const wchar_t* excludedFolder,
                                        bool removeFolder) {
    // A separator at the end would make the system follow a link.
    const SystemPath target = path.substr(0, path.find_last_not_of(L"/\\") + 1);
    if (target.empty())
        return false;
    // Nothing to erase only when the system says so: what could not be looked at is still there, as far as we know.
    const platform::LookUp look = platform::Look(target, Links::Refuse);
    if (look.Absent())
        return true;
    if (look.Unknown()) {
        LogWarning("cannot erase " + target.string() +
                   ", which cannot be looked at: " + platform::ErrorText(look.error));
        return false;
    }
    if (look.info.kind != FileKind::Folder) {
        EraseFile(target, look.info, clearReadOnly);
        return true;
    }
    EraseContents(target, clearReadOnly, excludedFolder);
    return !removeFolder || RemoveWithRetry(platform::RemoveEmptyFolder, target);
}

void OvuDataFolder::ReplaceFileProhibitChar(std::wstring& text) {
    constexpr std::wstring_view kProhibited = L"\t\n\r\"*/:<>?\\|";
    std::ranges::replace_if(
        text, [&](wchar_t c) { return kProhibited.find(c) != std::wstring_view::npos; }, L'_');
}

} // namespace ovbase
