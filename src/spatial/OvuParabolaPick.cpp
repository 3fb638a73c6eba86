/*
 * Throws a body along a parabola and finds where it lands: on the first drawn point cloud, on a
 * plane of a primitive model, or else at the floor height. The search runs in the frame of the
 * first drawn files, where gravity is (0, 0, -1), and its point is carried back to the caller's
 * frame. The cloud is tested chord by chord and the planes by solving for the time, and the
 * earlier hit wins. A search leaves its time and point in the object, and the line points are
 * built from them, so the search has to come first.
 */
#include "ovbase/spatial/OvuParabolaPick.h"

#include "ovbase/foundation/OvbMatrix4.h"
#include "ovbase/model/FilesManagerPrimitiveModelEnumerator.h"
#include "ovbase/model/OvmFilesManager.h"
#include "ovbase/primitives/OvmPrimitiveElementPlane.h"
#include "ovbase/primitives/OvmPrimitiveModelEnumeratorRAII.h"
#include "ovbase/spatial/OvuOctreeUtil.h"
#include "ovbase/spatial/OvuPrimitiveModelOctreeCreator.h"

#include "wql/WqmGpMosptNode.h"
#include "wql/WqmGpPointArrayIt.h"
#include "wql/WqmPointCloud.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ovbase {
namespace {

constexpr double kGravity = 9806.65;         ///< mm/s²
constexpr double kHalfGravity = 4903.325;    ///< kGravity / 2
constexpr double kFourHalfGravity = 19613.3; ///< 4 · kHalfGravity
/// Smallest slope (|normal z|) of a plane that a falling body can land on.
constexpr double kMinPlaneSlope = 0.01;
/// Length for which a point-tree part still has points to offer.
constexpr double kPartDrawLength = 0.01;
/// Half the thickness of the search wedge across the throw, and its extra reach ahead (mm).
constexpr double kWedgeMargin = 0.01;
/// Above this many points an arc is cut short: nobody draws more.
constexpr double kMaxLineSteps = 1e6;

using PlaneData = OvmPrimitiveElementPlaneData;

OvbMatrix4 Inverse(OvbMatrix4 matrix) {
    matrix.Inverse();
    return matrix;
}

/// Squared distance from `q` to the segment from `a` to `b`, in single precision as the kernel's points are.
float SquaredDistanceToSegment(const OvbCoord3& q, const OvbCoord3& a, const OvbCoord3& b) {
    const float e[3] = {float(b.x() - a.x()), float(b.y() - a.y()), float(b.z() - a.z())};
    const float w[3] = {float(q.x() - a.x()), float(q.y() - a.y()), float(q.z() - a.z())};
    const float lengthSq = e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
    float s = 0;
    // A segment shorter than about 1e-6 is treated as the point `a`. Otherwise `s` is clamped to
    // the segment: for a = (0, 0, 0), b = (10, 0, 0) and q = (12, 3, 0) it is 1.2, becomes 1, and
    // the result is 2² + 3² = 13.
    if (lengthSq >= 1e-12f) {
        s = (w[0] * e[0] + w[1] * e[1] + w[2] * e[2]) / lengthSq;
        s = s >= 1e-12f ? std::min(s, 1.0f) : 0.0f;
    }
    float sum = 0;
    for (int axis = 0; axis < 3; ++axis) {
        const float d = w[axis] - s * e[axis];
        sum += d * d;
    }
    return sum;
}

/// The occupied cell of the cloud nearest to a segment, among those nearer than their own size.
class NearestCellFinder {
public:
    NearestCellFinder(const wql::WqmPointCloud& cloud, const OvbMatrix4& matrix, double maxCellSize)
        : m_cloud(cloud), m_matrix(matrix), m_maxCellSize(maxCellSize) {}

