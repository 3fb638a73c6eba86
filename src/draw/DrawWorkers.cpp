/*
 * Runs one drawing thread per view and hands it one request at a time. Wake stores a request and
 * clears `suspended`; Run draws it with the lock released, then sets `suspended` again, which the
 * Suspend calls wait for. One mutex guards the records and one condition variable announces
 * changes, so a waiter rechecks its own condition. While the count of stop guards is above zero,
 * Wake only keeps its request, and EndStop starts it when the count reaches zero. A view needs
 * Enrol before CreateContext and StartThread, and a context before its first drawing.
 */
#include "draw/DrawWorkers.h"

#include "draw/DrawLog.h"
#include "ovbase/draw/OvvDrawMethodManager.h"
#include "ovbase/model/OvmFiles.h"
#include "platform/Thread.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace ovbase {
namespace {

thread_local DrawRequest* t_request = nullptr;

void LogSuspension(const DrawRequest& request) {
    const int view = request.viewId;
    OV_PRINT_DRAW_INFO("  THREAD SUSPENDED (ViewID=%d, ThreadID=%d, InViewOpe=%s, ValidGLBuffer=%s)\n", view, view,
                       BoolText(request.cameras[view].IsInViewOperating()),
                       BoolText(request.manager->IsValidGLDepthAndColorBuffer(view)));
}

} // namespace

DrawRequest* DrawRequest::OfThisThread() {
    return t_request;
}

DrawWorkers& DrawWorkers::Instance() {
    static auto& workers = *new DrawWorkers;
    return workers;
}

// Call under the state lock. With two records, 0 and 1 are found, while -1 and 2 give null.
DrawWorkers::Worker* DrawWorkers::Find(int viewId) const {
    return viewId >= 0 && viewId < std::ssize(m_workers) ? m_workers[viewId].get() : nullptr;
}

void DrawWorkers::Enrol(int viewId) {
    const platform::GlContextHandle current = platform::CurrentGlContext();
    std::unique_lock lock(m_stateLock);
    // The index is the view's number, so enrolling view 2 first also makes records 0 and 1. Growth
    // moves only the pointers; a running thread keeps a reference to its Worker.
    while (std::ssize(m_workers) <= viewId)
        m_workers.push_back(std::make_unique<Worker>());
    const platform::GlContextHandle previous = std::exchange(m_workers[viewId]->viewContext, current);
    lock.unlock();
    if (current && previous && previous != current)
        LogError("a view is drawn with another context than before");
}

bool DrawWorkers::HasContext(int viewId) const {
    const std::lock_guard lock(m_stateLock);
    const Worker* worker = Find(viewId);
    return worker && worker->context;
}

bool DrawWorkers::CreateContext(int viewId, const ScreenSize& size) {
    auto context = platform::GlContext::CreateShared(std::max(size.width, 1), std::max(size.height, 1));
    const std::lock_guard lock(m_stateLock);
    Worker* worker = Find(viewId);
    if (worker)
        worker->context = std::move(context);
    return worker && worker->context;
}

bool DrawWorkers::StartThread(int viewId, Job job) {
    std::unique_lock lock(m_stateLock);
    Worker* worker = Find(viewId);
    if (!worker || worker->thread.joinable())
        return worker != nullptr;
    try {
        // The new thread blocks on the state lock until this method lets go, so it cannot look at
        // the state before Idle is set.
        worker->thread = std::thread([=, this] { Run(*worker, viewId, job); });
    } catch (const std::system_error&) {
        return false;
    }
    worker->state = Status::Idle;
    lock.unlock();
    LogInfo("AsyncDrawPointCloud start.");
    return true;
}

