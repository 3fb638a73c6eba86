#include "ovbase/model/OvmBoxShape.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmFilesManager.h"
#include "ovbase/online/OvvGeomap.h"
#include "ovbase/online/OvvGeomapInfo.h"
#include "support/ChildProcess.h"
#include "support/TestCloud.h"
#include "support/TestView.h"
#include "support/basic/Sandbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <span>

namespace ovbase {
namespace {

using namespace testing_support;

constexpr Rgba kTile{0, 200, 0};

/// A perspective view from 10 km above the origin onto one map tile, 1200 mm square and green, and a white box of
/// 400 mm square from 100 to 300 mm below the origin. Without a coordinate system the map searches for no tiles, and
/// draws the one it has.
struct MapOverScene {
    explicit MapOverScene(std::unique_ptr<OvvDrawMethodManager> manager = nullptr) : view(64, 64, std::move(manager)) {
        view.Camera().projection = TestCamera::Projection::Perspective;
        view->SetEnabledAsyncDraw(false);
        OvmBoxShape& box = *project.GetBoxShapeArray().at(static_cast<std::size_t>(project.CreateBoxShape()));
        box.SetBox(OvbBox({-200, -200, -300}, {200, 200, -100}));
        const float white[4] = {1, 1, 1, 1};
        box.SetColor(white);
    }
    ~MapOverScene() { OvmFilesManager::GetInstance().RemoveFiles(projectId); }

    /// Shows the tile at height `z`, with depth or as a backdrop.
    void ShowMap(bool ignoreDepth, double z, int opacity) {
        OvvGeomap& map = *view->GetGeomap();
        ASSERT_TRUE(map.initGeomap()) << "the projection library is installed with this system";
        OvvGeomapInfo::_TextureCache tile;
        tile.width = tile.height = 2;
        for (int i = 0; i < 4; ++i)
            tile.rgba.insert(tile.rgba.end(), {kTile.r, kTile.g, kTile.b, 255});
        tile.corners = {OvbCoord3(-600, 600, 0), OvbCoord3(-600, -600, 0), OvbCoord3(600, -600, 0),
                        OvbCoord3(600, 600, 0)};
        map.WithGeomapInfo(0, [&](OvvGeomapInfo& info) {
            info.SetMapDisplay(true);
            info.SetMapIgnoreZPos(ignoreDepth);
            info.SetMapZPos(z);
            info.SetMapOpacity(opacity);
            info.SetTextureCache({{tile}});
        });
    }

    Frame Paint() {
        view.BeginFrame();
        // Unlit but for the ambient light, the box shows its colour as it is.
        glDisable(GL_LIGHT0);
        const float white[4] = {1, 1, 1, 1};
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, white);
        EXPECT_TRUE(view->DrawFilesManager(0, OvvDrawMethodManager::kDrawAll));
        return view.Gl().Read();
    }

