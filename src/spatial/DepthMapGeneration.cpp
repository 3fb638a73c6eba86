/*
 * Turns the points of a scan into depth data, the nearest and farthest distance seen in each
 * direction, and writes it to a file. GenerateDepthMap first drops what is loaded, then asks the
 * cloud which kind of scan it is: one from a single position is binned into a spherical grid by
 * LC_DepthMapGenerator, one along a trajectory is cut into segments with a grid each by
 * trajectory::Segment. Both ways clear the loaded data again after writing, so that the next use
 * reads the new file. The layer masks travel from the project down to the single point.
 */
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/OvmDepthLineTrajectory.h"
#include "ovbase/model/OvmDepthMap.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmPointCloudInternal.h"
#include "ovbase/spatial/OvuDetectCollision.h"
#include "spatial/TrajectorySegmentation.h"

#include "jtns/JtMultiPointCEx.h"
#include "platform/Bytes.h"
#include "platform/File.h"
#include "wql/WqmGpPointEditor.h"
#include "wql/WqmPointCloud.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <numbers>

namespace ovbase {
namespace {

using Grid = OvmDepthData::Grid;

// Rows span half a turn of elevation and columns a full turn of azimuth, so a cell is pi / 1024
// wide each way. DoForPoint has the same 1024 and 512 written out in its formulas, so the sizes
// cannot change alone.
constexpr int kMapRows = 1024;
constexpr int kMapColumns = 2048;
constexpr int kActiveOutOfCoreNodes = 30000;
/// The runs of a trajectory window reach this many windows each way.
constexpr std::size_t kOutlierRunPerWindow = 5;
constexpr double kPi = std::numbers::pi;

// A null mask lets every layer through. The masks are indexed by the layer without a bound, so
// they need an entry for each layer number that the cloud's points carry.
bool PassesMasks(const unsigned char* visible, const unsigned char* pickable, std::uint8_t layer) {
    return (!visible || visible[layer]) && (!pickable || pickable[layer]);
}

/// Fills the nearest and farthest distance of each direction around the scanner: grid A with the points that the
/// masks let through, grid B with all.
class LC_DepthMapGenerator final : public wql::WqmGpPointEditorBase {
public:
    // An empty cell has the largest float as nearest and 0 as farthest, so the first point that
    // lands in it sets both. Each grid takes about 16 MiB (1024 * 2048 cells of two floats).
    LC_DepthMapGenerator(const unsigned char* visible, const unsigned char* pickable)
        : m_allowed(kMapRows, std::vector<OvmDepthData::Cell>(kMapColumns, {kEmpty, 0.0f})),
          m_all(m_allowed),
          m_visible(visible),
          m_pickable(pickable) {}

    // Does not filter by layer: a point that the masks hold back must still reach DoForPoint,
    // which puts it into m_all.
    int CheckPoint(const float[3]) override { return 1; }

    // Bins one point by its direction from the origin of the coordinates. A point at (1, 0, 0) has
    // azimuth and elevation 0 and lands in column 1024, row 512.
    int DoForPoint(std::uint64_t index, const float position[3]) override {
        const double x = position[0], y = position[1], z = position[2];
        const double h2 = x * x + y * y;
        double azimuth = 0, distance, elevation;
        // On the vertical axis there is no azimuth, and at the origin z / distance would be 0 / 0,
        // so such points take azimuth 0 and the pole on their side; the origin counts as up.
        if (h2 != 0) {
            azimuth = std::atan2(y, x);
            distance = std::sqrt(h2 + z * z);
            elevation = std::asin(z / distance);
        } else {
            distance = std::abs(z);
            elevation = z >= 0 ? kPi / 2 : -kPi / 2;
        }
        // The clamps catch the upper ends: an azimuth of exactly pi gives column 2048 and straight
        // up gives row 1024, each one past the last.
        const auto column = std::clamp<std::int64_t>(std::int64_t(azimuth * 1024 / kPi + 1024), 0, kMapColumns - 1);
        const auto row = std::clamp<std::int64_t>(std::int64_t(elevation * 1024 / kPi + 512), 0, kMapRows - 1);
        const auto d = static_cast<float>(distance);
        std::uint8_t layer = 0;
        const wql::WqmPointCloud* cloud = GetPointCloud();
        // A point without a layer cannot be masked out and goes into both grids.
        const bool hasLayer = cloud && cloud->GetLayer(index, layer);
        if (!hasLayer || PassesMasks(m_visible, m_pickable, layer))
            Widen(m_allowed[row][column], d);
        Widen(m_all[row][column], d);
        return 0;
    }

