/*
 * Draws a cloud, or shows its points to a visitor, by descending the kernel's point tree.
 * WalkFixedFunction prepares the GL state and picks the starting nodes; DrawImpl then decides for
 * each node whether to stop, cull it, use its own points or go down to its children. Points to be
 * used come back from the kernel through DrawPointData, which calls the visitor or issues one
 * glDrawArrays. Time limits and aborts travel through the manager's view and thread status, not
 * through return values. The layer arrays travel through file-level pointers, so they have to be
 * set before the kernel is asked for points.
 */
#include "ovbase/draw/pointcloud/OvvPointCloudDrawMethod.h"

#include "draw/pointcloud/DrawChecks.h"
#include "draw/pointcloud/DrawPointDataInfo.h"
#include "draw/pointcloud/PointPrograms.h"
#include "ovbase/draw/GLBufferLock.h"
#include "ovbase/draw/OvvAsyncDrawPointCloud.h"
#include "ovbase/draw/OvvDrawMethodManager.h"
#include "ovbase/draw/pointcloud/CPointCloudDispElem.h"
#include "ovbase/draw/pointcloud/OvvPointColorOverrideMethod.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/OvmPointCloudInternal.h"
#include "ovbase/spatial/OvuVisitPoints.h"
#include "platform/Clock.h"
#include "wql/WqmPointCloud.h"

#include <algorithm>
#include <cmath>
#include <utility>

