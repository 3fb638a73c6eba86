/*
 * Draws one point cloud into a view, from the roughest level of detail down to level 0, so that a
 * draw cut short can still leave a coarse picture. DrawSimple picks radius and program, collects
 * the nodes, sorts their indices into one list per level and draws level after level, with
 * optional screen passes between and after them. ProgressiveDraw decides before and after nodes
 * whether to stop, from the view's status in the manager and the thread's tick values. The
 * element's additional shader info keeps the node list, start level and read-back images from one
 * call to the next.
 */
#include "ovbase/draw/pointcloud/CPointCloudDispElem.h"

#include "draw/pointcloud/DrawChecks.h"
#include "draw/pointcloud/DrawPointDataInfo.h"
#include "draw/pointcloud/PointPrograms.h"
#include "draw/pointcloud/ScreenPasses.h"
#include "ovbase/draw/GLBufferLock.h"
#include "ovbase/draw/OvvAsyncDrawPointCloud.h"
#include "ovbase/draw/OvvDrawMethodManager.h"
#include "ovbase/draw/pointcloud/OvvPointCloudShaderSetting.h"
#include "ovbase/draw/pointcloud/OvvPointColorOverrideMethod.h"
#include "ovbase/model/OvmPointCloudInternal.h"
#include "platform/Clock.h"
#include "platform/Path.h"
#include "wql/WqmPointCloud.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

// Drawing one cloud through the programs, level by level, checking after every node whether to stop.
namespace ovbase {
namespace {

using Setting = OvvPointCloudShaderSetting;
using Binding = OvvPointCloudDrawMethod::ReadOnlyPointCloudDrawInfo;
using Async = OvvAsyncDrawPointCloud;

constexpr int kStampNum = 27;
constexpr std::uint32_t kReadBackIntervalMs = 1000;
constexpr std::uint32_t kOperatingLimitMs = 80;
constexpr std::uint32_t kPreviewOperatingLimitMs = 160;
constexpr std::uint32_t kContinuedLimitMs = 50;
constexpr std::uint32_t kContinuedTotalLimitMs = 60;
constexpr std::uint32_t kFrameBudgetMs = 800;
constexpr long kTimeTestLimitMs = 1'000'000;
constexpr float kRadiusWithoutDensity = 0.001f;
constexpr float kAdaptiveRadiusWithoutDensity = 5.0f;

/// Restores the active texture unit on every way out.
class KeepActiveTexture {
public:
    KeepActiveTexture() { glGetIntegerv(GL_ACTIVE_TEXTURE, &m_unit); }
    KeepActiveTexture(const KeepActiveTexture&) = delete;
    KeepActiveTexture& operator=(const KeepActiveTexture&) = delete;
    ~KeepActiveTexture() { glActiveTexture(static_cast<GLenum>(m_unit)); }

private:
    GLint m_unit = GL_TEXTURE0;
};

/// The 27 time stamps of the time test.
class TimeTest {
public:
    // Whether the test runs is settled once here, so Stamp and Report agree for the whole draw
    // even if the setting changes meanwhile.
    TimeTest() : m_active(!Setting::GetTimeTestFilePath().empty()) {}

    bool IsActive() const { return m_active; }
    // Indices outside the table are dropped, which the callers rely on: the level loop stamps from
    // 16 - 6 * level, so level 2 starts at 4, but level 3 would start at -2.
    void Stamp(int index) {
        if (m_active && index >= 0 && index < kStampNum)
            m_stamps[index] = platform::Tick();
    }
    // Appends one block per draw, with each span also as a share of the total: 50 ms of 200 ms
    // prints 25.0%. DrawSimple calls it only at its very end, so draws that stop early or take the
    // previous-image shortcut write nothing.
    void Report() const {
        if (!m_active)
            return;
        std::FILE* file = std::fopen(platform::SystemPath(Setting::GetTimeTestFilePath()).c_str(), "a");
        if (!file)
            return;
        const auto total = static_cast<int>(m_stamps[kStampNum - 1] - m_stamps[0]);
        std::fprintf(file, "DrawSimpleTotal %d \n", total);
        for (int i = 1; i < kStampNum; ++i) {
            const auto span = static_cast<int>(m_stamps[i] - m_stamps[i - 1]);
            std::fprintf(file, "DrawSimple (aiTime[%d] - aiTime[%d] = %d (%0.1lf%%)) \n", i, i - 1, span,
                         total > 0 ? span * 100.0 / total : 0.0); // A total of 0 gives 0 %.
        }
        std::fprintf(file, "#VisibleNode = (%d, %d, %d), #InvisibleNode = (%d, %d, %d) \n", 0, 0, 0, 0, 0, 0);
        std::fflush(file);
        std::fclose(file);
    }

private:
    bool m_active;
    std::uint32_t m_stamps[kStampNum] = {};
};

} // namespace

/// One call of DrawSimple.
struct ProgressiveDraw {
    enum class Stop { None, Now, AtLevel };

