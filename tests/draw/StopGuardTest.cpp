#include "ovbase/draw/OvvAsyncDrawPointCloud.h"
#include "ovbase/draw/OvvDrawMethodManager.h"
#include "ovbase/draw/pointcloud/CPointCloudDispElem.h"
#include "ovbase/draw/pointcloud/OvvPointCloudDrawMethod.h"
#include "ovbase/draw/pointcloud/OvvPointColorOverrideMethod.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmFilesManager.h"
#include "ovbase/model/OvmPointCloudInternal.h"
#include "support/TestCloud.h"
#include "support/TestView.h"
#include "support/basic/Sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <latch>
#include <optional>
#include <semaphore>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Stop = ovbase::OvvAsyncDrawPointCloud::StopDrawing;
using testing_support::TestView;

/// A view whose manager the background drawing follows, after one frame of a project.
class StopGuard : public testing::Test {
protected:
    void SetUp() override { m_view.Draw(); }

    bool IsStopped() { return m_view->IsStopDrawing(); }

    TestView m_view;
    ovbase::OvmFiles m_project;
};

TEST_F(StopGuard, DrawingStaysStoppedUntilTheLastGuardOfAnyThreadEnds) {
    ASSERT_FALSE(IsStopped());
    std::latch held(1);
    std::latch release(1);
    std::jthread other([&] {
        const Stop guard;
        held.count_down();
        release.wait();
    });
    held.wait();
    {
        const Stop outer;
        const Stop nested;
    }
    EXPECT_TRUE(IsStopped());
    release.count_down();
    other.join();
    EXPECT_FALSE(IsStopped());
}

TEST_F(StopGuard, SkipMakesOnlyItsOwnThreadsGuardsInert) {
    std::latch skipping(1);
    std::latch checked(1);
    std::jthread other([&] {
        const Stop::Skip skip;
        {
            const Stop inert;
            EXPECT_FALSE(IsStopped());
        }
        skipping.count_down();
        checked.wait();
    });
    skipping.wait();
    {
        const Stop guard;
        EXPECT_TRUE(IsStopped());
    }
    checked.count_down();
    other.join();
    EXPECT_FALSE(IsStopped());
}

/// A host that, once asked to, lets another thread take a stop guard just as a frame has begun.
class GuardedHost : public TestView {
public:
    void OnPreDraw(int) override {
        if (atFrameStart)
            std::exchange(atFrameStart, {})();
        if (!guardInFrame)
            return;
        guardInFrame = false;
        guarding.emplace([this] {
            const Stop guard;
            held.count_down();
            release.wait();
            if (underGuard)
                underGuard();
        });
        held.wait();
    }

    bool guardInFrame = false;
    std::function<void()> underGuard;   ///< Run once the frame has ended, while the guard still lives.
    std::function<void()> atFrameStart; ///< Run once, at the start of the next frame.
    std::latch held{1};
    std::latch release{1};
    std::optional<std::jthread> guarding;
};

// A frame that was already running when another thread's guard finished waiting wakes no worker: the points it
// asks for are drawn only once the guard has ended.
TEST(StopGuardInAFrame, NoWorkerWakesWhileAGuardLives) {
    GuardedHost host;
    const int id = ovbase::OvmFilesManager::GetInstance().CreateFiles();
    testing_support::AddCloud(*ovbase::OvmFilesManager::GetInstance().GetFiles(id),
                              testing_support::TestCloud{.positions = testing_support::Lattice(10, 50)}.Write(
                                  testing_support::Scratch("guarded.wqm")));
    host->SetEnabledAsyncDraw(true);
    host.DrawSettled();
    ASSERT_TRUE(host->IsValidGLDepthAndColorBuffer(0));

    host.Camera().eye = ovbase::OvbCoord3(100, 0, 10000);
    host.guardInFrame = true;
    host.Draw();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(host->IsValidGLDepthAndColorBuffer(0)) << "no worker has drawn the new view";
    EXPECT_TRUE(ovbase::OvvAsyncDrawPointCloud::IsSuspended(0));
    host.release.count_down();
    host.guarding.reset();

    EXPECT_GT(host.DrawSettled().CountOtherThan({}), 0);
    EXPECT_TRUE(host->IsValidGLDepthAndColorBuffer(0));
    ovbase::OvmFilesManager::GetInstance().RemoveFiles(id);
}