// Drawing a cloud without programs: a walk of the kernel's point tree into client arrays, coloured on the CPU.
namespace ovbase {
namespace {

using Projection = OvvDrawMethodManagerViewInfo::Projection;
using Async = OvvAsyncDrawPointCloud;

// As a squared distance this stands for a million units, so a node without a centre sorts behind
// all nodes nearer than that.
constexpr double kNoCentre = 1e12;
constexpr std::uint32_t kReadBackIntervalMs = 1000;

double SquaredDistance(const wql::WqmGpPointArrayIt& node, const double reference[3]) {
    float centre[3];
    if (!node.GetCenter(centre))
        return kNoCentre;
    double sum = 0;
    for (int c = 0; c < 3; ++c)
        sum += (centre[c] - reference[c]) * (centre[c] - reference[c]);
    return sum;
}

/// Orders nodes nearest first.
void SortByDistance(std::vector<wql::WqmGpPointArrayIt>& nodes, const double reference[3]) {
    // Each distance is computed once and kept beside its node, so the comparisons of the sort do
    // not ask the kernel again.
    std::vector<std::pair<double, wql::WqmGpPointArrayIt>> keyed;
    keyed.reserve(nodes.size());
    for (const wql::WqmGpPointArrayIt& node : nodes)
        keyed.emplace_back(SquaredDistance(node, reference), node);
    // The stable sort keeps the kernel's order among equal distances, which includes all nodes
    // without a centre.
    std::ranges::stable_sort(keyed, {}, &std::pair<double, wql::WqmGpPointArrayIt>::first);
    for (std::size_t i = 0; i < nodes.size(); ++i)
        nodes[i] = keyed[i].second;
}

// The layer arrays of the running step; the point-cloud draw lock guards them.
const unsigned char* s_pLayerVisibleArray = nullptr;
const unsigned char* s_pLayerColorHRGBAArray = nullptr;
const unsigned char* s_pLayerColorLRGBAArray = nullptr;
const unsigned char* s_pLayerPickableArray = nullptr; ///< Not used by the drawing; cleared with the others.

// Sets the layer pointers for one DrawImpl call and clears them on every way out of it. A child's
// guard clears them for its parent too; that works because each call sets them anew and a parent
// draws nothing after its children.
struct LayerArrays {
    LayerArrays(const unsigned char* visible, const unsigned char* high, const unsigned char* low) {
        s_pLayerVisibleArray = visible;
        s_pLayerColorHRGBAArray = high;
        s_pLayerColorLRGBAArray = low;
    }
    // A copy would clear the pointers at its own end, while the first guard is still in use.
    LayerArrays(const LayerArrays&) = delete;
    LayerArrays& operator=(const LayerArrays&) = delete;
    ~LayerArrays() {
        s_pLayerVisibleArray = s_pLayerColorHRGBAArray = s_pLayerColorLRGBAArray = s_pLayerPickableArray = nullptr;
    }
};

/// The kernel's callback for one node's points.
bool DrawPointData(void* context, int count, const float* positions, const float* normals, const std::uint8_t* colors,
                   const std::uint8_t* layers, const std::uint16_t* intensities) {
    // The context is the record that DrawImpl hands to AccessRawPointDrawData along with this
    // function.
    auto* record = static_cast<DrawPointDataInfo*>(context);
    if (!record || count <= 0 || !positions)
        return false;
    const OvmPointCloudInternal* cloud = record->GetPointCloud();
    const wql::WqmPointCloud* kernel = cloud ? cloud->GetPointCloud() : nullptr;
    OvvDrawMethodManager* manager = record->GetDrawMethodManager();
    if (!kernel || !manager)
        return false;

    if (OvuVisitPoints* visitor = record->GetVisitor()) {
        const long clipState = record->GetCheckMMBoxStatusForClipPlanes();
        const long nodeAnswer = record->GetCheckMMBoxStatusForVisitor();
        // A negative answer rules out the whole node, which counts as success with no points
        // visited.
        if (clipState < 0 || nodeAnswer < 0)
            return true;
        const OvvClipPlanes& planes = manager->GetClipPlanes(record->GetViewID());
        // Points are tested singly just when the box test left the node undecided (0); a positive
        // state skips the test.
        const bool clipped = clipState == 0 && planes.IsEnabledAtLeastOne();
        const OvbMatrix4& total = cloud->GetTotalMatrix();
        for (int i = 0; i < count; ++i) {
            const float* p = positions + 3 * i;
            if (clipped && !planes.IsInterference(total, p))
                continue;
            // With a node answer above 0 the visitor has accepted the whole box, so its points are
            // passed on without a position check.
            if (nodeAnswer == 0 && visitor->CheckPointPosition(cloud, p) < 0)
                continue;
            std::uint64_t unique = 0;
            // The index i counts within the node's array. When it can't be converted, the
            // visitor's index is invalidated, since it would otherwise still name the point
            // before.
            if (record->GetPointArrayIt() &&
                kernel->ConvertArrayItExpToUniqueIndex(*record->GetPointArrayIt(), i, unique))
                visitor->SetPointUniqueIndex(unique);
            else
                visitor->InvalidatePointUniqueIndex();
            visitor->VisitPoint(cloud, p, normals ? normals + 3 * i : nullptr, colors ? colors + 4 * i : nullptr,
                                layers ? layers + i : nullptr, intensities ? intensities + i : nullptr);
        }
        return true;
    }

    const bool ownColors = kernel->IsUseColor() && colors;
    OvvDrawMethodManagerThreadStatus& thread = manager->ModifyThreadStatus(record->GetThreadID());
    OvvPointColorOverrideMethod* colouring = record->GetPointColorOverrideMethod();
    const long* boxStates = record->GetCheckMMBoxStatusForColorPtr();
    const long clipState = record->GetCheckMMBoxStatusForClipPlanes();
    const bool byRules = colouring && !colouring->IsUseOnlyOriginalColor(boxStates, clipState);
    // One highlighted thread, layer array or active rule is enough to have every point of the node
    // coloured here. Otherwise the kernel's own colour array or the default colour can serve.
    const bool cpuColours = thread.highlighted || layers || byRules;
    // This has to come before colourOf runs, because OverridePointColor gets just the index i and
    // finds the point's data through the arrays given here.
    if (colouring)
        colouring->SetupForOverridePointColor(positions, normals, ownColors ? colors : nullptr, layers, intensities);
    const bool useNormals = kernel->IsUseNormal() && normals;

    // The colour of one point: the rules, the highlight, the layer colours, then its own or the default colour.
    const auto colourOf = [&](int i, unsigned char out[4]) {
        // Set when the rules ran but did not settle the point. The highlight and the layer colour
        // may then still replace the colour in out.
        bool fromRules = false;
        if (colouring && !colouring->IsUseOnlyOriginalColor()) {
            if (colouring->OverridePointColor(boxStates, clipState, i, out))
                return;
            fromRules = true;
        }
        const unsigned char* own = ownColors ? colors + 4 * i : nullptr;
        if (thread.highlighted) {
            // The blend takes the start of the colour array and a byte offset, 4 * i, not a
            // pointer to the point's own colour. Null tells it that there are none.
            BlendColorByBrightness(own ? colors : nullptr, 4 * static_cast<std::size_t>(i),
                                   OvvPointCloudDrawMethod::GetSelectedColorH(),
                                   OvvPointCloudDrawMethod::GetSelectedColorL(), out);
            return;
        }
        if (layers && s_pLayerColorHRGBAArray) {
            // The layer number picks four bytes: layer 3 reads bytes 12 to 15. The array must
            // therefore reach as far as the highest layer number in the node.
            const unsigned char* high = s_pLayerColorHRGBAArray + 4 * layers[i];
            // Alpha 0 marks a layer without a colour of its own, and the point falls through to
            // the steps below. If only the low colour is missing or has alpha 0, the high one is
            // used flat.
            if (high[3] != 0) {
                const unsigned char* low = s_pLayerColorLRGBAArray ? s_pLayerColorLRGBAArray + 4 * layers[i] : nullptr;
                if (low && low[3] != 0)
                    BlendColorByBrightness(own ? colors : nullptr, 4 * static_cast<std::size_t>(i), high, low, out);
                else
                    std::copy_n(high, 4, out);
                return;
            }
        }
        // The rules ran and nothing above replaced their result, so out stays as
        // OverridePointColor left it.
        if (fromRules)
            return;
        // A cloud without colours of its own takes the colours computed for it, else the default colour.
        std::copy_n(own ? own : kDefaultPointColor, 4, out);
    };

    const float* drawPositions = positions;
    const float* drawNormals = useNormals ? normals : nullptr;
    const unsigned char* drawColors = ownColors ? colors : nullptr;
    int drawn = count;
    // Copying is needed to colour points or to leave out hidden ones; otherwise the kernel's
    // arrays go to GL as they are.
    if (cpuColours || (layers && s_pLayerVisibleArray)) {
        const auto size = static_cast<std::size_t>(count);
        // The thread's buffers grow but never shrink here, so later nodes reuse them. Their size
        // may exceed this node's points, and only drawn tells how many entries are valid.
        if (thread.positions.size() < 3 * size)
            thread.positions.resize(3 * size);
        if (useNormals && thread.normals.size() < 3 * size)
            thread.normals.resize(3 * size);
        if (thread.colors.size() < 4 * size)
            thread.colors.resize(4 * size);
        drawn = 0;
        for (int i = 0; i < count; ++i) {
            // Visible points are packed together: with points 0 and 2 visible out of three, they
            // land in slots 0 and 1 and drawn ends at 2. The source is therefore indexed by i and
            // the target by drawn.
            if (layers && s_pLayerVisibleArray && s_pLayerVisibleArray[layers[i]] == 0)
                continue;
            std::copy_n(positions + 3 * i, 3, &thread.positions[3 * drawn]);
            if (useNormals)
                std::copy_n(normals + 3 * i, 3, &thread.normals[3 * drawn]);
            colourOf(i, &thread.colors[4 * drawn]);
            ++drawn;
        }
        // Taken after the resizing above, which may have moved the buffers.
        drawPositions = thread.positions.data();
        drawNormals = useNormals ? thread.normals.data() : nullptr;
        drawColors = thread.colors.data();
    }
    // A node whose points are all on hidden layers is a success, not an error.
    if (drawn == 0)
        return true;

    glEnableClientState(GL_VERTEX_ARRAY);
    // The arrays stay in client memory, so no buffer may be bound to GL_ARRAY_BUFFER here; GL
    // would read the pointers as offsets into it. glDrawArrays has read the data when it returns,
    // which lets the next node overwrite the thread's buffers.
    glVertexPointer(3, GL_FLOAT, 0, drawPositions);
    if (drawNormals) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, 0, drawNormals);
    }
    if (drawColors) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, drawColors);
    } else {
        // With the colour array off, GL gives every point the current colour, so that has to be
        // set for each such node.
        glColor4ubv(kDefaultPointColor);
    }
    glDrawArrays(GL_POINTS, 0, drawn);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    return true;
}

} // namespace

