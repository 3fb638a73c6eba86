/*
 * Checks the per-view progress record of point cloud drawing, and the choice between fine drawing
 * and the mode for large clouds. The first test needs no frame: it writes a whole record through
 * the setters, calls one operation of the manager and compares what the getters return. Its later
 * steps build on the record left by earlier ones, so their order matters. The second test paints
 * real frames, because the automatic choice follows what the last frame showed. It changes the
 * shown clouds and the settings step by step, so each expectation depends on the steps before it.
 */
#include "ovbase/draw/OvvDrawMethodManager.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmFilesManager.h"
#include "ovbase/model/OvmPointCloudInternal.h"
#include "support/LogCapture.h"
#include "support/TestCloud.h"
#include "support/TestView.h"
#include "support/basic/Sandbox.h"

#include <gtest/gtest.h>

#include <string>

namespace ovbase {
namespace {

using namespace testing_support;
using Manager = OvvDrawMethodManager;

/// Restores the process-wide switch of buffer drawing.
struct BufferDrawSwitch {
    explicit BufferDrawSwitch(bool on) { Manager::SetEnabledPointCloudGLBufferDraw(on); }
    ~BufferDrawSwitch() { Manager::SetEnabledPointCloudGLBufferDraw(m_was); }
    // Its initialiser runs before the constructor's body, so it holds the value from before the
    // switch was set.
    const bool m_was = Manager::IsEnabledPointCloudGLBufferDraw();
};

// The order of the fields matters: the tests fill them by position, and an empty initialiser gives
// all zeros.
struct Progress {
    int status, drawContinue, lastDepth, nowDepth;
    std::uint32_t elapsed;
};

Progress Read(const Manager& manager, int viewId) {
    return {manager.GetPointCloudDrawStatus(viewId), manager.GetPointCloudDrawContinue(viewId),
            manager.GetPointCloudDrawLastDepth(viewId), manager.GetPointCloudDrawNowDepth(viewId),
            manager.GetPointCloudDrawElapsedTime(viewId)};
}

void Write(Manager& manager, int viewId, const Progress& p) {
    manager.SetPointCloudDrawStatus(viewId, p.status);
    manager.SetPointCloudDrawContinue(viewId, p.drawContinue);
    manager.SetPointCloudDrawLastDepth(viewId, p.lastDepth);
    manager.SetPointCloudDrawNowDepth(viewId, p.nowDepth);
    manager.SetPointCloudDrawElapsedTime(viewId, p.elapsed);
}

// Looks at view 0 only. The checks do not stop at the first mismatch, so one failure shows every
// field that differs.
void ExpectProgress(const Manager& manager, const Progress& expected, const std::string& what) {
    const Progress p = Read(manager, 0);
    EXPECT_EQ(p.status, expected.status) << what;
    EXPECT_EQ(p.drawContinue, expected.drawContinue) << what;
    EXPECT_EQ(p.lastDepth, expected.lastDepth) << what;
    EXPECT_EQ(p.nowDepth, expected.nowDepth) << what;
    EXPECT_EQ(p.elapsed, expected.elapsed) << what;
}

// A new pass starts from the top; without the saved images it builds on the last frame only while frames continue it.
TEST(DrawStatus, APassStartsAfreshAndKeepsWhatTheNextFrameContinues) {
    Manager manager;
    // The ids used below rest on this: 0 is the registered view, while 1 and -1 stay unknown.
    ASSERT_EQ(manager.RegisterNewViewID(), 0);
    struct Case {
        bool bufferDraw;
        Progress before;
        int keptContinue, keptLastDepth;
    };
    const Case cases[] = {
        {true, {kDrawAborted, 3, 5, 7, 40}, 3, 5},     // The saved images carry the drawing.
        {false, {kDrawAborted, 3, 5, 7, 40}, 0, 0},    // Given up: nothing to continue.
        {false, {kDrawUnfinished, 3, 5, 7, 40}, 3, 5}, // Continued.
        {false, {kDrawComplete, 0, 5, 7, 40}, 0, 0},   // Not continued.
    };
    for (const Case& c : cases) {
        // Made anew for each case, so the switch is back at its former value before the next one.
        const BufferDrawSwitch buffers(c.bufferDraw);
        Write(manager, 0, c.before);
        manager.ResetPointCloudDrawStatus(0);
        // Whatever the status was, the reset leaves it complete, with the current depth 7 and the
        // time 40 back at 0. Only the continue position and the last depth vary by case.
        ExpectProgress(manager, {kDrawComplete, c.keptContinue, c.keptLastDepth, 0, 0},
                       "reset from status " + std::to_string(c.before.status) + ", buffers " +
                           std::to_string(c.bufferDraw));
    }

    Write(manager, 0, {kDrawUnfinished, 3, 5, 7, 40});
    manager.ClearPointCloudDrawDepth(0);
    ExpectProgress(manager, {kDrawUnfinished, 0, 0, 0, 0}, "cleared: only the status stays");

    // Each level finished raises the deepest level done, but only while the drawing is not cut short.
    for (int level = 1; level <= 3; ++level) {
        // The argument does not replace the unfinished status. The current depth still counts up
        // to 3, while the last depth stays 0.
        manager.ProgressPointCloudDrawDepth(0, kDrawComplete);
        ExpectProgress(manager, {kDrawUnfinished, 0, 0, level, 0}, "status 1 was set first");
    }
    Write(manager, 0, {});
    for (int level = 1; level <= 3; ++level)
        manager.ProgressPointCloudDrawDepth(0, kDrawComplete);
    ExpectProgress(manager, {kDrawComplete, 0, 3, 3, 0}, "three levels from zero");
    // The current depth goes from 3 to 4, but the last depth stays at 3, as the fourth level was
    // not finished.
    manager.ProgressPointCloudDrawDepth(0, kDrawAborted);
    ExpectProgress(manager, {kDrawAborted, 0, 3, 4, 0}, "a level that ends given up");
    manager.AddPointCloudDrawElapsedTime(0, 25);
    manager.AddPointCloudDrawElapsedTime(0, 17);
    EXPECT_EQ(manager.GetPointCloudDrawElapsedTime(0), 42u);

    // An unknown view only logs, and its answers stay the fixed ones.
    const LogCapture log;
    manager.ProgressPointCloudDrawDepth(1, kDrawAborted);
    manager.ResetPointCloudDrawStatus(-1);
    manager.ClearPointCloudDrawDepth(1);
    EXPECT_EQ(manager.GetPointCloudDrawStatus(1), kDrawComplete);
    EXPECT_EQ(manager.GetPointCloudDrawNowDepth(1), 0);
    // Three changes and two queries were made with unknown ids, and the queries log as well.
    EXPECT_EQ(log.Messages().size(), 5u);
    ExpectProgress(manager, {kDrawAborted, 0, 3, 4, 42}, "view 0 untouched");
}

// Draw way 2 decides by what the last frame showed: the points and clouds that are shown, tiles left out.
TEST(DrawStatus, TheDrawWayForLargeCloudsFollowsWhatTheFrameShows) {
    TestView view(16, 16);
    view->SetEnabledAsyncDraw(false);
    const int id = OvmFilesManager::GetInstance().CreateFiles();
    OvmFiles& project = *OvmFilesManager::GetInstance().GetFiles(id);
    // 1000 points stand for the 50,000,000 of the default.
    view->SetDrawWayAuto_NumberForFineForSmallPointNum(1000);
    std::vector<OvmPointCloudInternal*> clouds;
    // A lattice has side³ points, so side 5 gives 125. Numbering by the size of the list keeps
    // file names distinct across calls.
    const auto addClouds = [&](int count, int side) {
        for (int i = 0; i < count; ++i) {
            const std::string name = "cloud" + std::to_string(clouds.size()) + ".wqm";
            clouds.push_back(&AddCloud(project, TestCloud{.positions = Lattice(side, 10)}.Write(Scratch(name))));
        }
    };
    // Paints first, so that the answer reflects the clouds and settings as they are now.
    const auto largeMode = [&] {
        EXPECT_TRUE(view.Paint());
        return view->IsDrawPointCloudForLargePointNumMode();
    };

    addClouds(5, 5); // 625 points in 5 clouds.
    EXPECT_FALSE(largeMode());
    // 625 + 512 = 1137 points, which passes the limit of 1000.
    addClouds(1, 8); // 512 more.
    EXPECT_TRUE(largeMode());
    view->SetDrawWayAuto_FineForSmallPointNum(false);
    EXPECT_TRUE(largeMode()) << "the small number no longer counts";
    view->SetDrawWayAuto_FineForSmallPointNum(true);
    // Leaves only the last cloud shown, whose 512 points are under the limit again.
    for (std::size_t i = 0; i + 1 < clouds.size(); ++i)
        clouds[i]->SetShow(false);
    EXPECT_FALSE(largeMode()) << "hidden clouds are not counted";

    // One large cloud alone is drawn finely only when asked to.
    clouds.back()->SetShow(false);
    addClouds(1, 11); // 1331 points.
    EXPECT_TRUE(largeMode());
    view->SetDrawWayAuto_FineFor1Poc(true);
    EXPECT_FALSE(largeMode());
    // Only 8 points more, but the exception for a single cloud no longer applies, and 1339 points
    // are over the limit.
    addClouds(1, 2);
    EXPECT_TRUE(largeMode()) << "two clouds";

    // A fixed way answers without another frame being painted.
    view->SetDrawWay(DrawWay::ForLargePointNum);
    EXPECT_TRUE(view->IsDrawPointCloudForLargePointNumMode());
    view->SetDrawWay(DrawWay::Fine);
    EXPECT_FALSE(view->IsDrawPointCloudForLargePointNumMode());
    // A number that is not a known way counts as the mode for large clouds. The capture starts
    // after the setter, so the one message comes from the query.
    view->SetDrawWay(static_cast<DrawWay>(7));
    const LogCapture log;
    EXPECT_TRUE(view->IsDrawPointCloudForLargePointNumMode());
    EXPECT_EQ(log.Messages().size(), 1u);
    // The files manager is shared by the whole process, so the project would otherwise outlive
    // this test.
    OvmFilesManager::GetInstance().RemoveFiles(id);
}

} // namespace
} // namespace ovbase
