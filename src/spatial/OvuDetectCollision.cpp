/*
 * Decides whether a body, given as points and a matrix, collides with the scans of some projects,
 * by comparing the depths that body and scan cover in the same direction. Setup and SetupEx store
 * the input, DoDetect adds an output buffer, and DoDetectEx checks it all and hands it to a Run.
 * The Run estimates the body's centre, checks the nearest trajectory segments, then the depth maps
 * from the nearest scanner outwards, and reports each hit as two points. Points and outputs are
 * kept as pointers, so they must outlive the detection. The outcome is 1 for a collision, 0 for a
 * body proven free and -1 for neither.
 */
#include "ovbase/spatial/OvuDetectCollision.h"

#include "ovbase/foundation/OvbVector3.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/OvmDepthLineTrajectory.h"
#include "ovbase/model/OvmDepthMap.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmFilesManager.h"

#include "platform/Parallel.h"
#include "platform/Process.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <numbers>
#include <optional>

namespace ovbase {
namespace {

using Cell = OvmDepthData::Cell;
using Grid = OvmDepthData::Grid;
using Trajectory = OvmDepthLineTrajectory;

constexpr double kPi = std::numbers::pi;
// Together with a farthest distance of 0 it marks an empty cell: nearest lies beyond farthest
// until the first Widen.
constexpr float kEmptyNear = std::numeric_limits<float>::max();
constexpr std::uint64_t kCentreSamples = 10000;
constexpr std::uint64_t kMinCentreSamples = 100;
/// A scan cell whose farthest distance is no more than this (mm) saw nothing.
constexpr float kSeenDistance = 0.01f;
/// A map counts as well seen while fewer than this many cells per seen cell lie in front of the body.
constexpr std::uint64_t kInFrontPerSeen = 100;
constexpr std::size_t kOutputReserve = 256;

/// The line that each refusal and the switch-off report in the log, so that a reader of the log can tell them apart
/// without a message. Hosts filter their logs by these numbers: they stay as they are when the code moves.
enum class Report : int {
    kSetupWithoutProject = 414,
    kSetupExWithoutProject = 455,
    kSwitchedOff = 541,
    kNoProjectList = 553,
    kNoInput = 563,
    kBothInputs = 567,
    kIndexRange = 577,
    kNoOutput = 583,
};

constexpr const char* kLogSource = "OvuDetectCollision";

void Log(OV_LOG_TYPE type, Report report) {
    g_OvWriteLog(type, nullptr, 0, false, kLogSource, static_cast<int>(report));
}

/// Whether detection is switched off for the life of the process; decided at the first call.
bool IsSwitchedOff() {
    // The initialiser runs once, so the switch-off is logged once and a later change of the
    // environment is not noticed. A variable that is unset and one that is empty both leave
    // detection on.
    static const bool off = [] {
        const bool skip = !platform::EnvironmentVariable("STM_SKIP_DETECT_COLLISION").value_or("").empty();
        if (skip)
            Log(OV_LOG_INFO, Report::kSwitchedOff);
        return skip;
    }();
    return off;
}

OvbVector3 ToVector(const Trajectory::Float3& v) {
    return {v[0], v[1], v[2]};
}

/// Where a sample lands in a grid: row (-1 for none), column and distance (mm). Left uninitialised when made, since
/// a body of many millions of samples would otherwise be cleared on one thread; every loop writes every slot.
struct GridHit {
    std::int32_t row;
    std::int32_t column;
    float distance;
};

// Uses new without parentheses on purpose of the type above: std::make_unique would clear the
// array.
std::unique_ptr<GridHit[]> MakeHits(std::size_t count) {
    return std::unique_ptr<GridHit[]>(new GridHit[count]);
}

void Widen(Cell& cell, float distance) {
    cell.first = std::min(cell.first, distance);
    cell.second = std::max(cell.second, distance);
}

/// Runs `body(i)` for i below `count` in equal consecutive ranges, one per thread of the default team.
template <class Body>
void ParallelStatic(std::size_t count, Body&& body) {
    // Rounding the grain up gives no more ranges than threads: 10 items on 4 threads make 3, 3, 3
    // and 1. `body` runs at the same time for different i, so it may write only what belongs to
    // its own i.
    const auto threads = static_cast<std::size_t>(std::max(1, platform::ParallelThreadCount()));
    const std::size_t grain = std::max<std::size_t>(1, (count + threads - 1) / threads);
    platform::ParallelForRanges(count, grain, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            body(i);
    });
}

/// A segment chosen for the tube check: its axial distance from the body's centre, its distance, its index.
struct SegmentChoice {
    double axial;
    double distance;
    std::size_t index;
};

} // namespace

