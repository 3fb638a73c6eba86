#include "draw/SectionLines.h"
#include "ovbase/draw/OvvBoxShapeDrawMethod.h"
#include "ovbase/draw/OvvClipPlanes.h"
#include "ovbase/model/OvmBoxShape.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmFilesManager.h"
#include "ovbase/model/OvmHighlightBox.h"
#include "ovbase/model/OvmRefModel.h"
#include "support/TestView.h"
#include "support/basic/CadFiles.h"
#include "support/basic/Sandbox.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>

namespace ovbase {
namespace {

using namespace testing_support;
using Manager = OvvDrawMethodManager;

/// Translucent boxes seen from above: a far blue one and a near red one over the same pixels.
class TranslucentBoxes : public testing::Test {
protected:
    ~TranslucentBoxes() override { OvmFilesManager::GetInstance().RemoveFiles(projectId); }

    void AddBox(double top, const float color[4]) {
        OvmBoxShape& box = *project.GetBoxShapeArray().at(static_cast<std::size_t>(project.CreateBoxShape()));
        box.SetBox(OvbBox({-300, -300, top - 100}, {300, 300, top}));
        box.SetColor(color);
    }

    Frame Paint(Manager::DrawTarget target = Manager::kDrawAll, bool clear = true) {
        if (clear)
            view.BeginFrame();
        else
            view.Gl().Context().MakeCurrent();
        // Unlit but for the ambient light, each face shows its colour as it is.
        glDisable(GL_LIGHT0);
        const float white[4] = {1, 1, 1, 1};
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, white);
        EXPECT_TRUE(view->DrawFilesManager(0, target));
        return view.Gl().Read();
    }

    Rgba Centre(const Frame& frame) const { return frame.Color(frame.width / 2, frame.height / 2); }

    static constexpr float kBlue[4] = {0, 0, 1, 0.5f};
    static constexpr float kRed[4] = {1, 0, 0, 0.5f};

