/*
 * Draws whole clouds through the programs and without them, and compares each frame with pixels
 * predicted from the camera's projection. The two meet in a pixel count: the union of the 3 x 3
 * squares of the points must equal the number of pixels that differ from the background, so a
 * missing or a stray pixel shifts it. The fixture sets the path before the body adds its cloud and
 * camera. Other tests call the draw method directly with clouds, views and threads it must refuse,
 * and check how the load factor follows the draw time.
 */
#include "CloudScene.h"

#include "ovbase/draw/pointcloud/CPointCloudDispElem.h"
#include "ovbase/draw/pointcloud/OvvPointCloudDrawMethod.h"

#include "support/LogCapture.h"

#include <gmock/gmock.h>

#include <cmath>
#include <limits>
#include <set>

namespace pointcloud_test {
namespace {

/// Both ways of drawing: through the programs, and without them.
enum class Path { Programs, FixedFunction };

std::string Name(const testing::TestParamInfo<Path>& info) {
    return info.param == Path::Programs ? "Programs" : "FixedFunction";
}

/// A 5 x 5 grid of points 300 mm apart in the plane z = 0, each in its own colour.
TestCloud ColouredGrid() {
    TestCloud cloud;
    for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 5; ++j) {
            // The outer index moves x and red, the inner one y and green: i = 2, j = 3 gives point
            // 13 at (600, 900) with colour (140, 190, 200). Neighbours differ by 50 in a channel,
            // well beyond the tolerance of 8 used later, so swapped points are noticed.
            cloud.positions.push_back({300.0f * i, 300.0f * j, 0});
            cloud.colors.push_back(
                {static_cast<std::uint8_t>(40 + 50 * i), static_cast<std::uint8_t>(40 + 50 * j), 200, 255});
        }
    }
    return cloud;
}

/// Adds the 3 x 3 square that a point drawn at pixel (x, y) covers, cut to the frame.
void Cover(std::set<std::pair<int, int>>& covered, const Frame& frame, int x, int y) {
    // Squares may overlap or stick out of the frame; the set counts a shared pixel once, and a
    // point at (0, 0) adds 4 pixels and not 9.
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
            if (x + dx >= 0 && y + dy >= 0 && x + dx < frame.width && y + dy < frame.height)
                covered.emplace(x + dx, y + dy);
        }
    }
}

class DrawPaths : public testing::TestWithParam<Path> {
protected:
    void SetUp() override { scene.view->SetEnabledPointCloudSimpleDraw(GetParam() == Path::Programs); }

    /// Every point shows in its own colour where the closed form puts it, and nothing else is drawn.
    void ExpectPointsWherePredicted(const Frame& frame, const TestCloud& cloud, const OvbMatrix4& matrix) {
        std::set<std::pair<int, int>> covered; // by the 3 x 3 squares of points whose centre is on screen
        for (std::size_t i = 0; i < cloud.positions.size(); ++i) {
            const auto& p = cloud.positions[i];
            const OvbCoord3 world = OvbCoord3(p[0], p[1], p[2]) * matrix;
            const ScreenPoint pixel = scene.view.PixelOf(world);
            if (pixel.x < 0 || pixel.y < 0 || pixel.x >= frame.width || pixel.y >= frame.height)
                continue;
            const auto& c = cloud.colors[i];
            // Holds only while no other point's square covers this centre; a denser cloud could
            // show another point's colour here.
            EXPECT_TRUE(frame.Color(pixel.x, pixel.y).IsNear({c[0], c[1], c[2]}, 8))
                << "point " << i << " at " << pixel.x << ", " << pixel.y << " shows " << frame.Color(pixel.x, pixel.y);
            Cover(covered, frame, pixel.x, pixel.y);
        }
        EXPECT_EQ(frame.CountOtherThan({}), std::ssize(covered));
    }

    CloudScene scene;
};