/// A colour changer that, once armed, holds the first point drawn off the frames' thread until it is let go, so that a
/// frame can be drawn while a worker is inside its drawing. The programs cannot serve it.
class ChangerThatHoldsAWorker : public ovbase::OvvPointColorOverrideMethod::ColorChanger {
public:
    bool ChangeColor(const unsigned char*, const std::uint16_t*) override {
        if (std::this_thread::get_id() == m_frames || !m_armed.exchange(false))
            return false;
        m_held.release();
        (void)m_letGo.try_acquire_for(std::chrono::seconds(30));
        return false;
    }

    void Arm() { m_armed = true; }
    bool WaitUntilAWorkerIsHeld() { return m_held.try_acquire_for(std::chrono::seconds(30)); }
    void LetGo() { m_letGo.release(); }

private:
    const std::thread::id m_frames = std::this_thread::get_id();
    std::atomic<bool> m_armed = false;
    std::binary_semaphore m_held{0};
    std::binary_semaphore m_letGo{0};
};

/// Under a guard, since a worker may be reading the colouring rules.
void TakeTheChangerOff(TestView& view) {
    const Stop guard;
    view->GetPointColorOverrideMethod(0)->SetColorChanger(nullptr);
}

// The drawing that a frame asked for while another thread's guard lived starts when the guard ends, without another
// frame, so that a host that repaints only when it is told to still gets its picture. A project that the guard removed
// is in neither that picture nor a frame drawn while it is being made: the quick picture of the frame that asked shows
// what was there before the guard, and is not shown beside it.
TEST(StopGuardInAFrame, TheDrawingAFrameAskedForUnderAGuardStartsWhenTheGuardEnds) {
    using ovbase::OvbCoord3;
    using ovbase::OvmFilesManager;
    const platform::SystemPath lattice =
        testing_support::TestCloud{.positions = testing_support::Lattice(10, 50)}.Write(
            testing_support::Scratch("held-back.wqm"));
    for (const bool removeProject : {false, true}) {
        SCOPED_TRACE(removeProject ? "a project removed under the guard" : "nothing changed under the guard");
        ChangerThatHoldsAWorker changer;
        GuardedHost host;
        const int kept = OvmFilesManager::GetInstance().CreateFiles();
        testing_support::AddCloud(*OvmFilesManager::GetInstance().GetFiles(kept), lattice);
        const int removed = OvmFilesManager::GetInstance().CreateFiles();
        testing_support::AddCloud(*OvmFilesManager::GetInstance().GetFiles(removed), lattice)
            .SetMatrix(ovbase::OvbMatrix4().Translate(ovbase::OvbVector3(-700, -700, 0)));
        host->GetPointColorOverrideMethod(0)->SetColorChanger(&changer);
        host->SetEnabledAsyncDraw(true);
        host.DrawSettled();
        const auto shows = [&](const testing_support::Frame& frame, const OvbCoord3& point) {
            const ovbase::ScreenPoint pixel = host.PixelOf(point);
            return frame.Color(pixel.x, pixel.y) != testing_support::Rgba{};
        };

        host.Camera().eye = OvbCoord3(100, 0, 10000);
        host.guardInFrame = true;
        if (removeProject)
            host.underGuard = [&] { OvmFilesManager::GetInstance().RemoveFiles(removed); };
        changer.Arm();
        host.Draw();
        ASSERT_FALSE(host->IsValidGLDepthAndColorBuffer(0));
        host.release.count_down();
        host.guarding.reset();

        ASSERT_TRUE(changer.WaitUntilAWorkerIsHeld()) << "no worker drew the view after the guard";
        const testing_support::Frame whileDrawing = host.Draw();
        changer.LetGo();
        if (removeProject) {
            EXPECT_FALSE(shows(whileDrawing, OvbCoord3(-500, -500, 0))) << "a frame while the worker draws";
        }

        // Images that a worker shows while it draws count as valid too; the finished picture is the one it suspends on.
        EXPECT_TRUE(testing_support::WaitUntil(
            [&] { return host->IsValidGLDepthAndColorBuffer(0) && ovbase::OvvAsyncDrawPointCloud::IsSuspended(0); },
            std::chrono::seconds(30)))
            << "the worker's drawing never finished";
        const testing_support::Frame finished = host.Draw();
        EXPECT_TRUE(shows(finished, OvbCoord3(200, 200, 0)));
        EXPECT_EQ(shows(finished, OvbCoord3(-500, -500, 0)), !removeProject);
        TakeTheChangerOff(host);
        host->ResetDrawMethodManager();
        OvmFilesManager::GetInstance().RemoveFiles(kept);
        if (!removeProject)
            OvmFilesManager::GetInstance().RemoveFiles(removed);
    }
}

