/*
 * Draws the point clouds of one view, either on the main thread (negative thread id) or on a
 * worker. A pass takes the drawing lock, decides whether the kept images can stand in for drawing,
 * draws the listed clouds one by one until time or a stop request ends it, and then stores the
 * images for the next frame. The view's status carries the outcome from cloud to cloud and from
 * frame to frame: complete, unfinished or aborted. A worker instead records which clouds its own
 * picture holds whole, so that its next pass can go on from there.
 */
#include "ovbase/draw/OvvDrawMethodManager.h"

#include "draw/DrawLog.h"
#include "draw/DrawnClouds.h"
#include "draw/GlScopes.h"
#include "draw/ManagerState.h"
#include "draw/ViewImages.h"
#include "foundation/ScopeExit.h"
#include "ovbase/draw/OvuKeepGLEnv.h"
#include "ovbase/draw/OvvAsyncDrawPointCloud.h"
#include "ovbase/draw/pointcloud/CPointCloudDispElem.h"
#include "ovbase/draw/pointcloud/OvvPointCloudDrawMethod.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmPointCloudInternal.h"
#include "ovbase/spatial/OvuGridPointCloudInfoManager.h"
#include "platform/Clock.h"

#include <GL/glew.h>

#include <algorithm>
#include <optional>
#include <ranges>

