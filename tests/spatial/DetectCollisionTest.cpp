/*
 * Checks how a body, given as points, is tested for collision with laser scans through depth data.
 * The fixtures compute the points of an ideal room and an ideal tunnel, store them as a cloud file
 * and have GenerateDepthMap derive a depth file from it; smaller tests hand a grid straight to a
 * project. Detection then answers 1 for a collision, 0 for free and -1 for undetermined, so depth
 * data has to exist before an answer other than -1 can be expected. The expected distances come
 * from the geometry of the shapes, not from stored results. Thread count and the environment
 * switch belong to the process, so tests that touch them affect what runs later.
 */
#include "ovbase/spatial/OvuDetectCollision.h"

#include "LogLines.h"
#include "ovbase/model/OvmDepthLineTrajectory.h"
#include "ovbase/model/OvmDepthMap.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmPointCloudInternal.h"
#include "ovbase/model/OvmRefModel.h"
#include "platform/File.h"
#include "platform/Parallel.h"
#include "support/TestCloud.h"
#include "support/basic/CadFiles.h"
#include "support/basic/Sandbox.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <numbers>

namespace ovbase {
namespace {

using namespace testing_support;

constexpr double kPi = std::numbers::pi;

/// A body: a lattice of `side`³ points filling a cube of edge `edge` (mm) centred at `centre`.
std::vector<float> Cube(const OvbCoord3& centre, double edge, int side = 16) {
    // Each coordinate is c - edge/2 + edge * n / (side - 1), so the outermost points lie on the
    // cube's faces. With centre x 5000, edge 600 and side 16, x runs from 4700 to 5300 in steps of
    // 40. `side` must be at least 2: with 1 the division is 0.0 / 0 and the coordinates become
    // NaN.
    std::vector<float> points;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            for (int k = 0; k < side; ++k)
                for (const auto& [c, n] :
                     {std::pair{centre.x(), i}, std::pair{centre.y(), j}, std::pair{centre.z(), k}})
                    points.push_back(static_cast<float>(c - edge / 2 + edge * n / (side - 1)));
    return points;
}

// `result` is what DoDetectEx returned (1, 0 or -1); `points` holds the reported points as flat x,
// y, z triples, so its size is a multiple of 3.
struct Verdict {
    long result;
    std::vector<float> points;
};

/// Detects `body` against `project` on `threads` threads (0: the default), through both kinds of output.
Verdict Detect(OvmFiles& project, const std::vector<float>& body, int threads = 0, double regionHalfWidth = 1000) {
    // The thread count is set for the process, so it is read before the change and put back at the
    // end. The checks in between are EXPECT rather than ASSERT: a fatal assertion needs a void
    // function, and returning early would skip the restoring.
    const int defaultThreads = platform::ParallelThreadCount();
    if (threads > 0)
        platform::SetParallelThreadCount(threads);
    OvuDetectCollision detection;
    detection.Setup(&project, body.size() / 3, body.data());
    detection.SetRegionHalfWidth(regionHalfWidth);
    std::vector<float> buffer(3 * 100000);
    std::uint64_t count = 0;
    detection.DoDetect(OvbMatrix4(), 100000, &count, buffer.data(), true);
    EXPECT_EQ(detection.GetLastStatus(), OvuDetectCollision::kDone);
    // The count may exceed the capacity, as the capacity test shows, so it is clamped before the
    // buffer is cut to the points stored. Without the cut, the comparison with the vector output
    // below would fail on the unused zeros at the end.
    buffer.resize(3 * std::min<std::uint64_t>(count, 100000));
    OvuDetectCollision again;
    again.Setup(&project, body.size() / 3, body.data());
    again.SetRegionHalfWidth(regionHalfWidth);
    std::vector<float> vectorOut;
    again.SetupEx(std::vector<int>{project.GetID()}, &vectorOut, nullptr, -1, -1);
    const long result = again.DoDetectEx(OvbMatrix4());
    // Compares floats exactly: both kinds of output must hold the same points in the same order,
    // not just nearly the same ones.
    EXPECT_EQ(vectorOut, buffer);
    platform::SetParallelThreadCount(defaultThreads);
    return {result, buffer};
}

// The room: a box around the scanner, scanned once through the centre of every cell of a band of directions.
constexpr double kRoom[3] = {5000, 4000, 1500};
// The cell step is pi/1024, about 0.176°, for rows and columns alike. 170 rows on each side of the
// horizon thus reach about 29.9° of elevation, and 340 columns on each side of +x about 59.8° of
// azimuth.
constexpr int kRows = 1024, kColumns = 2048;
constexpr int kBandRows = 170, kBandColumns = 340; // about ±30° of elevation and azimuth towards +x

// The half added to row and column aims at the middle of a cell, so float rounding of a point
// can't push it into a neighbour. Row 512 has elevation 0.5 * pi/1024, just above the horizon, and
// azimuth 0 is the border between columns 1023 and 1024. The vector has length 1, which makes the
// ray parameter in RayToWall a distance in mm.
OvbVector3 CellDirection(int row, int column) {
    const double elevation = -kPi / 2 + (row + 0.5) * kPi / kRows;
    const double azimuth = -kPi + (column + 0.5) * kPi / 1024;
    return {std::cos(elevation) * std::cos(azimuth), std::cos(elevation) * std::sin(azimuth), std::sin(elevation)};
}

// From the centre of the box, the wall pair of an axis is reached at half extent / |component|,
// and the nearest of the three is the one hit. For (0.8, 0.6, 0) that is min(5000/0.8, 4000/0.6) =
// min(6250, 6667) = 6250; the zero component is skipped because such a ray never meets those
// walls.
double RayToWall(const OvbVector3& direction) {
    double t = INFINITY;
    for (int axis = 0; axis < 3; ++axis)
        if (direction[axis] != 0)
            t = std::min(t, kRoom[axis] / std::abs(direction[axis]));
    return t;
}

class RoomScan : public testing::Test {
protected:
    RoomScan() {
        // Declares the full grid of 1024 by 2048 cells although just the band gets points: 340
        // rows times 680 columns, 231200 points. The cells left empty let the first test check how
        // a direction without a point is stored.
        TestCloud file{
            .describe = [](wql::WqmPointCloudWriter& writer) { writer.SetScanStructure(1, kRows, kColumns); }};
        for (int row = kRows / 2 - kBandRows; row < kRows / 2 + kBandRows; ++row)
            for (int column = kColumns / 2 - kBandColumns; column < kColumns / 2 + kBandColumns; ++column) {
                const OvbVector3 d = CellDirection(row, column);
                const double t = RayToWall(d);
                file.positions.push_back({float(t * d.x()), float(t * d.y()), float(t * d.z())});
            }
        cloud = &AddCloud(project, file.Write(Scratch("room.poc")));
    }

