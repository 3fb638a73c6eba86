/*
 * Keeps one re-entrant lock for point-cloud drawing and hands it out through two scope guards. The
 * plain guard waits without end; the Try guard gives up at its deadline, or once its thread is a
 * worker that IsAsyncDrawing no longer reports as drawing. Either guard releases only what it got.
 */
#include "ovbase/draw/OvvDrawMethodManager.h"

#include "draw/DrawRequest.h"
#include "ovbase/draw/OvvAsyncDrawPointCloud.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace ovbase {
namespace {

/// A re-entrant lock whose wait can be given up.
class DrawingLock {
public:
    /// `keepWaiting` is asked every few milliseconds.
    template <class Predicate>
    bool Acquire(Predicate keepWaiting) {
        std::unique_lock lock(m_mutex);
        // The owner is left in place after a release, so the depth is tested first.
        while (m_depth > 0 && m_owner != std::this_thread::get_id()) {
            if (!keepWaiting())
                return false;
            // Wakes after 2 ms even without a release, so that keepWaiting is asked again.
            m_released.wait_for(lock, std::chrono::milliseconds(2));
        }
        m_owner = std::this_thread::get_id();
        ++m_depth;
        return true;
    }

    void Release() {
        const std::lock_guard lock(m_mutex);
        // A thread that acquired twice goes from 2 to 1 here and still holds the lock.
        if (--m_depth == 0)
            m_released.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    std::thread::id m_owner;
    int m_depth = 0;
};

DrawingLock& TheLock() {
    static auto& lock = *new DrawingLock;
    return lock;
}

// A timeout of 0 still gets a lock that is free or already this thread's, as the deadline is
// tested only while another thread holds it.
bool AcquireWithin(std::uint32_t timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const DrawRequest* request = DrawRequest::OfThisThread();
    return TheLock().Acquire([&] {
        // The lock's holder may itself be waiting for this worker to suspend.
        return std::chrono::steady_clock::now() < deadline &&
               (!request || OvvAsyncDrawPointCloud::IsAsyncDrawing(request->viewId));
    });
}

} // namespace

OvvDrawMethodManager::CriticalSectionForDrawPointCloud::CriticalSectionForDrawPointCloud(bool lock)
    : m_locked(lock && TheLock().Acquire([] { return true; })) {}

OvvDrawMethodManager::CriticalSectionForDrawPointCloud::~CriticalSectionForDrawPointCloud() {
    if (m_locked)
        TheLock().Release();
}

OvvDrawMethodManager::TryCriticalSectionForDrawPointCloud::TryCriticalSectionForDrawPointCloud(std::uint32_t timeoutMs,
                                                                                               bool lock)
    : m_wanted(lock), m_locked(lock && AcquireWithin(timeoutMs)) {}

OvvDrawMethodManager::TryCriticalSectionForDrawPointCloud::~TryCriticalSectionForDrawPointCloud() {
    if (m_locked)
        TheLock().Release();
}

} // namespace ovbase