TEST_P(DrawPaths, PlacedCloudLandsWhereTheProjectionPutsIt) {
    const TestCloud cloud = ColouredGrid();
    const OvbMatrix4 matrix = OvbMatrix4().RotateZ(0.3).Translate({-500, -700, 200});
    scene.Add(cloud, matrix);
    TestCamera& camera = scene.view.Camera();
    camera.halfHeight = 1100;

    const Frame frame = scene.Settled();
    Keep(frame, std::string("placed-") + Name({GetParam(), 0}));
    ExpectPointsWherePredicted(frame, cloud, matrix);
    EXPECT_EQ(scene.view->IsSucceededSimpleDraw(), GetParam() == Path::Programs);
    EXPECT_EQ(scene.view->GetViewStatus(0).GetNumDrawnPointByBuffer() > 0, GetParam() == Path::Programs);
}

TEST_P(DrawPaths, PerspectiveFromInsideTheCloud) {
    const TestCloud cloud = ColouredGrid();
    // Moves the grid from 0 to 1200 to -600 to 600 on both axes, so the eye at (130, -50) looks
    // straight down on its interior.
    const OvbMatrix4 matrix = OvbMatrix4().Translate({-600, -600, 0});
    scene.Add(cloud, matrix);
    TestCamera& camera = scene.view.Camera();
    camera.projection = TestCamera::Projection::Perspective;
    camera.eye = {130, -50, 800};
    camera.target = {130, -50, 0};
    camera.halfHeight = 700;

    const Frame frame = scene.Settled();
    Keep(frame, std::string("perspective-") + Name({GetParam(), 0}));
    ExpectPointsWherePredicted(frame, cloud, matrix);
}

TEST_P(DrawPaths, PerspectiveWithTheCameraAmidManyNodes) {
    // A lattice of many small nodes around the eye: some lie behind it, some across the near plane and the view's
    // edges. Every point ahead of the near plane and on screen shows, and nothing else.
    TestCloud cloud{.positions = Lattice(9, 200), .leafCapacity = 16};
    cloud.colors.assign(cloud.positions.size(), {252, 254, 252, 255});
    const OvbMatrix4 matrix = OvbMatrix4().RotateZ(0.2).Translate({-790, -810, -805});
    scene.Add(cloud, matrix);
    TestCamera& camera = scene.view.Camera();
    camera.projection = TestCamera::Projection::Perspective;
    camera.eye = {10, -20, 30};
    camera.target = {300, 200, -1500};
    camera.halfHeight = 900;

    const Frame frame = scene.Settled();
    Keep(frame, std::string("amid-") + Name({GetParam(), 0}));
    std::set<std::pair<int, int>> covered;
    int ahead = 0;
    for (const auto& p : cloud.positions) {
        // The fixture's own check looks only at the pixel; here the depth is needed as well,
        // because a point behind the eye can also project to a pixel inside the frame.
        const OvbCoord3 seen = camera.Project(OvbCoord3(p[0], p[1], p[2]) * matrix, frame.width, frame.height);
        if (seen.z() <= camera.zNear)
            continue;
        ++ahead;
        // floor and not a plain cast: -0.4 would be cut to 0 and count as on screen, while floor
        // gives -1 and drops it.
        const int x = static_cast<int>(std::floor(seen.x()));
        const int y = static_cast<int>(std::floor(seen.y()));
        if (x < 0 || y < 0 || x >= frame.width || y >= frame.height)
            continue; // a sprite whose centre is off screen is not drawn
        Cover(covered, frame, x, y);
    }
    // Both bounds guard the setup: with too few points ahead, or none behind the near plane, the
    // pixel count could pass without testing the clipping.
    ASSERT_GT(ahead, 100);
    ASSERT_LT(ahead, std::ssize(cloud.positions));
    EXPECT_EQ(frame.CountOtherThan({}), std::ssize(covered));
    EXPECT_EQ(scene.view->GetViewStatus(0).GetNumDrawnPointByBuffer() > 0, GetParam() == Path::Programs);
}

INSTANTIATE_TEST_SUITE_P(, DrawPaths, testing::Values(Path::Programs, Path::FixedFunction), Name);

} // namespace
} // namespace pointcloud_test

