/*
 * Finds single points or height limits while a traversal offers clouds, node boxes and points. The
 * point finders drop nodes by their transformed box first and test the rest point by point, and
 * VisitPoint keeps the best point so far, which narrows what later ones can still offer. The
 * change callbacks must come before the boxes and points they apply to, since the layer table and
 * the matrices set there are used by the later tests. One finder looks at cloud boxes alone and
 * gives a rough answer without reading points.
 */
#include "spatial/PointFinders.h"

#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmPointCloud.h"

#include <algorithm>
#include <cmath>

namespace ovbase::finders {
namespace {

constexpr double kBehindEye = -1e-5;
constexpr double kBehindEyeDepth = -1000;
/// Pixels beyond this are as good as infinitely far; the clamp keeps the integer casts defined.
constexpr double kPixelLimit = 1e9;
/// What `DepthDifference` gives for a point outside the square or the depth range. It is no std::optional, which
/// would cost a stall for each of the many points tested.
constexpr double kMissed = -1;

// A point without a layer, or files without a visibility table, count as visible.
bool IsHidden(const unsigned char* visible, const unsigned char* layer) {
    return visible && layer && visible[*layer] == 0;
}

bool IsAffine(const OvbMatrix4& m) {
    return m.Value(0, 3) == 0 && m.Value(1, 3) == 0 && m.Value(2, 3) == 0 && m.Value(3, 3) == 1;
}

/// A point by a matrix whose last column is (0, 0, 0, 1): no homogeneous divide.
OvbCoord3 MultiplyAffine(const float position[3], const OvbMatrix4& m) {
    const double x = position[0], y = position[1], z = position[2];
    const auto column = [&](int c) {
        return x * m.Value(0, c) + y * m.Value(1, c) + z * m.Value(2, c) + m.Value(3, c);
    };
    return {column(0), column(1), column(2)};
}

/// The eight corners of a node box, each carried by `matrix`, and their extent.
struct PlacedBox {
    double low[3] = {INFINITY, INFINITY, INFINITY};
    double high[3] = {-INFINITY, -INFINITY, -INFINITY};
};

// The result is an axis-aligned box around the moved one, so with a rotation it can be larger than
// the node itself. The bits of `corner` pick the side: 5 is binary 101, so box[1] for x and z and
// box[0] for y.
PlacedBox Place(const float box[2][3], const OvbMatrix4& matrix) {
    PlacedBox placed;
    for (int corner = 0; corner < 8; ++corner) {
        const OvbCoord3 p =
            OvbCoord3(box[corner & 4 ? 1 : 0][0], box[corner & 2 ? 1 : 0][1], box[corner & 1 ? 1 : 0][2]) * matrix;
        for (int axis = 0; axis < 3; ++axis) {
            placed.low[axis] = std::min(placed.low[axis], p[axis]);
            placed.high[axis] = std::max(placed.high[axis], p[axis]);
        }
    }
    return placed;
}

} // namespace

OvbCoord3 PointPlacer::Apply(const OvmPointCloud* cloud, const float position[3]) {
    // The matrix is read again only when the cloud pointer changes, so a cloud's matrix must stay
    // as it is during a search.
    if (cloud != m_cloud) {
        m_cloud = cloud;
        m_matrix = cloud->GetMatrix();
        m_affine = IsAffine(m_matrix);
    }
    return m_affine ? MultiplyAffine(position, m_matrix) : OvbCoord3(position) * m_matrix;
}

// The square includes its edges: pixel 100 with a half of 5 covers 95 to 105, eleven pixels.
PointFinder::PointFinder(const OvvDrawMethodManagerViewInfo& view, const OvvClipPlanes& clipPlanes, double drawScale,
                         const double input[3], ScreenPoint pixel, int halfSquare, double depthTolerance)
    : m_view(view),
      m_clipPlanes(clipPlanes),
      m_drawScale(drawScale),
      m_depthTolerance(depthTolerance),
      m_square{pixel.x - halfSquare, pixel.y - halfSquare, pixel.x + halfSquare, pixel.y + halfSquare},
      m_width(view.GetViewportRight() - view.GetViewportLeft()),
      m_height(view.GetViewportBottom() - view.GetViewportTop()) {
    const OvbCoord3 scaled(input[0] * drawScale, input[1] * drawScale, input[2] * drawScale);
    // Depth is mapped from -1..1 to 0..1, the range in which CheckNodeBox and DepthDifference
    // compare; the tolerance is in the same unit.
    m_pickDepth = ((scaled * view.GetModelviewProjectionMatrix()).z() + 1) * 0.5;
}

void PointFinder::OnFilesChanged(const OvmFiles* files) {
    m_layerVisible = files ? files->GetPointCloudLayerVisibleArray() : nullptr;
}

void PointFinder::OnPointCloudChanged(const OvmPointCloud* cloud) {
    m_total = cloud->GetTotalMatrix();
    const OvbMatrix4 scale = OvbMatrix4().Scale(m_drawScale);
    m_toScreen = m_total * scale * m_view.GetModelviewProjectionMatrix();
    m_toScreenAffine = IsAffine(m_toScreen);
    m_toEye = m_total * scale * m_view.GetModelviewMatrix();
}

int PointFinder::PixelX(double deviceX) const {
    return static_cast<int>(std::clamp((deviceX + 1) * m_width * 0.5, -kPixelLimit, kPixelLimit));
}

int PointFinder::PixelY(double deviceY) const {
    // Device y points up and pixel y down: with a height of 600, 1 gives 0, 0 gives 300 and -1
    // gives 600.
    return static_cast<int>(std::clamp(m_height * 0.5 - m_height * deviceY * 0.5, -kPixelLimit, kPixelLimit));
}

std::pair<int, int> PointFinder::ToPixel(const OvbCoord3& device) const {
    return {PixelX(device.x()), PixelY(device.y())};
}

// Never takes a node whole, because a box that meets the square may still hold points outside it.
// It uses the matrices set by OnPointCloudChanged, so that call must have been made for the same
// cloud.
int PointFinder::CheckNodeBox(const OvmPointCloud* cloud, const float box[2][3]) {
    const bool perspective = m_view.GetProjection() != OvvDrawMethodManagerViewInfo::Projection::Parallel;
    int sx0 = INT32_MAX, sx1 = INT32_MIN, sy0 = INT32_MAX, sy1 = INT32_MIN;
    double d0 = INFINITY, d1 = -INFINITY;
    bool aroundEye = false;
    double low[3], high[3];
    for (int axis = 0; axis < 3; ++axis) {
        low[axis] = std::min(box[0][axis], box[1][axis]);
        high[axis] = std::max(box[0][axis], box[1][axis]);
    }
    for (int corner = 0; corner < 8; ++corner) {
        const OvbCoord3 c(corner & 4 ? high[0] : low[0], corner & 2 ? high[1] : low[1], corner & 1 ? high[2] : low[2]);
        const OvbCoord3 p = c * m_toScreen;
        double depth = (p.z() + 1) * 0.5;
        if (perspective && (c * m_toEye).z() >= kBehindEye) {
            // Projected from behind the eye a corner lands mirrored: the screen tells nothing of such a node.
            depth = kBehindEyeDepth;
            // The very low depth keeps the node from being dropped as too far away, and the screen
            // tests are skipped altogether, which leaves the far end of its depth range and the
            // clip planes to decide.
            aroundEye = true;
        }
        const auto [sx, sy] = ToPixel(p);
        sx0 = std::min(sx0, sx);
        sx1 = std::max(sx1, sx);
        sy0 = std::min(sy0, sy);
        sy1 = std::max(sy1, sy);
        d0 = std::min(d0, depth);
        d1 = std::max(d1, depth);
    }
    if (!aroundEye) {
        if (sx1 < m_square[0] || sx0 > m_square[2] || sy1 < m_square[1] || sy0 > m_square[3])
            return kSkip;
        // Whole pixels: the centres of the two squares, rounded towards zero.
        const long long cx =
            (static_cast<long long>(sx0) + sx1) / 2 - (static_cast<long long>(m_square[0]) + m_square[2]) / 2;
        const long long cy =
            (static_cast<long long>(sy0) + sy1) / 2 - (static_cast<long long>(m_square[1]) + m_square[3]) / 2;
        const double diagonals = std::hypot(double(sx1) - sx0, double(sy1) - sy0) +
                                 std::hypot(double(m_square[2]) - m_square[0], double(m_square[3]) - m_square[1]);
        if (std::hypot(static_cast<double>(cx), static_cast<double>(cy)) > diagonals / 2)
            return kSkip;
    }
    // The depth ranges must overlap: with a pick depth of 0.5 and a tolerance of 0.01, a node from
    // 0.52 to 0.6 is dropped.
    if (d0 > m_pickDepth + m_depthTolerance || d1 < m_pickDepth - m_depthTolerance)
        return kSkip;
    if (!m_clipPlanes.MayInterference(cloud->GetTotalMatrix(), box))
        return kSkip;
    return kTestEachPoint;
}

double PointFinder::DepthDifference(const float position[3]) const {
    double deviceX = 0, deviceY = 0, deviceZ = 0;
    if (m_toScreenAffine) {
        // Nearly every point tested misses the square, most of them across: each coordinate is worked out only
        // when the one before it has passed.
        const double x = position[0], y = position[1], z = position[2];
        const auto device = [&](int c) {
            return x * m_toScreen.Value(0, c) + y * m_toScreen.Value(1, c) + z * m_toScreen.Value(2, c) +
                   m_toScreen.Value(3, c);
        };
        deviceX = device(0);
        if (const int sx = PixelX(deviceX); sx < m_square[0] || sx > m_square[2])
            return kMissed;
        deviceY = device(1);
        if (const int sy = PixelY(deviceY); sy < m_square[1] || sy > m_square[3])
            return kMissed;
        deviceZ = device(2);
    } else {
        const OvbCoord3 p = OvbCoord3(position) * m_toScreen;
        const auto [sx, sy] = ToPixel(p);
        if (sx < m_square[0] || sx > m_square[2] || sy < m_square[1] || sy > m_square[3])
            return kMissed;
        deviceZ = p.z();
    }
    // Never negative, so a hit cannot be mistaken for kMissed; the negated test also turns a NaN
    // into a miss.
    const double difference = std::abs(m_pickDepth - (deviceZ + 1) * 0.5);
    if (!(difference <= m_depthTolerance))
        return kMissed;
    return difference;
}

int PointFinder::CheckPointPosition(const OvmPointCloud*, const float position[3]) {
    // Equal differences pass, here and in VisitPoint, so of several equal points the last one
    // visited is kept. The layer and the clip planes are not looked at here; VisitPoint checks
    // them.
    const double difference = DepthDifference(position);
    return difference != kMissed && !(m_found && difference > m_bestDifference) ? kTake : kSkip;
}

void PointFinder::VisitPoint(const OvmPointCloud*, const float position[3], const float*, const unsigned char*,
                             const unsigned char* layer, const std::uint16_t*) {
    if (IsHidden(m_layerVisible, layer))
        return;
    const double difference = DepthDifference(position);
    // The clip test comes before the best difference is lowered; a clipped point would otherwise
    // shut out visible ones that are a little farther off.
    if (difference == kMissed || !m_clipPlanes.IsInterference(m_total, position))
        return;
    if (m_found && difference > m_bestDifference)
        return;
    m_found = true;
    m_bestDifference = difference;
    // m_total leaves out the draw scale, so the result is in the same units as the constructor's
    // `input`.
    m_foundPosition = OvbCoord3(position) * m_total;
}

VerticalNearestPointFinder::VerticalNearestPointFinder(const double input[3],
                                                       OvuFind3DPoint::FindVertical_SearchDirection direction,
                                                       double side, double gap)
    : m_minX(input[0] - side / 2),
      m_maxX(input[0] + side / 2),
      m_minY(input[1] - side / 2),
      m_maxY(input[1] + side / 2),
      m_upper(input[2] + gap),
      m_lower(input[2] - gap),
      m_direction(direction) {
    // Starts at the far end of the search, so that the first point in range beats it. With z = 100
    // and a gap of 5, an upward search counts points above 105, and the window then shrinks down
    // to the best so far.
    m_best = {input[0], input[1],
              direction == OvuFind3DPoint::kUpwards ? std::numeric_limits<double>::max()
                                                    : std::numeric_limits<double>::lowest()};
}

void VerticalNearestPointFinder::OnFilesChanged(const OvmFiles* files) {
    m_layerVisible = files ? files->GetPointCloudLayerVisibleArray() : nullptr;
}

int VerticalNearestPointFinder::CheckNodeBox(const OvmPointCloud* cloud, const float box[2][3]) {
    const PlacedBox placed = Place(box, cloud->GetMatrix());
    if (placed.high[0] < m_minX || placed.low[0] > m_maxX || placed.high[1] < m_minY || placed.low[1] > m_maxY)
        return kSkip;
    // The heights still of interest lie between the gap and the best point so far. For a direction
    // other than up or down no node is dropped by height, and VisitPoint then counts no point.
    double low = 0, high = 0;
    if (m_direction == OvuFind3DPoint::kUpwards) {
        low = m_upper;
        high = m_best.z();
    } else if (m_direction == OvuFind3DPoint::kDownwards) {
        low = m_best.z();
        high = m_lower;
    }
    if ((m_direction == OvuFind3DPoint::kUpwards || m_direction == OvuFind3DPoint::kDownwards) &&
        (placed.low[2] > high || placed.high[2] < low))
        return kSkip;
    if (!(placed.low[0] > m_minX && placed.high[0] < m_maxX && placed.low[1] > m_minY && placed.high[1] < m_maxY))
        return kTestEachPoint;
    // A node may be taken whole, as VisitPoint compares each point again with the best, which can
    // have moved since this test.
    return placed.low[2] > low && placed.high[2] < high ? kTake : kTestEachPoint;
}

void VerticalNearestPointFinder::VisitPoint(const OvmPointCloud* cloud, const float position[3], const float*,
                                            const unsigned char*, const unsigned char* layer, const std::uint16_t*) {
    if (IsHidden(m_layerVisible, layer))
        return;
    const OvbCoord3 p = m_place.Apply(cloud, position);
    if (!(m_minX < p.x() && p.x() < m_maxX && m_minY < p.y() && p.y() < m_maxY))
        return;
    const bool counts = m_direction == OvuFind3DPoint::kUpwards     ? m_upper < p.z() && p.z() < m_best.z()
                        : m_direction == OvuFind3DPoint::kDownwards ? m_best.z() < p.z() && p.z() < m_lower
                                                                    : false;
    if (!counts)
        return;
    m_best = p;
    m_found = true;
}

GridCellAnswer RectangleFinder::CheckGridPointCloudRect(int, double minX, double minY, double maxX, double maxY) {
    if (!MeetsRectangle(minX, minY, maxX, maxY))
        return {GridVisitCheckResult::kOutside, GridVisitAccessRequest::kFinerElseTile};
    return {StrictlyInside(minX, minY, maxX, maxY) ? GridVisitCheckResult::kInside : GridVisitCheckResult::kPartly,
            GridVisitAccessRequest::kFinerElseTile};
}

// Uses the cloud's box alone, so a cloud that just touches the rectangle gives its full height
// range: with a box from 0 to 3000, both ends count even if the points in the rectangle lie
// between 1000 and 1200. Every path returns -1; the results gather in `lowest` and `highest` over
// the clouds offered.
int MinMaxRoughHeightFinder::CheckPointCloud(const OvmPointCloud* cloud) {
    if (!cloud) {
        LogError();
        return -1;
    }
    double box[2][3];
    if (!cloud->GetMMBoxTransformedWithMatrix(box, false)) {
        LogError();
        return -1;
    }
    if (MeetsRectangle(std::min(box[0][0], box[1][0]), std::min(box[0][1], box[1][1]), std::max(box[0][0], box[1][0]),
                       std::max(box[0][1], box[1][1]))) {
        lowest = std::min({lowest, box[0][2], box[1][2]});
        highest = std::max({highest, box[0][2], box[1][2]});
    }
    return -1;
}

void MinMaxHeightPointFinder::OnFilesChanged(const OvmFiles* files) {
    m_layerVisible = files ? files->GetPointCloudLayerVisibleArray() : nullptr;
}

int MinMaxHeightPointFinder::CheckNodeBox(const OvmPointCloud* cloud, const float box[2][3]) {
    const PlacedBox placed = Place(box, cloud->GetMatrix());
    // A node strictly between the two heights found can improve neither: with 100 and 500 found,
    // one from 150 to 400 is dropped and one from 150 to 600 stays.
    if (placed.low[2] > lowest && placed.high[2] < highest)
        return kSkip;
    // The floor limits just the lowest point and the ceiling just the highest, so a node above the
    // ceiling can still supply the lowest. Once lowest < highest < ceiling holds it no longer can,
    // and the same goes the other way round for the floor.
    const bool bothFound =
        lowest < std::numeric_limits<double>::max() && highest > std::numeric_limits<double>::lowest();
    if (bothFound && lowest < highest && m_floor < m_ceiling && (placed.low[2] > m_ceiling || placed.high[2] < m_floor))
        return kSkip;
    if (!MeetsRectangle(placed.low[0], placed.low[1], placed.high[0], placed.high[1]))
        return kSkip;
    // Even inside the rectangle each point is tested by its position: most cannot beat what was found.
    return kTestEachPoint;
}

int MinMaxHeightPointFinder::CheckPointPosition(const OvmPointCloud* cloud, const float position[3]) {
    const OvbCoord3 p = m_place.Apply(cloud, position);
    if (!(m_minX <= p.x() && p.x() <= m_maxX && m_minY <= p.y() && p.y() <= m_maxY))
        return kSkip;
    const bool lower = p.z() < lowest && p.z() > m_floor;
    const bool higher = p.z() > highest && p.z() < m_ceiling;
    return lower || higher ? kTake : kSkip;
}

void MinMaxHeightPointFinder::VisitPoint(const OvmPointCloud* cloud, const float position[3], const float*,
                                         const unsigned char*, const unsigned char* layer, const std::uint16_t*) {
    if (!cloud) {
        LogError();
        return;
    }
    if (IsHidden(m_layerVisible, layer))
        return;
    const OvbCoord3 p = m_place.Apply(cloud, position);
    if (!(m_minX <= p.x() && p.x() <= m_maxX && m_minY <= p.y() && p.y() <= m_maxY))
        return;
    // Two separate tests, since one point may be both: a first point at 300, within both limits,
    // sets `lowest` and `highest` to 300.
    if (p.z() < lowest && p.z() > m_floor) {
        lowest = p.z();
        lowestPoint = p;
    }
    if (p.z() > highest && p.z() < m_ceiling) {
        highest = p.z();
        highestPoint = p;
    }
}

} // namespace ovbase::finders