/// One DoDetectEx: the checked setup in locals and the output.
class OvuDetectCollision::Run {
public:
    // Expects a count of at least 1 and a range within the input; DoDetectEx makes sure of both.
    Run(OvuDetectCollision& owner, const OvbMatrix4& matrix, std::uint64_t first, std::uint64_t count)
        : m_owner(owner), m_matrix(matrix), m_first(first), m_count(count) {
        m_matrixInverse = matrix;
        m_matrixInverse.Inverse();
    }

    long Execute();

private:
    // Gives the point in the body's own coordinates, not yet moved by m_matrix. Several threads
    // call it at once, which works because it only reads.
    OvbCoord3 Sample(std::uint64_t offset) const {
        const std::uint64_t index = m_first + offset;
        if (const float* points = m_owner.FloatInput())
            return OvbCoord3(points + 3 * index);
        return (*m_owner.m_coordPoints)[index];
    }

    /// Where results go: world coordinates, or the body's.
    OvbMatrix4 ResultMatrix(const OvbMatrix4& total) const {
        // Points are multiplied from the left, so the factors apply in reading order: first from
        // the scan to the world, then back through the body's matrix.
        return m_owner.m_worldCoordinates ? total : total * m_matrixInverse;
    }

    void Report(const OvbCoord3& nearest, const OvbCoord3& farthest);
    void EstimateCentre();
    std::vector<OvmFiles*> Projects() const;
    void CheckTrajectory(Trajectory& trajectory, const std::vector<SegmentChoice>& choices);
    /// 0 when the map proves the body free; else how it was seen (in front and seen cells).
    std::optional<std::pair<std::uint64_t, std::uint64_t>> CheckMap(OvmDepthMap& map, double distance, bool& proven);

    OvuDetectCollision& m_owner;
    const OvbMatrix4 m_matrix;
    OvbMatrix4 m_matrixInverse;
    const std::uint64_t m_first;
    const std::uint64_t m_count;
    // In world coordinates, unlike the samples it is made from.
    OvbCoord3 m_centre;
    // Measured in the body's own coordinates but compared with distances in the scans', so it
    // relies on matrices that keep lengths.
    double m_halfDiagonal = 0;
    // Set by the first Report and not taken back within a Run; once set, no map can declare the
    // body free.
    bool m_collided = false;
};

// Appends six floats to the vector when there is one, and otherwise fills the caller's buffer.
// Call it from one thread only, since neither output is guarded.
void OvuDetectCollision::Run::Report(const OvbCoord3& nearest, const OvbCoord3& farthest) {
    m_collided = true;
    if (std::vector<float>* out = m_owner.m_outputVector) {
        for (const OvbCoord3* point : {&nearest, &farthest})
            for (int axis = 0; axis < 3; ++axis)
                out->push_back(static_cast<float>((*point)[axis]));
        return;
    }
    // The count goes on past the capacity, so the caller learns how much room was needed: with a
    // capacity of 3, two hits write three points and leave a count of 4, which Execute turns into
    // kOverCapacity.
    std::uint64_t& count = *m_owner.m_outputCount;
    for (const OvbCoord3* point : {&nearest, &farthest}) {
        if (count < m_owner.m_outputCapacity)
            for (int axis = 0; axis < 3; ++axis)
                m_owner.m_outputPoints[3 * count + axis] = static_cast<float>((*point)[axis]);
        ++count;
    }
}

