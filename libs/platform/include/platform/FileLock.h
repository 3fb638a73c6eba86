#pragma once

#include "platform/Path.h"

#include <string_view>

namespace platform {

/// A lock file, which exists while anybody has it open, and an advisory lock on it. Both holds belong to this object,
/// so two objects in one process exclude each other as two processes do. They end with the object or the process, and
/// programs that we start do not inherit them.
class FileLock {
public:
    enum class Kind { Shared, Exclusive };

    FileLock() = default;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

    /// Makes the file if need be and keeps it from being removed; it locks nobody out. A link is refused. A file that
    /// we may not write is opened all the same, but allows only the shared lock.
    bool Open(const SystemPath& path);

    /// Takes the lock or changes its kind, without waiting and without letting go in between: when someone else's lock
    /// is in the way, ours stays what it was.
    bool TryLock(Kind kind);

    /// Replaces what the file says, for people who want to know who holds it.
    bool WriteContents(std::string_view text);

    /// Lets go, and removes the file when nobody else has it open.
    bool Close();

private:
    int m_descriptor = -1;
    SystemPath m_path;
};

} // namespace platform
