/*
 * Renders small models into a 100 by 100 offscreen buffer and checks pixels, depths, OpenGL state
 * and the number of faces sent. The fixture registers its view with the global data space, each
 * test opens a model that is then shown in that view, and Render() clears, draws and reads back.
 * The view takes its matrices from OpenGL, so a test moves the model with plain glScaled() or
 * glTranslated() calls. The view must be open before the model, as a model is shown only in the
 * views open at that moment.
 */
#include "OpenedModel.h"
#include "hbx/HbxOpenGLDraw.h"
#include "support/basic/CadFiles.h"
#include "support/basic/OffscreenGl.h"
#include "support/basic/Sandbox.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace hbx {
namespace {

using namespace testing_support;

constexpr Rgba kBlack{};
constexpr Rgba kRed{255, 0, 0};
constexpr Rgba kCyan{0, 255, 255};

/// Has whatever matrices OpenGL has.
struct View : HbxViewInterface {
    // Needs a current context; OpenGL fills all 16 elements, column by column.
    static GMatrix4 Current(GLenum name) {
        double elements[16];
        glGetDoublev(name, elements);
        return GMatrix4(elements);
    }

    GMatrix4 GetModelViewMatrix() const override { return Current(GL_MODELVIEW_MATRIX); }
    GMatrix4 GetProjectionMatrix() const override { return Current(GL_PROJECTION_MATRIX); }
    bool HbxIsDrawTriangle() const override { return triangles; }
    bool HbxIsDrawLine() const override { return lines; }

    bool triangles = true;
    bool lines = false;
};

// Counts the faces that reach OpenGL, which tells culled parts from parts that were sent but left
// no pixel.
struct CountingDraw : HbxOpenGLDraw {
    using HbxOpenGLDraw::HbxOpenGLDraw;

    void DrawFace(const HbxFace& face, bool vertexColors) override {
        ++faces;
        HbxOpenGLDraw::DrawFace(face, vertexColors);
    }

    int faces = 0;
};

/// Looks down the z axis; one unit is one pixel.
class CadDraw : public testing::Test {
protected:
    // The members are built before this body runs, so the context of `gl` is there for these
    // calls. The model-view matrix stays the current one, so that the tests' transformations go
    // there.
    CadDraw() {
        glMatrixMode(GL_PROJECTION);
        glOrtho(0, 100, 0, 100, -100, 100);
        glMatrixMode(GL_MODELVIEW);
        glEnable(GL_DEPTH_TEST);
        HbxDataSpace::GetInstance().OpenView(&view, {});
    }
    // Runs before the members are destroyed, so the data space lets go of the view while it still
    // exists.
    ~CadDraw() override { HbxDataSpace::GetInstance().CloseView(&view); }

    // Blue and green are half transparent (d 0.5), red is opaque. The result is built in the
    // caller's variable, as an OpenedModel cannot be copied.
    static OpenedModel Open(const std::string& obj) {
        WriteFile(Scratch("m.mtl"),
                  "newmtl red\nKd 1 0 0\nnewmtl green\nKd 0 1 0\nd 0.5\nnewmtl blue\nKd 0 0 1\nd 0.5\n");
        return OpenedModel(WriteFile(Scratch("m.obj"), "mtllib m.mtl\n" + obj));
    }

    Frame Render() {
        gl.Clear();
        draw.faces = 0;
        EXPECT_TRUE(draw.Draw());
        return gl.Read();
    }

    OffscreenGl gl{100, 100};
    View view;
    CountingDraw draw{view};
    const std::string redRectangle = "usemtl red\n" + RectangleObj(10, 20, 50, 40);
};

TEST_F(CadDraw, InstancesLandWhereTheirMatricesPutThem) {
    const OpenedModel opened(WriteNestedModel(Scratch("nested.gltf")));
    glScaled(5, 5, 5);
    const Frame frame = Render();
    // The unit square covers 5 x 5 pixels and the moved square of side 2 covers 10 x 10; the
    // upright one is seen edge on and covers none.
    EXPECT_EQ(frame.CountOtherThan(kBlack), 5 * 5 + 10 * 10);
    EXPECT_NEAR(frame.Depth(2, 2), 0.5, 1e-6);
    // The moved square lies at z = 2, scaled to 10. With a depth range of -100 to 100 that gives
    // (100 - 10) / 200 = 0.45, and z = 0 gives 0.5.
    EXPECT_NEAR(frame.Depth(55, 5), 0.45, 1e-6);
}

TEST_F(CadDraw, TreeColorReplacesTheModelsOwnUntilItIsPutBack) {
    const OpenedModel opened = Open(redRectangle);
    HbxOpenGLDrawAssemblyTree& tree = *view.GetAssemblyTree().GetTreeOfModel(opened.model);
    // The color reads as red, green, blue, alpha: cyan with alpha 0x40. Mode 3 ignores the alpha,
    // while mode 7 blends with it, so 255 * 64 / 255 = 64 over black. The rectangle covers 40 x 20
    // = 800 pixels.
    const HbxAssemblyColor before = tree.SetAssemblyTreeColor(kRootInstanceId, {3, 0x00ffff40});
    EXPECT_EQ(Render().Count(kCyan), 800);
    tree.SetAssemblyTreeColor(kRootInstanceId, {7, 0x00ffff40});
    EXPECT_EQ(Render().Count({0, 64, 64}), 800);
    tree.SetAssemblyTreeColor(kRootInstanceId, before);
    EXPECT_EQ(Render().Count(kRed), 800);
}

TEST_F(CadDraw, VertexColorsAreDrawnAndLit) {
    const OpenedModel opened = Open("usemtl red\nv 0 0 0 0 1 1\nv 100 0 0 0 1 1\nv 0 100 0 0 1 1\nf 1 2 3\n");
    EXPECT_EQ(Render().Color(5, 5), kCyan);
    glEnable(GL_LIGHTING);
    // With lighting on but no light, only OpenGL's default global ambient of 0.2 is left: 0.2 *
    // 255 = 51.
    EXPECT_TRUE(Render().Color(5, 5).IsNear({0, 51, 51}));
    glEnable(GL_LIGHT0);
    EXPECT_EQ(Render().Color(5, 5), kCyan);
}

TEST_F(CadDraw, TransparentPartsBlendFromBackToFrontOverOpaqueOnes) {
    const OpenedModel opened = Open("usemtl blue\n" + RectangleObj(10, 20, 50, 40, 20) + "usemtl green\n" +
                                    RectangleObj(10, 20, 50, 40, 10) + redRectangle);
    // Red is halved twice to 64, green comes over it at half and is halved again to 64, and blue
    // comes last at 128. The file lists the nearest part first, so drawing in file order would
    // give another color.
    EXPECT_EQ(Render().Count({64, 64, 128}), 800);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLboolean writesDepth = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &writesDepth);
    EXPECT_TRUE(writesDepth);
}

