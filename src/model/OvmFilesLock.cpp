#include "ovbase/model/OvmFiles.h"

#include "model/ProjectDataLock.h"

#include <condition_variable>
#include <mutex>

namespace ovbase {
namespace {

thread_local bool t_isDrawWorker = false;

/// Never destroyed, because projects and the registry still need it while the library unloads.
std::recursive_mutex& ProjectDataMutex() {
    static auto* const mutex = new std::recursive_mutex;
    return *mutex;
}

/// The threads that wait for the project-data lock, counted so that a thread that takes it step by step can let
/// them go first; a plain mutex may give it back to the thread that has just let it go.
struct Waiters {
    std::mutex lock;
    std::condition_variable_any changed;
    int count = 0;
};

Waiters& LockWaiters() {
    static auto* const waiters = new Waiters; // as long as the lock
    return *waiters;
}

} // namespace

OvmFiles::CriticalSectionForFiles::CriticalSectionForFiles(bool lock) : m_locked(lock && !t_isDrawWorker) {
    if (!m_locked || ProjectDataMutex().try_lock())
        return;
    Waiters& waiters = LockWaiters();
    {
        const std::lock_guard counted(waiters.lock);
        ++waiters.count;
    }
    ProjectDataMutex().lock();
    {
        const std::lock_guard counted(waiters.lock);
        --waiters.count;
    }
    waiters.changed.notify_all();
}

void LetProjectDataLockWaitersIn(const std::stop_token& quit, std::chrono::milliseconds limit) {
    Waiters& waiters = LockWaiters();
    std::unique_lock counted(waiters.lock);
    waiters.changed.wait_for(counted, quit, limit, [&] { return waiters.count == 0; });
}

OvmFiles::CriticalSectionForFiles::~CriticalSectionForFiles() {
    if (m_locked)
        ProjectDataMutex().unlock();
}

OvmFiles::DrawWorkerScope::DrawWorkerScope(bool isWorker) : m_wasWorker(t_isDrawWorker) {
    t_isDrawWorker = m_wasWorker || isWorker;
}

OvmFiles::DrawWorkerScope::~DrawWorkerScope() {
    t_isDrawWorker = m_wasWorker;
}

} // namespace ovbase