// The point-cloud pass of one view: which clouds, in which order, and the images that spare later frames from
// drawing them again.
namespace ovbase {
namespace {

using Async = OvvAsyncDrawPointCloud;

/// A worker whose drawing stops for time goes on with the same cloud this many more times.
constexpr int kWorkerRetries = 10;
constexpr std::uint32_t kMainThreadPurgeIntervalMs = 180'000;
constexpr std::uint32_t kTryLockMs = 3000;

bool HasGrid(const std::vector<OvmFiles*>& projects) {
    return std::ranges::any_of(projects,
                               [](const OvmFiles* p) { return p && !p->GetGridPocInfoManagerArray().empty(); });
}

/// The entries at the head of the view's list that the worker's own picture holds whole, from a complete drawing that a
/// stop guard broke off, when the worker goes on with it and may keep its picture; none otherwise, and then the picture
/// no longer holds anything.
std::size_t EntriesHeldWhole(WorkerPicture& picture, const std::vector<DrawnCloud>& drawn, bool keeps) {
    // With A and B held whole, a list of A, B, C gives 2 and drawing resumes at C; a list of A, C
    // gives 0 and clears the picture. A result of 0 with goesOn still set is different: no cloud
    // is whole yet, but the nodes drawn so far stay in the picture.
    const std::vector<const OvmPointCloud*>& whole = picture.wholeEntries;
    const bool holds = picture.goesOn && keeps && whole.size() <= drawn.size() &&
                       std::ranges::equal(whole, drawn | std::views::take(whole.size()), {}, {}, &DrawnCloud::cloud);
    if (holds)
        return whole.size();
    if (picture.goesOn)
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    picture.goesOn = false;
    picture.wholeEntries.clear();
    return 0;
}

/// The model-view matrix of one cloud for a scope: the cloud's matrix, the draw scale, then the view's.
class CloudMatrixScope {
public:
    CloudMatrixScope(OvvDrawMethodManagerViewInfo& camera, const OvmPointCloud& cloud, double scale) {
        // The factors are multiplied from the cloud towards the eye, so their order must stay. A
        // scale within about 1e-8 of 1 is left out.
        OvbMatrix4 toEye = cloud.GetTotalMatrix();
        if (scale < 0.99999999 || scale > 1.00000001)
            toEye *= OvbMatrix4().Scale(scale);
        toEye *= camera.GetModelviewMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadMatrixd(toEye.Data());
        // The destructor pops the GL matrix but does not undo this; the next cloud's scope updates
        // the camera again.
        camera.UpdateMatrixWithPointCloudMatrix(cloud.GetTotalMatrix(), scale);
    }
    CloudMatrixScope(const CloudMatrixScope&) = delete;
    CloudMatrixScope& operator=(const CloudMatrixScope&) = delete;
    ~CloudMatrixScope() {
        // Drawing may have left another matrix mode current, and glPopMatrix works on the stack of
        // the current mode.
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
    }
};

/// The load factor of a cloud drawn while the view is operated.
void UpdateLoadFactor(const OvvDrawMethodManager& manager, OvvPointCloudDrawMethod::CPointCloudDispElem& element,
                      bool densityRadius, bool hasGrid, std::int32_t elapsedMs) {
    // A single thinned cloud, or grid tiles, keep their density; a change of the way of drawing starts anew.
    if ((manager.GetAllShownPointCloudNum() == 1 && densityRadius) || hasGrid) {
        element.SetLoadFactor(1.0f);
    } else if (element.GetDrawModeTag() != manager.IsEnabledPointCloudSimpleDraw()) {
        // The tag remembers the way of drawing that the factor was measured with. Once it is
        // updated here, the next frame with the same setting reaches the timed branch below.
        element.SetLoadFactor(1.0f);
        element.SetDrawModeTag(manager.IsEnabledPointCloudSimpleDraw());
    } else {
        element.UpdateLoadFactor(elapsedMs);
    }
}

/// While printing, the tiles marked for removal, those made only for the paper among them, go when the pass ends.
class GridPointCloudAutoRemover {
public:
    GridPointCloudAutoRemover(const OvvDrawMethodManager& manager, const std::vector<OvmFiles*>& projects)
        : m_printing(manager.IsPrinting()), m_projects(projects) {}
    GridPointCloudAutoRemover(const GridPointCloudAutoRemover&) = delete;
    GridPointCloudAutoRemover& operator=(const GridPointCloudAutoRemover&) = delete;
    ~GridPointCloudAutoRemover() {
        if (!m_printing)
            return;
        // Under the pass's drawing lock; the model must not wait for this thread's own drawing.
        const Async::StopDrawing::Skip skip;
        for (OvmFiles* project : m_projects)
            for (OvuGridPointCloudInfoManager* grid :
                 project ? project->GetGridPocInfoManagerArray() : std::vector<OvuGridPointCloudInfoManager*>())
                if (grid)
                    grid->RemoveGridPointCloudIfToBeRemoved();
    }

private:
    // Read once at construction, so that the end of printing during the pass does not cancel the
    // removal.
    bool m_printing;
    std::vector<OvmFiles*> m_projects;
};

} // namespace

// Returns false for an unknown view, a lock not obtained in time, a missing draw method or a draw
// number that is not on record. True does not mean that every cloud was drawn: the view's status
// tells that.
bool OvvDrawMethodManager::DrawPointCloud(const std::vector<OvmFiles*>& projects, int threadId, int viewId,
                                          bool restart) {
    ManagerState& state = *m_state;
    if (!state.CheckView(viewId))
        return false;
    const bool mainThread = threadId < 0;
    // The flag is the frames' thread's own: a worker's pass that began during a frame's and ended after it would
    // otherwise put back a frame that is over, and every worker would give way to it from then on.
    const bool wasDrawing = mainThread && state.mainThreadDrawsPoints.exchange(true);
    // Set up before the lock is tried, so that the early return below restores the flag too. Being
    // older than the lock, it also runs after the lock is released.
    const ScopeExit restoreFlag([&] {
        if (mainThread)
            state.mainThreadDrawsPoints = wasDrawing;
    });

    const std::size_t cloudCount = CountClouds(projects);
    const bool hasGrid = HasGrid(projects);
    const TryCriticalSectionForDrawPointCloud lock(kTryLockMs, hasGrid);
    if (!lock.IsAcquired())
        return false;

    OvvPointCloudDrawMethod* method = GetPointCloudDrawMethod();
    if (mainThread) {
        for (OvmFiles* project : projects) {
            if (!project)
                continue;
            // Each pointer is nulled as its object is deleted, so the array holds no dangling
            // entry before it is cleared.
            for (OvmPointCloudUserData*& data : project->GetPointCloudUserDataToBeRemovedArray())
                delete std::exchange(data, nullptr);
            project->GetPointCloudUserDataToBeRemovedArray().clear();
        }
        // The exchange takes the request, so one call for clearing is served by one main-thread
        // pass and not repeated in each frame.
        if (state.clearBuffersInNextDraw.exchange(false)) {
            const CriticalSectionForDrawPointCloud drawingLock;
            for (OvmFiles* project : projects) {
                for (OvmPointCloud* cloud : project ? project->GetPointCloudArray() : std::vector<OvmPointCloud*>()) {
                    if (auto* internal = dynamic_cast<OvmPointCloudInternal*>(cloud))
                        internal->ClearBufferObject();
                }
            }
        }
    }

    OvvDrawMethodManagerViewStatus& status = state.statuses[viewId];
    OvvDrawMethodManagerThreadStatus& thread = ModifyThreadStatus(threadId);
    thread.passStartTick = platform::Tick();
    status.SetCompletedPointCloudDraw(false);
    GLint hostFramebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &hostFramebuffer);
    // Declared after the lock and therefore destroyed before it, which keeps the removal of tiles
    // under the lock on every way out.
    const GridPointCloudAutoRemover printedTiles(*this, projects);