TEST_F(CadDraw, SectionCutsInModelCoordinates) {
    const OpenedModel opened = Open(redRectangle);
    glTranslated(30, 0, 0);
    // The normal points to the side that is cut off. Model x from 10 to 20 is kept and appears at
    // 40 to 50; a plane in view coordinates at x = 20 would remove the whole rectangle.
    draw.SetClipPlane(2, {true, {20, 0, 0}, {1, 0, 0}});
    const Frame frame = Render();
    EXPECT_EQ(frame.Count(kRed), 10 * 20);
    EXPECT_EQ(frame.Color(45, 30), kRed);
    EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE2));
}

TEST_F(CadDraw, LinesAndTrianglesFollowTheView) {
    // The halves put the edges through pixel centres, so the bottom line fills row 20. Pixel (40,
    // 24) lies inside, off both diagonals.
    const OpenedModel opened = Open("usemtl red\n" + RectangleObj(10.5, 20.5, 50.5, 40.5));
    view.lines = true;
    // A cyan background tells black outlines from empty pixels. Render() would clear it again, so
    // Draw() is called directly.
    gl.Clear(kCyan);
    draw.Draw();
    EXPECT_EQ(gl.Read().Color(30, 20), kBlack);
    EXPECT_EQ(gl.Read().Color(40, 24), kRed);

    view.triangles = false;
    EXPECT_EQ(Render().Color(30, 20), kRed);
    EXPECT_EQ(Render().Color(40, 24), kBlack);
    view.lines = false;
    EXPECT_EQ(Render().CountOtherThan(kBlack), 0);
}

TEST_F(CadDraw, PartsOutOfViewOrCutAwayAreNotSent) {
    std::string row;
    for (int i = -20; i < 30; ++i)
        row += fmt::format("o part{}\nusemtl red\n", i) + RectangleObj(10 * i + 1, 0, 10 * i + 9, 10);
    const OpenedModel opened = Open(row);
    // Of the 50 parts only 0 to 9 lie within x = 0 to 100, each 8 x 10 = 80 pixels. The plane at x
    // = 70 then leaves parts 7, 8 and 9.
    EXPECT_EQ(Render().Count(kRed), 10 * 80);
    EXPECT_EQ(draw.faces, 10);
    draw.SetClipPlane(0, {true, {70, 0, 0}, {-1, 0, 0}});
    EXPECT_EQ(Render().Count(kRed), 3 * 80);
    EXPECT_EQ(draw.faces, 3);
}

TEST_F(CadDraw, ClosedModelLeavesTheViewAfterListenersHaveHeard) {
    struct Listener : HbxDataSpaceEventListener {
        explicit Listener(View& watched) : view(watched) {}
        bool OnModelClosing(HbxModelStatus& model) override {
            stillHadTree = view.GetAssemblyTree().GetTreeOfModel(&model) != nullptr;
            return true;
        }
        View& view;
        bool stillHadTree = false;
    } listener(view);
    HbxDataSpace::GetInstance().AddEventListener(&listener);

    double box[2][3];
    HbxOutOfCoreKeyOwner owner;
    {
        const OpenedModel opened = Open(redRectangle);
        // Kept beyond the model's life, to ask afterwards whether its out-of-core data went with
        // it.
        owner = opened.model->GetKeyOwner();
        EXPECT_TRUE(view.HbxCalcMMBox(box));
        EXPECT_EQ(box[1][0], 50);
    }
    // Only after the block, as the model closes at its end and the listener has to hear that.
    HbxDataSpace::GetInstance().RemoveEventListener(&listener);
    EXPECT_TRUE(listener.stillHadTree);
    EXPECT_FALSE(view.HbxCalcMMBox(box));
    EXPECT_EQ(HbxOutOfCoreManager::GetOutOfCoreData(owner.id, 0), nullptr);
    EXPECT_EQ(Render().CountOtherThan(kBlack), 0);
}

} // namespace
} // namespace hbx
