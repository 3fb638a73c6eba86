#include "ovbase/draw/OvvDrawMethodManager.h"
#include "ovbase/draw/pointcloud/OvvPointColorOverrideMethod.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmFilesManager.h"
#include "ovbase/spatial/OvuGridPointCloudInfoManager.h"
#include "support/TestCloud.h"
#include "support/TestView.h"
#include "support/basic/Sandbox.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ovbase {
namespace {

using namespace testing_support;

/// A host whose camera gives the matrices that it gave first, whatever the manager's settings: one that scales its
/// drawing itself, or that set its matrices before a setting changed.
class FixedCamera : public TestView {
public:
    /// Takes the matrices of draw scale 1.
    FixedCamera() : TestView(128, 128) {
        OvbMatrix4 matrix;
        double frustum[6];
        GetModelviewMatrix(0, matrix);
        GetProjectionMatrix(0, matrix);
        GetFrustum(0, frustum[0], frustum[1], frustum[2], frustum[3], frustum[4], frustum[5]);
    }

    void GetModelviewMatrix(int viewId, OvbMatrix4& matrix) override {
        if (!m_modelview)
            TestView::GetModelviewMatrix(viewId, m_modelview.emplace());
        matrix = *m_modelview;
    }
    void GetProjectionMatrix(int viewId, OvbMatrix4& matrix) override {
        if (!m_projection)
            TestView::GetProjectionMatrix(viewId, m_projection.emplace());
        matrix = *m_projection;
    }
    bool GetFrustum(int viewId, double& left, double& right, double& bottom, double& top, double& zNear,
                    double& zFar) override {
        if (!m_frustum) {
            auto& f = m_frustum.emplace();
            TestView::GetFrustum(viewId, f[0], f[1], f[2], f[3], f[4], f[5]);
        }
        const auto& f = *m_frustum;
        left = f[0], right = f[1], bottom = f[2], top = f[3], zNear = f[4], zFar = f[5];
        return true;
    }

private:
    std::optional<OvbMatrix4> m_modelview;
    std::optional<OvbMatrix4> m_projection;
    std::optional<std::array<double, 6>> m_frustum;
};

struct Mode {
    const char* name;
    bool background;
    bool completeDraw;
};

constexpr Mode kModes[] = {
    {"on the calling thread", false, false},
    {"in the background, progressive", true, false},
    {"in the background, complete drawing", true, true},
};

// The host's matrices stay as they are, and the draw scale goes to 2. The scale enters every cloud's matrix, so the
// view is asked to repaint, and the host that repaints when asked settles on the picture that a fresh manager draws at
// that scale: a lattice point 450 mm out in x and y shows at 900 mm, and nothing shows at 450 mm any more. In every
// mode the manager draws in.
TEST(SettingChanges, ANewDrawScaleRedrawsTheViewUnderTheSameMatrices) {
    const platform::SystemPath lattice = TestCloud{.positions = Lattice(10, 50)}.Write(Scratch("scaled.wqm"));
    OvmFilesManager& registry = OvmFilesManager::GetInstance();
    const OvbCoord3 corner(450, 450, 0);
    const OvbCoord3 scaledCorner(900, 900, 0);
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.name);
        Frame expected;
        {
            FixedCamera fresh;
            const int id = registry.CreateFiles();
            AddCloud(*registry.GetFiles(id), lattice);
            fresh->SetCompleteDrawMode(mode.completeDraw);
            fresh->SetDrawScale(2);
            expected = fresh.DrawSettled();
            registry.RemoveFiles(id);
        }
        FixedCamera view;
        const int id = registry.CreateFiles();
        AddCloud(*registry.GetFiles(id), lattice);
        const auto lit = [&](const Frame& frame, const OvbCoord3& at) {
            const ScreenPoint pixel = view.PixelOf(at);
            return frame.Color(pixel.x, pixel.y) != Rgba{};
        };
        ASSERT_TRUE(lit(expected, scaledCorner) && !lit(expected, corner));

        view->SetEnabledAsyncDraw(mode.background);
        view->SetCompleteDrawMode(mode.completeDraw);
        const Frame before = view.DrawSettled();
        ASSERT_TRUE(lit(before, corner) && !lit(before, scaledCorner));

        const int asked = view.repaintRequests;
        view->SetDrawScale(2);
        const Frame after = view.DrawWhenAsked(before);
        EXPECT_GT(view.repaintRequests, asked) << "no repaint was asked for";
        EXPECT_TRUE(lit(after, scaledCorner) && !lit(after, corner));
        EXPECT_EQ(after.colors, expected.colors);
        EXPECT_EQ(after.depths, expected.depths);
        registry.RemoveFiles(id);
    }
}

/// A section that keeps x >= 200 mm.
OvvClipPlanes HalfSection() {
    OvvClipPlanes planes;
    planes.SetPlane(0, 1, 0, 0, -200);
    planes.SetEnabledPlane(0, true);
    return planes;
}

struct Setting {
    const char* name;
    std::function<void(OvvDrawMethodManager&)> change;
};

