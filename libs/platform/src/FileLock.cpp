#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace platform {
namespace {

constexpr int kMaxAttempts = 16;

bool IsStillNamed(int descriptor, const SystemPath& path) {
    struct stat held {};
    struct stat named {};
    return fstat(descriptor, &held) == 0 && lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

} // namespace

FileLock::FileLock(FileLock&& other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1)), m_path(std::move(other.m_path)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        Release();
        m_descriptor = std::exchange(other.m_descriptor, -1);
        m_path = std::move(other.m_path);
    }
    return *this;
}

FileLock::~FileLock() {
    Release();
}

bool FileLock::TryLock(const SystemPath& path, Kind kind) {
    m_path = path;
    // The last holder may remove the file between our open and our lock; a lock on that file would exclude nobody.
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        Release();
        m_descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (!TryConvert(kind))
            break;
        if (IsStillNamed(m_descriptor, path))
            return true;
    }
    Release();
    return false;
}

bool FileLock::TryConvert(Kind kind) {
    struct flock request {};
    request.l_type = kind == Kind::Shared ? F_RDLCK : F_WRLCK;
    request.l_whence = SEEK_SET;
    return IsHeld() && fcntl(m_descriptor, F_OFD_SETLK, &request) == 0;
}

void FileLock::Release() {
    if (IsHeld())
        close(std::exchange(m_descriptor, -1));
}

void FileLock::ReleaseAndRemove() {
    if (TryConvert(Kind::Exclusive) && IsStillNamed(m_descriptor, m_path))
        unlink(m_path.c_str());
    Release();
}

} // namespace platform
