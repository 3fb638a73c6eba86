/*
 * Compares three library queries on the benchmark room with a yardstick, and skips with an error
 * when the answers are wrong, so that a fast but wrong query gives no ratio. Pick and Height set
 * the library against a plain loop over the points in memory, while the library works on the
 * project's cloud. Collision sets the library against itself, on 4 threads and on 1, and demands
 * identical output. Preparing the room, the scan and the depth map stays outside the timed parts.
 */
#include "bench/Ratio.h"
#include "bench/Room.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmPointCloudInternal.h"
#include "ovbase/spatial/OvuDetectCollision.h"
#include "ovbase/spatial/OvuFind3DPoint.h"
#include "platform/Parallel.h"
#include "support/TestCloud.h"
#include "support/TestView.h"

#include <cmath>
#include <limits>
#include <numbers>

// Queries over the 20 million points of the benchmark room.
namespace bench {
namespace {

using namespace ovbase;
using testing_support::TestCamera;
using testing_support::TestView;

/// The room as a cloud of a project.
struct RoomProject {
    // The project gets the cloud file, while points keeps the coordinates in memory for the
    // yardsticks.
    RoomProject() : points(kRoomPointNum) { cloud = &testing_support::AddCloud(project, RoomCloud()); }

    RoomPoints points;
    OvmFiles project;
    OvmPointCloudInternal* cloud = nullptr;
};

/// The point under a pixel of a view that looks down on the room, against projecting every point.
void Pick(benchmark::State& state) {
    TestView view(256, 256);
    RoomProject room;
    TestCamera& camera = view.Camera();
    camera.eye = {kRoomSize[0] / 2, kRoomSize[1] / 2, 30000};
    camera.target = {kRoomSize[0] / 2, kRoomSize[1] / 2, 0};
    camera.halfHeight = 8000;
    view.Paint();
    // A point of the floor in the middle.
    const wql::Float3* chosen = nullptr;
    // Takes the first point within 100 mm in x and y of a spot off the room's centre and less than
    // 50 mm high.
    for (const wql::Float3& p : room.points.positions)
        if (std::abs(p[0] - kRoomSize[0] / 2 - 1234) < 100 && std::abs(p[1] - kRoomSize[1] / 2 + 876) < 100 &&
            p[2] < 50) {
            chosen = &p;
            break;
        }
    if (!chosen)
        return state.SkipWithError("no floor point to pick");
    const OvbCoord3 target((*chosen)[0], (*chosen)[1], (*chosen)[2]);
    const ScreenPoint bottomUp = view.PixelOf(target);
    // PixelOf counts rows from the bottom and the pick from the top: in a view 256 high, row 100
    // becomes 155.
    const ScreenPoint pixel{bottomUp.x, view.Gl().Height() - 1 - bottomUp.y};
    const double input[3] = {target.x(), target.y(), target.z()};
    double output[3] = {};
    bool found = false;
    const double library =
        Seconds([&] { found = OvuFind3DPoint::DoFind(&room.project, 0, &view.GetManager(), input, pixel, output); }, 3);

    // The yardstick: every point through the view's matrix, keeping the one nearest the pick depth in the square.
    const auto& info = view->GetViewInfo(0);
    const OvbMatrix4 toScreen = info.GetModelviewProjectionMatrix();
    // Maps normalised depth from -1..1 to 0..1, so 0.2 becomes 0.6. The yardstick converts its
    // points the same way, which makes the depths comparable.
    const double pickDepth = ((target * toScreen).z() + 1) * 0.5;
    const double width = info.GetViewportWidth(), height = info.GetViewportHeight();
    OvbCoord3 best;
    const double yardstick = Seconds([&] {
        double bestDifference = std::numeric_limits<double>::max();
        for (const wql::Float3& p : room.points.positions) {
            const OvbCoord3 q = OvbCoord3(p[0], p[1], p[2]) * toScreen;
            const int x = static_cast<int>((q.x() + 1) * width * 0.5);
            // Rows count from the top here, as in pixel: with a height of 256, a q.y() of 1 gives
            // 0 and 0.5 gives 64.
            const int y = static_cast<int>(height * 0.5 - height * q.y() * 0.5);
            const double difference = std::abs(((q.z() + 1) * 0.5) - pickDepth);
            // Accepts the 3 by 3 pixels around the pick and a narrow band of depth. Among equally
            // near points the last one wins.
            if (std::abs(x - pixel.x) <= 1 && std::abs(y - pixel.y) <= 1 && difference <= 0.0001 &&
                difference <= bestDifference) {
                bestDifference = difference;
                best = OvbCoord3(p[0], p[1], p[2]);
            }
        }
    });
    // Only the height is compared, within 1 mm, so the library may return another floor point near
    // the same pixel.
    if (!found || std::abs(output[2] - target.z()) > 1)
        return state.SkipWithError("the pick did not find the floor");
    if (std::abs((best.z() + 1) - (output[2] + 1)) > 1)
        return state.SkipWithError("the pick and the yardstick disagree");
    ReportRatio(state, library, yardstick, 0.01);
}

/// The lowest and highest point in a square metre of the room, against testing every point.
void Height(benchmark::State& state) {
    RoomProject room;
    const double minX = 7000, minY = 5000, maxX = 8000, maxY = 6000;
    constexpr double kBig = std::numeric_limits<double>::max();
    OvbCoord3 low, high;
    bool found = false;
    const double library = Seconds(
        [&] {
            found = OvuFind3DPoint::DoFindMinMaxHeightPointInRect(&room.project, nullptr, minX, minY, maxX, maxY, -kBig,
                                                                  kBig, low, high);
        },
        3);
    double lowest = kBig, highest = -kBig;
    const double yardstick = Seconds([&] {
        // Reset within the lambda so that each run starts afresh.
        lowest = kBig;
        highest = -kBig;
        for (const wql::Float3& p : room.points.positions)
            if (p[0] >= minX && p[0] <= maxX && p[1] >= minY && p[1] <= maxY) {
                // The explicit double is needed because p[2] is a float and the template argument
                // could not be deduced from mixed types.
                lowest = std::min<double>(lowest, p[2]);
                highest = std::max<double>(highest, p[2]);
            }
    });
    // Exact comparison is intended: a float widens to double without loss, so both sides must
    // yield the very same stored height.
    if (!found || low.z() != lowest || high.z() != highest)
        return state.SkipWithError("the heights differ from the yardstick's");
    ReportRatio(state, library, yardstick, 0.05);
}

/// A body of the room's 20 million points against a scan from its middle, on 4 threads against 1.
void Collision(benchmark::State& state) {
    constexpr int kRows = 1024, kColumns = 2048;
    OvmFiles project;
    testing_support::TestCloud scan{
        .describe = [](wql::WqmPointCloudWriter& writer) { writer.SetScanStructure(1, kRows, kColumns); }};
    const OvbCoord3 scanner(kRoomSize[0] / 2, kRoomSize[1] / 2, kRoomSize[2] / 2);
    // Steps of 2 fill a quarter of the declared grid: 512 rows by 1024 columns, 524,288 points.
    for (int row = 0; row < kRows; row += 2)
        for (int column = 0; column < kColumns; column += 2) {
            // Directions go through cell centres: row 512 lies half a step, about 0.0015 rad,
            // above the horizontal. The columns span a full turn, so pi / 1024 is the step for
            // 2048 of them.
            const double elevation = -std::numbers::pi / 2 + (row + 0.5) * std::numbers::pi / kRows;
            const double azimuth = -std::numbers::pi + (column + 0.5) * std::numbers::pi / 1024;
            const double d[3] = {std::cos(elevation) * std::cos(azimuth), std::cos(elevation) * std::sin(azimuth),
                                 std::sin(elevation)};
            // The distance along the ray from the room's centre to the first wall, floor or
            // ceiling it meets. A zero component never reaches its pair of faces and would divide
            // by zero; a unit vector has at least one other component, so t ends up finite.
            double t = std::numeric_limits<double>::max();
            for (int axis = 0; axis < 3; ++axis)
                if (d[axis] != 0)
                    t = std::min(t, kRoomSize[axis] / 2 / std::abs(d[axis]));
            scan.positions.push_back({float(t * d[0]), float(t * d[1]), float(t * d[2])});
        }
    auto& cloud = testing_support::AddCloud(project, scan.Write(Scratch("room-scan.poc")));
    // The scan's positions are relative to the scanner, and this moves them to the middle of the
    // room, into the coordinates of the body.
    cloud.SetMatrix(OvbMatrix4().Translate(scanner - OvbCoord3()));
    if (!OvuDetectCollision::GenerateDepthMap(project, 1500, 2048, 1000, 10, 250))
        return state.SkipWithError("no depth map");
    const RoomPoints body(kRoomPointNum);
    std::vector<float> samples;
    // The coordinates are laid out flat, so point i starts at 3 * i. The array outlives both runs,
    // which pass its data to Setup.
    samples.reserve(3 * body.positions.size());
    for (const wql::Float3& p : body.positions)
        samples.insert(samples.end(), p.begin(), p.end());

    const auto run = [&](int threads, std::vector<float>& out) {
        platform::SetParallelThreadCount(threads);
        OvuDetectCollision detection;
        detection.Setup(&project, body.positions.size(), samples.data());
        detection.SetRegionHalfWidth(0);
        // Room for 100,000 points of three floats, the same limit that is passed to DoDetect.
        out.assign(3 * 100000, 0);
        std::uint64_t count = 0;
        long result = 0;
        const double seconds = Seconds(
            [&] {
                detection.DoDetect(OvbMatrix4(), 100000, &count, out.data(), true);
                result = detection.DoDetectEx(OvbMatrix4());
            },
            2);
        // Drops the unused tail before the outputs are compared. A count of 40 leaves 120 floats,
        // and one above 100,000 is capped at the size of the buffer.
        out.resize(3 * std::min<std::uint64_t>(count, 100000));
        return std::pair(seconds, result);
    };
    std::vector<float> one, four;
    // Remembered because run changes the setting for the whole process. It is restored before the
    // check below, so the early return leaves it as it was too.
    const int defaultThreads = platform::ParallelThreadCount();
    const auto [single, singleResult] = run(1, one);
    const auto [parallel, parallelResult] = run(4, four);
    platform::SetParallelThreadCount(defaultThreads);
    // The vectors must match in value and order, not just in length. The test for empty is needed
    // because two empty outputs would also compare equal.
    if (singleResult != 1 || parallelResult != 1 || one != four || one.empty())
        return state.SkipWithError("the body did not collide alike on 1 and 4 threads");
    // With 0.4, a search of 10 s on one thread corresponds to 4 s on four, a speedup of 2.5.
    ReportRatio(state, parallel, single, 0.4);
}

const bool kRegistered =
    Register("Query/Pick", Pick) && Register("Query/Height", Height) && Register("Query/Collision", Collision);

} // namespace
} // namespace bench
