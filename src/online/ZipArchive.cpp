#include "online/ZipArchive.h"

#include "ovbase/foundation/OvuLog.h"
#include "platform/File.h"

#include <unzip.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace ovbase::zip {
namespace {

constexpr std::size_t kChunkBytes = 8192;
constexpr std::size_t kMaxNameBytes = 260;

struct CloseArchive {
    void operator()(void* archive) const { unzClose(archive); }
};

/// Copies the open entry into `target`; false, with the file removed, on a read error or past the limit.
bool CopyEntry(unzFile archive, const platform::SystemPath& target, std::uint64_t& unpacked, const Limits& limits,
               bool& overLimit) {
    platform::File file(target, platform::File::Mode::Create, platform::Links::Refuse);
    if (!file)
        return Fail("cannot create an unpacked file");
    std::array<char, kChunkBytes> buffer;
    bool complete = true;
    for (;;) {
        const int got = unzReadCurrentFile(archive, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (got == 0)
            break;
        if (got < 0) {
            complete = Fail("an archive entry cannot be read");
            break;
        }
        unpacked += static_cast<std::uint64_t>(got);
        if (unpacked > limits.maxTotalBytes) {
            overLimit = true;
            complete = Fail("the archive unpacks to more than it may");
            break;
        }
        if (!file.Append(buffer.data(), static_cast<std::size_t>(got))) {
            complete = Fail("an unpacked file cannot be written");
            break;
        }
    }
    // The checksum is verified when the entry is closed.
    if (unzCloseCurrentFile(archive) != UNZ_OK && complete)
        complete = Fail("an archive entry is damaged");
    if (!file.Close())
        complete = false;
    if (!complete)
        platform::RemoveFile(target);
    return complete;
}

/// The folders that the entries of one archive name, relative to the target, each kept once as its path with `/`
/// between the parts.
class FolderCount {
public:
    explicit FolderCount(const Limits& limits) : m_limits(limits) {}

    /// Counts the folders of a safe entry name: all of its parts for a folder entry, all but the last for a file.
    /// False, with an error entry, when the entry lies too deep or the archive names too many folders.
    bool Add(std::string_view name, bool isFolder) {
        std::vector<std::string_view> parts;
        for (std::size_t start = 0; start <= name.size();) {
            const std::size_t end = std::min(name.find_first_of("/\\", start), name.size());
            const std::string_view part = name.substr(start, end - start);
            if (!part.empty() && part != ".")
                parts.push_back(part);
            start = end + 1;
        }
        if (!isFolder && !parts.empty())
            parts.pop_back();
        if (parts.size() > static_cast<std::size_t>(m_limits.maxDepth))
            return Fail("an archive entry lies too many folders deep");
        std::string path;
        for (const std::string_view part : parts) {
            path.append(path.empty() ? "" : "/").append(part);
            if (m_folders.insert(path).second && m_folders.size() > static_cast<std::size_t>(m_limits.maxFolders))
                return Fail("the archive makes more folders than it may");
        }
        return true;
    }

private:
    const Limits& m_limits;
    std::unordered_set<std::string> m_folders;
};

} // namespace

bool IsSafeEntryName(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.front() == '\\' || name.find(':') != std::string::npos)
        return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = name.find_first_of("/\\", start);
        const std::string_view part = std::string_view(name).substr(start, end - start);
        if (part == "..")
            return false;
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

bool ExtractAll(const platform::SystemPath& archivePath, const platform::SystemPath& folder, const Limits& limits) {
    const std::unique_ptr<void, CloseArchive> archive(unzOpen64(archivePath.c_str()));
    if (!archive)
        return Fail("cannot open the archive");
    unzFile handle = archive.get();
    std::uint64_t unpacked = 0;
    int entries = 0;
    FolderCount folders(limits);
    int step = unzGoToFirstFile(handle);
    for (; step == UNZ_OK; step = unzGoToNextFile(handle)) {
        if (++entries > limits.maxEntries)
            return Fail("the archive has too many entries");
        std::array<char, kMaxNameBytes + 1> nameBuffer{};
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(handle, &info, nameBuffer.data(), kMaxNameBytes, nullptr, 0, nullptr, 0) != UNZ_OK)
            return Fail("an entry of the archive's directory cannot be read");
        const std::string name(nameBuffer.data());
        if (!IsSafeEntryName(name)) {
            LogWarning("an archive entry that would leave its folder is skipped: " + name);
            continue;
        }
        if (info.uncompressed_size > limits.maxTotalBytes - std::min(unpacked, limits.maxTotalBytes))
            return Fail("the archive unpacks to more than it may");
        const platform::SystemPath target = folder / name;
        const bool isFolder = name.back() == '/' || name.back() == '\\';
        if (!folders.Add(name, isFolder))
            return false;
        if (!platform::MakeFolders(isFolder ? target : target.Folder())) {
            LogError("cannot make a folder of the archive");
            continue;
        }
        if (isFolder || unzOpenCurrentFile(handle) != UNZ_OK)
            continue;
        bool overLimit = false;
        CopyEntry(handle, target, unpacked, limits, overLimit);
        if (overLimit)
            return false;
    }
    // The directory ends early when an entry of it is damaged: the entries after it were never seen.
    if (step != UNZ_END_OF_LIST_OF_FILE)
        return Fail("the archive's directory is damaged after " + std::to_string(entries) + " entries");
    return true;
}

} // namespace ovbase::zip
