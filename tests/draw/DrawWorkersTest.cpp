#include "draw/DrawWorkers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace ovbase {
namespace {

using Status = DrawWorkers::Status;
using namespace std::chrono_literals;

/// View 0's record of the workers, with no thread behind it, in the state a host or a request gave it.
class WorkerRecord : public testing::Test {
protected:
    void SetUp() override {
        DrawWorkers::Instance().EndAll();
        DrawWorkers::Instance().Enrol(0);
    }
    void TearDown() override { DrawWorkers::Instance().EndAll(); }

    static Status GiveWay(std::chrono::milliseconds limit) {
        return DrawWorkers::Instance().GiveWay(0, limit, [](Status) { return false; });
    }
};

// A worker that gives way waits on the condition whatever state it is in: one that a host has asked to cancel, or
// that is in no drawing state, would otherwise run through its checks without waiting and take a whole core.
TEST_F(WorkerRecord, AGiveWayWaitsInEveryStateButASuspendRequest) {
    for (const Status state : {Status::Drawing, Status::CancelRequested, Status::Cancelled, Status::Idle}) {
        SCOPED_TRACE(static_cast<int>(state));
        DrawWorkers::Instance().SetStatus(0, state);
        int giveWays = 0;
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < 300ms) {
            GiveWay(100ms);
            ++giveWays;
        }
        EXPECT_LE(giveWays, 4) << "each give-way waits its 100 ms";
    }
    DrawWorkers::Instance().SetStatus(0, Status::SuspendRequested);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(GiveWay(10s), Status::SuspendRequested);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << "someone waits for the worker";
}

// A request that comes while a worker gives way ends the wait at once, and the worker learns which it was.
TEST_F(WorkerRecord, ARequestEndsAGiveWayAtOnce) {
    const struct {
        Status before;
        Status request;
    } cases[] = {
        {Status::Drawing, Status::SuspendRequested},
        {Status::Drawing, Status::CancelRequested},
        {Status::CancelRequested, Status::SuspendRequested},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.before) * 10 + static_cast<int>(c.request));
        DrawWorkers::Instance().SetStatus(0, c.before);
        std::jthread requester([&] {
            std::this_thread::sleep_for(50ms);
            DrawWorkers::Instance().SetStatus(0, c.request);
        });
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(GiveWay(10s), c.request);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    }
}

} // namespace
} // namespace ovbase
