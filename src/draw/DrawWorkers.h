#pragma once

#include "draw/DrawRequest.h"
#include "ovbase/draw/OvvAsyncDrawPointCloud.h"
#include "ovbase/foundation/Export.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace ovbase {

/// One view's worker. The state lock guards it, except that a running worker has its context and request to itself.
class OvvAsyncDrawPointCloud::OneThreadInfo {
public:
    AsyncDrawStatus state = AsyncDrawStatus::NeverStarted;
    bool suspended = true;
    bool quit = false;
    /// A wake came while a stop guard lived, or a guard interrupted the drawing of such a wake; the request waits in
    /// `request` for the end of the last guard.
    bool wakeAfterStop = false;
    DrawRequest request;
    platform::GlContextHandle viewContext = nullptr;
    std::unique_ptr<platform::GlContext> context;
    std::thread thread;
};

/// The workers of all views, and the rule that none runs while a stop guard lives.
class OVBASE_API DrawWorkers {
public:
    using Status = OvvAsyncDrawPointCloud::AsyncDrawStatus;
    using Worker = OvvAsyncDrawPointCloud::OneThreadInfo;

    /// Draws one request on a worker, whose context it is given.
    using Job = void (*)(DrawRequest&, platform::GlContext&);

    /// Never destroyed: destructors that run at exit still take stop guards.
    static DrawWorkers& Instance();

    /// Makes the view's record if need be, and notes the current context as the view's.
    void Enrol(int viewId);

    bool HasContext(int viewId) const;
    /// Shares objects with the current context.
    bool CreateContext(int viewId, const ScreenSize& size);
    /// True also when it runs already.
    bool StartThread(int viewId, Job job);

    /// Does nothing while the worker is awake. While a stop guard lives the request is kept, the newest one of the
    /// view, and the end of the last guard wakes the worker with it.
    void Wake(DrawRequest request);

    /// These ask workers to give up their drawing, and wait until they have. A worker never waits for itself.
    /// `Suspend`, which a frame calls, also forgets the view's drawing kept for the end of a guard.
    void Suspend(int viewId);
    void SuspendAllBut(int viewId);

    /// A worker that gives way waits here, for at most `limit`: until its own state changes (a stop, suspend or cancel
    /// request), or `enough` holds; at once while it is asked to suspend. `enough` is given the state of view 0's
    /// worker and is asked again whenever a worker's state changes; it must take no lock. Gives the worker's state.
    Status GiveWay(int viewId, std::chrono::milliseconds limit, const std::function<bool(Status first)>& enough);

    /// Joins the workers and forgets their records.
    void EndAll();

    void BeginStop();
    void EndStop();
    bool IsStopped() const { return m_stopGuards > 0; }

    int Count() const;
    bool IsAnyAwake() const;
    bool IsRelated(platform::GlContextHandle context) const;
    /// Empty for a view without a record.
    std::optional<bool> IsSuspended(int viewId) const;
    Status GetStatus(int viewId) const;
    void SetStatus(int viewId, Status status);

private:
    Worker* Find(int viewId) const;
    /// Gives the state lock, still held.
    template <class Predicate>
    std::unique_lock<std::mutex> SuspendWhere(Predicate isMeant);
    void Run(Worker& worker, int viewId, Job job);
    /// Call under the state lock, with the worker suspended and its request in place.
    void Resume(Worker& worker);

    mutable std::mutex m_stateLock;
    std::condition_variable m_changed;
    std::vector<std::unique_ptr<Worker>> m_workers;
    std::atomic<int> m_stopGuards = 0; ///< Changed only under the state lock.
    std::mutex m_endingLock;
};

} // namespace ovbase