    TestView view{64, 64};
    const int projectId = OvmFilesManager::GetInstance().CreateFiles();
    OvmFiles& project = *OvmFilesManager::GetInstance().GetFiles(projectId);
};

/// Both faces that face the camera or away from it blend, so each box covers a pixel twice.
Rgba Blended(const std::vector<std::array<double, 3>>& layers) {
    double rgb[3] = {};
    for (const auto& layer : layers) {
        for (int twice = 0; twice < 2; ++twice) {
            for (int i = 0; i < 3; ++i)
                rgb[i] = 0.5 * layer[i] + 0.5 * rgb[i];
        }
    }
    const auto byte = [](double v) { return static_cast<std::uint8_t>(std::lround(255 * v)); };
    return {byte(rgb[0]), byte(rgb[1]), byte(rgb[2])};
}

TEST_F(TranslucentBoxes, BlendFarthestFirstWhateverTheOrderOfInsertion) {
    const Rgba expected = Blended({{0, 0, 1}, {1, 0, 0}});
    for (const bool nearFirst : {false, true}) {
        project.RemoveAllBoxShape();
        if (nearFirst) {
            AddBox(500, kRed);
            AddBox(0, kBlue);
        } else {
            AddBox(0, kBlue);
            AddBox(500, kRed);
        }
        EXPECT_TRUE(Centre(Paint()).IsNear(expected)) << Centre(Paint()) << " near first " << nearFirst;
    }

    // Split over two calls, the second pass draws what the first put off.
    Paint(Manager::kDrawOpaque);
    EXPECT_EQ(Centre(view.Gl().Read()), Rgba{});
    EXPECT_TRUE(Centre(Paint(Manager::kDrawTransparent, false)).IsNear(expected));
    // And once drawn, they are gone.
    EXPECT_EQ(Centre(Paint(Manager::kDrawTransparent)), Rgba{});
}

TEST_F(TranslucentBoxes, BeyondTheDisplayRangeTheyAreOpaqueInPerspectiveOnly) {
    AddBox(0, kBlue);
    AddBox(500, kRed);
    // The range and the keys are eye-space depths of the drawing, which the draw scale shrinks.
    for (const double scale : {1.0, 0.001}) {
        view->SetDrawScale(scale);
        view.Camera().projection = TestCamera::Projection::Parallel;
        view->SetTransparentDisplayRange(-9800 * scale); // Between the two tops, 9500 and 10000 ahead.
        EXPECT_TRUE(Centre(Paint()).IsNear(Blended({{0, 0, 1}, {1, 0, 0}}))) << "scale " << scale;
        view.Camera().projection = TestCamera::Projection::Perspective;
        // The far box is opaque blue, drawn without blending; the near one blends over it, twice.
        const Rgba expected{191, 0, 64};
        EXPECT_TRUE(Centre(Paint()).IsNear(expected)) << Centre(Paint()) << " " << expected << " scale " << scale;
        view->SetTransparentDisplayRange(-20000 * scale); // Beyond both.
        EXPECT_TRUE(Centre(Paint()).IsNear(Blended({{0, 0, 1}, {1, 0, 0}}))) << "scale " << scale;
    }
}

TEST_F(TranslucentBoxes, ClearingAProjectForgetsWhatWasPutOff) {
    AddBox(0, kBlue);
    Paint(Manager::kDrawOpaque);
    project.ClearAll(); // Deletes the shape that the list names.
    EXPECT_EQ(Centre(Paint(Manager::kDrawTransparent, false)), Rgba{});
}

// Another thread that clears a project empties the list only between frames, never while a pass draws from it. Its
// stop guards may skip whole frames, but no frame may show the opaque box without the translucent one over it.
TEST_F(TranslucentBoxes, ClearingAProjectOnAnotherThreadLeavesTheFrameWhole) {
    static constexpr float kOpaqueGreen[4] = {0, 1, 0, 1};
    AddBox(-500, kOpaqueGreen);
    AddBox(0, kBlue);
    ASSERT_FALSE(Centre(Paint()).IsNear(Rgba{0, 255, 0}));
    const int otherId = OvmFilesManager::GetInstance().CreateFiles();
    OvmFiles& other = *OvmFilesManager::GetInstance().GetFiles(otherId);
    std::atomic<bool> drawing = true;
    std::thread clearer([&] {
        std::minstd_rand random(7);
        while (drawing) {
            other.ClearAll();
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
        }
    });
    int halfDrawn = 0;
    int drawn = 0;
    for (int frame = 0; frame < 200; ++frame) {
        const Rgba centre = Centre(Paint());
        halfDrawn += centre.IsNear(Rgba{0, 255, 0}) ? 1 : 0;
        drawn += centre != Rgba{} ? 1 : 0;
    }
    drawing = false;
    clearer.join();
    EXPECT_EQ(halfDrawn, 0);
    EXPECT_GT(drawn, 0);
    OvmFilesManager::GetInstance().RemoveFiles(otherId);
}

TEST_F(TranslucentBoxes, TheClipPlaneBoxIsTranslucentOutlinesAndAll) {
    // A quarter opaque: n layers over black give 255 (1 - 0.75^n), full red only under an opaque one.
    const unsigned char red[4] = {255, 0, 0, 64};
    view->SetClipPlaneColor(red);
    view->SetShowClipPlane(true);
    OvvClipPlanes planes;
    planes.SetAllPlanesByBox(OvbBox({-300, -300, -100}, {300, 300, 0}), OvbMatrix4());
    view->SetClipPlanes(0, planes);
    const Frame frame = Paint();
    int reddest = 0;
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x)
            reddest = std::max<int>(reddest, frame.Color(x, y).r);
    }
    EXPECT_GE(Centre(frame).r, 100) << "top and bottom faces: 255 (1 - 0.75^2) = 112";
    EXPECT_LE(Centre(frame).r, 125);
    EXPECT_LT(reddest, 240) << "even where outlines and edge-on faces pile up";
}

