/*
 * Picks the tree nodes of a cloud that a view needs, then draws them from GPU buffers.
 * SelectDrawNode walks the tree with view and size tests, while GatherDrawNode takes nodes without
 * them; both append records to m_vNodeInfo of the shared shader state and SortDrawNode orders
 * these. To draw, m_pCurrentNode must point at a record: DrawNode uses points already on the GPU,
 * LoadAndDrawNode uploads them first, and both end in DrawNodeBuffer. The buffers lie in m_buffers
 * under the node's sequence index, so a selection pass has to size that table before a node can be
 * drawn.
 */
#include "ovbase/draw/pointcloud/CPointCloudDispElem.h"

#include "draw/pointcloud/DrawChecks.h"
#include "draw/pointcloud/DrawPointDataInfo.h"
#include "draw/pointcloud/PointPrograms.h"
#include "ovbase/draw/OvvDrawMethodManager.h"
#include "ovbase/draw/pointcloud/OvvPointCloudShaderSetting.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/OvmPointCloudInternal.h"
#include "platform/Clock.h"
#include "wql/WqmPointCloud.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <numbers>

// Which nodes the program path draws, and their GPU buffers.
namespace ovbase {
namespace {

using Projection = OvvDrawMethodManagerViewInfo::Projection;
using RenderTarget = OvvDrawMethodManagerViewInfo::RenderTarget;

constexpr char kSegmentKey[] = "__SEGMENT_ID__";
constexpr double kAllPoints = 1e-30; ///< A pixel length at which a node gives all its points.
constexpr double kCosine30 = 0.866;  ///< Cell diagonal to edge, roughly.
// The inverse of kCosine30 (0.866 * 1.1547344 is 1), so it takes back that factor from a size that
// was asked for with a length shortened by it.
constexpr double kSizeFromAligned = 1.1547344;
constexpr double kInnerNodeHalfEdge = 0.2886836; ///< Of the cube that stands for an inner node's box, per box width.
// LoadAndDrawNode reads four floats at the start of the header (an origin in x, y, z and a step)
// and a 32-bit point count at byte 20. The points follow the header, 8 bytes apiece.
constexpr std::size_t kPackedHeaderBytes = 24;
constexpr std::size_t kPackedPointBytes = 8;
// Written in place of a point's layer or category when its segment is switched off in the
// visibility table.
constexpr std::uint8_t kHiddenLayer = 255;
constexpr std::uint32_t kLevelTimeLimitMs = 800;

/// Whether a point at eye position (x, y, z) lies in the frustum for each of its six tests.
void FrustumTests(const OvvDrawMethodManagerViewInfo& camera, const OvbCoord3& e, bool passed[6], bool mirrored) {
    // Flags are set here and not cleared, so the caller starts with them false and passes the
    // corners of one box in turn. A flag still false after the last corner means that the whole
    // box lies beyond that plane.
    const double n = camera.GetFrustumNear();
    // The mirrored form swaps the two sides and their signs: left -2 and right 1 become left -1
    // and right 2. The top, bottom, near and far planes are unchanged.
    const double left = mirrored ? -camera.GetFrustumRight() : camera.GetFrustumLeft();
    const double right = mirrored ? -camera.GetFrustumLeft() : camera.GetFrustumRight();
    passed[0] |= e.z() <= -n;
    passed[1] |= e.z() >= -camera.GetFrustumFar();
    // The side planes run through the eye and an edge of the near rectangle. With left = -1 and n
    // = 1, a point at z = -10 passes when x >= -10, the width the frustum has reached at that
    // depth.
    passed[2] |= e.z() * left + e.x() * n >= 0;
    passed[3] |= e.z() * camera.GetFrustumTop() + e.y() * n <= 0;
    passed[4] |= e.z() * right + e.x() * n <= 0;
    passed[5] |= e.z() * camera.GetFrustumBottom() + e.y() * n >= 0;
}

// Different corners may have passed different tests, so true can also come out for a box just
// outside an edge of the frustum. False is certain, as one plane then has the whole box on its
// outer side.
bool SeesAll(const bool passed[6]) {
    return std::all_of(passed, passed + 6, [](bool p) { return p; });
}

/// Squared pixel distance of a screen point from the viewport rectangle; 0 inside. In double, as a point far off the
/// view lies at the ends of the int range.
double OutsideViewport(const ScreenPoint& p, int width, int height) {
    // In a view 100 pixels wide the last column is 99, so a point at (103, -4) gives dx = 4 and dy
    // = 4, hence 32.
    const double x = p.x, y = p.y, right = width - 1.0, bottom = height - 1.0;
    const double dx = x < 0 ? -x : (x > right ? x - right : 0);
    const double dy = y < 0 ? -y : (y > bottom ? y - bottom : 0);
    return dx * dx + dy * dy;
}

bool HasSegmentKey(const wql::WqmPointCloud& kernel) {
    std::uint32_t key = 0;
    return kernel.GetDataKey(kSegmentKey, key);
}

} // namespace

// Tells whether the density radius falls on the kernel's grid of steps, which double from one tree
// level to the next. The finest step is doubled until it is no smaller than the radius, and the
// quotient must then be within 0.01 of a whole number. A unit of 1000 gives 0.01762, doubled twice
// to 0.07048; for a radius of 0.0353 the quotient is 1.997, so it is aligned. Results are kept per
// pair of arguments for the life of the process.
bool OvvPointCloudDrawMethod::CPointCloudDispElem::IsAlignedDensityRadius(float unit, float densityRadius) {
    static std::once_flag made;
    static std::map<std::pair<float, float>, bool>* cache;
    std::call_once(made, [] { cache = new std::map<std::pair<float, float>, bool>; });
    const auto key = std::pair(unit, densityRadius);
    if (const auto found = cache->find(key); found != cache->end())
        return found->second;
    bool aligned = false;
    // The factor is kSizeFromAligned / 65536: it turns the root's radius into its edge and divides
    // that into the finest steps.
    double u = unit * 1.7619848e-5;
    // Without the lower bound on u the loop would not end for a unit of 0, since doubling 0 leaves
    // 0. Such input counts as not aligned.
    if (densityRadius > 1e-12 && u > 1e-12) {
        while (u < densityRadius)
            u *= 2;
        const double ratio = u / densityRadius;
        const double fraction = ratio - std::floor(ratio);
        aligned = fraction < 0.01 || fraction > 0.99;
    }
    cache->emplace(key, aligned);
    return aligned;
}

bool OvvPointCloudDrawMethod::CPointCloudDispElem::IsLoadTypeNormal() const {
    return m_cloud && m_cloud->IsLoadTypeNormal();
}

// Judges one node and either records it, passes on to its children or drops it. Dropping returns
// true, as the siblings still have to be visited; false means a failure and ends the whole walk.
// The tests run from cheap to costly: clip planes, then the view, then the kernel's questions
// about point spacing.
bool OvvPointCloudDrawMethod::CPointCloudDispElem::SelectDrawNode(OvvPointCloudDispInfo& info,
                                                                  const wql::WqmGpPointArrayIt& node,
                                                                  ReadOnlyPointCloudDrawInfo& binding) {
    OvvDrawMethodManager* manager = info.manager;
    const wql::WqmPointCloud* kernel = KernelOf(m_cloud);
    const int view = info.viewId;
    if (!manager || !kernel || view < 0 || view >= manager->GetViewNum())
        return Fail();
    const OvvDrawMethodManagerViewInfo& camera = manager->GetViewInfo(view);
    const double scale = manager->GetDrawScale();
    const bool mainThread = info.threadId < 0;

    // There is one slot per node of the tree. A different count means that the slots belong to
    // another tree, so the old GL objects are given up before assign overwrites the names by which
    // they could be deleted.
    if (std::ssize(m_buffers) != node.GetNodeSequenceSize()) {
        ClearOwnBufferObject();
        m_buffers.assign(static_cast<std::size_t>(node.GetNodeSequenceSize()), {});
        if (mainThread)
            m_bufferContext = platform::CurrentGlContext();
    }

    float box[2][3];
    if (!node.GetMMBox(box))
        return Fail();
    const OvbMatrix4& total = m_cloud->GetTotalMatrix();
    if (!manager->GetClipPlanes(view).MayInterference(total, box))
        return true;

    // Over time on the frames' thread: the status passed on says so.
    const OvvDrawMethodManagerViewStatus& status = manager->GetViewStatus(view);
    int progress = kDrawComplete;
    OvvDrawMethodManagerThreadStatus& thread = manager->ModifyThreadStatus(info.threadId);
    if (mainThread && !manager->IsPrinting() && !manager->IsCompleteDrawMode() &&
        status.GetPointCloudDrawStatus() == kDrawComplete && !manager->IsQuickResponseAndMouseMoved() &&
        !camera.IsInViewOperating() && status.GetPointCloudDrawLastDepth() <= status.GetPointCloudDrawNowDepth() + 10) {
        // Up to five continued passes get 800 ms; from the sixth on the limit grows by 800 ms a
        // pass, 1600 ms at 6 and 2400 ms at 7. A view that needs many passes thus gets further
        // into the tree in later ones.
        const int continued = status.GetPointCloudDrawContinue();
        const std::uint32_t limit = continued >= 6 ? (continued - 4) * kLevelTimeLimitMs : kLevelTimeLimitMs;
        // The time of earlier drawing in the view's status is added to that of this cloud. The
        // unsigned difference of ticks stays right when the counter wraps between them.
        const std::uint32_t spent = status.GetPointCloudDrawElapsedTime() + (platform::Tick() - thread.cloudStartTick);
        // Running over the limit does not end this call. The node is still judged below, and the
        // excess shows in the thread's overBudgetMs and in the status handed to the manager.
        if (spent > limit) {
            thread.overBudgetMs = spent;
            progress = kDrawUnfinished;
        }
    }
    manager->ProgressPointCloudDrawDepth(view, progress);

    float radius = 0;
    float centre[3];
    if (!node.GetRadius(radius) || !node.GetCenter(centre))
        return Fail();
    const double scaledRadius = radius * scale;
    const OvbCoord3 world = OvbCoord3(centre[0], centre[1], centre[2]) * total * scale;
    const double d2 = OutsideViewport(camera.WorldToScreen(world), info.Width(), info.Height());
    const OvbCoord3 eye = world * camera.GetModelviewMatrix();
    // A node whose centre is behind the eye gets depth 0, so it sorts in front of the others of
    // its level.
    const float eyeDepth = static_cast<float>(std::max(-eye.z(), 0.0));

    // The length one pixel covers at the node, starting from that of the near plane or of a
    // parallel view. The cases below raise it with distance, and a larger value asks for fewer
    // points.
    double pixel = info.pixelLength;
    double thinning = 1;
    // Bit 1 stands for the first eye and bit 2 for the second. The perspective case works the mask
    // out anew; the other projections keep both bits set.
    std::uint8_t eyeMask = 3;
    switch (camera.GetProjection()) {
    case Projection::Parallel:
        // Compares the distance from the viewport with the node's sphere, squared to spare a root:
        // at 0.5 per pixel, 30 pixels off is 15, so a radius of 10 cannot reach the view. The
        // radius is the unscaled one because DrawImpl has already divided pixelLength by the draw
        // scale.
        if (pixel * pixel * d2 > static_cast<double>(radius) * radius)
            return true;
        break;
    case Projection::Perspective: {
        OvbBox cube(OvbCoord3(box[0][0], box[0][1], box[0][2]), OvbCoord3(box[1][0], box[1][1], box[1][2]));
        // Leaves are tested with their own box, inner nodes with a cube around its centre. For a
        // Width() of 10 that cube reaches 2.887 from the centre along each axis.
        if (!node.IsMosptNodeWithMospt()) {
            const double half = kInnerNodeHalfEdge * cube.Width();
            cube = OvbBox(cube.GetCenter() - OvbVector3(half, half, half),
                          cube.GetCenter() + OvbVector3(half, half, half));
        }
        bool first[6] = {};
        bool second[6] = {};
        const bool stereo = camera.GetRenderTarget() == RenderTarget::FirstEye;
        for (char corner = 0; corner < OvbBox::kCornerCount; ++corner) {
            const OvbCoord3 p = cube.GetCorner(corner);
            FrustumTests(camera, p * camera.GetModelviewMatrixWithPointCloudMatrix(), first, false);
            if (stereo)
                FrustumTests(camera, p * camera.GetModelviewMatrixOfSecondEyeWithPointCloudMatrix(), second, true);
        }
        // One selection serves both eyes: a node that the second eye alone sees gets 2 and must be
        // kept, one that both see gets 3. It is dropped when neither sees it.
        eyeMask = static_cast<std::uint8_t>((SeesAll(first) ? 1 : 0) | (stereo && SeesAll(second) ? 2 : 0));
        if (eyeMask == 0 || (!stereo && !SeesAll(first)))
            return true;
        if (!stereo)
            eyeMask = 0;
        const double zNear = camera.GetFrustumNear();
        // The farthest point of the sphere along the view lies in front of the near plane: with
        // the centre 2 behind the eye, a radius of 2.05 reaches 0.05, which is short of a near
        // distance of 0.1.
        if (scaledRadius - eye.z() < zNear)
            return true;
        const double visualRange = manager->GetVisualRange(view) * scale;
        // Distance along the view axis to the nearest point of the sphere; negative when the
        // sphere reaches behind the eye. The nearest point is used so that the front of a large
        // node is not drawn too coarsely.
        const double nearExtent = -eye.z() - scaledRadius;
        // Past the visual range the spacing jumps to at least tenfold and then grows with
        // distance. For a range of 100, an extent of 250 gives 10 and one of 2000 gives 20. The
        // floor of 0.01 keeps a range of 0 from dividing by zero.
        if (nearExtent > visualRange)
            thinning = std::max(10.0, nearExtent / std::max(visualRange, 0.01));
        if (nearExtent > camera.GetFrustumFar())
            return true;
        // A pixel covers more the farther away it is: 0.01 at a near distance of 1 becomes 0.5 at
        // 50. A node that reaches up to the near plane keeps the near plane's value.
        if (nearExtent > zNear)
            pixel = pixel * nearExtent / zNear;
        break;
    }
    case Projection::Panorama: {
        // The box spans the far distance on both sides of the eye in z, since a panorama also
        // shows what lies behind.
        const OvbBox eyeBox(OvbCoord3(camera.GetFrustumLeft(), camera.GetFrustumBottom(), -camera.GetFrustumFar()),
                            OvbCoord3(camera.GetFrustumRight(), camera.GetFrustumTop(), camera.GetFrustumFar()));
        OvbBox bounds;
        const OvbBox cube(OvbCoord3(box[0][0], box[0][1], box[0][2]), OvbCoord3(box[1][0], box[1][1], box[1][2]));
        for (char corner = 0; corner < OvbBox::kCornerCount; ++corner) {
            const OvbCoord3 p = cube.GetCorner(corner) * camera.GetModelviewMatrixWithPointCloudMatrix();
            // The first corner replaces the box, so that its default state does not enter the
            // union.
            bounds = corner == 0 ? OvbBox(p, p) : (bounds += OvbBox(p, p));
        }
        if (!bounds.IsInterference(eyeBox))
            return true;
        const double distance = OvbVector3(eye.x(), eye.y(), eye.z()).Length();
        // The full circle around the eye is spread over the width of the view. For a centre level
        // with the eye at distance 1100, a radius of 100 and 1000 pixels, that is 2 * pi * 1000 /
        // 1000, or 6.28. Nodes high above or below give less through the hypot term. The result is
        // at least 1, and exactly 1 when the eye is inside the sphere.
        pixel = distance > scaledRadius
                    ? std::max(1.0, std::hypot(eye.x(), eye.z()) * (2 * std::numbers::pi / distance) *
                                        (distance - scaledRadius) / info.Width())
                    : 1.0;
        break;
    }
    }

    // While the view is operated, the frames' thread thins the cloud by its load factor, which the point-cloud pass
    // adjusts after each such frame so that drawing the cloud takes 40 to 50 ms.
    if (mainThread && !manager->IsPrinting() && !manager->IsCompleteDrawMode() &&
        manager->IsViewOperatingForDraw(info.threadId, view))
        thinning *= m_loadFactor;

    PointCloudShaderAdditionalInfo& state = m_shaderInfo.ModifyAdditionalInfo();
    // The root's radius sets the kernel's finest step (root edge / 65536) that a thinning grid must line up with.
    const wql::WqmGpMosptNode* root = kernel->GetMosptNodeBySequentialIndex(0);
    const bool aligned = OvvPointCloudShaderSetting::IsAlignOnAdaptivePointSize() && root &&
                         IsAlignedDensityRadius(root->GetRadius(), state.m_fDensityRadius);
    const double density = std::max(manager->GetMinDrawPixelReciprocal(view) / (aligned ? 1.3 : 1.0), 1e-6);
    // The factor by which point spacing is stretched. A reciprocal of 0.5 without alignment gives
    // k = 2; with alignment 0.5 / 1.3 gives k = 2.6. The floor on the density keeps the division
    // defined.
    double k = thinning / density;
    // Snapping values near 1 spares the second question to the kernel in the branches below.
    if (std::abs(k - 1) <= 1e-6)
        k = 1;
    const bool kIsOne = k == 1;
    // The spacing wanted at the current rough level. With a rough ratio of 2, level 3 asks for 8
    // times the length of level 0.
    const double levelRadius = pixel * OvvPointCloudShaderSetting::GetBaseRadiusRatio() *
                               std::pow(OvvPointCloudShaderSetting::GetRoughRadiusRatio(), state.m_iCurrentLevel) *
                               (aligned ? kCosine30 : 1.0);
    const bool adaptive = manager->IsEnabledAdaptivePointSize(view);
    const bool mospt = node.IsMosptNodeWithMospt();
    const bool bySegment =
        (m_setting.drawSegmentType != PointCloudDrawSegmentType::Layer || m_setting.segmentVisible) &&
        HasSegmentKey(*kernel);
    const double pointRadius = state.m_fRadius;

    // Hands the node's share to its children. A node without children to give adds no record and
    // is no failure; the first child that fails stops the rest.
    const auto descend = [&] {
        wql::WqmGpPointArrayIt children[8];
        if (!kernel->GetChildPointCloudPart(node, children))
            return true;
        for (const wql::WqmGpPointArrayIt& child : children) {
            if (!SelectDrawNode(info, child, binding))
                return false;
        }
        return true;
    };

    float size = 0;
    bool extra = false;
    int count = 0;
    if (aligned) {
        const double cell = pointRadius * kCosine30;
        const double length = std::max(cell, levelRadius) * (adaptive ? 1.0 : 0.5);
        if (mospt) {
            // The size comes from the plain length and the count, when k is not 1, from the
            // stretched one. Thinning so leaves out points without swelling those that remain.
            count = kernel->GetLastIndexToBeDraw(node, length, &size, &extra);
            if (!kIsOne)
                count = kernel->GetLastIndexToBeDraw(node, length * k, nullptr, &extra);
            if (adaptive && extra && cell < size)
                size = static_cast<float>(cell);
        } else {
            // A node no larger than a thinned pixel is dropped with its subtree: radius 3 fails
            // against k = 2 and pixel = 2. The negated form also drops a radius that is not a
            // number.
            if (!(radius > k * pixel))
                return true;
            // An inner node stands in for its subtree if its own points are dense enough for the
            // wanted spacing. With segments shown it may not, whatever its density, because the
            // segment values are with the leaves.
            if (bySegment || !kernel->IsSufficientDrawDataExist(node, length * kCosine30 * (adaptive ? 1.0 : k)))
                return descend();
            count = kernel->GetLastIndexToBeDraw(node, kCosine30 * length, &size);
            // The question was put with a length shortened by kCosine30, so the size that came
            // back is stretched again.
            size = static_cast<float>(size * kSizeFromAligned);
            if (!kIsOne)
                count = kernel->GetLastIndexToBeDraw(node, kCosine30 * length * k);
        }
    } else {
        // Without alignment the spacing is half the point radius, or the rough level's length
        // where that is larger, so that neighbouring points overlap unless the level is coarser.
        const double length = std::max(pointRadius * 0.5, levelRadius);
        const double thinned = length * k;
        if (mospt) {
            count = kernel->GetLastIndexToBeDraw(node, length, &size);
            if (!kIsOne)
                count = kernel->GetLastIndexToBeDraw(node, thinned);
            if (adaptive)
                size = std::min(size, static_cast<float>(pointRadius));
        } else {
            if (!(radius > k * pixel))
                return true;
            if (bySegment || !kernel->IsSufficientDrawDataExist(node, adaptive ? length : thinned))
                return descend();
            count = kernel->GetLastIndexToBeDraw(node, length, &size);
            if (!kIsOne)
                count = kernel->GetLastIndexToBeDraw(node, thinned);
        }
    }
    if (count > 0) {
        // The record keeps the node's full point count beside the count for this draw.
        // LoadAndDrawNode uploads by the full count, so a later draw of the same node with more
        // points can find them on the GPU.
        state.m_vNodeInfo.push_back({.eyeDepth = eyeDepth,
                                     .pointSize = size,
                                     .totalPoints = kernel->GetLastIndexToBeDraw(node, kAllPoints),
                                     .drawPoints = count,
                                     .mospt = mospt,
                                     .extra = extra,
                                     .aligned = aligned,
                                     .eyeMask = eyeMask,
                                     .roughLevel = state.m_iCurrentLevel,
                                     .node = node});
    }
    return true;
}

// Records nodes with their full point count and without any view test, children before their
// parent. An inner node is recorded as well as its children, unless segments are shown. The slot
// table is set up as in SelectDrawNode, so either walk can come first.
bool OvvPointCloudDrawMethod::CPointCloudDispElem::GatherDrawNode(OvvPointCloudDispInfo& info,
                                                                  const wql::WqmGpPointArrayIt& node,
                                                                  ReadOnlyPointCloudDrawInfo& binding) {
    OvvDrawMethodManager* manager = info.manager;
    const wql::WqmPointCloud* kernel = KernelOf(m_cloud);
    if (!manager || !kernel || info.viewId < 0 || info.viewId >= manager->GetViewNum())
        return Fail();
    if (std::ssize(m_buffers) != node.GetNodeSequenceSize()) {
        ClearOwnBufferObject();
        m_buffers.assign(static_cast<std::size_t>(node.GetNodeSequenceSize()), {});
        if (info.threadId < 0)
            m_bufferContext = platform::CurrentGlContext();
    }
    const bool mospt = node.IsMosptNodeWithMospt();
    if (!mospt) {
        wql::WqmGpPointArrayIt children[8];
        if (kernel->GetChildPointCloudPart(node, children)) {
            for (const wql::WqmGpPointArrayIt& child : children) {
                if (!GatherDrawNode(info, child, binding))
                    return false;
            }
        }
        // Inner nodes carry no segment values, so with segments shown only the leaves are drawn.
        const bool bySegment =
            (m_setting.drawSegmentType != PointCloudDrawSegmentType::Layer || m_setting.segmentVisible) &&
            HasSegmentKey(*kernel);
        if (bySegment)
            return true;
    }
    const int all = kernel->GetLastIndexToBeDraw(node, kAllPoints);
    if (all > 0) {
        PointCloudShaderAdditionalInfo& state = m_shaderInfo.ModifyAdditionalInfo();
        state.m_vNodeInfo.push_back({.pointSize = 1e-30f,
                                     .totalPoints = all,
                                     .drawPoints = all,
                                     .mospt = mospt,
                                     .aligned = OvvPointCloudShaderSetting::IsAlignOnAdaptivePointSize(),
                                     .eyeMask = 3,
                                     .roughLevel = state.m_iCurrentLevel,
                                     .node = node});
    }
    return true;
}

// Higher rough levels come first and, within a level, nearer nodes. Records of (level 1, depth 5),
// (level 0, depth 2) and (level 1, depth 3) end up as depths 3, 5 and 2. Equal ones keep the order
// of the walk.
void OvvPointCloudDrawMethod::CPointCloudDispElem::SortDrawNode() {
    std::ranges::stable_sort(m_shaderInfo.ModifyAdditionalInfo().m_vNodeInfo, {},
                             [](const PointCloudDrawNodeInfo& n) { return std::pair(-n.roughLevel, n.eyeDepth); });
}

// Drawing and loading one node

namespace {

// A plain draw reads the packed points alone. For any other the layer and intensity buffers must
// be filled as well, which is why both drawing methods ask this first.
bool IsPlainDraw(const OvvPointCloudDrawMethod::CPointCloudDispElem& element) {
    const auto* cloud = dynamic_cast<const OvmPointCloudInternal*>(element.GetPointCloud());
    const wql::WqmPointCloud* kernel = cloud ? cloud->GetPointCloud() : nullptr;
    return element.GetDrawSetting().IsPlain() && kernel && kernel->IsUseColor() && !cloud->IsIntensityCustomDrawMode();
}

} // namespace

// Draws the current node if its points are already on the GPU and does not load packed points.
// False means that nothing was drawn, be it for want of a current node, of capacity or of
// attributes. The count comes from the caller and may differ from the record's.
bool OvvPointCloudDrawMethod::CPointCloudDispElem::DrawNode(DrawPointDataInfo& /*record*/, int drawPoints) {
    PointCloudShaderAdditionalInfo& state = m_shaderInfo.ModifyAdditionalInfo();
    const PointCloudDrawNodeInfo* current = state.m_pCurrentNode;
    if (!current || drawPoints <= 0)
        return false;
    const std::int32_t index = current->node.GetNodeSequenceIndex();
    if (index < 0 || index >= std::ssize(m_buffers))
        return false;
    PointCloudBufferObject& buffers = m_buffers[static_cast<std::size_t>(index)];
    if (buffers.capacity < static_cast<std::uint32_t>(drawPoints))
        return false;
    const bool plain = IsPlainDraw(*this);
    if (plain || HoldsAttributes(buffers, static_cast<std::uint32_t>(drawPoints)))
        return DrawNodeBuffer(buffers, plain, drawPoints);
    const auto* cloud = dynamic_cast<const OvmPointCloudInternal*>(m_cloud);
    // Only the custom intensity mode fills missing attributes here; otherwise the node is left
    // undrawn.
    if (cloud && cloud->IsIntensityCustomDrawMode() && UploadAttributes(buffers, *current))
        return DrawNodeBuffer(buffers, plain, drawPoints);
    return false;
}

// Fills the layer and intensity buffers for the whole node, not just for the points of this draw.
// The buffer names must exist already; LoadAndDrawNode makes them together with the point buffer.
bool OvvPointCloudDrawMethod::CPointCloudDispElem::UploadAttributes(PointCloudBufferObject& buffers,
                                                                    const PointCloudDrawNodeInfo& record) {
    const wql::WqmPointCloud* kernel = KernelOf(m_cloud);
    if (!kernel || buffers.bufferNames[1] == 0 || buffers.bufferNames[2] == 0)
        return false;
    // A change of segment type changes the width of the layer values: every node is filled anew.
    const int type = static_cast<int>(m_setting.drawSegmentType);
    if (m_layerBufferSegmentType != type) {
        for (PointCloudBufferObject& other : m_buffers)
            other.filled = false;
        m_layerBufferSegmentType = type;
    }
    const wql::WqmGpPointArrayIt& node = record.node;
    // As many values as the packed-point buffer holds points, so that a draw of those reads no further.
    const auto total =
        std::max<std::size_t>(static_cast<std::size_t>(std::max(record.totalPoints, 0)), buffers.capacity);
    const std::vector<unsigned char>* categories = m_setting.segmentCategory;
    const std::size_t segmentNum = categories ? categories->size() : 0;
    std::uint32_t key = 0;
    const bool hasKey = kernel->GetDataKey(kSegmentKey, key);
    // Empty when the cloud has no segment key, the point has no unique index or the kernel holds
    // no value for it. The callers then keep the point's default.
    const auto segmentOf = [&](std::size_t point) -> std::optional<std::int32_t> {
        std::uint64_t unique = 0;
        if (!hasKey || !kernel->ConvertArrayItExpToUniqueIndex(node, static_cast<int>(point), unique))
            return std::nullopt;
        const std::int32_t* id = kernel->GetData(unique, key);
        return id ? std::optional(*id) : std::nullopt;
    };
    // A segment beyond the table counts as visible.
    const auto hidden = [&](std::int32_t id) {
        // The size of the category table bounds the visibility table too, so the latter needs as
        // many entries. Without categories that size is 0 and no point counts as hidden.
        return m_setting.segmentVisible && id >= 0 && static_cast<std::size_t>(id) < segmentNum &&
               m_setting.segmentVisible[id] == 0;
    };

    std::vector<std::uint8_t> layerBytes;
    std::vector<std::uint32_t> segmentWords;
    switch (m_setting.drawSegmentType) {
    case PointCloudDrawSegmentType::SegmentId:
        if (!categories)
            return false;
        // Points without a usable id get the number one past the last segment. With 5 segments, id
        // 3 stays 3, while 9, -1 and a missing id all become 5.
        segmentWords.assign(total, static_cast<std::uint32_t>(segmentNum));
        if (record.mospt && hasKey) {
            for (std::size_t i = 0; i < total; ++i) {
                if (const auto id = segmentOf(i); id && *id >= 0)
                    segmentWords[i] = static_cast<std::uint32_t>(std::min<std::size_t>(*id, segmentNum));
            }
        }
        break;
    case PointCloudDrawSegmentType::SegmentCategory:
        if (!categories)
            return false;
        layerBytes.assign(total, 0);
        if (record.mospt && hasKey) {
            for (std::size_t i = 0; i < total; ++i) {
                const auto id = segmentOf(i);
                if (!id)
                    continue;
                if (*id >= 0 && static_cast<std::size_t>(*id) < segmentNum)
                    layerBytes[i] = (*categories)[static_cast<std::size_t>(*id)];
                // Comes after the category so that hiding wins over it.
                if (hidden(*id))
                    layerBytes[i] = kHiddenLayer;
            }
        }
        break;
    default:
        if (!kernel->IsUseLayer() || !kernel->GetLayerData(node, layerBytes))
            layerBytes.clear();
        // Pads a short or missing list with 0 and cuts a long one, so that the buffer holds
        // exactly the count noted in attributePoints below. The intensities are treated alike.
        layerBytes.resize(total, 0);
        if (m_setting.segmentVisible) {
            for (std::size_t i = 0; i < total; ++i) {
                if (const auto id = segmentOf(i); id && hidden(*id))
                    layerBytes[i] = kHiddenLayer;
            }
        }
        break;
    }
    std::vector<std::uint16_t> intensities;
    if (!kernel->GetIntensityData(node, intensities))
        intensities.clear();
    intensities.resize(total, 0);

    glBindBuffer(GL_ARRAY_BUFFER, buffers.bufferNames[1]);
    // The words are filled for SegmentId alone, so their being empty selects the byte form. For
    // 1000 points that is 4000 or 1000 bytes, and DrawNodeBuffer must read the same width.
    if (segmentWords.empty())
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(layerBytes.size()), layerBytes.data(), GL_STATIC_DRAW);
    else
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(segmentWords.size() * 4), segmentWords.data(),
                     GL_STATIC_DRAW);
    ReportGLError();
    glBindBuffer(GL_ARRAY_BUFFER, buffers.bufferNames[2]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(intensities.size() * 2), intensities.data(), GL_STATIC_DRAW);
    ReportGLError();
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    buffers.filled = true;
    buffers.attributePoints = static_cast<std::uint32_t>(total);
    return true;
}

