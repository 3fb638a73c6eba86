/*
 * Checks by pixel how a manager's frame draws a primitive model, and how a pick image of element
 * ids is kept beside it. The fixture builds a project in the global registry with a pipe in the
 * upper half of the view and a beam in the lower half, so a test can tell them apart by row.
 * Frames are drawn through the test view and read back. The enumerators lend the manager their own
 * buffers and valid flag, which the tests inspect once the frame is over. Display settings and the
 * enumerator pointer stay on the manager between frames, so the order of calls within a test
 * matters.
 */
#include "ovbase/draw/elements/OvvPrimitiveModelDrawMethod.h"

#include "ovbase/model/FilesManagerPrimitiveModelEnumerator.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmFilesManager.h"
#include "ovbase/primitives/OvmPrimitiveElementCylinder.h"
#include "ovbase/primitives/OvmPrimitiveElementSteelSections.h"
#include "ovbase/primitives/OvmPrimitiveGroup.h"
#include "ovbase/primitives/OvmPrimitiveModel.h"
#include "support/TestView.h"

#include <gtest/gtest.h>

#include <array>

namespace ovbase {
namespace {

using namespace testing_support;

/// A host's walk over the registry's models that keeps pick images of its own.
class PickingEnumerator : public OvmFilesManager::FilesManagerPrimitiveModelEnumerator {
public:
    // Walks the same global registry in which the fixture creates its project, so the pipe and the
    // beam are found without being handed over.
    PickingEnumerator() : FilesManagerPrimitiveModelEnumerator(OvmFilesManager::GetInstance()) {}

    // One set of buffers serves every view index, as the overrides below ignore their argument.
    // This is enough for a single view; two views would overwrite each other's image.
    std::vector<float> depths;
    std::vector<unsigned char> colours;
    bool valid = false;

protected:
    bool IsEnablePickBuffer(int) const override { return true; }
    std::vector<float>& ModifyGLDepthBufferForPick(int) override { return depths; }
    std::vector<unsigned char>& ModifyGLColorBufferForPick(int) override { return colours; }
    void SetValidGLDepthAndColorBufferForPick(int, bool on) override { valid = on; }
    bool IsValidGLDepthAndColorBufferForPick(int) const override { return valid; }
    void InvalidateGLDepthAndColorBufferForPick(int) override { valid = false; }
};

/// Notes the clear colour that the host's own drawing finds, after all passes of the scene.
class ClearColourWitness : public OvvDrawMethodManager {
public:
    // Reads the live GL state, so a clear colour left behind by an earlier pass would show up
    // here.
    void OnPostAllDrawAdditional(int) override { glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour.data()); }

    // Starts as four zeros. The test expects an alpha of 1, so it also fails if the hook never
    // ran.
    std::array<GLfloat, 4> clearColour{};
};

/// A project with a pipe and a steel beam, drawn by the manager's frames, seen from above.
class PrimitivePassTest : public testing::Test {
protected:
    PrimitivePassTest() {
        OvmFilesManager& registry = OvmFilesManager::GetInstance();
        m_id = registry.CreateFiles();
        OvmFiles& project = *registry.GetFiles(m_id);
        m_model = project.GetPrimitiveModelArray().at(project.CreatePrimitiveModel());
        OvmPrimitiveGroup* group = m_model->GetPrimitiveGroupArray().at(m_model->CreatePrimitiveGroup());
        // Creating a group or an element only puts it in the model's arrays; the AddChild calls
        // are what link it into the tree.
        m_model->AddChildPrimitiveGroup(group);

        const int pipeIndex = m_model->CreatePrimitiveElement(OvmPrimitiveElement::PRIMITIVE_CYLINDER);
        auto& pipe = dynamic_cast<OvmPrimitiveElementCylinder&>(*m_model->GetPrimitiveElementArray().at(pipeIndex));
        // The ids 1 and 2 given to the pipe and the beam are the values the pick tests look for in
        // the image.
        m_model->SetElementID(pipeIndex, 1, OvmPrimitiveElement::PRIMITIVE_CYLINDER);
        group->AddChildPrimitiveElement(&pipe);
        pipe.SetRefPoint({-400, 300, 0});
        pipe.SetAxis({800, 0, 0});
        pipe.SetRadius(100);

        // Steel elements have an array of their own, so this index is valid there and not in the
        // array the pipe came from.
        const int beamIndex = m_model->CreatePrimitiveElementSteel(OvmPrimitiveElement::PRIMITIVE_STEEL_FLAT);
        OvmPrimitiveElement* beam = m_model->GetPrimitiveElementSteelArray().at(beamIndex);
        m_model->SetElementID(beamIndex, 2, OvmPrimitiveElement::PRIMITIVE_STEEL_FLAT);
        group->AddChildPrimitiveElement(beam);
        auto& flat = dynamic_cast<OvmPrimitiveElementSteelFlat&>(*beam);
        flat.SetRefPoint({-400, -300, 0});
        // U is y and V is z, so the length runs along x. From above the beam shows its length of
        // 800 by its width of 200, and the thickness of 50 points at the viewer.
        flat.SetDirU({0, 1, 0});
        flat.SetDirV({0, 0, 1});
        flat.SetLength(800);
        flat.SetW(200);
        flat.SetT(50);

        // The tests count pixels after a single Draw, so the scene must not be left to fill in
        // over later frames.
        m_view->SetEnabledAsyncDraw(false);
        m_view->SetPrimitiveSteelDisplayMode(kPrimitiveFaces);
        m_view->SetPrimitivePipeDisplayMode(kPrimitiveFaces);
    }
    // The body runs before the members are destroyed, so the project leaves the registry while the
    // view still exists.
    ~PrimitivePassTest() override { OvmFilesManager::GetInstance().RemoveFiles(m_id); }