    // Walks the point tree depth first with its own stack and drops a part, with all below it,
    // when its sphere misses the segment. `best` is a squared distance shared by all leaves, so
    // the order of the leaves matters only between equal distances. `found` is a cell center, not
    // a measured point.
    bool Find(const OvbCoord3& from, const OvbCoord3& to, OvbCoord3& found) const {
        float best = std::numeric_limits<float>::max();
        bool any = false;
        std::vector<wql::WqmGpPointArrayIt> pending(1);
        if (!m_cloud.GetTopPointCloudPart(pending[0]))
            return false;
        while (!pending.empty()) {
            const wql::WqmGpPointArrayIt part = pending.back();
            pending.pop_back();
            float center[3];
            float radius = 0;
            if (m_cloud.GetLastIndexToBeDraw(part, kPartDrawLength) <= 0 || !part.GetCenter(center) ||
                !part.GetRadius(radius))
                continue;
            // The center is moved by the matrix but the radius is used as it is, so the matrix
            // must not change lengths. The same holds for the cell size in SearchLeaf.
            if (SquaredDistanceToSegment(OvbCoord3(center) * m_matrix, from, to) > radius * radius)
                continue;
            wql::WqmGpPointArrayIt children[8];
            if (m_cloud.GetChildPointCloudPart(part, children)) {
                pending.insert(pending.end(), std::begin(children), std::end(children));
                continue;
            }
            any |= SearchLeaf(part, from, to, best, found);
        }
        return any;
    }

private:
    bool SearchLeaf(const wql::WqmGpPointArrayIt& part, const OvbCoord3& from, const OvbCoord3& to, float& best,
                    OvbCoord3& found) const {
        const wql::WqmGpMosptNode* node = m_cloud.GetMosptNodeBySequentialIndex(part.GetNodeSequenceIndex());
        const wql::WqmGpMospt* grid = node ? node->GetMospt() : nullptr;
        std::uint64_t words[wql::WqmGpMospt::kCellsPerSide];
        int cells = 0;
        float box[2][3];
        if (!grid || !grid->GetPointExistBitFlag(words, cells) || cells <= 0 ||
            cells > wql::WqmGpMospt::kCellsPerSide || !node->GetMMBox(box))
            return false;
        // Taken from the x extent and used on all three axes, so the box is taken to be a cube.
        // The negated test below drops a NaN as well as cells that are too coarse.
        const double cell = (double{box[1][0]} - box[0][0]) / cells;
        if (!(cell <= m_maxCellSize))
            return false;
        bool any = false;
        for (int i = 0; i < cells; ++i)
            for (int j = 0; j < cells; ++j)
                for (int k = 0; k < cells; ++k) {
                    // One word per z layer, eight bits per y row, one bit per x cell; the row
                    // stride stays 8 even with fewer cells. With i = 2, j = 1, k = 3 it is bit 11
                    // of word 2, and for cells of 10 from a corner at 0 the center is (35, 15,
                    // 25).
                    if (!(words[i] >> (8 * j + k) & 1))
                        continue;
                    const OvbCoord3 center = OvbCoord3(box[0][0] + (k + 0.5) * cell, box[0][1] + (j + 0.5) * cell,
                                                       box[0][2] + (i + 0.5) * cell) *
                                             m_matrix;
                    const float distance = SquaredDistanceToSegment(center, from, to);
                    if (distance < best && distance < cell * cell) {
                        best = distance;
                        found = center;
                        any = true;
                    }
                }
        return any;
    }

    const wql::WqmPointCloud& m_cloud;
    const OvbMatrix4& m_matrix;
    const double m_maxCellSize;
};

/// Whether `x`, on the plane of normal `n`, lies inside the outline and outside every hole.
bool IsInsideLoops(const OvbCoord3& x, const OvbVector3& n, const PlaneData::LoopArray& loops) {
    // Two axes in the plane. The choice keeps `u` from being zero: for the normal (1, 0, 0) the
    // second candidate would vanish. Each loop is then tested by counting its edges that cross the
    // ray from `x` along `u`.
    OvbVector3 u = std::abs(n.x()) > std::abs(n.y()) ? OvbVector3(n.z(), 0, -n.x()) : OvbVector3(0, -n.z(), n.y());
    u.Normalize();
    const OvbVector3 w = n * u;
    for (std::size_t loop = 0; loop < loops.size(); ++loop) {
        const auto& vertices = loops[loop];
        if (vertices.size() < 3)
            return false;
        std::vector<std::pair<double, double>> flat;
        flat.reserve(vertices.size());
        for (const OvbCoord3& vertex : vertices) {
            const OvbVector3 offset = vertex - x;
            double along = u % offset;
            double across = w % offset;
            // A vertex exactly on the ray is moved to one side, so that both ends of each edge
            // have a definite side. A vertex that coincides with `x` counts as inside at once.
            if (across == 0) {
                if (along == 0)
                    return true;
                across = 0.01;
            }
            flat.emplace_back(along, across);
        }
        int crossings = 0;
        for (std::size_t i = 0; i < flat.size(); ++i) {
            const auto [x0, y0] = flat[i];
            const auto [x1, y1] = flat[(i + 1) % flat.size()];
            // The ends lie on different sides, so y1 - y0 is not zero. A square with the flat
            // corners (-3, -4), (7, -4), (7, 6) and (-3, 6) is crossed ahead once, at 7: odd, so
            // `x` is inside.
            if ((y0 > 0) != (y1 > 0) && x0 + (x1 - x0) * (-y0 / (y1 - y0)) > 0)
                ++crossings;
        }
        const bool outline = loop == 0;
        if (outline ? crossings % 2 == 0 : crossings % 2 == 1)
            return false;
    }
    return true;
}

/// glFrustum as a row-vector matrix.
OvbMatrix4 Frustum(double left, double right, double bottom, double top, double zNear, double zFar) {
    OvbMatrix4 m;
    m.SetZero();
    m.Value(0, 0) = 2 * zNear / (right - left);
    m.Value(1, 1) = 2 * zNear / (top - bottom);
    m.Value(2, 0) = (right + left) / (right - left);
    m.Value(2, 1) = (top + bottom) / (top - bottom);
    m.Value(2, 2) = -(zFar + zNear) / (zFar - zNear);
    m.Value(2, 3) = -1;
    m.Value(3, 2) = -2 * zFar * zNear / (zFar - zNear);
    return m;
}

} // namespace

