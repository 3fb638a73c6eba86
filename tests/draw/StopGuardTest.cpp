#include "ovbase/draw/OvvAsyncDrawPointCloud.h"
#include "ovbase/model/OvmFiles.h"
#include "support/TestView.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>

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

} // namespace
