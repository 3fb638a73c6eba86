/*
 * Carries the drawing of one cloud in one view from the request to the finished status, on the
 * frames' thread or on a worker. Draw gives way to more urgent threads under the draw lock, hands
 * over to DrawImpl, then settles the view's status and in memory-saving mode frees old buffers.
 * DrawImpl works out the view's measures and tries the shader path before the fixed-function walk.
 * Threads tell each other how far they are through the view status in the manager, so Draw's
 * result alone does not say whether the picture is complete. The clean-up time is shared by the
 * managers of the process.
 */
#include "ovbase/draw/pointcloud/OvvPointCloudDrawMethod.h"

#include "draw/DrawWorkers.h"
#include "draw/ManagerState.h"
#include "draw/pointcloud/DrawChecks.h"
#include "draw/pointcloud/PointPrograms.h"
#include "ovbase/draw/OvvAsyncDrawPointCloud.h"
#include "ovbase/draw/OvvDrawMethodManager.h"
#include "ovbase/draw/pointcloud/CPointCloudDispElem.h"
#include "ovbase/draw/pointcloud/OvvPointCloudShaderSetting.h"
#include "ovbase/draw/pointcloud/OvvPointColorOverrideMethod.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/OvmPointCloudInternal.h"
#include "platform/Clock.h"
#include "platform/Text.h"
#include "wql/WqmPointCloud.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <optional>

