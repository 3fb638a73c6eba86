#include "ovbase/draw/elements/OvvRefModelDrawMethod.h"
#include "ovbase/draw/elements/OvvRefPointDrawMethod.h"

#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmFilesManager.h"
#include "ovbase/model/OvmRefModel.h"
#include "ovbase/model/OvmRefPoint.h"
#include "support/TestView.h"
#include "support/basic/CadFiles.h"
#include "support/basic/Sandbox.h"

#include <gtest/gtest.h>

namespace ovbase {
namespace {

using namespace testing_support;

/// A view from above, 1 mm a pixel, whose camera the manager has taken over.
class RefPointTest : public testing::Test {
protected:
    RefPointTest() {
        m_id = OvmFilesManager::GetInstance().CreateFiles();
        m_view.Camera().halfHeight = 64;
        m_view->SetEnabledAsyncDraw(false);
        m_view.Paint();
    }
    ~RefPointTest() override { OvmFilesManager::GetInstance().RemoveFiles(m_id); }

    OvmFiles& Project() { return *OvmFilesManager::GetInstance().GetFiles(m_id); }

    Frame DrawPoint(const OvmRefPoint& point, bool expected = true) {
        m_view.BeginFrame();
        glDisable(GL_LIGHTING);
        EXPECT_EQ(m_view->GetRefPointDrawMethod()->Draw(&point, 0), expected);
        return m_view.Gl().Read();
    }

    TestView m_view{128, 128};
    int m_id = -1;
};

TEST_F(RefPointTest, MarkersAreCentredBitmapsInTheHighlightColour) {
    OvmRefPoint point(&Project());
    point.SetCoordinates({10, -20, 0});
    struct Case {
        int type;
        int pixels; ///< Bits set in the marker.
    };
    for (const Case c : {Case{1, 60}, Case{5, 60}, Case{3, 144}, Case{2, 60}, Case{7, 60}}) {
        SCOPED_TRACE(c.type);
        point.SetType(static_cast<decltype(point.GetType())>(c.type));
        const Frame frame = DrawPoint(point);
        EXPECT_EQ(frame.Count({255, 255, 255}, 0), c.pixels);
        EXPECT_EQ(frame.CountOtherThan({0, 0, 0}, 0), c.pixels);
    }
    point.SetType(static_cast<decltype(point.GetType())>(1));
    point.SetInHighlightInstancePath(true);
    const Frame plus = DrawPoint(point);
    EXPECT_EQ(plus.Count({255, 0, 255}, 0), 60);
    // The plus is two pixels wide through its centre, at (74, 44) from the bottom left.
    EXPECT_EQ(plus.Color(74, 40), (Rgba{255, 0, 255, 255}));
    EXPECT_EQ(plus.Color(66, 44), (Rgba{255, 0, 255, 255}));

    point.SetType(static_cast<decltype(point.GetType())>(9));
    EXPECT_EQ(DrawPoint(point, false).CountOtherThan({0, 0, 0}, 0), 0);
    point.SetType(static_cast<decltype(point.GetType())>(1));
    point.SetShow(false);
    EXPECT_EQ(DrawPoint(point).CountOtherThan({0, 0, 0}, 0), 0);
    EXPECT_FALSE(m_view->GetRefPointDrawMethod()->Draw(nullptr, 0));
}

TEST_F(RefPointTest, SpheresAreFinerWhereTheyCanReachIntoTheView) {
    OvmRefPoint point(&Project());
    point.SetType(static_cast<decltype(point.GetType())>(4));
    point.SetRadius(10);
    const Frame sphere = DrawPoint(point);
    EXPECT_NEAR(sphere.CountOtherThan({0, 0, 0}, 0), 3.14159 * 100, 30);

    const OvvRefPointDrawMethod& method = *m_view->GetRefPointDrawMethod();
    // One pixel is 1 mm: 3 pixels beyond the left edge with a radius of 5 reaches in; 10 pixels does not.
    EXPECT_EQ(method.CalcDivisionNumForSphere(0, {-64 - 3, 0, 0}, 5), 18);
    EXPECT_EQ(method.CalcDivisionNumForSphere(0, {-64 - 10, 0, 0}, 5), 10);
    EXPECT_EQ(method.CalcDivisionNumForSphere(9, {0, 0, 0}, 5), -1);
}

TEST_F(RefPointTest, ModelBoxOfARealModelFile) {
    OvmRefModel& model = *Project().GetRefModelArray().at(Project().CreateRefModel());
    model.SetHbxFilePath(WriteFile(Scratch("floor.obj"), RectangleObj(-30, -20, 10, 40, 0)).wstring());
    m_view.BeginFrame();
    glDisable(GL_LIGHTING);
    ASSERT_TRUE(m_view->GetRefModelDrawMethod()->Draw(&model));
    const Frame frame = m_view.Gl().Read();
    // Seen from above, the box of a flat model is its rectangle: green inside, blue at its edges.
    EXPECT_TRUE(frame.Color(64 - 10, 64 + 10).IsNear({0, 255, 0}));
    EXPECT_NEAR(frame.CountOtherThan({0, 0, 0}, 0), 41 * 61, 41 * 61 * 0.08);
    EXPECT_GT(frame.Count({0, 0, 255}, 0), 50) << "edges where the faces leave room";
    EXPECT_EQ(frame.Color(64 + 20, 64).IsNear({0, 0, 0}), true) << "outside the box";

    EXPECT_FALSE(m_view->GetRefModelDrawMethod()->Draw(nullptr));
}

/// A host that draws reference points and models itself, and so gives the frame no method for them.
class OwnRefDrawing : public OvvDrawMethodManager {
public:
    OvvRefModelDrawMethod* GetRefModelDrawMethod() override {
        ++modelAsks;
        return own ? nullptr : OvvDrawMethodManager::GetRefModelDrawMethod();
    }
    OvvRefPointDrawMethod* GetRefPointDrawMethod() override {
        ++pointAsks;
        return own ? nullptr : OvvDrawMethodManager::GetRefPointDrawMethod();
    }

    bool own = false;
    int modelAsks = 0;
    int pointAsks = 0;
};

// The frame takes the two draw methods from the manager it draws with, a derived one too.
TEST(RefDrawMethods, ADerivedManagerPutsItsOwnInPlace) {
    auto owned = std::make_unique<OwnRefDrawing>();
    OwnRefDrawing& derived = *owned;
    TestView view(64, 64, std::move(owned));
    view->SetEnabledAsyncDraw(false);
    view.Camera().halfHeight = 32;
    const int id = OvmFilesManager::GetInstance().CreateFiles();
    OvmFiles& project = *OvmFilesManager::GetInstance().GetFiles(id);
    OvmRefPoint& point = *project.GetRefPointArray().at(static_cast<std::size_t>(project.CreateRefPoint()));
    point.SetType(static_cast<decltype(point.GetType())>(1));

    view->SetShowRefPoint(true);
    view->SetShowRefModel(true);
    EXPECT_EQ(view.Draw().CountOtherThan({0, 0, 0}, 0), 60) << "the marker of the base method";
    derived.own = true;
    derived.pointAsks = derived.modelAsks = 0;
    // Without a reference-model method the frame cannot go on.
    EXPECT_FALSE(view.Paint());
    EXPECT_GE(derived.modelAsks, 1);
    view->SetShowRefModel(false);
    EXPECT_EQ(view.Draw().CountOtherThan({0, 0, 0}, 0), 0);
    EXPECT_GE(derived.pointAsks, 1);
    OvmFilesManager::GetInstance().RemoveFiles(id);
}

} // namespace
} // namespace ovbase
