/*
 * Checks when the draw manager asks its host for another frame, as counted by the view's
 * repaintRequests while platform::PumpTimers runs. One test draws only on request until background
 * drawing settles, then compares the last frame with a synchronous one. The other expects silence
 * for a hidden map and requests once it is shown. Both work on a project held by the global
 * OvmFilesManager and remove it as their last step.
 */
#include "ovbase/draw/OvvDrawMethodManager.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmFilesManager.h"
#include "ovbase/online/OvvGeomap.h"
#include "ovbase/online/OvvGeomapInfo.h"
#include "platform/Timer.h"
#include "support/TestCloud.h"
#include "support/TestView.h"
#include "support/basic/Sandbox.h"

#include <gmock/gmock.h>

#include <thread>

namespace ovbase {
namespace {

using namespace testing_support;

// The host repaints only when asked: pumping its timers is all it does between frames.
TEST(RedrawMonitor, PumpingAloneBringsTheBackgroundPictureToTheSynchronousOne) {
    TestView view;
    const int id = OvmFilesManager::GetInstance().CreateFiles();
    TestCloud cloud{.positions = Lattice(30, 40)};
    AddCloud(*OvmFilesManager::GetInstance().GetFiles(id), cloud.Write(Scratch("lattice.wqm")));
    view->SetEnabledAsyncDraw(false);
    const Frame synchronous = view.DrawSettled();

    view->SetEnabledAsyncDraw(true);
    view->InvalidateGLDepthAndColorBuffer(0);
    Frame frame = view.Draw();
    OvvDrawMethodManager().RegisterNewViewID(); // Another manager's end leaves this one monitored.
    // The time limit turns a request that never comes into a failed assertion after the loop
    // instead of an endless wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!view.IsSettled() && std::chrono::steady_clock::now() < deadline) {
        const int asked = view.repaintRequests;
        platform::PumpTimers();
        if (view.repaintRequests != asked)
            frame = view.Draw();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(view.IsSettled());
    EXPECT_EQ(frame.colors, synchronous.colors);
    EXPECT_EQ(frame.depths, synchronous.depths);
    OvmFilesManager::GetInstance().RemoveFiles(id);
}

// Only a shown map equalises its counters when drawn; a hidden one with new tiles must not ask for frames for ever.
TEST(RedrawMonitor, NewTilesOfAHiddenMapAskForNoRepaint) {
    TestView view;
    const int id = OvmFilesManager::GetInstance().CreateFiles();
    view->SetEnabledAsyncDraw(false);
    view.DrawSettled();
    OvvGeomap& geomap = *view->GetGeomap();
    geomap.WithGeomapInfo(0, [](OvvGeomapInfo& info) { info.AddDrawingCounter(); });
    ASSERT_TRUE(geomap.GetGeomapInfo(0)->IsDiffDrawingCounter());

    const auto repaintsWhilePumping = [&] {
        const int before = view.repaintRequests;
        // Four rounds of 120 ms give the timers about half a second. The later call, with the map
        // shown, must see requests in the same span, so the zero expected first cannot come from
        // too short a wait.
        for (int round = 0; round < 4; ++round) {
            std::this_thread::sleep_for(std::chrono::milliseconds(120));
            platform::PumpTimers();
        }
        return view.repaintRequests - before;
    };
    EXPECT_EQ(repaintsWhilePumping(), 0);

    geomap.WithGeomapInfo(0, [](OvvGeomapInfo& info) { info.SetMapDisplay(true); });
    EXPECT_GT(repaintsWhilePumping(), 0);
    OvmFilesManager::GetInstance().RemoveFiles(id);
}

} // namespace
} // namespace ovbase