namespace pointcloud_test {
namespace {

TEST(DrawMethod, ANullOrClosedCloudIsLoggedAndTheFrameGoesOn) {
    CloudScene scene;
    OvmPointCloudInternal& cloud = scene.Add(ColouredGrid());
    OvvPointCloudDrawMethod& method = *scene.view->GetPointCloudDrawMethod();
    bool opened = false;
    {
        const testing_support::LogCapture log;
        // A null cloud gives false, while the closed one further down gives true with a log entry,
        // which lets the frame go on.
        EXPECT_FALSE(method.Draw(-1, 0, nullptr, opened, {}, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
        EXPECT_TRUE(log.Contains("no cloud to draw"));
    }
    // A cloud whose file is closed: logged, nothing drawn, and the frame goes on.
    OvmPointCloudInternal& closed = *dynamic_cast<OvmPointCloudInternal*>(
        scene.project->GetPointCloudArray()[static_cast<std::size_t>(scene.project->CreatePointCloud(nullptr))]);
    {
        const testing_support::LogCapture log;
        EXPECT_TRUE(method.Draw(-1, 0, nullptr, opened, {}, &closed, nullptr, nullptr, nullptr, nullptr, nullptr));
        EXPECT_TRUE(log.Contains("not open"));
    }
    // A worker whose view was aborted returns at once, and leaves the status.
    scene.view->SetPointCloudDrawStatus(0, kDrawAborted);
    // The cloud is open, so the early return comes from the aborted status and not from the two
    // cases above.
    EXPECT_TRUE(method.Draw(0, 0, nullptr, opened, {}, &cloud, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(scene.view->GetPointCloudDrawStatus(0), kDrawAborted);
}

TEST(DrawMethod, ViewsAndThreadsThatTheManagerDoesNotHaveAreLoggedAndDrawNothing) {
    CloudScene scene;
    OvmPointCloudInternal& cloud = scene.Add(ColouredGrid());
    OvvPointCloudDrawMethod& method = *scene.view->GetPointCloudDrawMethod();
    const int count = scene.view->GetViewNum();
    const int kMax = std::numeric_limits<int>::max();
    // Thread -1 is also what the test above passes with view 0, so in those rounds the fault lies
    // in the view number; count is the first number past the last view.
    for (const int threadId : {-1, count, kMax})
        for (const int viewId : {-1, count, 2'000'000, kMax}) {
            SCOPED_TRACE(testing::Message() << "thread " << threadId << ", view " << viewId);
            const testing_support::LogCapture log;
            bool opened = false;
            EXPECT_TRUE(method.Draw(threadId, viewId, nullptr, opened, {&cloud}, &cloud, nullptr, nullptr, nullptr,
                                    nullptr, nullptr));
            EXPECT_TRUE(log.Contains("no such view"));
            EXPECT_EQ(scene.view->GetViewStatus(0).GetNumDrawnPoint(), 0u);
            // The count is taken after Draw, so the one extra message must come from the reset
            // call.
            const std::size_t drawn = log.Messages().size();
            method.ResetCheckFlagForDrawnNode(viewId, &cloud, true, false);
            EXPECT_EQ(log.Messages().size(), drawn + 1);
        }
}

} // namespace
} // namespace pointcloud_test

namespace pointcloud_test {
namespace {

TEST(LoadFactor, FollowsTheDrawTimeTowardsFortyToFiftyMilliseconds) {
    using Element = OvvPointCloudDrawMethod::CPointCloudDispElem;
    // From a factor of 2.0, 45 ms changes nothing, 55 ms adds a tenth, 65 ms doubles it and 90 ms
    // quadruples it. A fast frame lowers the factor, from 8.0 to 2.0 after 3 ms, but 1.5 and 1.1
    // stop at 1. 1e30 stays put even at 100 ms, so growth has a ceiling.
    const struct {
        float factor;
        int elapsedMs;
        float next;
    } cases[] = {{8.0f, 3, 2.0f},  {1.5f, 7, 1.0f},  {2.0f, 90, 8.0f}, {2.0f, 45, 2.0f},
                 {2.0f, 65, 4.0f}, {2.0f, 55, 2.2f}, {1.1f, 20, 1.0f}, {1e30f, 100, 1e30f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(Element::NextLoadFactor(c.factor, c.elapsedMs), c.next) << c.factor << " after " << c.elapsedMs;
}

} // namespace
} // namespace pointcloud_test
