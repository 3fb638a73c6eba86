#include "foundation/ChildProcess.h"
#include "ovbase/model/OvmBoxShape.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmFilesManager.h"
#include "ovbase/online/OvvGeomap.h"
#include "ovbase/online/OvvGeomapInfo.h"
#include "support/TestView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace ovbase {
namespace {

using namespace testing_support;

constexpr Rgba kTile{0, 200, 0};

/// A perspective view from 10 km above the origin onto one map tile, 1200 mm square and green, and a white box of
/// 400 mm square from 100 to 300 mm below the origin. The tile is the only one cached, so no tile is searched for.
struct MapOverScene {
    MapOverScene() {
        view.Camera().projection = TestCamera::Projection::Perspective;
        view->SetEnabledAsyncDraw(false);
        view->SetPrinting(true); // Draws the cached tiles and asks for no others.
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

    TestView view{64, 64};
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

} // namespace
} // namespace ovbase