// The speed at which a vertical throw tops out at m_maxHeight, from v² = 2gh: 1000 mm gives about
// 4429 mm/s.
double OvuParabolaPick::GetInitialVelocity() const {
    return std::sqrt(2 * kGravity * m_maxHeight);
}

OvbCoord3 OvuParabolaPick::MovePointCalc(const OvbCoord3& position, const OvbVector3& velocity, double time,
                                         const OvbVector3& gravity) {
    return position + velocity * time + gravity * (kHalfGravity * time * time);
}

OvuParabolaPick::CollisionType OvuParabolaPick::SearchPickPoint(OvbCoord3& point) {
    const OvbMatrix4 files = OvmFilesManager::GetInstance().GetFirstDrawnFilesMatrix();
    const OvbMatrix4 filesInverse = Inverse(files);
    const OvbCoord3 start = m_initialPos * filesInverse;
    const OvbVector3 direction = m_initialDir * filesInverse;
    m_collisionPoint = {};
    const Result result = SearchPickPointImpl(start, direction, {0, 0, -1});
    m_collisionPoint = result.point * Inverse(filesInverse);
    point = m_collisionPoint;
    return result.type;
}

OvuParabolaPick::Result OvuParabolaPick::SearchPickPointImpl(const OvbCoord3& start, const OvbVector3& direction,
                                                             const OvbVector3& gravity) {
    m_collisionTime = 0;
    const OvbVector3 velocity = direction * GetInitialVelocity();
    const Result cloud = SearchPickPointForPointCloud(start, velocity, gravity);
    const Result plane = SearchPickPointForPrimitive(start, direction, gravity);
    if (cloud.type == kHit || plane.type == kHit) {
        // On equal times the cloud wins. Its time is the start of the chord that hit, so a cloud
        // hit in the chord from 0.50 s to 0.51 s also comes before a plane at 0.505 s.
        const Result& hit = cloud.type != kHit || (plane.type == kHit && cloud.time > plane.time) ? plane : cloud;
        m_collisionTime = hit.time;
        return hit;
    }
    // Solves start.z + vz·t - g/2·t² = floor; the larger root is the crossing on the way down. A
    // horizontal throw from 1000 mm above the floor has disc = 19613300 and lands after about 0.45
    // s.
    const double disc = velocity.z() * velocity.z() - (m_floorHeight - start.z()) * kFourHalfGravity;
    // A floor above the apex is never reached: the time then is -1, as callers have it.
    const double time = disc >= 0 ? (std::sqrt(disc) + velocity.z()) / kGravity : -1;
    m_collisionTime = time;
    return {kFloor, time, MovePointCalc(start, velocity, time, gravity)};
}

