/*
 * Checks the point searches of OvuFind3DPoint: lowest and highest point in a rectangle, nearest
 * point straight above or below, and the point under a pixel. Most expected values come from
 * running over the same points by brute force or from small clouds whose answer can be read off.
 * The height searches need only a project and are given no manager. The others take a view, so the
 * camera is set and the view painted before the search is called. Later tests cover tiles of a
 * survey grid, coordinates far from the origin and a real room scan.
 */
#include "ovbase/spatial/OvuFind3DPoint.h"

#include "LogLines.h"
#include "ovbase/draw/OvvDrawMethodManager.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmPointCloudInternal.h"
#include "ovbase/spatial/OvuGridPointCloudInfoManager.h"
#include "platform/File.h"
#include "platform/FileHints.h"
#include "support/TestCloud.h"
#include "support/TestView.h"
#include "support/basic/Sandbox.h"

#include <gtest/gtest.h>

#include <charconv>
#include <limits>
#include <random>

namespace ovbase {
namespace {

using namespace testing_support;

// Serves as "no limit" for a floor or ceiling and as the start value of the brute-force minimum
// and maximum.
constexpr double kBig = std::numeric_limits<double>::max();

/// Random points in a box, on layers 0 to 2, in a cloud placed by a rotation and a shift with negative parts.
struct Scatter {
    explicit Scatter(OvmFiles& project, std::vector<wql::Float3> positions = {}) {
        // Numbers the files, so that a second Scatter in the same process does not write over the
        // first one's cloud.
        static int written = 0;
        // The fixed seed gives the same points on each run.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> along(-3000, 3000), up(-500, 2500);
        if (positions.empty())
            for (int i = 0; i < 20000; ++i)
                positions.push_back({along(random), along(random), up(random)});
        file.positions = positions;
        for (std::size_t i = 0; i < positions.size(); ++i)
            file.layers.push_back(static_cast<std::uint8_t>(i % 3));
        file.leafCapacity = 128;
        cloud = &AddCloud(project, file.Write(Scratch("scatter" + std::to_string(written++) + ".poc")));
        cloud->SetMatrix(OvbMatrix4().RotateZ(0.4).Translate({-1234, -5678, 90}));
    }

    /// Each point in project coordinates, unless its layer is hidden.
    template <class Visit>
    void ForEach(const OvmFiles& project, Visit visit) const {
        // Visibility and matrix are read at the time of the call, so a test may change both after
        // construction.
        for (std::size_t i = 0; i < file.positions.size(); ++i)
            if (project.IsPointCloudLayerVisible(file.layers[i]))
                visit(OvbCoord3(file.positions[i].data()) * cloud->GetMatrix());
    }