    // Shared end of every way out from here on. It reads the final draw status, so it must run
    // after the last change to it.
    const auto finish = [&] {
        if (status.GetPointCloudDrawStatus() == kDrawComplete)
            status.SetCompletedPointCloudDraw(true);
        // A worker that was aborted or asked to suspend has not ended its drawing, so it leaves
        // the draw numbers and the buffers as they are.
        const bool release =
            mainThread || (status.GetPointCloudDrawStatus() != kDrawAborted &&
                           Async::GetAsyncDrawStatus(viewId) != Async::AsyncDrawStatus::SuspendRequested);
        bool consistent = true;
        if (release) {
            const CriticalSectionForDrawPointCloud drawingLock;
            if (!IsMemorySavingMode()) {
                state.drawNumbers.clear();
            } else if (DrawNumberInfo* current = GetCurrentDrawNumberInfo()) {
                if (static_cast<unsigned>(current->drawNumber) != state.drawNumber) {
                    consistent = Fail("the draw number is not on record");
                } else {
                    // One tick for the whole process, shared by all views and managers, so a purge
                    // for one view also delays the timed purge of the others.
                    static std::uint32_t s_lastPurgeTick = 0;
                    if (mainThread)
                        current->endTick = platform::Tick();
                    const std::uint32_t since = current->endTick - s_lastPurgeTick;
                    // Buffers are purged when a view at rest could not be completed, or on the
                    // main thread once more than 180,000 ms, three minutes, have passed since the
                    // last purge.
                    const bool purge = (!GetViewInfo(viewId).IsInViewOperating() &&
                                        status.GetPointCloudDrawStatus() != kDrawComplete) ||
                                       (mainThread && since > kMainThreadPurgeIntervalMs);
                    if (purge) {
                        s_lastPurgeTick = current->endTick;
                        // A negative cut-off means that there is nothing to release; 0 and above
                        // are handed to each listed cloud's element.
                        if (const int cutOff = state.CutOffDrawNumber(GetPointNumLimitForVBO()); cutOff >= 0) {
                            for (const DrawnCloud& entry : state.views[viewId].drawnClouds) {
                                using Element = OvvPointCloudDrawMethod::CPointCloudDispElem;
                                if (Element* element = entry.cloud ? Element::Find(*entry.cloud, this) : nullptr)
                                    element->ClearBufferObjectUnder(static_cast<unsigned>(cutOff));
                            }
                        }
                    }
                }
            }
        }
        DrainGlErrors();
        return consistent;
    };

    // With nothing to show, a worker must also forget its picture: the empty list and the false
    // argument clear a picture that was to be continued, along with its record of whole clouds.
    if (!IsShowPointCloud() && !IsShowBackgroundPointCloud()) {
        if (!mainThread)
            EntriesHeldWhole(state.views[viewId].workerPicture, {}, false);
        status.InvalidateGLDepthAndColorBuffer();
        ResetPointCloudDrawStatus(viewId);
        ClearPointCloudDrawDepth(viewId);
        return finish();
    }