OvuParabolaPick::Result OvuParabolaPick::SearchPickPointForPointCloud(const OvbCoord3& start,
                                                                      const OvbVector3& velocity,
                                                                      const OvbVector3& gravity) const {
    wql::WqmPointCloud* cloud = nullptr;
    OvbMatrix4 matrix;
    if (!OvmFilesManager::GetInstance().GetFirstDrawnKernelPointCloud(cloud, matrix) || !cloud)
        return {};
    // The walk ends once the arc is deep enough below the floor; with a speed or start that is not a number it
    // would never get there.
    const double lowest = m_floorHeight - m_limitSearch;
    const double disc = velocity.z() * velocity.z() - (lowest - start.z()) * kFourHalfGravity;
    if (!std::isfinite(disc) || disc < 0 || !(m_interval > 0))
        return {};
    const double endTime = (std::sqrt(disc) + velocity.z()) / kGravity;
    if (!(endTime / m_interval < kMaxLineSteps * 100))
        return {};
    const double apexTime = velocity.z() / kGravity;
    const NearestCellFinder finder(*cloud, matrix, m_maxCellSize);
    for (int step = 1;; ++step) {
        const double time = step * m_interval;
        const OvbCoord3 to = MovePointCalc(start, velocity, time, gravity);
        // The chord that crosses the lowest height ends the walk without being searched. The time
        // limit is a second stop.
        if (to.z() <= lowest || time > endTime + m_interval)
            return {};
        const double fromTime = time - m_interval;
        // Only chords that begin after the apex are searched, since a body lands while falling.
        // With the apex at 0.5 s and an interval of 0.2 s, the first is the one from 0.6 s; the
        // one from 0.4 s, which holds the apex, is passed over.
        if (fromTime <= apexTime)
            continue;
        const OvbCoord3 from = MovePointCalc(start, velocity, fromTime, gravity);
        OvbCoord3 found;
        if (!finder.Find(from, to, found))
            continue;
        OvbVector3 along = to - from;
        along.Normalize();
        return {kHit, fromTime, from + along * (along % (found - from))};
    }
}