// A setting that enters the points' picture changes under a still camera: the view is asked to repaint, and the host
// that repaints when asked settles on the picture that a fresh manager draws with that setting, in every mode.
TEST(SettingChanges, ASettingThatEntersThePictureRedrawsTheView) {
    // An odd red byte, which the custom intensity program makes even.
    TestCloud cloud{.positions = Lattice(10, 50)};
    cloud.colors.assign(cloud.positions.size(), {201, 51, 51, 255});
    const platform::SystemPath lattice = cloud.Write(Scratch("setting.wqm"));
    OvmFilesManager& registry = OvmFilesManager::GetInstance();
    const Setting settings[] = {
        {"a section", [](OvvDrawMethodManager& m) { m.SetClipPlanes(0, HalfSection()); }},
        {"the point size", [](OvvDrawMethodManager& m) { m.SetPointSize(0, 3); }},
        // The custom intensity program tags the red byte of each point's colour by its parity.
        {"the custom intensity colours",
         [](OvvDrawMethodManager& m) {
             m.GetPointColorOverrideMethod(0)->SetIntensityCustomColorArray({255, 0, 0, 255, 0, 0, 255, 255});
             m.SetUseIntensityCustomDraw(0, true);
         }},
    };
    for (const Setting& setting : settings) {
        for (const Mode& mode : kModes) {
            SCOPED_TRACE(std::string(setting.name) + ", " + mode.name);
            Frame expected;
            {
                TestView fresh;
                const int id = registry.CreateFiles();
                AddCloud(*registry.GetFiles(id), lattice);
                fresh->SetCompleteDrawMode(mode.completeDraw);
                setting.change(fresh.GetManager());
                expected = fresh.DrawSettled();
                registry.RemoveFiles(id);
            }
            TestView view;
            const int id = registry.CreateFiles();
            AddCloud(*registry.GetFiles(id), lattice);
            view->SetEnabledAsyncDraw(mode.background);
            view->SetCompleteDrawMode(mode.completeDraw);
            const Frame before = view.DrawSettled();
            EXPECT_NE(before.colors, expected.colors) << "the setting shows";

            const int asked = view.repaintRequests;
            setting.change(view.GetManager());
            const Frame after = view.DrawWhenAsked(before);
            EXPECT_GT(view.repaintRequests, asked) << "no repaint was asked for";
            EXPECT_EQ(after.colors, expected.colors);
            EXPECT_EQ(after.depths, expected.depths);
            registry.RemoveFiles(id);
        }
    }
}

/// Draws frames until the view shows points and they are complete: the tile opener opens a grid's tiles after the
/// frame that asked for them.
Frame SettledWithTiles(TestView& view) {
    Frame frame;
    EXPECT_TRUE(WaitUntil([&] {
        frame = view.DrawSettled();
        return frame.CountOtherThan({}) > 0;
    })) << "no tile was opened";
    return frame;
}

// The restricted area, which cuts the points of grid tiles, shrinks from a whole 1 km cell to its left half under a
// still camera, and then the restricted mode is switched off: each time the view is asked to repaint, and the host
// that repaints when asked settles on the picture that a fresh manager draws so, in every mode.
TEST(SettingChanges, ANewRestrictedAreaRedrawsTheView) {
    using Area = std::vector<OvvDrawMethodManager::ValidAreaPolygon>;
    const Area whole = {{{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}};
    const Area half = {{{0, 0}, {500, 0}, {500, 1000}, {0, 1000}}};
    OvmFilesManager& registry = OvmFilesManager::GetInstance();
    const auto addGrid = [&](const char* folder) {
        const int id = registry.CreateFiles();
        OvmFiles& project = *registry.GetFiles(id);
        OvuGridPointCloudInfoManager* grid =
            project.GetGridPocInfoManagerArray()[static_cast<std::size_t>(project.CreateGridPocInfoManager())];
        grid->SetGridPocFolder(Scratch(folder).wstring());
        grid->SetGridPocWidth({1000.0});
        TestCloud tile{.positions = Lattice(10, 100)};
        for (wql::Float3& p : tile.positions)
            p[0] += 50, p[1] += 50;
        tile.colors.assign(tile.positions.size(), {200, 60, 60, 255});
        tile.Write(grid->CreateGridPocFileNameWithPath(0, 0, 0));
        return id;
    };
    /// Without an area, the restricted mode is off.
    const auto setUp = [](TestView& view, const Mode& mode, const std::optional<Area>& area) {
        view.Camera().eye = {500, 500, 10000};
        view.Camera().target = {500, 500, 0};
        view->SetShowBackgroundPointCloud(true);
        view->SetRestrictDrawAreaMode(area.has_value());
        view->SetValidAreaForRestrictDraw(area.value_or(Area{}));
        view->SetEnabledAsyncDraw(mode.background);
        view->SetCompleteDrawMode(mode.completeDraw);
    };
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.name);
        Frame halved;
        Frame unrestricted;
        for (Frame* expected : {&halved, &unrestricted}) {
            TestView fresh;
            const int id = addGrid("fresh-area-tiles");
            setUp(fresh, mode, expected == &halved ? std::optional(half) : std::nullopt);
            *expected = SettledWithTiles(fresh);
            registry.RemoveFiles(id);
        }
        TestView view;
        const int id = addGrid("area-tiles");
        setUp(view, mode, whole);
        const Frame before = SettledWithTiles(view);
        EXPECT_NE(before.colors, halved.colors) << "the area shows";

        int asked = view.repaintRequests;
        view->SetValidAreaForRestrictDraw(half);
        const Frame after = view.DrawWhenAsked(before);
        EXPECT_GT(view.repaintRequests, asked) << "no repaint was asked for the area";
        EXPECT_EQ(after.colors, halved.colors);
        EXPECT_EQ(after.depths, halved.depths);

        asked = view.repaintRequests;
        view->SetRestrictDrawAreaMode(false);
        const Frame all = view.DrawWhenAsked(after);
        EXPECT_GT(view.repaintRequests, asked) << "no repaint was asked for the mode";
        EXPECT_EQ(all.colors, unrestricted.colors);
        EXPECT_EQ(all.depths, unrestricted.depths);
        registry.RemoveFiles(id);
    }
}

} // namespace
} // namespace ovbase
