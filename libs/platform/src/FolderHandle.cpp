#include "platform/FolderHandle.h"

#include "FileHooks.h"
#include "platform/Crypto.h"
#include "platform/Text.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
namespace {

using internal::InfoOf;
using internal::MayChange;
using internal::MayLook;

/// Folders are opened for reading, not with O_PATH: they are listed and synced through the same opening.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

/// Closes a descriptor at the end of its scope.
class Descriptor {
public:
    explicit Descriptor(int descriptor) : m_descriptor(descriptor) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { Close(); }

    int Get() const { return m_descriptor; }
    explicit operator bool() const { return m_descriptor >= 0; }
    bool Close() { return m_descriptor >= 0 && close(std::exchange(m_descriptor, -1)) == 0; }

private:
    int m_descriptor;
};

/// The names of the files that ReplaceFileIn writes first: the prefix, a UUID of 36 characters and the suffix.
constexpr std::string_view kTemporaryPrefix = ".tmp-";
constexpr std::string_view kTemporarySuffix = "~";
constexpr std::size_t kUuidLength = 36;

bool IsTemporaryName(std::string_view name) {
    return name.size() == kTemporaryPrefix.size() + kUuidLength + kTemporarySuffix.size() &&
           name.starts_with(kTemporaryPrefix) && name.ends_with(kTemporarySuffix) &&
           std::ranges::all_of(name.substr(kTemporaryPrefix.size(), kUuidLength),
                               [](char c) { return c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

/// A lock on the whole file that belongs to the opening, not the process: it ends when the last descriptor of the
/// opening closes, and so when the process that holds it dies, however it dies.
bool SetWholeFileLock(int descriptor, short type) {
    struct flock request {};
    request.l_type = type;
    request.l_whence = SEEK_SET;
    return fcntl(descriptor, F_OFD_SETLK, &request) == 0;
}

/// Whether the name stays in the folder it is taken in: a separator would let the system walk, and follow links, on
/// the way to its last component.
bool IsOneComponent(const SystemPath& name) {
    const std::string& text = name.string();
    return !text.empty() && text != "." && text != ".." && text.find('/') == std::string::npos;
}

LookUp Looked(int result, int error, const struct stat& status) {
    if (result == 0)
        return {Presence::There, 0, InfoOf(status)};
    return {MeansAbsent(error) ? Presence::Absent : Presence::Unknown, error, {}};
}

LookUp Failed(int error) {
    return {MeansAbsent(error) ? Presence::Absent : Presence::Unknown, error, {}};
}

/// What stands at a name that did not open as a folder. Only a look tells a link, or a file, from nothing: opening
/// either without following it answers ENOTDIR, which on its own would read as absent.
FolderOpening DescribeUnopened(int parent, const char* name, int statFlags, int openError) {
    struct stat status {};
    if (fstatat(parent, name, &status, statFlags) != 0) {
        const int error = errno;
        // The open's reason counts where the look found nothing: ENOENT for both, or a folder gone meanwhile.
        return {{}, Failed(MeansAbsent(error) && !MeansAbsent(openError) ? openError : error)};
    }
    LookUp look{Presence::There, 0, InfoOf(status)};
    if (look.info.kind == FileKind::Folder)
        look = {Presence::Unknown, openError, {}}; // A folder that would not open (EACCES, EMFILE).
    return {{}, look};
}

/// The status of a folder just opened; when it cannot be had, the descriptor is closed.
LookUp LookAtOpened(int descriptor) {
    struct stat status {};
    if (fstat(descriptor, &status) != 0) {
        const int error = errno;
        close(descriptor);
        return Failed(error);
    }
    return {Presence::There, 0, InfoOf(status)};
}

/// A rename would succeed on a read-only file, and root may write to any, so the permission bits are asked as well.
bool IsReplaceable(int folder, const char* name, const struct stat& status) {
    return S_ISLNK(status.st_mode) || (S_ISREG(status.st_mode) && (status.st_mode & 0222) != 0 &&
                                       faccessat(folder, name, W_OK, AT_SYMLINK_NOFOLLOW) == 0);
}

bool WriteAll(int descriptor, std::string_view bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        if (!MayChange())
            return false;
        const ssize_t written = pwrite(descriptor, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (written > 0)
            done += static_cast<std::size_t>(written);
        else if (written == 0 || errno != EINTR)
            return false;
    }
    return true;
}

bool ReadAll(int descriptor, std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t got = pread(descriptor, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (got > 0) {
            done += static_cast<std::size_t>(got);
        } else if (got == 0) {
            errno = EIO; // Shortened while read.
            return false;
        } else if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

} // namespace

FolderHandle::FolderHandle(FolderHandle&& other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1)), m_path(std::move(other.m_path)) {}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
    if (this != &other) {
        if (m_descriptor >= 0)
            close(m_descriptor);
        m_descriptor = std::exchange(other.m_descriptor, -1);
        m_path = std::move(other.m_path);
    }
    return *this;
}

FolderHandle::~FolderHandle() {
    if (m_descriptor >= 0)
        close(m_descriptor);
}

FolderOpening OpenFolder(const SystemPath& path, Links links) {
    if (path.empty())
        return {{}, Failed(ENOENT)};
    if (!MayLook(path.c_str()))
        return {{}, Failed(errno)};
    const int nofollow = links == Links::Refuse ? O_NOFOLLOW : 0;
    const int descriptor = open(path.c_str(), kFolderFlags | nofollow);
    if (descriptor < 0)
        return DescribeUnopened(AT_FDCWD, path.c_str(), links == Links::Refuse ? AT_SYMLINK_NOFOLLOW : 0, errno);
    const LookUp look = LookAtOpened(descriptor);
    return {look.There() ? FolderHandle(descriptor, path) : FolderHandle(), look};
}

FolderOpening OpenFolderIn(const FolderHandle& parent, const SystemPath& name) {
    if (!parent)
        return {{}, Failed(EBADF)};
    if (!IsOneComponent(name))
        return {{}, Failed(EINVAL)};
    const SystemPath path = parent.Path() / name;
    if (!MayLook(path.c_str()))
        return {{}, Failed(errno)};
    const int descriptor = openat(parent.Descriptor(), name.c_str(), kFolderFlags | O_NOFOLLOW);
    if (descriptor < 0)
        return DescribeUnopened(parent.Descriptor(), name.c_str(), AT_SYMLINK_NOFOLLOW, errno);
    const LookUp look = LookAtOpened(descriptor);
    return {look.There() ? FolderHandle(descriptor, path) : FolderHandle(), look};
}

bool MakeFolderIn(const FolderHandle& parent, const SystemPath& name) {
    if (!parent || !IsOneComponent(name)) {
        errno = parent ? EINVAL : EBADF;
        return false;
    }
    if (!MayChange())
        return false;
    if (mkdirat(parent.Descriptor(), name.c_str(), 0777) == 0)
        return true;
    const int error = errno;
    if (error == EEXIST) {
        const LookUp there = LookIn(parent, name);
        if (there.There() && there.info.kind == FileKind::Folder)
            return true;
    }
    errno = error;
    return false;
}

LookUp LookAtFolder(const FolderHandle& folder) {
    if (!folder)
        return Failed(EBADF);
    if (!MayLook(folder.Path().c_str()))
        return Failed(errno);
    struct stat status {};
    const int result = fstat(folder.Descriptor(), &status);
    return Looked(result, errno, status);
}

LookUp LookIn(const FolderHandle& folder, const SystemPath& name) {
    if (!folder)
        return Failed(EBADF);
    if (!IsOneComponent(name))
        return Failed(EINVAL);
    if (!MayLook((folder.Path() / name).c_str()))
        return Failed(errno);
    struct stat status {};
    const int result = fstatat(folder.Descriptor(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW);
    return Looked(result, errno, status);
}

Listing ListFolderIn(const FolderHandle& folder) {
    Listing listing;
    if (!folder || !MayLook(folder.Path().c_str())) {
        listing.error = folder ? errno : EBADF;
        return listing;
    }
    // A reading of its own, so that the handle's position in the folder is never shared.
    const int descriptor = openat(folder.Descriptor(), ".", kFolderFlags);
    const std::unique_ptr<DIR, int (*)(DIR*)> opened(descriptor < 0 ? nullptr : fdopendir(descriptor), closedir);
    if (!opened) {
        listing.error = errno ? errno : EIO;
        if (descriptor >= 0)
            close(descriptor);
        return listing;
    }
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = readdir(opened.get())) {
        if (const std::string_view name = entry->d_name; name != "." && name != "..")
            names.emplace_back(name);
    }
    if (errno != 0) {
        listing.error = errno;
        return listing;
    }
    std::ranges::sort(names);
    for (const std::string& name : names) {
        const LookUp look = LookIn(folder, name);
        if (look.There())
            listing.entries.push_back({ToWide(name), look.info});
        else if (look.Unknown() && listing.error == 0)
            listing.error = look.error;
    }
    return listing;
}

Reading ReadFileIn(const FolderHandle& folder, const SystemPath& name, std::uint64_t maxBytes) {
    if (!folder)
        return {std::nullopt, EBADF};
    if (!IsOneComponent(name))
        return {std::nullopt, EINVAL};
    if (!MayLook((folder.Path() / name).c_str()))
        return {std::nullopt, errno};
    // Without O_NONBLOCK a named pipe in the file's place would block the open for ever.
    const Descriptor file(openat(folder.Descriptor(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file)
        return {std::nullopt, errno ? errno : EIO};
    struct stat status {};
    if (fstat(file.Get(), &status) != 0)
        return {std::nullopt, errno ? errno : EIO};
    if (!S_ISREG(status.st_mode))
        return {std::nullopt, S_ISDIR(status.st_mode) ? EISDIR : EINVAL};
    if (static_cast<std::uint64_t>(status.st_size) > maxBytes)
        return {std::nullopt, EFBIG};
    std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
    if (!ReadAll(file.Get(), bytes))
        return {std::nullopt, errno ? errno : EIO};
    return {std::move(bytes), 0};
}

bool ReplaceFileIn(const FolderHandle& folder, const SystemPath& name, std::string_view bytes,
                   const FolderHandle& temporaryFolder) {
    if (!folder || !temporaryFolder || !IsOneComponent(name)) {
        errno = folder && temporaryFolder ? EINVAL : EBADF;
        return false;
    }
    struct stat old {};
    const bool replaces = fstatat(folder.Descriptor(), name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    // What could not be looked at is not taken for absent, and so not replaced unseen.
    if (!replaces && !MeansAbsent(errno))
        return false;
    if (replaces && !IsReplaceable(folder.Descriptor(), name.c_str(), old)) {
        errno = EACCES;
        return false;
    }

    const std::string temporary = std::string(kTemporaryPrefix) + RandomUuid() + std::string(kTemporarySuffix);
    if (!MayChange())
        return false;
    Descriptor file(openat(temporaryFolder.Descriptor(), temporary.c_str(),
                           O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!file)
        return false;
    // Held until the file has its name, through a second descriptor of the same opening, which outlives the closing
    // whose errors count: while it is held, nobody takes the file for one that a writer left behind. Where the file
    // system has no locks, the file is written all the same, and then only ever left alone.
    Descriptor held(fcntl(file.Get(), F_DUPFD_CLOEXEC, 0));
    if (held)
        SetWholeFileLock(held.Get(), F_WRLCK);
    if (replaces && S_ISREG(old.st_mode))
        fchmod(file.Get(), old.st_mode & 0777);

    const bool written =
        WriteAll(file.Get(), bytes) && MayChange() && fsync(file.Get()) == 0 && file.Close() && MayChange() &&
        renameat(temporaryFolder.Descriptor(), temporary.c_str(), folder.Descriptor(), name.c_str()) == 0;
    if (!written) {
        const int error = errno;
        unlinkat(temporaryFolder.Descriptor(), temporary.c_str(), 0);
        errno = error;
        return false;
    }
    // The new file is in place for every reader now, so it is too late to report a failure. Some network file systems
    // cannot sync a folder.
    fsync(folder.Descriptor());
    return true;
}

AbandonedFiles RemoveAbandonedTemporaryFilesIn(const FolderHandle& folder, std::chrono::seconds age) {
    AbandonedFiles result;
    if (!folder) {
        result.error = EBADF;
        return result;
    }
    const Listing listing = ListFolderIn(folder);
    if (!listing.Whole())
        result.error = listing.error;
    const std::time_t before = std::time(nullptr) - static_cast<std::time_t>(age.count());
    for (const FolderEntry& entry : listing.entries) {
        const std::string name = ToUtf8(entry.name);
        if (entry.info.kind != FileKind::Regular || !IsTemporaryName(name) || entry.info.modified >= before)
            continue;
        // The lock tells a writer that still runs, on this machine or another that shares the locks: only a file that
        // nobody holds is removed, and only while we hold it ourselves, as the file that was listed.
        const Descriptor file(openat(folder.Descriptor(), name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat opened {};
        struct stat named {};
        if (!file || !SetWholeFileLock(file.Get(), F_WRLCK)) {
            if (errno != EAGAIN && errno != EACCES && !MeansAbsent(errno) && result.error == 0)
                result.error = errno;
            continue;
        }
        if (fstat(file.Get(), &opened) != 0 ||
            fstatat(folder.Descriptor(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            opened.st_dev != named.st_dev || opened.st_ino != named.st_ino || !S_ISREG(opened.st_mode) ||
            opened.st_mtime >= before)
            continue;
        if (MayChange() && unlinkat(folder.Descriptor(), name.c_str(), 0) == 0)
            ++result.removed;
        else if (!MeansAbsent(errno) && result.error == 0)
            result.error = errno;
    }
    return result;
}

} // namespace platform