    OvmFiles project;
    OvmPointCloudInternal* cloud = nullptr;
};

TEST_F(RoomScan, MapHoldsTheDistanceOfEveryRay) {
    EXPECT_TRUE(OvuDetectCollision::GenerateDepthMap(project, 1500, 2048, 1000, 10, 250));
    OvmDepthMap* map = cloud->GetDepthMap();
    ASSERT_NE(map, nullptr);
    // Generating writes the file but leaves the map object unloaded, so the values checked below
    // have been through the file and not merely stayed in memory.
    EXPECT_FALSE(map->HasData());
    map->ReadDataFromFile();
    const auto& grid = map->GetData();
    ASSERT_EQ(grid.size(), std::size_t(kRows));
    ASSERT_EQ(grid[0].size(), std::size_t(kColumns));
    int checked = 0;
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column) {
            // Selects the same cells as the loops of the fixture. Row 342 gives |342 - 512 + 0.5|
            // = 169.5 and is inside, row 341 gives 170.5 and is outside; at the upper end 681 is
            // the last row inside. The half keeps the test symmetric about the middle.
            const bool inBand =
                std::abs(row - kRows / 2 + 0.5) < kBandRows && std::abs(column - kColumns / 2 + 0.5) < kBandColumns;
            const auto [nearest, farthest] = grid[row][column];
            if (!inBand) {
                ASSERT_EQ(farthest, 0.0f);
                continue;
            }
            const double expected = RayToWall(CellDirection(row, column));
            // The relative tolerance of 1e-6 leaves room for storing coordinates and distances as
            // floats, each good to about 6e-8 of its value. One point falls in each cell, so its
            // nearest and farthest distance are the same number.
            ASSERT_NEAR(nearest, expected, expected * 1e-6) << row << " " << column;
            ASSERT_EQ(nearest, farthest);
            ++checked;
        }
    EXPECT_EQ(checked, 4 * kBandRows * kBandColumns);