    OvvDrawMethodManagerViewInfo& camera = state.Camera(viewId);
    const bool operating = camera.IsInViewOperating();
    // Two separate questions: operating is the camera's own state and decides about images and
    // restarts, while this one also depends on the thread and governs the time limit and the load
    // factors.
    const bool operatedForDrawing = IsViewOperatingForDraw(threadId, viewId);
    GLuint offscreen = 0;
    // Only a main-thread pass of an operated view makes a preview. It is drawn into the offscreen
    // framebuffer if simple drawing is on and that framebuffer is ready; otherwise offscreen stays
    // 0 and the clouds go straight to the bound one.
    if (mainThread && operating && IsCreateGLBufferForViewOperatingPrevNow() &&
        OvvPointCloudDrawMethod::IsShaderEnableGLVersion() && IsEnabledPointCloudGLBufferDraw()) {
        if (IsEnabledPointCloudSimpleDraw() && thread.PrepareFBO())
            offscreen = thread.GetFBO();
        if (!status.PreparePBO()) {
            SetEnabledAsyncDraw(false);
            state.makingPreview = false;
            OV_PRINT_DRAW_INFO("%s(%d) SetEnabledAsyncDraw(false); \n", "OvvDrawMethodManager", __LINE__);
        }
    }
    // The old preview no longer matches; it is declared valid again at the end of the pass, if a
    // new one was read.
    if (operating || restart)
        status.SetValidGLDepthAndColorBufferPointCloudForViewOperatingPrev(false);
    // An operated view starts from the beginning in every pass, since its kept images show another
    // camera position.
    if (operating || !status.IsValidGLDepthAndColorBuffer()) {
        restart = true;
        ClearPointCloudDrawDepth(viewId);
        status.InvalidateGLDepthAndColorBuffer();
    }
    // The list is made anew on a restart, for invalid images, or when the projects or their number
    // of clouds differ. Otherwise it stays, so that a continued drawing meets the clouds in the
    // same order.
    std::vector<DrawnCloud>& drawn = state.views[viewId].drawnClouds;
    if (restart || !status.IsValidGLDepthAndColorBuffer() || drawn.size() != cloudCount ||
        !std::ranges::equal(state.views[viewId].drawnCloudsOf, projects))
        ListDrawnClouds(*this, projects, threadId, viewId);
    // A worker's complete drawing of clouds that are there for good goes on after what a stop guard broke off: a change
    // of another project no longer makes it begin again. Grid tiles come and go without a guard.
    const bool keepsWhole = !mainThread && IsCompleteDrawMode() && !hasGrid;
    const std::size_t heldWhole =
        mainThread ? 0 : EntriesHeldWhole(state.views[viewId].workerPicture, drawn, keepsWhole);
    // Checked only here, so that a manager without a method still succeeds when no clouds are to
    // be shown. The result of finish is dropped because the pass fails anyway.
    if (!method) {
        finish();
        return Fail("the manager has no point-cloud draw method");
    }

    const bool select = camera.IsSelectMode();
    const bool bufferDraw = IsEnabledPointCloudGLBufferDraw() && !(IsPrinting() && !operating && !select);
    GLint stencilBits = 0;
    glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
    // The kept images serve a main-thread frame of a view at rest, outside selection and with a
    // stencil buffer. If the host has frozen them, reuse stays true and update is false: they are
    // shown but neither drawn on nor read back.
    const bool reuse = mainThread && !operating && !select && stencilBits > 0;
    const bool buffer = mainThread && bufferDraw;
    const bool update = reuse && !IsStopUpdateGLDepthAndColorBuffer();
    // Must be read before ResetPointCloudDrawStatus below, since it asks how the previous pass
    // ended.
    const bool continuing = !restart && status.GetPointCloudDrawStatus() == kDrawUnfinished && !IsPrinting();
    // A selection pass leaves the images and the point counts alone unless it restarts. The count
    // reset here also matters to the cloud loop, which gives up for time only after some points
    // were drawn.
    if ((!(reuse && status.IsValidGLDepthAndColorBuffer()) && !select) || restart) {
        ClearPointCloudDrawDepth(viewId);
        status.InvalidateGLDepthAndColorBuffer();
        status.ResetNumDrawnPoint();
    }

