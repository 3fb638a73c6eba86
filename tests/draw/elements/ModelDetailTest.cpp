/*
 * Feeds made-up measurements to the draw status controllers of two model types and checks how they
 * trade detail for speed. UpdateDrawSetting is called once per simulated frame; it coarsens while
 * the view is operated, restores detail at rest, and reports through its last argument whether
 * another frame is wanted. Nothing is rendered. The status object carries its state from call to
 * call, so the expected numbers hold only for this order of calls.
 */
#include "ovbase/draw/elements/OvvDwgModelDrawStatus.h"
#include "ovbase/draw/elements/OvvRefModelDrawStatus.h"

#include <gtest/gtest.h>

namespace ovbase {
namespace {

using Ref = OvvRefModelDrawStatusBase;
// Far above the areas reached with it here, so clamping to the screen shows up only where 4000 is
// passed instead.
constexpr double kScreen = 1e6;

/// Resolution modes at rest and while operated, for a large model and an ordinary one.
std::array<int, 4> Modes(const Ref& status) {
    // The second argument separates the two pairs: the first two values are at rest, the last two
    // while operated. In each pair 1.0 is the large model and 0.01 the ordinary one. 0 is the
    // finest mode, 4 the coarsest.
    return {status.GetResolutionMode(false, false, false, 1.0), status.GetResolutionMode(false, false, false, 0.01),
            status.GetResolutionMode(false, true, false, 1.0), status.GetResolutionMode(false, true, false, 0.01)};
}

TEST(RefModelDrawStatus, RelaxesAFrameAtATimeAtRest) {
    OvvRefModelDrawStatus status;
    EXPECT_EQ(Modes(status), (std::array{0, 2, 4, 4}));
    EXPECT_EQ(status.GetResolutionMode(false, false, false, 0.001), 4) << "too small for detail";
    EXPECT_EQ(status.GetResolutionMode(true, true, true, 0.001), 0) << "printing";

    // While operated too slowly, with both resolutions coarsest already, the area grows by 10 %.
    bool redraw = true;
    status.UpdateDrawSetting(Ref::CULLING_BY_SCREEN_AREA, 40, kScreen, false, true, false, 3, redraw);
    EXPECT_FALSE(redraw);
    EXPECT_DOUBLE_EQ(status.GetViewingMinScreenArea(), 4.4);
    EXPECT_DOUBLE_EQ(status.GetDetailDrawMinScreenArea(), 4.4);
    EXPECT_EQ(Modes(status), (std::array{4, 4, 4, 4})) << "the detail resolutions follow the viewing ones";
    // At 10 % a frame, 60 frames would lift 4.4 only to about 1340, so reaching 4000 also shows
    // faster growth with these arguments.
    for (int frame = 0; frame < 60; ++frame)
        status.UpdateDrawSetting(Ref::CULLING_BY_SCREEN_AREA, 100, 4000, false, true, true, 3, redraw);
    EXPECT_DOUBLE_EQ(status.GetViewingMinScreenArea(), 4000) << "clamped to the screen";

    // At rest: the area falls by a quarter a frame to the limit, then the resolutions refine, each asking for a frame.
    std::vector<double> areas;
    std::vector<std::array<int, 4>> modes;
    for (int frame = 0; frame < 10; ++frame) {
        status.UpdateDrawSetting(Ref::CULLING_BY_SCREEN_AREA, 50, kScreen, false, false, false, 3, redraw);
        if (!redraw)
            break;
        areas.push_back(status.GetDetailDrawMinScreenArea());
        modes.push_back(Modes(status));
    }
    // 4000 is quartered to 1000, 250, 62.5 and 15.625; the next quarter, 3.9, is held at the limit
    // of 4. The last three entries are frames that refine resolutions while the area stays put.
    EXPECT_EQ(areas, (std::vector<double>{1000, 250, 62.5, 15.625, 4, 4, 4, 4}));
    EXPECT_EQ(modes.back(), (std::array{0, 0, 4, 4}));
    EXPECT_EQ(modes[4], (std::array{4, 4, 4, 4}));
    EXPECT_EQ(modes[5], (std::array{0, 2, 4, 4}));
    EXPECT_EQ(modes[6], (std::array{0, 1, 4, 4}));

    // An interrupted frame at rest changes nothing.
    status.UpdateDrawSetting(Ref::CULLING_BY_SCREEN_AREA, 50, kScreen, false, false, true, 3, redraw);
    EXPECT_FALSE(redraw);
}

TEST(RefModelDrawStatus, FarAdjusterAndLimits) {
    OvvRefModelDrawStatus status;
    bool redraw = false;
    status.UpdateDrawSetting(Ref::CULLING_BY_FAR_ADJUSTER, 40, kScreen, false, true, true, 1, redraw);
    EXPECT_DOUBLE_EQ(status.GetViewingFarAdjuster(), 0.98);
    for (int frame = 0; frame < 100; ++frame)
        status.UpdateDrawSetting(Ref::CULLING_BY_FAR_ADJUSTER, 40, kScreen, false, true, true, 1, redraw);
    EXPECT_DOUBLE_EQ(status.GetDetailDrawFarAdjuster(), 0.1);
    int frames = 0;
    // Eighteen steps lead from 0.1 to 1, but the last one ends the loop before the increment, so
    // 17 are counted. The bound of 100 stops a controller that never settles.
    do {
        status.UpdateDrawSetting(Ref::CULLING_BY_FAR_ADJUSTER, 10, kScreen, false, false, false, 1, redraw);
    } while (redraw && status.GetDetailDrawFarAdjuster() < 1 && ++frames < 100);
    EXPECT_EQ(frames, 17) << "0.1 to 1 by 0.05";

    // Raising the limit lifts the current area at once, without an update in between.
    status.SetMinScreenAreaLimit(10);
    EXPECT_DOUBLE_EQ(status.GetViewingMinScreenArea(), 10);
    status.ResetDrawCount();
    status.UpdateDrawCount(7);
    EXPECT_EQ(status.GetDrawContinueCount(), 1);
    EXPECT_EQ(status.GetLastDrawnModelNum(), 7);
}

TEST(DwgModelDrawStatus, SameControllerWithoutResolutions) {
    OvvDwgModelDrawStatus status;
    EXPECT_EQ(status.GetMinScreenAreaLimit(), 100);
    bool redraw = false;
    status.UpdateDrawSetting(OvvDwgModelDrawStatusBase::CULLING_BY_SCREEN_AREA, 40, kScreen, false, true, false, 0,
                             redraw);
    EXPECT_DOUBLE_EQ(status.GetDetailDrawMinScreenArea(), 110);
    // A quarter of 110 is 27.5, below the limit, so the area lands on 100. That was still a
    // change, hence one more redraw.
    status.UpdateDrawSetting(OvvDwgModelDrawStatusBase::CULLING_BY_SCREEN_AREA, 10, kScreen, false, false, false, 0,
                             redraw);
    EXPECT_TRUE(redraw);
    EXPECT_DOUBLE_EQ(status.GetDetailDrawMinScreenArea(), 100);
    status.UpdateDrawSetting(OvvDwgModelDrawStatusBase::CULLING_BY_SCREEN_AREA, 10, kScreen, false, false, false, 0,
                             redraw);
    EXPECT_FALSE(redraw) << "at its limit, nothing more to do";
    EXPECT_EQ(status.GetResolutionMode(false, false, false, 1), 0);
}

} // namespace
} // namespace ovbase
