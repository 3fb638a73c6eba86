#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmFilesManager.h"
#include "ovbase/spatial/OvuFind3DPoint.h"
#include "support/TestCloud.h"
#include "support/TestView.h"
#include "support/basic/Sandbox.h"

#include <gmock/gmock.h>

#include <optional>
#include <span>
#include <string>
#include <utility>

namespace ovbase {
namespace {

using namespace testing_support;

struct Placement {
    double drawScale;
    double offset; ///< Of the cloud and the camera from the origin, in x and y (mm).
};

class RoughPoints : public testing::TestWithParam<Placement> {};

// Each point shows in the pixel where the camera's closed form puts it, and the saved image gives it back.
TEST_P(RoughPoints, PointsLandWhereTheyShouldAndComeBack) {
    const auto [scale, offset] = GetParam();
    TestView view;
    const int id = OvmFilesManager::GetInstance().CreateFiles();
    const OvbMatrix4 placed = OvbMatrix4().Translate({offset, -offset, 0});
    const std::vector<wql::Float3> local{{0, 0, 0}, {300, -200, 50}, {-420, 310, -80}};
    TestCloud cloud{.positions = local};
    cloud.describe = [&](wql::WqmPointCloudWriter& writer) {
        writer.SetMatrix(std::span<const double, 16>(placed.Data(), 16));
    };
    AddCloud(*OvmFilesManager::GetInstance().GetFiles(id), cloud.Write(Scratch("three.wqm")));

    view->SetDrawScale(scale);
    view->SetEnabledAsyncDraw(true);
    view->SetPointSize(0, 1);
    view.Camera().target = OvbCoord3(offset + 100, -offset + 100, 0);
    view.Camera().eye = view.Camera().target + OvbVector3(0, 0, 10000);
    const Frame frame = view.DrawSettled();
    const double mmPerPixel = 2 * view.Camera().halfHeight / frame.height;

    for (const wql::Float3& p : local) {
        const OvbCoord3 model = OvbCoord3(p[0], p[1], p[2]) * placed;
        const ScreenPoint at = view.PixelOf(model);
        EXPECT_NE(frame.Color(at.x, at.y), Rgba{}) << model.x() << ", " << model.y();
        double found[3] = {};
        double depth = 0;
        ScreenPoint foundAt;
        // The window counts rows from the top.
        ASSERT_TRUE(view->GetRough3DPoint(0, {at.x, frame.height - 1 - at.y}, 3, found, depth, foundAt));
        EXPECT_NEAR(found[0], model.x(), mmPerPixel);
        EXPECT_NEAR(found[1], model.y(), mmPerPixel);
        EXPECT_NEAR(found[2], model.z(), 1);
        // Exactly the corner of the found pixel that the window's counting starts from: its left and upper edges.
        const OvbCoord3& target = view.Camera().target;
        const double half = view.Camera().halfHeight;
        EXPECT_NEAR(found[0], target.x() - half + foundAt.x * mmPerPixel, 1e-3);
        EXPECT_NEAR(found[1], target.y() - half + (frame.height - foundAt.y) * mmPerPixel, 1e-3);
    }
    OvmFilesManager::GetInstance().RemoveFiles(id);
}

INSTANTIATE_TEST_SUITE_P(ScalesAndOffsets, RoughPoints,
                         testing::Values(Placement{1, 0}, Placement{0.001, 0}, Placement{1, 1e8},
                                         Placement{0.001, 1e8}));

/// A saved depth image of a 16 by 16 view, looking down from 10 m over 2 by 2 m, that a test fills by hand.
class GroundPoint : public testing::Test {
protected:
    static constexpr int kSide = 16;

    GroundPoint() {
        view->SetEnabledAsyncDraw(false);
        EXPECT_TRUE(view.Paint()); // The camera record of the view.
        Depths().assign(kSide * kSide, 1.0f);
    }
    ~GroundPoint() override { OvmFilesManager::GetInstance().RemoveFiles(projectId); }

    std::vector<float>& Depths() { return view->ModifyViewStatus(0).ModifyGLDepthBufferPointCloud(); }
    /// Window pixels count rows from the top; the image from the bottom.
    void Set(int x, int y, float depth) { Depths()[static_cast<std::size_t>((kSide - 1 - y) * kSide + x)] = depth; }

    /// The closed form of the model point that a pixel's corner at a window depth stands for.
    OvbCoord3 Expected(int x, int y, double depth) const {
        const TestCamera camera;
        const double metres = 2 * camera.halfHeight / kSide;
        const double distance = camera.zNear + depth * (camera.zFar - camera.zNear);
        return {-camera.halfHeight + x * metres, camera.halfHeight - y * metres, camera.eye.z() - distance};
    }

