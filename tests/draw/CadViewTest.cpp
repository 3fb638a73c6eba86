#include "draw/HbxViews.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmFilesManager.h"
#include "ovbase/model/OvmRefModel.h"
#include "support/TestView.h"
#include "support/basic/CadFiles.h"
#include "support/basic/Sandbox.h"

#include <gmock/gmock.h>

namespace ovbase {
namespace {

using namespace testing_support;

/// A 1000 mm square under the camera, drawn through the view's adapter of the CAD library.
class CadView : public testing::Test {
protected:
    CadView() {
        model = project.GetRefModelArray().at(static_cast<std::size_t>(project.CreateRefModel()));
        model->SetHbxFilePath(WriteFile(Scratch("square.obj"), RectangleObj(-500, -500, 500, 500)).wstring());
        adapter = dynamic_cast<st_HbxView*>(view->GetHbxView(0));
    }
    ~CadView() override { OvmFilesManager::GetInstance().RemoveFiles(projectId); }

    Frame DrawSquare(std::optional<std::array<unsigned char, 3>> color = std::array<unsigned char, 3>{0, 255, 255}) {
        view.BeginFrame();
        glMultMatrixd(model->GetTotalMatrix().Data()); // As the reference-model pass places each model.
        EXPECT_TRUE(adapter->PrepareModel(model->GetTotalMatrix(), model));
        adapter->DrawModel(color, false, 255);
        adapter->ReleaseModel();
        return view.Gl().Read();
    }

    /// Pixels drawn left and right of the middle.
    static std::pair<int, int> Halves(const Frame& frame) {
        std::pair<int, int> counts;
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x)
                if (frame.Color(x, y) != Rgba{})
                    ++(x < frame.width / 2 ? counts.first : counts.second);
        return counts;
    }

    TestView view{64, 64};
    const int projectId = OvmFilesManager::GetInstance().CreateFiles();
    OvmFiles& project = *OvmFilesManager::GetInstance().GetFiles(projectId);
    OvmRefModel* model = nullptr;
    st_HbxView* adapter = nullptr;
};

TEST_F(CadView, DrawsThePreparedModelInTheColourAsked) {
    ASSERT_TRUE(adapter);
    const Frame frame = DrawSquare();
    // 1000 mm of 2000 across 64 pixels: the middle 32 by 32.
    const Rgba middle = frame.Color(32, 32);
    EXPECT_EQ(middle.r, 0);
    EXPECT_GT(middle.g, 50);
    EXPECT_EQ(middle.g, middle.b);
    EXPECT_EQ(frame.Color(4, 4), Rgba{});
    EXPECT_NEAR(frame.CountOtherThan({}), 32 * 32, 70);
    EXPECT_FALSE(adapter->PrepareModel(OvbMatrix4(), nullptr));
}

TEST_F(CadView, ViewModesChooseFacesOrEdgesAndSectionsCutInTheModelsFrame) {
    view->SetRefModelViewMode(RefModelViewMode::Edges);
    const Frame edges = DrawSquare();
    EXPECT_EQ(edges.Color(28, 44), Rgba{}); // Inside, off both diagonals.
    EXPECT_GT(edges.CountOtherThan({}), 60);

    view->SetRefModelViewMode(RefModelViewMode::Faces);
    // Placed 200 mm to the right, and cut at x = 300 in the model's coordinates: 100 mm either side of the middle.
    OvbMatrix4 moved;
    moved.Translate({200, 0, 0});
    model->SetMatrix(moved);
    OvvClipPlanes planes;
    planes.SetPlane(0, -1, 0, 0, 300); // Keeps x <= 300.
    planes.SetEnabledPlane(0, true);
    view->SetClipPlanes(0, planes);
    const auto [left, right] = Halves(DrawSquare());
    // The left half from -300 to 0 and the right half from 0 to 300: equal.
    EXPECT_NEAR(left, right, 40);
    EXPECT_NEAR(left + right, 600.0 / 2000 * 64 * 32, 40);
}

TEST(CadViewMatrices, InversesUndoTheirMatricesAtAnyDrawScale) {
    TestView view;
    view->SetDrawScale(0.001);
    view.Camera().projection = TestCamera::Projection::Perspective;
    view.Paint();
    auto& adapter = dynamic_cast<st_HbxView&>(*view->GetHbxView(0));
    const hbx::GMatrix4 product = adapter.GetModelViewProjectionMatrix() * adapter.GetModelViewProjectionMatrixInv();
    const hbx::GMatrix4 modelview = adapter.GetModelViewMatrix() * adapter.GetModelViewMatrixInv();
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            EXPECT_NEAR(product(row, column), row == column, 1e-9);
            EXPECT_NEAR(modelview(row, column), row == column, 1e-9);
        }
    }
}

} // namespace
} // namespace ovbase

namespace ovbase {
namespace {

// The frame's own pass: the square is drawn in its own colour, put off and blended when semi-transparent.
TEST_F(CadView, TheFrameDrawsReferenceModelsOpaqueOrBlended) {
    view->SetShowRefModel(true);
    const Frame opaque = view.Draw();
    const Rgba own = opaque.Color(32, 32);
    ASSERT_NE(own, Rgba{});
    EXPECT_EQ(opaque.Color(4, 4), Rgba{});

    view->SetRefModelViewMode(RefModelViewMode::SemiTransparent);
    const Rgba blended = view.Draw().Color(32, 32);
    EXPECT_NE(blended, own);
    EXPECT_NE(blended, Rgba{});
    EXPECT_LE(blended.r, own.r);
    // Put off, it is not drawn by the opaque pass alone.
    view.Paint(0, OvvDrawMethodManager::kDrawOpaque);
    EXPECT_EQ(view.Gl().Read().Color(32, 32), Rgba{});
}

} // namespace
} // namespace ovbase