    // A file that cannot be written is a failure.
    const platform::SystemPath file(cloud->GetCorrespondingDpmFilePath());
    // Puts a folder where the file belongs, so that opening the path for writing fails whatever
    // rights the test runs with.
    ASSERT_TRUE(platform::RemoveFile(file) && platform::MakeFolder(file));
    EXPECT_FALSE(OvuDetectCollision::GenerateDepthMap(project, 1500, 2048, 1000, 10, 250));
}

TEST_F(RoomScan, TheMapDoesNotDependOnTheTuningOfTrajectories) {
    const platform::SystemPath file(cloud->GetCorrespondingDpmFilePath());
    ASSERT_TRUE(OvuDetectCollision::GenerateDepthMap(project, 1500, 2048, 1000, 10, 250));
    const std::string expected = Contents(file);
    ASSERT_GT(expected.size(), 8u);
    for (const int unused : {0, -1}) {
        SCOPED_TRACE(unused);
        // Removing the file first makes sure that the comparison reads what this call wrote and
        // not the result of the previous one.
        ASSERT_TRUE(platform::RemoveFile(file));
        EXPECT_TRUE(
            OvuDetectCollision::GenerateDepthMap(cloud, nullptr, nullptr, unused, unused, unused, unused, unused));
        EXPECT_TRUE(Contents(file) == expected) << "another map, or none";
    }
}

TEST_F(RoomScan, ABodyThroughTheWallCollidesInsideIsFreeAndBehindIsUndetermined) {
    ASSERT_TRUE(OvuDetectCollision::GenerateDepthMap(project, 1500, 2048, 1000, 10, 250));
    const Verdict wall = Detect(project, Cube({5000, 0, 0}, 600));
    EXPECT_EQ(wall.result, 1);
    ASSERT_FALSE(wall.points.empty());
    // Steps through the triples and looks at x alone: the body spans x 4700 to 5300, and what is
    // reported is the wall at 5000 inside it, not the body's own points.
    for (std::size_t i = 0; i < wall.points.size(); i += 3)
        EXPECT_NEAR(wall.points[i], 5000, 5) << "every reported point lies on the wall";
    EXPECT_EQ(Detect(project, Cube({3000, 500, 200}, 600)).result, 0);
    EXPECT_EQ(Detect(project, Cube({7000, 0, 0}, 600)).result, -1);
    // Moved by its matrix, the same body is inside the room.
    OvuDetectCollision moved;
    const auto body = Cube({5000, 0, 0}, 600);
    moved.Setup(&project, body.size() / 3, body.data());
    std::vector<float> buffer(30);
    // Starts at a value that can't be the result, so a count of 0 shows that DoDetect wrote it.
    std::uint64_t count = 99;
    moved.DoDetect(OvbMatrix4().Translate({-2000, 0, 0}), 10, &count, buffer.data(), true);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(moved.DoDetectEx(OvbMatrix4().Translate({-2000, 0, 0})), 0);

    // Splitting the work over 1 or 8 threads must change neither the points nor their order.
    EXPECT_EQ(Detect(project, Cube({5000, 0, 0}, 600), 1).points, Detect(project, Cube({5000, 0, 0}, 600), 8).points);

    // With an area, the samples per map follow the distance; a body around the scanner itself has none.
    const auto around = Cube({0, 0, 0}, 600);
    OvuDetectCollision atScanner;
    atScanner.Setup(&project, around.size() / 3, around.data());
    atScanner.SetArea(1e4);
    std::vector<float> out;
    atScanner.SetupEx(std::vector<int>{project.GetID()}, &out, nullptr, -1, -1);
    // Accepts 0 as well as -1: around the scanner the point is that no collision is invented and
    // that the run completes.
    EXPECT_NE(atScanner.DoDetectEx(OvbMatrix4()), 1);
    EXPECT_EQ(atScanner.GetLastStatus(), OvuDetectCollision::kDone);
}

TEST_F(RoomScan, OutputBeyondTheCapacityIsCountedNotStored) {
    ASSERT_TRUE(OvuDetectCollision::GenerateDepthMap(project, 1500, 2048, 1000, 10, 250));
    const auto body = Cube({5000, 0, 0}, 600);
    OvuDetectCollision detection;
    detection.Setup(&project, body.size() / 3, body.data());
    // Room for three points, the stated capacity, plus one more as a guard, all set to -1. Index 8
    // is the last float that may be written and index 9 the first that may not. A colliding cell
    // yields two points, its near and its far one, so the total is even while the capacity of 3
    // cuts through a pair.
    std::vector<float> buffer(3 * 3 + 3, -1);
    std::uint64_t count = 0;
    detection.DoDetect(OvbMatrix4(), 3, &count, buffer.data(), true);
    EXPECT_GT(count, 4u);
    EXPECT_EQ(count % 2, 0u);
    EXPECT_EQ(detection.GetLastStatus(), OvuDetectCollision::kOverCapacity);
    EXPECT_EQ(buffer[9], -1);
    EXPECT_NE(buffer[8], -1);
}

TEST_F(RoomScan, AReferenceModelMeetsTheScanWhereItIsPlacedNow) {
    ASSERT_TRUE(OvuDetectCollision::GenerateDepthMap(project, 1500, 2048, 1000, 10, 250));
    OvmRefModel& model = *project.GetRefModelArray().at(project.CreateRefModel());
    model.SetHbxFilePath(WriteFile(Scratch("floor.obj"), RectangleObj(-300, -300, 300, 300)).wstring());
    const OvbMatrix4 atWall = OvbMatrix4().Translate({5000, 0, 0});
    const OvbMatrix4 inside = OvbMatrix4().Translate({3000, 0, 0});
    EXPECT_TRUE(model.IsIntersectWithPointClouds(atWall, true));
    EXPECT_FALSE(model.GetPointIntersect(true).empty());
    // The queries alternate between placements, so an answer kept without regard to the matrix
    // would be wrong here or in the query after it.
    EXPECT_FALSE(model.IsIntersectWithPointClouds(inside, true)) << "another placement is not answered from before";
    EXPECT_TRUE(model.IsIntersectWithPointClouds(atWall, true));
}

// Hiding the scan is the probe: a fresh test of visible scans would then find nothing, so `true`
// while it is hidden can only be the kept answer, and `false` shows that the answer was worked out
// anew. Before each step the visibility is set so that the kept and the fresh answer differ.
TEST_F(RoomScan, AReferenceModelIsAnsweredFromBeforeUntilTheProjectsOrItsMatrixChange) {
    ASSERT_TRUE(OvuDetectCollision::GenerateDepthMap(project, 1500, 2048, 1000, 10, 250));
    OvmRefModel& model = *project.GetRefModelArray().at(project.CreateRefModel());
    model.SetHbxFilePath(WriteFile(Scratch("floor.obj"), RectangleObj(-300, -300, 300, 300)).wstring());
    const OvbMatrix4 atWall = OvbMatrix4().Translate({5000, 0, 0});
    ASSERT_TRUE(model.IsIntersectWithPointClouds(atWall, true));
    const std::vector<float> hits = model.GetPointIntersect(true);
    ASSERT_FALSE(hits.empty());
    // Hidden, the scan no longer counts for a test of visible scans, but nothing that the answer is kept for changed.
    cloud->SetShow(false);
    EXPECT_TRUE(model.IsIntersectWithPointClouds(atWall, true));
    EXPECT_EQ(model.GetPointIntersect(true), hits);
    EXPECT_TRUE(model.IsIntersectWithPointClouds(atWall, false)) << "each flag has its own answer";
    {
        // Constructing an OvmFiles is enough to count as adding a project, and the end of this
        // block destroys it again, which is the removal tested next.
        const OvmFiles added;
        EXPECT_FALSE(model.IsIntersectWithPointClouds(atWall, true)) << "a project was added";
        EXPECT_TRUE(model.GetPointIntersect(true).empty());
    }
    cloud->SetShow(true);
    EXPECT_TRUE(model.IsIntersectWithPointClouds(atWall, true)) << "a project was removed";
    cloud->SetShow(false);
    // A shift of 1 mm would still leave the model in the wall; the answer turns to `false` because
    // the hidden scan is now looked at again.
    model.SetMatrix(OvbMatrix4().Translate({0, 1, 0}));
    EXPECT_FALSE(model.IsIntersectWithPointClouds(atWall, true)) << "the model moved";
    cloud->SetShow(true);
    model.SetMatrix({});
    ASSERT_TRUE(model.IsIntersectWithPointClouds(atWall, true));
    project.RemovePointCloud(0);
    EXPECT_FALSE(model.IsIntersectWithPointClouds(atWall, true)) << "the scan was removed";
}

std::vector<std::string> CollisionLogEntries() {
    return LogEntriesOf("OvuDetectCollision");
}

TEST(DetectCollision, RefusesAnInvalidSetupEachWithItsOwnLogLine) {
    RunLogging([] {
        OvmFiles project;
        const std::vector<float> body = Cube({0, 0, 0}, 100, 2);
        std::vector<OvbCoord3> coords(4);
        std::vector<float> out;
        float buffer[30];
        std::uint64_t count = 0;
        struct Case {
            const char* name;
            std::function<void(OvuDetectCollision&)> setUp;
            std::vector<std::string> logged;
        };
        // A first and last of -1 select the whole input. With four coordinates the valid indices
        // are 0 to 3, hence 4 is refused. Null projects are logged twice, once when set up and
        // once more when detection finds no project to work on.
        for (const Case& c : std::initializer_list<Case>{
                 {"no project",
                  [&](auto& d) { d.Setup(std::vector<int>{}, body.size() / 3, body.data()); },
                  {"ERROR 553"}},
                 {"a null project",
                  [&](auto& d) { d.Setup(nullptr, body.size() / 3, body.data()); },
                  {"ERROR 414", "ERROR 553"}},
                 {"a null project for the coordinates",
                  [&](auto& d) { d.SetupEx(nullptr, &out, &coords, -1, -1); },
                  {"ERROR 455", "ERROR 553"}},
                 {"no input", [&](auto& d) { d.Setup(&project, 0, body.data()); }, {"ERROR 563"}},
                 {"both inputs",
                  [&](auto& d) {
                      d.SetupEx(&project, &out, &coords, -1, -1);
                      d.Setup(&project, body.size() / 3, body.data());
                  },
                  {"ERROR 567"}},
                 {"last beyond the points", [&](auto& d) { d.SetupEx(&project, &out, &coords, 0, 4); }, {"ERROR 577"}},
                 {"last before first", [&](auto& d) { d.SetupEx(&project, &out, &coords, 3, 2); }, {"ERROR 577"}},
                 {"no output", [&](auto& d) { d.Setup(&project, body.size() / 3, body.data()); }, {"ERROR 583"}},
             }) {
            SCOPED_TRACE(c.name);
            // Log entries add up over the cases, so each case compares just those that came after
            // this count.
            const std::size_t before = CollisionLogEntries().size();
            OvuDetectCollision detection;
            c.setUp(detection);
            // -1 is also the answer of a completed but undetermined run; the status is what tells
            // a refusal from it.
            EXPECT_EQ(detection.DoDetectEx(OvbMatrix4()), -1);
            EXPECT_EQ(detection.GetLastStatus(), OvuDetectCollision::kRefused);
            const std::vector<std::string> entries = CollisionLogEntries();
            EXPECT_EQ(std::vector<std::string>(entries.begin() + static_cast<std::ptrdiff_t>(before), entries.end()),
                      c.logged);
        }
        // Without depth data nothing is known.
        OvuDetectCollision detection;
        detection.Setup(&project, body.size() / 3, body.data());
        detection.DoDetect(OvbMatrix4(), 10, &count, buffer, true);
        EXPECT_EQ(detection.GetLastStatus(), OvuDetectCollision::kDone);
        EXPECT_EQ(detection.DoDetectEx(OvbMatrix4()), -1);
        // A resolved range is not kept: the same object then takes all of a longer input.
        OvuDetectCollision reused;
        reused.SetupEx(&project, &out, &coords, -1, -1);
        EXPECT_EQ(reused.DoDetectEx(OvbMatrix4()), -1);
        // The vector may move its elements when it grows, so the next run has to take size and
        // data from the vector again instead of relying on what it found in the first run.
        coords.resize(8);
        EXPECT_EQ(reused.DoDetectEx(OvbMatrix4()), -1);
        EXPECT_EQ(reused.GetLastStatus(), OvuDetectCollision::kDone);
    });
}

/// A host's depth map of 4 rows and 8 columns that sees a wall 1000 mm away in every direction.
OvmDepthMap& WallAllAround(OvmFiles& project) {
    OvmDepthMap& map = *project.GetDepthMapArray().at(static_cast<std::size_t>(project.CreateDepthMap()));
    // Cells are pairs of nearest and farthest distance. With 4 rows and 8 columns each cell spans
    // 45° both ways, so the direction +x, with elevation 0 and azimuth 0, falls in row 2, column
    // 4.
    map.SetData(OvmDepthData::Grid(4, std::vector<OvmDepthData::Cell>(8, {1000.0f, 1000.0f})));
    return map;
}

TEST(DetectCollision, AFloatInputOfNoPointsIsNoneWhateverPointerIsLeftBesideIt) {
    OvmFiles project;
    WallAllAround(project);
    // Two points of one cell, in front of the wall and behind it: a body that runs through it there, and nowhere else.
    const std::vector<OvbCoord3> through{{900, 0, 0}, {1100, 0, 0}};
    const std::vector<float> expected{1000, 0, 0, 1000, 0, 0};
    // The host's last body, which stood free in front of the wall, still lies in its buffer.
    const std::vector<float> before{100, 0, 0, 200, 0, 0};
    OvuDetectCollision detection;
    detection.Setup(&project, 2, before.data());
    std::vector<float> out;
    detection.SetupEx(&project, &out, nullptr, -1, -1);
    EXPECT_EQ(detection.DoDetectEx(OvbMatrix4()), 0);
    EXPECT_TRUE(out.empty());
    // A count of 0 withdraws the float input even though the pointer isn't null. If the pointer
    // counted, the next run would have two inputs, which is refused, or would answer 0 for the old
    // body.
    detection.Setup(&project, 0, before.data());
    detection.SetupEx(&project, &out, &through, -1, -1);
    // The body covers 900 to 1100 mm in its cell and the wall at 1000 lies between, hence 1. The
    // cell's nearest and farthest distance are equal, so the same point is reported twice.
    EXPECT_EQ(detection.DoDetectEx(OvbMatrix4()), 1);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(detection.GetLastStatus(), OvuDetectCollision::kDone);
}

TEST(DetectCollision, AHostDepthMapWithRowsOfOtherLengthsIsPassedOverWithAWarning) {
    RunLogging([] {
        OvmFiles project;
        OvmDepthMap& map = WallAllAround(project);
        OvmDepthData::Grid ragged = map.GetData();
        ragged[2].resize(1); // the body's cell, column 4 of row 2, is not there
        ragged[3].clear();
        map.SetData(ragged);
        const std::vector<OvbCoord3> through{{900, 0, 0}, {1100, 0, 0}};
        std::vector<float> out;
        OvuDetectCollision detection;
        detection.SetupEx(&project, &out, &through, -1, -1);
        // The map is skipped, not treated as an error: the run still ends with kDone, but with no
        // usable map the answer is undetermined.
        EXPECT_EQ(detection.DoDetectEx(OvbMatrix4()), -1);
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(detection.GetLastStatus(), OvuDetectCollision::kDone);
        EXPECT_THAT(Contents(Scratch("log")), testing::HasSubstr("depth map whose rows differ in length"));
        // Nor is it written into a file, whose one column count would read it back as other cells.
        map.SetDpmFilePath(Scratch("ragged.dpm").wstring());
        EXPECT_FALSE(map.WriteDataToFile(ragged, ragged));
        EXPECT_FALSE(std::filesystem::exists(Scratch("ragged.dpm").string()));
        const OvmDepthData::Grid even(4, std::vector<OvmDepthData::Cell>(8, {1000.0f, 1000.0f}));
        // Either grid being uneven is enough for a refusal. The last call uses the same path with
        // two even grids and succeeds, so the refusals come from the shape and not from the path.
        EXPECT_FALSE(map.WriteDataToFile(even, ragged));
        EXPECT_TRUE(map.WriteDataToFile(even, even));
    });
}

TEST(DetectCollision, SwitchedOffForTheProcessByTheEnvironmentAtTheFirstCall) {
    // The variable is looked at once, by the first detection, and the outcome is kept. It
    // therefore has to be set before the block below runs any detection.
    setenv("STM_SKIP_DETECT_COLLISION", "1", 1);
    RunLogging([] {
        OvmFiles project;
        const std::vector<float> body = Cube({0, 0, 0}, 100, 2);
        float buffer[30];
        std::uint64_t count = 7;
        OvuDetectCollision detection;
        detection.Setup(&project, body.size() / 3, body.data());
        // A switched-off detection reports success and a count of 0, so callers carry on as if
        // nothing was hit; kNotRun is the sign that nothing was tested.
        EXPECT_TRUE(detection.DoDetect(OvbMatrix4(), 10, &count, buffer, true));
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(detection.GetLastStatus(), OvuDetectCollision::kNotRun);
        // Neither a refused setup nor a later change of the variable turns it on again.
        unsetenv("STM_SKIP_DETECT_COLLISION");
        OvuDetectCollision refused;
        // This object was never set up, yet its status is kNotRun and not kRefused: the switch is
        // checked before the setup. Three calls in all leave a single log entry.
        EXPECT_EQ(refused.DoDetectEx(OvbMatrix4()), -1);
        EXPECT_EQ(refused.GetLastStatus(), OvuDetectCollision::kNotRun);
        EXPECT_EQ(detection.DoDetectEx(OvbMatrix4()), -1);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(CollisionLogEntries(), std::vector<std::string>{"INFO 541"});
    });
    unsetenv("STM_SKIP_DETECT_COLLISION");
}

// The tunnel: a cylinder of radius kTunnelRadius around the x axis, scanned by a beam that turns about the axis while
// the sensor travels along it, so that the points run along a helix.
constexpr double kTunnelRadius = 2500;
constexpr int kPointsPerTurn = 512;
constexpr double kAdvancePerTurn = 20;
constexpr int kTurns = 150;
constexpr int kWindow = 300;
constexpr int kColumnsAround = 512;

// Turn and advance both follow from the index. Point 0 lies at x 0, point 512 at the same angle
// one turn on at x 20; all 76800 points cover just under 3000 mm. The angle starts at +y and grows
// towards +z, and the half step keeps points off the borders between the 512 columns.
OvbCoord3 HelixPoint(int i) {
    const double angle = 2 * kPi * (i % kPointsPerTurn + 0.5) / kPointsPerTurn;
    return {kAdvancePerTurn * i / kPointsPerTurn, kTunnelRadius * std::cos(angle), kTunnelRadius * std::sin(angle)};
}

class TunnelScan : public testing::Test {
protected:
    TunnelScan() {
        TestCloud file{
            .describe = [](wql::WqmPointCloudWriter& writer) { writer.SetScanStructure(2, kPointsPerTurn, kTurns); }};
        for (int i = 0; i < kPointsPerTurn * kTurns; ++i) {
            const OvbCoord3 p = HelixPoint(i);
            file.positions.push_back({float(p.x()), float(p.y()), float(p.z())});
            file.scanIndices.push_back(i);
        }
        cloud = &AddCloud(project, file.Write(Scratch("tunnel.poc")));
    }

