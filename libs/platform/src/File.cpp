#include "platform/File.h"
#include "platform/FileHints.h"

#include "FileHooks.h"
#include "platform/Crypto.h"
#include "platform/Text.h"

#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

namespace platform {
namespace {

constexpr std::size_t kCopyBlockBytes = 1 << 20;

std::atomic<bool (*)()> g_changeHook = nullptr;
std::atomic<int (*)(const char*)> g_lookHook = nullptr;
std::atomic<int (*)(OpenFileCall)> g_openFileHook = nullptr;

using internal::OpenFileFault;

/// fstat, which a test may fail.
bool StatusOf(int descriptor, struct stat& status) {
    if (const int fault = OpenFileFault(OpenFileCall::Status); fault > 0) {
        errno = fault;
        return false;
    }
    return fstat(descriptor, &status) == 0;
}

/// pread, which a test may fail or shorten.
ssize_t ReadSome(int descriptor, char* data, std::size_t size, off_t offset) {
    const int fault = OpenFileFault(OpenFileCall::Read);
    if (fault > 0) {
        errno = fault;
        return -1;
    }
    if (fault == kReadAtEnd)
        return 0;
    if (fault == kShortRead)
        size = std::max<std::size_t>(1, size / 2);
    return pread(descriptor, data, size, offset);
}

/// Whether a test has a change fail before it is made, with errno set then.
bool FailsBefore(int fault) {
    if (fault <= 0)
        return false;
    errno = fault;
    return true;
}

/// The answer of a change that was made: false, with EIO, when a test has it fail all the same.
bool Made(int fault) {
    if (fault != kDoneButFailed)
        return true;
    errno = EIO;
    return false;
}

/// unlinkat, which a test may fail before or after the removal.
bool UnlinkAt(int parent, const char* name, int flags) {
    const int fault = OpenFileFault(OpenFileCall::Unlink);
    return !FailsBefore(fault) && unlinkat(parent, name, flags) == 0 && Made(fault);
}

/// rename, which a test may fail before or after the move.
bool RenamePath(const char* from, const char* to, unsigned flags = 0) {
    const int fault = OpenFileFault(OpenFileCall::Rename);
    return !FailsBefore(fault) && renameat2(AT_FDCWD, from, AT_FDCWD, to, flags) == 0 && Made(fault);
}

} // namespace

namespace internal {

int OpenFileFault(OpenFileCall call) {
    const auto hook = g_openFileHook.load();
    return hook ? hook(call) : 0;
}

bool MayLook(const char* path) {
    const auto hook = g_lookHook.load();
    if (const int error = hook ? hook(path) : 0) {
        errno = error;
        return false;
    }
    return true;
}

bool MayChange() {
    const auto hook = g_changeHook.load();
    if (!hook || hook())
        return true;
    errno = EIO;
    return false;
}

FileInfo InfoOf(const struct stat& status) {
    const FileKind kind = S_ISREG(status.st_mode)   ? FileKind::Regular
                          : S_ISDIR(status.st_mode) ? FileKind::Folder
                          : S_ISLNK(status.st_mode) ? FileKind::Link
                                                    : FileKind::Other;
    return {kind, static_cast<std::uint64_t>(status.st_size), status.st_mtim.tv_sec,
            static_cast<std::int32_t>(status.st_mtim.tv_nsec), (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0};
}

} // namespace internal

namespace {

using internal::InfoOf;
using internal::MayChange;
using internal::MayLook;

int OpenFlags(File::Mode mode) {
    switch (mode) {
    case File::Mode::Read: return O_RDONLY;
    case File::Mode::ReadWrite: return O_RDWR;
    case File::Mode::Create: return O_RDWR | O_CREAT | O_TRUNC;
    case File::Mode::CreateNew: return O_RDWR | O_CREAT | O_EXCL;
    }
    return O_RDONLY;
}

/// Repeats a pread or pwrite until all bytes have moved. A file that ends first is an input/output error: the bytes
/// that were asked for are not there.
template <class Byte, class Call>
bool TransferAll(Call call, int descriptor, Byte* data, std::size_t size, std::uint64_t offset) {
    for (std::size_t done = 0; done < size;) {
        const ssize_t moved = call(descriptor, data + done, size - done, static_cast<off_t>(offset + done));
        if (moved > 0) {
            done += static_cast<std::size_t>(moved);
        } else if (moved == 0) {
            errno = EIO;
            return false;
        } else if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

/// pwrite of all the bytes, which a test may fail before or after the bytes are written.
bool WriteAll(int descriptor, const char* data, std::size_t size, std::uint64_t offset) {
    const int fault = OpenFileFault(OpenFileCall::Write);
    return !FailsBefore(fault) && TransferAll(pwrite, descriptor, data, size, offset) && Made(fault);
}

bool IsKind(const SystemPath& path, Links links, FileKind kind) {
    const auto info = FoundInfo(path, links);
    return info && info->kind == kind;
}

using OpenFolder = std::unique_ptr<DIR, int (*)(DIR*)>;

OpenFolder OpenFolderAt(int parent, const char* name, int flags) {
    const int descriptor = openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | flags);
    return {descriptor < 0 ? nullptr : fdopendir(descriptor), closedir};
}

std::vector<std::string> NamesIn(DIR& folder) {
    std::vector<std::string> names;
    while (const dirent* entry = readdir(&folder)) {
        if (const std::string_view name = entry->d_name; name != "." && name != "..")
            names.emplace_back(name);
    }
    std::ranges::sort(names);
    return names;
}

bool RemoveAt(int parent, const char* name, int flags) {
    return MayChange() && (UnlinkAt(parent, name, flags) || errno == ENOENT);
}

/// Works through descriptors, so that a folder swapped for a link meanwhile is not followed either.
bool RemoveTreeAt(int parent, const char* name) {
    const OpenFolder folder = OpenFolderAt(parent, name, O_NOFOLLOW);
    if (!folder)
        return RemoveAt(parent, name, 0) || (errno == EISDIR && RemoveAt(parent, name, AT_REMOVEDIR));

    // The reason given is that of the first removal that failed.
    int error = 0;
    for (const std::string& child : NamesIn(*folder)) {
        if (!RemoveTreeAt(dirfd(folder.get()), child.c_str()) && error == 0)
            error = errno ? errno : EIO;
    }
    if (error != 0) {
        errno = error;
        return false;
    }
    return RemoveAt(parent, name, AT_REMOVEDIR);
}

/// A rename would succeed on a read-only file, and root may write to any, so the permission bits are asked as well.
bool IsReplaceable(const SystemPath& path, const struct stat& status) {
    return S_ISLNK(status.st_mode) ||
           (S_ISREG(status.st_mode) && (status.st_mode & 0222) != 0 && access(path.c_str(), W_OK) == 0);
}

/// All of the file, or false: a size that could not be read copies nothing and fails.
bool CopyContent(const File& from, File& to) {
    const std::optional<std::uint64_t> size = from.Size();
    if (!size)
        return false;
    std::vector<char> block(std::min<std::uint64_t>(*size, kCopyBlockBytes));
    for (std::uint64_t offset = 0; offset < *size; offset += block.size()) {
        const std::size_t length = std::min<std::uint64_t>(block.size(), *size - offset);
        if (!from.ReadAt(offset, block.data(), length) || !to.Append(block.data(), length))
            return false;
    }
    return true;
}

bool CopyTimes(const File& from, const File& to) {
    struct stat status {};
    if (!StatusOf(from.Descriptor(), status))
        return false;
    const timespec times[] = {status.st_atim, status.st_mtim};
    return futimens(to.Descriptor(), times) == 0;
}

/// Moves the written file to its name. With `keepExisting`, a name that someone took meanwhile stays theirs.
bool PutInPlace(const SystemPath& temporary, const SystemPath& path, bool keepExisting) {
    if (!keepExisting)
        return Rename(temporary, path);
    if (!MayChange())
        return false;
    if (RenamePath(temporary.c_str(), path.c_str(), RENAME_NOREPLACE))
        return true;
    // A file system without that rename still refuses a hard link to a taken name.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    if (link(temporary.c_str(), path.c_str()) != 0)
        return false;
    unlink(temporary.c_str());
    return true;
}

} // namespace

File::File(const SystemPath& path, Mode mode, Links links) {
    if (mode == Mode::Read ? !MayLook(path.c_str()) : !MayChange())
        return;
    // Without O_NONBLOCK a named pipe in the file's place would block the open for ever.
    const int flags = OpenFlags(mode) | O_CLOEXEC | O_NONBLOCK | (links == Links::Refuse ? O_NOFOLLOW : 0);
    m_descriptor = open(path.c_str(), flags, 0666);
    struct stat status {};
    if (m_descriptor >= 0 && (!StatusOf(m_descriptor, status) || !S_ISREG(status.st_mode))) {
        const int error = S_ISDIR(status.st_mode) ? EISDIR : errno ? errno : EINVAL;
        Close();
        // A file that this open made is not left behind by its failure.
        if (mode == Mode::CreateNew)
            unlink(path.c_str());
        errno = error;
    }
}

File::File(File&& other) noexcept : m_descriptor(std::exchange(other.m_descriptor, -1)), m_appended(other.m_appended) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        m_descriptor = std::exchange(other.m_descriptor, -1);
        m_appended = other.m_appended;
    }
    return *this;
}

File::~File() {
    Close();
}

std::optional<std::uint64_t> File::Size() const {
    struct stat status {};
    if (!StatusOf(m_descriptor, status))
        return std::nullopt;
    return static_cast<std::uint64_t>(status.st_size);
}

bool File::ReadAt(std::uint64_t offset, void* data, std::size_t size) const {
    return TransferAll(ReadSome, m_descriptor, static_cast<char*>(data), size, offset);
}

bool File::WriteAt(std::uint64_t offset, const void* data, std::size_t size) {
    return MayChange() && WriteAll(m_descriptor, static_cast<const char*>(data), size, offset);
}

bool File::Append(const void* data, std::size_t size) {
    if (!WriteAt(m_appended, data, size))
        return false;
    m_appended += size;
    return true;
}

bool File::Resize(std::uint64_t size) {
    return MayChange() && ftruncate(m_descriptor, static_cast<off_t>(size)) == 0;
}

void File::StartSync(std::uint64_t offset, std::uint64_t size) const {
    sync_file_range(m_descriptor, static_cast<off_t>(offset), static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
}

bool File::Sync() {
    return MayChange() && fsync(m_descriptor) == 0;
}

bool File::Close() {
    return m_descriptor >= 0 && close(std::exchange(m_descriptor, -1)) == 0;
}

LookUp Look(const SystemPath& path, Links links) {
    if (path.empty())
        return {Presence::Absent, ENOENT, {}};
    struct stat status {};
    if (!MayLook(path.c_str()) ||
        fstatat(AT_FDCWD, path.c_str(), &status, links == Links::Refuse ? AT_SYMLINK_NOFOLLOW : 0) != 0) {
        const int error = errno;
        return {MeansAbsent(error) ? Presence::Absent : Presence::Unknown, error, {}};
    }
    return {Presence::There, 0, InfoOf(status)};
}

bool MeansAbsent(int error) {
    return error == ENOENT || error == ENOTDIR;
}

std::string ErrorText(int error) {
    // The descriptions of the C locale, which strerror_l gives whatever the process's locale is.
    const locale_t plain = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    std::string text = plain ? strerror_l(error, plain) : "error " + std::to_string(error);
    if (plain)
        freelocale(plain);
    return text;
}

std::optional<FileInfo> FoundInfo(const SystemPath& path, Links links) {
    const LookUp look = Look(path, links);
    if (!look.There())
        return std::nullopt;
    return look.info;
}

bool FoundThere(const SystemPath& path) {
    return FoundInfo(path).has_value();
}

bool FoundFile(const SystemPath& path, Links links) {
    return IsKind(path, links, FileKind::Regular);
}

bool FoundFolder(const SystemPath& path, Links links) {
    return IsKind(path, links, FileKind::Folder);
}

bool FoundSameFile(const SystemPath& a, const SystemPath& b) {
    if (!MayLook(a.c_str()) || !MayLook(b.c_str()))
        return false;
    std::error_code error;
    return std::filesystem::equivalent(a.string(), b.string(), error);
}

Listing ListWholeFolder(const SystemPath& folder, Links links) {
    Listing listing;
    const OpenFolder opened =
        MayLook(folder.c_str()) ? OpenFolderAt(AT_FDCWD, folder.c_str(), 0) : OpenFolder(nullptr, closedir);
    if (!opened) {
        listing.error = errno ? errno : EIO;
        return listing;
    }
    errno = 0;
    const std::vector<std::string> names = NamesIn(*opened);
    if (errno != 0) {
        listing.error = errno;
        return listing;
    }
    for (const std::string& name : names) {
        const LookUp look = Look(folder / name, links);
        if (look.There())
            listing.entries.push_back({ToWide(name), look.info});
        else if (look.Unknown() && listing.error == 0)
            listing.error = look.error;
    }
    return listing;
}

std::vector<FolderEntry> ListWhatCanBeSeen(const SystemPath& folder, Links links) {
    return ListWholeFolder(folder, links).entries;
}

Reading ReadWholeFile(const SystemPath& path, std::uint64_t maxBytes, Links links) {
    errno = 0;
    const File file(path, File::Mode::Read, links);
    if (!file)
        return {std::nullopt, errno ? errno : EIO};
    const std::optional<std::uint64_t> size = file.Size();
    if (!size)
        return {std::nullopt, errno ? errno : EIO};
    if (*size > maxBytes)
        return {std::nullopt, EFBIG};
    std::string bytes(*size, '\0');
    if (!file.ReadAt(0, bytes.data(), bytes.size()))
        return {std::nullopt, errno ? errno : EIO};
    return {std::move(bytes), 0};
}

std::optional<std::string> ReadIfReadable(const SystemPath& path, std::uint64_t maxBytes, Links links) {
    return ReadWholeFile(path, maxBytes, links).bytes;
}

bool ReplaceFile(const SystemPath& path, const std::function<bool(File&)>& write, const ReplaceOptions& options) {
    struct stat old {};
    const bool replaces = lstat(path.c_str(), &old) == 0;
    // A target that could not be looked at may be one that must not be replaced.
    if (path.empty() || (!replaces && !MeansAbsent(errno)) ||
        (replaces && (options.keepExisting || !IsReplaceable(path, old))))
        return false;

    const SystemPath folder = path.Folder().empty() ? SystemPath(".") : path.Folder();
    const SystemPath temporary =
        (options.temporaryFolder.empty() ? folder : options.temporaryFolder) / (".tmp-" + RandomUuid() + "~");
    File file(temporary, File::Mode::CreateNew);
    if (!file)
        return false;
    const bool keptMode = !replaces || !S_ISREG(old.st_mode) || fchmod(file.Descriptor(), old.st_mode & 0777) == 0;

    struct stat written {};
    const auto fail = [&] {
        // The caller is told why the file could not be replaced, not why the temporary one was gone.
        const int error = errno;
        unlink(temporary.c_str());
        errno = error;
        return false;
    };
    if (!keptMode || !write(file) || (options.sync && !file.Sync()) || fstat(file.Descriptor(), &written) != 0 ||
        !file.Close())
        return fail();
    if (!PutInPlace(temporary, path, options.keepExisting)) {
        // A rename on a share whose reply was lost answers failure after it took effect: what the target is then
        // tells. A target that cannot be looked at stays a failure.
        struct stat target {};
        const bool inPlace =
            lstat(path.c_str(), &target) == 0 && target.st_dev == written.st_dev && target.st_ino == written.st_ino;
        if (!inPlace)
            return fail();
        // A link made in place of the rename leaves the temporary name too.
        unlink(temporary.c_str());
    }
    // The new file is in place for every reader now, so it is too late to report a failure.
    if (options.sync)
        SyncFolder(folder);
    return true;
}

bool ReplaceFile(const SystemPath& path, std::string_view bytes, const ReplaceOptions& options) {
    const auto write = [&](File& file) { return file.Append(bytes); };
    return ReplaceFile(path, write, options);
}

bool CopyFile(const SystemPath& from, const SystemPath& to, const ReplaceOptions& options) {
    const File source(from, File::Mode::Read);
    const auto write = [&](File& copy) { return CopyContent(source, copy) && CopyTimes(source, copy); };
    return source && ReplaceFile(to, write, options);
}

bool Rename(const SystemPath& from, const SystemPath& to) {
    return MayChange() && RenamePath(from.c_str(), to.c_str());
}

bool SyncFolder(const SystemPath& folder) {
    const OpenFolder opened = OpenFolderAt(AT_FDCWD, folder.c_str(), 0);
    // Some network file systems cannot sync a folder, and say EINVAL.
    return opened && (fsync(dirfd(opened.get())) == 0 || errno == EINVAL);
}

bool MakeFolder(const SystemPath& folder) {
    // Making is what decides: a folder that could not be looked at fails mkdir, and the call with it.
    if (FoundFolder(folder) || (MayChange() && mkdir(folder.c_str(), 0777) == 0))
        return true;
    // The reason is the one the folder could not be made for, not that of the look that follows.
    const int error = errno;
    if (FoundFolder(folder))
        return true;
    errno = error;
    return false;
}

bool MakeNewFolder(const SystemPath& folder) {
    return MayChange() && mkdir(folder.c_str(), 0777) == 0;
}

bool MakeFolders(const SystemPath& folder) {
    const SystemPath parent = folder.Folder();
    int parentError = 0;
    // Spares the walk up for a parent that is there; making one that could not be looked at changes nothing.
    if (!parent.empty() && parent != folder && !FoundThere(parent) && !MakeFolders(parent))
        parentError = errno;
    if (MakeFolder(folder))
        return true;
    // A folder whose parent could not be made is missing for the parent's reason.
    if (parentError != 0 && errno == ENOENT)
        errno = parentError;
    return false;
}

bool RemoveFile(const SystemPath& path) {
    return RemoveAt(AT_FDCWD, path.c_str(), 0);
}

bool RemoveEmptyFolder(const SystemPath& folder) {
    return RemoveAt(AT_FDCWD, folder.c_str(), AT_REMOVEDIR);
}

bool RemoveTree(const SystemPath& path) {
    // A separator at the end would make the system follow a link of that name.
    const std::string name = path.string().substr(0, path.string().find_last_not_of('/') + 1);
    return !name.empty() && RemoveTreeAt(AT_FDCWD, name.c_str());
}

void SetFileChangeHook(bool (*hook)()) {
    g_changeHook = hook;
}

void SetFileLookHook(int (*hook)(const char* path)) {
    g_lookHook = hook;
}

void SetOpenFileHook(int (*hook)(OpenFileCall call)) {
    g_openFileHook = hook;
}

} // namespace platform