OvuParabolaPick::Result OvuParabolaPick::SearchPickPointForPrimitive(const OvbCoord3& start,
                                                                     const OvbVector3& direction,
                                                                     const OvbVector3& gravity) const {
    const double speed = GetInitialVelocity();
    const OvbVector3 velocity = direction * speed;
    const double disc = velocity.z() * velocity.z() - (m_floorHeight - start.z() - m_limitSearch) * kFourHalfGravity;
    const double endTime = disc >= 0 ? (std::sqrt(disc) + velocity.z()) / kGravity : -1;
    if (!(endTime >= 0) || !std::isfinite(endTime))
        return {};
    const double apexTime = velocity.z() / kGravity;
    const OvbCoord3 apex = MovePointCalc(start, velocity, apexTime, gravity);
    // The drop from the apex to the lowest height searched. At zero the near and far planes of the
    // frustum would coincide, and their difference is a divisor.
    const double fall = kHalfGravity * (endTime - apexTime) * (endTime - apexTime);
    if (fall == 0)
        return {};
    OvbVector3 ahead(direction.x(), direction.y(), 0);
    if (ahead.LengthSQ() == 0)
        ahead = {1, 0, 0}; // a vertical throw: any horizontal axis spans its plane
    ahead.Normalize();
    // The horizontal way from the apex to the end of the search, negative because it serves as the
    // left bound. The root is the horizontal share of the speed if `direction` has unit length;
    // the max keeps a z slightly over 1 from yielding NaN.
    const double reach =
        -(std::sqrt(std::max(1 - direction.z() * direction.z(), 0.0)) * speed * (endTime - apexTime)) - kWedgeMargin;

    // The wedge looks down from `fall` above the apex, with its x axis along the throw.
    OvbMatrix4 frame;
    const OvbVector3 side(-ahead.y(), ahead.x(), 0);
    for (int axis = 0; axis < 3; ++axis) {
        frame.Value(0, axis) = ahead[axis];
        frame.Value(1, axis) = side[axis];
        frame.Value(2, axis) = axis == 2 ? 1 : 0;
        frame.Value(3, axis) = apex[axis] + (axis == 2 ? fall : 0);
    }
    // Near plane at the apex, far plane at the lowest height. The arc stays inside: a quarter of
    // the way down it is about half of `reach` from the apex, while the wedge there extends 1.25
    // times `reach` to each side.
    const OvbMatrix4 projection = Frustum(reach, -reach, -kWedgeMargin, kWedgeMargin, fall, 2 * fall);

    // Starting with endTime drops planes met after the search ends, and each hit lowers the limit
    // for the next.
    Result best{kNone, endTime, {}};
    const OvbMatrix4 filesInverse = Inverse(OvmFilesManager::GetInstance().GetFirstDrawnFilesMatrix());
    OvmPrimitiveModelEnumeratorRAII models(&OvmFilesManager::GetInstance().GetPrimitiveModelEnumerator());
    while (models.IsValid() && models.FindNextPrimitiveModel()) {
        if (models.GetSystemType() != OvmPrimitiveModel::SYSTEM_PLANE)
            continue;
        const OvbMatrix4 toSearch = models.GetInstanceMatrix() * filesInverse;
        const OvbMatrix4 toModel = Inverse(toSearch);
        const OvbMatrix4 eyeToModel = frame * toModel;
        std::vector<OvbPlane> planes;
        OvbCoord3 eye;
        OvuOctreeUtil::CalcCullingPlaneFromViewVolume(eyeToModel, reach, -reach, -kWedgeMargin, kWedgeMargin, fall,
                                                      2 * fall, false, planes, eye);
        auto walk = models.GetOctreeEnumerator(Inverse(eyeToModel) * projection, planes, eye, true, false);
        walk.EnableVisibleCheck();
        const OvbCoord3 modelStart = start * toModel;
        const OvbVector3 modelDirection = direction * toModel;
        const OvuPrimitiveModelOctreeCreator::Octree::NodeData* datum = nullptr;
        for (double area = 0; walk.GetNext(datum, area);) {
            const auto* plane = dynamic_cast<const PlaneData*>(datum->element);
            if (!plane)
                continue;
            const OvbVector3& n = plane->GetNormal();
            const auto& loops = plane->GetAllPointArray();
            // A plane without an outline has no point to place it by.
            if (std::abs(n.z()) < kMinPlaneSlope || loops.empty() || loops[0].empty())
                continue;
            // The plane is n·p + d = 0. Divided by n.z, `s` is the start's height above it along z
            // and `vn` the initial rate at which that height grows, whichever way the normal
            // points. A horizontal throw 1000 mm above a level plane has s = 1000 and vn = 0,
            // which gives about 0.45 s.
            const double d = -(n % (loops[0][0] - OvbCoord3()));
            const double vn = speed * (n % modelDirection) / n.z();
            const double s = ((n % (modelStart - OvbCoord3())) + d) / n.z();
            const double planeDisc = vn * vn + kFourHalfGravity * s;
            if (planeDisc < 0)
                continue;
            const double time = (vn + std::sqrt(planeDisc)) / kGravity;
            if (!(time > 0 && time < best.time))
                continue;
            const OvbCoord3 onPlane =
                modelStart + modelDirection * (speed * time) + gravity * (kHalfGravity * time * time);
            if (!IsInsideLoops(onPlane, n, loops))
                continue;
            best = {kHit, time, MovePointCalc(start, velocity, time, gravity)};
        }
    }
    // Without a hit `best` still holds endTime, which must not pass for a result.
    return best.type == kHit ? best : Result{};
}

const std::vector<OvbCoord3>& OvuParabolaPick::GetLinePoints() {
    GetLinePointsImpl(m_interval);
    return m_linePoints;
}

const std::vector<OvbCoord3>& OvuParabolaPick::GetLinePoints(int steps) {
    if (steps < 1) {
        m_linePoints.clear();
        return m_linePoints;
    }
    // Aims at steps + 1 points: 4 steps over 1 s give the start, 0.25, 0.5 and 0.75 s, and the
    // end. A collision time of 0 gives just the two ends.
    GetLinePointsImpl(m_collisionTime / steps);
    return m_linePoints;
}

void OvuParabolaPick::GetLinePointsImpl(double step) {
    m_linePoints.clear();
    m_linePoints.push_back(m_initialPos);
    const OvbVector3 gravity = OvbVector3(0, 0, -1) * OvmFilesManager::GetInstance().GetFirstDrawnFilesMatrix();
    const double speed = GetInitialVelocity();
    // Before a result, or for one behind the start, the arc is its two ends.
    if (step > 0 && m_collisionTime / step < kMaxLineSteps)
        for (int i = 1; i * step < m_collisionTime - 0.1 * step; ++i) {
            const double time = i * step;
            m_linePoints.push_back(m_initialPos + m_initialDir * (speed * time) +
                                   gravity * (kHalfGravity * time * time));
        }
    // The found point is added as it is, because a cloud hit lies on a chord and not at the arc's
    // position for m_collisionTime.
    m_linePoints.push_back(m_collisionPoint);
}

} // namespace ovbase