void DrawWorkers::Run(Worker& worker, int viewId, Job job) {
    platform::MarkAsBackgroundThread("draw-points");
    const OvmFiles::DrawWorkerScope neverTakesTheProjectLock;
    t_request = &worker.request;

    std::unique_lock lock(m_stateLock);
    for (;;) {
        m_changed.wait(lock, [&] { return worker.quit || !worker.suspended; });
        if (worker.quit)
            break;
        // A cancel or suspend request that came before the worker got the lock has replaced
        // DrawRequested, so this pass draws nothing and goes back to sleep.
        if (worker.state == Status::CancelRequested)
            worker.state = Status::Cancelled;
        if (worker.state == Status::DrawRequested) {
            // Set before the lock is released, so that a request made during the drawing
            // overwrites it and can still be read afterwards.
            worker.state = Status::Drawing;
            lock.unlock();
            OV_PRINT_DRAW_INFO("  THREAD RESUMED (ViewID=%d, ThreadID=%d)\n", viewId, viewId);
            job(worker.request, *worker.context);
            LogSuspension(worker.request);
            lock.lock();
        }
        // A drawing that a guard held back, and that the next guard took back before it had finished, waits for that
        // guard's end in turn: no frame may come to ask for it again.
        if (worker.state == Status::SuspendRequested && worker.request.heldBack && IsStopped())
            worker.wakeAfterStop = true;
        worker.state = Status::Idle;
        worker.suspended = true;
        m_changed.notify_all();
    }
    worker.state = Status::Ended;
    worker.suspended = true;
    m_changed.notify_all();
}

void DrawWorkers::Wake(DrawRequest request) {
    const std::lock_guard lock(m_stateLock);
    Worker* worker = Find(request.viewId);
    // An awake worker reads its request without the lock, so it must not be replaced now.
    if (!worker || !worker->thread.joinable() || !worker->suspended)
        return;
    worker->request = std::move(request);
    // The count changes only under the lock held here, so EndStop cannot slip in between this test
    // and the mark and leave the request lying.
    if (IsStopped()) {
        worker->request.heldBack = true;
        worker->wakeAfterStop = true;
        return;
    }
    Resume(*worker);
}

void DrawWorkers::Resume(Worker& worker) {
    worker.wakeAfterStop = false;
    worker.suspended = false;
    // A pending cancel outlives the wake: Run then skips the drawing.
    if (worker.state != Status::CancelRequested)
        worker.state = Status::DrawRequested;
    m_changed.notify_all();
}

// Asks and waits in one predicate: the first round marks a drawing worker SuspendRequested and
// sleeps; when Run sets `suspended` and notifies, the next round finds it done. A request
// overwritten meanwhile is made again.
template <class Predicate>
std::unique_lock<std::mutex> DrawWorkers::SuspendWhere(Predicate isMeant) {
    std::unique_lock lock(m_stateLock);
    m_changed.wait(lock, [&] {
        bool allSuspended = true;
        bool asked = false;
        for (int viewId = 0; viewId < std::ssize(m_workers); ++viewId) {
            Worker& worker = *m_workers[viewId];
            // The address of the request tells the calling worker apart, which would otherwise
            // wait for itself for ever.
            if (!worker.suspended && isMeant(viewId) && &worker.request != t_request) {
                // Only a new request is announced; two threads suspending the same worker would
                // otherwise keep waking each other.
                asked = asked || worker.state != Status::SuspendRequested;
                worker.state = Status::SuspendRequested;
                allSuspended = false;
            }
        }
        // A worker that gives way waits on the same condition, and must hear of the request at once.
        if (asked)
            m_changed.notify_all();
        return allSuspended;
    });
    return lock;
}

DrawWorkers::Status DrawWorkers::GiveWay(int viewId, std::chrono::milliseconds limit,
                                         const std::function<bool(Status first)>& enough) {
    std::unique_lock lock(m_stateLock);
    const auto stateOf = [this](int id) {
        const Worker* worker = Find(id);
        return worker ? worker->state : Status::NeverStarted;
    };
    // A request shows as a change of the worker's state. Whatever the state was when the wait began (a host's cancel
    // in a mode that draws to the end, say), the wait goes on until it changes, so that the caller never spins.
    const Status before = stateOf(viewId);
    m_changed.wait_for(lock, limit, [&] {
        const Status now = stateOf(viewId);
        return now != before || now == Status::SuspendRequested || enough(stateOf(0));
    });
    return stateOf(viewId);
}