/// A settled view of one lattice cloud, whose worker the changer can hold.
class HeldBackDrawing {
public:
    explicit HeldBackDrawing(const std::string& file) : m_id(ovbase::OvmFilesManager::GetInstance().CreateFiles()) {
        testing_support::AddCloud(*ovbase::OvmFilesManager::GetInstance().GetFiles(m_id),
                                  testing_support::TestCloud{.positions = testing_support::Lattice(10, 50)}.Write(
                                      testing_support::Scratch(file)));
        host->GetPointColorOverrideMethod(0)->SetColorChanger(&changer);
        host->SetEnabledAsyncDraw(true);
        host.DrawSettled();
    }
    HeldBackDrawing(const HeldBackDrawing&) = delete;
    HeldBackDrawing& operator=(const HeldBackDrawing&) = delete;
    ~HeldBackDrawing() {
        TakeTheChangerOff(host);
        host->ResetDrawMethodManager();
        ovbase::OvmFilesManager::GetInstance().RemoveFiles(m_id);
    }

    /// A frame at `eye` under another thread's guard, whose drawing starts when the guard ends; true once the changer
    /// holds the worker at its first point.
    bool StartUnderAGuard(const ovbase::OvbCoord3& eye) {
        host.Camera().eye = eye;
        host.guardInFrame = true;
        changer.Arm();
        host.Draw();
        host.release.count_down();
        host.guarding.reset();
        return changer.WaitUntilAWorkerIsHeld();
    }

    ChangerThatHoldsAWorker changer;
    GuardedHost host;

private:
    int m_id;
};

bool WaitUntilTheWorkerIsAskedToSuspend() {
    using Async = ovbase::OvvAsyncDrawPointCloud;
    return testing_support::WaitUntil(
        [] { return Async::GetAsyncDrawStatus(0) == Async::AsyncDrawStatus::SuspendRequested; },
        std::chrono::seconds(30));
}

// A host's thread often makes several changes in a row, each under its own guard. A drawing that a guard held back and
// that the next guard takes from the worker again, before it has finished, is kept for that guard's end in turn.
TEST(StopGuardInAFrame, AHeldBackDrawingThatTheNextGuardInterruptsIsDrawnWhenThatGuardEnds) {
    HeldBackDrawing drawing("interrupted.wqm");
    ASSERT_TRUE(drawing.StartUnderAGuard(ovbase::OvbCoord3(100, 0, 10000))) << "no worker drew after the first guard";
    {
        std::jthread next([] { const Stop guard; });
        EXPECT_TRUE(WaitUntilTheWorkerIsAskedToSuspend());
        drawing.changer.LetGo();
    }

    GuardedHost& host = drawing.host;
    EXPECT_TRUE(testing_support::WaitUntil(
        [&] { return host->IsValidGLDepthAndColorBuffer(0) && ovbase::OvvAsyncDrawPointCloud::IsSuspended(0); },
        std::chrono::seconds(30)))
        << "the drawing was lost with the second guard";
    EXPECT_GT(host.Draw().CountOtherThan({}), 0);
}

// A frame that draws an operated view itself while a guard lives takes the view over from a drawing kept for that
// guard's end: the kept drawing of the older camera must not start afterwards and be taken for the picture of the
// camera that the frame showed.
TEST(StopGuardInAFrame, AFrameThatDrawsTheViewItselfUnderAGuardForgetsTheDrawingKeptForTheGuardsEnd) {
    using ovbase::OvbCoord3;
    HeldBackDrawing drawing("taken-over.wqm");
    GuardedHost& host = drawing.host;
    const OvbCoord3 corner(200, 200, 0);

    // The drawing of the first camera is held back by one guard, and taken from the worker by the next one, which
    // comes while a frame of the operated view at a second camera runs.
    host.Camera().eye = OvbCoord3(100, 0, 10000);
    const ovbase::ScreenPoint atFirstCamera = host.PixelOf(corner);
    ASSERT_TRUE(drawing.StartUnderAGuard(host.Camera().eye));
    std::latch nextHeld(1);
    std::latch nextRelease(1);
    std::optional<std::jthread> next;
    host.atFrameStart = [&] {
        next.emplace([&] {
            const Stop guard;
            nextHeld.count_down();
            nextRelease.wait();
        });
        EXPECT_TRUE(WaitUntilTheWorkerIsAskedToSuspend());
        drawing.changer.LetGo();
        nextHeld.wait();
    };
    host.Camera().eye = OvbCoord3(800, 800, 10000);
    host.Camera().target = OvbCoord3(800, 800, 0);
    host.operating = true;
    host.Draw();
    host.operating = false;
    nextRelease.count_down();
    next.reset();

    EXPECT_TRUE(testing_support::WaitUntil([] { return ovbase::OvvAsyncDrawPointCloud::IsSuspended(0); },
                                           std::chrono::seconds(30)));
    const testing_support::Frame frame = host.Draw();
    const ovbase::ScreenPoint atSecondCamera = host.PixelOf(corner);
    EXPECT_NE(frame.Color(atSecondCamera.x, atSecondCamera.y), testing_support::Rgba{});
    EXPECT_EQ(frame.Color(atFirstCamera.x, atFirstCamera.y), testing_support::Rgba{})
        << "the picture of the first camera is shown";
}