    OvvPointCloudDrawMethod::CPointCloudDispElem& element;
    OvvPointCloudDispInfo& info;
    OvvDrawMethodManager& manager;
    PointCloudShaderAdditionalInfo& state;
    OvvDrawMethodManagerThreadStatus& thread;
    const bool worker;
    const bool unlimited; ///< Printing or complete drawing.
    // Set by DrawSimple after construction, because it depends on `worker`; it selects the short
    // time limits in OutOfTime.
    bool operating = false;
    // Set when a node could not be loaded and drawn. Drawing goes on with the other nodes, and the
    // result turns up in the return value of DrawSimple.
    bool failed = false;

    int Status() const { return manager.GetPointCloudDrawStatus(info.viewId); }
    void SetStatus(int status) const { manager.SetPointCloudDrawStatus(info.viewId, status); }
    bool WorkerMayGoOn() const { return Async::GetAsyncDrawStatus(info.viewId) == Async::AsyncDrawStatus::Drawing; }

    // Asks through the manager whether the host wants to interrupt. While buffers for a preview
    // are being created, the view is marked as not operating for the length of the question and
    // then gets its former flag back, hence the const_cast on the view info.
    bool AskHost() const {
        OvvDrawMethodManagerViewInfo& camera =
            const_cast<OvvDrawMethodManagerViewInfo&>(manager.GetViewInfo(info.viewId));
        const bool operated = camera.IsInViewOperating();
        const bool preview = manager.IsCreateGLBufferForViewOperatingPrevNow();
        if (preview)
            camera.SetInViewOperating(false);
        const bool interrupt = manager.InterruptDrawing(info.viewId);
        if (preview)
            camera.SetInViewOperating(operated);
        return interrupt;
    }

    /// Workers give way to the frames' thread.
    bool Interrupted() const { return WorkerMustStop(manager, info.threadId, info.viewId); }

    // An abort is sticky: whichever thread notices it first writes kDrawAborted for the view, and
    // later checks return at the first test without asking again. The frames' thread asks the
    // host, a worker looks at the asynchronous draw status instead. Printing and complete drawing
    // never abort here.
    bool Aborted() const {
        if (unlimited)
            return false;
        if (Status() == kDrawAborted)
            return true;
        if (!worker && AskHost()) {
            SetStatus(kDrawAborted);
            return true;
        }
        if (worker && !WorkerMayGoOn()) {
            SetStatus(kDrawAborted);
            return true;
        }
        return false;
    }

    /// A worker shows what it has so far, at most once a second.
    void ReadBack() const {
        if (!worker || unlimited || manager.IsInViewOperating(info.viewId))
            return;
        const std::uint32_t now = platform::Tick();
        // The interval counts only if the last read-back happened since this cloud was started;
        // otherwise the first check of a new cloud reads back at once. With a last read-back at
        // 1000 and a start at 1500 the signed difference is -500, so the wait is skipped.
        // Subtracting before the cast keeps the comparison right when the tick counter wraps.
        if (now - thread.lastReadBackTick <= kReadBackIntervalMs &&
            static_cast<std::int32_t>(thread.lastReadBackTick - thread.cloudStartTick) >= 0)
            return;
        ReadBackIntoView(manager, info.viewId);
        thread.lastReadBackTick = now;
    }

