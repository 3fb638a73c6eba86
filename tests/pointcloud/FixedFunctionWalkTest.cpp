#include "CloudScene.h"

#include "ovbase/spatial/OvuVisitPoints.h"
#include "platform/Clock.h"

#include <atomic>

namespace pointcloud_test {
namespace {

/// A 5 x 5 grid of points 300 mm apart in the plane z = 0, thinned on a 10 mm grid as a scanner's export is.
TestCloud ThinnedGrid() {
    TestCloud cloud{.configure = [](auto& options) { options.densityRadius = 10.0f; }};
    for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 5; ++j) {
            cloud.positions.push_back({300.0f * i - 600, 300.0f * j - 600, 0});
            cloud.colors.push_back({200, 220, 240, 255});
        }
    }
    return cloud;
}

struct CountingVisitor : OvuVisitPoints {
    int CheckNodeBox(const OvmPointCloud*, const float[2][3]) override { return kTake; }
    int CheckPointPosition(const OvmPointCloud*, const float[3]) override { return kTake; }
    void VisitPoint(const OvmPointCloud*, const float[3], const float*, const unsigned char*, const unsigned char*,
                    const std::uint16_t*) override {
        ++points;
    }
    int points = 0;
};

/// The pixels of the grid's points that show something.
int ShownPoints(CloudScene& scene, const Frame& frame, const TestCloud& cloud) {
    int shown = 0;
    for (const auto& p : cloud.positions) {
        const ScreenPoint pixel = scene.view.PixelOf(OvbCoord3(p[0], p[1], p[2]));
        shown += frame.Color(pixel.x, pixel.y) != Rgba{};
    }
    return shown;
}

// A cloud with a density radius has a minimum-pixel reciprocal of 1.0 by default, below the 1.29 an operated view
// keeps. Both ways into the walk must come back: drawing it without programs, and a visitor after an operated frame.
// The clock stands still, so that an operated frame's short time limit cannot leave the picture empty on a busy
// machine.
TEST(FixedFunctionWalk, AThinnedCloudInAnOperatedViewIsDrawnAndVisited) {
    const TestCloud cloud = ThinnedGrid();
    const StillClock still;
    for (const bool programs : {false, true}) {
        SCOPED_TRACE(programs ? "programs" : "no programs");
        CloudScene scene;
        scene.view->SetEnabledPointCloudSimpleDraw(programs);
        scene.Add(cloud);
        ASSERT_NEAR(scene.view->GetMinDrawPixelReciprocal(0) / 1.3, 1.0, 1e-9);
        scene.view.operating = true;
        const Frame frame = scene.view.Draw();
        EXPECT_EQ(ShownPoints(scene, frame, cloud), 25);

        CountingVisitor visitor;
        ASSERT_TRUE(scene.view->AcceptFilesManager(&visitor, 0));
        EXPECT_EQ(visitor.points, 25);
        scene.view.operating = false;
    }
}

// An operated view may draw a cloud thinner than the view's minimum-pixel setting asks, never denser: with a setting
// well below the 1.29 points a pixel that an operated view keeps, an operated frame draws no more points than a frame
// at rest, with and without a density radius.
TEST(FixedFunctionWalk, AnOperatedViewNeverDrawsDenserThanItsSetting) {
    constexpr double kSetting = 0.5;
    const StillClock still;
    for (const bool densityRadius : {false, true}) {
        SCOPED_TRACE(densityRadius ? "density radius" : "no density radius");
        // 90,000 points 2 mm apart, some 60 to a pixel.
        TestCloud cloud{.configure = [&](auto& options) {
            if (densityRadius)
                options.densityRadius = 2.0f;
        }};
        for (int i = 0; i < 300; ++i)
            for (int j = 0; j < 300; ++j)
                cloud.positions.push_back({2.0f * i - 300, 2.0f * j - 300, 0});
        CloudScene scene;
        scene.view->SetEnabledPointCloudSimpleDraw(false);
        scene.view->SetMinDrawPixelReciprocal(0, kSetting);
        scene.Add(cloud);
        scene.Settled();
        const std::uint64_t atRest = scene.view->GetViewStatus(0).GetNumDrawnPoint();
        scene.view.operating = true;
        scene.view.Draw();
        const std::uint64_t operated = scene.view->GetViewStatus(0).GetNumDrawnPoint();
        scene.view.operating = false;
        EXPECT_GT(operated, 0u);
        EXPECT_LE(operated, atRest);
    }
}

/// A clock that moves on by a fixed step each time it is read, so that a frame runs out of time part-way.
std::atomic<std::uint32_t> s_now{1000};
std::uint32_t SteppingClock() {
    return s_now += 100;
}

// A frame cut short by time is continued by the next one with the same camera: the walk skips drawing the levels
// that the kept picture holds, goes down through them and draws what is missing.
TEST(FixedFunctionWalk, AContinuedFrameDrawsWhatTheEarlierFrameLeftOut) {
    TestCloud cloud{.leafCapacity = 16};
    for (int i = 0; i < 60; ++i) {
        for (int j = 0; j < 60; ++j) {
            // Two pixels apart in a 128 x 128 view, so that no two points share a pixel in any order of drawing.
            cloud.positions.push_back({(i - 30) * 2 * 15.625f + 4, (j - 30) * 2 * 15.625f + 4, 0});
            cloud.colors.push_back(
                {static_cast<std::uint8_t>(4 * i + 4), static_cast<std::uint8_t>(4 * j + 2), 100, 255});
        }
    }
    const auto scene = [&] {
        auto made = std::make_unique<CloudScene>();
        made->view->SetEnabledPointCloudSimpleDraw(false);
        made->view->SetPointSize(0, 1);
        made->Add(cloud);
        return made;
    };
    const Frame expected = scene()->Settled();
    ASSERT_EQ(expected.CountOtherThan({}), 60 * 60);

    const auto parts = scene();
    parts->view->InvalidateGLDepthAndColorBuffer(0);
    platform::SetTickSource(SteppingClock);
    Frame frame = parts->view.Draw();
    const bool cutShort = !parts->view.IsSettled();
    const int first = frame.CountOtherThan({});
    for (int frames = 0; !parts->view.IsSettled() && frames < 200; ++frames)
        frame = parts->view.Draw();
    platform::SetTickSource(nullptr);
    ASSERT_TRUE(cutShort) << "the first frame was not cut short";
    EXPECT_LT(first, 60 * 60);
    EXPECT_TRUE(parts->view.IsSettled());
    Keep(frame, "continued-walk");
    EXPECT_EQ(frame.colors, expected.colors);
}

} // namespace
} // namespace pointcloud_test
