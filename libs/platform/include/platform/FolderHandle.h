#pragma once

#include "platform/File.h"
#include "platform/Path.h"

#include <chrono>
#include <cstdint>
#include <string_view>
#include <utility>

// Work in a folder that others may change meanwhile. The folder is opened once, refusing a link at its name, and
// everything below it is looked at, listed, read, made and replaced through that opening, never by its path again: a
// peer who swaps the folder, or one above it, for a link after it was checked cannot send the work anywhere else.
// Nothing here follows a link below an opened folder. Like File.h, nothing throws or logs.
namespace platform {

struct FolderOpening;

/// An opened folder. Its path names it in messages and for the test hooks, and is never opened again.
class FolderHandle {
public:
    FolderHandle() = default;
    FolderHandle(FolderHandle&& other) noexcept;
    FolderHandle& operator=(FolderHandle&& other) noexcept;
    ~FolderHandle();

    explicit operator bool() const { return m_descriptor >= 0; }
    const SystemPath& Path() const { return m_path; }
    int Descriptor() const { return m_descriptor; }

private:
    friend FolderOpening OpenFolder(const SystemPath& path, Links links);
    friend FolderOpening OpenFolderIn(const FolderHandle& parent, const SystemPath& name);
    FolderHandle(int descriptor, SystemPath path) : m_descriptor(descriptor), m_path(std::move(path)) {}

    int m_descriptor = -1;
    SystemPath m_path;
};

/// A folder opened, or what stands at its name instead: `look` is a folder when `folder` is open; otherwise it tells
/// a link, a file, nothing (ENOENT, ENOTDIR) or a failure to look (Unknown, with the error).
struct FolderOpening {
    FolderHandle folder;
    LookUp look;
};

/// Opens the folder at a path. With Links::Follow a link there is followed (a folder that the user chose may be one).
FolderOpening OpenFolder(const SystemPath& path, Links links = Links::Follow);
/// Opens the folder `name` of `parent`; a link there is not followed.
FolderOpening OpenFolderIn(const FolderHandle& parent, const SystemPath& name);

/// Makes the folder `name` of `parent`; true when it made one or one was there. A link there is no folder.
bool MakeFolderIn(const FolderHandle& parent, const SystemPath& name);

/// The opened folder itself, wherever it stands now.
LookUp LookAtFolder(const FolderHandle& folder);
/// What is at `name` in the folder; a link is described itself.
LookUp LookIn(const FolderHandle& folder, const SystemPath& name);

/// The folder's entries, as ListWholeFolder gives them with links refused.
Listing ListFolderIn(const FolderHandle& folder);

/// The regular file `name` of the folder, read whole, as ReadWholeFile gives it with links refused (ELOOP for one).
Reading ReadFileIn(const FolderHandle& folder, const SystemPath& name, std::uint64_t maxBytes);

/// Makes or replaces the file `name` of the folder, all or nothing, as ReplaceFile does: the bytes are written to a new
/// file ".tmp-*" in `temporaryFolder` (on the same file system), synced, and renamed to the name, and the folder is
/// synced. A read-only target is refused, a replaced file keeps its permissions, a link at the name is replaced.
/// The temporary file is locked while it is written, so that a writer that still runs is told from one that died.
bool ReplaceFileIn(const FolderHandle& folder, const SystemPath& name, std::string_view bytes,
                   const FolderHandle& temporaryFolder);

/// What a removal of abandoned temporary files did: how many went, and the first error that kept one from being looked
/// at or removed (0 for none), which leaves that file where it is.
struct AbandonedFiles {
    int removed = 0;
    int error = 0;
};

/// Removes the temporary files of ReplaceFileIn in the folder whose writer died: regular files of that name form, left
/// unchanged for at least `age`, and locked by nobody, which the removal proves by taking the lock itself. A file that
/// a writer still holds, on this machine or another that shares the file system's locks, is left alone, and so is every
/// file on a file system without locks. Nothing else in the folder is touched.
AbandonedFiles RemoveAbandonedTemporaryFilesIn(const FolderHandle& folder, std::chrono::seconds age);

} // namespace platform
