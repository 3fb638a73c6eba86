/*
 * Runs the background thread with which a customizer receives external elements into the manager's
 * grid, one view per pass. A pass copies the current view information, picks the next view in turn
 * and has the customizer's grid structure update itself for it under the receive lock, then
 * pauses. m_stopped steers the thread: starting clears it, while ending sets it, wakes the pause
 * and joins. SuspendReceiveThread keeps the thread stopped for a scope in which its data change.
 */
#include "ovbase/online/OvuExternalElementCustomizer.h"

#include "foundation/OutsideCode.h"
#include "online/ExternalGrid.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/online/OvuExternalElementManager.h"
#include "platform/Thread.h"

#include <chrono>
#include <system_error>

namespace ovbase {
namespace {

constexpr std::chrono::milliseconds kPassPause(10);

} // namespace

bool OvuExternalElementCustomizer::BlockData::Draw(OvvDrawMethodManager*, int) {
    return true;
}

bool OvuExternalElementCustomizer::BlockData::SetVisible(const std::wstring&, bool) {
    return true;
}

OvuExternalElementCustomizer::CriticalSectionForExternalElementListReceive::
    CriticalSectionForExternalElementListReceive() {
    // Held for the life of the object. The lock is common to the customizers, so their passes take
    // turns.
    external_grid::ReceiveLock().lock();
}

OvuExternalElementCustomizer::CriticalSectionForExternalElementListReceive::
    ~CriticalSectionForExternalElementListReceive() {
    external_grid::ReceiveLock().unlock();
}

OvuExternalElementCustomizer::OvuExternalElementCustomizer() = default;

// Finalize belongs before destruction: once this body runs, the derived part is already gone, and
// a pass still running could call into it.
OvuExternalElementCustomizer::~OvuExternalElementCustomizer() {
    if (!m_finalized)
        LogError();
    EndReceiveThread();
    // A grid that ended first has let go of this customizer already, and is not there to ask any more.
    if (m_index >= 0)
        OvuExternalElementManager::GetInstance().RemoveCustomizer(this);
}

bool OvuExternalElementCustomizer::StartReceiveThread() {
    if (!m_stopped)
        return true;
    if (!OnPreStartReceiveThread())
        return false;
    if (m_thread.joinable())
        m_thread.join(); // A thread that was told to stop has ended or is about to.
    // Cleared before the thread exists, because its loop tests the flag first and could otherwise
    // end at once.
    m_stopped = false;
    try {
        m_thread = std::thread([this] { ExternalElementListReceiverEntry(); });
    } catch (const std::system_error&) {
        // Back to stopped, so that a later start tries again instead of reporting a running
        // thread.
        m_stopped = true;
        return Fail("the receive thread cannot be started");
    }
    LogInfo("ExternalElementListReceiverThread start.");
    return true;
}

void OvuExternalElementCustomizer::EndReceiveThread() {
    // The exchange lets one caller through per start, so the join and OnPostEndReceiveThread
    // happen once. The receive thread must not call this, since it would join itself, and a caller
    // must not hold the receive lock, which a pass may be waiting for.
    if (m_stopped.exchange(true))
        return;
    {
        // Taken once, so that a thread about to pause sees the stop or is already waiting for the wake.
        const std::lock_guard lock(m_pauseMutex);
    }
    m_pauseWake.notify_all();
    if (m_thread.joinable()) {
        m_ending = true;
        m_thread.join();
        m_ending = false;
        LogInfo("ExternalElementListReceiverThread end.");
    }
    OnPostEndReceiveThread();
}

void OvuExternalElementCustomizer::Finalize() {
    EndReceiveThread();
    m_finalized = true;
}

// The receive thread uses both members without a lock, so it has to be stopped when this runs.
void OvuExternalElementCustomizer::OnPostRemoveData() {
    m_restart.clear();
    m_nextView = 0;
}

void OvuExternalElementCustomizer::ExternalElementListReceiverEntry() {
    // Below drawing, yet never starved, so that a stop that waits for this thread ends on a busy machine too.
    platform::MarkAsLowPriorityThread("ext-elements");
    OvuExternalElementManager& manager = OvuExternalElementManager::GetInstance();
    std::vector<OvvDrawMethodManagerViewInfo> views;
    std::vector<OvvClipPlanes> clipPlanes;
    double drawScale = 1.0;
    while (!m_stopped) {
        manager.GetCurrentViewInfo(views, clipPlanes, &drawScale);
        const int n = static_cast<int>(views.size());
        if (m_restart.size() < views.size())
            m_restart.resize(views.size());
        // The views are served in turn across passes. With three views and m_nextView at 2, this
        // pass takes (0 + 2) % 3 = 2 and leaves m_nextView at 0 for the next one. The loop goes on
        // to another view only when a receive returns false.
        for (int i = 0; i < n && !m_stopped;) {
            const int view = (i + m_nextView) % n;
            if (views[static_cast<std::size_t>(view)].IsTempView()) {
                // Moves past the temporary view; otherwise later passes could keep ending here and
                // the views behind it would wait.
                m_nextView = (view + 1) % n;
                break;
            }
            ++i;
            if (ExternalElementListReceive(this, view, views, clipPlanes, m_restart[static_cast<std::size_t>(view)],
                                           drawScale)) {
                m_nextView = (view + 1) % n;
                break;
            }
        }
        std::unique_lock lock(m_pauseMutex);
        m_pauseWake.wait_for(lock, kPassPause, [this] { return m_stopped.load(); });
    }
}

bool OvuExternalElementCustomizer::ExternalElementListReceive(OvuExternalElementCustomizer* customizer, int view,
                                                              const std::vector<OvvDrawMethodManagerViewInfo>& views,
                                                              const std::vector<OvvClipPlanes>& clipPlanes,
                                                              std::vector<RestartInfo>& restart, double drawScale) {
    OvuExternalElementManager& manager = OvuExternalElementManager::GetInstance();
    // Before the start the grid parameters are not filled in yet, so there is nothing to update
    // against.
    if (!manager.IsStartedReceiveAndDraw())
        return false;
    const CriticalSectionForExternalElementListReceive receiving;
    // The pass runs the host's code on this thread of the library, from the customizer's structure index on.
    bool found = true;
    RunOutsideCode("a pass that receives external elements failed", [&] {
        OvuExternalElementManager::GridStructure* structure =
            manager.GetGridStructure(customizer->OnGetGridStructureIndex(), false);
        found = structure != nullptr;
        if (structure)
            structure->Update(customizer, view, views, clipPlanes, restart, drawScale);
    });
    // False means that the structure was not found. A view whose update did nothing still counts
    // as served, and the thread moves on to the next.
    return found || Fail();
}

void OvuExternalElementCustomizer::ClearAllExternalElementInfo() {
    // Stops the thread first, since it would go on filling cells and using the restart data that
    // are being cleared.
    const SuspendReceiveThread pause(*this);
    OvuExternalElementManager::GetInstance().ClearCustomizerData(this);
}

OvuExternalElementCustomizer::SuspendReceiveThread::SuspendReceiveThread(OvuExternalElementCustomizer& customizer)
    : m_customizer(&customizer) {
    if (customizer.IsRunningReceiveThread()) {
        m_restart = true;
        customizer.EndReceiveThread();
    } else {
        // A customizer that is stopped although it is prepared stays stopped afterwards. One that
        // is not prepared yet is started at the end of the scope if it has become prepared by
        // then.
        m_restart = !customizer.IsPreparedStartReceiveThread();
    }
}

OvuExternalElementCustomizer::SuspendReceiveThread::~SuspendReceiveThread() {
    if (m_restart && !m_customizer->IsRunningReceiveThread() && m_customizer->IsPreparedStartReceiveThread())
        m_customizer->StartReceiveThread();
}

} // namespace ovbase
