#include "ovbase/projectfile/OvuProjectFile.h"

#include "ovbase/datafolder/OvuProjectInfoInternal.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "platform/File.h"

namespace ovbase {

long long OvuProjectFile::GetFileSize(const wchar_t* path) {
    // Opened, not only looked up: a file that is there but cannot be read must count as missing before a reader
    // empties the project for it.
    const platform::File file(platform::SystemPath(path), platform::File::Mode::Read);
    if (!file)
        return -1;
    return static_cast<long long>(file.Size());
}

std::wstring OvuProjectFile::FindActualFilePath(const std::wstring& folder, const std::wstring& path) {
    if (OrvaneBaseEnv::IsFileExist(path.c_str()))
        return path;
    if (path.empty())
        return {};
    std::wstring parent;
    std::wstring name;
    if (OrvaneBaseEnv::SplitFileName(path.c_str(), parent, name) != 0 || name.empty())
        name = path;
    const std::wstring joined = folder + name;
    return OrvaneBaseEnv::IsFileExist(joined.c_str()) ? joined : std::wstring();
}

std::wstring OvuProjectFile::GetProjectUUID(const std::wstring& path) {
    return OvuProjectInfoInternal(path).GetProjectUUID();
}

std::wstring OvuProjectFile::GetParentProjectUUID(const std::wstring& path) {
    return OvuProjectInfoInternal(path).GetParentProjectUUID();
}

} // namespace ovbase