// Returns false on an error, but true when the drawing was merely cut short; how far it got is
// found in the view's draw status.
bool OvvPointCloudDrawMethod::WalkFixedFunction(OvvPointCloudDispInfo& info, OvuVisitPoints* visitor,
                                                const OvmPointCloud* cloud, const unsigned char* layerVisible,
                                                const unsigned char* layerColorH, const unsigned char* layerColorL) {
    OvvDrawMethodManager& manager = *m_manager;
    const wql::WqmPointCloud* kernel = KernelOf(cloud);
    CPointCloudDispElem* element = GetDispElem(cloud);
    wql::WqmGpPointArrayIt top;
    if (!kernel || !element || !kernel->GetTopPointCloudPart(top))
        return Fail();
    // A visitor draws nothing, so the buffers kept for the cloud are left alone for it.
    if (!visitor)
        element->ClearOwnBufferObject();
    if (platform::CurrentGlContext() && g_CheckShaderGLVersion()) {
        GLint program = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        // A bound program would take the place of the fixed-function stages that read the client
        // arrays. It is unbound, and program point size is switched off, so that glPointSize in
        // DrawImpl takes effect.
        if (program != 0) {
            glDisable(GL_PROGRAM_POINT_SIZE);
            glDisable(GL_POINT_SPRITE);
            glUseProgram(0);
        }
    }
    // Lighting would replace the colours chosen per point. Every path from here on reaches the
    // glEnable at the end; a return added in between would leave lighting off for whatever is
    // drawn next.
    const bool lit = glIsEnabled(GL_LIGHTING);
    glDisable(GL_LIGHTING);

    const int view = info.viewId;

    bool ok = true;
    const double pixel = info.pixelLength;
    // In a parallel view the distance to the viewer does not change the detail, so the walk starts
    // at the top node without sorting. A top node that is never descended from starts here as
    // well.
    if (manager.GetViewInfo(view).IsParallel() || top.IsMosptNodeWithMospt()) {
        ok = DrawImpl(info, visitor, cloud, top, pixel, layerVisible, layerColorH, layerColorL);
        if (!ok)
            LogError();
    } else {
        // The first two levels, nearest first, so that a frame cut short shows the near parts.
        std::vector<wql::WqmGpPointArrayIt> first;
        wql::WqmGpPointArrayIt children[8];
        if (kernel->GetChildPointCloudPart(top, children)) {
            for (const wql::WqmGpPointArrayIt& child : children) {
                wql::WqmGpPointArrayIt grandchildren[8];
                // A child that has no children to offer goes into the list itself, so its points
                // are not lost. The list holds at most 8 * 8 = 64 nodes.
                if (child.IsMosptNodeWithMospt() || !kernel->GetChildPointCloudPart(child, grandchildren))
                    first.push_back(child);
                else
                    first.insert(first.end(), std::begin(grandchildren), std::end(grandchildren));
            }
        }
        // Sorting the whole list at once lets grandchildren of different children mix, which
        // sorting within each child could not do.
        SortByDistance(first, m_referencePoint);
        for (const wql::WqmGpPointArrayIt& node : first) {
            // An error at this level ends the walk, unlike one in a deeper node, which DrawImpl
            // logs before going on with the siblings.
            if (!DrawImpl(info, visitor, cloud, node, pixel, layerVisible, layerColorH, layerColorL)) {
                LogError();
                ok = false;
                break;
            }
            if (WorkerMustStop(manager, info.threadId, view))
                break;
        }
    }
    if (lit)
        glEnable(GL_LIGHTING);
    return ok;
}