    /// Pixels near `color` above and below the middle of the frame.
    static std::pair<int, int> UpperAndLower(const Frame& frame, Rgba color, int tolerance) {
        // Row 0 is the bottom of the frame. With 128 rows, 64 to 127 count as upper, which is
        // where the pipe at y = 300 falls.
        int upper = 0, lower = 0;
        for (int y = 0; y < frame.height; ++y) {
            for (int x = 0; x < frame.width; ++x) {
                if (frame.Color(x, y).IsNear(color, tolerance))
                    ++(y >= frame.height / 2 ? upper : lower);
            }
        }
        return {upper, lower};
    }

    // The view takes ownership of the witness; a test reaches it again by casting GetManager().
    TestView m_view{128, 128, std::make_unique<ClearColourWitness>()};
    OvmPrimitiveModel* m_model = nullptr;
    int m_id = -1;
};

TEST_F(PrimitivePassTest, TheFrameDrawsPipesAndSteel) {
    m_view.background = {0, 0, 0, 255};
    const Frame frame = m_view.Draw();
    // Pipe: 800 by 200 mm at 64 pixels a 1000 mm, lit blue; the beam 800 by 200 mm, lit grey-blue.
    int pipe = 0, beam = 0;
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const Rgba c = frame.Color(x, y);
            if (c == Rgba{0, 0, 0, 255})
                continue;
            ++(y >= frame.height / 2 ? pipe : beam);
        }
    }
    // 800 mm is 51.2 pixels and 200 mm is 12.8, about 655 pixels in all; the margin of 60 allows
    // for partly covered edges.
    EXPECT_NEAR(pipe, 51.2 * 12.8, 60);
    EXPECT_NEAR(beam, 51.2 * 12.8, 60);
    // The pipe's axis at y = 300 lies 19.2 pixels above the middle, hence row 64 + 19.
    const Rgba pipeColour = frame.Color(64, 64 + 19);
    EXPECT_GT(pipeColour.b, pipeColour.r + 100) << "blue";

    // Hidden families, transparent ones, and a hidden model.
    m_view->SetPrimitiveSteelDisplayMode(kPrimitiveHidden);
    // All 8192 pixels of the lower half must be exactly black, so not even an edge of the beam may
    // remain.
    EXPECT_EQ(UpperAndLower(m_view.Draw(), {0, 0, 0}, 0).second, 64 * 128);
    m_view->SetPrimitivePipeDisplayMode(kPrimitiveFaces | kPrimitiveTransparent);
    // 127 of 255 is about half, so the blue must fall below the opaque value yet stay clearly
    // above black.
    m_view->SetPrimitiveModelOpacity(127);
    const Rgba translucent = m_view.Draw().Color(64, 64 + 19);
    EXPECT_LT(translucent.b, pipeColour.b) << "blended with the black background";
    EXPECT_GT(translucent.b, 10);
    m_model->SetShow(false);
    EXPECT_EQ(m_view.Draw().CountOtherThan({0, 0, 0}, 0), 0);
}