// A frame that starts while another thread holds a guard draws nothing, since what it would show may be changing
// under it. It leaves the view unfinished, and the end of the guard asks for the repaint that shows the picture, to a
// host that repaints only when it is asked to: after the last frame of a pan, or a repaint of a view at rest, with
// background drawing and without.
TEST(StopGuardBeforeAFrame, TheFrameLeavesTheViewUnfinishedAndTheGuardsEndAsksForTheRepaint) {
    using testing_support::TestCamera;
    const platform::SystemPath lattice =
        testing_support::TestCloud{.positions = testing_support::Lattice(10, 50)}.Write(
            testing_support::Scratch("lost.wqm"));
    const TestCamera panned{.eye = ovbase::OvbCoord3(300, 0, 10000), .target = ovbase::OvbCoord3(300, 0, 0)};
    for (const bool background : {false, true}) {
        for (const bool pan : {true, false}) {
            SCOPED_TRACE(std::string(background ? "background drawing" : "drawing on the calling thread") +
                         (pan ? ", the last frame of a pan" : ", a view at rest"));
            TestView host;
            const int id = ovbase::OvmFilesManager::GetInstance().CreateFiles();
            testing_support::AddCloud(*ovbase::OvmFilesManager::GetInstance().GetFiles(id), lattice);
            host.Camera() = panned;
            const testing_support::Frame expected = host.DrawSettled();
            if (pan)
                host.Camera() = TestCamera{};
            host->SetEnabledAsyncDraw(background);
            host.DrawSettled();

            std::latch held(1);
            std::latch release(1);
            std::jthread guarding([&] {
                const Stop guard;
                held.count_down();
                release.wait();
            });
            held.wait();
            host.Camera() = panned;
            const testing_support::Frame lost = host.Draw();
            EXPECT_FALSE(host.IsSettled()) << "a frame that drew nothing reads as finished";
            release.count_down();
            guarding.join();

            const testing_support::Frame shown = host.DrawWhenAsked(lost);
            EXPECT_EQ(shown.colors, expected.colors);
            EXPECT_EQ(shown.depths, expected.depths);
            host->ResetDrawMethodManager();
            ovbase::OvmFilesManager::GetInstance().RemoveFiles(id);
        }
    }
}

/// The median of the waits of stop guards taken while every view's worker has just begun a new drawing.
std::chrono::microseconds MedianGuardWait(TestView& view, int views, int rounds) {
    std::vector<std::chrono::microseconds> waits;
    for (int round = 0; round < rounds; ++round) {
        for (int viewId = 0; viewId < views; ++viewId) {
            view.Camera(viewId).eye = ovbase::OvbCoord3(round * 10.0, viewId * 10.0, 10000);
            view.Draw(viewId);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const auto start = std::chrono::steady_clock::now();
        { const Stop guard; }
        waits.push_back(
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start));
    }
    std::ranges::sort(waits);
    return waits[waits.size() / 2];
}