// Takes the mean and the bounding box of evenly spaced samples, so that a huge body costs no full
// pass; both are estimates.
void OvuDetectCollision::Run::EstimateCentre() {
    // The range gets its share of 10000 samples, but at least 100: 200,000 points out of 1,000,000
    // give a target of 2000 and a step of 100. A range smaller than the target is read whole, with
    // step 1.
    const std::uint64_t target =
        std::max(kMinCentreSamples, kCentreSamples * m_count / std::max<std::uint64_t>(1, m_owner.PointTotal()));
    const std::uint64_t step = std::max<std::uint64_t>(1, m_count / target);
    OvbVector3 sum;
    OvbCoord3 low(INFINITY, INFINITY, INFINITY);
    OvbCoord3 high(-INFINITY, -INFINITY, -INFINITY);
    std::uint64_t read = 0;
    for (std::uint64_t offset = 0; offset < m_count; offset += step, ++read) {
        const OvbCoord3 p = Sample(offset);
        sum += p - OvbCoord3();
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = std::min(low[axis], p[axis]);
            high[axis] = std::max(high[axis], p[axis]);
        }
    }
    // `read` is at least 1 because the range is never empty, so the division is defined.
    m_centre = (OvbCoord3() + sum / static_cast<double>(read)) * m_matrix;
    m_halfDiagonal = (high - low).Length() / 2;
}

// An id without a project is passed over. With no project left there is nothing to check, and
// Execute ends with -1.
std::vector<OvmFiles*> OvuDetectCollision::Run::Projects() const {
    std::vector<OvmFiles*> projects;
    for (const int id : m_owner.m_projectIds)
        if (OvmFiles* files = OvmFilesManager::GetInstance().GetFiles(id))
            projects.push_back(files);
    return projects;
}

