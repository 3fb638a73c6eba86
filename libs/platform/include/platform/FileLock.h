#pragma once

#include "platform/Path.h"

#include <chrono>
#include <string_view>

namespace platform {

/// A lock file, which exists while anybody has it open, and an advisory lock on it. Both holds belong to this object,
/// so two objects in one process exclude each other as two processes do. They end with the object or the process, and
/// programs that we start do not inherit them unless they are handed the descriptor.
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
    /// The same, but while someone else's lock is in the way it tries again for at most `patience`: for locks that
    /// are held for a moment. False, with errno EAGAIN, when it is in the way all that time.
    bool Lock(Kind kind, std::chrono::milliseconds patience);

    /// Replaces what the file says, for people who want to know who holds it.
    bool WriteContents(std::string_view text);

    /// Lets go, and removes the file when nobody else has it open.
    bool Close();

    /// For a program that is to hold the lock with us, and on after our end (Command::inheritedDescriptors).
    int Descriptor() const { return m_descriptor; }

private:
    int m_descriptor = -1;
    SystemPath m_path;
};

/// Takes the turn at a file that every process takes which reads, changes and replaces it: the exclusive lock of
/// `turn` on the hidden lock file ".<name>.lock" beside it, waited for at most `patience`. False, with errno set, when
/// the lock cannot be had.
bool TakeTurnAt(FileLock& turn, const SystemPath& path, std::chrono::milliseconds patience);
/// That lock file.
SystemPath TurnLockOf(const SystemPath& path);

/// A file that shows that its maker still runs, wherever the one who asks runs: it carries a lock that ends only with
/// the maker's process (or Release), and it gets its name only once it is locked. Programs that we start do not inherit
/// it; a forked child does, and keeps it held for as long as it runs.
class LifeMark {
public:
    LifeMark() = default;
    LifeMark(const LifeMark&) = delete;
    LifeMark& operator=(const LifeMark&) = delete;
    ~LifeMark();

    /// Makes the file, which must not exist yet, and then lets go of the one held so far; a failure keeps that one. The
    /// file is first made and locked under its name followed by ".new".
    bool Place(const SystemPath& path);
    /// Lets go and closes the file, which stays where it is.
    void Release();
    bool IsPlaced() const { return m_descriptor >= 0; }

private:
    int m_descriptor = -1;
};

/// What asking a life mark found: nobody has let go of a mark that is held; one that is free is never held again.
enum class MarkHolder { Running, Gone, Unknown };
struct MarkAnswer {
    MarkHolder holder = MarkHolder::Unknown;
    int error = 0; ///< The system's error number when unknown, also when the file was not there.
};
/// Also answers "running" for a mark that this process holds.
MarkAnswer AskLifeMark(const SystemPath& path);

} // namespace platform