    const Grid& Allowed() const { return m_allowed; }
    const Grid& All() const { return m_all; }

private:
    static constexpr float kEmpty = std::numeric_limits<float>::max();

    static void Widen(OvmDepthData::Cell& cell, float d) {
        cell.first = std::min(cell.first, d);
        cell.second = std::max(cell.second, d);
    }

    // Must stay declared before m_all, which the constructor initialises as a copy of it.
    Grid m_allowed;
    Grid m_all;
    const unsigned char* m_visible;
    const unsigned char* m_pickable;
};

bool GenerateSpherical(OvmPointCloudInternal& cloud, const unsigned char* visible, const unsigned char* pickable) {
    LC_DepthMapGenerator generator(visible, pickable);
    if (!cloud.GetPointCloud()->DoForPoint(&generator))
        return false;
    OvmDepthMap* map = cloud.PrepareDepthMap();
    if (!map)
        return false;
    // What counts is whether the file was written; the map reads it when it is next needed.
    const bool written = map->WriteDataToFile(generator.Allowed(), generator.All());
    cloud.ClearDepthMap();
    return written;
}

// Lays the file out as the segment count (8 bytes), the column count (4 bytes), 19 floats for each
// segment, then the cells of each grid row by row. Row counts are not stored, so a reader has to
// derive them from the segment.
std::string TrajectoryFileBytes(const OvmDepthLineTrajectory::Data& data, int columns) {
    using Trajectory = OvmDepthLineTrajectory;
    platform::ByteWriter out;
    out.Write<std::int64_t>(static_cast<std::int64_t>(data.first.size()));
    out.Write<std::int32_t>(columns);
    for (const Trajectory::Segment& segment : data.first) {
        const auto& axes = segment.get<Trajectory::kAxes>();
        for (const Trajectory::Float3* triple : {&segment.get<Trajectory::kOrigin>(), &axes.get<0>(), &axes.get<1>(),
                                                 &axes.get<2>(), &segment.get<Trajectory::kDirection>()})
            out.WriteArray<float>(*triple);
        out.Write<float>(segment.get<Trajectory::kRange>().first);
        out.Write<float>(segment.get<Trajectory::kRange>().second);
        out.Write<float>(segment.get<Trajectory::kStep>());
        out.Write<float>(segment.get<Trajectory::kFarthest>());
    }
    for (const Grid& grid : data.second)
        for (const auto& row : grid)
            for (const auto& [nearest, farthest] : row) {
                out.Write<float>(nearest);
                out.Write<float>(farthest);
            }
    return out.Bytes();
}

// Expects a positive windowSize and columns, which the caller checks: a negative window would
// become a huge reach when cast.
bool GenerateTrajectory(OvmPointCloudInternal& cloud, const jtns::JtMultiPointCEx& reader, const unsigned char* visible,
                        const unsigned char* pickable, int windowSize, int columns, double planeTolerance, double pitch,
                        double cellSize) {
    const platform::SystemPath path(cloud.GetCorrespondingDpmFilePath());
    const wql::WqmPointCloud& kernel = *cloud.GetPointCloud();
    const std::size_t reach = kOutlierRunPerWindow * static_cast<std::size_t>(windowSize);
    OvmDepthLineTrajectory::Data data;
    std::vector<std::uint64_t> order;
    // A window of 100 gives a reach of 500, so the cloud needs at least 1001 points. The count is
    // tested first, which spares a short cloud the reading of its scan order. The > 0 tests also
    // turn NaN away.
    if (kernel.GetPointNum() > 2 * reach && reader.ReadAllScanPointData(order) && planeTolerance > 0 && pitch > 0 &&
        cellSize > 0) {
        const trajectory::Scan scan{reader,  kernel,         order,    static_cast<std::size_t>(windowSize),
                                    reach,   planeTolerance, cellSize, pitch,
                                    columns, visible,        pickable};
        data = trajectory::Segment(scan);
    }
    // A trajectory that cannot be cut up still gets a file, without segments, so that readers find one.
    const bool segmented = data.first.size() >= 3;
    if (!segmented)
        data = {};
    const bool written =
        platform::ReplaceFile(path, TrajectoryFileBytes(data, columns), {.temporaryFolder = {}, .sync = false});
    if (OvmDepthLineTrajectory* trajectory = cloud.GetDepthLineTrajectory())
        trajectory->ClearData();
    // A file written without segments is still reported to the caller as a failure.
    return segmented && written;
}

} // namespace

bool OvuDetectCollision::GenerateDepthMap(const OvmFiles& files, int windowSize, int columns, double planeTolerance,
                                          double pitch, double cellSize) {
    const unsigned char* visible = files.GetPointCloudLayerVisibleArray();
    const unsigned char* pickable = files.GetPointCloudLayerPickableArray();
    bool any = false;
    // The |= makes the call for each cloud, so one that fails does not keep the others from being
    // generated; the result is false only when none succeeded.
    for (OvmPointCloud* cloud : files.GetPointCloudArray())
        any |= GenerateDepthMap(cloud, visible, pickable, windowSize, columns, planeTolerance, pitch, cellSize);
    return any;
}

bool OvuDetectCollision::GenerateDepthMap(OvmPointCloud* cloud, const unsigned char* visibleLayers,
                                          const unsigned char* pickableLayers, int windowSize, int columns,
                                          double planeTolerance, double pitch, double cellSize) {
    auto* internal = dynamic_cast<OvmPointCloudInternal*>(cloud);
    if (!internal)
        return false;
    // Dropped before the checks below, so a call that fails there leaves no earlier data loaded
    // either.
    if (internal->GetDepthMap())
        internal->ClearDepthMap();
    if (OvmDepthLineTrajectory* trajectory = internal->GetDepthLineTrajectory())
        trajectory->ClearData();
    if (!internal->IsOpened() || !internal->GetPointCloud())
        return false;
    // Needs its name: it has to live until the generation ends, and an unnamed temporary would be
    // gone after this statement.
    const wql::WqmPointCloud::TmpChangeMaxActiveOutOfCoreElement resident(internal->GetPointCloud(),
                                                                          kActiveOutOfCoreNodes);
    const jtns::JtMultiPointCEx reader(*internal->GetPointCloud());
    jtns::JtMultiPointCEx::PointCloudInfo info;
    if (!reader.ReadPointCloudInfo(info))
        return false;
    // The grids of a long scan can outgrow the memory; that fails this cloud alone.
    try {
        switch (info.type) {
        case jtns::JtMultiPointCEx::kFromOnePosition:
            return GenerateSpherical(*internal, visibleLayers, pickableLayers);
        case jtns::JtMultiPointCEx::kAlongTrajectory:
            // Only a trajectory is cut into windows and columns; a spherical map has its own fixed grid.
            if (windowSize <= 0 || columns <= 0)
                return false;
            return GenerateTrajectory(*internal, reader, visibleLayers, pickableLayers, windowSize, columns,
                                      planeTolerance, pitch, cellSize);
        default: return false;
        }
    } catch (const std::bad_alloc&) {
        return Fail("the depth data does not fit in memory");
    }
}

} // namespace ovbase