// Unrolls the body around each chosen segment's axis into a grid of the segment's own layout, rows
// along the axis and columns around it, and compares the two grids cell by cell.
void OvuDetectCollision::Run::CheckTrajectory(Trajectory& trajectory, const std::vector<SegmentChoice>& choices) {
    const OvbMatrix4 toTrajectory = m_matrix * trajectory.GetTotalMatrixInv();
    const OvbMatrix4 toResult = ResultMatrix(trajectory.GetTotalMatrix());
    const auto& [segments, grids] = trajectory.GetData();
    // The body's points in the trajectory's coordinates, kept across segments: a segment that
    // needs more samples extends the cache, and one that needs fewer steps through it.
    std::vector<OvbCoord3> cache;
    for (const SegmentChoice& choice : choices) {
        if (choice.index >= segments.size() || choice.index >= grids.size())
            continue;
        const Trajectory::Segment& segment = segments[choice.index];
        const Grid& grid = grids[choice.index];
        const float pitch = segment.get<Trajectory::kStep>();
        const auto [low, high] = segment.get<Trajectory::kRange>();
        const auto rows = Trajectory::CalcRowCount(segment);
        // The grid as it was read decides; a record that disagrees with it is passed over.
        if (!rows || *rows != grid.size() || grid.empty() || grid[0].empty())
            continue;
        const std::size_t columns = grid[0].size();
        // The loops below use the first row's length for each row, so a shorter row would be read
        // past its end.
        if (!std::ranges::all_of(grid, [&](const auto& row) { return row.size() == columns; }))
            continue;
        // The number of rows below the segment's origin: a low end of -10 with a pitch of 4 gives
        // 3, so row 3 starts at 0.
        const auto below = static_cast<std::int64_t>(std::ceil(-low * (1.0f / pitch)));
        const double cellAngle = 2 * kPi / static_cast<double>(columns);

        // With an area set, there is about one sample for each grid cell that the area covers at
        // the body's distance. For 100 rows over 400 mm, 360 columns, a distance of 1000 mm and an
        // area of 1,000,000, a cell is 4 by about 17.5 mm, which gives some 14,300 samples. The
        // result is at least 2 but never more than the body has.
        std::uint64_t budget = m_count;
        const double extent = double{high} - low;
        if (m_owner.m_area > 0 && choice.distance > 0 && extent > 0) {
            const double covered =
                std::trunc(double(grid.size()) * m_owner.m_area / (extent * cellAngle * choice.distance));
            budget = std::min<double>(double(m_count), std::max(2.0, covered));
        }
        if (cache.size() < budget) {
            const std::size_t from = cache.size();
            cache.resize(budget);
            ParallelStatic(budget - from, [&](std::size_t i) { cache[from + i] = Sample(from + i) * toTrajectory; });
        }
        // Rounded down, so i * step stays within the cache: 9000 cached points and a budget of
        // 2000 give step 4 and a last index of 7996.
        const std::size_t step = std::max<std::size_t>(1, cache.size() / budget);

        const OvbCoord3 origin = OvbCoord3() + ToVector(segment.get<Trajectory::kOrigin>());
        const auto& axes = segment.get<Trajectory::kAxes>();
        const OvbVector3 row1 = ToVector(axes.get<0>()), row2 = ToVector(axes.get<1>()), row3 = ToVector(axes.get<2>());
        const OvbVector3 axis = ToVector(segment.get<Trajectory::kDirection>());
        // The threads only compute where each sample lands; the cells are widened afterwards on
        // one thread, because two samples can share a cell.
        const auto hits = MakeHits(budget);
        ParallelStatic(budget, [&](std::size_t i) {
            hits[i].row = -1;
            const OvbVector3 rel = cache[i * step] - origin;
            const double t = row3 % rel;
            const OvbVector3 perp = rel - axis * t;
            const double radius = perp.Length();
            // A point on the axis has no direction around it, and a NaN fails the test as well;
            // both keep row -1 and are left out.
            if (!(radius > 0))
                return;
            // The cast cuts towards 0, so negative positions are counted separately; otherwise the
            // rows on both sides of the origin would fall together. With 3 rows below and a pitch
            // of 4, t = -1 lands in row 2 and t = -4.5 in row 1.
            const std::int64_t row = t >= 0 ? below + static_cast<std::int64_t>(t / pitch)
                                            : below - static_cast<std::int64_t>(-t / pitch) - 1;
            if (row < 0 || row >= static_cast<std::int64_t>(grid.size()))
                return;
            // An angle of exactly pi would give a column one past the last, hence the upper bound.
            const double angle = std::atan2(row2 % perp, row1 % perp);
            const auto column =
                std::min<std::int64_t>(std::int64_t(columns) - 1, std::int64_t((angle + kPi) / cellAngle));
            hits[i] = {static_cast<std::int32_t>(row), static_cast<std::int32_t>(std::max<std::int64_t>(0, column)),
                       static_cast<float>(radius)};
        });

        Grid body(grid.size(), std::vector<Cell>(columns, Cell(kEmptyNear, 0)));
        for (std::size_t i = 0; i < budget; ++i)
            if (hits[i].row >= 0)
                Widen(body[hits[i].row][hits[i].column], hits[i].distance);
        for (std::size_t i = 0; i < grid.size(); ++i)
            for (std::size_t j = 0; j < columns; ++j) {
                const Cell& scan = grid[i][j];
                const Cell& mine = body[i][j];
                // A hit needs the scan's whole depth range inside the body's: a body from 900 to
                // 1100 is hit by a scan cell from 950 to 1000, but not by one from 950 to 1200.
                // Empty cells on either side fail the test, since their nearest distance is the
                // largest float or lies beyond the farthest.
                if (!(scan.second >= scan.first && scan.first >= mine.first && scan.second <= mine.second))
                    continue;
                // Undoes the row formula for the middle of the cell: row 3 with 3 rows below and a
                // pitch of 4 gives 2.
                const double x = (double(i) + 0.5 - double(below)) * pitch;
                // Columns were counted from -pi; adding pi instead of subtracting it gives the
                // same direction a full turn on.
                const double angle = (double(j) + 0.5) * cellAngle + kPi;
                const OvbVector3 toward = row1 * std::cos(angle) + row2 * std::sin(angle);
                const OvbCoord3 base = origin + axis * x;
                Report((base + toward * scan.first) * toResult, (base + toward * scan.second) * toResult);
            }
    }
}

/// The point of a spherical map's cell at distance `r` (mm).
static OvbCoord3 SphericalPoint(std::size_t row, std::size_t column, std::size_t rows, std::size_t columns, float r) {
    // Inverts the binning at the lower edge of the cell: row 512 of 1024 and column 1024 of 2048
    // at 1000 mm give (1000, 0, 0).
    const double elevation = (double(row) / double(rows) - 0.5) * kPi;
    const double azimuth = (double(column) / double(columns) - 0.5) * 2 * kPi;
    const double z = r * std::sin(elevation);
    // Near the poles rounding can push this slightly below 0, where the root would be NaN.
    const double squared = double(r * r) - z * z;
    const double h = squared > 0 ? std::sqrt(squared) : 0;
    return {h * std::cos(azimuth), h * std::sin(azimuth), z};
}

