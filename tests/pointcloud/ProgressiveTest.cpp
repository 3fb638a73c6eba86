/*
 * Exercises point-cloud drawing end to end: a generated cloud goes into a CloudScene, a few
 * settings are changed, and the frame that comes back is judged by pixels, colours, depths or
 * drawn-point counters. Where exact pictures are compared, a lattice gives each point its own
 * pixel, so drawing order cannot change the result; the random wall serves the tests about density
 * and counts. Settled() supplies finished frames, while single Draw() calls expose what one frame
 * does under a time limit or a load factor. The shader settings are static and outlive a scene, so
 * a test that changes one has to put it back before the next test runs.
 */
#include "CloudScene.h"

#include "ovbase/draw/OvvDrawMethodManager.h"
#include "ovbase/draw/pointcloud/CPointCloudDispElem.h"
#include "ovbase/draw/pointcloud/OvvPointCloudDrawMethod.h"
#include "ovbase/draw/pointcloud/OvvPointCloudShaderSetting.h"
#include "ovbase/foundation/OvbMatrix4.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <random>

namespace pointcloud_test {
namespace {

using Setting = OvvPointCloudShaderSetting;

/// Sets a shader setting for a scope.
template <class T>
class Scoped {
public:
    // The old value is read in the initialiser list, which runs before the body calls set; reading
    // it any later would keep the new value and restore nothing.
    Scoped(void (*set)(T), T (*get)(), T value) : m_set(set), m_kept(get()) { set(value); }
    // A copy would restore the kept value a second time, at the end of its own scope.
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;
    // Runs on an early return from a failed ASSERT as well, so a failing test does not pass its
    // setting on to the next.
    ~Scoped() { m_set(m_kept); }

private:
    void (*m_set)(T);
    T m_kept;
};

/// A wall of `side` x `side` random points in the plane z = 0, 2 m square, with colours by position.
TestCloud Wall(int side, unsigned seed = 7) {
    // The generator is seeded by the caller's number and not by the clock, so repeated calls with
    // equal arguments build the same cloud.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> where(-1000, 1000);
    TestCloud cloud;
    for (int i = 0; i < side * side; ++i) {
        const float x = where(random);
        const float y = where(random);
        cloud.positions.push_back({x, y, 0});
        // Positions within 1000 of the origin keep the channels inside a byte: x = -1000 gives 128
        // - 125 = 3, and x = 1000 gives 128 + 125 = 253.
        cloud.colors.push_back(
            {static_cast<std::uint8_t>(128 + x / 8), static_cast<std::uint8_t>(128 + y / 8), 100, 255});
    }
    return cloud;
}

/// Points two pixels apart in a 128 x 128 view, so that no two share a pixel whatever the order of drawing.
TestCloud Lattice() {
    TestCloud cloud{.leafCapacity = 64}; // a deep tree, so that finer levels need nodes of their own
    for (int i = 0; i < 60; ++i) {
        for (int j = 0; j < 60; ++j) {
            // A pixel is 2000 / 128 = 15.625 units wide. The offset of 4 moves the points off the
            // pixel borders, where rounding could put them on either side. The columns run from
            // -30 * 31.25 + 4 = -933.5 to 29 * 31.25 + 4 = 910.25, so the whole lattice is in
            // view.
            cloud.positions.push_back({(i - 30) * 2 * 15.625f + 4, (j - 30) * 2 * 15.625f + 4, 0});
            cloud.colors.push_back(
                {static_cast<std::uint8_t>(4 * i + 4), static_cast<std::uint8_t>(4 * j + 2), 100, 255});
        }
    }
    return cloud;
}

TEST(ProgressiveDraw, InterruptedFramesConvergeToTheUninterruptedPicture) {
    const TestCloud wall = Lattice();
    CloudScene whole;
    whole.view->SetPointSize(0, 1);
    whole.Add(wall);
    // The reference is drawn before the time limit and rough level below are changed, because
    // those settings would act on this scene too.
    const Frame expected = whole.Settled();
    EXPECT_EQ(expected.CountOtherThan({}), 60 * 60);

    const Scoped<long> timeOut(Setting::SetTimeOut, Setting::GetTimeOut, 0);
    const Scoped<long> levels(Setting::SetMaxRoughLevel, Setting::GetMaxRoughLevel, 2);
    CloudScene parts;
    parts.view->SetPointSize(0, 1);
    parts.Add(wall);
    parts.view->InvalidateGLDepthAndColorBuffer(0);
    // Counts only the draws that left the view unsettled: once it settles, the && stops before the
    // increment. A value above 0 therefore proves that at least one frame was cut short, and the
    // limit of 100 ends the loop if the view never settles.
    int frames = 0;
    Frame frame;
    do {
        frame = parts.view.Draw();
    } while (!parts.view.IsSettled() && ++frames < 100);
    Keep(frame, "converged");
    EXPECT_GT(frames, 0) << "the drawing was never cut short";
    EXPECT_TRUE(parts.view.IsSettled());
    EXPECT_EQ(frame.CountOtherThan({}), expected.CountOtherThan({}));
    // Differences are counted instead of comparing the vectors, so that a failure reports one
    // number and not two whole pictures.
    int differing = 0;
    for (std::size_t i = 0; i < frame.colors.size(); ++i)
        differing += frame.colors[i] != expected.colors[i];
    EXPECT_EQ(differing, 0);
}

TEST(ProgressiveDraw, TheBackgroundWorkerGivesTheSynchronousPicture) {
    const TestCloud wall = Lattice();
    CloudScene synchronous;
    synchronous.view->SetPointSize(0, 1);
    synchronous.Add(wall);
    const Frame expected = synchronous.Settled();

    CloudScene background;
    background.view->SetPointSize(0, 1);
    background.Add(wall);
    background.view->SetEnabledAsyncDraw(true);
    const Frame frame = background.Settled();
    // Equal pictures alone would not show that the worker drew anything, since drawing on the
    // calling thread gives the same result.
    EXPECT_TRUE(background.view->IsSucceededAsyncDraw());
    EXPECT_EQ(frame.colors, expected.colors);
    EXPECT_EQ(frame.depths, expected.depths);
}

TEST(ProgressiveDraw, ADenseWallHasFewHolesAndThePointsFollowThePixels) {
    std::uint64_t drawn[2] = {};
    for (const int side : {300, 900}) {
        CloudScene scene(160, 160);
        scene.view->SetEnabledAdaptivePointSize(0, true);
        scene.Add(Wall(side), OvbMatrix4().Translate({0, 0, 0}));
        TestCamera& camera = scene.view.Camera();
        camera.projection = TestCamera::Projection::Perspective;
        camera.eye = {0, 0, 3000};
        camera.halfHeight = 900;
        const Frame frame = scene.Settled();
        Keep(frame, "wall-" + std::to_string(side));
        // A hole is a pixel still equal to a default Rgba. The limit below is one pixel in fifty:
        // 160 * 160 / 50 = 512.
        const int holes = frame.Count({});
        EXPECT_LT(holes, frame.width * frame.height / 50) << side << " points a side";
        // The comparison serves as the index: side 300 fills slot 0 and side 900 fills slot 1.
        drawn[side == 900] = scene.view->GetViewStatus(0).GetNumDrawnPoint();
    }
    // Nine times the points, yet about as many drawn: the pixels decide.
    EXPECT_LT(drawn[1], 2 * drawn[0]);
}

// While the view is operated the frames' thread draws a cloud thinned by its load factor, and only then.
TEST(ProgressiveDraw, AnOperatedViewThinsTheCloudByItsLoadFactor) {
    CloudScene scene(160, 160);
    OvmPointCloudInternal& cloud = scene.Add(Wall(300));
    scene.view.Camera().projection = TestCamera::Projection::Perspective;
    scene.view.Camera().eye = {0, 0, 3000};
    scene.view.Camera().halfHeight = 900;
    OvvPointCloudDrawMethod::CPointCloudDispElem& element = *scene.view->GetPointCloudDrawMethod()->GetDispElem(&cloud);
    // Draws exactly one frame and returns its point count. The buffers are invalidated first so
    // that the frame starts afresh under the new factor instead of continuing an earlier picture,
    // and the operating flag is dropped again so that it does not reach later draws.
    const auto drawnAt = [&](float factor, bool operating) {
        scene.view.operating = operating;
        element.SetLoadFactor(factor);
        scene.view->InvalidateGLDepthAndColorBuffer(0);
        scene.view.Draw();
        scene.view.operating = false;
        return scene.view->GetViewStatus(0).GetNumDrawnPoint();
    };
    scene.Settled();        // Every node is in its buffers,
    const StillClock still; // and with the clock still no time limit cuts the operated frames short.
    const std::uint64_t full = drawnAt(1, true);
    // A drawn point stands for four times the length.
    const std::uint64_t thinned = drawnAt(4, true);
    EXPECT_GT(thinned, 0u);
    // Asks for less than a third and not for an exact ratio: if the full frame drew 90000 points,
    // the thinned one must stay below 30000.
    EXPECT_LT(thinned * 3, full);
    // The two calls may be evaluated in either order; each sets the factor and the flag itself, so
    // the order does not matter.
    EXPECT_EQ(drawnAt(4, false), drawnAt(1, false));
}

TEST(ProgressiveDraw, TheTimeTestWritesItsReport) {
    const platform::SystemPath report = Scratch("times.txt");
    Setting::SetTimeTestFilePath(report.wstring());
    CloudScene scene;
    scene.Add(Wall(20));
    scene.Settled();
    Setting::SetTimeTestFilePath(L"");
    std::ifstream file(report.c_str());
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(file, line))
        lines.push_back(line);
    // Stops the test here if the report is short, because index 27 is read below and needs 28
    // lines.
    ASSERT_GE(lines.size(), 28u);
    EXPECT_THAT(lines[0], testing::StartsWith("DrawSimpleTotal "));
    EXPECT_THAT(lines[26], testing::StartsWith("DrawSimple (aiTime[26] - aiTime[25] = "));
    EXPECT_EQ(lines[27], "#VisibleNode = (0, 0, 0), #InvisibleNode = (0, 0, 0) ");
}

TEST(ScreenPasses, HolesAreFilledAndLonePixelsRemovedWithAClipPlaneOn) {
    const Scoped<long> modification(Setting::SetImageModification, Setting::GetImageModification, 1);
    CloudScene scene(64, 64);
    scene.view->SetPointSize(0, 1);
    TestCamera& camera = scene.view.Camera();
    camera.halfHeight = 32; // one pixel a millimetre
    TestCloud cloud;
    // With one pixel a millimetre, the added 0.5 puts each point at the centre of its pixel.
    // Leaving out x = 0 makes 20 points with a gap at 0.5.
    for (int x = -10; x <= 10; ++x) {
        if (x != 0) // a one-pixel hole in a line
            cloud.positions.push_back({x + 0.5f, 0.5f, 0});
    }
    cloud.positions.push_back({-19.5f, 20.5f, 0}); // alone
    cloud.colors.assign(cloud.positions.size(), {252, 254, 252, 255});
    scene.Add(cloud);
    OvvClipPlanes planes;
    planes.SetEnabledPlane(0, true);
    planes.SetPlane(0, 0, 0, 1, 100); // keeps everything here
    scene.view->SetClipPlanes(0, planes);

    const Frame frame = scene.Settled();
    Keep(frame, "screen-passes");
    const ScreenPoint hole = scene.view.PixelOf({0.5, 0.5, 0});
    const ScreenPoint lone = scene.view.PixelOf({-19.5, 20.5, 0});
    EXPECT_TRUE(frame.Color(hole.x, hole.y).IsNear({252, 254, 252}, 4)) << frame.Color(hole.x, hole.y);
    EXPECT_EQ(frame.Color(lone.x, lone.y), Rgba{});
    // The 20 points of the line plus the filled hole make 21; the lone pixel must not add to them.
    EXPECT_EQ(frame.CountOtherThan({}), 21);
}

TEST(BoxPoints, ABoxSpriteIsTheCubesSilhouette) {
    CloudScene scene;
    scene.view->SetEnabledAdaptivePointSize(0, true);
    scene.view->SetDrawShape(0, DrawShape::Box);
    scene.view->SetPointSize(0, 1);
    TestCloud cloud{.positions = {{0, 0, 0}}, .colors = {{252, 2, 4, 255}}};
    cloud.configure = [](wql::WqmWriterOptions& options) { options.densityRadius = 60; };
    // Turning about two axes shows the cube at a slant, so that its outline differs from that of a
    // single face.
    scene.Add(cloud, OvbMatrix4().RotateX(0.6).RotateZ(0.4));
    TestCamera& camera = scene.view.Camera();
    camera.halfHeight = 150;
    const Frame frame = scene.Settled();
    Keep(frame, "box");
    const int pixels = frame.CountOtherThan({});
    const ScreenPoint centre = scene.view.PixelOf({0, 0, 0});
    EXPECT_TRUE(frame.Color(centre.x, centre.y).IsNear({252, 2, 4}, 6));
    // A tilted cube covers more than its face and less than the square sprite around it.
    EXPECT_GT(pixels, 20);
    EXPECT_LT(pixels, 4000);
}

TEST(AlignedPath, ACloudThinnedOnAGridTakesTheAlignedPath) {
    constexpr float kWidth = 7.3F;
    CloudScene scene;
    scene.view->SetEnabledAdaptivePointSize(0, true);
    TestCloud cloud{.leafCapacity = 100, .configure = [](auto& options) { options.densityRadius = kWidth; }};
    // Column is i % 40 and row is i / 40 in whole numbers: i = 41 gives column 1, row 1, at -19.1
    // * 7.3 = -139.43 on both axes. The grid spans -146.73 to 137.97, inside the half height of
    // 200.
    for (int i = 0; i < 40 * 40; ++i)
        cloud.positions.push_back({(i % 40 - 20.1F) * kWidth, (i / 40 - 20.1F) * kWidth, 0});
    cloud.colors.assign(cloud.positions.size(), {252, 254, 252, 255});
    OvmPointCloudInternal& added = scene.Add(cloud);
    scene.view.Camera().halfHeight = 200;
    const Frame frame = scene.Settled();
    EXPECT_GT(frame.CountOtherThan({}), 0);
    const auto& records =
        scene.view->GetPointCloudDrawMethod()->GetDispElem(&added)->GetShaderInfo().GetAdditionalInfo().m_vNodeInfo;
    // all_of is true for an empty range, so without this check the next line would pass even if no
    // node had been recorded.
    ASSERT_FALSE(records.empty());
    EXPECT_TRUE(std::ranges::all_of(records, [](const PointCloudDrawNodeInfo& node) { return node.aligned; }));
}

TEST(AlignedPath, TheAlignmentTestFollowsThePowersOfTwo) {
    using Element = OvvPointCloudDrawMethod::CPointCloudDispElem;
    const float unit = static_cast<float>(0.5 / 1.7619848e-5);
    // Of the three counts tried with the same unit, 4 is a power of two and passes, while 3 is not
    // and fails. Zero is not one either and has to be refused.
    EXPECT_TRUE(Element::IsAlignedDensityRadius(unit, 4));
    EXPECT_FALSE(Element::IsAlignedDensityRadius(unit, 3));
    EXPECT_FALSE(Element::IsAlignedDensityRadius(unit, 0));
}

} // namespace
} // namespace pointcloud_test