    TestView view{kSide, kSide};
    const int projectId = OvmFilesManager::GetInstance().CreateFiles();
};

// The ground is the first quarter of the depths in the window, which passes over a few stray near pixels; of equal
// depths, the lowest row's leftmost pixel.
TEST_F(GroundPoint, TheFirstQuarterOfTheDepthsInTheWindow) {
    struct Pixel {
        int x, y;
        float depth;
    };
    struct Case {
        const char* name;
        std::vector<Pixel> pixels;
        ScreenPoint cursor;
        int size;
        std::optional<ScreenPoint> found;
    };
    const Case cases[] = {
        {"empty window", {{2, 2, 0.2f}}, {8, 8}, 5, std::nullopt},
        {"three pixels: the nearest", {{7, 7, 0.5f}, {8, 9, 0.3f}, {9, 8, 0.7f}}, {8, 8}, 5, ScreenPoint{8, 9}},
        {"eight pixels: the third nearest",
         {{6, 6, 0.1f},
          {7, 6, 0.8f},
          {8, 6, 0.2f},
          {9, 6, 0.6f},
          {6, 7, 0.5f},
          {7, 7, 0.4f},
          {8, 7, 0.3f},
          {9, 7, 0.7f}},
         {8, 8},
         5,
         ScreenPoint{8, 7}},
        {"equal depths: lowest row, then leftmost",
         {{9, 6, 0.3f}, {9, 9, 0.3f}, {7, 9, 0.3f}, {8, 7, 0.6f}},
         {8, 8},
         5,
         ScreenPoint{7, 9}},
        {"cursor left of the view: the border column", {{0, 8, 0.4f}, {1, 8, 0.45f}}, {-5, 8}, 3, ScreenPoint{0, 8}},
        {"size 1 reads the cursor's pixel alone", {{9, 8, 0.4f}}, {8, 8}, 1, std::nullopt},
        {"size 0 too", {{8, 8, 0.4f}}, {8, 8}, 0, ScreenPoint{8, 8}},
    };
    for (const double scale : {1.0, 2.0}) {
        view->SetDrawScale(scale);
        EXPECT_TRUE(view.Paint());
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", draw scale " + std::to_string(scale));
            Depths().assign(kSide * kSide, 1.0f);
            float depth = 1;
            for (const Pixel& p : c.pixels) {
                Set(p.x, p.y, p.depth);
                if (c.found && p.x == c.found->x && p.y == c.found->y)
                    depth = p.depth;
            }
            double point[3] = {-1, -1, -1};
            ScreenPoint found{-1, -1};
            ASSERT_EQ(view->GetRoughGroundPoint(0, c.cursor, c.size, point, found), c.found.has_value());
            if (!c.found) {
                EXPECT_EQ(found, (ScreenPoint{-1, -1})) << "left as it was";
                EXPECT_EQ(point[0], -1);
                continue;
            }
            EXPECT_EQ(found, *c.found);
            const OvbCoord3 expected = Expected(found.x, found.y, depth);
            EXPECT_NEAR(point[0], expected.x(), 1e-6);
            EXPECT_NEAR(point[1], expected.y(), 1e-6);
            EXPECT_NEAR(point[2], expected.z(), 1e-3);
        }
    }
    double point[3];
    ScreenPoint found;
    EXPECT_FALSE(view->GetRoughGroundPoint(-1, {8, 8}, 5, point, found));
    Depths().resize(kSide); // Shorter than the view.
    EXPECT_FALSE(view->GetRoughGroundPoint(0, {8, 8}, 5, point, found));
}

/// The same hand-filled image, for the pick.
class PickedPixel : public GroundPoint {};