// Handles one node and, through recursion, all below it. True means no error, not that something
// was drawn: culled, aborted and timed-out nodes return true as well. After an abort the callers
// still go through their remaining children, but each of these returns at once on reading the
// aborted status.
bool OvvPointCloudDrawMethod::DrawImpl(OvvPointCloudDispInfo& info, OvuVisitPoints* visitor,
                                       const OvmPointCloud* cloudBody, const wql::WqmGpPointArrayIt& node,
                                       double pixelLength, const unsigned char* layerVisible,
                                       const unsigned char* layerColorH, const unsigned char* layerColorL) {
    OvvDrawMethodManager& manager = *m_manager;
    CPointCloudDispElem* element = GetDispElem(cloudBody);
    const auto* cloud = dynamic_cast<const OvmPointCloudInternal*>(cloudBody);
    const wql::WqmPointCloud* kernel = cloud ? cloud->GetPointCloud() : nullptr;
    if (!element || !kernel)
        return Fail();
    const int view = info.viewId;
    if (view < 0 || view >= manager.GetViewNum())
        return false;
    const OvvDrawMethodManagerViewInfo& camera = manager.GetViewInfo(view);
    OvvDrawMethodManagerThreadStatus& thread = manager.ModifyThreadStatus(info.threadId);
    const LayerArrays arrays(layerVisible, layerColorH, layerColorL);
    const bool worker = info.threadId >= 0;
    // A visitor counts as unlimited, since a search that time cuts short would miss points.
    const bool unlimited = manager.IsPrinting() || manager.IsCompleteDrawMode() || visitor;

    // The time already charged to the view is added to that of the running cloud, so several
    // clouds share one budget.
    const std::uint32_t elapsed =
        manager.GetPointCloudDrawElapsedTime(view) + (platform::Tick() - thread.cloudStartTick);
    // A smaller reciprocal means a wider point spacing further down: 0.65 becomes 0.5 for a cloud
    // with a density radius, which makes the spacing 1.3 times as wide.
    double reciprocal = manager.GetMinDrawPixelReciprocal(view) / (kernel->IsSetDensityRadius() ? 1.3 : 1.0);
    const double scale = manager.GetDrawScale();
    const float pointSize = manager.GetPointSize(view);
    int status = manager.GetPointCloudDrawStatus(view);
    if (status == kDrawAborted && !visitor)
        return true;
    const bool operating = camera.IsInViewOperating();
    // Tested ahead of the unlimited modes, because a request to suspend also has to stop printing
    // and complete drawing.
    if (worker && !visitor && WorkerAskedToSuspend(view)) {
        manager.SetPointCloudDrawStatus(view, kDrawAborted);
        return true;
    }
    if (!unlimited) {
        if (!worker) {
            if (AskHostToInterrupt(manager, view)) {
                manager.SetPointCloudDrawStatus(view, kDrawAborted);
                return true;
            }
        } else if (!WorkerMayGoOn(view)) {
            manager.SetPointCloudDrawStatus(view, kDrawAborted);
            return true;
        } else if (!operating && (platform::Tick() - thread.lastReadBackTick > kReadBackIntervalMs ||
                                  static_cast<std::int32_t>(thread.lastReadBackTick - thread.cloudStartTick) < 0)) {
            // Happens when the last read-back is over 1000 ms old or came before this cloud began.
            // With a last tick of 5000 and a start at 5200 the signed difference is -200, so the
            // cloud's first node reads back at once.
            ReadBackIntoView(manager, view);
            // The clock is read again after the copy, so a slow read-back does not use up the
            // interval to the next.
            thread.lastReadBackTick = platform::Tick();
        }
    }
    // An operated view of this kind starts in the unfinished state straight away, which lets the
    // thinning below apply from its first node.
    if (operating && status == kDrawComplete && thread.finishAfterEachNode) {
        status = kDrawUnfinished;
        thread.overBudgetMs = elapsed;
    }
    glPointSize(pointSize);

    if (!worker && !unlimited) {
        const int continued = manager.GetPointCloudDrawContinue(view);
        const bool quick = manager.IsQuickResponseAndMouseMoved();
        if (status == kDrawComplete) {
            // A limit of 0 means none. A still view gets 800 ms, and more once it has been
            // continued over five times: (6 - 4) * 800 = 1600 ms at the sixth. If the last depth
            // is over 10 ahead of the present one, there is no limit: 30 against 15 fails the test
            // 30 <= 15 + 10.
            std::uint32_t limit = 0;
            if (continued == 0 && thread.finishAfterEachNode)
                limit = 80;
            else if (!quick && !operating)
                limit = manager.GetPointCloudDrawLastDepth(view) <= manager.GetPointCloudDrawNowDepth(view) + 10
                            ? (continued > 5 ? (continued - 4) * 800u : 800u)
                            : 0;
            else
                limit = manager.IsCreateGLBufferForViewOperatingPrevNow() ? 500 : 100;
            // Going over the limit does not stop the drawing yet. It notes the time, from which
            // the extra period in the branch below is counted.
            if (limit > 0 && elapsed > limit) {
                status = kDrawUnfinished;
                thread.overBudgetMs = elapsed;
            }
        } else if (status == kDrawUnfinished) {
            // The extra period of an unfinished drawing. If the limit was passed at 820 ms and 150
            // ms are granted, nodes are turned away once elapsed exceeds 970 ms.
            const std::uint32_t limit = quick ? 80 : (continued < 5 ? 150 : 600);
            if (elapsed - thread.overBudgetMs > limit) {
                manager.ProgressPointCloudDrawDepth(view, kDrawUnfinished);
                return true;
            }
        }
        // Called for nodes that are culled further down too, and ahead of drawnBefore, which
        // compares the depths.
        manager.ProgressPointCloudDrawDepth(view, status);
        // Points four times the size cover the gaps that thinning leaves. The flag withinBudget
        // still has its value from earlier nodes here, as this node's own time check comes later.
        glPointSize(operating && thread.finishAfterEachNode && !thread.withinBudget ? 4 * pointSize : pointSize);
    }
    // Without this floor a setting of 0 would make the density 0 and the point spacing infinite.
    reciprocal = std::max(reciprocal, 1e-6);

    float box[2][3];
    if (!node.GetMMBox(box))
        return Fail();
    DrawPointDataInfo record(&info, visitor, cloud, &manager, manager.GetPointColorOverrideMethod(view));
    if (!visitor) {
        // Clip planes that miss the box drop the node together with all its children.
        if (!manager.GetClipPlanes(view).MayInterference(cloud->GetTotalMatrix(), box))
            return true;
    } else {
        // Below 0 drops the node and its children, 0 has each point checked in DrawPointData, and
        // above 0 takes the points without a position check.
        const int answer = visitor->CheckNodeBox(cloud, box);
        if (answer < 0)
            return true;
        record.SetCheckMMBoxStatusForVisitor(answer);
    }
    if (OvvPointColorOverrideMethod* colouring = record.GetPointColorOverrideMethod();
        colouring && !colouring->IsUseOnlyOriginalColor()) {
        long states[3] = {-1, -1, -1};
        long clipState = -1;
        colouring->CheckMMBox(box[0], box[1], record.GetMMBoxColorPtr(), states, clipState);
        record.SetCheckMMBoxStatusForColor(states);
        // For a visitor the state keeps its start value 0, so that DrawPointData tests the points
        // against the clip planes itself.
        if (!visitor)
            record.SetCheckMMBoxStatusForClipPlanes(clipState);
    }

    const bool mospt = node.IsMosptNodeWithMospt();
    float radius = 0;
    float centre[3];
    if (!node.GetRadius(radius) || !node.GetCenter(centre))
        return Fail();
    const OvbCoord3 world = OvbCoord3(centre[0], centre[1], centre[2]) * cloud->GetTotalMatrix() * scale;
    const ScreenPoint screen = camera.WorldToScreen(world);
    const int width = info.Width();
    const int height = info.Height();
    // Distance in pixels from the node's centre to the window, 0 inside it. In a window 800 wide,
    // x = 850 gives 850 - 799 = 51 and x = -20 gives 20.
    const double dx = screen.x < 0 ? -screen.x : std::max(0, screen.x - (width - 1));
    const double dy = screen.y < 0 ? -screen.y : std::max(0, screen.y - (height - 1));
    const double d2 = dx * dx + dy * dy;

    double nodePixel = pixelLength;
    double thinning = 1;
    switch (camera.GetProjection()) {
    case Projection::Parallel:
        // The node is dropped when its centre lies further outside the window than its radius. At
        // 0.02 units per pixel, 100 pixels are 2 units, too far for a radius of 1.5. Comparing
        // squares saves the root.
        if (d2 * nodePixel * nodePixel > static_cast<double>(radius) * radius)
            return true;
        break;
    case Projection::Perspective: {
        const OvbBox cube(OvbCoord3(box[0][0], box[0][1], box[0][2]), OvbCoord3(box[1][0], box[1][1], box[1][2]));
        // Each entry turns true once at least one corner is on the inner side of that frustum
        // plane. A node is dropped only if all eight corners are outside the same plane, so a box
        // that spans the whole view is kept.
        bool passed[6] = {};
        const double n = camera.GetFrustumNear();
        for (char corner = 0; corner < OvbBox::kCornerCount; ++corner) {
            const OvbCoord3 e = cube.GetCorner(corner) * camera.GetModelviewMatrixWithPointCloudMatrix();
            passed[0] |= e.z() <= -n;
            passed[1] |= e.z() >= -camera.GetFrustumFar();
            // The eye looks along negative z, and the sides are given at the near distance n. With
            // n = 1, left = -0.5 and z = -10 the test is 5 + x >= 0, so the left border at that
            // depth is x = -5.
            passed[2] |= e.z() * camera.GetFrustumLeft() + e.x() * n >= 0;
            passed[3] |= e.z() * camera.GetFrustumTop() + e.y() * n <= 0;
            passed[4] |= e.z() * camera.GetFrustumRight() + e.x() * n <= 0;
            passed[5] |= e.z() * camera.GetFrustumBottom() + e.y() * n >= 0;
        }
        if (!std::all_of(passed, passed + 6, [](bool p) { return p; }))
            return true;
        const OvbCoord3 eye = world * camera.GetModelviewMatrix();
        const double z = eye.z();
        // The length of a pixel grows with depth: 0.01 at a near distance of 1 becomes 0.5 at z =
        // -50.
        nodePixel = pixelLength * std::abs(z) / n;
        if (nodePixel * nodePixel * d2 > static_cast<double>(radius) * radius)
            return true;
        // The floor keeps nodes with a centre close to the eye, where z nears 0, from asking for
        // endlessly fine detail. It comes after the window test, which needs the true value.
        nodePixel = std::max(nodePixel, 0.8 * pixelLength);
        // Even the far side of the node's sphere is in front of the near plane: n = 1, z = 0.5 and
        // a scaled radius of 1 give -0.5 > -1.
        if (z - radius * scale > -n)
            return true;
        const double range = manager.GetVisualRange(view);
        // Counts from the near side of the node. Beyond the visual range the density drops to a
        // tenth at once and then falls with distance: for a range of 100, a near side at 500 gives
        // 0.1 and one at 2000 gives 0.05.
        if (radius + z < -range)
            thinning = std::min(0.1, range / -(radius + z));
        break;
    }
    case Projection::Panorama: break;
    }

    const std::uint32_t timeLimit =
        thread.finishAfterEachNode && manager.IsQuickResponseAndMouseMoved() && !worker && !operating ? 50 : 80;
    // Once the drawing is unfinished, an operated view or one past this time draws at most a fifth
    // of the density. Clearing withinBudget lets the nodes that follow use larger points.
    if ((operating || elapsed >= timeLimit) && status > kDrawComplete && !unlimited) {
        thread.withinBudget = false;
        thinning = std::min(thinning, 0.2);
    }
    // An operated view keeps up to 1.29 drawn points per thinned pixel, but never more than the minimum-pixel setting
    // asks for (less for a cloud with a density radius).
    double density = reciprocal * thinning;
    // With a thinning of 0.2, a reciprocal of 1 raises the density from 0.2 to 0.258; a reciprocal
    // of 0.1 raises it from 0.02 to 0.1 and no further.
    if (operating)
        density = std::max(density, std::min(reciprocal, 1.29 * thinning));
    // Levels that an earlier frame finished are in the kept picture already; their points are not drawn again, but
    // the walk still goes down through them to the levels that are missing.
    const bool drawnBefore = !visitor && OvvDrawMethodManager::IsEnabledPointCloudGLBufferDraw() && !unlimited &&
                             manager.GetPointCloudDrawNowDepth(view) < manager.GetPointCloudDrawLastDepth(view);

    // The spacing between points that is good enough here: 0.5 units per pixel at a density of
    // 0.25 gives 2 units. Lower density means wider spacing and fewer points.
    const double length = nodePixel / density;
    const auto drawPrefix = [&]() {
        if (drawnBefore)
            return true;
        const int count = kernel->GetLastIndexToBeDraw(node, length);
        if (count <= 0)
            return true;
        if (!visitor) {
            // Counted before DrawPointData leaves out hidden layers, so the totals include points
            // that are not shown.
            manager.ModifyViewStatus(view).AddNumDrawnPoint(static_cast<std::uint64_t>(count), false);
            element->AddDrawnPointNum(static_cast<std::uint64_t>(count), false);
        }
        record.SetMinDrawPixelReciprocalNotAdjusted(reciprocal);
        record.SetLengthPerPixelOnCenter(nodePixel);
        record.SetRadius(radius);
        // Both the record and the node's address are needed just while the kernel calls back;
        // neither may be kept beyond this call.
        record.SetPointArrayIt(&node);
        if (!kernel->AccessRawPointDrawData(node, count, &record, DrawPointData))
            return Fail();
        return true;
    };
    // Such a node is used as it is and never descended into, so it comes ahead of the size test
    // that could skip it.
    if (mospt)
        return drawPrefix();
    // A node smaller than the wanted spacing adds nothing visible and is skipped with its
    // children, as with a radius of 1.5 and a spacing of 2.
    if (radius < length)
        return true;
    // If the node's own points are dense enough, they stand for the whole subtree. Otherwise it
    // draws nothing itself and leaves the work to its children, so no part is drawn at two levels.
    if (kernel->IsSufficientDrawDataExist(node, length))
        return drawPrefix();
    wql::WqmGpPointArrayIt children[8];
    if (!kernel->GetChildPointCloudPart(node, children))
        return true;
    std::vector<wql::WqmGpPointArrayIt> order(std::begin(children), std::end(children));
    if (!camera.IsParallel())
        SortByDistance(order, m_referencePoint);
    for (const wql::WqmGpPointArrayIt& child : order) {
        // The children get the unscaled pixelLength, because each works out its own depth; passing
        // nodePixel would apply the depth twice. A child's error is logged, and its siblings are
        // still drawn.
        if (!DrawImpl(info, visitor, cloudBody, child, pixelLength, layerVisible, layerColorH, layerColorL))
            LogError();
    }
    return true;
}

} // namespace ovbase