namespace ovbase {
namespace {

using Async = OvvAsyncDrawPointCloud;

// With pauses of the full 100 ms, a turn lasts 20 * 100 ms = 2 s and the whole wait 16 * 2 s = 32
// s. After that the worker goes on even if the others are still busy.
constexpr int kWaitTurns = 16;
constexpr int kChecksPerTurn = 20;
constexpr auto kCheckPause = std::chrono::milliseconds(100);
// A worker of another view waits three turns for view 0's worker, about 6 s at most, and goes on
// when it would start a fourth.
constexpr int kTurnsWaitingForFirstWorker = 3;
constexpr std::uint32_t kBufferBudgetIntervalMs = 3000;
constexpr double kReferenceDistanceMax = 7000;

void (*s_pCompleteDrawCallBack)(std::uint64_t, std::uint64_t) = nullptr;
std::atomic<std::uint32_t> s_stLastCleanTime = 0;
std::atomic<bool> s_cleanedOnce = false; ///< The tick may start anywhere, so 0 cannot stand for "never".

bool FinishAfterEachNode(const OvvDrawMethodManager& manager) {
    switch (manager.GetDrawWay()) {
    case DrawWay::ForLargePointNum: return true;
    case DrawWay::Fine: return false;
    case DrawWay::Auto: return manager.IsDrawPointCloudForLargePointNumMode();
    }
    // Reached for a value outside the three cases; it is then treated like a large cloud.
    g_OvWriteLog(OV_LOG_ERROR, nullptr, 0, false, "OvvDrawMethodManager", __LINE__);
    return true;
}

/// Whether a worker must give up its drawing now. Someone waits for a worker asked to suspend, whatever the mode;
/// otherwise only a limited drawing stops, when its view's drawing was given up or its state left drawing.
bool WorkerMustGiveUp(const OvvDrawMethodManager& manager, int viewId, bool unlimited) {
    if (WorkerAskedToSuspend(viewId))
        return true;
    return !unlimited && (manager.GetPointCloudDrawStatus(viewId) == kDrawAborted || !WorkerMayGoOn(viewId));
}

/// A worker gives way to the frames' thread while that draws or waits, and a worker of another view than 0 also to
/// view 0's worker, for a few turns. It waits with `lock` released, on the workers' condition, so that a request to
/// stop ends the wait at once. False when the worker must give up its drawing; the lock is held again otherwise.
bool GiveWay(const OvvDrawMethodManager& manager, int viewId, bool unlimited,
             std::optional<OvvPointCloudDrawMethod::PointCloudDrawLock>& lock) {
    using Status = Async::AsyncDrawStatus;
    const auto mainThreadBusy = [&] { return manager.IsNowDrawingForMainThread() || manager.IsNowWaitingMainThread(); };
    int turnsForFirst = 0;
    for (int turn = 1; turn <= kWaitTurns; ++turn) {
        if (WorkerMustGiveUp(manager, viewId, unlimited))
            return false;
        if (!mainThreadBusy()) {
            if (viewId == 0)
                return true;
            if (Async::GetThreadNum() == 0) {
                g_OvWriteLog(OV_LOG_ERROR, nullptr, 0, false, "OvvAsyncDrawPointCloud", __LINE__);
                return true;
            }
            if (Async::GetAsyncDrawStatus(0) != Status::Drawing || ++turnsForFirst > kTurnsWaitingForFirstWorker)
                return true;
        }
        // Looked up afresh, as the frames' thread may have started since the test above. While
        // that is the one waited for, the state of view 0's worker does not prolong the turn; the
        // next turn looks at it.
        const bool forFirst = !mainThreadBusy();
        const auto waitedEnough = [&](Status first) {
            return !mainThreadBusy() && (!forFirst || first != Status::Drawing);
        };
        // The thread that is given way to needs this lock, so holding it would make the wait
        // pointless. A return from inside the wait leaves the lock released, and the caller then
        // has to leave without drawing.
        lock.reset();
        for (int check = 0; check < kChecksPerTurn; ++check) {
            if (WorkerMustGiveUp(manager, viewId, unlimited))
                return false;
            DrawWorkers::Instance().GiveWay(viewId, kCheckPause, waitedEnough);
            if (waitedEnough(Async::GetAsyncDrawStatus(0)))
                break;
        }
        // Taking the lock again may itself take a while, and others may have begun in the
        // meantime. Hence the next turn starts with the tests again instead of returning here.
        lock.emplace();
    }
    return !WorkerMustGiveUp(manager, viewId, unlimited);
}

} // namespace

// The draw lock is the drawing core's point-cloud drawing lock.
OvvPointCloudDrawMethod::PointCloudDrawLock::PointCloudDrawLock(bool enter) {
    // Without entering, the object is an empty holder, and Release has nothing to let go.
    if (enter)
        m_lock = std::make_shared<OvvDrawMethodManager::CriticalSectionForDrawPointCloud>();
}

OvvPointCloudDrawMethod::PointCloudDrawLock::~PointCloudDrawLock() = default;

void OvvPointCloudDrawMethod::PointCloudDrawLock::Release() {
    m_lock.reset();
}

OvvPointCloudDrawMethod::OvvPointCloudDrawMethod(OvvDrawMethodManager* manager)
    : m_manager(manager), m_programs(std::make_unique<PointProgramTable>()) {}

OvvPointCloudDrawMethod::~OvvPointCloudDrawMethod() {
    {
        // The clouds outlive the manager: their elements must not keep it, nor the objects of its contexts.
        const PointCloudDrawLock lock;
        CPointCloudDispElem::ForgetDrawMethodManager(m_manager);
    }
    DeleteProgram();
    // A texture name has meaning only in its own context and those that share with it. It is
    // deleted when the current context is the one that made it or belongs to this manager;
    // elsewhere the same number could be another texture.
    if (const platform::GlContextHandle current = platform::CurrentGlContext();
        m_programs->maskTexture && current &&
        (current == m_programs->maskContext || (m_manager && IsContextOf(*m_manager, current))))
        glDeleteTextures(1, &m_programs->maskTexture);
}

void OvvPointCloudDrawMethod::SetCompleteDrawCallBack(void (*callback)(std::uint64_t, std::uint64_t)) {
    s_pCompleteDrawCallBack = callback;
}

void (*OvvPointCloudDrawMethod::GetCompleteDrawCallBack())(std::uint64_t, std::uint64_t) {
    return s_pCompleteDrawCallBack;
}

void OvvPointCloudDrawMethod::InvalidateValidAreaImageForRestrictDraw() {
    const std::lock_guard lock(ShaderLock());
    m_programs->maskDirty = true;
}

unsigned OvvPointCloudDrawMethod::GetValidAreaImageTextureNameForRestrictDraw() const {
    return m_programs->maskTexture;
}

double OvvPointCloudDrawMethod::GetValidAreaImageScaleForRestrictDraw() const {
    return m_programs->maskScale;
}

std::pair<double, double> OvvPointCloudDrawMethod::GetValidAreaImageBasePointForRestictDraw() const {
    return {m_programs->maskBase[0], m_programs->maskBase[1]};
}

// Builds the mask image anew and loads it into a texture that is made at the first call and then
// reused. It needs a current GL context. The scale and base point change together with the image,
// so readers must take all three after the same update. maskDirty is neither read nor cleared
// here.
bool OvvPointCloudDrawMethod::UpdateValidAreaImageTextureForRestrictDraw() {
    PointProgramTable& table = *m_programs;
    if (!m_manager)
        return false;
    if (!table.maskTexture) {
        glGenTextures(1, &table.maskTexture);
        table.maskContext = platform::CurrentGlContext();
    }
    if (!table.maskTexture)
        return false;
    int width = 1;
    int height = 1;
    std::vector<unsigned char> image;
    std::pair<double, double> origin;
    m_manager->CreateValidAreaImageForRestrictDraw(width, height, image, table.maskScale, origin);
    table.maskBase[0] = origin.first;
    table.maskBase[1] = origin.second;

    glBindTexture(GL_TEXTURE_2D, table.maskTexture);
    // The image has four bytes per pixel, of which GL keeps the red one. For 100 by 50 pixels it
    // must hold 20000 bytes.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RED, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    // A lookup outside the image yields the border, whose red is 0, rather than the nearest pixel
    // of the edge.
    const GLfloat border[4] = {0, 0, 0, 1};
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

OvvPointCloudDrawMethod::CPointCloudDispElem* OvvPointCloudDrawMethod::GetDispElem(const OvmPointCloud* cloud) const {
    // A null cloud or one of another class gives null. The const is cast away because the element
    // is reached through a cloud that can be changed.
    auto* internal = const_cast<OvmPointCloudInternal*>(dynamic_cast<const OvmPointCloudInternal*>(cloud));
    if (!internal)
        return nullptr;
    return CPointCloudDispElem::Of(*internal, m_manager);
}

void OvvPointCloudDrawMethod::ResetCheckFlagForDrawnNode(int viewId, OvmPointCloud* cloud, bool check, bool keep) {
    if (!m_manager || viewId < 0 || viewId >= m_manager->GetViewNum()) {
        LogError("no such view");
        return;
    }
    CPointCloudDispElem* element = GetDispElem(cloud);
    if (!element) {
        LogError("the cloud has no display element");
        return;
    }
    // Once the check is on, DrawNodeBuffer marks the nodes it draws for this view. There is one
    // mark per node of the tree, so the number is taken from the top node. With keep set, earlier
    // marks stay and further draws add to them.
    element->SetCheckDrawnNode(viewId, check);
    if (check) {
        const wql::WqmPointCloud* kernel = KernelOf(cloud);
        wql::WqmGpPointArrayIt top;
        if (!kernel || !kernel->GetTopPointCloudPart(top)) {
            LogError("the cloud is not open");
            return;
        }
        element->ResizeDrawnNodeMarks(viewId, static_cast<std::size_t>(top.GetNodeSequenceSize()));
    }
    if (!keep)
        element->ClearDrawnNodeMarks(viewId);
}

// Returns true also when a worker gave up or DrawImpl failed; the one is told by the view's status
// and the other by the log. A missing cloud gives false.
bool OvvPointCloudDrawMethod::Draw(int threadId, int viewId, OvuVisitPoints* visitor, bool& drawNumberOpened,
                                   const std::vector<OvmPointCloud*>& allClouds, const OvmPointCloud* cloud,
                                   const unsigned char* layerVisible, const unsigned char* layerColorH,
                                   const unsigned char* layerColorL, const unsigned char* segmentVisible,
                                   const std::vector<unsigned char>* segmentCategory) {
    OvvDrawMethodManager& manager = *m_manager;
    OvvDrawMethodManagerThreadStatus& thread = manager.ModifyThreadStatus(threadId);
    const bool worker = threadId >= 0;
    // Printing, complete drawing and a visitor need the whole cloud, so an aborted view does not
    // stop them. A worker asked to suspend still gives way in GiveWay.
    const bool unlimited = manager.IsPrinting() || manager.IsCompleteDrawMode() || visitor;
    // Asked before the lock is taken, so that a worker whose drawing is already given up does not
    // wait for it first.
    if (worker && !unlimited) {
        if (manager.GetPointCloudDrawStatus(viewId) == kDrawAborted || !WorkerMayGoOn(viewId)) {
            manager.SetPointCloudDrawStatus(viewId, kDrawAborted);
            return true;
        }
    }

    // The drawing core holds the same lock around its pass; it is re-entrant.
    std::optional<PointCloudDrawLock> lock(std::in_place);
    if (worker && !GiveWay(manager, viewId, unlimited, lock)) {
        manager.SetPointCloudDrawStatus(viewId, kDrawAborted);
        return true;
    }
    OV_PRINT_DRAW_INFO("PCDraw Start  (ViewID=%d, ThreadID=%d)\n", viewId, threadId);
    if (!cloud)
        return Fail("no cloud to draw");

    // Taken after the wait for the lock and the other threads, so that waiting does not count as
    // drawing time. SelectDrawNode measures its limit from here.
    thread.cloudStartTick = platform::Tick();
    thread.finishAfterEachNode = FinishAfterEachNode(manager);
    thread.withinBudget = true;
    thread.highlighted = cloud->IsInHighlightInstancePath();

    const wql::WqmPointCloud* kernel = KernelOf(cloud);
    const wql::WqmPointCloud::ACCS access(kernel);
    if (kernel) {
        const bool saving = manager.IsMemorySavingMode();
        kernel->SetUseMemoryMappedFile(saving);
        kernel->ChangeMaxActiveOutOfCoreElement(saving ? manager.GetMaxActiveOutOfCoreElementForMemorySavingMode()
                                                       : manager.GetMaxActiveOutOfCoreElement(),
                                                false);
    }
    // Uploads are booked under the current draw number. A worker opens a new one for each cloud;
    // the frames' thread opens one as long as the caller's flag is unset, so clouds drawn with the
    // same flag share it.
    if (manager.IsMemorySavingMode() && !visitor && (worker || !drawNumberOpened)) {
        drawNumberOpened = true;
        ManagerState::Of(manager).OpenDrawNumber();
    }

    if (!DrawImpl(threadId, viewId, visitor, cloud, layerVisible, layerColorH, layerColorL, segmentVisible,
                  segmentCategory))
        LogError("the cloud could not be drawn");

    // Freeing old buffers is left to workers in memory-saving mode. For a limited drawing the
    // branches below call it off if the drawing was cut short.
    bool budget = worker && manager.IsMemorySavingMode() && !visitor;
    if (!unlimited) {
        const int status = manager.GetPointCloudDrawStatus(viewId);
        // NOLINTNEXTLINE(bugprone-branch-clone): the first and the last branch end the budget at different points
        if (status == kDrawAborted) {
            budget = false;
        } else if (!worker) {
            // On the frames' thread the host is asked after the cloud whether to break off; a yes
            // turns the status to aborted, which the workers' tests also read.
            if (AskHostToInterrupt(manager, viewId))
                manager.SetPointCloudDrawStatus(viewId, kDrawAborted);
        } else if (!WorkerMayGoOn(viewId)) {
            manager.SetPointCloudDrawStatus(viewId, kDrawAborted);
            budget = false;
        } else if (status == kDrawComplete &&
                   (manager.IsNowDrawingForMainThread() || manager.IsNowWaitingMainThread())) {
            manager.SetPointCloudDrawStatus(viewId, kDrawUnfinished);
            budget = false;
        } else if (status == kDrawUnfinished) {
            budget = false;
        }
    }

    if (budget) {
        OvvDrawMethodManager::DrawNumberInfo* current = manager.GetCurrentDrawNumberInfo();
        if (!current || static_cast<unsigned>(current->drawNumber) != manager.GetCurrentDrawNumber()) {
            LogError("the draw number is not on record");
        } else {
            // The time of the last clean-up may have been stored by another thread a moment after
            // this tick was read. With now = 5 and last = 10 the difference wraps to 4294967291,
            // and the minimum with its negative gives the true 5 ms.
            const std::uint32_t now = platform::Tick();
            current->endTick = now;
            const std::uint32_t since = now - s_stLastCleanTime.load();
            if (!s_cleanedOnce || std::min(since, 0u - since) > kBufferBudgetIntervalMs) {
                s_cleanedOnce = true;
                s_stLastCleanTime = now;
                // A negative cut-off means that nothing needs to go. Otherwise the number is
                // handed to the elements, whose buffers carry the draw number of their upload.
                if (const int cutOff =
                        ManagerState::Of(manager).CutOffDrawNumber(OvvDrawMethodManager::GetPointNumLimitForVBO());
                    cutOff >= 0) {
                    for (const OvmPointCloud* other : allClouds) {
                        // The cut-off is this manager's draw number: its elements alone hold such numbers.
                        if (CPointCloudDispElem* element =
                                other ? CPointCloudDispElem::Find(*other, m_manager) : nullptr)
                            element->ClearBufferObjectUnder(static_cast<unsigned>(cutOff));
                    }
                }
            }
        }
    }
    // A difference that is negative as a signed number means that the tick went back; it then
    // counts as 0 instead of some weeks.
    const std::uint32_t spent = platform::Tick() - thread.cloudStartTick;
    manager.AddPointCloudDrawElapsedTime(viewId, static_cast<std::int32_t>(spent) < 0 ? 0 : spent);
    return true;
}

// Puts the reference point on the view axis beyond the near plane, a third of the depth range away
// but at most 7000 units before scaling. At scale 1, near 1 and far 3001 give 1000, so the
// eye-space z is -1001; a far of 30001 would give 10000 and is held to 7000. In a parallel view
// the former point stays.
void OvvPointCloudDrawMethod::UpdateReferencePoint(const OvmPointCloud& cloud, int viewId) {
    const OvvDrawMethodManagerViewInfo& camera = m_manager->GetViewInfo(viewId);
    if (camera.IsParallel())
        return;
    const double scale = m_manager->GetDrawScale();
    const double distance =
        std::min(std::abs(camera.GetFrustumFar() - camera.GetFrustumNear()) / scale / 3, kReferenceDistanceMax) * scale;
    // The cloud's matrix is inverted once: the "with point-cloud matrix" inverse already leads to the cloud.
    const OvbCoord3 point =
        OvbCoord3(0, 0, -camera.GetFrustumNear() - distance) * camera.GetModelviewMatrixWithPointCloudMatrixInv();
    (void)cloud;
    for (int c = 0; c < 3; ++c)
        m_referencePoint[c] = point[c];
}

bool OvvPointCloudDrawMethod::DrawImpl(int threadId, int viewId, OvuVisitPoints* visitor, const OvmPointCloud* cloud,
                                       const unsigned char* layerVisible, const unsigned char* layerColorH,
                                       const unsigned char* layerColorL, const unsigned char* segmentVisible,
                                       const std::vector<unsigned char>* segmentCategory) {
    OvvDrawMethodManager& manager = *m_manager;
    CPointCloudDispElem* element = GetDispElem(cloud);
    const wql::WqmPointCloud* kernel = KernelOf(cloud);
    float box[2][3];
    if (!element || !kernel || !kernel->GetMMBox(box))
        return Fail("the cloud is not open");
    OvvDrawMethodManagerThreadStatus& thread = manager.ModifyThreadStatus(threadId);
    // The matrix and both colours are handed over before drawing starts. A highlighted cloud
    // passes the selection colours instead of its own.
    if (OvvPointColorOverrideMethod* colouring = manager.GetPointColorOverrideMethod(viewId)) {
        colouring->UpdateMatrix(cloud, cloud->GetTotalMatrix());
        unsigned char high[4];
        unsigned char low[4];
        if (thread.highlighted) {
            std::copy_n(GetSelectedColorH(), 4, high);
            std::copy_n(GetSelectedColorL(), 4, low);
        } else {
            cloud->GetPointCloudColorH(high);
            cloud->GetPointCloudColorL(low);
        }
        colouring->SetPointCloudColorH(high);
        colouring->SetPointCloudColorL(low);
    }
    element->ResetDrawnPointNum();

    const OvvDrawMethodManagerViewInfo& camera = manager.GetViewInfo(viewId);
    const int width = camera.GetViewportRight() - camera.GetViewportLeft();
    const int height = camera.GetViewportBottom() - camera.GetViewportTop();
    if (width <= 0 || height <= 0)
        return Fail("the view has no pixels");
    // A maximum below the minimum marks a box without extent, so there is nothing to draw.
    if (box[1][0] < box[0][0])
        return false;

    const double scale = manager.GetDrawScale();
    // The width of a pixel on the near plane in the cloud's own units: a frustum from -1 to 1 over
    // 1000 pixels at scale 1 gives 0.002. SelectDrawNode enlarges it with distance in perspective
    // views.
    double pixelLength = (camera.GetFrustumRight() - camera.GetFrustumLeft()) / width / scale;
    if (manager.IsPrinting() || manager.IsCompleteDrawMode()) {
        // Here the width is measured between the left and right ends of the near plane, taken back
        // from clip space through the inverse matrix. It thus follows the projection matrix and
        // not the frustum values.
        const OvbCoord3 a = OvbCoord3(-1, 0, -1) * camera.GetModelviewProjectionMatrixInv();
        const OvbCoord3 b = OvbCoord3(1, 0, -1) * camera.GetModelviewProjectionMatrixInv();
        pixelLength = (b - a).Length() / width / scale;
    }
    OvvPointCloudDispInfo info{
        &manager,
        threadId,
        viewId,
        static_cast<float>(pixelLength),
        {camera.GetViewportLeft(), camera.GetViewportTop(), camera.GetViewportRight(), camera.GetViewportBottom()}};
    UpdateReferencePoint(*cloud, viewId);

    wql::WqmGpPointArrayIt top;
    if (!kernel->GetTopPointCloudPart(top))
        return Fail("the cloud has no tree");

    if (manager.IsEnabledPointCloudSimpleDraw() && kernel->IsUseGatheredNodeData()) {
        CPointCloudDispElem::PointCloudDrawSetting& setting = element->ModifyDrawSetting();
        // Must run before the condition below, since it fills the setting whose shaderDrawAllowed
        // is read there.
        const bool prepared = element->PrepareDrawSetting(thread, viewId, layerVisible, layerColorH, layerColorL,
                                                          segmentVisible, segmentCategory, setting);
        if (!visitor && setting.shaderDrawAllowed && prepared && g_CheckShaderGLVersion()) {
            manager.SetSucceededSimpleDraw(true);
            bool needFallback = false;
            const bool drawn = element->DrawSimple(info, needFallback);
            // Without a request to fall back the result stands, even if it is false; the
            // fixed-function walk would otherwise draw the cloud a second time.
            if (!needFallback)
                return drawn;
            if (WorkerMustStop(manager, threadId, viewId)) // after a fallback, a worker that must stop stops here
                return true;
            static std::once_flag shown;
            const PointCloudShaderAdditionalInfo& state = element->GetShaderInfo().GetAdditionalInfo();
            if (!OvvPointCloudShaderSetting::GetTimeTestFilePath().empty() && state.m_iFirstShaderErrorLine >= 0) {
                // The message appears once per process, however many clouds and views run into the
                // same shader error, and only when a time test file is set.
                std::call_once(shown, [&] {
                    const std::wstring text =
                        platform::ToWide(fmt::format("FirstShaderErrorLine = {}\n\n", state.m_iFirstShaderErrorLine)) +
                        state.m_csShaderInfoLog;
                    OrvaneBaseEnv::ShowMessage(text.c_str(), L"");
                });
            }
        }
    }
    // Reached when the shader path is switched off, not allowed, not prepared or asked for a
    // fallback, and whenever a visitor wants the points.
    return WalkFixedFunction(info, visitor, cloud, layerVisible, layerColorH, layerColorL);
}

} // namespace ovbase
