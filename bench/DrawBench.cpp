#include "bench/Ratio.h"
#include "bench/Room.h"
#include "ovbase/draw/OvvAsyncDrawPointCloud.h"
#include "ovbase/draw/OvvDrawMethodManager.h"
#include "platform/Clock.h"
#include "support/TestCloud.h"
#include "support/TestView.h"

#include <GL/glew.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

// Frames of a settled view, which only show the background worker's last picture again.
namespace {

using namespace ovbase;
using testing_support::Frame;
using testing_support::TestView;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

/// The room from a corner, its points drawn in the background.
struct BackgroundRoom {
    explicit BackgroundRoom(std::uint64_t points) : view(kWidth, kHeight), room(points) {
        view->SetEnabledAsyncDraw(true);
        bench::LookFromCorner(view.Camera());
    }

    /// Seconds of the fastest of a few frames after the picture is complete.
    double SettledFrameSeconds(Frame& frame) {
        view.DrawSettled();
        return bench::Seconds(
            [&] {
                frame = view.Draw();
                glFinish();
            },
            5);
    }

    TestView view;
    bench::RegisteredRoom room;
};

/// A settled frame of 20 million points costs what one of a million does.
void Unchanged(benchmark::State& state) {
    Frame few, many;
    double small = 0;
    {
        BackgroundRoom room(1'000'000);
        small = room.SettledFrameSeconds(few);
        if (!room.view->IsSucceededAsyncDraw())
            return state.SkipWithError("the points were not drawn in the background");
    }
    BackgroundRoom room(bench::kRoomPointNum);
    const double large = room.SettledFrameSeconds(many);
    // A million points leave gaps in the room; twenty million nearly fill it.
    if (few.CountOtherThan({}) < kWidth * kHeight / 4 || many.CountOtherThan({}) < kWidth * kHeight / 2)
        return state.SkipWithError("the room was not drawn");
    if (room.view.Draw() != many)
        return state.SkipWithError("a settled frame changed the picture");

    // While the camera moves, the frames' thread draws within its time limit.
    room.view.operating = true;
    double longest = 0;
    for (int step = 0; step < 20; ++step) {
        room.view.Camera().target = {12000.0 - 50 * step, 7000, 2000};
        longest = std::max(longest, bench::Seconds([&] {
                               room.view.Draw();
                               glFinish();
                           }));
    }
    room.view.operating = false;

    // A change of structure waits for the worker to put its picture aside.
    room.view->InvalidateGLDepthAndColorBuffer(0);
    room.view.Draw();
    const double guard = bench::Seconds([] { const OvvAsyncDrawPointCloud::StopDrawing stopped; });

    state.counters["longest_operated_frame_ms"] = longest * 1000;
    state.counters["stop_guard_wait_ms"] = guard * 1000;
    bench::ReportRatio(state, large, small, 1.2);
}

const bool kUnchanged = bench::Register("Draw/Unchanged", Unchanged);

/// The median wait of stop guards taken just after every one of `views` views' workers began a new drawing.
double MedianGuardSeconds(TestView& view, int views) {
    constexpr int kRounds = 9;
    std::vector<double> waits;
    for (int round = 0; round < kRounds; ++round) {
        for (int viewId = 0; viewId < views; ++viewId) {
            view.Camera(viewId).target = {12000.0 - 100 * round, 7000.0 - 500 * viewId, 2000};
            view.Draw(viewId);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        waits.push_back(bench::Seconds([] { const OvvAsyncDrawPointCloud::StopDrawing stopped; }));
    }
    std::ranges::sort(waits);
    return waits[kRounds / 2];
}

/// A stop guard waits only for the nodes being drawn: with three views drawing not much longer than with one, though
/// three workers then share the processor.
void StopGuard(benchmark::State& state) {
    TestView view(kWidth, kHeight);
    view.AddView();
    view.AddView();
    const bench::RegisteredRoom room(bench::kRoomPointNum);
    view->SetEnabledAsyncDraw(true);
    for (int viewId = 0; viewId < 3; ++viewId) {
        bench::LookFromCorner(view.Camera(viewId));
        view.Draw(viewId); // the first request of a view only makes its context
    }
    if (!view->IsSucceededAsyncDraw())
        return state.SkipWithError("the points were not drawn in the background");

    double waits[3] = {};
    for (int views = 1; views <= 3; ++views) {
        waits[views - 1] = MedianGuardSeconds(view, views);
        state.counters[fmt::format("stop_guard_{}_views_ms", views)] = waits[views - 1] * 1000;
    }
    view->ResetDrawMethodManager();
    bench::ReportRatio(state, waits[2], waits[0], 6);
}

const bool kStopGuard = bench::Register("Draw/StopGuard", StopGuard);

} // namespace