    // Compares the time spent on this cloud, and on the view as a whole, with the limit for the
    // current situation. It also changes the view's status, so it is more than a query: running
    // over marks the view kDrawUnfinished.
    bool OutOfTime() const {
        if (unlimited)
            return false;
        const int status = Status();
        if (status == kDrawAborted)
            return true;
        const std::uint32_t span = platform::Tick() - thread.cloudStartTick;
        if (operating) {
            const std::uint32_t limit =
                manager.IsCreateGLBufferForViewOperatingPrevNow() ? kPreviewOperatingLimitMs : kOperatingLimitMs;
            if (span > limit) {
                // Only a complete status is lowered, so any other status already set for the view
                // is kept.
                if (status == kDrawComplete)
                    SetStatus(kDrawUnfinished);
                return true;
            }
            return false;
        }
        // Outside of view operations a worker has no time limit; it ends through Interrupted or
        // Aborted.
        if (worker)
            return false;
        const std::uint32_t elapsed = manager.GetPointCloudDrawElapsedTime(info.viewId);
        // The view is already marked unfinished, so this cloud gets only a small slice: 50 ms of
        // its own, or until the view's total passes 60 ms.
        if (status == kDrawUnfinished)
            return span > kContinuedLimitMs || elapsed + span > kContinuedTotalLimitMs;
        const int continued = manager.GetPointCloudDrawContinue(info.viewId);
        // A view continued many times gets a larger budget: up to 5 continuations it is 800 ms, at
        // 6 it is (6 - 4) * 800 = 1600 ms, at 7 it is 2400 ms.
        const std::uint32_t budget = continued >= 6 ? (continued - 4) * kFrameBudgetMs : kFrameBudgetMs;
        // Going over budget does not stop at once, it only changes the status. With 700 ms elapsed
        // and a span of 120 ms, 820 exceeds 800 and the view becomes unfinished; one more node may
        // be drawn, and the next check takes the branch for unfinished views and stops there.
        if (elapsed + span > budget) {
            SetStatus(kDrawUnfinished);
            thread.overBudgetMs = elapsed + span;
        }
        return false;
    }

