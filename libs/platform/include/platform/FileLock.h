#pragma once

#include "platform/File.h"

namespace platform {

/// An advisory lock on a whole file. It belongs to this object, so two objects in one process exclude each other as
/// two processes do. It ends with the object or the process, and programs that we start do not inherit it.
class FileLock {
public:
    enum class Kind { Shared, Exclusive };

    FileLock() = default;
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    ~FileLock();

    /// Makes the file if need be and locks it without waiting; false when someone else's lock is in the way.
    bool TryLock(const SystemPath& path, Kind kind);

    /// Changes the kind without letting go; on failure the old lock stays.
    bool TryConvert(Kind kind);

    bool IsHeld() const { return m_descriptor >= 0; }
    void Release();

    /// Releases, and removes the file when this was provably its last holder.
    void ReleaseAndRemove();

private:
    int m_descriptor = -1;
    SystemPath m_path;
};

} // namespace platform