// Bins the body into the map's layout as seen from the scanner and compares cell by cell. Loads
// the map when needed. An empty result means that the map could not be used; `proven` is then left
// as it was. `distance` is that from the scanner to the body's centre and only steers the number
// of samples.
std::optional<std::pair<std::uint64_t, std::uint64_t>>
OvuDetectCollision::Run::CheckMap(OvmDepthMap& map, double distance, bool& proven) {
    if (!map.HasData())
        map.ReadDataFromFile();
    const Grid& grid = map.GetData();
    if (!map.HasData() || grid.empty() || grid[0].empty())
        return std::nullopt;
    const std::size_t rows = grid.size();
    const std::size_t columns = grid[0].size();
    // A host may set any grid: one whose rows differ in length has no cell layout to read, so it is passed over.
    if (!std::ranges::all_of(grid, [&](const auto& row) { return row.size() == columns; })) {
        LogWarning("a depth map whose rows differ in length is passed over by the collision check");
        return std::nullopt;
    }
    const OvbMatrix4 toMap = m_matrix * map.GetTotalMatrixInv();
    const OvbMatrix4 toResult = ResultMatrix(map.GetTotalMatrix());

    std::uint64_t budget = m_count;
    // The height of a cell at the body's distance: 10,000 mm and 1024 rows give about 30.7 mm, so
    // an area of 1,000,000 asks for 1062 samples, and a body of 100,000 points is read with step
    // 94. At distance 0, or without an area, each point is used.
    const double arc = distance * kPi / double(rows);
    if (m_owner.m_area > 0 && arc > 0)
        budget = std::min<double>(double(m_count), std::max(2.0, std::trunc(m_owner.m_area / (arc * arc))));
    const std::uint64_t step = std::max<std::uint64_t>(1, m_count / budget);

    // Each thread bins its own range of samples into a grid of its own; minima and maxima do not depend on the
    // order, so merging the grids gives what one pass in sample order would.
    struct Partial {
        std::vector<Cell> cells;
        std::vector<std::pair<std::size_t, std::size_t>> spans; ///< Per row the columns reached.
    };
    // Each partial grid costs a full grid, so a small body is binned by fewer threads.
    constexpr std::size_t kMinSamplesPerThread = 1 << 16;
    // A budget of 200,000 gives at most 3 threads; below 131,072 there is just one.
    const auto threads = std::clamp<std::size_t>(
        budget / kMinSamplesPerThread, 1, static_cast<std::size_t>(std::max(1, platform::ParallelThreadCount())));
    const std::size_t grain = std::max<std::size_t>(1, (budget + threads - 1) / threads);
    // One partial grid for each range. The index begin / grain below relies on ranges that start
    // at multiples of the grain.
    std::vector<Partial> partials((budget + grain - 1) / grain);
    platform::ParallelForRanges(budget, grain, [&](std::size_t begin, std::size_t end) {
        Partial& part = partials[begin / grain];
        part.cells.assign(rows * columns, Cell(kEmptyNear, 0));
        // An empty span starts behind its end, so the loops that merge and compare skip rows that
        // no sample reached.
        part.spans.assign(rows, {columns, 0});
        for (std::size_t i = begin; i < end; ++i) {
            const OvbCoord3 q = Sample(i * step) * toMap;
            const double h2 = q.x() * q.x() + q.y() * q.y();
            double radius, azimuth = 0, elevation;
            // Treats the vertical axis as the map's generation does, with azimuth 0 and a pole; at
            // the origin this also avoids 0 / 0.
            if (h2 != 0) {
                radius = std::sqrt(h2 + q.z() * q.z());
                azimuth = std::atan2(q.y(), q.x());
                elevation = std::asin(q.z() / radius);
            } else {
                radius = std::abs(q.z());
                elevation = q.z() >= 0 ? kPi / 2 : -kPi / 2;
            }
            const auto clampTo = [](double value, std::size_t size) {
                return static_cast<std::size_t>(
                    std::clamp<std::int64_t>(static_cast<std::int64_t>(value), 0, std::int64_t(size) - 1));
            };
            // For 1024 rows and 2048 columns this is the formula that DoForPoint of the map's
            // generator uses. The two must agree, or body and scan would be compared in different
            // directions.
            const std::size_t row = clampTo((elevation + kPi / 2) * double(rows) / kPi, rows);
            const std::size_t column = clampTo((azimuth + kPi) * double(columns) / (2 * kPi), columns);
            auto& [lowest, highest] = part.spans[row];
            lowest = std::min(lowest, column);
            highest = std::max(highest, column);
            Widen(part.cells[row * columns + column], static_cast<float>(radius));
        }
    });
    if (partials.empty())
        return std::nullopt;
    // The first partial grid doubles as the merged one, so merging starts at the second.
    std::vector<Cell>& body = partials[0].cells;
    std::vector<std::pair<std::size_t, std::size_t>>& spans = partials[0].spans;
    // Each row is merged by one thread, so the shared target needs no lock.
    ParallelStatic(rows, [&](std::size_t row) {
        for (std::size_t k = 1; k < partials.size(); ++k) {
            const auto [first, last] = partials[k].spans[row];
            for (std::size_t j = first; j <= last && j < columns; ++j) {
                const Cell& cell = partials[k].cells[row * columns + j];
                Cell& merged = body[row * columns + j];
                merged.first = std::min(merged.first, cell.first);
                merged.second = std::max(merged.second, cell.second);
            }
            spans[row].first = std::min(spans[row].first, first);
            spans[row].second = std::max(spans[row].second, last);
        }
    });

    bool unproven = false;
    std::uint64_t inFront = 0, seen = 0;
    for (std::size_t i = 0; i < rows; ++i) {
        for (std::size_t j = spans[i].first; j <= spans[i].second && j < columns; ++j) {
            const Cell& mine = body[i * columns + j];
            const Cell& scan = grid[i][j];
            // Needs two different distances in the cell: an empty cell or a single sample has no
            // depth that a scan point could lie in.
            if (!(mine.second > mine.first))
                continue;
            // Where the scan saw nothing, the body may be hidden, so this direction rules out a
            // proof without counting as seen or in front.
            if (!(scan.second > kSeenDistance)) {
                unproven = true;
                continue;
            }
            if (!(mine.second > kSeenDistance))
                continue;
            // Both comparisons are strict here, unlike in CheckTrajectory: a scan point exactly on
            // the body's nearest or farthest distance is no hit.
            if (mine.first < scan.first && scan.second < mine.second)
                Report(SphericalPoint(i, j, rows, columns, scan.first) * toResult,
                       SphericalPoint(i, j, rows, columns, scan.second) * toResult);
            // For a body from 900 to 1100, a scan cell from 1200 to 1300 was seen through the
            // body's place, so the direction is free. One from 300 to 400 ends before the body:
            // nothing is known behind it, and it counts as in front. Any scan point nearer than
            // the body's far side prevents the proof.
            if (scan.first < mine.second)
                unproven = true;
            (scan.second >= mine.first ? seen : inFront) += 1;
        }
    }
    proven = !unproven;
    return std::pair(inFront, seen);
}