    /// The checks before each node; Now means return at once, AtLevel means stop here and resume later.
    Stop BeforeNode(bool finishEachNode) const {
        // Comes first and applies even to printing and complete drawing, which the abort and time
        // checks let pass.
        if (Interrupted())
            return Stop::Now;
        // Waits for the GL to carry out the commands issued so far, so that the tick read in
        // OutOfTime includes the real drawing time and not just the time to queue it. With a
        // single cloud shown in a view being operated, the wait is left out.
        if (finishEachNode && thread.finishAfterEachNode &&
            (!manager.IsInViewOperating(info.viewId) || manager.GetAllShownPointCloudNum() > 1))
            glFinish();
        if (Aborted())
            return Stop::AtLevel;
        ReadBack();
        return OutOfTime() ? Stop::AtLevel : Stop::None;
    }
};

bool OvvPointCloudDrawMethod::CPointCloudDispElem::DrawSimple(OvvPointCloudDispInfo& info, bool& needFallback) {
    // Stays true on the early exits below, where nothing has been drawn yet and the caller can
    // still use another way of drawing.
    needFallback = true;
    OvvDrawMethodManager& manager = *info.manager;
    const int view = info.viewId;
    const auto* cloud = dynamic_cast<const OvmPointCloudInternal*>(m_cloud);
    // A kernel implies a cloud, so the check for a null kernel below also covers the later uses of
    // `cloud`.
    const wql::WqmPointCloud* kernel = cloud ? cloud->GetPointCloud() : nullptr;
    PointCloudShaderAdditionalInfo& state = m_shaderInfo.ModifyAdditionalInfo();
    if (!kernel || !EnsureGlNames(state))
        return false;
    const KeepActiveTexture activeTexture;
    const OvvDrawMethodManagerViewInfo& camera = manager.GetViewInfo(view);
    OvvDrawMethodManagerThreadStatus& thread = manager.ModifyThreadStatus(info.threadId);
    TimeTest times;
    times.Stamp(0);

    // The point radius, and with it the program kind.
    const bool adaptive = manager.IsEnabledAdaptivePointSize(view);
    const float density = kernel->IsSetDensityRadius() ? kernel->GetDensityRadius() : 0.0f;
    // Without a density radius the fallback depends on the mode: 5.0 for adaptive sizes, 0.001
    // otherwise. An adaptive radius is then raised to the performance limit, so a density of 2
    // with a limit of 3 gives 3.
    float radius = density > 0 ? density : (adaptive ? kAdaptiveRadiusWithoutDensity : kRadiusWithoutDensity);
    if (adaptive)
        radius = std::max(radius, Setting::GetPerformanceLimitRadius());
    const bool boxes = adaptive && manager.GetDrawShape(view) == DrawShape::Box;
    // The plain programs are taken only if the cloud's own colours are used and no clip plane,
    // special setting or restricted draw area is active; one of these is enough to require the
    // colour variant.
    const bool plain = kernel->IsUseColor() && !manager.GetClipPlanes(view).IsEnabledAtLeastOne() &&
                       m_setting.IsPlain() && !manager.IsRestrictDrawAreaMode();
    int kind = plain ? (boxes ? SHADER_KIND_BOX : SHADER_KIND_POINT)
                     : (boxes ? SHADER_KIND_BOX_COLOR : SHADER_KIND_POINT_COLOR);
    OvvPointColorOverrideMethod* colouring = manager.GetPointColorOverrideMethod(view);
    // Overrides the choice made above, boxes included, and copies the colours, point size and
    // range into the setting before the program is bound.
    if (manager.IsUseIntensityCustomDraw(view) && colouring) {
        kind = SHADER_KIND_POINT_COLOR_CUSTOM_INTENSITY;
        m_setting.intensityCustomColors = colouring->GetIntensityCustomColorArray();
        m_setting.IntensityCustomPointSize = colouring->GetIntensityCustomPointSize();
        colouring->GetIntensityCustomRangeMin(m_setting.IntensityCustomMin[0], m_setting.IntensityCustomMin[1]);
        colouring->GetIntensityCustomRangeMax(m_setting.IntensityCustomMax[0], m_setting.IntensityCustomMax[1]);
    }

    state.m_iShaderKind = kind;
    state.m_pShaderInfo = &m_shaderInfo;
    state.m_pDispInfo = &info;
    state.m_pDispElem = this;
    state.m_fRadius = radius;
    state.m_fDensityRadius = density > 0 ? density : -1.0f;
    state.m_bUseIntensityCustom = cloud->IsIntensityCustomDrawMode();
    // The flag is only raised here. It is lowered when a draw finishes or stops at a level, so a
    // draw that was interrupted leaves it set for the next call.
    if (info.Width() != state.m_iViewportWidth || info.Height() != state.m_iViewportHeight) {
        state.m_bViewportChanged = true;
        state.m_iViewportWidth = info.Width();
        state.m_iViewportHeight = info.Height();
    }
    state.m_bPanorama = camera.GetProjection() == OvvDrawMethodManagerViewInfo::Projection::Panorama;
    state.m_dOffAxisDistance = camera.GetOffAxisDistance();
    state.m_dMaxDistance = camera.GetFrustumFar();
    // In a panorama the width of the view spans a full circle, so a pixel's length is the
    // circumference over the width. The radius is at least 10: an off-axis distance of 5 at 1000
    // pixels gives 10 * 2 * pi / 1000, about 0.063.
    if (state.m_bPanorama)
        info.pixelLength = static_cast<float>(std::max(std::abs(state.m_dOffAxisDistance), 10.0) * 2 *
                                              std::numbers::pi / info.Width());

    Binding(&state).Finalize();
    if (!state.m_bReady)
        return false;
    wql::WqmGpPointArrayIt top;
    if (!kernel->GetTopPointCloudPart(top))
        return false;
    // From here on a false return reports a failed draw and no longer asks for the fallback.
    needFallback = false;
    times.Stamp(1);

    const bool unlimited = manager.IsPrinting() || manager.IsCompleteDrawMode();
    ProgressiveDraw draw{*this, info, manager, state, thread, info.threadId >= 0, unlimited};
    draw.operating =
        !unlimited && (camera.IsInViewOperating() || (!draw.worker && manager.IsQuickResponseAndMouseMoved()));
    const int width = info.Width();
    const int height = info.Height();

    // While the view is being operated, the last finished picture can stand in for the whole draw.
    // It needs a picture stored by an earlier finished draw and a viewport whose size has not
    // changed; no node is selected or drawn in this case.
    if (Setting::GetUsePrevImage() > 0 && draw.operating && !state.m_bViewportChanged && state.m_bPrevImageValid) {
        RunPrevImagePass(state, width, height);
        state.m_iStartLevel = -1;
        return true;
    }

    const int roughest = Setting::GetMaxRoughLevel();
    {
        state.m_iShaderKind = kind;
        Binding binding(&state);
        // Complete drawing gathers all its nodes into a single pass at level 0, without going
        // through the rougher levels.
        if (manager.IsCompleteDrawMode()) {
            state.m_vNodeInfo.clear();
            state.m_iCurrentLevel = state.m_iStartLevel = 0;
            if (!GatherDrawNode(info, top, binding))
                return false;
        } else {
            state.m_iStartLevel = roughest;
            // The second eye reuses the node list selected for the first, so both eyes work from
            // the same selection.
            if (camera.GetRenderTarget() != OvvDrawMethodManagerViewInfo::RenderTarget::SecondEye) {
                state.m_vNodeInfo.clear();
                for (int level = roughest; level >= 0; --level) {
                    if (draw.Interrupted())
                        return true;
                    state.m_iCurrentLevel = level;
                    if (!SelectDrawNode(info, top, binding))
                        return false;
                }
                SortDrawNode();
            }
        }
        std::size_t count = state.m_vNodeInfo.size();
        // m_iLastDrawnNode follows the deferred nodes as they are drawn and returns to -1 when a
        // level is completed. If it still holds 41, the second eye is limited to the first 42
        // entries of the list.
        if (camera.GetRenderTarget() == OvvDrawMethodManagerViewInfo::RenderTarget::SecondEye &&
            state.m_iLastDrawnNode >= 0)
            count = std::min(count, static_cast<std::size_t>(state.m_iLastDrawnNode) + 1);
        for (auto& list : state.m_avLevelNodeIndex)
            list.clear();
        for (std::size_t i = 0; i < count; ++i) {
            const int level =
                std::clamp(state.m_vNodeInfo[i].roughLevel, 0, PointCloudShaderAdditionalInfo::kLevelNum - 1);
            state.m_avLevelNodeIndex[level].push_back(static_cast<std::int32_t>(i));
        }
        times.Stamp(2);
        // Mode 1 switches a pass on in every draw, mode 2 only while the view is not being
        // operated, and other values leave it off.
        const auto when = [&](long mode) { return mode == 1 || (mode == 2 && !draw.operating); };
        // The clean and image passes compare against the scene without this cloud, so colour and
        // depth have to be read before the first node is drawn.
        if (when(Setting::GetCleanRoughDraw()) || when(Setting::GetImageModification())) {
            ReadImage(state, kSceneColor, width, height);
            ReadImage(state, kSceneDepth, width, height);
        }
    }

    // The time test raises the limit to 1,000,000 ms so that a time-out does not cut the
    // measurement short.
    const long timeLimit = times.IsActive()
                               ? kTimeTestLimitMs
                               : (draw.operating ? Setting::GetTimeOutViewOperating() : Setting::GetTimeOut());
    // Taken once before the loop, so the limit applies to all levels together and not to each one.
    const std::uint32_t levelStart = platform::Tick();
    times.Stamp(3);
    const auto renderTarget = camera.GetRenderTarget();
    const bool checkDrawn = IsCheckDrawnNode(view);
    const auto stopAt = [&](int level) {
        state.m_bViewportChanged = false;
        state.m_iStartLevel = level;
        return !draw.failed;
    };

    for (int level = state.m_iStartLevel; level >= 0; --level) {
        if (draw.Interrupted())
            return true;
        state.m_iCurrentLevel = level;
        times.Stamp(16 - 6 * level);
        // Set again for each level because RunCleanPass leaves its own program kind in the shared
        // state.
        state.m_iShaderKind = kind;
        Binding binding(&state);
        DrawPointDataInfo record(&info, nullptr, cloud, &manager, nullptr);
        record.SetReadOnlyPointCloudDrawInfo(&binding);
        std::vector<std::int32_t> deferred;
        for (const std::int32_t index : state.m_avLevelNodeIndex[level]) {
            const ProgressiveDraw::Stop stop = draw.BeforeNode(true);
            if (stop == ProgressiveDraw::Stop::Now)
                return true;
            if (stop == ProgressiveDraw::Stop::AtLevel)
                return stopAt(level);
            PointCloudDrawNodeInfo& node = state.m_vNodeInfo[static_cast<std::size_t>(index)];
            const std::uint8_t eyeBit = renderTarget == OvvDrawMethodManagerViewInfo::RenderTarget::FirstEye    ? 1
                                        : renderTarget == OvvDrawMethodManagerViewInfo::RenderTarget::SecondEye ? 2
                                                                                                                : 0;
            if (eyeBit && !(node.eyeMask & eyeBit))
                continue;
            // Once one node had to be deferred, the rest of the level follows it unattempted,
            // which keeps the sorted order. If 7 fails among 4, 7, 9 and 12, then 4 is drawn now
            // and 7, 9, 12 are drawn in the second loop.
            if (!deferred.empty()) {
                deferred.push_back(index);
                continue;
            }
            state.m_pCurrentNode = &node;
            if (checkDrawn && IsDrawnNode(view, node.node.GetNodeSequenceIndex(), node.roughLevel))
                continue;
            if (!DrawNode(record, node.drawPoints))
                deferred.push_back(index);
        }
        times.Stamp(17 - 6 * level);
        for (std::size_t i = 0; i < deferred.size(); ++i) {
            if (draw.Interrupted())
                return true;
            PointCloudDrawNodeInfo& node = state.m_vNodeInfo[static_cast<std::size_t>(deferred[i])];
            state.m_pCurrentNode = &node;
            if (!DrawNode(record, node.drawPoints)) {
                // Loading may be slow, so the frames' thread gives up here when the time limit has
                // passed. The roughest level is exempt, so that this limit cannot leave the view
                // without its coarse picture.
                if (!draw.worker && !unlimited &&
                    level<roughest&& static_cast<long>(platform::Tick() - levelStart)> timeLimit) {
                    if (draw.Status() == kDrawComplete)
                        draw.SetStatus(kDrawUnfinished);
                    return stopAt(level);
                }
                if (!LoadAndDrawNode(record))
                    draw.failed = true;
            }
            state.m_iLastDrawnNode = deferred[i];
            // Evaluated before the callback but acted on after it, so progress is reported for the
            // last node drawn as well. For three deferred nodes the callback receives (0, 3), (1,
            // 3) and (2, 3).
            const ProgressiveDraw::Stop stop = draw.BeforeNode(true);
            if (manager.IsCompleteDrawMode()) {
                if (auto* callback = OvvPointCloudDrawMethod::GetCompleteDrawCallBack())
                    callback(i, deferred.size());
            }
            if (stop == ProgressiveDraw::Stop::Now)
                return true;
            if (stop == ProgressiveDraw::Stop::AtLevel)
                return stopAt(level);
        }
        state.m_iLastDrawnNode = -1;
        times.Stamp(18 - 6 * level);
        const auto when = [&](long mode) { return mode == 1 || (mode == 2 && !draw.operating); };
        times.Stamp(19 - 6 * level);
        if (when(Setting::GetCleanRoughDraw()))
            RunCleanPass(state, level, roughest, width, height);
        times.Stamp(20 - 6 * level);
        times.Stamp(21 - 6 * level);
    }
    times.Stamp(22);

    const auto when = [&](long mode) { return mode == 1 || (mode == 2 && !draw.operating); };
    if (when(Setting::GetImageModification()) && width > 2 && height > 2)
        RunImagePasses(state, width, height);
    times.Stamp(23);
    times.Stamp(24);
    times.Stamp(25);
    // Only a finished draw outside of view operations is kept as the previous image. The inverse
    // matrix is stored with it, since it belongs to the camera of this picture and the camera will
    // have moved when the picture is reused.
    if (Setting::GetUsePrevImage() > 0 && !draw.operating) {
        state.m_bPrevImageValid = true;
        state.m_matMVPInvPrev = camera.GetModelviewProjectionMatrixInv();
        ReadImage(state, kImageColor, width, height);
        ReadImage(state, kImageDepth, width, height);
    }
    times.Stamp(26);
    times.Report();
    // -1 means that no level is left to draw; a draw stopped on the way leaves the level it had
    // reached.
    state.m_iStartLevel = -1;
    state.m_bViewportChanged = false;
    return !draw.failed;
}

} // namespace ovbase
