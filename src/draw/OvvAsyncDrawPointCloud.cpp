#include "ovbase/draw/OvvAsyncDrawPointCloud.h"

#include "draw/DrawLog.h"
#include "draw/DrawWorkers.h"
#include "draw/GlScopes.h"
#include "draw/ManagerState.h"
#include "draw/ViewImages.h"
#include "model/ContentChanges.h"
#include "ovbase/draw/GLBufferLock.h"
#include "ovbase/model/OvmFilesManager.h"
#include "platform/Clock.h"

#include <algorithm>

namespace ovbase {
namespace {

using AsyncDrawStatus = OvvAsyncDrawPointCloud::AsyncDrawStatus;

/// After this long the worker's own partial images are better than the preview.
constexpr std::uint32_t kPreviewLifeMs = 5000;

thread_local int t_skipDepth = 0;
std::atomic<OvvDrawMethodManager*> s_pDrawMethodManager = nullptr;

DrawWorkers& Workers() {
    return DrawWorkers::Instance();
}

/// Begins a drawing in the worker's own picture, which keeps what it holds when the drawing goes on with it.
void BeginWorkerFrame(const DrawRequest& request, bool goesOn) {
    glViewport(0, 0, request.size.width, request.size.height);
    if (!goesOn)
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixd(request.projection.Data());
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixd(request.modelview.Data());
}

/// The first request of a view does no more than this.
void CreateWorkerContext(ManagerState& state, int viewId) {
    glFinish();
    // No worker runs without a context: a new one holds no picture to go on with.
    state.views[viewId].workerPicture.kept = false;
    state.asyncSucceeded = Workers().CreateContext(viewId, GlViewport::Current().Size());
    if (!state.asyncSucceeded)
        LogWarning("no context can share objects with the view's, so point clouds are not drawn in the background");
    state.statuses[viewId].SetInvalidateViewWait(true);

    // Made after the driver was loaded, the singleton ends the workers before the driver's own exit handlers run.
    OvvAsyncDrawPointCloud::GetInstance();
    static std::once_flag registered;
    std::call_once(registered, OrvaneBaseEnv::AddFuncForFinalize, &OvvAsyncDrawPointCloud::EndThreadStatic);
}

void RequestDrawing(OvvDrawMethodManager& manager, int viewId, bool restart) {
    if (!Workers().IsSuspended(viewId).value_or(false))
        return;

    // The rest of this frame must not see what the last drawing left, however late the worker wakes.
    ManagerState& state = ManagerState::Of(manager);
    OvvDrawMethodManagerViewStatus& status = state.statuses[viewId];
    status.SetPointCloudDrawStatus(kDrawComplete);
    status.SetCompletedPointCloudDraw(false);
    state.views[viewId].workerStatus.passStartTick = platform::Tick();

    glFinish(); // The worker's context sees only finished changes to the shared objects.
    const OvmFilesManager& registry = OvmFilesManager::GetInstance();
    Workers().Wake({.manager = &manager,
                    .viewId = viewId,
                    .restart = restart,
                    .projects = registry.GetFilesArrayForDraw(),
                    .allProjects = &registry.GetFilesArrayForDraw() == &registry.GetFilesArray(),
                    .cameras = state.cameras,
                    .clipPlanes = state.clipPlanes[viewId],
                    .size = GlViewport::Current().Size(),
                    .projection = GlMatrix(GL_PROJECTION_MATRIX),
                    .modelview = GlMatrix(GL_MODELVIEW_MATRIX),
                    .invalidationCount = status.GetInvalidationCount()});
}

/// A request that a stop guard held back is drawn with what the guard left: the view's projects as they are now (every
/// project when it draws all, else those of its own that are still there; the registry's choice is that of whichever
/// view was drawn last), and the view's images counted as invalidated no more than they are now. The quick picture of
/// the frame that asked shows what was there before the guard, so frames no longer show it beside the worker's images;
/// the worker's picture shows what the projects hold now. False when the guard changed more than the request can follow
/// (background drawing switched off, or the views registered anew); the next frame asks again.
bool TakeUpHeldBackRequest(ManagerState& state, DrawRequest& request) {
    if (!state.asyncEnabled || request.cameras.size() != state.cameras.size())
        return false;
    OvvDrawMethodManagerViewStatus& status = state.statuses[request.viewId];
    const std::vector<OvmFiles*>& registered = OvmFilesManager::GetInstance().GetFilesArray();
    if (request.allProjects)
        request.projects = registered;
    else
        std::erase_if(request.projects,
                      [&](OvmFiles* project) { return std::ranges::find(registered, project) == registered.end(); });
    status.SetValidGLDepthAndColorBufferPointCloudForViewOperatingPrev(false);
    PictureContents contents = PictureContentsOf(request.projects);
    // Together, so that a frame that finds the pictures outdated at the same time makes this drawing outdated too.
    const GLBufferLock lock;
    request.invalidationCount = status.GetInvalidationCount();
    state.views[request.viewId].shown = std::move(contents);
    return true;
}

bool SameMatrix(const OvbMatrix4& a, const OvbMatrix4& b) {
    return std::equal(a.Data(), a.Data() + 16, b.Data());
}

/// Whether a complete drawing of the request makes the picture that the worker's kept picture was being drawn to show:
/// the same projects holding and showing what they did, seen the same way, with the view's pictures not invalidated
/// since (which every change of the settings does).
bool ShowsTheSame(const WorkerPicture& picture, const DrawRequest& request, const PictureContents& contents) {
    const DrawRequest& kept = picture.request;
    const int view = request.viewId;
    return picture.kept && request.manager->IsCompleteDrawMode() && kept.manager == request.manager &&
           kept.viewId == view && kept.projects == request.projects && picture.contents == contents &&
           kept.invalidationCount == request.invalidationCount && kept.size == request.size &&
           SameMatrix(kept.projection, request.projection) && SameMatrix(kept.modelview, request.modelview) &&
           kept.cameras.size() == request.cameras.size() && !request.cameras[view].Diff(kept.cameras[view]) &&
           SameClipPlanes(kept.clipPlanes, request.clipPlanes);
}

/// Shows what there is, and asks for a repaint unless that is the finished picture.
void CompositeResults(ManagerState& state, int viewId) {
    OvvDrawMethodManagerViewStatus& status = state.statuses[viewId];
    const bool suspended = Workers().IsSuspended(viewId).value_or(true);
    const bool valid = status.IsValidGLDepthAndColorBuffer();
    const bool wantsPreview =
        status.IsValidGLDepthAndColorBufferPointCloudForViewOperatingPrev() &&
        !(valid && status.IsCompletedPointCloudDraw()) &&
        (!valid || platform::MillisecondsSince(state.views[viewId].workerStatus.passStartTick) < kPreviewLifeMs);
    const bool showsPreview = wantsPreview && CompositePreview(status);
    CompositePointCloudImages(status);

    OV_PRINT_DRAW_INFO("AsyncDraw End (ViewID=%d, ThreadID=%d, m_bSuspended=%s, ValidGLDepthAndColorBuffer=%s)\n",
                       viewId, viewId, BoolText(suspended), BoolText(valid));
    const bool unfinished = !suspended || showsPreview || !valid;
    if (unfinished)
        OV_PRINT_DRAW_INFO("INVALIDATE VIEW\n");
    status.SetInvalidateViewWait(unfinished);
}

} // namespace

void GiveUpAsyncDraw(OvvDrawMethodManager& manager, std::source_location site) {
    manager.SetEnabledAsyncDraw(false);
    OV_PRINT_DRAW_INFO("%s(%d) SetEnabledAsyncDraw(false); \n", "OvvDrawMethodManager", static_cast<int>(site.line()));
}

OvvAsyncDrawPointCloud::StopDrawing::StopDrawing(int threadId) {
    const bool isTheOnlyWorker = threadId == 0 && Workers().Count() == 1 && DrawRequest::OfThisThread();
    if (t_skipDepth > 0 || isTheOnlyWorker)
        return;
    m_active = true;
    Workers().BeginStop();
    WaitForSuspendedAll(threadId);
}

OvvAsyncDrawPointCloud::StopDrawing::~StopDrawing() {
    if (m_active)
        Workers().EndStop();
}

OvvAsyncDrawPointCloud::StopDrawing::Skip::Skip() {
    ++t_skipDepth;
}

OvvAsyncDrawPointCloud::StopDrawing::Skip::~Skip() {
    --t_skipDepth;
}

OvvAsyncDrawPointCloud& OvvAsyncDrawPointCloud::GetInstance() {
    static OvvAsyncDrawPointCloud instance;
    return instance;
}

OvvAsyncDrawPointCloud::~OvvAsyncDrawPointCloud() {
    EndThreadStatic();
}

void OvvAsyncDrawPointCloud::StartAsyncDraw(int viewId, bool onCallingThread, bool restart) {
    OvvDrawMethodManager* manager = GetDrawMethodManager();
    if (!manager || !manager->m_state->CheckView(viewId))
        return;
    ManagerState& state = *manager->m_state;
    Workers().Enrol(viewId);

    if (onCallingThread) {
        DrawOnCallingThread(*manager, viewId, restart);
    } else if (!Workers().HasContext(viewId)) {
        CreateWorkerContext(state, viewId);
    } else if (state.asyncSucceeded) {
        if (!Workers().StartThread(viewId, DrawOnWorker)) {
            state.asyncSucceeded = false;
            LogError("the point-cloud worker cannot be started");
            return;
        }
        if (restart)
            Workers().Suspend(viewId);
        if (restart || !state.statuses[viewId].IsValidGLDepthAndColorBuffer())
            RequestDrawing(*manager, viewId, restart);
        CompositeResults(state, viewId);
    }
}

void OvvAsyncDrawPointCloud::DrawOnCallingThread(OvvDrawMethodManager& manager, int viewId, bool restart) {
    Atomic<bool>& waiting = manager.m_state->mainThreadWaitsForWorker;
    const bool wasWaiting = waiting.exchange(true);
    Workers().Suspend(viewId);
    // Still marked as waiting, so that another view's worker that holds the lock hurries to give it up.
    const OvvDrawMethodManager::CriticalSectionForDrawPointCloud drawingLock;
    waiting = wasWaiting;
    manager.DrawPointCloud(OvmFilesManager::GetInstance().GetFilesArrayForDraw(), -1, viewId, restart);
}

void OvvAsyncDrawPointCloud::DrawOnWorker(DrawRequest& request, platform::GlContext& context) {
    const int view = request.viewId;
    ManagerState& state = *request.manager->m_state;
    OvvDrawMethodManagerViewStatus& status = state.statuses[view];
    if (request.heldBack && !TakeUpHeldBackRequest(state, request))
        return;
    WorkerPicture& picture = state.views[view].workerPicture;
    if (!context.Resize(std::max(request.size.width, 1), std::max(request.size.height, 1)) || !context.MakeCurrent()) {
        LogWarning("the point-cloud worker cannot use its context");
        status.InvalidateGLDepthAndColorBuffer();
        state.asyncSucceeded = false;
        picture.kept = false;
        return;
    }

    // What a stop guard broke off is gone on with, unless what the picture is to show changed meanwhile.
    PictureContents contents = PictureContentsOf(request.projects);
    picture.goesOn = ShowsTheSame(picture, request, contents);
    if (!picture.goesOn) {
        picture.request = request;
        picture.contents = std::move(contents);
        picture.wholeEntries.clear();
    }
    picture.kept = false;

    BeginWorkerFrame(request, picture.goesOn);
    OV_PRINT_DRAW_INFO("  THREAD DrawPointCloud Start (ViewID=%d, ThreadID=%d)\n", view, view);
    const bool drawn = request.manager->DrawPointCloud(request.projects, view, view, request.restart);
    if (drawn)
        OV_PRINT_DRAW_INFO("  THREAD DrawPointCloud End   (ViewID=%d, ThreadID=%d)\n", view, view);

    const bool finished = drawn && status.GetPointCloudDrawStatus() == kDrawComplete && IsAsyncDrawing(view);
    // Only a stop guard's break is gone on with: a frame that takes the worker off its drawing draws the view itself,
    // or asks for another picture. The guard that broke it off lives until the worker has suspended itself.
    if (finished || !Workers().IsStopped())
        picture.kept = false;
    picture.goesOn = false;
    if (finished) {
        ReadPointCloudImages(status);
        state.views[view].workerStatus.lastReadBackTick = platform::Tick();
    }
    status.SetValidGLDepthAndColorBuffer(finished);

    glFinish();
    DrainGlErrors();
    platform::ReleaseCurrentGlContext();
}

bool OvvAsyncDrawPointCloud::DoesExistExecutingThread() {
    return Workers().IsAnyAwake();
}

bool OvvAsyncDrawPointCloud::IsAsyncDrawing(int viewId) {
    return GetAsyncDrawStatus(viewId) == AsyncDrawStatus::Drawing;
}

bool OvvAsyncDrawPointCloud::IsSuspended(int viewId, bool) {
    const std::optional<bool> suspended = Workers().IsSuspended(viewId);
    if (!suspended)
        LogError("the view has no worker");
    return suspended.value_or(true);
}

AsyncDrawStatus OvvAsyncDrawPointCloud::GetAsyncDrawStatus(int viewId) {
    return Workers().GetStatus(viewId);
}

void OvvAsyncDrawPointCloud::SetAsyncDrawStatus(int viewId, AsyncDrawStatus status) {
    Workers().SetStatus(viewId, status);
}

int OvvAsyncDrawPointCloud::GetThreadNum() {
    return Workers().Count();
}

bool OvvAsyncDrawPointCloud::IsRelatedRC(platform::GlContextHandle context) {
    return Workers().IsRelated(context);
}

bool OvvAsyncDrawPointCloud::IsRelatedRC(platform::GlContextHandle context, const OvvDrawMethodManager* manager) {
    return manager && s_pDrawMethodManager == manager && Workers().IsRelated(context);
}

void OvvAsyncDrawPointCloud::WaitForSuspendedAll(int threadId) {
    Workers().SuspendAllBut(threadId);
}

void OvvAsyncDrawPointCloud::EndThreadStatic() {
    Workers().EndAll();
}

void OvvAsyncDrawPointCloud::CleanAllThreadInfo() {
    Workers().EndAll();
}

void OvvAsyncDrawPointCloud::SetDrawMethodManager(OvvDrawMethodManager* manager) {
    if (manager != s_pDrawMethodManager)
        CleanAllThreadInfo();
    s_pDrawMethodManager = manager;
}

OvvDrawMethodManager* OvvAsyncDrawPointCloud::GetDrawMethodManager() {
    return s_pDrawMethodManager;
}

bool OvvAsyncDrawPointCloud::IsStopped() {
    return Workers().IsStopped();
}

} // namespace ovbase
