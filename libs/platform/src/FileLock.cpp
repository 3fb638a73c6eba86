#include "platform/FileLock.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

namespace platform {
namespace {

// The caller's lock lies on one byte. Everybody who has the file open shares a lock on another, so whoever gets that
// one exclusively is alone and may remove the file. Being apart, a removal never looks like a held lock.
constexpr off_t kLockByte = 0;
constexpr off_t kPresenceByte = 1;

constexpr auto kRemovalPause = std::chrono::milliseconds(2);
constexpr int kMaxAttempts = 2500;

bool SetLock(int descriptor, off_t byte, short type) {
    struct flock request {};
    request.l_type = type;
    request.l_whence = SEEK_SET;
    request.l_start = byte;
    request.l_len = 1;
    return fcntl(descriptor, F_OFD_SETLK, &request) == 0;
}

int OpenOrCreate(const SystemPath& path) {
    constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    const int descriptor = open(path.c_str(), O_RDWR | O_CREAT | kFlags, 0666);
    if (descriptor < 0 && (errno == EACCES || errno == EROFS)) {
        const int refused = errno;
        const int readOnly = open(path.c_str(), O_RDONLY | kFlags);
        // A file that is not there to read says nothing of why it could not be made.
        if (readOnly < 0 && (errno == ENOENT || errno == ENOTDIR))
            errno = refused;
        return readOnly;
    }
    return descriptor;
}

bool IsStillNamed(int descriptor, const SystemPath& path) {
    struct stat held {};
    struct stat named {};
    return fstat(descriptor, &held) == 0 && lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

} // namespace

FileLock::~FileLock() {
    Close();
}

bool FileLock::Open(const SystemPath& path) {
    Close();
    // The last holder may be removing the file just now, and a lock on a removed file would exclude nobody.
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        const int descriptor = OpenOrCreate(path);
        if (descriptor < 0)
            return false;
        const bool present = SetLock(descriptor, kPresenceByte, F_RDLCK);
        const bool worthRetrying = present || errno == EAGAIN || errno == EACCES;
        if (present && IsStillNamed(descriptor, path)) {
            m_descriptor = descriptor;
            m_path = AbsolutePath(path);
            return true;
        }
        close(descriptor);
        if (!worthRetrying)
            return false;
        std::this_thread::sleep_for(kRemovalPause);
    }
    return false;
}

bool FileLock::TryLock(Kind kind) {
    return SetLock(m_descriptor, kLockByte, kind == Kind::Shared ? F_RDLCK : F_WRLCK);
}

bool FileLock::Lock(Kind kind, std::chrono::milliseconds patience) {
    // From a moment, for a holder that is about to let go, up to a pause that costs a waiting process nothing.
    constexpr auto kFirstPause = std::chrono::microseconds(200);
    constexpr auto kLongestPause = std::chrono::milliseconds(20);
    const auto end = std::chrono::steady_clock::now() + patience;
    for (std::chrono::microseconds pause = kFirstPause;;
         pause = std::min<std::chrono::microseconds>(2 * pause, kLongestPause)) {
        if (TryLock(kind))
            return true;
        // Anything but a lock in the way is no reason to wait.
        if (errno != EAGAIN && errno != EACCES)
            return false;
        if (std::chrono::steady_clock::now() >= end) {
            errno = EAGAIN;
            return false;
        }
        std::this_thread::sleep_for(pause);
    }
}

bool FileLock::WriteContents(std::string_view text) {
    return ftruncate(m_descriptor, 0) == 0 &&
           std::cmp_equal(pwrite(m_descriptor, text.data(), text.size(), 0), text.size()) &&
           fdatasync(m_descriptor) == 0;
}

bool FileLock::Close() {
    if (m_descriptor < 0)
        return true;
    SetLock(m_descriptor, kLockByte, F_UNLCK);
    // Leaving before asking: of two that close at the same moment, one then finds itself alone.
    SetLock(m_descriptor, kPresenceByte, F_UNLCK);
    if (SetLock(m_descriptor, kPresenceByte, F_WRLCK) && IsStillNamed(m_descriptor, m_path))
        unlink(m_path.c_str());
    // A forked child shares the descriptor, and would otherwise keep the lock alive.
    SetLock(m_descriptor, kPresenceByte, F_UNLCK);
    return close(std::exchange(m_descriptor, -1)) == 0;
}

SystemPath TurnLockOf(const SystemPath& path) {
    const SystemPath folder = path.Folder();
    return (folder.empty() ? SystemPath(".") : folder) / ("." + path.Name().string() + ".lock");
}

bool TakeTurnAt(FileLock& turn, const SystemPath& path, std::chrono::milliseconds patience) {
    return turn.Open(TurnLockOf(path)) && turn.Lock(FileLock::Kind::Exclusive, patience);
}

namespace {

/// A life mark's lock covers the whole file.
struct flock WholeFile(short type) {
    struct flock request {};
    request.l_type = type;
    request.l_whence = SEEK_SET;
    return request;
}

} // namespace

LifeMark::~LifeMark() {
    Release();
}

bool LifeMark::Place(const SystemPath& path) {
    // Under its final name the file is locked from the first moment, so nobody can find it free while we run.
    const SystemPath pending = path.string() + ".new";
    const int descriptor = open(pending.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0)
        return false;
    struct flock lock = WholeFile(F_WRLCK);
    if (fcntl(descriptor, F_OFD_SETLK, &lock) != 0 ||
        renameat2(AT_FDCWD, pending.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
        const int error = errno;
        unlink(pending.c_str());
        close(descriptor);
        errno = error;
        return false;
    }
    // The mark held so far is let go only now, so that a failure leaves it held.
    Release();
    m_descriptor = descriptor;
    return true;
}

void LifeMark::Release() {
    if (m_descriptor >= 0)
        close(std::exchange(m_descriptor, -1));
}

MarkAnswer AskLifeMark(const SystemPath& path) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (descriptor < 0)
        return {MarkHolder::Unknown, errno};
    struct flock lock = WholeFile(F_WRLCK);
    const bool asked = fcntl(descriptor, F_OFD_GETLK, &lock) == 0;
    const int error = errno;
    close(descriptor);
    if (!asked)
        return {MarkHolder::Unknown, error};
    return {lock.l_type == F_UNLCK ? MarkHolder::Gone : MarkHolder::Running, 0};
}

} // namespace platform
