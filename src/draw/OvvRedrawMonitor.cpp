#include "ovbase/draw/OvvRedrawMonitor.h"

#include "draw/ManagerState.h"
#include "model/ContentChanges.h"
#include "ovbase/draw/GLBufferLock.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/online/OvuExternalElementManager.h"
#include "ovbase/online/OvvGeomap.h"
#include "platform/Clock.h"
#include "wql/WqzMemory.h"

#include <algorithm>
#include <mutex>

namespace ovbase {
namespace {

constexpr std::uint32_t kPeriodMs = 100;

/// Each repaint takes time from the workers, so they are disturbed only this often.
constexpr std::uint32_t kPeriodWithWorkersMs = 1000;

/// Only a map that is shown equalises its counters when drawn, so a hidden one must not ask for frames.
bool HasNewMapTiles(const OvvDrawMethodManager& manager, int viewId) {
    OvvGeomap* geomap = manager.GetGeomap();
    if (!geomap)
        return false;
    const std::optional<OvvGeomapInfo> info = geomap->GetGeomapInfo(viewId);
    return info && info->IsMapDisplay() && info->IsDiffDrawingCounter();
}

/// A saved picture of what the projects that the view draws no longer hold: the view shows what is gone, or lacks what
/// came. One that the host keeps from being updated is meant to be shown.
bool ShowsOutdatedPicture(const OvvDrawMethodManager& manager, int viewId) {
    if (manager.IsStopUpdateGLDepthAndColorBuffer())
        return false;
    const GLBufferLock lock;
    return manager.GetViewStatus(viewId).IsValidGLDepthAndColorBuffer() &&
           !HoldsStill(ManagerState::Of(manager).views[viewId].shown);
}

bool NeedsRepaint(const OvvDrawMethodManager& manager, int viewId) {
    const OvvDrawMethodManagerViewStatus& status = manager.GetViewStatus(viewId);
    return status.IsInvalidateViewWait() || OvuExternalElementManager::GetInstance().IsNeedInvalidateView(viewId) ||
           status.GetPointCloudDrawStatus() != kDrawComplete ||
           manager.GetTextureManager().IsNeedInvalidateView(viewId) || HasNewMapTiles(manager, viewId) ||
           ShowsOutdatedPicture(manager, viewId);
}

} // namespace

OvvRedrawMonitor& OvvRedrawMonitor::GetInstance() {
    // Never destroyed, since a manager with static storage may end after it; the at-exit list stops the timer.
    static auto& monitor = *new OvvRedrawMonitor;
    return monitor;
}

OvvRedrawMonitor::~OvvRedrawMonitor() {
    EndMonitor();
}

void OvvRedrawMonitor::StartMonitor(OvvDrawMethodManager* manager) {
    if (m_manager) {
        LogError("the redraw monitor serves another manager");
        return;
    }
    m_manager = manager;
    m_timer.Start(kPeriodMs, [this] { CheckAndDoInvalidate(platform::Tick()); });
    LogInfo("RedrawMonitor start.");

    static std::once_flag registered;
    std::call_once(registered, wql::WqzAddFreeMemFuncAtExitApp, &EndMonitorStatic);
}

void OvvRedrawMonitor::EndMonitor() {
    if (!m_timer.IsRunning())
        return;
    m_timer.Stop();
    LogInfo("RedrawMonitor end.");
    m_manager = nullptr;
}

void OvvRedrawMonitor::EndMonitorStatic() {
    GetInstance().EndMonitor();
}

void OvvRedrawMonitor::CheckAndDoInvalidate(std::uint32_t tick) {
    if (!m_manager || m_manager->IsNowDrawing() || m_manager->IsStopDrawing())
        return;
    if (m_manager->IsSucceededAsyncDraw()) {
        if (tick - m_lastCheckTick < kPeriodWithWorkersMs)
            return;
        m_lastCheckTick = tick;
    }

    std::vector<int> views;
    m_manager->GetTargetViewForProgressiveDraw(views);
    std::erase_if(views, [&](int view) { return view < 0 || view >= m_manager->GetViewNum(); });
    if (m_manager->IsNowDrawingForMainThread() || m_manager->IsNowWaitingMainThread() ||
        std::ranges::any_of(views, [&](int view) { return m_manager->IsInViewOperating(view); }))
        return;

    const auto view = std::ranges::find_if(views, [&](int id) { return NeedsRepaint(*m_manager, id); });
    if (view == views.end())
        return;
    // The outdated picture is not shown again, so that the view is asked for once.
    if (ShowsOutdatedPicture(*m_manager, *view))
        m_manager->InvalidateGLDepthAndColorBuffer(*view);
    m_manager->ModifyViewStatus(*view).SetInvalidateViewWait(false);
    OvuExternalElementManager::GetInstance().SetNeedInvalidateView(*view, false);
    m_manager->InvalidateView(*view);
}

} // namespace ovbase
