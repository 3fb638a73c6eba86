#include "ovbase/draw/OvvAsyncDrawPointCloud.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmFilesManager.h"
#include "support/TestCloud.h"
#include "support/TestView.h"
#include "support/basic/Sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <latch>
#include <optional>
#include <string>
#include <thread>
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
        if (!guardInFrame)
            return;
        guardInFrame = false;
        guarding.emplace([this] {
            const Stop guard;
            held.count_down();
            release.wait();
        });
        held.wait();
    }

    bool guardInFrame = false;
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
    for (int c = 0; c < 5; ++c) {
        std::vector<wql::Float3> points = testing_support::Lattice(120, 2);
        for (wql::Float3& p : points)
            p[1] += static_cast<float>(c) * 300.0f - 1200.0f;
        testing_support::AddCloud(project, testing_support::TestCloud{.positions = points}.Write(
                                               testing_support::Scratch("guarded-" + std::to_string(c) + ".wqm")));
    }
    view->SetEnabledAsyncDraw(true);
    for (int viewId = 0; viewId < 3; ++viewId)
        view.DrawSettled(viewId); // compiles each context's programs
    for (const int views : {2, 3})
        EXPECT_LT(MedianGuardWait(view, views, 11), std::chrono::milliseconds(25)) << views << " views";
    view->ResetDrawMethodManager();
    ovbase::OvmFilesManager::GetInstance().RemoveFiles(id);
}

} // namespace