    bool Generate() {
        return OvuDetectCollision::GenerateDepthMap(cloud, nullptr, nullptr, kWindow, kColumnsAround, 300, 20, 250);
    }

    OvmFiles project;
    OvmPointCloudInternal* cloud = nullptr;
};

TEST_F(TunnelScan, SegmentGridsHoldTheRadiiOfTheHelixAboutEachSegmentsAxis) {
    platform::SetParallelThreadCount(1);
    ASSERT_TRUE(Generate());
    const std::string single = Contents(platform::SystemPath(cloud->GetCorrespondingDpmFilePath()));
    platform::SetParallelThreadCount(8);
    ASSERT_TRUE(Generate());
    // The files must agree byte for byte, whichever number of threads built them.
    EXPECT_EQ(Contents(platform::SystemPath(cloud->GetCorrespondingDpmFilePath())), single);

    OvmDepthLineTrajectory* trajectory = cloud->GetDepthLineTrajectory();
    ASSERT_NE(trajectory, nullptr);
    trajectory->ReadDataFromFile();
    const auto& [segments, grids] = trajectory->GetData();
    ASSERT_GE(segments.size(), 3u);
    using T = OvmDepthLineTrajectory;
    std::size_t binned = 0;
    for (std::size_t k = 0; k < segments.size(); ++k) {
        const auto& s = segments[k];
        const auto v = [](const T::Float3& f) { return OvbVector3(f[0], f[1], f[2]); };
        const OvbCoord3 origin = OvbCoord3() + v(s.get<T::kOrigin>());
        const OvbVector3 row1 = v(s.get<T::kAxes>().get<0>()), row2 = v(s.get<T::kAxes>().get<1>()),
                         row3 = v(s.get<T::kAxes>().get<2>()), axis = v(s.get<T::kDirection>());
        EXPECT_GT(std::abs(row3.x()), 0.99) << "the scan planes stand across the tunnel";
        const auto [low, high] = s.get<T::kRange>();
        const float pitch = s.get<T::kStep>();
        // Number of rows below the segment's origin, rounded up so that the lowest position still
        // gets a row of 0 or more. With low -50 and pitch 20 this is ceil(2.5) = 3; a point at t =
        // -45 then falls at 3 - 2.25 = 0.75, row 0, and the origin itself at row 3.
        const auto below = static_cast<long>(std::ceil(-low * (1.0f / pitch)));
        const auto& grid = grids[k];
        // Every helix point in the segment's axial range, binned from its exact position, lies within its cell.
        const double offset = std::hypot(origin.y(), origin.z());
        for (int i = 0; i < kPointsPerTurn * kTurns; ++i) {
            const OvbVector3 rel = HelixPoint(i) - origin;
            const double t = row3 % rel;
            if (!(low + 0.01 < t && t < high - 0.01))
                continue;
            // Splits the point into its position t along the axis and the rest perpendicular to
            // it; the length of the rest is the radius, and its angle in the plane of the first
            // two axes picks the column. Adding pi shifts atan2's range to 0 to 2 pi, so angle 0
            // lands at column 256.
            const OvbVector3 perp = rel - axis * t;
            const double radius = perp.Length();
            const double angle = std::atan2(row2 % perp, row1 % perp);
            const double rowPosition = double(below) + t / pitch;
            const double columnPosition = (angle + kPi) / (2 * kPi / kColumnsAround);
            if (std::abs(rowPosition - std::round(rowPosition)) < 0.01 ||
                std::abs(columnPosition - std::round(columnPosition)) < 0.01)
                continue; // too near a cell edge to tell its cell
            const auto& cell =
                grid.at(static_cast<std::size_t>(rowPosition)).at(static_cast<std::size_t>(columnPosition));
            // One-sided checks, because other points share the cell and may widen its range; this
            // point just has to lie within it, give or take 0.01 mm of rounding.
            EXPECT_LE(cell.first, radius + 0.01);
            EXPECT_GE(cell.second, radius - 0.01);
            // About an axis parallel to the tunnel's, moved off it by `offset`, radii stay in this band.
            EXPECT_GE(radius, kTunnelRadius - offset - 30);
            EXPECT_LE(radius, kTunnelRadius + offset + 30);
            ++binned;
        }
    }
    // Keeps the test from passing on nothing: the loops skip points outside the range or near a
    // cell edge, and more than 38400 checks must remain.
    EXPECT_GT(binned, std::size_t(kPointsPerTurn * kTurns / 2));
}

TEST_F(TunnelScan, ABodyThroughTheWallCollidesAndOneInsideDoesNot) {
    ASSERT_TRUE(Generate());
    const Verdict wall = Detect(project, Cube({1500, 0, kTunnelRadius}, 400), 0, 100);
    EXPECT_EQ(wall.result, 1);
    ASSERT_FALSE(wall.points.empty());
    for (std::size_t i = 0; i < wall.points.size(); i += 3)
        EXPECT_NEAR(std::hypot(wall.points[i + 1], wall.points[i + 2]), kTunnelRadius, 60);
    // In the tunnel, a body inside and one beyond the wall both give -1, unlike in the room, where
    // a body in front of the wall gives 0.
    EXPECT_EQ(Detect(project, Cube({1500, 0, 0}, 400), 0, 100).result, -1);
    EXPECT_EQ(Detect(project, Cube({1500, 0, kTunnelRadius + 1000}, 400), 0, 100).result, -1);
    // A region as wide as the body examines no segment at all.
    EXPECT_EQ(Detect(project, Cube({1500, 0, kTunnelRadius}, 400), 0, 1000).result, -1);
    EXPECT_EQ(Detect(project, Cube({1500, 0, kTunnelRadius}, 400), 1, 100).points,
              Detect(project, Cube({1500, 0, kTunnelRadius}, 400), 8, 100).points);
}

TEST_F(TunnelScan, TooShortAScanGetsAFileWithoutSegments) {
    EXPECT_FALSE(
        OvuDetectCollision::GenerateDepthMap(cloud, nullptr, nullptr, kPointsPerTurn * kTurns, 64, 300, 20, 250));
    const std::string bytes = Contents(platform::SystemPath(cloud->GetCorrespondingDpmFilePath()));
    // Failure still leaves a file of 12 bytes: eight zero bytes, then the column count that was
    // asked for, here 64. A window as long as the whole scan of 76800 points fits just once.
    ASSERT_EQ(bytes.size(), 12u);
    EXPECT_EQ(bytes.substr(0, 8), std::string(8, '\0'));
    EXPECT_EQ(bytes[8], 64);
    for (const int bad : {0, -1}) {
        EXPECT_FALSE(OvuDetectCollision::GenerateDepthMap(cloud, nullptr, nullptr, bad, 64, 300, 20, 250));
        EXPECT_FALSE(OvuDetectCollision::GenerateDepthMap(cloud, nullptr, nullptr, kWindow, bad, 300, 20, 250));
    }
}

TEST_F(TunnelScan, GridsTooLargeForMemoryGetAFileWithoutSegments) {
    // Column counts or pitches that would ask for gigabytes of cells per segment.
    const struct {
        int columns;
        double pitch;
    } cases[] = {{std::numeric_limits<int>::max(), 20}, {1 << 25, 20}, {kColumnsAround, 1e-6}, {kColumnsAround, 1e-30}};
    // 1 << 25 columns are 33554432 cells, at two floats each 256 MiB for a single row. At a pitch
    // of 1e-30 even 20 mm of tunnel would take 2e31 rows, a number that no 64-bit integer can
    // hold.
    for (const auto& [columns, pitch] : cases) {
        SCOPED_TRACE(testing::Message() << columns << " columns, pitch " << pitch);
        EXPECT_FALSE(OvuDetectCollision::GenerateDepthMap(cloud, nullptr, nullptr, kWindow, columns, 300, pitch, 250));
        const std::string bytes = Contents(platform::SystemPath(cloud->GetCorrespondingDpmFilePath()));
        ASSERT_EQ(bytes.size(), 12u);
        EXPECT_EQ(bytes.substr(0, 8), std::string(8, '\0'));
    }
    EXPECT_TRUE(Generate()) << "the usual grids still fit";
}

TEST_F(TunnelScan, WindowsTooSmallForAPlaneEachStandForTheirOwnPosition) {
    // Two points span no plane. Every window then covers just its first position, and the chain still closes: from
    // the first window, an outlier run (five windows) in, to the last, as far from the end.
    constexpr int window = 2, reach = 5 * window;
    ASSERT_TRUE(OvuDetectCollision::GenerateDepthMap(cloud, nullptr, nullptr, window, 4, 300, 20, 250));
    OvmDepthLineTrajectory* trajectory = cloud->GetDepthLineTrajectory();
    ASSERT_NE(trajectory, nullptr);
    trajectory->ReadDataFromFile();
    // With a window of 2 the reach is 10, so the segments stand at positions 10 to 76790; counting
    // both ends gives 76800 - 20 + 1 = 76781.
    EXPECT_EQ(trajectory->GetData().first.size(), std::size_t(kPointsPerTurn * kTurns - 2 * reach + 1));
}

} // namespace
} // namespace ovbase