    std::optional<FramebufferScope> toOffscreen;
    // What the host has drawn so far is set aside before the clear, so that the images read back
    // later hold the clouds alone. It is put back near the end of the pass.
    if (reuse && update)
        ReadViewport(status.ModifyGLColorBufferOrgElem(), status.ModifyGLDepthBufferOrgElem());
    if (offscreen)
        toOffscreen.emplace(offscreen);
    if (offscreen || (reuse && update && buffer))
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

    bool drawNeeded = true;
    const bool composite = reuse && buffer && update;
    // This thread's marks of drawn nodes replace the worker's, whose picture then holds nothing to go on with.
    if (composite)
        state.views[viewId].workerPicture.kept = false;
    // The earlier image goes into the cleared framebuffer first, so that an unfinished drawing
    // adds its new nodes to those of the frames before.
    if (composite) {
        const ClipPlaneSuspension planesOff;
        CompositePointCloudImages(status);
        // A finished picture is shown as it is; an unfinished one is drawn on.
        drawNeeded = !status.IsValidGLDepthAndColorBuffer() || continuing;
    }

    if (drawNeeded) {
        ResetPointCloudDrawStatus(viewId);
        if (operating) {
            ClearPointCloudDrawDepth(viewId);
            status.InvalidateGLDepthAndColorBuffer();
        }
        const OvuKeepGLEnv glState;
        GetClipPlanes(viewId).SetupGLClipPlane(GetDrawScale());
        // With the kept images frozen, the frame shows them as they are and draws no cloud over or under them.
        if (const bool frozen = buffer && reuse && !update; !frozen) {
            // Waits for GL work queued earlier, which would otherwise be counted in the times
            // measured below. An operated view with a single cloud does without the wait.
            if (!operating || GetAllShownPointCloudNum() > 1)
                glFinish();
            const std::uint32_t start = platform::Tick();
            const bool unlimited = IsPrinting() || IsCompleteDrawMode();
            // A round of its own before any drawing, so that the marks of the listed clouds are
            // settled first.
            for (const DrawnCloud& entry : drawn) {
                if (!mainThread && !unlimited && IsStopDrawing())
                    break;
                if (entry.projectIndex >= projects.size()) {
                    LogError("a drawn cloud's project is gone");
                    continue;
                }
                if (!entry.cloud)
                    continue;
                // A worker that may keep its picture marks the nodes it draws, and skips those that its picture
                // holds when it goes on with it.
                const bool marks = keepsWhole && entry.cloud->IsOpened() && entry.cloud->IsLoaded();
                const bool goesOn = state.views[viewId].workerPicture.goesOn;
                // For a frame built on kept images the last argument follows the continue count:
                // at 0 the marks start afresh, from 1 on the drawing goes on with the nodes
                // already marked.
                method->ResetCheckFlagForDrawnNode(viewId, entry.cloud, composite || marks,
                                                   composite ? status.GetPointCloudDrawContinue() > 0
                                                             : !marks || goesOn);
            }
            int notOpened = 0;
            bool drawNumberOpened = false;
            std::size_t whole = 0; ///< The entries before the one in hand are drawn whole.
            for (std::size_t n = 0; n < drawn.size(); ++n) {
                const DrawnCloud& entry = drawn[n];
                // If entry 2 of five is aborted, whole was set to 2 on reaching it and is not
                // raised at entry 3, so that entries 0 and 1 count as whole.
                if (status.GetPointCloudDrawStatus() != kDrawAborted)
                    whole = n;
                if (!IsPrinting() && status.GetPointCloudDrawStatus() == kDrawAborted)
                    break;
                if (entry.projectIndex >= projects.size()) {
                    LogError("a drawn cloud's project is gone");
                    continue;
                }
                // Asked before each cloud, so a suspended worker stops between two clouds. The
                // aborted status also makes finish keep its buffers.
                if (!mainThread && Async::GetAsyncDrawStatus(viewId) == Async::AsyncDrawStatus::SuspendRequested) {
                    status.SetPointCloudDrawStatus(kDrawAborted);
                    break;
                }
                // Comes after the checks for abort and suspension, so that a worker asked to stop
                // does so even while passing over clouds it already holds.
                if (n < heldWhole)
                    continue;
                // Without the demand for drawn points, a slow start could end frame after frame
                // with nothing shown.
                if (mainThread && !IsPrinting() && status.GetNumDrawnPointByBuffer() > 0) {
                    // The limit is compared between clouds and does not interrupt one. With a
                    // limit of 100 ms and a cloud that ends at 120 ms, that cloud stays and the
                    // next is not begun; the status becomes unfinished because clouds are left
                    // over.
                    if (operatedForDrawing && platform::Tick() - start > GetDrawTimeLimitForViewOperating()) {
                        if (status.GetPointCloudDrawStatus() == kDrawComplete)
                            status.SetPointCloudDrawStatus(kDrawUnfinished);
                        break;
                    }
                    // In a view at rest, the first cloud that runs out of time ends the frame, and
                    // the clouds behind it wait for a later one.
                    if (!operatedForDrawing && status.GetPointCloudDrawStatus() == kDrawUnfinished)
                        break;
                }
                OvmPointCloud* cloud = entry.cloud;
                if (!cloud || !cloud->IsShow())
                    continue;
                // Hidden clouds have been skipped already, so only shown ones are counted; the
                // count decides below whether a grid view is complete.
                if (!cloud->IsOpened()) {
                    ++notOpened;
                    continue;
                }
                // The load-factor update below dereferences the display element, so a cloud
                // without one must not get past this line.
                if (!cloud->IsLoaded() || !method->GetDispElem(cloud))
                    continue;
                OvmFiles& project = *projects[entry.projectIndex];
                const std::uint32_t cloudStart = platform::Tick();
                const CloudMatrixScope matrix(camera, *cloud, GetDrawScale());
                // A worker makes up to eleven calls for one cloud, the first and ten more. The
                // main thread, an operated view and an unlimited pass make one.
                for (int call = 0; call <= kWorkerRetries; ++call) {
                    OV_PRINT_DRAW_INFO("PCDraw Pre    (ViewID=%d, ThreadID=%d, [%d/%d])\n", viewId, threadId,
                                       static_cast<int>(n), static_cast<int>(drawn.size()));
                    method->Draw(threadId, viewId, nullptr, drawNumberOpened, project.GetPointCloudArray(), cloud,
                                 project.GetPointCloudLayerVisibleArray(), project.GetPointCloudLayerColorHRGBAArray(),
                                 project.GetPointCloudLayerColorLRGBAArray(),
                                 project.GetPointCloudSegmentVisibleArray(),
                                 project.GetPointCloudSegmentCategoryArray());
                    const bool retry =
                        !mainThread && status.GetPointCloudDrawStatus() == kDrawUnfinished && !operating && !unlimited;
                    if (!retry)
                        break;
                    // The status is shared by all clouds of the pass, so it is put back before the
                    // next call reports its own outcome.
                    status.SetPointCloudDrawStatus(kDrawComplete);
                }
                // The wait makes the elapsed time include the work of the GPU. For a single cloud
                // in an operated view it is left out, and the time covers the calls alone.
                if (!operating || GetAllShownPointCloudNum() > 1)
                    glFinish();
                if (operatedForDrawing)
                    UpdateLoadFactor(*this, *method->GetDispElem(cloud), cloud->IsSetDensityRadius(), hasGrid,
                                     static_cast<std::int32_t>(platform::Tick() - cloudStart));
            }
            // A break for time is not an abort, but it happens only on the main thread, which does
            // not record whole entries. For a worker, reaching this without an abort means that
            // the loop went through the list.
            if (status.GetPointCloudDrawStatus() != kDrawAborted)
                whole = drawn.size();
            if (keepsWhole) {
                WorkerPicture& picture = state.views[viewId].workerPicture;
                // The list is rebuilt from scratch, including the entries that this pass skipped
                // as already held, since they lie before whole.
                picture.wholeEntries.clear();
                for (std::size_t n = 0; n < whole; ++n)
                    picture.wholeEntries.push_back(drawn[n].cloud);
                picture.kept = true;
            }
            // Shown tiles that are not open yet are still missing from the picture, so the view
            // must not count as complete; the unfinished status calls for another frame.
            if (hasGrid && notOpened > 0) {
                if (status.GetPointCloudDrawStatus() == kDrawComplete)
                    status.SetPointCloudDrawStatus(kDrawUnfinished);
                status.InvalidateGLDepthAndColorBuffer();
                ClearPointCloudDrawDepth(viewId);
            }
            // The marks of an aborted drawing are not to be trusted by the next frame, which sees
            // 0 here and starts them afresh.
            if (status.GetPointCloudDrawStatus() == kDrawAborted)
                status.SetPointCloudDrawContinue(0);
            method->EndShader();
        }
        glState.Restore();
    }