    TestView view;
    const int projectId = OvmFilesManager::GetInstance().CreateFiles();
    OvmFiles& project = *OvmFilesManager::GetInstance().GetFiles(projectId);
};

/// The map's colour over the black background, at an opacity of 0 to 255.
Rgba Blended(int opacity) {
    const auto mix = [&](int map) { return static_cast<std::uint8_t>(std::lround(map * opacity / 255.0)); };
    return {mix(kTile.r), mix(kTile.g), mix(kTile.b)};
}

// The box covers the middle of the view, the tile reaches 12 pixels beyond it, and the background lies beyond that.
TEST(MapOverScene, AMapWithDepthLiesUnderTheSceneAndABackdropBehindIt) {
    MapOverScene map;
    const Frame scene = map.Paint();
    const Rgba box = scene.Color(32, 32);
    ASSERT_NE(box, Rgba{});
    ASSERT_EQ(scene.Color(44, 32), Rgba{});

    struct Case {
        const char* name;
        bool ignoreDepth;
        double z; ///< Below the box, or above it, where only a backdrop leaves it in sight.
    };
    for (const Case c : {Case{"with depth", false, -500}, Case{"backdrop", true, 0}}) {
        SCOPED_TRACE(c.name);
        for (const int opacity : {255, 128}) {
            map.ShowMap(c.ignoreDepth, c.z, opacity);
            const Frame frame = map.Paint();
            EXPECT_TRUE(frame.Color(32, 32).IsNear(box)) << frame.Color(32, 32) << " the box stays in front";
            EXPECT_TRUE(frame.Color(44, 32).IsNear(Blended(opacity))) << frame.Color(44, 32) << " " << opacity;
            EXPECT_TRUE(frame.Color(60, 32).IsNear({})) << frame.Color(60, 32) << " beyond the tile";
        }
    }
}

// Where the map cannot be blended in, as on an OpenGL before 3.1, it is left out rather than drawn over the view.
TEST(MapOverScene, WithoutBlendingThereIsNoMap) {
    RunInChildProcess([] {
        setenv("MESA_GL_VERSION_OVERRIDE", "3.0", 1);
        MapOverScene scene;
        scene.ShowMap(false, -500, 128);
        const Frame frame = scene.Paint();
        EXPECT_FALSE(frame.Color(32, 32).IsNear({})) << frame.Color(32, 32);
        EXPECT_TRUE(frame.Color(44, 32).IsNear({})) << frame.Color(44, 32);
    });
}

/// Counts the host's own drawing.
class CountingAdditions : public OvvDrawMethodManager {
public:
    std::atomic<int> additions = 0;

protected:
    bool DrawAdditional(int, OvmFiles*) override {
        ++additions;
        return true;
    }
};

// When the point clouds give the frame up, the elements and the host's drawing wait for a later frame, but the
// clip box, the map and the end of the frame in the draw log do not.
TEST(GivenUpFrame, SkipsTheElementsButDrawsTheClipBoxAndTheMap) {
    RunInChildProcess([] {
        // The draw log is named once in a process.
        const platform::SystemPath drawLog = Scratch("draw.log");
        setenv("ORVANE_BASE_POINTCLOUD_DRAW_LOG_FILE_PATH", drawLog.c_str(), 1);
        auto owned = std::make_unique<CountingAdditions>();
        CountingAdditions& manager = *owned;
        MapOverScene scene(std::move(owned));
        TestView& view = scene.view;
        // A few points in a corner, which ask the host whether to stop before they are drawn.
        const OvbMatrix4 corner = OvbMatrix4().Translate({-700, -700, 0});
        TestCloud cloud{.positions = Lattice(3, 50)};
        cloud.describe = [&](wql::WqmPointCloudWriter& writer) {
            writer.SetMatrix(std::span<const double, 16>(corner.Data(), 16));
        };
        AddCloud(scene.project, cloud.Write(Scratch("corner.wqm")));
        OvvClipPlanes planes;
        planes.SetAllPlanesByBox(OvbBox({-800, -800, -600}, {800, 800, 500}), OvbMatrix4());
        view->SetClipPlanes(0, planes);
        view->SetShowClipPlane(true);
        scene.ShowMap(false, -500, 255);

        const auto paint = [&](bool interrupt, bool map) {
            view.interrupting = interrupt;
            view->GetGeomap()->WithGeomapInfo(0, [&](OvvGeomapInfo& info) { info.SetMapDisplay(map); });
            view->InvalidateGLDepthAndColorBuffer(0);
            manager.additions = 0;
            return scene.Paint();
        };
        const Frame givenUp = paint(true, true);
        EXPECT_EQ(view->GetPointCloudDrawStatus(0), kDrawAborted);
        EXPECT_EQ(manager.additions, 0);
        const std::string log = Contents(drawLog);
        EXPECT_NE(log.find("Draw End      (ViewID=0, DrawStatus=2, DrawContinue=0"), std::string::npos) << log;
        const Frame givenUpWithoutMap = paint(true, false);
        const Frame drawn = paint(false, true);
        EXPECT_LT(view->GetPointCloudDrawStatus(0), kDrawAborted);
        EXPECT_EQ(manager.additions, 1);

        // At the box in the middle, the frame given up shows only what it shows beside the box.
        EXPECT_FALSE(drawn.Color(32, 32).IsNear(drawn.Color(44, 32), 10)) << drawn.Color(32, 32);
        EXPECT_TRUE(givenUp.Color(32, 32).IsNear(givenUp.Color(44, 32), 10)) << givenUp.Color(32, 32);
        // The map under the clip box, and the clip box alone.
        EXPECT_FALSE(givenUp.Color(44, 32).IsNear(givenUpWithoutMap.Color(44, 32), 10)) << givenUp.Color(44, 32);
        EXPECT_FALSE(givenUpWithoutMap.Color(44, 32).IsNear({})) << "the clip box";
        EXPECT_TRUE(givenUpWithoutMap.Color(62, 32).IsNear({})) << "beyond the clip box";
    });
}

} // namespace
} // namespace ovbase