namespace pointcloud_test {
namespace {

TEST(DrawnNodeMarks, ANodeDrawnCoarselyIsStillDrawnAtTheFinerLevels) {
    CloudScene scene;
    OvmPointCloudInternal& cloud = scene.Add(Wall(10));
    OvvPointCloudDrawMethod& method = *scene.view->GetPointCloudDrawMethod();
    method.ResetCheckFlagForDrawnNode(0, &cloud, true, false);
    OvvPointCloudDrawMethod::CPointCloudDispElem& element = *method.GetDispElem(&cloud);
    // The last argument decides the answers below: marked with 2, the node is reported as drawn
    // for 2 but not for 0.
    element.MarkDrawnNode(0, 0, 2);
    EXPECT_TRUE(element.IsDrawnNode(0, 0, 2));
    EXPECT_FALSE(element.IsDrawnNode(0, 0, 0));
    EXPECT_FALSE(element.IsDrawnNode(12, 0, 2));               // a view without marks
    method.ResetCheckFlagForDrawnNode(12, &cloud, true, true); // beyond the views: refused
    EXPECT_FALSE(element.IsDrawnNode(12, 0, 2));
    // A second reset for the same view wipes its marks, so the node marked above must be reported
    // as not drawn.
    method.ResetCheckFlagForDrawnNode(0, &cloud, true, false);
    EXPECT_FALSE(element.IsDrawnNode(0, 0, 2));

    // The element's own switch takes no view that a manager could not give, and grows no marks for one.
    for (const int viewId : {-1, OvvDrawMethodManager::MAX_VIEW_NUM, 2'000'000, std::numeric_limits<int>::max()}) {
        SCOPED_TRACE(viewId);
        // A new capture for each id, so that the count below covers the message of this refusal
        // alone.
        const LogCapture log;
        element.SetCheckDrawnNode(viewId, true);
        EXPECT_EQ(log.Messages().size(), 1u);
        EXPECT_FALSE(element.IsCheckDrawnNode(viewId));
    }
}

TEST(DisplayElement, MadeWithoutAContextItLeavesTheProgramsOn) {
    CloudScene scene;
    OvmPointCloudInternal& cloud = scene.Add(Wall(10));
    {
        // The guard has to be made before the context is released, since it restores the one
        // current at that moment. It does so at the end of this block, before Settled() needs a
        // context to draw with, and also if the ASSERT leaves the test early.
        const platform::CurrentGlContextGuard keep;
        platform::ReleaseCurrentGlContext();
        ASSERT_NE(scene.view->GetPointCloudDrawMethod()->GetDispElem(&cloud), nullptr);
    }
    scene.Settled();
    EXPECT_FALSE(scene.view->GetPointCloudDrawMethod()->IsErrorOccuredInShader());
    // Having no shader error is not enough: points must also have been drawn through buffers,
    // which shows that the element made without a context still uses them.
    EXPECT_GT(scene.view->GetViewStatus(0).GetNumDrawnPointByBuffer(), 0u);
}

} // namespace
} // namespace pointcloud_test
