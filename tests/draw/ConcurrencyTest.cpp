#include "ovbase/draw/OvvAsyncDrawPointCloud.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmFilesManager.h"
#include "ovbase/model/OvmPointCloudInternal.h"
#include "support/TestCloud.h"
#include "support/TestView.h"
#include "support/basic/Sandbox.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ovbase {
namespace {

using namespace testing_support;

/// A project with one lattice cloud, in which another thread adds and removes a second one while views draw.
/// Declare it after the view, so that it ends while the view's context is still there.
class EditedProject {
public:
    EditedProject()
        : m_id(OvmFilesManager::GetInstance().CreateFiles()),
          m_project(*OvmFilesManager::GetInstance().GetFiles(m_id)),
          m_file(TestCloud{.positions = Lattice(25, 40)}.Write(Scratch("lattice.wqm"))) {
        AddCloud(m_project, m_file);
    }
    EditedProject(const EditedProject&) = delete;
    EditedProject& operator=(const EditedProject&) = delete;
    ~EditedProject() { OvmFilesManager::GetInstance().RemoveFiles(m_id); }

    /// Runs `draw` while the other thread adds and removes the cloud up to `rounds` times, `pause` apart.
    void DrawWhileEditing(int rounds, std::chrono::milliseconds pause, const std::function<void()>& draw) {
        std::atomic<bool> done = false;
        std::thread editor([&] {
            for (int round = 0; round < rounds && !done; ++round) {
                {
                    const OvmFiles::CriticalSectionForFiles locked;
                    AddCloud(m_project, m_file);
                }
                std::this_thread::sleep_for(pause);
                const OvmFiles::CriticalSectionForFiles locked;
                m_project.RemovePointCloud(static_cast<int>(m_project.GetPointCloudArray().size()) - 1);
            }
        });
        draw();
        done = true;
        editor.join();
    }

private:
    int m_id;
    OvmFiles& m_project;
    platform::SystemPath m_file;
};

// A view draws in the background while another thread adds and removes clouds; then it is resized and reset while its
// worker draws.
TEST(DrawingConcurrency, CloudsComeAndGoUnderADrawingView) {
    TestView view(96, 96);
    view->SetEnabledAsyncDraw(true);
    EditedProject project;
    project.DrawWhileEditing(20, std::chrono::milliseconds(10), [&] {
        for (int frame = 0; frame < 60; ++frame) {
            view.Camera().eye = OvbCoord3(frame * 10.0, 0, 10000);
            view.Draw();
        }
    });

    view.Gl().Resize(64, 80);
    view.Draw(0);
    view->ResetDrawMethodManager();
    EXPECT_EQ(view->GetViewNum(), 0);
}

// Two views draw the same cloud in the background, each with a worker of its own, while clouds come and go.
TEST(DrawingConcurrency, TwoViewsDrawOneCloudInTheBackground) {
    TestView view(96, 96);
    ASSERT_EQ(view.AddView(), 1);
    view->SetEnabledAsyncDraw(true);
    EditedProject project;
    project.DrawWhileEditing(10, std::chrono::milliseconds(20), [&] {
        for (int frame = 0; frame < 40; ++frame) {
            view.Camera(0).eye = OvbCoord3(frame * 10.0, 0, 10000);
            view.Camera(1).eye = OvbCoord3(0, frame * 10.0, 10000);
            view.Draw(0);
            view.Draw(1);
        }
    });

    view->SetEnabledAsyncDraw(false); // both views still draw the cloud
    for (const int viewId : {0, 1}) {
        view.Camera(viewId).eye = OvbCoord3(0, 0, 10000);
        EXPECT_GT(view.DrawSettled(viewId).CountOtherThan({}), 0) << "view " << viewId;
    }
    view->ResetDrawMethodManager();
}

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define OVBASE_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define OVBASE_TEST_SANITIZED 1
#endif
#endif
#ifdef OVBASE_TEST_SANITIZED
constexpr int kSlowdown = 3; ///< The sanitizers' builds run several times slower.
#else
constexpr int kSlowdown = 1;
#endif

/// Ends the process when a test outlives its time: a deadlock fails at once instead of hanging the run.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit)
        : m_thread([this, scaled = limit * kSlowdown] {
              std::unique_lock lock(m_mutex);
              if (!m_done.wait_for(lock, scaled, [this] { return m_finished; })) {
                  std::fputs("deadlock: the test did not end in time\n", stderr);
                  std::abort();
              }
          }) {}
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    ~Watchdog() {
        {
            const std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::jthread m_thread;
};

// Every kind of change at once while a view draws in the background: a stop guard taken before the project-data lock
// (a new restricted area, which the workers read without a lock), one taken while that lock is held (the editor's
// cloud changes), and one without it (invalidating all views' images). None may wait for another for ever.
TEST(DrawingConcurrency, StopGuardsAndTheProjectLockNeverWaitForEachOther) {
    const Watchdog watchdog(std::chrono::seconds(120));
    TestView view(96, 96);
    view->SetEnabledAsyncDraw(true);
    view->SetRestrictDrawAreaMode(true);
    EditedProject project;
    std::atomic<bool> drawing = true;
    std::atomic<int> changes = 0;
    project.DrawWhileEditing(20, std::chrono::milliseconds(5), [&] {
        std::jthread area([&] {
            for (int round = 0; drawing; ++round) {
                const double side = 200.0 + (round % 7) * 50.0;
                view->SetValidAreaForRestrictDraw({{{-side, -side}, {side, -side}, {side, side}, {-side, side}}});
                ++changes;
            }
        });
        std::jthread images([&] {
            while (drawing) {
                view->InvalidateGLDepthAndColorBuffer_For_AllViews();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        for (int frame = 0; frame < 60; ++frame) {
            view.Camera().eye = OvbCoord3(frame * 10.0, 0, 10000);
            view.Draw();
        }
        drawing = false;
    });
    EXPECT_GT(changes, 0);
    view->SetRestrictDrawAreaMode(false);
    view->ResetDrawMethodManager();
}

// Finalising the environment while a worker draws ends the workers and the projects, and later frames find nothing.
TEST(DrawingConcurrency, FinalizingTheEnvironmentInMidDrawEndsTheWorkers) {
    const Watchdog watchdog(std::chrono::seconds(120));
    OrvaneBaseEnv::GetInstance().Initialize(Scratch("environment").wstring(), false);
    TestView view(96, 96);
    view->SetEnabledAsyncDraw(true);
    const int id = OvmFilesManager::GetInstance().CreateFiles();
    AddCloud(*OvmFilesManager::GetInstance().GetFiles(id),
             TestCloud{.positions = Lattice(60, 15)}.Write(Scratch("finalized.wqm")));
    view.DrawSettled();
    view.Camera().eye = OvbCoord3(300, 0, 10000);
    view.Draw(); // Wakes the worker for the new view.

    OrvaneBaseEnv::GetInstance().Finalize();
    EXPECT_EQ(OvvAsyncDrawPointCloud::GetThreadNum(), 0);
    EXPECT_TRUE(OvmFilesManager::GetInstance().GetFilesArray().empty());
    EXPECT_TRUE(view.Paint());
}

// A manager that is destroyed while its worker draws takes the worker with it; the host's other manager then draws on.
TEST(DrawingConcurrency, AManagerDestroyedInMidDrawEndsItsWorkerFirst) {
    const Watchdog watchdog(std::chrono::seconds(120));
    TestView view(96, 96);
    EditedProject project;
    for (int round = 0; round < 3; ++round) {
        {
            OvvDrawMethodManager other;
            other.SetViewInfoGetter(&view, false);
            ASSERT_EQ(other.RegisterNewViewID(), 0);
            other.SetEnabledAsyncDraw(true);
            for (int frame = 0; frame < 4 + round; ++frame) {
                view.Camera().eye = OvbCoord3(frame * 30.0, round * 30.0, 10000);
                view.BeginFrame();
                EXPECT_TRUE(other.DrawFilesManager(0, OvvDrawMethodManager::kDrawAll));
            }
        }
        EXPECT_EQ(OvvAsyncDrawPointCloud::GetThreadNum(), 0) << "round " << round;
    }
    view->SetViewInfoGetter(&view, false);
    EXPECT_GT(view.DrawSettled().CountOtherThan({}), 0);
}

// A host's thread makes live sensors under the lock and clears the project, again and again, while the frames' thread
// paints it: no frame may read the sensors while they are being removed.
TEST(DrawingConcurrency, ClearingAProjectWithLiveSensorsOnAnotherThreadNeverRacesAFrame) {
    constexpr int kClears = 200;
    const Watchdog watchdog(std::chrono::seconds(120));
    TestView view(64, 64);
    view->SetShowDynamicSensor(true);
    const int id = OvmFilesManager::GetInstance().CreateFiles();
    OvmFiles& project = *OvmFilesManager::GetInstance().GetFiles(id);
    std::atomic<int> cleared = 0;
    std::jthread host([&] {
        for (int round = 0; round < kClears; ++round) {
            {
                const OvmFiles::CriticalSectionForFiles locked;
                for (int sensor = 0; sensor < 4; ++sensor)
                    ASSERT_EQ(project.CreateDynamicSensor(), sensor);
            }
            project.ClearAll();
            ++cleared;
        }
    });
    int frames = 0;
    while (cleared < kClears && !testing::Test::HasFailure()) {
        EXPECT_TRUE(view.Paint());
        ++frames;
    }
    host.join();
    EXPECT_GT(frames, 1);
    EXPECT_TRUE(project.GetDynamicSensorArray().empty());
    OvmFilesManager::GetInstance().RemoveFiles(id);
}

/// A project of several clouds side by side, so that a worker asks to draw again between them.
class ManyClouds {
public:
    explicit ManyClouds(int clouds) : m_id(OvmFilesManager::GetInstance().CreateFiles()) {
        OvmFiles& project = *OvmFilesManager::GetInstance().GetFiles(m_id);
        for (int c = 0; c < clouds; ++c) {
            std::vector<wql::Float3> points = Lattice(40, 10);
            for (wql::Float3& p : points)
                p[0] += static_cast<float>(c) * 100.0f;
            AddCloud(project, TestCloud{.positions = points}.Write(Scratch("many-" + std::to_string(c) + ".wqm")));
        }
    }
    ManyClouds(const ManyClouds&) = delete;
    ManyClouds& operator=(const ManyClouds&) = delete;
    ~ManyClouds() { OvmFilesManager::GetInstance().RemoveFiles(m_id); }

private:
    int m_id;
};

/// The longest of `frames` frames in which every one of `views` views moves its camera and is drawn.
std::chrono::milliseconds LongestMovingFrame(TestView& view, int views, int frames) {
    std::chrono::milliseconds longest{0};
    for (int frame = 0; frame < frames; ++frame) {
        for (int viewId = 0; viewId < views; ++viewId) {
            view.Camera(viewId).eye = OvbCoord3(frame * 20.0, viewId * 20.0, 10000);
            const auto start = std::chrono::steady_clock::now();
            view.Draw(viewId);
            longest = std::max(longest, std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::steady_clock::now() - start));
        }
    }
    return longest;
}

/// Three views that draw four clouds in the background in complete-draw mode, each of them settled once.
class ViewsInCompleteDrawMode {
public:
    static constexpr int kViews = 3;

    ViewsInCompleteDrawMode() {
        for (int viewId = 1; viewId < kViews; ++viewId)
            EXPECT_EQ(view.AddView(), viewId);
        view->SetEnabledAsyncDraw(true);
        view->SetCompleteDrawMode(true);
        // The first frames of a context also compile its programs, which takes long on a software renderer.
        for (int viewId = 0; viewId < kViews; ++viewId)
            view.DrawSettled(viewId);
    }
    ViewsInCompleteDrawMode(const ViewsInCompleteDrawMode&) = delete;
    ViewsInCompleteDrawMode& operator=(const ViewsInCompleteDrawMode&) = delete;
    ~ViewsInCompleteDrawMode() {
        view->SetCompleteDrawMode(false);
        view->ResetDrawMethodManager();
    }

    TestView view{96, 96};

private:
    ManyClouds m_project{4};
};

// In complete-draw mode a worker does not give up its drawing for the frames' thread, but it must still answer a
// request to suspend: a frame that moves the camera waits for its view's worker, which may be giving way to that very
// frame.
TEST(DrawingConcurrency, ThreeViewsInCompleteDrawModeNeverStallAFrame) {
    const Watchdog watchdog(std::chrono::seconds(120));
    ViewsInCompleteDrawMode views;
    EXPECT_LT(LongestMovingFrame(views.view, ViewsInCompleteDrawMode::kViews, 8), std::chrono::milliseconds(4000));
}

/// Repaints the view, as a host does that is told of nothing, until its picture is complete or `limit` has passed.
bool SettlesWithin(TestView& view, int viewId, std::chrono::seconds limit) {
    return WaitUntil(
        [&] {
            if (!view.IsSettled(viewId) && !OvvAsyncDrawPointCloud::DoesExistExecutingThread())
                view.Draw(viewId);
            return view.IsSettled(viewId);
        },
        limit);
}

// The frames' thread draws a preview of each view it moves while the other views' workers draw. Once the frames stop,
// every worker must finish its picture: none may go on giving way to a frame that has ended.
TEST(DrawingConcurrency, EveryViewsPictureInCompleteDrawModeFinishesAfterTheFrames) {
    constexpr int kRuns = 6;
    const Watchdog watchdog(std::chrono::seconds(240));
    ViewsInCompleteDrawMode views;
    TestView& view = views.view;
    for (int run = 0; run < kRuns && !testing::Test::HasFailure(); ++run) {
        LongestMovingFrame(view, ViewsInCompleteDrawMode::kViews, 4);
        EXPECT_FALSE(view->IsNowDrawingForMainThread()) << "run " << run << ": no frame draws now";
        for (int viewId = 0; viewId < ViewsInCompleteDrawMode::kViews; ++viewId) {
            EXPECT_TRUE(SettlesWithin(view, viewId, std::chrono::seconds(10 * kSlowdown)))
                << "run " << run << ": view " << viewId << " never finished its picture";
        }
    }
    for (int viewId = 0; viewId < ViewsInCompleteDrawMode::kViews; ++viewId)
        EXPECT_GT(view.Draw(viewId).CountOtherThan({}), 0) << "view " << viewId;
}

} // namespace
} // namespace ovbase