void DrawWorkers::Suspend(int viewId) {
    const auto lock = SuspendWhere([=](int id) { return id == viewId; });
    // Only a frame suspends one view: it draws the view itself or asks anew, so a drawing kept for the end of a guard
    // is older than what the frame shows.
    if (Worker* worker = Find(viewId))
        worker->wakeAfterStop = false;
}

void DrawWorkers::SuspendAllBut(int viewId) {
    SuspendWhere([=](int id) { return id != viewId; });
}

void DrawWorkers::EndAll() {
    const std::lock_guard oneAtATime(m_endingLock);
    // The guard comes first: without it a Wake could restart a worker after the suspension, while
    // the lock is free.
    BeginStop();
    SuspendAllBut(-1);

    std::unique_lock lock(m_stateLock);
    // `ending` owns the records until the threads, which refer to them, are joined. The join needs
    // the lock free, since Run takes it to see `quit`.
    const auto ending = std::exchange(m_workers, {});
    for (const auto& worker : ending)
        worker->quit = true;
    m_changed.notify_all();
    lock.unlock();

    for (const auto& worker : ending) {
        if (worker->thread.joinable()) {
            worker->thread.join();
            LogInfo("AsyncDrawPointCloud end.");
        }
    }
    EndStop();
}

void DrawWorkers::BeginStop() {
    const std::lock_guard lock(m_stateLock);
    ++m_stopGuards;
}

void DrawWorkers::EndStop() {
    const std::lock_guard lock(m_stateLock);
    // Guards nest: from 2 to 1 nothing starts, from 1 to 0 the kept requests do.
    if (--m_stopGuards > 0)
        return;
    // A frame that came while a guard lived asked for a drawing; it is started now, without waiting for another frame.
    for (const auto& worker : m_workers) {
        if (worker->wakeAfterStop && worker->suspended && worker->thread.joinable())
            Resume(*worker);
        worker->wakeAfterStop = false;
    }
}

int DrawWorkers::Count() const {
    const std::lock_guard lock(m_stateLock);
    return static_cast<int>(m_workers.size());
}

bool DrawWorkers::IsAnyAwake() const {
    const std::lock_guard lock(m_stateLock);
    return std::ranges::any_of(m_workers, [](const auto& worker) { return !worker->suspended; });
}

bool DrawWorkers::IsRelated(platform::GlContextHandle context) const {
    const std::lock_guard lock(m_stateLock);
    // A null handle is ruled out first, as it would equal the viewContext of a record that has
    // none.
    return context && std::ranges::any_of(m_workers, [&](const auto& worker) {
               return worker->viewContext == context || (worker->context && worker->context->Handle() == context);
           });
}

std::optional<bool> DrawWorkers::IsSuspended(int viewId) const {
    const std::lock_guard lock(m_stateLock);
    const Worker* worker = Find(viewId);
    return worker ? std::optional(worker->suspended) : std::nullopt;
}

DrawWorkers::Status DrawWorkers::GetStatus(int viewId) const {
    const std::lock_guard lock(m_stateLock);
    const Worker* worker = Find(viewId);
    return worker ? worker->state : Status::NeverStarted;
}

// Wakes GiveWay, but not a suspended worker: Run waits on `suspended`, so DrawRequested set here
// starts no drawing by itself.
void DrawWorkers::SetStatus(int viewId, Status status) {
    const std::lock_guard lock(m_stateLock);
    if (Worker* worker = Find(viewId))
        worker->state = status;
    m_changed.notify_all();
}

} // namespace ovbase