// The segment type is compared as well, because a changed setting leaves the filled marks of the
// nodes standing until the next UploadAttributes clears them.
bool OvvPointCloudDrawMethod::CPointCloudDispElem::HoldsAttributes(const PointCloudBufferObject& buffers,
                                                                   std::uint32_t points) const {
    return buffers.filled && buffers.attributePoints >= points &&
           m_layerBufferSegmentType == static_cast<int>(m_setting.drawSegmentType);
}

// Brings the current node onto the GPU as far as needed and draws it: first the packed points,
// then the attributes unless the draw is plain. The order matters, since the attribute arrays take
// their length from the capacity that the points have set. Points that are already there in
// sufficient number are not read again.
bool OvvPointCloudDrawMethod::CPointCloudDispElem::LoadAndDrawNode(DrawPointDataInfo& /*record*/) {
    PointCloudShaderAdditionalInfo& state = m_shaderInfo.ModifyAdditionalInfo();
    const PointCloudDrawNodeInfo* current = state.m_pCurrentNode;
    const wql::WqmPointCloud* kernel = KernelOf(m_cloud);
    if (!current || !kernel || current->drawPoints <= 0)
        return false;
    const std::int32_t index = current->node.GetNodeSequenceIndex();
    if (index < 0 || index >= std::ssize(m_buffers))
        return false;
    PointCloudBufferObject& buffers = m_buffers[static_cast<std::size_t>(index)];
    const auto wanted = static_cast<std::uint32_t>(current->drawPoints);
    const bool plain = IsPlainDraw(*this);

    if (buffers.capacity < wanted) {
        std::vector<std::uint8_t> packed;
        if (!kernel->GetCompressedDrawData(current->node, packed) || packed.size() < kPackedHeaderBytes)
            return false;
        std::uint32_t headerCount = 0;
        std::memcpy(&headerCount, packed.data() + 20, sizeof headerCount);
        // The points that are really there decide, whatever the header and the record say.
        const std::size_t available = (packed.size() - kPackedHeaderBytes) / kPackedPointBytes;
        // 8024 packed bytes hold 1000 points. If the record names 1200 and 300 are wanted, 1000
        // are uploaded; if 1100 are wanted, the node fails below.
        const auto points = static_cast<std::uint32_t>(
            std::min<std::size_t>(available, std::max<std::size_t>(current->totalPoints, wanted)));
        if (headerCount == 0 || points < wanted)
            return Fail("the packed points of a node are cut short");

        // The node outgrew its buffers. The old stores are emptied and GL is waited for before
        // larger ones are made; the names are kept and used again.
        if (buffers.capacity > 0) {
            for (const GLuint name : buffers.bufferNames) {
                glBindBuffer(GL_ARRAY_BUFFER, name);
                glBufferData(GL_ARRAY_BUFFER, 0, nullptr, GL_STATIC_DRAW);
            }
            glBindBuffer(GL_ARRAY_BUFFER, 0);
            glFinish();
            buffers.capacity = 0;
            buffers.filled = false;
            buffers.attributePoints = 0;
        }
        float header[4];
        std::memcpy(header, packed.data(), sizeof header);
        const float step = header[3];
        // Moves the origin by half a step: 10 with a step of 0.5 is stored as 10.25.
        buffers.minCodStep[0] = header[0] + step / 2;
        buffers.minCodStep[1] = header[1] + step / 2;
        buffers.minCodStep[2] = header[2] + step / 2;
        buffers.minCodStep[3] = step;
        if (buffers.bufferNames[0] == 0)
            glGenBuffers(3, buffers.bufferNames);
        glBindBuffer(GL_ARRAY_BUFFER, buffers.bufferNames[0]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(points) * kPackedPointBytes,
                     packed.data() + kPackedHeaderBytes, GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        ReportGLError();
        buffers.capacity = points;
        // The attributes were sized for the former points, so they have to be made again before a
        // draw that is not plain.
        buffers.filled = false;

        // Book-keeping of memory-saving mode: the points move to the current draw number.
        OvvDrawMethodManager* manager = m_manager;
        // The node's points are taken off the number under which they were last uploaded. The
        // minimum keeps the unsigned total from wrapping: 500 on record less 800 leaves 0.
        if (OvvDrawMethodManager::DrawNumberInfo* old =
                manager->GetDrawNumberInfo(static_cast<int>(buffers.uploadDrawNumber)))
            old->pointNum -= std::min<std::uint64_t>(old->pointNum, buffers.uploadedPoints);
        buffers.uploadDrawNumber = manager->GetCurrentDrawNumber();
        buffers.uploadedPoints = points;
        if (OvvDrawMethodManager::DrawNumberInfo* now =
                manager->GetDrawNumberInfo(static_cast<int>(buffers.uploadDrawNumber)))
            now->pointNum += points;
    }
    if (!plain && !HoldsAttributes(buffers, wanted) && !UploadAttributes(buffers, *current))
        return false;
    return buffers.capacity >= wanted && DrawNodeBuffer(buffers, plain, current->drawPoints);
}

// Draws the first points of the current node's buffers and counts them. The program must be in use
// and its locations looked up beforehand, as the uniforms go to the current program and a current
// node is taken for granted.
bool OvvPointCloudDrawMethod::CPointCloudDispElem::DrawNodeBuffer(const PointCloudBufferObject& buffers, bool plain,
                                                                  int count) {
    PointCloudShaderAdditionalInfo& state = m_shaderInfo.ModifyAdditionalInfo();
    const PointCloudDrawNodeInfo& node = *state.m_pCurrentNode;
    const int kind = state.m_iShaderKind;
    // A uniform that the program does not have is passed over and is no failure.
    const auto uniform = [&](int slot, auto set) {
        if (const GLint location = state.Location(slot); location >= 0) {
            set(location);
            ClearGLErrors();
        }
    };
    uniform(5, [&](GLint l) { glUniform1f(l, node.pointSize); });
    uniform(6, [&](GLint l) { glUniform1f(l, static_cast<float>(node.roughLevel)); });
    uniform(7, [&](GLint l) { glUniform4fv(l, 1, buffers.minCodStep); });
    if (kind == 0 || kind >= 6) {
        float width = 0;
        // An aligned node takes the density radius, raised to its own size where that is larger:
        // 0.05 becomes 0.0577 and replaces 0.035. A node marked extra keeps the density radius,
        // one that is not aligned sends 0.
        if (node.aligned) {
            width = state.m_fDensityRadius;
            const float fromSize = static_cast<float>(node.pointSize * kSizeFromAligned);
            if (width > 0 && !node.extra && fromSize > width)
                width = fromSize;
        }
        uniform(96, [&](GLint l) { glUniform1f(l, width); });
    }

    const GLint position = state.Location(0);
    if (position < 0)
        return false;
    // A draw reads `count` values of every array it binds, of the width of the current segment type: none may hold
    // fewer.
    if (count <= 0 || buffers.capacity < static_cast<std::uint32_t>(count) ||
        (!plain && !HoldsAttributes(buffers, static_cast<std::uint32_t>(count))))
        return Fail("a node's buffers hold fewer points than are to be drawn");
    glBindBuffer(GL_ARRAY_BUFFER, buffers.bufferNames[0]);
    glEnableVertexAttribArray(static_cast<GLuint>(position));
    // Two 32-bit integers are the 8 bytes of a packed point. The integer form of the call hands
    // the bits to the shader unchanged, where the float form would convert them.
    glVertexAttribIPointer(static_cast<GLuint>(position), 2, GL_UNSIGNED_INT, 0, nullptr);
    const GLint layer = state.Location(8);
    const GLint intensity = state.Location(9);
    if (!plain) {
        if (layer >= 0) {
            glBindBuffer(GL_ARRAY_BUFFER, buffers.bufferNames[1]);
            glEnableVertexAttribArray(static_cast<GLuint>(layer));
            const bool words = m_setting.drawSegmentType == PointCloudDrawSegmentType::SegmentId;
            glVertexAttribIPointer(static_cast<GLuint>(layer), 1, words ? GL_UNSIGNED_INT : GL_UNSIGNED_BYTE, 0,
                                   nullptr);
        }
        if (intensity >= 0) {
            glBindBuffer(GL_ARRAY_BUFFER, buffers.bufferNames[2]);
            glEnableVertexAttribArray(static_cast<GLuint>(intensity));
            glVertexAttribIPointer(static_cast<GLuint>(intensity), 1, GL_UNSIGNED_SHORT, 0, nullptr);
        }
    }
    glDrawArrays(GL_POINTS, 0, count);
    glDisableVertexAttribArray(static_cast<GLuint>(position));
    if (!plain) {
        // An array left enabled would also be read by later draws that do not fill it.
        for (const GLint location : {layer, intensity}) {
            if (location >= 0)
                glDisableVertexAttribArray(static_cast<GLuint>(location));
        }
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    const int view = state.m_pDispInfo ? state.m_pDispInfo->viewId : 0;
    m_manager->ModifyViewStatus(view).AddNumDrawnPoint(static_cast<std::uint64_t>(count), true);
    AddDrawnPointNum(static_cast<std::uint64_t>(count), true);
    // Marks are kept only for a view whose check was switched on, and they remember the rough
    // level at which the node was drawn.
    if (IsCheckDrawnNode(view))
        MarkDrawnNode(view, node.node.GetNodeSequenceIndex(), node.roughLevel);
    return true;
}

} // namespace ovbase
