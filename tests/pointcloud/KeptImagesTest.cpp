#include "CloudScene.h"

namespace pointcloud_test {
namespace {

/// A square of 10 x 10 points 40 mm apart, in one colour, with its lower left corner at (x, y).
TestCloud Square(float x, float y, wql::Rgba colour) {
    TestCloud cloud;
    for (int i = 0; i < 10; ++i) {
        for (int j = 0; j < 10; ++j) {
            cloud.positions.push_back({x + 40.0f * i, y + 40.0f * j, 0});
            cloud.colors.push_back(colour);
        }
    }
    return cloud;
}

int CountNear(const Frame& frame, Rgba colour) {
    int count = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
            count += frame.Color(x, y).IsNear(colour, 8);
    return count;
}

// While the host keeps the images from being updated, a frame shows the kept picture of the clouds and draws none of
// them: a cloud added meanwhile appears only once the images may be updated again.
TEST(KeptImages, FrozenImagesAreShownAndNoCloudIsDrawn) {
    for (const bool programs : {false, true}) {
        SCOPED_TRACE(programs ? "programs" : "no programs");
        CloudScene scene;
        scene.view->SetEnabledPointCloudSimpleDraw(programs);
        scene.Add(Square(-800, -200, {250, 40, 40, 255}));
        const Frame kept = scene.Settled();
        ASSERT_GT(CountNear(kept, {250, 40, 40}), 90);

        scene.view->SetStopUpdateGLDepthAndColorBuffer(true);
        scene.Add(Square(300, -200, {40, 40, 250, 255}));
        const std::uint64_t drawnBefore = scene.view->GetViewStatus(0).GetNumDrawnPoint();
        const Frame frozen = scene.view.Draw();
        Keep(frozen, std::string("frozen-") + (programs ? "programs" : "fixed"));
        EXPECT_TRUE(frozen.colors == kept.colors);
        EXPECT_EQ(CountNear(frozen, {40, 40, 250}), 0) << "the added cloud is drawn";
        EXPECT_EQ(scene.view->GetViewStatus(0).GetNumDrawnPoint(), drawnBefore);

        scene.view->SetStopUpdateGLDepthAndColorBuffer(false);
        const Frame thawed = scene.Settled();
        EXPECT_GT(CountNear(thawed, {40, 40, 250}), 90);
        EXPECT_GT(CountNear(thawed, {250, 40, 40}), 90);
    }
}

// A host that asks to interrupt stops the drawing of a new picture, which the next frame then draws whole; a
// finished picture that the camera still sees is shown from the kept images while the host interrupts.
TEST(KeptImages, AnInterruptingHostStopsTheDrawingButKeepsAFinishedPicture) {
    for (const bool programs : {false, true}) {
        SCOPED_TRACE(programs ? "programs" : "no programs");
        CloudScene scene;
        scene.view->SetEnabledPointCloudSimpleDraw(programs);
        scene.Add(Square(-200, -200, {250, 40, 40, 255}));
        scene.view.interrupting = true;
        scene.view->InvalidateGLDepthAndColorBuffer(0);
        const Frame stopped = scene.view.Draw();
        EXPECT_EQ(scene.view->GetViewStatus(0).GetPointCloudDrawStatus(), kDrawAborted);
        EXPECT_LT(CountNear(stopped, {250, 40, 40}), 90);

        scene.view.interrupting = false;
        const Frame whole = scene.view.DrawSettled();
        ASSERT_GT(CountNear(whole, {250, 40, 40}), 90);
        scene.view.interrupting = true;
        const Frame kept = scene.view.Draw();
        EXPECT_TRUE(kept.colors == whole.colors);
        EXPECT_EQ(scene.view->GetViewStatus(0).GetPointCloudDrawStatus(), kDrawComplete);
        scene.view.interrupting = false;
    }
}

} // namespace
} // namespace pointcloud_test