TEST_F(PrimitivePassTest, APickImageOfTheIdsIsKeptWhileTheSceneAndTheClearColourStayAsTheyWere) {
    m_view.background = {0, 0, 0, 255};
    const Frame plain = m_view.Draw();
    PickingEnumerator picking;
    m_view->SetCustomPrimitiveModelEnumerator(&picking);
    const Frame picked = m_view.Draw();
    // The manager holds a plain pointer to a local that dies before the view, so it is taken back
    // before the test ends.
    m_view->SetCustomPrimitiveModelEnumerator(nullptr);

    EXPECT_EQ(picked.colors, plain.colors) << "the scene is drawn as without picking";
    EXPECT_EQ(picked.depths, plain.depths);
    EXPECT_EQ(dynamic_cast<ClearColourWitness&>(m_view.GetManager()).clearColour, (std::array<GLfloat, 4>{0, 0, 0, 1}))
        << "the host's, not the pick image's white";

    ASSERT_TRUE(picking.valid);
    ASSERT_EQ(picking.colours.size(), 4u * 128 * 128);
    const auto colourAt = [&](int x, int y) {
        // Four bytes a pixel, rows from the bottom: (64, 83) starts at 4 * (83 * 128 + 64) =
        // 42752.
        const unsigned char* c = &picking.colours[4 * (static_cast<std::size_t>(y) * 128 + x)];
        return Rgba{c[0], c[1], c[2], c[3]};
    };
    // The id sits in the low colour byte, blue, with full alpha. Background is white with alpha 0,
    // so it can't be mistaken for either element.
    EXPECT_EQ(colourAt(64, 64 + 19), (Rgba{0, 0, 1, 255})) << "the pipe's id";
    EXPECT_EQ(colourAt(64, 64 - 19), (Rgba{0, 0, 2, 255})) << "the beam's id";
    EXPECT_EQ(colourAt(2, 2), (Rgba{255, 255, 255, 0})) << "nothing";
    // 1.0 is the far end of the depth range, so a smaller value means the pipe wrote its depth
    // too.
    EXPECT_LT(picking.depths.at(static_cast<std::size_t>(64 + 19) * 128 + 64), 1.0f);

    // An unchanged view keeps the image it has; one in motion drops it.
    picking.colours.clear();
    m_view->SetCustomPrimitiveModelEnumerator(&picking);
    m_view.Draw();
    EXPECT_TRUE(picking.colours.empty());
    m_view.operating = true;
    m_view.Draw();
    m_view->SetCustomPrimitiveModelEnumerator(nullptr);
    EXPECT_FALSE(picking.valid);
}

/// Gives the frame up, as a stop from another thread would, once the pick image has been begun.
class AbortingPickEnumerator : public PickingEnumerator {
public:
    explicit AbortingPickEnumerator(OvvDrawMethodManager& manager) : m_manager(manager) {}

    bool abort = true;

protected:
    // Asking for the octree happens in the middle of the frame, which makes it a repeatable moment
    // to abort. The base's enumerator is returned all the same, so it is the status alone that
    // cuts the image short.
    OvmPrimitiveModel::OctreeEnumerator GetOctreeEnumerator(const OvbMatrix4& viewMatrix,
                                                            const std::vector<OvbPlane>& planes, const OvbCoord3& eye,
                                                            bool approximate, bool forDetail) const override {
        if (abort)
            m_manager.SetPointCloudDrawStatus(0, kDrawAborted);
        return PickingEnumerator::GetOctreeEnumerator(viewMatrix, planes, eye, approximate, forDetail);
    }

private:
    OvvDrawMethodManager& m_manager;
};

TEST_F(PrimitivePassTest, APickImageCutShortByAnAbortedFrameIsNotKept) {
    AbortingPickEnumerator picking(m_view.GetManager());
    m_view->SetCustomPrimitiveModelEnumerator(&picking);
    m_view.Draw();
    EXPECT_FALSE(picking.valid) << "the elements after the abort are missing from it";

    picking.abort = false;
    // The enumerator set the status to aborted by hand, so it is put back before the retry. The
    // view itself is unchanged: only the missing valid flag calls for a new image.
    m_view->SetPointCloudDrawStatus(0, kDrawComplete);
    m_view.Draw();
    m_view->SetCustomPrimitiveModelEnumerator(nullptr);
    ASSERT_TRUE(picking.valid) << "the next frame of the same view makes it whole";
    ASSERT_EQ(picking.colours.size(), 4u * 128 * 128);
    // The offset of 2 picks the blue byte, which holds the id.
    EXPECT_EQ(picking.colours[4 * (static_cast<std::size_t>(64 + 19) * 128 + 64) + 2], 1) << "the pipe's id";
}

TEST_F(PrimitivePassTest, APrintedTexturedModelWithoutATextureListIsDrawnWithoutOne) {
    // An element that names an image, in a project that never opened a texture list.
    dynamic_cast<OvmPrimitiveElementCylinder&>(*m_model->GetPrimitiveElementArray().at(0)).SetTextureImageID(3);
    m_view->SetAllowUseDetailTexture(true);
    m_view->GetPrimitiveModelDrawMethod()->SetPrimitivePipeDisplayType(PipeDisplayType::Texture);
    m_view->SetPrinting(true);
    m_view.background = {0, 0, 0, 255};
    const Frame printed = m_view.Draw();
    m_view->SetPrinting(false);
    m_view->GetPrimitiveModelDrawMethod()->SetPrimitivePipeDisplayType(PipeDisplayType::Normal);
    EXPECT_GT(UpperAndLower(printed, {0, 0, 0}, 0).first, 0) << "the pipe is still drawn";
}

} // namespace
} // namespace ovbase