    TestCloud file;
    OvmPointCloudInternal* cloud = nullptr;
};

// The floor limits only the lowest point and the ceiling only the highest. The third case has the
// floor above the ceiling: heights run from about -410 to 2590, so the lowest above 2000 and the
// highest below 100 both exist, and the "lowest" lies above the "highest".
TEST(FindPoint, HeightsInARectangleAgreeWithBruteForce) {
    OvmFiles project;
    const Scatter scatter(project);
    project.ChangePointCloudLayerVisible(2, 0);
    struct Case {
        double minX, minY, maxX, maxY, floor, ceiling;
    };
    for (const Case& c : {Case{-2000, -7000, -500, -4000, 0, 1000}, Case{-1500, -6000, -1400, -5900, -kBig, kBig},
                          Case{-9000, -9000, 9000, 9000, 2000, 100}}) {
        double lowest = kBig, highest = -kBig;
        OvbCoord3 low, high;
        scatter.ForEach(project, [&](const OvbCoord3& p) {
            // Points on the rectangle's edge count, while those exactly at the floor or ceiling
            // below do not.
            if (p.x() < c.minX || p.x() > c.maxX || p.y() < c.minY || p.y() > c.maxY)
                return;
            if (p.z() < lowest && p.z() > c.floor)
                lowest = p.z(), low = p;
            if (p.z() > highest && p.z() < c.ceiling)
                highest = p.z(), high = p;
        });
        OvbCoord3 foundLow, foundHigh;
        // The search succeeds only if both points exist; with just one of them it has to return
        // false.
        ASSERT_EQ(OvuFind3DPoint::DoFindMinMaxHeightPointInRect(&project, nullptr, c.minX, c.minY, c.maxX, c.maxY,
                                                                c.floor, c.ceiling, foundLow, foundHigh),
                  lowest < kBig && highest > -kBig);
        if (lowest < kBig && highest > -kBig) {
            EXPECT_NEAR((foundLow - low).Length(), 0, 1e-6);
            EXPECT_NEAR((foundHigh - high).Length(), 0, 1e-6);
        }
    }
    double lowest = 0, highest = 0;
    ASSERT_TRUE(
        OvuFind3DPoint::DoFindMinMaxRoughHeightInRect(&project, nullptr, -2000, -7000, -500, -4000, lowest, highest));
    // The rough search answers with the heights of the cloud's placed box, even though the
    // rectangle covers only part of the cloud. The comparison is exact because no point is
    // involved.
    double box[2][3];
    ASSERT_TRUE(scatter.cloud->GetMMBoxTransformedWithMatrix(box, false));
    EXPECT_EQ(lowest, box[0][2]);
    EXPECT_EQ(highest, box[1][2]);
    // A rectangle clear of the cloud finds nothing.
    EXPECT_FALSE(OvuFind3DPoint::DoFindMinMaxRoughHeightInRect(&project, nullptr, 1e6, 1e6, 2e6, 2e6, lowest, highest));
}

// The limits are 0 and 100, both exclusive. Of -5, 0, 50 and 100 only 50 lies above the floor and
// below the ceiling at once, and it is both answers. Of -20 and 150 the lowest above the floor is
// 150 and the highest below the ceiling is -20.
TEST(FindPoint, FloorAndCeilingPickTheirOwnSide) {
    struct Case {
        std::vector<float> heights;
        float lowest, highest;
    };
    for (const Case& c : {Case{{-5, 0, 50, 100}, 50, 50}, Case{{-20, 150}, 150, -20}}) {
        // Inside the loop, so that the first project is gone before its file is written again.
        OvmFiles project;
        TestCloud file;
        for (const float z : c.heights)
            file.positions.push_back({10, 10, z});
        AddCloud(project, file.Write(Scratch("heights.poc")));
        OvbCoord3 low, high;
        // The rectangle's edge counts.
        ASSERT_TRUE(OvuFind3DPoint::DoFindMinMaxHeightPointInRect(&project, nullptr, 0, 0, 10, 10, 0, 100, low, high));
        EXPECT_EQ(low.z(), c.lowest);
        EXPECT_EQ(high.z(), c.highest);
    }
}

/// A view from the side onto the column above and below (x, y), at a scale at which every point has its own pixels.
void LookFromTheSide(TestView& view, double x, double y, double z, double halfHeight) {
    // The eye stands 20,000 mm off in -y with z up, so heights spread over the rows of the picture
    // instead of hiding behind one another.
    view.Camera().eye = {x, y - 20000, z};
    view.Camera().target = {x, y, z};
    view.Camera().up = {0, 0, 1};
    view.Camera().halfHeight = halfHeight;
    // Comes last, so that the picture is drawn with the camera set above.
    view.Paint();
}

TEST(FindPoint, VerticalNearestAgreesWithBruteForce) {
    TestView view(512, 512);
    OvmFiles project;
    // Points in a block around the column, in a cloud placed by a rotation and a shift with negative parts.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> across(-150, 150), up(0, 2000);
    std::vector<wql::Float3> positions;
    for (int i = 0; i < 3000; ++i)
        positions.push_back({across(random), across(random), up(random)});
    Scatter scatter(project, positions);
    // Replaces the placement made by the constructor. The block's axis lands on (-1500, -5500),
    // where the search column stands.
    scatter.cloud->SetMatrix(OvbMatrix4().RotateZ(0.4).Translate({-1500, -5500, 0}));
    project.ChangePointCloudLayerVisible(1, 0);
    // Shows heights from -100 to 2100, which leaves 100 mm above and below the block.
    LookFromTheSide(view, -1500, -5500, 1000, 1100);
    for (const auto direction : {OvuFind3DPoint::kUpwards, OvuFind3DPoint::kDownwards}) {
        const double input[3] = {-1500, -5500, 1000};
        // With a gap of 50 around height 1000, candidates lie above 1050 or below 950, and less
        // than 50 mm from the axis in x and in y.
        constexpr double kSide = 100, kGap = 50;
        bool expectedFound = false;
        OvbCoord3 best(0, 0, direction == OvuFind3DPoint::kUpwards ? kBig : -kBig);
        scatter.ForEach(project, [&](const OvbCoord3& p) {
            if (!(std::abs(p.x() - input[0]) < kSide / 2 && std::abs(p.y() - input[1]) < kSide / 2))
                return;
            if (direction == OvuFind3DPoint::kUpwards ? p.z() > input[2] + kGap && p.z() < best.z()
                                                      : p.z() < input[2] - kGap && p.z() > best.z())
                best = p, expectedFound = true;
        });
        double output[3];
        // Makes sure that there is a point to find, as the comparison below would otherwise say
        // nothing.
        ASSERT_TRUE(expectedFound);
        ASSERT_TRUE(OvuFind3DPoint::DoFindVerticalNearestPoint(&project, 0, &view.GetManager(), input, direction, kSide,
                                                               kGap, output));
        EXPECT_NEAR((OvbCoord3(output) - best).Length(), 0, 1e-3);
    }
    double output[3];
    const double input[3] = {0, 0, 0};
    // The view has the id 0; an id that does not exist is refused.
    EXPECT_FALSE(OvuFind3DPoint::DoFindVerticalNearestPoint(&project, 7, &view.GetManager(), input,
                                                            OvuFind3DPoint::kUpwards, 1, 1, output));
}

TEST(FindPoint, EverySearchInAViewRefusesAViewThatTheManagerDoesNotHave) {
    // The searches run inside the logging wrapper so that their log entries can be counted at the
    // end.
    RunLogging([] {
        TestView view(64, 64);
        OvmFiles project;
        Scatter scatter(project);
        OvvDrawMethodManager& manager = view.GetManager();
        const double input[3] = {0, 0, 0};
        const std::vector<int> ids{project.GetID()};
        const int count = manager.GetViewNum();
        // The valid ids end at count - 1. The others are just outside on both sides, far outside,
        // and at the two ends of int, where arithmetic on the id could overflow.
        const int views[] = {-1, count, 2'000'000, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()};
        for (const int viewId : views) {
            SCOPED_TRACE(viewId);
            // Marker values that show whether a refused search has touched the output.
            double output[3] = {7, 8, 9};
            EXPECT_FALSE(OvuFind3DPoint::DoFind(&project, viewId, &manager, input, {32, 32}, output));
            EXPECT_FALSE(OvuFind3DPoint::DoFindFilesManager(viewId, &manager, input, {32, 32}, output));
            EXPECT_FALSE(OvuFind3DPoint::DoFindFilesManager(ids, viewId, &manager, input, {32, 32}, output));
            EXPECT_FALSE(OvuFind3DPoint::DoFindVerticalNearestPoint(&project, viewId, &manager, input,
                                                                    OvuFind3DPoint::kUpwards, 100, 0, output));
            EXPECT_FALSE(OvuFind3DPoint::DoFindVerticalNearestPointFilesManager(
                viewId, &manager, input, OvuFind3DPoint::kUpwards, 100, 0, output));
            EXPECT_FALSE(OvuFind3DPoint::DoFindVerticalNearestPointFilesManager(
                ids, viewId, &manager, input, OvuFind3DPoint::kDownwards, 100, 0, output));
            EXPECT_TRUE(output[0] == 7 && output[1] == 8 && output[2] == 9) << "a refused search writes nothing";
        }
        double output[3];
        EXPECT_FALSE(OvuFind3DPoint::DoFind(&project, 0, nullptr, input, {32, 32}, output)) << "no manager";
        // One entry for each refusal: six searches for each view, and the search without a manager.
        EXPECT_EQ(LogEntriesOf("OvuFind3DPoint.cpp").size(), 6 * std::size(views) + 1);
    });
}

TEST(FindPoint, VerticalNearestOnTheEdgeOfTheSquareIsNoCandidate) {
    TestView view(512, 512);
    OvmFiles project;
    // A square of side 10 reaches 5 mm to each side, so the point at x = 5 lies on its edge. If it
    // counted, its height 11 would beat the expected 12.
    TestCloud file{.positions = {{0, 0, 10}, {0, 0, 12}, {0, 0, 15}, {0, 0, 20}, {5, 0, 11}}};
    AddCloud(project, file.Write(Scratch("column.poc")));
    LookFromTheSide(view, 0, 0, 15, 20);
    double output[3];
    // The gap is 0 and the start height itself is a point, which must not be its own answer:
    // upwards from 10 gives 12, downwards from 20 gives 15.
    const double up[3] = {0, 0, 10};
    ASSERT_TRUE(OvuFind3DPoint::DoFindVerticalNearestPoint(&project, 0, &view.GetManager(), up,
                                                           OvuFind3DPoint::kUpwards, 10, 0, output));
    EXPECT_EQ(output[2], 12);
    const double down[3] = {0, 0, 20};
    ASSERT_TRUE(OvuFind3DPoint::DoFindVerticalNearestPoint(&project, 0, &view.GetManager(), down,
                                                           OvuFind3DPoint::kDownwards, 10, 0, output));
    EXPECT_EQ(output[2], 15);
}

/// The pixel, counted from the top left, in which the view shows a point.
ScreenPoint TopDownPixel(TestView& view, const OvbCoord3& point) {
    const ScreenPoint bottomUp = view.PixelOf(point);
    // Flips the row: in a view 512 high, row 0 from the bottom is row 511 from the top.
    return {bottomUp.x, view.Gl().Height() - 1 - bottomUp.y};
}

TEST(FindPoint, PickFindsThePointUnderThePixelAlsoWithTheCameraInsideTheCloud) {
    TestView view;
    OvmFiles project;
    TestCloud lattice{.positions = Lattice(20, 100), .leafCapacity = 32};
    auto& cloud = AddCloud(project, lattice.Write(Scratch("lattice.poc")));
    // The lattice now runs from -1000 to 900 on each axis, so both targets are lattice points, and
    // (0, 0, 900) is the top of its column.
    cloud.SetMatrix(OvbMatrix4().Translate({-1000, -1000, -1000}));
    struct Case {
        const char* name;
        TestCamera camera;
        OvbCoord3 target;
    };
    TestCamera above;
    // The eye is set 5 mm beside the column of the target. In perspective that offset shrinks with
    // depth, 5/100 at the first point below and 5/300 at the target, so the nearer points do not
    // stand exactly in front of it. The near plane at 10 cuts off the layer at the eye's own
    // height.
    TestCamera inside{.eye = {5, 5, 0},
                      .target = {5, 5, -1000},
                      .projection = TestCamera::Projection::Perspective,
                      .halfHeight = 600,
                      .zNear = 10,
                      .zFar = 10000};
    for (const Case& c : {Case{"from above", above, {0, 0, 900}}, Case{"from inside", inside, {0, 0, -300}}}) {
        SCOPED_TRACE(c.name);
        view.Camera() = c.camera;
        view.Paint();
        const double input[3] = {c.target.x(), c.target.y(), c.target.z()};
        double output[3];
        ASSERT_TRUE(
            OvuFind3DPoint::DoFind(&project, 0, &view.GetManager(), input, TopDownPixel(view, c.target), output));
        EXPECT_NEAR((OvbCoord3(output) - c.target).Length(), 0, 1e-3);
    }

    // 3 pixels off a point whose neighbours lie 20 pixels away: found by the wider second pass.
    view.Camera() = above;
    view.Camera().halfHeight = 300;
    view.Paint();
    const OvbCoord3 target(0, 0, 900);
    ScreenPoint pixel = TopDownPixel(view, target);
    // If 100 mm are 20 pixels, a pixel is 5 mm and the pick goes 15 mm beside the point.
    pixel.x += 3;
    const double input[3] = {target.x(), target.y(), target.z()};
    double output[3];
    ASSERT_TRUE(OvuFind3DPoint::DoFind(&project, 0, &view.GetManager(), input, pixel, output));
    EXPECT_NEAR((OvbCoord3(output) - target).Length(), 0, 1e-3);
    // Nothing there: the output keeps the input.
    const double nowhere[3] = {50, 50, 950};
    EXPECT_FALSE(
        OvuFind3DPoint::DoFind(&project, 0, &view.GetManager(), nowhere, TopDownPixel(view, {50, 50, 950}), output));
    // The output still held 900 from the pick before, so 950 shows that a search that misses does
    // write. A refused one leaves the output alone.
    EXPECT_EQ(output[2], 950);
}

TEST(FindPoint, HeightsOverGridTilesOpenedOnDemandComeFromTheirOwnTiles) {
    // Two neighbouring tiles of a survey grid, each opened for the search and dropped again: a new tile may take the
    // memory of the one before it, but never its place. The lowest point lies in one tile, the highest in the other.
    OvmFiles project;
    // The create call returns the index of the new manager in the project's array.
    OvuGridPointCloudInfoManager& grid =
        *project.GetGridPocInfoManagerArray()[static_cast<std::size_t>(project.CreateGridPocInfoManager())];
    grid.SetGridPocFolder(Scratch("tiles").wstring());
    constexpr double kWidth = 1000;
    grid.SetGridPocWidth({kWidth});
    constexpr int kCellX = 500000, kCellY = 5400000;
    struct Tile {
        int x;
        std::vector<wql::Float3> positions;
    };
    // Lowest and highest are 1 and 8 in the first tile, 2 and 9 in the second, so the answer has
    // to combine both: 1 from the first and 9 from the second.
    const Tile tiles[] = {{kCellX, {{100, 100, 1}, {200, 200, 8}, {300, 300, 5}}},
                          {kCellX + 1, {{700, 700, 2}, {800, 800, 9}, {900, 900, 5}}}};
    // The files hold coordinates within the tile. Their place in the grid comes from the name that
    // the manager makes for the cell.
    for (const Tile& tile : tiles)
        TestCloud{.positions = tile.positions}.Write(grid.CreateGridPocFileNameWithPath(0, tile.x, kCellY));
    const auto placed = [&](int x, const wql::Float3& p) {
        // The cell number is multiplied as a double; 5,400,000 * 1000 would not fit an int.
        return OvbCoord3(x * kWidth + p[0], kCellY * kWidth + p[1], p[2]);
    };
    OvbCoord3 low, high;
    ASSERT_TRUE(OvuFind3DPoint::DoFindMinMaxHeightPointInRect(&project, nullptr, kCellX * kWidth, kCellY * kWidth,
                                                              (kCellX + 2) * kWidth, (kCellY + 1) * kWidth, -kBig, kBig,
                                                              low, high));
    // Close to the limit of a double, which steps by about 9.5e-7 at 5.4e9. A point put into the
    // neighbouring tile would be off by 1000.
    EXPECT_NEAR((low - placed(kCellX, tiles[0].positions[0])).Length(), 0, 1e-6);
    EXPECT_NEAR((high - placed(kCellX + 1, tiles[1].positions[1])).Length(), 0, 1e-6);
}

TEST(FindPoint, FarFromTheOriginPicksAndHeightsKeepThePointToAMillimetre) {
    // A scan with 1 cm detail on a survey grid, 500 km east and 5,400 km north of the origin, where a float steps by
    // 32 and 512 mm.
    TestView view(512, 512);
    OvmFiles project;
    TestCloud lattice{.positions = Lattice(10, 10), .leafCapacity = 32};
    auto& cloud = AddCloud(project, lattice.Write(Scratch("survey.poc")));
    // The fractions make sure that the placement is not a whole number of millimetres.
    const OvbCoord3 origin(500e6 + 0.3, 5400e6 + 0.7, 250.1);
    cloud.SetMatrix(OvbMatrix4().Translate({origin.x(), origin.y(), origin.z()}));
    // Index (4, 5, 9) of the lattice, the top of its column and so in plain sight from above.
    const OvbCoord3 target = origin + OvbVector3(40, 50, 90);
    view.Camera().eye = target + OvbVector3(0, 0, 10000);
    view.Camera().target = target;
    // 300 mm over 512 pixels is about 0.6 mm to a pixel, so neighbours 10 mm apart are some 17
    // pixels apart.
    view.Camera().halfHeight = 150;
    view.Paint();

    const double input[3] = {target.x(), target.y(), target.z()};
    double output[3];
    ASSERT_TRUE(OvuFind3DPoint::DoFind(&project, 0, &view.GetManager(), input, TopDownPixel(view, target), output));
    EXPECT_NEAR((OvbCoord3(output) - target).Length(), 0, 1) << "the pick";

    // Starts 5 mm under the target, between it and the next point down. The square of side 5
    // reaches 2.5 mm to each side and so takes in this one column.
    const double below[3] = {target.x(), target.y(), target.z() - 5};
    ASSERT_TRUE(OvuFind3DPoint::DoFindVerticalNearestPoint(&project, 0, &view.GetManager(), below,
                                                           OvuFind3DPoint::kUpwards, 5, 0, output));
    EXPECT_NEAR((OvbCoord3(output) - target).Length(), 0, 1) << "the point above";

    OvbCoord3 low, high;
    // Reaches 5 mm to each side at a spacing of 10, so again only one column lies inside, from the
    // target down to 90 mm below it.
    ASSERT_TRUE(OvuFind3DPoint::DoFindMinMaxHeightPointInRect(&project, nullptr, target.x() - 5, target.y() - 5,
                                                              target.x() + 5, target.y() + 5, -kBig, kBig, low, high));
    EXPECT_NEAR((low - (target - OvbVector3(0, 0, 90))).Length(), 0, 1) << "the lowest point";
    EXPECT_NEAR((high - target).Length(), 0, 1) << "the highest point";
}

TEST(FindPoint, RoomScanHeightsAgreeWithBruteForce) {
    REQUIRE_TEST_DATA(path, "scans/room.xyz");
    const auto text = platform::ReadIfReadable(path);
    ASSERT_TRUE(text);
    std::vector<wql::Float3> positions;
    const char* at = text->data();
    const char* end = at + text->size();
    // Reads three numbers from a line and passes over the rest of it. A line whose numbers cannot
    // be read is dropped as a whole.
    while (at < end) {
        wql::Float3 p{};
        bool ok = true;
        for (float& value : p) {
            // from_chars does not skip white space itself. Line ends count as blanks here, which
            // also steps over the end of the previous line and over empty lines.
            while (at < end && (*at == ' ' || *at == '\n' || *at == '\r' || *at == '\t'))
                ++at;
            // On failure `next` stays at the start and the value at 0; only the flag records it.
            // This also happens after the last line end, where nothing is left to read, so no
            // stray point is added.
            const auto [next, error] = std::from_chars(at, end, value);
            ok &= error == std::errc();
            at = next;
            value *= 1000; // metres to millimetres
        }
        while (at < end && *at != '\n')
            ++at;
        if (ok)
            positions.push_back(p);
    }
    // Makes sure that the file was really read as points and not dropped line by line.
    ASSERT_GT(positions.size(), 100000u);
    OvmFiles project;
    const Scatter room(project, positions);
    double lowest = kBig, highest = -kBig;
    // The window is centred on a point of the scan, so it holds at least that one and both
    // extremes exist.
    OvbCoord3 centre = OvbCoord3(positions[positions.size() / 2].data()) * room.cloud->GetMatrix();
    const double minX = centre.x() - 1000, maxX = centre.x() + 1000, minY = centre.y() - 1000, maxY = centre.y() + 1000;
    room.ForEach(project, [&](const OvbCoord3& p) {
        if (p.x() < minX || p.x() > maxX || p.y() < minY || p.y() > maxY)
            return;
        lowest = std::min(lowest, p.z());
        highest = std::max(highest, p.z());
    });
    OvbCoord3 low, high;
    ASSERT_TRUE(OvuFind3DPoint::DoFindMinMaxHeightPointInRect(&project, nullptr, minX, minY, maxX, maxY, -kBig, kBig,
                                                              low, high));
    // Compares exactly, so the search has to place the points in double just as the brute force
    // does. Only heights are compared, as several points may share the extreme one.
    EXPECT_EQ(low.z(), lowest);
    EXPECT_EQ(high.z(), highest);
}

} // namespace
} // namespace ovbase
