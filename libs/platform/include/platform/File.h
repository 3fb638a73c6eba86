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
    /// Nothing, with errno set, when the system cannot tell: a size that could not be read is no size.
    std::optional<std::uint64_t> Size() const;

    /// These transfer all `size` bytes or fail, with errno set; a file that ends before them fails a read with EIO.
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

/// What a look at a path found. Nothing is there only when the system says so (ENOENT, ENOTDIR); any other failure
/// (EIO, EACCES, ENAMETOOLONG, a stale share) leaves it unknown. Code that would remove, make afresh or rewrite
/// something on the strength of a look acts only on `There` or `Absent`, and keeps everything on `Unknown`.
enum class Presence { There, Absent, Unknown };

struct LookUp {
    Presence presence = Presence::Unknown;
    int error = 0; ///< The system's error number unless there.
    FileInfo info; ///< When there.

    bool There() const { return presence == Presence::There; }
    bool Absent() const { return presence == Presence::Absent; }
    bool Unknown() const { return presence == Presence::Unknown; }
};

/// With Links::Refuse a link is described itself.
LookUp Look(const SystemPath& path, Links links = Links::Follow);
/// Whether the system's error number says that nothing is at the path.
bool MeansAbsent(int error);
/// The system's words for an error number, in English whatever the locale.
std::string ErrorText(int error);

/// A folder's entries sorted by name, with the error that kept the listing from being whole: the folder could not be
/// opened or read, or an entry could not be looked at (one removed meanwhile is simply left out).
struct Listing {
    std::vector<FolderEntry> entries;
    int error = 0;

    bool Whole() const { return error == 0; }
    bool FolderAbsent() const { return MeansAbsent(error) && entries.empty(); }
};
Listing ListWholeFolder(const SystemPath& folder, Links links = Links::Follow);

/// A file's bytes, or why not: `error` is ENOENT or ENOTDIR only when the file is not there, EFBIG when it is larger
/// than the limit, EISDIR (or another) when it is no regular file.
struct Reading {
    std::optional<std::string> bytes;
    int error = 0;

    bool Absent() const { return !bytes && MeansAbsent(error); }
};
Reading ReadWholeFile(const SystemPath& path, std::uint64_t maxBytes = std::uint64_t{1} << 31,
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
/// A rename that answers failure but took effect, as one on a share whose reply was lost, counts as done when the
/// target is then the file written; the answer is false only when the target is not known to be new.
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
/// Makes the folder, whose parent must be there: true only when this call made it, false with EEXIST when anything
/// had that name already, also one that another process made a moment before.
bool MakeNewFolder(const SystemPath& folder);

/// True when nothing of that name is there afterwards. Links are removed, never followed.
bool RemoveFile(const SystemPath& path);
bool RemoveEmptyFolder(const SystemPath& folder);
bool RemoveTree(const SystemPath& path);

/// Runs before every operation above that changes the file system; answering false makes the operation fail.
/// Tests use it to fail, or die at, the Nth operation. Null removes it.
void SetFileChangeHook(bool (*hook)());

/// Runs before every look at the file system above (a look-up, a listing, an opening of a file); a non-zero answer is
/// an error number with which that look fails. Tests use it to fail the Nth look, or those at one path. Null removes
/// it.
void SetFileLookHook(int (*hook)(const char* path));

/// The calls on an open file, and the changes by name, that a test can fail.
enum class OpenFileCall {
    Status,   ///< fstat: the size, the kind and the times of a file
    Read,     ///< one pread
    PipeRead, ///< one read of what a program that RunCommand started writes
    Write,    ///< one write of all the bytes of WriteAt or Append
    Rename,   ///< one rename of Rename or ReplaceFile
    Unlink    ///< one removal of a file or an empty folder, also each one of RemoveTree
};
/// What the hook of open-file calls may answer besides an error number: a read that moves only part of what was asked
/// (the system may always do that), or one that finds the file ended.
inline constexpr int kShortRead = -1;
inline constexpr int kReadAtEnd = -2;
/// For a write, a rename or an unlink: the call does its work and then answers EIO, as one on a network share whose
/// reply was lost.
inline constexpr int kDoneButFailed = -3;
/// Runs before every call of those kinds above (the opening's own look at the file included); a positive answer is
/// an error number with which that call fails without doing anything, kShortRead or kReadAtEnd shape a read,
/// kDoneButFailed fails a change that took effect, 0 lets it be. Tests use it to fail the Nth such call. Null removes
/// it.
void SetOpenFileHook(int (*hook)(OpenFileCall call));

} // namespace platform