// A see-through reference model drawn in its own frame leaves the section where the scene has it, for the items
// drawn after it.
TEST_F(TranslucentBoxes, APlacedSeeThroughModelLeavesTheSectionInPlace) {
    view->SetShowRefModel(true);
    view->SetRefModelViewMode(RefModelViewMode::SemiTransparent);
    OvmRefModel& model = *project.GetRefModelArray().at(project.CreateRefModel());
    WriteFile(Scratch("green.mtl"), "newmtl green\nKd 0 1 0\n");
    model.SetHbxFilePath(
        WriteFile(Scratch("pad.obj"), "mtllib green.mtl\nusemtl green\n" + RectangleObj(-150, -150, 150, 150))
            .wstring());
    // Farther than the box, so drawn before it, and moved 600 mm to the right: x 450 to 750.
    model.SetTotalMatrix(OvbMatrix4().Translate({600, 0, -500}));
    AddBox(500, kRed);
    OvvClipPlanes planes;
    planes.SetPlane(0, 1, 0, 0, 0); // Keeps x >= 0.
    planes.SetEnabledPlane(0, true);
    view->SetClipPlanes(0, planes);

    // 32 pixels a 1000 mm from the centre; the box spans x -300 to 300, about 10 pixels each side.
    const Frame frame = Paint();
    const int middle = frame.height / 2;
    const Rgba cut = frame.Color(frame.width / 2 - 5, middle);
    const Rgba kept = frame.Color(frame.width / 2 + 5, middle);
    EXPECT_EQ(cut, Rgba{}) << "the half left of the plane is cut";
    EXPECT_TRUE(kept.IsNear(Blended({{1, 0, 0}}), 4)) << kept;
    EXPECT_GT(frame.Color(frame.width / 2 + 19, middle).g, 40) << "the model itself shows at x 600";
}

TEST(HighlightBoxes, AShownElementIsHighlightedOnlyWhileItsKindIsHidden) {
    Manager manager;
    const auto target = [&](bool shown, OvmBody::BODY_TYPE type) {
        return manager.IsDrawTargetHighlightBox(OvmHighlightBox(shown, L"key", type, OvbMatrix4(), OvbBox()));
    };
    EXPECT_TRUE(target(false, OvmBody::kPointCloud));
    EXPECT_FALSE(target(true, OvmBody::kPointCloud));
    EXPECT_TRUE(target(true, OvmBody::kPrimitiveModel));
    manager.SetShowPointCloud(false);
    manager.SetShowRefModel(true);
    EXPECT_TRUE(target(true, OvmBody::kPointCloud2));
    EXPECT_FALSE(target(true, OvmBody::kRefModel));
}

std::vector<OvbCoord3> Points(const std::vector<float>& lines) {
    std::vector<OvbCoord3> points;
    for (std::size_t i = 0; i + 2 < lines.size(); i += 3)
        points.emplace_back(lines[i], lines[i + 1], lines[i + 2]);
    return points;
}

double Side(const double plane[4], const OvbCoord3& p) {
    return plane[0] * p.x() + plane[1] * p.y() + plane[2] * p.z() + plane[3];
}

