/*
 * Turns points in scanning order into a chain of planar segments, each with a record and a polar
 * grid of nearest and farthest radii. Segment checks the input and then runs the two phases of one
 * Segmenter. BuildChain fits planes to windows near both ends of the scan, extends each to a run
 * of positions near its plane, and splits the gap between them until it is covered. MakeRecords
 * then picks one sensor position per segment by comparing its candidates with those of its
 * neighbours, so the chain has to be complete first. An empty result stands for refused input or
 * too short a chain.
 */
#include "spatial/TrajectorySegmentation.h"

#include "jtns/JtEigen.h"
#include "jtns/JtMultiPointCEx.h"
#include "platform/Parallel.h"
#include "wql/WqmPointCloud.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <list>
#include <mutex>
#include <numbers>
#include <optional>

namespace ovbase::trajectory {
namespace {

using Vec = std::array<double, 3>;
using Trajectory = OvmDepthLineTrajectory;

constexpr double kPi = std::numbers::pi;
// Starting near value of a grid cell whose far value starts at 0. The first radius replaces both
// through min and max, so a cell with near greater than far has received no point.
constexpr float kEmptyNear = std::numeric_limits<float>::max();
// Below this, a direction counts as lying in the segment's plane and is not divided by its part
// along the normal.
constexpr double kParallelLimit = 1e-12;
/// Cells of a window's vote raster beyond which the raster is coarsened, so that a window of scattered points cannot
/// ask for memory without bound.
constexpr double kMaxVoteCells = 1 << 22;
/// Cells of one segment's grid (8 bytes each). The usual arguments ask for some 400 000; a grid this large comes only
/// from a pitch far below the plane tolerance or from a huge column count, and is refused before it is allocated.
constexpr std::uint64_t kMaxSegmentCells = std::uint64_t{1} << 24;

double Dot(const Vec& a, const Vec& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
Vec Sub(const Vec& a, const Vec& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
Vec AddScaled(const Vec& a, const Vec& b, double s) {
    return {a[0] + s * b[0], a[1] + s * b[1], a[2] + s * b[2]};
}
// The squared length, without a root. That is enough for comparing distances; code that adds
// distances has to take the root first.
double Norm(const Vec& a) {
    return Dot(a, a);
}

/// A segment under construction: the plane of its window's scan lines, where the sensor may have been, and the run
/// [start, end) of scan positions near that plane.
struct Building {
    // Rows 0 and 1 span the plane and row 2 is its normal. The default axes stay in place when no
    // plane could be solved.
    std::array<Vec, 3> frame{Vec{1, 0, 0}, Vec{0, 1, 0}, Vec{0, 0, 1}};
    // Possible sensor positions in the coordinates of the points, lying in the plane through the
    // window's first point. AnalyseWindow leaves at least one.
    std::vector<Vec> candidates;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    // Lowest and highest signed height of the run's in-plane points over the plane through the
    // window's first point. Both start at 0, so axialMin <= 0 <= axialMax.
    float axialMin = 0;
    float axialMax = 0;
};

// Serves one scan: BuildChain first, then MakeRecords on the chain it returned. It keeps a
// reference to the Scan, which must outlive it.
class Segmenter {
public:
    explicit Segmenter(const Scan& scan) : m_scan(scan) {}

    std::list<Building> BuildChain();
    Trajectory::Data MakeRecords(const std::vector<Building>& chain);

private:
    /// The point at a scan position, in single precision as stored.
    std::array<float, 3> PointAt(std::uint64_t position) const {
        jtns::JtRealDef<float> p{};
        // The position itself is not checked and must be below order.size(). A failed read yields
        // the coordinate origin, so a window keeps its count of points.
        if (!m_scan.reader.GetPoint(m_scan.order[position], p))
            p = {0, 0, 0};
        return p;
    }

    static Vec Difference(const std::array<float, 3>& p, const std::array<float, 3>& origin) {
        // The subtraction happens in float and only its result is widened. Widening the operands
        // first could change the low digits of each offset.
        return {double(p[0] - origin[0]), double(p[1] - origin[1]), double(p[2] - origin[2])};
    }

    Building AnalyseWindow(std::uint64_t begin);
    void VoteCandidates(Building& segment, const std::array<float, 3>& first, const std::vector<Vec>& offsets) const;
    void FindRun(Building& segment, std::uint64_t begin, const std::array<float, 3>& first,
                 const std::vector<Vec>& offsets);
    void FillGap(std::uint64_t low, std::uint64_t high, std::list<Building>::iterator before);
    bool PassesMasks(std::uint64_t index) const;

    const Scan& m_scan;
    std::list<Building> m_chain;
    // Guards the point reader while the chain is built. It is not recursive, so AnalyseWindow
    // releases it before FindRun takes it again.
    std::mutex m_windowLock;
    // Guards insertions into m_chain while gaps are filled, and later, in MakeRecords, the grid
    // allocation and the reads of points and layers.
    std::mutex m_segmentLock;
};

// Fits a plane to the window that starts at a scan position and grows it to a run. The returned
// run contains `begin` in every case, and FillGap depends on this to make progress.
Building Segmenter::AnalyseWindow(std::uint64_t begin) {
    Building segment;
    // Windows near the end of the scan are cut short. The last one that BuildChain opens has at
    // most outlierRun points.
    const std::uint64_t count = std::min<std::uint64_t>(m_scan.windowSize, m_scan.order.size() - begin);
    std::array<float, 3> first{};
    std::vector<Vec> offsets(count);
    bool solved = false;
    double vectors[3][3];
    double values[3];
    {
        const std::scoped_lock lock(m_windowLock);
        first = PointAt(begin);
        Vec mean{};
        double covariance[3][3] = {};
        for (std::uint64_t k = 0; k < count; ++k) {
            // Offsets from the window's first point keep the sums small, which loses fewer digits
            // in the covariance than full coordinates would.
            offsets[k] = Difference(PointAt(begin + k), first);
            for (int a = 0; a < 3; ++a) {
                mean[a] += offsets[k][a];
                for (int b = 0; b < 3; ++b)
                    covariance[a][b] += offsets[k][a] * offsets[k][b];
            }
        }
        for (int a = 0; a < 3; ++a)
            mean[a] /= double(count);
        // Covariance as the mean of the products minus the product of the means.
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                covariance[a][b] = covariance[a][b] / double(count) - mean[a] * mean[b];
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < a; ++b)
                covariance[a][b] = covariance[b][a] = (covariance[a][b] + covariance[b][a]) / 2;
        // Fewer than three points define no plane. The solver is then not called, and `vectors`
        // and `values` must not be read.
        solved = count >= 3 && jtns::g_JtGetEigenvectorAndEigenvalue(covariance, vectors, values);
    }
    if (!solved) {
        // Without a plane the window still covers its own first position, which the chain needs to end.
        segment.candidates = {Vec{first[0], first[1], first[2]}};
        segment.start = begin;
        segment.end = begin + 1;
        return segment;
    }
    // Finds the eigenvalue of smallest magnitude, whose eigenvector is the direction of least
    // spread and so the plane's normal. Values (5, 0.1, 9) choose 1, (0.1, 5, 9) choose 0 and (9,
    // 5, 0.1) choose 2.
    int normal = 2;
    if (std::abs(values[1]) < std::abs(values[0]) && std::abs(values[1]) < std::abs(values[2]))
        normal = 1;
    else if (std::abs(values[2]) > std::abs(values[0]))
        normal = 0;
    std::array<Vec, 3> rows;
    for (int k = 0; k < 3; ++k)
        rows[k] = {vectors[k][0], vectors[k][1], vectors[k][2]};
    // Puts the normal into row 2, where the other methods expect it. The swap may change the
    // handedness of the frame, and VoteCandidates therefore counts both turning senses.
    std::swap(rows[normal], rows[2]);
    segment.frame = rows;

    // Voting works on this window's own data and runs without a lock, so the windows of parallel
    // gaps can vote at the same time.
    VoteCandidates(segment, first, offsets);
    FindRun(segment, begin, first, offsets);
    segment.start = std::min(segment.start, begin);
    segment.end = std::max(segment.end, begin + 1);
    return segment;
}

/// The sensor lies where the scan lines turn around it: the cells that most consecutive point pairs have on one side.
void Segmenter::VoteCandidates(Building& segment, const std::array<float, 3>& first,
                               const std::vector<Vec>& offsets) const {
    const std::size_t count = offsets.size();
    std::vector<std::array<double, 2>> flat(count);
    double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
    for (std::size_t k = 0; k < count; ++k) {
        // Window points in plane coordinates, relative to the first point. Their bounding box is
        // also the extent of the raster, so candidates are sought only there.
        flat[k] = {Dot(offsets[k], segment.frame[0]), Dot(offsets[k], segment.frame[1])};
        x0 = std::min(x0, flat[k][0]);
        x1 = std::max(x1, flat[k][0]);
        y0 = std::min(y0, flat[k][1]);
        y1 = std::max(y1, flat[k][1]);
    }
    // The coarsening is local to this window. An extent of 100000 by 100000 with cell 10 needs
    // about 10^8 cells; doubling to 80 leaves 1251 x 1251, some 1.6 million. The product is formed
    // in double, so it cannot overflow before the limit is tested.
    double cell = m_scan.cellSize;
    while ((1 + std::trunc((x1 - x0) / cell)) * (1 + std::trunc((y1 - y0) / cell)) > kMaxVoteCells)
        cell *= 2;
    const auto rows = static_cast<std::size_t>(1 + std::trunc((x1 - x0) / cell));
    const auto columns = static_cast<std::size_t>(1 + std::trunc((y1 - y0) / cell));
    std::vector<std::array<std::uint32_t, 2>> votes(rows * columns, {0, 0});
    const auto centre = [&](std::size_t i, std::size_t j) {
        return std::array<double, 2>{x0 + (double(i) + 0.5) * cell, y0 + (double(j) + 0.5) * cell};
    };
    // Positive when q lies left of the step from a to b, negative when right, and 0 on its line or
    // when a and b coincide.
    const auto cross = [](const std::array<double, 2>& a, const std::array<double, 2>& b,
                          const std::array<double, 2>& q) {
        return (b[0] - a[0]) * (q[1] - a[1]) - (b[1] - a[1]) * (q[0] - a[0]);
    };
    // A cell gets a vote when it lies on the same side of two successive steps. For points (0,0),
    // (1,0), (1,1) and centre (0.5,0.5) both products are 0.5, a left vote. Zero products give no
    // vote, so repeated points add nothing.
    for (std::size_t k = 1; k + 1 < count; ++k)
        for (std::size_t i = 0; i < rows; ++i)
            for (std::size_t j = 0; j < columns; ++j) {
                const auto q = centre(i, j);
                const double s1 = cross(flat[k - 1], flat[k], q);
                const double s2 = cross(flat[k], flat[k + 1], q);
                if (s1 > 0 && s2 > 0)
                    ++votes[i * columns + j][0];
                else if (s1 < 0 && s2 < 0)
                    ++votes[i * columns + j][1];
            }
    // The best count over both senses. The sign of the normal is arbitrary, so either sense may be
    // the one in which the scan turns.
    std::uint32_t most = 0;
    for (const auto& [left, right] : votes)
        most = std::max({most, left, right});
    const Vec origin{first[0], first[1], first[2]};
    for (std::size_t i = 0; i < rows; ++i)
        for (std::size_t j = 0; j < columns; ++j) {
            const auto& [left, right] = votes[i * columns + j];
            // Ties are all kept for MakeRecords to choose from. If no cell got a vote, every cell
            // stays, so the list is never empty.
            if (most != 0 && left != most && right != most)
                continue;
            const auto q = centre(i, j);
            segment.candidates.push_back(AddScaled(AddScaled(origin, segment.frame[0], q[0]), segment.frame[1], q[1]));
        }
}

/// Walks both ways from the window's start while points stay near its plane, and keeps their axial range.
void Segmenter::FindRun(Building& segment, std::uint64_t begin, const std::array<float, 3>& first,
                        const std::vector<Vec>& offsets) {
    const std::scoped_lock lock(m_windowLock);
    // Signed distance from the plane through the window's first point. Offsets already read for
    // the window are reused; other positions go to the reader.
    const auto height = [&](std::uint64_t position) {
        const Vec v = position >= begin && position - begin < offsets.size() ? offsets[position - begin]
                                                                             : Difference(PointAt(position), first);
        return Dot(v, segment.frame[2]);
    };
    double low = 0, high = 0;
    // Returns the last position in the plane, not the one where it stopped, so trailing outliers
    // stay outside the run. With outlierRun 3, three successive points off the plane are stepped
    // over and the fourth ends the walk. Positions are signed because the backward walk ends at
    // -1.
    const auto walk = [&](std::int64_t from, std::int64_t to, std::int64_t step) {
        std::int64_t lastInPlane = from;
        std::size_t outliers = 0;
        for (std::int64_t position = from; position != to; position += step) {
            const double h = height(static_cast<std::uint64_t>(position));
            if (std::abs(h) > m_scan.planeTolerance) {
                if (++outliers > m_scan.outlierRun)
                    break;
                continue;
            }
            outliers = 0;
            lastInPlane = position;
            low = std::min(low, h);
            high = std::max(high, h);
        }
        return lastInPlane;
    };
    // Both walks widen the same low and high. The second result is a position inside the run, and
    // adding 1 makes the end exclusive.
    segment.start = static_cast<std::uint64_t>(walk(std::int64_t(begin), -1, -1));
    segment.end = static_cast<std::uint64_t>(walk(std::int64_t(begin), std::int64_t(m_scan.order.size()), 1)) + 1;
    segment.axialMin = static_cast<float>(low);
    segment.axialMax = static_cast<float>(high);
}

// Covers [low, high), which must not be empty, and inserts the new segments ahead of `before`. The
// middle lies in the gap and the window's run contains it, so each remaining gap is strictly
// smaller and the recursion ends.
void Segmenter::FillGap(std::uint64_t low, std::uint64_t high, std::list<Building>::iterator before) {
    const std::uint64_t middle = (low + high) / 2;
    Building segment = AnalyseWindow(middle);
    const std::uint64_t start = segment.start, end = segment.end;
    std::list<Building>::iterator placed;
    {
        const std::scoped_lock lock(m_segmentLock);
        // List insertion leaves other iterators valid, so parallel branches can keep `placed` and
        // `before` while the list grows. A vector would not allow this.
        placed = m_chain.insert(before, std::move(segment));
    }
    // For the gap [100, 200) the window opens at 150. A run of [140, 170) leaves [100, 140),
    // placed ahead of the new segment, and [170, 200), placed after it, which keeps the chain in
    // scanning order.
    const bool left = low < start, right = end < high;
    if (left && right)
        platform::ParallelFor(
            2, [&](std::size_t side) { side == 0 ? FillGap(low, start, placed) : FillGap(end, high, before); }, 2);
    else if (left)
        FillGap(low, start, placed);
    else if (right)
        FillGap(end, high, before);
}

std::list<Building> Segmenter::BuildChain() {
    const std::uint64_t reach = m_scan.outlierRun;
    const std::uint64_t total = m_scan.order.size();
    // Starting outlierRun positions in lets the walk towards the near end see every position. With
    // outlierRun 5 it starts at 5, and the five positions 4 to 0 cannot exceed the allowed
    // outliers. The same holds at the far end.
    m_chain.push_back(AnalyseWindow(reach));
    m_chain.push_back(AnalyseWindow(total - reach));
    const std::uint64_t firstEnd = m_chain.front().end, secondStart = m_chain.back().start;
    // When the two runs already meet or overlap there is no gap, and the chain keeps just these
    // two segments.
    if (secondStart > firstEnd)
        FillGap(firstEnd, secondStart, std::prev(m_chain.end()));
    return std::move(m_chain);
}

// Takes a point index, not a scan position. A null mask excludes nothing, and without masks the
// layer is not read at all. A point whose layer cannot be read is judged as layer 0.
bool Segmenter::PassesMasks(std::uint64_t index) const {
    if (!m_scan.visibleLayers && !m_scan.pickableLayers)
        return true;
    std::uint8_t layer = 0;
    if (!m_scan.cloud.GetLayer(index, layer))
        layer = 0;
    return (!m_scan.visibleLayers || m_scan.visibleLayers[layer]) &&
           (!m_scan.pickableLayers || m_scan.pickableLayers[layer]);
}

/// The pair of candidates of two segments nearest to each other; the first found wins a tie.
std::pair<Vec, Vec> NearestPair(const std::vector<Vec>& own, const std::vector<Vec>& other) {
    std::pair<Vec, Vec> best{};
    double bestNorm = INFINITY;
    for (const Vec& a : own)
        for (const Vec& b : other)
            if (const double norm = Norm(Sub(b, a)); norm < bestNorm) {
                bestNorm = norm;
                best = {a, b};
            }
    return best;
}

// The first of equally near candidates wins. An empty list would give the zero vector.
Vec Nearest(const Vec& a, const std::vector<Vec>& candidates) {
    Vec best{};
    double bestNorm = INFINITY;
    for (const Vec& b : candidates)
        if (const double norm = Norm(Sub(b, a)); norm < bestNorm) {
            bestNorm = norm;
            best = b;
        }
    return best;
}

// Needs at least two segments, because the end segments look at a neighbour. Results keep the
// order of the chain.
Trajectory::Data Segmenter::MakeRecords(const std::vector<Building>& chain) {
    const std::size_t count = chain.size();
    const auto columns = static_cast<std::size_t>(m_scan.columns);
    const auto pitch = static_cast<float>(m_scan.pitch);
    // Every grid size is checked before any is allocated, and one refusal empties the whole
    // result. Dividing the limit avoids an overflowing product: with 3600 columns, 4660 rows pass
    // and 4661 are refused.
    for (const Building& segment : chain) {
        const Trajectory::Segment sized({}, {}, {}, std::pair(segment.axialMin, segment.axialMax), pitch, 0.0f);
        const std::optional<std::uint64_t> rows = Trajectory::CalcRowCount(sized);
        if (!rows || (*rows > 0 && columns > kMaxSegmentCells / *rows))
            return {};
    }
    Trajectory::Data data;
    // Sized before the parallel part, so each call of `bin` writes only its own element and
    // nothing is reallocated meanwhile.
    data.first.resize(count);
    data.second.resize(count);
    const double cellAngle = 2 * kPi / double(columns);
    const auto bin = [&](std::size_t k) {
        const Building& segment = chain[k];
        Vec origin{}, direction{};
        // An end segment has one neighbour, so the closest pair of candidates gives both its
        // origin and its direction. For the last segment this direction points backwards; the
        // division by `along` below evens that out.
        if (k == 0 || k + 1 == count) {
            const auto [a, b] = NearestPair(segment.candidates, chain[k == 0 ? 1 : k - 1].candidates);
            origin = a;
            direction = Sub(b, a);
        } else {
            double bestScore = INFINITY;
            for (const Vec& a : segment.candidates) {
                const Vec p = Nearest(a, chain[k - 1].candidates);
                const Vec q = Nearest(a, chain[k + 1].candidates);
                // An inner segment takes the candidate with the shortest path from the previous
                // segment through it to the next. The roots matter: a sum of squared lengths could
                // prefer another candidate.
                if (const double score = std::sqrt(Norm(Sub(p, a))) + std::sqrt(Norm(Sub(q, a))); score < bestScore) {
                    bestScore = score;
                    origin = a;
                    direction = Sub(q, p);
                }
            }
        }
        const Vec& normal = segment.frame[2];
        const double along = Dot(direction, normal);
        // Scales the axis so that its part along the normal is 1; `t` times the axis then climbs
        // exactly `t`. With normal (0, 0, 1), direction (3, 0, -2) becomes (-1.5, 0, 1).
        const Vec axis = std::abs(along) > kParallelLimit
                             ? Vec{direction[0] / along, direction[1] / along, direction[2] / along}
                             : normal;
        const auto toFloat = [](const Vec& v) { return Trajectory::Float3{float(v[0]), float(v[1]), float(v[2])}; };
        Trajectory::Segment record(
            toFloat(origin), Trajectory::Axes(toFloat(segment.frame[0]), toFloat(segment.frame[1]), toFloat(normal)),
            toFloat(axis), std::pair(segment.axialMin, segment.axialMax), pitch, 0.0f);
        const std::uint64_t rows = Trajectory::CalcRowCount(record).value_or(0);
        // Number of rows under the plane, and so the row where t = 0 begins. An axialMin of -2.5
        // with pitch 1 gives 3.
        const auto below = static_cast<std::int64_t>(std::ceil(-(segment.axialMin * (1.0f / pitch))));
        Trajectory::Grid& grid = data.second[k];
        {
            const std::scoped_lock lock(m_segmentLock);
            grid.assign(rows, std::vector<OvmDepthData::Cell>(columns, {kEmptyNear, 0.0f}));
        }
        float farthest = 0;
        for (std::uint64_t position = segment.start; position < segment.end && rows > 0; ++position) {
            std::array<float, 3> point;
            bool passes;
            {
                const std::scoped_lock lock(m_segmentLock);
                point = PointAt(position);
                passes = PassesMasks(m_scan.order[position]);
            }
            if (!passes)
                continue;
            const Vec rel{point[0] - origin[0], point[1] - origin[1], point[2] - origin[2]};
            // The origin lies in the plane from which FindRun measured, so `t` is comparable with
            // the axial range.
            const double t = Dot(rel, normal);
            // Drops outliers inside the run that lie beyond the range. Both ends are exclusive, so
            // a segment without a solved plane, whose range is 0 to 0, bins nothing. The negated
            // form also rejects NaN.
            if (!(segment.axialMin < t && t < segment.axialMax))
                continue;
            // Subtracts the axis point at the same height. The remainder is perpendicular to the
            // normal, and its length is the distance from the sensor's path rather than from the
            // origin.
            const Vec perp = AddScaled(rel, axis, -t);
            const double radius = std::sqrt(Norm(perp));
            // A point on the axis has no angle.
            if (!(radius > 0))
                continue;
            const double angle = std::atan2(Dot(perp, segment.frame[1]), Dot(perp, segment.frame[0]));
            // Casts truncate towards zero, so without the separate negative case heights from -1
            // to 1 pitch would share a row. With `below` 3 and pitch 1, t = 0.4 goes to row 3, t =
            // -0.4 to row 2 and t = -2.2 to row 0.
            const std::int64_t row = t >= 0 ? below + static_cast<std::int64_t>(t / m_scan.pitch)
                                            : below - static_cast<std::int64_t>(-t / m_scan.pitch) - 1;
            // Rounding at the ends of the range may step just outside the grid.
            if (row < 0 || static_cast<std::uint64_t>(row) >= rows)
                continue;
            // The angle runs from -pi to pi inclusive. With 360 columns, 0.01 falls in column 180,
            // while pi itself would give 360 and is clamped to 359.
            const auto column = std::clamp<std::int64_t>(static_cast<std::int64_t>((angle + kPi) / cellAngle), 0,
                                                         std::int64_t(columns) - 1);
            auto& cell = grid[row][column];
            cell.first = std::min(cell.first, static_cast<float>(radius));
            cell.second = std::max(cell.second, static_cast<float>(radius));
            farthest = std::max(farthest, cell.second);
        }
        record.get<Trajectory::kFarthest>() = farthest;
        data.first[k] = record;
    };
    const auto threads = static_cast<std::size_t>(std::max(1, platform::ParallelThreadCount()));
    // Rounds the share per thread up: ten segments on four threads give 3.
    platform::ParallelForRanges(count, std::max<std::size_t>(1, (count + threads - 1) / threads),
                                [&](std::size_t begin, std::size_t end) {
                                    for (std::size_t k = begin; k < end; ++k)
                                        bin(k);
                                });
    return data;
}

} // namespace

// More than twice outlierRun positions are required so that the first window starts before the
// last. A column count above the cell limit could not fit even one row.
Trajectory::Data Segment(const Scan& scan) {
    if (scan.order.size() <= 2 * scan.outlierRun || scan.windowSize == 0 || scan.columns <= 0 ||
        static_cast<std::uint64_t>(scan.columns) > kMaxSegmentCells)
        return {};
    Segmenter segmenter(scan);
    std::list<Building> chain = segmenter.BuildChain();
    // Two segments mean that the runs from both ends met without a gap, as when one plane holds
    // the whole scan.
    if (chain.size() < 3)
        return {};
    // MakeRecords reaches neighbours by index, so the list is moved into a vector; moving spares
    // copying the candidate lists.
    return segmenter.MakeRecords(
        std::vector<Building>(std::make_move_iterator(chain.begin()), std::make_move_iterator(chain.end())));
}

} // namespace ovbase::trajectory