// Trajectories come before maps, because a map may only end the search with "free" when no
// trajectory has reported a hit.
long OvuDetectCollision::Run::Execute() {
    if (m_owner.m_outputVector)
        m_owner.m_outputVector->reserve(m_owner.m_outputVector->size() + kOutputReserve);
    EstimateCentre();
    const double diagonal = 2 * m_halfDiagonal;
    // How many segments of a trajectory are checked: a diagonal of 2000, a redundancy of 2 and a
    // half width of 100 give 20. A result of 0 leaves trajectories out altogether.
    const std::size_t quota = m_owner.m_regionHalfWidth > 0
                                  ? static_cast<std::size_t>(std::max(0.0, std::floor(diagonal * m_owner.m_redundancy *
                                                                                      0.5 / m_owner.m_regionHalfWidth)))
                                  : 0;
    const std::vector<OvmFiles*> projects = Projects();

    // Sorted by the distance from scanner to body centre, so the nearest scans are checked first;
    // the key is handed on to CheckMap.
    std::multimap<double, OvmDepthMap*> maps;
    for (OvmFiles* files : projects)
        for (OvmDepthMap* map : files->GetDepthMapArray())
            if (map && (!m_owner.m_visibleScansOnly || map->IsShow()))
                maps.emplace((m_centre - OvbCoord3() * map->GetTotalMatrix()).Length(), map);

    std::vector<std::pair<Trajectory*, std::vector<SegmentChoice>>> trajectories;
    for (OvmFiles* files : projects)
        for (Trajectory* trajectory : files->GetDepthLineTrajectoryArray()) {
            // Tested before the data is read, so trajectories that do not take part cost no file
            // access.
            if (!trajectory || (m_owner.m_visibleScansOnly && !trajectory->IsShow()) || quota == 0)
                continue;
            const OvbCoord3 centre = m_centre * trajectory->GetTotalMatrixInv();
            if (!trajectory->HasData())
                trajectory->ReadDataFromFile();
            if (!trajectory->HasData())
                continue;
            std::vector<SegmentChoice> choices;
            const auto& segments = trajectory->GetData().first;
            for (std::size_t k = 0; k < segments.size(); ++k) {
                const OvbVector3 rel = centre - (OvbCoord3() + ToVector(segments[k].get<Trajectory::kOrigin>()));
                const double axial = std::abs(ToVector(segments[k].get<Trajectory::kAxes>().get<2>()) % rel);
                const double distance = rel.Length();
                // The choices are kept sorted, so the last is the worst one. The quota is not 0
                // here, so a full list has a last element. On a tie the earlier segment stays.
                if (choices.size() >= quota && !(axial < choices.back().axial))
                    continue;
                // Even the body's nearest side, its centre distance less half the diagonal, lies
                // beyond what this segment saw.
                if (!(distance - m_halfDiagonal < segments[k].get<Trajectory::kFarthest>()))
                    continue;
                // Inserting in order and then cutting the end drops the segment with the largest
                // axial distance.
                const auto at = std::ranges::upper_bound(choices, axial, {}, &SegmentChoice::axial);
                choices.insert(at, {axial, distance, k});
                if (choices.size() > quota)
                    choices.resize(quota);
            }
            if (!choices.empty())
                trajectories.emplace_back(trajectory, std::move(choices));
        }
    for (auto& [trajectory, choices] : trajectories)
        CheckTrajectory(*trajectory, choices);

    // A negative setting becomes a huge unsigned number and so means no limit; 0 means that no map
    // is examined.
    const auto bound = [](long setting) { return static_cast<std::uint64_t>(static_cast<std::int64_t>(setting)); };
    std::uint64_t examined = 0, detailed = 0;
    for (auto it = maps.begin();
         it != maps.end() && detailed < bound(m_owner.m_detailedCheckTarget) && examined < bound(m_owner.m_limiter);
         ++it) {
        bool proven = false;
        const auto seenCells = CheckMap(*it->second, it->first, proven);
        // A map that cannot be used counts towards neither limit.
        if (!seenCells)
            continue;
        // One map that proves the body free settles the matter, and the maps farther out are not
        // looked at. After a hit such a proof no longer counts.
        if (proven && !m_collided) {
            if (m_owner.m_outputCount)
                *m_owner.m_outputCount = 0;
            m_owner.m_lastStatus = kDone;
            return 0;
        }
        ++examined;
        // With 500 cells in front, 6 seen cells are enough and 4 are not. A map without seen cells
        // never counts as detailed.
        if (seenCells->first < kInFrontPerSeen * seenCells->second)
            ++detailed;
    }
    // The count is absent when the results go to a vector alone, which has no capacity to exceed.
    m_owner.m_lastStatus =
        m_owner.m_outputCount && *m_owner.m_outputCount > m_owner.m_outputCapacity ? kOverCapacity : kDone;
    return m_collided ? 1 : -1;
}