TEST(SectionLines, OutlineWhereAPlaneCutsAndWhatTheOthersKeep) {
    const OvbBox box({0, 0, 0}, {100, 60, 40});
    double planes[8][4] = {};

    // Across the middle: a closed outline of four segments, 0.01 off on the kept side; a normal of any length.
    planes[0][0] = -2, planes[0][3] = 100; // x <= 50
    std::vector<OvbCoord3> cut = Points(BoxSectionLines(box, planes, OvbMatrix4()));
    ASSERT_EQ(cut.size(), 8u);
    for (const OvbCoord3& p : cut)
        EXPECT_NEAR(p.x(), 50 - 0.01, 1e-4);
    std::vector<double> lengths;
    for (std::size_t i = 0; i < 8; i += 2)
        lengths.push_back(std::round((cut[i] - cut[i + 1]).Length() * 1000) / 1000);
    EXPECT_THAT(lengths, testing::UnorderedElementsAre(60, 60, 40, 40));

    // A second plane across keeps half of each line that it crosses.
    planes[1][1] = 1, planes[1][3] = -30; // y >= 30
    cut = Points(BoxSectionLines(box, planes, OvbMatrix4()));
    for (const OvbCoord3& p : cut) {
        EXPECT_GE(Side(planes[1], p), -1e-3);
        EXPECT_GE(Side(planes[0], p), -1e-3);
    }
    double length = 0;
    for (std::size_t i = 0; i < cut.size(); i += 2)
        length += (cut[i] - cut[i + 1]).Length();
    EXPECT_NEAR(length, 2 * 40 + 30 + 30 + 2 * 50 + 0, 0.1); // Both outlines: 40 + 30 + 30 (x) and 40 + 50 + 50 (y).

    // A plane that removes the whole box: no line at all.
    planes[2][0] = 1, planes[2][3] = -1000; // x >= 1000
    EXPECT_TRUE(BoxSectionLines(box, planes, OvbMatrix4()).empty());
}

TEST(SectionLines, APlacedBoxIsCutWhereBruteForceFindsItsFaces) {
    const OvbBox box({-50, -20, -10}, {50, 20, 10});
    const OvbMatrix4 placed = OvbMatrix4().Rotate(0.6, {1, 2, 3}).Translate({300, -200, 50});
    OvbMatrix4 toBox = placed;
    ASSERT_TRUE(toBox.Inverse());
    std::mt19937 random(3);
    std::uniform_real_distribution<double> unit(-1, 1);
    for (int n = 0; n < 50; ++n) {
        OvbVector3 normal(unit(random), unit(random), unit(random));
        const OvbCoord3 through = OvbCoord3(unit(random) * 30, unit(random) * 10, unit(random) * 5) * placed;
        double planes[8][4] = {};
        for (int i = 0; i < 3; ++i)
            planes[0][i] = normal[i];
        planes[0][3] = -(normal % (through - OvbCoord3()));
        const std::vector<OvbCoord3> cut = Points(BoxSectionLines(box, planes, toBox));
        ASSERT_FALSE(cut.empty());
        for (const OvbCoord3& p : cut) {
            // In model coordinates, 0.01 from the plane; in the box, on its surface.
            const OvbCoord3 model = p * placed;
            EXPECT_NEAR(Side(planes[0], model) / normal.Length(), 0.01, 1e-3);
            double outside = 0;
            for (int axis = 0; axis < 3; ++axis)
                outside =
                    std::max({outside, p[axis] - box.GetMax()[axis] - 0.011, box.GetMin()[axis] - p[axis] - 0.011});
            EXPECT_LE(outside, 1e-3);
        }
    }
}

} // namespace
} // namespace ovbase

namespace ovbase {
namespace {

TEST(DetectionCircles, RingEachReferencePointAtTheDistanceSet) {
    TestView view;
    const int id = OvmFilesManager::GetInstance().CreateFiles();
    view->SetObjectDetection(true);
    view->ChangeDetectedObjectsSettingsNearRefPoints(true);
    view->SetDrawCircles(true);
    view->SetHorizontalDistanceFromRefPoints(500); // 32 pixels of 15.625 mm.
    const unsigned char green[4] = {0, 255, 0, 255};
    view->SetCircleColor(green);
    view->SetRefPoints({{-200, 100, 0}});
    const Frame frame = view.Draw();
    const ScreenPoint centre = view.PixelOf({-200, 100, 0});
    int ring = 0;
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            if (frame.Color(x, y) != Rgba{0, 255, 0})
                continue;
            ++ring;
            EXPECT_NEAR(std::hypot(x + 0.5 - centre.x, y + 0.5 - centre.y), 32, 2.5) << x << ", " << y;
        }
    }
    EXPECT_GT(ring, 150); // About 2 pi 32 pixels.
    OvmFilesManager::GetInstance().RemoveFiles(id);
}

} // namespace
} // namespace ovbase
