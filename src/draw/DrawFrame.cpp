#include "draw/DrawFrame.h"

#include "draw/DrawLog.h"
#include "draw/GlScopes.h"
#include "draw/elements/FrameElements.h"
#include "foundation/ScopeExit.h"
#include "model/ContentChanges.h"
#include "ovbase/draw/GLBufferLock.h"
#include "ovbase/draw/OvuKeepGLEnv.h"
#include "ovbase/draw/OvvAsyncDrawPointCloud.h"
#include "ovbase/draw/OvvRedrawMonitor.h"
#include "ovbase/draw/pointcloud/OvvPointCloudDrawMethod.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmFilesManager.h"
#include "ovbase/online/OvuExternalElementManager.h"
#include "ovbase/spatial/OvuOpenPointCloudFile.h"

#include <algorithm>
#include <utility>

namespace ovbase {
namespace {

using Async = OvvAsyncDrawPointCloud;

/// The preview stays on screen until the worker has something better, so it may take longer than a moving frame.
constexpr std::uint32_t kPreviewTimeLimitMs = 500;

constexpr int kCountShown = OvmFiles::kCountVisibleOnly;
constexpr int kCountShownWithTiles = OvmFiles::kCountVisibleOnly | OvmFiles::kCountGridTiles;

/// Once the projects that the view draws hold something else than its saved pictures show, or other projects are
/// drawn, the pictures are not shown again; a change of a project that the view does not draw leaves them be: the
/// point-cloud pass draws anew. Invalidated here, on the frames' thread, they are not made valid again by a worker that
/// was asked to draw before. Pictures that the host keeps from being updated are shown as they are until it lets them
/// be updated again.
void ForgetOutdatedPictures(ManagerState& state, int viewId, const std::vector<OvmFiles*>& projects) {
    if (state.imagesFrozen)
        return;
    PictureContents now = PictureContentsOf(projects);
    const GLBufferLock lock;
    PictureContents& shown = state.views[viewId].shown;
    if (now == shown)
        return;
    shown = std::move(now);
    OvvDrawMethodManagerViewStatus& status = state.statuses[viewId];
    status.InvalidateGLDepthAndColorBuffer();
    status.SetValidGLDepthAndColorBufferPointCloudForViewOperatingPrev(false);
}

void SetFrameDefaults() {
    glClearStencil(0);
    glStencilMask(~0u);
    glDepthFunc(GL_LESS);
    for (const GLenum capability : {GL_BLEND, GL_STENCIL_TEST, GL_POINT_SMOOTH, GL_MULTISAMPLE})
        glDisable(capability);
    glMatrixMode(GL_MODELVIEW);
}

} // namespace

bool OvvDrawMethodManager::Draw(int viewId, OvmFiles* files, DrawTarget target) {
    if (!files)
        return Fail("no project to draw");
    OvmFilesManager::GetInstance().SetFilesForDraw(files);
    return DrawFilesManagerImpl(viewId, target);
}

bool OvvDrawMethodManager::DrawFilesManager(int viewId, DrawTarget target) {
    OvmFilesManager::GetInstance().ClearFilesForDraw();
    return DrawFilesManagerImpl(viewId, target);
}

bool OvvDrawMethodManager::DrawFilesManagerImpl(int viewId, DrawTarget target) {
    if (!IsStopDrawing())
        return DrawFrame::Draw(*this, viewId, target);
    DrawFrame::LeaveUnfinished(*this, viewId);
    return true;
}

DrawFrame::DrawFrame(OvvDrawMethodManager& manager, int viewId, const std::vector<OvmFiles*>& projects)
    : m_manager(manager), m_view(manager, viewId, projects) {}

bool DrawFrame::Draw(OvvDrawMethodManager& manager, int viewId, OvvDrawMethodManager::DrawTarget target) {
    ManagerState& state = *manager.m_state;
    const platform::GlContextHandle context = platform::CurrentGlContext();
    if (state.lastContext.exchange(context) != context) {
        // The workers' contexts share with the one that the followed manager drew in; another manager's are not theirs.
        if (OvvDrawMethodManager* followed = Async::GetDrawMethodManager(); !followed || followed == &manager)
            Async::CleanAllThreadInfo();
        if (context && std::ranges::find(state.contexts, context) == state.contexts.end())
            state.contexts.push_back(context);
    }

    const OvmFiles::CriticalSectionForFiles projectLock;
    const OvmFilesManager& registry = OvmFilesManager::GetInstance();
    const std::vector<OvmFiles*>& projects = registry.GetFilesArrayForDraw();
    if (viewId >= 0 && viewId < std::ssize(state.views)) {
        ForgetOutdatedPictures(state, viewId, projects);
        std::vector<int>& drawn = state.views[viewId].frameProjects.emplace();
        if (&projects != &registry.GetFilesArray())
            registry.GatherDrawFilesID(drawn);
    }
    if (projects.empty())
        return true;
    if (!context || !platform::LoadGlFunctions())
        return Fail("no OpenGL context is current");
    if (!state.CheckView(viewId))
        return false;
    // A host that cannot give its camera for once gets the frame drawn with what the record kept of the last one; the
    // refresh has logged what failed.
    state.cameras[viewId].Update(viewId, state.getter, true);
    if (!state.getter)
        return Fail("the manager has no view-information getter");
    manager.OnCheckHugeCoordinate();
    BindServices(manager);

    state.mouseMoved = false;
    state.inFrame = true;
    const ScopeExit leaveFrame([&] { state.inFrame = false; });
    state.getter->OnPreDraw(viewId);
    const ScopeExit tellHost([&] { state.getter->OnPostDraw(viewId); });
    return DrawFrame(manager, viewId, projects).DrawPasses(target);
}

void OvvDrawMethodManager::GatherDrawFilesID(int viewId, std::vector<int>& ids) const {
    const OvmFiles::CriticalSectionForFiles projectLock;
    const OvmFilesManager& registry = OvmFilesManager::GetInstance();
    const std::optional<std::vector<int>>* drawn =
        viewId >= 0 && viewId < std::ssize(m_state->views) ? &m_state->views[viewId].frameProjects : nullptr;
    if (!drawn || !*drawn) {
        registry.GatherDrawFilesID(ids);
        return;
    }
    if ((*drawn)->empty()) {
        registry.GatherAllFilesID(ids);
        return;
    }
    ids.clear();
    for (const int id : **drawn) {
        if (std::ranges::any_of(registry.GetFilesArray(),
                                [&](const OvmFiles* files) { return files && files->GetID() == id; }))
            ids.push_back(id);
    }
}

void DrawFrame::LeaveUnfinished(OvvDrawMethodManager& manager, int viewId) {
    ManagerState& state = *manager.m_state;
    if (viewId < 0 || viewId >= std::ssize(state.views))
        return;
    // A host tells a finished picture by the status alone when the points are drawn on its own thread, and by the
    // repaint that the view waits for when they are drawn in the background. Either makes the redraw monitor ask for
    // a frame once drawing may go on. Unfinished, the calling thread's picture is gone on with from the saved images,
    // so that the next frame draws the other elements too.
    OvvDrawMethodManagerViewStatus& status = state.statuses[viewId];
    if (DrawsInBackground(manager))
        status.SetInvalidateViewWait(true);
    else
        status.SetPointCloudDrawStatus(kDrawUnfinished);
}

void DrawFrame::BindServices(OvvDrawMethodManager& manager) {
    if (OvvRedrawMonitor& monitor = OvvRedrawMonitor::GetInstance(); monitor.GetDrawMethodManager() != &manager)
        monitor.StartMonitor(&manager);
    // The drawer serves one manager at a time, and taking it from another ends that one's workers: while it follows
    // another manager that draws in the background, this one's frames draw their points on the calling thread.
    if (OvvDrawMethodManager* followed = Async::GetDrawMethodManager();
        !followed || followed == &manager || !followed->IsEnabledAsyncDraw())
        Async::SetDrawMethodManager(&manager);
    if (OvmFilesManager::GetInstance().IsExistFilesWithGridPointCloudInfo())
        OvuOpenPointCloudFile::GetInstance().StartOpenGridPocFileThread(&manager);
    if (OvuExternalElementManager& external = OvuExternalElementManager::GetInstance();
        !external.IsStartedReceiveAndDraw())
        external.StartReceiveAndDraw();
}

bool DrawFrame::DrawsInBackground(const OvvDrawMethodManager& manager) {
    return manager.IsEnabledAsyncDraw() && Async::GetDrawMethodManager() == &manager;
}

bool DrawFrame::DrawPasses(OvvDrawMethodManager::DrawTarget target) {
    CountShownPoints();
    const ColourAndMaterialScope hostColours;
    const OvuKeepGLEnv hostState(true);
    const PassStateScope frameState;
    SetFrameDefaults();
    m_view.clipPlanes.SetupGLClipPlane(m_manager.GetDrawScale());

    if ((target & OvvDrawMethodManager::kDrawOpaque) && !DrawOpaque())
        return false;
    if (target & OvvDrawMethodManager::kDrawTransparent)
        DrawTransparent();
    return true;
}

void DrawFrame::CountShownPoints() {
    ManagerState::ShownCount all;
    ManagerState::ShownCount withoutTiles;
    for (OvmFiles* project : m_view.projects) {
        project->UpdateVisibleByInstTreeVisible();
        all.points += project->GetAllPointNum(kCountShownWithTiles);
        all.clouds += project->GetAllPointCloudNum(kCountShownWithTiles);
        withoutTiles.points += project->GetAllPointNum(kCountShown);
        withoutTiles.clouds += project->GetAllPointCloudNum(kCountShown);
    }
    m_view.state.shown = all;
    m_view.state.shownWithoutTiles = withoutTiles;
}

bool DrawFrame::DrawOpaque() {
    OvvDrawMethodManagerViewStatus& status = m_view.status;
    m_manager.ClearTransparentDrawElementList();
    if (OvuExternalElementManager& external = OvuExternalElementManager::GetInstance();
        external.IsExistRunningCustomizer())
        external.SetCurrentViewInfo(m_view.state.cameras, m_view.state.clipPlanes, m_manager.GetDrawScale());
    if (!m_manager.DrawGeomap(m_view.viewId, true))
        LogError("the map backdrop could not be drawn");
    PrepareFrameTextures(m_manager, m_view.viewId, m_view.projects, m_view.IsOperated());

    m_view.cameraChanged = m_view.camera.Diff(status.GetPrevViewInfo());
    status.SetPrevViewInfo(m_view.camera);
    OV_PRINT_DRAW_INFO("Draw Start    (ViewID=%d, DrawStatus=%d, DrawContinue=%d, InViewOperating=%s, "
                       "bViewInfoChanged=%s, BPFVOP=%s)\n",
                       m_view.viewId, status.GetPointCloudDrawStatus(), status.GetPointCloudDrawContinue(),
                       BoolText(m_view.camera.IsInViewOperating()), BoolText(m_view.cameraChanged),
                       BoolText(status.IsValidGLDepthAndColorBufferPointCloudForViewOperatingPrev()));

    if (!DrawPointClouds() || !DrawElements())
        return false;
    if (m_manager.IsShowClipPlane()) {
        const PassStateScope state;
        DrawClipPlaneBox();
    }
    if (!m_manager.DrawGeomap(m_view.viewId, false))
        LogError("the map could not be drawn");
    if (!m_view.IsAborted())
        DrawHostAdditions();

    OV_PRINT_DRAW_INFO("Draw End      (ViewID=%d, DrawStatus=%d, DrawContinue=%d, BPFVOP=%s)\n", m_view.viewId,
                       status.GetPointCloudDrawStatus(), status.GetPointCloudDrawContinue(),
                       BoolText(status.IsValidGLDepthAndColorBufferPointCloudForViewOperatingPrev()));
    return true;
}

bool DrawFrame::DrawPointClouds() {
    const PassStateScope state;
    const OvvDrawMethodManagerViewInfo& camera = m_view.camera;
    const int viewId = m_view.viewId;
    const OvvDeferredShading::DoForScope lighting(
        m_manager.IsEnabledEDLshader(viewId) ? &m_view.state.eyeDomeLighting : nullptr,
        m_manager.GetEDLstrength(viewId), m_manager.GetEDLradius(viewId), static_cast<float>(camera.GetFrustumNear()),
        static_cast<float>(camera.GetFrustumFar()),
        camera.GetProjection() == OvvDrawMethodManagerViewInfo::Projection::Perspective,
        m_manager.IsEnabledEDLdarkenBack(viewId));
    // The workers draw through the programs only.
    const bool background = DrawsInBackground(m_manager);
    if (background && !OvvPointCloudDrawMethod::IsShaderEnableGLVersion())
        GiveUpAsyncDraw(m_manager);
    if (background && m_manager.IsEnabledAsyncDraw() && OvvDrawMethodManager::IsEnabledPointCloudGLBufferDraw()) {
        DrawPointCloudsInBackground();
        if (m_manager.IsEnabledAsyncDraw())
            return true;
    }
    // Background drawing may have been switched off under a busy worker; the workers of another manager draw on. A
    // view whose points this thread draws waits for no worker's image.
    if (Async::GetDrawMethodManager() == &m_manager)
        Async::WaitForSuspendedAll(-1);
    m_view.status.SetInvalidateViewWait(false);
    return m_manager.DrawPointCloud(m_view.projects, -1, m_view.viewId, m_view.cameraChanged);
}

void DrawFrame::DrawPointCloudsInBackground() {
    const int viewId = m_view.viewId;
    OvvDrawMethodManagerViewStatus& status = m_view.status;
    if (m_view.camera.IsInViewOperating() || m_manager.IsPrinting()) {
        Async::StartAsyncDraw(viewId, true, m_view.cameraChanged);
        return;
    }

    const bool idle = viewId >= Async::GetThreadNum() || Async::IsSuspended(viewId);
    if (m_view.cameraChanged || (idle && !status.IsValidGLDepthAndColorBuffer()))
        status.SetValidGLDepthAndColorBufferPointCloudForViewOperatingPrev(false);

    // A preview that could not be kept is not tried again while the worker has, or is making, the real picture.
    const bool pictureComing = !m_view.cameraChanged && (!idle || status.IsValidGLDepthAndColorBuffer());
    if (!status.IsValidGLDepthAndColorBufferPointCloudForViewOperatingPrev() && !pictureComing)
        DrawPreview();

    if (m_manager.IsEnabledAsyncDraw()) {
        Async::StartAsyncDraw(viewId, false, false);
        if (!m_manager.IsSucceededAsyncDraw())
            GiveUpAsyncDraw(m_manager);
    }
}

void DrawFrame::DrawPreview() {
    ManagerState& state = m_view.state;
    OvvDrawMethodManagerViewInfo& camera = state.cameras[m_view.viewId];
    const std::uint32_t timeLimitMs = state.operatingTimeLimitMs;
    const ScopeExit restore([&] {
        state.operatingTimeLimitMs = timeLimitMs;
        state.makingPreview = false;
        camera.SetInViewOperating(false);
    });

    camera.SetInViewOperating(true);
    state.makingPreview = true;
    state.operatingTimeLimitMs = std::max(timeLimitMs, kPreviewTimeLimitMs);
    Async::StartAsyncDraw(m_view.viewId, true, m_view.cameraChanged);
}

bool DrawFrame::DrawElements() {
    // Each pass starts from the frame's state, whatever the one before it left.
    const auto pass = [](auto draw) {
        const PassStateScope state;
        return draw();
    };
    if (!m_view.IsAborted() && m_manager.IsShowDynamicSensor() && !pass([&] { return DrawSensors(); }))
        return false;
    if (m_manager.DetectsObjects() && m_manager.ChangesDetectedObjectsSettingsNearRefPoints() &&
        m_manager.DrawsCircles())
        pass([&] { return DrawDetectionCircles(); });
    if (!m_view.IsAborted() && m_manager.IsShowHbxModel() && !pass([&] { return DrawRefModels(); }))
        return false;
    if (!m_view.IsAborted() && !pass([&] { return DrawPrimitiveModels(); }))
        return false;
    if (!m_view.IsAborted())
        pass([&] { return DrawShapes(); });
    if (!m_view.IsAborted() && m_manager.IsShowNote())
        pass([&] { return DrawNotes(); });
    if (!m_view.IsAborted() && m_manager.IsShowRefPoint())
        pass([&] { return DrawRefPoints(); });
    if (!m_view.IsAborted())
        pass([&] { return DrawExternalElements(); });
    return true;
}

void DrawFrame::DrawExternalElements() {
    constexpr int kDrawnOrHurried = 2; // The structures are drawn only while the clouds are not held back.
    if (m_view.status.GetPointCloudDrawStatus() >= kDrawnOrHurried)
        return;
    // Like notes, the external structures are not cut by a section.
    const ClipPlaneSuspension unclipped;
    const OvuKeepGLEnv keep(true);
    for (const auto& structure : OvuExternalElementManager::GetInstance().ModifyGridStructureArray())
        structure->Draw(&m_manager, m_view.viewId, m_view.camera, m_view.clipPlanes);
}

void DrawFrame::DrawHostAdditions() {
    const PassStateScope state;
    for (OvmFiles* project : m_view.projects) {
        if (!m_manager.DrawAdditional(m_view.viewId, project))
            LogError("the host's own drawing failed");
    }
    m_manager.OnPostAllDrawAdditional(m_view.viewId);
}

} // namespace ovbase
