#include "ovbase/projectfile/OvuProjectFile.h"

#include "ovbase/datafolder/OvuProjectInfoInternal.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/foundation/OvuLog.h"
#include "platform/File.h"
#include "platform/Text.h"
#include "projectfile/ProjectSections.h"

namespace ovbase {

long long OvuProjectFile::GetFileSize(const wchar_t* path) {
    // Opened, not only looked up: a file that is there but cannot be read must count as missing before a reader
    // empties the project for it.
    const platform::File file(platform::SystemPath(path), platform::File::Mode::Read);
    const std::optional<std::uint64_t> size = file ? file.Size() : std::nullopt;
    if (!size)
        return -1;
    return static_cast<long long>(*size);
}

namespace {

/// The file's name in `folder`, where a project file that moved finds what it names.
std::wstring InFolder(const std::wstring& folder, const std::wstring& path) {
    std::wstring parent;
    std::wstring name;
    if (OrvaneBaseEnv::SplitFileName(path.c_str(), parent, name) != 0 || name.empty())
        name = path;
    return folder + name;
}

} // namespace

std::wstring OvuProjectFile::FindActualFilePath(const std::wstring& folder, const std::wstring& path) {
    // The host's question, which logs nothing; the reader of a project file resolves through ResolveStoredPath.
    if (OrvaneBaseEnv::IsFileExist(path.c_str()))
        return path;
    if (path.empty())
        return {};
    const std::wstring joined = InFolder(folder, path);
    return OrvaneBaseEnv::IsFileExist(joined.c_str()) ? joined : std::wstring();
}

namespace projectfile {

std::wstring ResolveStoredPath(const std::wstring& folder, const std::wstring& text) {
    if (text.empty())
        return {};
    for (const std::wstring& place : {text, InFolder(folder, text)}) {
        const platform::SystemPath path(place);
        const platform::LookUp look = platform::Look(path);
        if (look.There())
            return place;
        if (look.Unknown()) {
            LogWarning(path.string() +
                       " cannot be looked at, and is taken up as it is written: " + platform::ErrorText(look.error));
            return text;
        }
    }
    return {};
}

} // namespace projectfile

std::wstring OvuProjectFile::GetProjectUUID(const std::wstring& path) {
    return OvuProjectInfoInternal(path).GetProjectUUID();
}

std::wstring OvuProjectFile::GetParentProjectUUID(const std::wstring& path) {
    return OvuProjectInfoInternal(path).GetParentProjectUUID();
}

} // namespace ovbase