OvuDetectCollision::~OvuDetectCollision() = default;

// Without a project the earlier setup stays in force.
void OvuDetectCollision::Setup(OvmFiles* files, std::uint64_t count, const float* points) {
    if (!files) {
        Log(OV_LOG_ERROR, Report::kSetupWithoutProject);
        return;
    }
    Setup(std::vector<int>{files->GetID()}, count, points);
}

// Leaves the points given to SetupEx in place. DoDetectEx refuses to run with both inputs, so a
// caller that changes over has to take the other one back.
void OvuDetectCollision::Setup(const std::vector<int>& ids, std::uint64_t count, const float* points) {
    m_projectIds = ids;
    m_floatPointCount = count;
    m_floatPoints = points;
}

void OvuDetectCollision::SetupEx(OvmFiles* files, std::vector<float>* out, const std::vector<OvbCoord3>* points,
                                 std::int32_t first, std::int32_t last) {
    if (!files) {
        Log(OV_LOG_ERROR, Report::kSetupExWithoutProject);
        return;
    }
    SetupEx(std::vector<int>{files->GetID()}, out, points, first, last);
}

// A negative first or last index stands for the beginning or the end of the points. Results are
// appended to `out`; what it holds already is kept.
void OvuDetectCollision::SetupEx(const std::vector<int>& ids, std::vector<float>* out,
                                 const std::vector<OvbCoord3>* points, std::int32_t first, std::int32_t last) {
    m_projectIds = ids;
    m_outputVector = out;
    m_coordPoints = points;
    m_firstIndex = first;
    m_lastIndex = last;
}