    // Runs while the framebuffer holds the clouds without the host's picture. The clear after it
    // makes room for putting that picture back.
    if (reuse && update) {
        ReadPointCloudImages(status);
        if (buffer)
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        status.SetValidGLDepthAndColorBuffer(true);
    }
    bool previewRead = false;
    // The offscreen framebuffer, if used, is still bound here, so the preview is read from where
    // the clouds were drawn. Missing pixel buffers leave previewRead false.
    if (operating && IsCreateGLBufferForViewOperatingPrevNow() && status.GetPBOcolor() && status.GetPBOdepth())
        previewRead = ReadPreview(status);
    // The host's picture returns first and the clouds are laid over it. With frozen images nothing
    // was cleared, so the host's picture is still in place and only the second step is needed.
    if (reuse && buffer) {
        const ClipPlaneSuspension planesOff;
        if (update)
            RestoreViewport(status.GetGLColorBufferOrgElem(), status.GetGLDepthBufferOrgElem());
        CompositePointCloudImages(status);
    }
    if (offscreen) {
        // Back to the framebuffer bound before, as the preview would otherwise be drawn into the
        // offscreen one and not be seen.
        toOffscreen.reset();
        const ClipPlaneSuspension planesOff;
        if (!previewRead || !CompositePreview(status))
            LogError("the preview was not read");
    }
    // An unfinished picture of a view at rest stays valid, which lets the next frame draw on it.
    // Operated, not reusable and aborted pictures are withdrawn at once.
    if (mainThread) {
        status.SetValidGLDepthAndColorBuffer(true);
        if (operating || !reuse || status.GetPointCloudDrawStatus() == kDrawAborted) {
            status.InvalidateGLDepthAndColorBuffer();
            ClearPointCloudDrawDepth(viewId);
        }
    }
    // An operated view with grid tiles is not reported as complete, so that another pass follows.
    if (hasGrid && operating) {
        if (status.GetPointCloudDrawStatus() == kDrawComplete)
            status.SetPointCloudDrawStatus(kDrawUnfinished);
        status.InvalidateGLDepthAndColorBuffer();
        ClearPointCloudDrawDepth(viewId);
    }
    // The count rises only once the depth reached equals or exceeds the last one: at 5 of 5 it
    // goes from 0 to 1, at 4 of 5 it stays. From 1 on, the next frame keeps the marks of drawn
    // nodes.
    if (mainThread && status.GetPointCloudDrawStatus() == kDrawUnfinished &&
        status.GetPointCloudDrawNowDepth() >= status.GetPointCloudDrawLastDepth())
        status.SetPointCloudDrawContinue(status.GetPointCloudDrawContinue() + 1);
    if (previewRead)
        status.SetValidGLDepthAndColorBufferPointCloudForViewOperatingPrev(true);
    (void)hostFramebuffer;
    return finish();
}

} // namespace ovbase
