#pragma once

#include "platform/Path.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Nothing here throws or logs: a failure is the result, and the caller says what it meant.
namespace platform {

/// Whether a symbolic link in the last component is followed. Refuse links in folders that peers write to.
enum class Links { Follow, Refuse };

enum class FileKind { Regular, Folder, Link, Other };

struct FileInfo {
    FileKind kind = FileKind::Other;
    std::uint64_t size = 0;
    std::time_t modified = 0;
    std::int32_t modifiedNanoseconds = 0; ///< Within the second.
    bool readOnly = false;                ///< Nobody has the permission to write.
};

struct FolderEntry {
    std::wstring name;
    FileInfo info;
};

/// An open regular file. Offsets are explicit, so several threads may read or write one file at once.
class File {
public:
    enum class Mode {
        Read,
        ReadWrite, ///< The file must exist.
        Create,    ///< Made, or emptied when it exists.
        CreateNew  ///< Fails when the name is taken.
    };

    File() = default;
    File(const SystemPath& path, Mode mode, Links links = Links::Follow);
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    ~File();

    explicit operator bool() const { return m_descriptor >= 0; }
    int Descriptor() const { return m_descriptor; }
    std::uint64_t Size() const;

    /// These transfer all `size` bytes or fail.
    bool ReadAt(std::uint64_t offset, void* data, std::size_t size) const;
    bool WriteAt(std::uint64_t offset, const void* data, std::size_t size);

    /// Writes behind what earlier calls appended, starting at offset 0. For one thread.
    bool Append(const void* data, std::size_t size);
    bool Append(std::string_view bytes) { return Append(bytes.data(), bytes.size()); }

    bool Resize(std::uint64_t size);
    /// Starts to write a range to the disk without waiting for it, which shortens a later Sync. A hint.
    void StartSync(std::uint64_t offset, std::uint64_t size) const;
    bool Sync();
    bool Close();

private:
    int m_descriptor = -1;
    std::uint64_t m_appended = 0;
};

/// With Links::Refuse a link is described itself.
std::optional<FileInfo> GetFileInfo(const SystemPath& path, Links links = Links::Follow);
bool Exists(const SystemPath& path);
bool IsFile(const SystemPath& path, Links links = Links::Follow);
bool IsFolder(const SystemPath& path, Links links = Links::Follow);
bool IsSameFile(const SystemPath& a, const SystemPath& b);

/// Sorted by name; empty for a folder that cannot be read.
std::vector<FolderEntry> ListFolder(const SystemPath& folder, Links links = Links::Follow);

/// Empty when the file cannot be read, is not a regular file, or is larger than `maxBytes`.
std::optional<std::string> ReadFile(const SystemPath& path, std::uint64_t maxBytes = std::uint64_t{1} << 31,
                                    Links links = Links::Follow);

struct ReplaceOptions {
    /// Where the new file is written first; it must be on the target's file system. Empty: beside the target.
    SystemPath temporaryFolder;
    /// Off for files that can be made again, such as caches: still all or nothing, but not proof against power loss.
    bool sync = true;
    /// Fails, leaving it alone, when the target exists, also when someone else makes it while the content is written.
    bool keepExisting = false;
};

/// Makes or replaces a file, all or nothing: the content is written under a name ".tmp-*", synced and renamed.
/// A read-only target is refused; a replaced file keeps its permissions; a link at `path` is replaced, not followed.
bool ReplaceFile(const SystemPath& path, const std::function<bool(File&)>& write, const ReplaceOptions& options = {});
bool ReplaceFile(const SystemPath& path, std::string_view bytes, const ReplaceOptions& options = {});

/// Copies through ReplaceFile, keeping the time of modification.
bool CopyFile(const SystemPath& from, const SystemPath& to, const ReplaceOptions& options = {});

/// Replaces `to`. Both must be on one file system.
bool Rename(const SystemPath& from, const SystemPath& to);

/// Makes the creations, renames and removals in a folder survive a power loss.
bool SyncFolder(const SystemPath& folder);

/// True when the folder is there afterwards.
bool MakeFolder(const SystemPath& folder);
bool MakeFolders(const SystemPath& folder);

/// True when nothing of that name is there afterwards. Links are removed, never followed.
bool RemoveFile(const SystemPath& path);
bool RemoveEmptyFolder(const SystemPath& folder);
bool RemoveTree(const SystemPath& path);

/// Runs before every operation above that changes the file system; answering false makes the operation fail.
/// Tests use it to fail, or die at, the Nth operation. Null removes it.
void SetFileChangeHook(bool (*hook)());

} // namespace platform