// Of the pixels within two steps of the cursor (|dx| + |dy| <= 2) the frontmost wins, so on a surface that slants away
// a wide window picks a pixel up to two away; only when none of them shows a point does the nearest farther one count.
// A size of 1 reads the cursor's pixel alone.
TEST_F(PickedPixel, TheFrontmostWithinTwoStepsElseTheNearest) {
    // Depth grows 0.01 a row downwards and 0.001 a column to the right: the view looks at a slanted roof.
    const auto roof = [](int x, int y) { return 0.5f + 0.01f * static_cast<float>(y - 8) + 0.001f * (x - 8); };
    struct Case {
        const char* name;
        bool slantedRoof;
        std::vector<std::pair<ScreenPoint, float>> pixels;
        int size;
        std::optional<ScreenPoint> found;
    };
    const Case cases[] = {
        {"size 5 on the roof: two rows up", true, {}, 5, ScreenPoint{8, 6}},
        {"size 3 on the roof: one up and one to the left", true, {}, 3, ScreenPoint{7, 7}},
        {"size 1 on the roof: the cursor's pixel", true, {}, 1, ScreenPoint{8, 8}},
        {"a nearer point three steps away loses to the cursor's",
         false,
         {{{8, 8}, 0.5f}, {{8, 5}, 0.1f}},
         7,
         ScreenPoint{8, 8}},
        {"nothing within two steps: the fewest steps",
         false,
         {{{8, 11}, 0.6f}, {{10, 10}, 0.2f}},
         7,
         ScreenPoint{8, 11}},
        {"size 1 where the cursor's pixel is empty", false, {{{9, 8}, 0.4f}}, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Depths().assign(kSide * kSide, 1.0f);
        for (int y = 0; c.slantedRoof && y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                Set(x, y, roof(x, y));
        for (const auto& [pixel, depth] : c.pixels)
            Set(pixel.x, pixel.y, depth);
        double point[3] = {-1, -1, -1};
        double depth = -5;
        ScreenPoint found{-1, -1};
        ASSERT_EQ(view->GetRough3DPoint(0, {8, 8}, c.size, point, depth, found), c.found.has_value());
        if (!c.found) {
            EXPECT_EQ(found, (ScreenPoint{-1, -1})) << "left as it was";
            continue;
        }
        EXPECT_EQ(found, *c.found);
        const float stored = Depths()[static_cast<std::size_t>((kSide - 1 - found.y) * kSide + found.x)];
        EXPECT_NEAR(depth, 2.0 * stored - 1, 1e-9);
        const OvbCoord3 expected = Expected(found.x, found.y, stored);
        EXPECT_NEAR(point[0], expected.x(), 1e-6);
        EXPECT_NEAR(point[1], expected.y(), 1e-6);
        EXPECT_NEAR(point[2], expected.z(), 1e-3);
    }
}

// The host guide's pick through a hidden layer: a roof on layer 1 over a floor on layer 0, seen from above. With the
// roof's layer hidden the pick lands on the floor below it; with both hidden there is nothing to pick.
TEST(Pick, PointsOfAHiddenLayerAreNotPicked) {
    TestView view;
    const int id = OvmFilesManager::GetInstance().CreateFiles();
    OvmFiles& project = *OvmFilesManager::GetInstance().GetFiles(id);
    TestCloud cloud;
    for (int i = -60; i <= 60; ++i) {
        for (int j = -60; j <= 60; ++j) {
            for (const auto& [z, layer] : {std::pair{0.0f, 0}, std::pair{900.0f, 1}}) {
                cloud.positions.push_back({5.0f * static_cast<float>(i), 5.0f * static_cast<float>(j), z});
                cloud.layers.push_back(static_cast<std::uint8_t>(layer));
            }
        }
    }
    AddCloud(project, cloud.Write(Scratch("floor-and-roof.poc")));
    view->SetEnabledAsyncDraw(false);
    view->SetEnabledAdaptivePointSize(0, false);
    view->SetPointSize(0, 1);
    const auto pick = [&](ScreenPoint cursor) -> std::optional<OvbCoord3> {
        double rough[3];
        ScreenPoint shown;
        if (!view->GetRough3DPoint(0, cursor, 1, rough, shown) && !view->GetRough3DPoint(0, cursor, 5, rough, shown))
            return std::nullopt;
        double exact[3];
        if (!OvuFind3DPoint::DoFindFilesManager(0, &view.GetManager(), rough, shown, exact))
            return std::nullopt;
        return OvbCoord3(exact);
    };
    Frame frame = view.DrawSettled();
    const ScreenPoint cursor{frame.width / 2, frame.height / 2};
    const std::optional<OvbCoord3> roof = pick(cursor);
    ASSERT_TRUE(roof);
    EXPECT_NEAR(roof->z(), 900, 1e-3);
    project.ChangePointCloudLayerVisible(1, 0);
    frame = view.DrawSettled();
    const std::optional<OvbCoord3> floor = pick(cursor);
    ASSERT_TRUE(floor);
    EXPECT_NEAR(floor->z(), 0, 1e-3);
    project.ChangePointCloudLayerVisible(0, 0);
    frame = view.DrawSettled();
    EXPECT_FALSE(pick(cursor));
    OvmFilesManager::GetInstance().RemoveFiles(id);
}

// The host guide's pick, on a roof that rises to the right, seen from above: a size of 1 gives the scanned point drawn
// in the cursor's pixel; a size of 5 the one two pixels to the right, where the roof is nearest the eye.
TEST(Pick, ASizeOfOneIsExactAndFiveTakesTheRoofTwoPixelsNearerTheEye) {
    TestView view;
    const int id = OvmFilesManager::GetInstance().CreateFiles();
    std::vector<wql::Float3> roof; // 5 mm apart, a third of a pixel
    for (int i = -60; i <= 60; ++i)
        for (int j = -60; j <= 60; ++j)
            roof.push_back({5.0f * static_cast<float>(i), 5.0f * static_cast<float>(j), 2.5f * static_cast<float>(i)});
    AddCloud(*OvmFilesManager::GetInstance().GetFiles(id), TestCloud{.positions = roof}.Write(Scratch("roof.poc")));
    view->SetEnabledAsyncDraw(false);
    view->SetEnabledAdaptivePointSize(0, false);
    view->SetPointSize(0, 1);
    const Frame frame = view.DrawSettled();
    const ScreenPoint cursor{frame.width / 2, frame.height / 2};

    for (const auto& [size, toTheRight] : {std::pair{1, 0}, std::pair{5, 2}}) {
        SCOPED_TRACE("size " + std::to_string(size));
        double rough[3];
        ScreenPoint shown;
        ASSERT_TRUE(view->GetRough3DPoint(0, cursor, size, rough, shown));
        EXPECT_EQ(shown, (ScreenPoint{cursor.x + toTheRight, cursor.y}));
        double exact[3];
        ASSERT_TRUE(OvuFind3DPoint::DoFindFilesManager(0, &view.GetManager(), rough, shown, exact));
        EXPECT_NEAR(exact[2], exact[0] / 2, 1e-3) << "a point of the roof";
        // The window counts rows from the top, PixelOf from the bottom.
        const ScreenPoint drawnAt = view.PixelOf(OvbCoord3(exact));
        EXPECT_NEAR(drawnAt.x, cursor.x + toTheRight, 1);
        EXPECT_NEAR(frame.height - 1 - drawnAt.y, cursor.y, 1);
    }
    OvmFilesManager::GetInstance().RemoveFiles(id);
}

// Two views of one manager each draw a project of their own, the first the roof, the second a flat plate at 100 mm over
// the same ground, drawn after the first. A pick through the first view searches the projects that the first view drew,
// not those that the frame drawn last chose, and so finds a point of the roof.
TEST(Pick, ThroughAViewOfItsOwnProject) {
    TestView view;
    ASSERT_EQ(view.AddView(), 1);
    OvmFilesManager& registry = OvmFilesManager::GetInstance();
    const int roofId = registry.CreateFiles();
    const int plateId = registry.CreateFiles();
    std::vector<wql::Float3> roof;
    std::vector<wql::Float3> plate;
    for (int i = -60; i <= 60; ++i)
        for (int j = -60; j <= 60; ++j) {
            roof.push_back({5.0f * static_cast<float>(i), 5.0f * static_cast<float>(j), 2.5f * static_cast<float>(i)});
            plate.push_back({5.0f * static_cast<float>(i), 5.0f * static_cast<float>(j), 100.0f});
        }
    AddCloud(*registry.GetFiles(roofId), TestCloud{.positions = roof}.Write(Scratch("own-roof.poc")));
    AddCloud(*registry.GetFiles(plateId), TestCloud{.positions = plate}.Write(Scratch("own-plate.poc")));
    view->SetEnabledAsyncDraw(false);
    for (int v = 0; v < 2; ++v) {
        view->SetEnabledAdaptivePointSize(v, false);
        view->SetPointSize(v, 1);
    }
    for (int round = 0; round < 3; ++round) {
        view.BeginFrame(0);
        EXPECT_TRUE(view->Draw(0, registry.GetFiles(roofId)));
        view.BeginFrame(1);
        EXPECT_TRUE(view->Draw(1, registry.GetFiles(plateId)));
    }
    const ScreenPoint cursor{64, 64};
    double rough[3];
    ScreenPoint shown;
    ASSERT_TRUE(view->GetRough3DPoint(0, cursor, 1, rough, shown));
    double exact[3];
    ASSERT_TRUE(OvuFind3DPoint::DoFindFilesManager(0, &view.GetManager(), rough, shown, exact));
    EXPECT_NEAR(exact[2], exact[0] / 2, 1e-3) << "a point of the roof";
    registry.RemoveFiles(roofId);
    registry.RemoveFiles(plateId);
}

} // namespace
} // namespace ovbase