// A stop guard waits only for the nodes the workers are drawing, however many views draw: a worker that gives way to
// another is woken by the request at once.
TEST(StopGuardWhileWorkersDraw, WaitsOnlyForTheNodesBeingDrawn) {
    TestView view(128, 128);
    ASSERT_EQ(view.AddView(), 1);
    ASSERT_EQ(view.AddView(), 2);
    const int id = ovbase::OvmFilesManager::GetInstance().CreateFiles();
    ovbase::OvmFiles& project = *ovbase::OvmFilesManager::GetInstance().GetFiles(id);
    // One lattice of 1.7 million points, written once and placed five times in a row.
    const platform::SystemPath lattice =
        testing_support::TestCloud{.positions = testing_support::Lattice(120, 2)}.Write(
            testing_support::Scratch("guarded.wqm"));
    for (int c = 0; c < 5; ++c) {
        testing_support::AddCloud(project, lattice)
            .SetMatrix(ovbase::OvbMatrix4().Translate(ovbase::OvbVector3(0, c * 300.0 - 1200.0, 0)));
    }
    view->SetEnabledAsyncDraw(true);
    for (int viewId = 0; viewId < 3; ++viewId)
        view.DrawSettled(viewId); // compiles each context's programs
    for (const int views : {2, 3})
        EXPECT_LT(MedianGuardWait(view, views, 11), std::chrono::milliseconds(25)) << views << " views";
    view->ResetDrawMethodManager();
    ovbase::OvmFilesManager::GetInstance().RemoveFiles(id);
}

/// Waits until a thread other than this one holds the point-cloud drawing lock, as a worker does for a whole cloud.
bool WaitUntilAnotherThreadDrawsACloud(std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (!ovbase::OvvDrawMethodManager::TryCriticalSectionForDrawPointCloud(0).IsAcquired())
            return true;
        std::this_thread::yield();
    }
    return false;
}

/// A colour changer whose first point on another thread than the frames' waits until view 0's worker is asked to
/// suspend, so that a stop guard finds the worker inside its first node. The programs cannot serve it.
class ChangerThatWaitsForARequest : public ovbase::OvvPointColorOverrideMethod::ColorChanger {
public:
    bool ChangeColor(const unsigned char*, const std::uint16_t*) override {
        using Async = ovbase::OvvAsyncDrawPointCloud;
        if (std::this_thread::get_id() == m_frames || m_began.exchange(true))
            return false;
        m_beganSignal.release();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (Async::GetAsyncDrawStatus(0) != Async::AsyncDrawStatus::SuspendRequested &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        return false;
    }

    bool WaitUntilAWorkerDraws() { return m_beganSignal.try_acquire_for(std::chrono::seconds(60)); }

private:
    const std::thread::id m_frames = std::this_thread::get_id();
    std::atomic<bool> m_began = false;
    std::binary_semaphore m_beganSignal{0};
};

// In complete-draw mode a worker draws a cloud to its end without giving way to the frames, but a stop guard still
// waits only for the node being drawn, on the programs' road and on the fixed-function road: the worker has drawn
// much less than the whole cloud when the guard returns.
TEST(StopGuardWhileWorkersDraw, InCompleteDrawModeWaitsOnlyForTheNodeBeingDrawn) {
    for (const bool programs : {true, false}) {
        TestView view(128, 128);
        const int id = ovbase::OvmFilesManager::GetInstance().CreateFiles();
        ovbase::OvmPointCloudInternal& cloud = testing_support::AddCloud(
            *ovbase::OvmFilesManager::GetInstance().GetFiles(id),
            testing_support::TestCloud{.positions = testing_support::Lattice(60, 15), .leafCapacity = 256}.Write(
                testing_support::Scratch("complete.wqm")));
        const auto drawnPoints = [&] {
            return view->GetPointCloudDrawMethod()->GetDispElem(&cloud)->GetDrawnPointNum();
        };
        ChangerThatWaitsForARequest changer;
        if (programs)
            view->SetDrawWay(ovbase::DrawWay::ForLargePointNum); // each node is finished before the next one
        else
            view->GetPointColorOverrideMethod(0)->SetColorChanger(&changer);
        view->SetEnabledAsyncDraw(true);
        view->SetCompleteDrawMode(true);
        view.Draw(); // makes the worker's context; the frame's preview loads the nodes
        view.Draw();
        ASSERT_TRUE(programs ? WaitUntilAnotherThreadDrawsACloud(std::chrono::seconds(60))
                             : changer.WaitUntilAWorkerDraws());
        { const Stop guard; }
        const std::uint64_t guarded = drawnPoints();

        view->InvalidateGLDepthAndColorBuffer(0);
        view.DrawSettled();
        ASSERT_TRUE(view->IsValidGLDepthAndColorBuffer(0));
        EXPECT_LT(2 * guarded, drawnPoints()) << (programs ? "programs" : "fixed function");
        view->SetCompleteDrawMode(false);
        if (!programs)
            view->GetPointColorOverrideMethod(0)->SetColorChanger(nullptr);
        view->ResetDrawMethodManager();
        ovbase::OvmFilesManager::GetInstance().RemoveFiles(id);
    }
}

} // namespace