// Returns true even when the detection was refused; the outcome is in the count and the last
// status. A vector from SetupEx takes precedence over this buffer, and the count then stays 0. The
// pointers and the choice of coordinates stay set for a later DoDetectEx.
bool OvuDetectCollision::DoDetect(const OvbMatrix4& matrix, std::uint64_t capacity, std::uint64_t* count, float* points,
                                  bool worldCoordinates) {
    m_outputPoints = points;
    m_outputCapacity = capacity;
    m_outputCount = count;
    m_worldCoordinates = worldCoordinates;
    if (count)
        *count = 0;
    DoDetectEx(matrix);
    return true;
}

std::uint64_t OvuDetectCollision::PointTotal() const {
    if (FloatInput())
        return m_floatPointCount;
    return m_coordPoints ? m_coordPoints->size() : 0;
}

// Checks the setup, and returns -1 with a log entry for each kind of refusal. The status is set
// ahead of the checks, so the early returns need not do it; Execute replaces it at the end.
long OvuDetectCollision::DoDetectEx(const OvbMatrix4& matrix) {
    m_lastStatus = kNotRun;
    if (IsSwitchedOff())
        return -1;
    m_lastStatus = kRefused;
    const bool floatInput = FloatInput() != nullptr;
    const bool coordInput = m_coordPoints && !m_coordPoints->empty();
    if (m_projectIds.empty()) {
        Log(OV_LOG_ERROR, Report::kNoProjectList);
        return -1;
    }
    // Equal flags mean both inputs or neither; exactly one is needed.
    if (floatInput == coordInput) {
        Log(OV_LOG_ERROR, floatInput ? Report::kBothInputs : Report::kNoInput);
        return -1;
    }
    // The range is resolved here only: a later run with more points must not inherit it.
    const std::uint64_t total = PointTotal();
    // With 500 points, -1 and -1 become 0 and 499. Without points the last index is -1 and the
    // test below refuses it, so a Run has at least one point.
    const std::int64_t first = m_firstIndex < 0 ? 0 : m_firstIndex;
    const std::int64_t last = m_lastIndex < 0 ? std::int64_t(total) - 1 : m_lastIndex;
    if (last < first || static_cast<std::uint64_t>(last) >= total) {
        Log(OV_LOG_ERROR, Report::kIndexRange);
        return -1;
    }
    // Either the buffer together with its count or the vector is enough.
    if (!(m_outputCount && m_outputPoints) && !m_outputVector) {
        Log(OV_LOG_ERROR, Report::kNoOutput);
        return -1;
    }
    Run run(*this, matrix, static_cast<std::uint64_t>(first), static_cast<std::uint64_t>(last - first + 1));
    return run.Execute();
}

} // namespace ovbase
