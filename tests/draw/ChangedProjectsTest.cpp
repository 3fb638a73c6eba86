#include "ovbase/draw/OvvAsyncDrawPointCloud.h"
#include "ovbase/draw/OvvDrawMethodManager.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmFilesManager.h"
#include "ovbase/model/OvmPointCloudInternal.h"
#include "platform/Timer.h"
#include "support/TestCloud.h"
#include "support/TestView.h"
#include "support/basic/Sandbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace ovbase {
namespace {

using namespace testing_support;

/// A point of the first cloud, and one of the second, which lies 700 mm off in x and y.
const OvbCoord3 kInFirst(200, 200, 0);
const OvbCoord3 kInSecond(-500, -500, 0);

/// A project file of two lattice clouds, in a folder of its own.
platform::SystemPath WriteProjectOfTwoClouds() {
    const platform::SystemPath folder = Scratch("plant");
    const TestCloud lattice{.positions = Lattice(10, 50)};
    lattice.Write(folder / "PointCloud" / "first.poc");
    lattice.Write(folder / "PointCloud" / "second.poc");
    return WriteFile(folder / "Top.qvprojx", R"(<?xml version="1.0" encoding="UTF-8"?>
<orvane_project><pocfiles>
  <pocfile id="1"><name>first</name><filename>first.poc</filename></pocfile>
  <pocfile id="2"><name>second</name><filename>second.poc</filename>
    <transformation_matrix>1 0 0 0 0 1 0 0 0 0 1 0 -700 -700 0 1</transformation_matrix></pocfile>
</pocfiles></orvane_project>
)");
}

bool Shows(TestView& view, const Frame& frame, const OvbCoord3& point) {
    const ScreenPoint pixel = view.PixelOf(point);
    return frame.Color(pixel.x, pixel.y) != Rgba{};
}

// A host's thread makes live sensors and clears the project while frames paint, the camera moving and then still; then
// it reads the same project file again. Each time the view settles on the picture that the calling thread draws of what
// the project holds then, with background drawing and without, though the host repaints only when it is asked to.
TEST(ChangedProjects, APictureShowsWhatTheProjectHoldsAfterItIsClearedAndReadAgain) {
    const platform::SystemPath file = WriteProjectOfTwoClouds();
    for (const bool background : {false, true}) {
        SCOPED_TRACE(background ? "background drawing" : "drawing on the calling thread");
        TestView view;
        view->SetShowDynamicSensor(true);
        const int id = OvmFilesManager::GetInstance().CreateFiles();
        OvmFiles& project = *OvmFilesManager::GetInstance().GetFiles(id);
        ASSERT_TRUE(project.ReadProject(file.wstring()));
        const Frame whole = view.DrawSettled();
        ASSERT_TRUE(Shows(view, whole, kInFirst) && Shows(view, whole, kInSecond));
        view->SetEnabledAsyncDraw(background);
        view.DrawSettled();

        std::atomic<bool> cleared = false;
        std::jthread host([&] {
            {
                const OvmFiles::CriticalSectionForFiles locked;
                for (int sensor = 0; sensor < 4; ++sensor)
                    project.CreateDynamicSensor();
            }
            project.ClearAll();
            cleared = true;
        });
        for (int frame = 0; !cleared; ++frame) {
            view.Camera().eye = OvbCoord3(frame % 8 * 20.0, 0, 10000);
            view.Draw();
        }
        host.join();
        view.Camera().eye = OvbCoord3(0, 0, 10000);
        const Frame empty = view.DrawWhenAsked(view.Draw());
        EXPECT_EQ(empty.CountOtherThan({}), 0) << "the cleared clouds are shown";

        std::jthread([&] { EXPECT_TRUE(project.ReadProject(file.wstring())); }).join();
        const Frame again = view.DrawWhenAsked(empty);
        EXPECT_EQ(again.colors, whole.colors) << "the picture of the cleared project is kept";
        EXPECT_EQ(again.depths, whole.depths);
        OvmFilesManager::GetInstance().RemoveFiles(id);
    }
}

// A view that showed two projects and then draws one of them alone, the camera still, shows that one only.
TEST(ChangedProjects, APictureShowsOnlyTheProjectThatTheViewDrawsNow) {
    const platform::SystemPath lattice = TestCloud{.positions = Lattice(10, 50)}.Write(Scratch("lattice.wqm"));
    for (const bool background : {false, true}) {
        SCOPED_TRACE(background ? "background drawing" : "drawing on the calling thread");
        TestView view;
        OvmFilesManager& registry = OvmFilesManager::GetInstance();
        const int first = registry.CreateFiles();
        const int second = registry.CreateFiles();
        AddCloud(*registry.GetFiles(first), lattice);
        AddCloud(*registry.GetFiles(second), lattice)
            .SetMatrix(
                OvbMatrix4().Translate(OvbVector3(kInSecond.x() - kInFirst.x(), kInSecond.y() - kInFirst.y(), 0)));
        view->SetEnabledAsyncDraw(background);
        const Frame both = view.DrawSettled();
        ASSERT_TRUE(Shows(view, both, kInFirst) && Shows(view, both, kInSecond));

        view.drawOnly = registry.GetFiles(first);
        const Frame one = view.DrawWhenAsked(view.Draw());
        EXPECT_TRUE(Shows(view, one, kInFirst));
        EXPECT_FALSE(Shows(view, one, kInSecond)) << "the project that is no longer drawn is shown";
        view.drawOnly = nullptr;
        registry.RemoveFiles(first);
        registry.RemoveFiles(second);
    }
}

// A host changes, behind a stop guard as it must, how a cloud that the project lists shows, the camera still. The
// view settles on the cloud as it shows now, with background drawing and without, though the host repaints only when
// it is asked to.
TEST(ChangedProjects, APictureShowsACloudAsTheHostChangedItBehindAGuard) {
    const std::vector<wql::Float3> points = Lattice(10, 50);
    const platform::SystemPath lattice = TestCloud{.positions = points}.Write(Scratch("shown.wqm"));
    std::vector<wql::Float3> shifted = points;
    for (wql::Float3& point : shifted) {
        point[0] += static_cast<float>(kInSecond.x() - kInFirst.x());
        point[1] += static_cast<float>(kInSecond.y() - kInFirst.y());
    }
    const platform::SystemPath moved = TestCloud{.positions = shifted}.Write(Scratch("moved.wqm"));
    const OvbMatrix4 toSecond =
        OvbMatrix4().Translate(OvbVector3(kInSecond.x() - kInFirst.x(), kInSecond.y() - kInFirst.y(), 0));

    struct Case {
        const char* change;
        std::function<void(OvmFiles&, OvmPointCloudInternal&)> make;
        bool showsFirst;
        bool showsSecond;
    };
    const std::vector<Case> cases = {
        {"the cloud hidden", [](OvmFiles&, OvmPointCloudInternal& cloud) { cloud.SetShow(false); }, false, false},
        {"the cloud moved", [&](OvmFiles&, OvmPointCloudInternal& cloud) { cloud.SetMatrix(toSecond); }, false, true},
        {"the project moved", [&](OvmFiles& project, OvmPointCloudInternal&) { project.SetMatrix(toSecond); }, false,
         true},
        {"the cloud opened on another file",
         [&](OvmFiles&, OvmPointCloudInternal& cloud) { EXPECT_TRUE(cloud.ReOpenPocFile(moved.wstring())); }, false,
         true},
        {"the cloud closed", [](OvmFiles&, OvmPointCloudInternal& cloud) { cloud.ClearPointCloud(); }, false, false},
        {"the points' layer hidden",
         [](OvmFiles& project, OvmPointCloudInternal&) { project.ChangePointCloudLayerVisible(0, 0); }, false, false},
    };
    for (const bool background : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.change) + (background ? ", background drawing" : ", on the calling thread"));
            TestView view;
            OvmFilesManager& registry = OvmFilesManager::GetInstance();
            const int id = registry.CreateFiles();
            OvmFiles& project = *registry.GetFiles(id);
            OvmPointCloudInternal& cloud = AddCloud(project, lattice);
            view->SetEnabledAsyncDraw(background);
            const Frame before = view.DrawSettled();
            ASSERT_TRUE(Shows(view, before, kInFirst) && !Shows(view, before, kInSecond));
            {
                const OvvAsyncDrawPointCloud::StopDrawing stop;
                const OvmFiles::CriticalSectionForFiles lock;
                c.make(project, cloud);
            }
            const Frame after = view.DrawWhenAsked(view.Draw());
            EXPECT_EQ(Shows(view, after, kInFirst), c.showsFirst) << "where the cloud was";
            EXPECT_EQ(Shows(view, after, kInSecond), c.showsSecond) << "where the cloud is now";
            registry.RemoveFiles(id);
        }
    }
}

// Two views of one manager draw a project each, and a host's thread changes the second project, behind a guard as it
// must, after every frame of the first view: faster than the first view's picture is drawn in the background. The
// first view's picture is of a project that did not change, so every frame shows it finished and as it was; the second
// view settles on its project as it is at the end. With background drawing and without.
TEST(ChangedProjects, AChangeOfAnotherProjectLeavesAViewsPictureBe) {
    const platform::SystemPath lattice = TestCloud{.positions = Lattice(10, 50)}.Write(Scratch("lattice.wqm"));
    for (const bool background : {false, true}) {
        SCOPED_TRACE(background ? "background drawing" : "drawing on the calling thread");
        TestView view;
        ASSERT_EQ(view.AddView(), 1);
        OvmFilesManager& registry = OvmFilesManager::GetInstance();
        OvmFiles& first = *registry.GetFiles(registry.CreateFiles());
        OvmFiles& second = *registry.GetFiles(registry.CreateFiles());
        AddCloud(first, lattice);
        OvmPointCloudInternal& changing = AddCloud(second, lattice);
        changing.SetMatrix(
            OvbMatrix4().Translate(OvbVector3(kInSecond.x() - kInFirst.x(), kInSecond.y() - kInFirst.y(), 0)));
        view->SetEnabledAsyncDraw(background);

        const auto paint = [&](int viewId) {
            view.BeginFrame(viewId);
            EXPECT_TRUE(view->Draw(viewId, viewId == 0 ? &first : &second));
            return view.Gl().Read();
        };
        const auto settle = [&](int viewId) {
            Frame frame = paint(viewId);
            EXPECT_TRUE(WaitUntil([&] {
                if (!view.IsSettled(viewId) && !OvvAsyncDrawPointCloud::DoesExistExecutingThread())
                    frame = paint(viewId);
                return view.IsSettled(viewId);
            })) << "view "
                << viewId << " never settled";
            return frame;
        };
        const Frame ofFirst = settle(0);
        const Frame ofSecond = settle(1);
        ASSERT_TRUE(Shows(view, ofFirst, kInFirst) && !Shows(view, ofFirst, kInSecond));
        ASSERT_TRUE(Shows(view, ofSecond, kInSecond) && !Shows(view, ofSecond, kInFirst));

        for (int change = 0; change < 12; ++change) {
            std::jthread([&] {
                const OvvAsyncDrawPointCloud::StopDrawing stop;
                const OvmFiles::CriticalSectionForFiles lock;
                changing.SetShow(change % 2 != 0);
            }).join();
            const Frame frame = paint(0);
            ASSERT_TRUE(view.IsSettled(0)) << "the first view is drawn anew after change " << change;
            ASSERT_EQ(frame.colors, ofFirst.colors) << "after change " << change;
            ASSERT_EQ(frame.depths, ofFirst.depths);
        }
        const Frame last = settle(1);
        EXPECT_EQ(last.colors, ofSecond.colors) << "the second view does not show its project as it is";
        EXPECT_EQ(last.depths, ofSecond.depths);
        registry.RemoveFiles(first.GetID());
        registry.RemoveFiles(second.GetID());
    }
}

// A view draws all the projects, and a host's thread, behind a guard as it must, adds a project that holds a cloud,
// then takes a project of its own out of the registry without ending it. Though the projects that the view showed
// hold what they held, the view settles each time on the picture of the projects that are there now, with
// background drawing and without, the host repainting only when it is asked to.
TEST(ChangedProjects, APictureOfAllProjectsShowsAProjectThatCameOrWent) {
    const platform::SystemPath lattice = TestCloud{.positions = Lattice(10, 50)}.Write(Scratch("lattice.wqm"));
    const OvbMatrix4 toSecond =
        OvbMatrix4().Translate(OvbVector3(kInSecond.x() - kInFirst.x(), kInSecond.y() - kInFirst.y(), 0));
    for (const bool background : {false, true}) {
        SCOPED_TRACE(background ? "background drawing" : "drawing on the calling thread");
        TestView view;
        OvmFilesManager& registry = OvmFilesManager::GetInstance();
        const int first = registry.CreateFiles();
        AddCloud(*registry.GetFiles(first), lattice);
        view->SetEnabledAsyncDraw(background);
        const Frame one = view.DrawSettled();
        ASSERT_TRUE(Shows(view, one, kInFirst) && !Shows(view, one, kInSecond));

        auto hostsOwn = std::make_unique<OvmFiles>();
        std::jthread([&] {
            const OvvAsyncDrawPointCloud::StopDrawing stop;
            const OvmFiles::CriticalSectionForFiles lock;
            AddCloud(*hostsOwn, lattice).SetMatrix(toSecond);
        }).join();
        const Frame both = view.DrawWhenAsked(one);
        EXPECT_TRUE(Shows(view, both, kInFirst));
        EXPECT_TRUE(Shows(view, both, kInSecond)) << "the project that came is not shown";

        std::jthread([&] {
            const OvvAsyncDrawPointCloud::StopDrawing stop;
            const OvmFiles::CriticalSectionForFiles lock;
            registry.RemoveFiles(hostsOwn->GetID());
        }).join();
        const Frame again = view.DrawWhenAsked(both);
        EXPECT_EQ(again.colors, one.colors) << "the project that went is shown";
        EXPECT_EQ(again.depths, one.depths);
        registry.RemoveFiles(first);
    }
}

// A view draws two clouds of a million points each in the background, in complete-draw mode, while a host's thread
// shows and hides a small cloud of another project every 100 ms, behind a guard as it must: faster than the view's
// picture is drawn. The host repaints only when it is asked to. Each guard brings the worker to a stop, and the worker
// goes on with what it drew when it is woken again, so the picture finishes, equal to the one that the calling thread
// draws. When the view's own project moves under some of those guards, the finished picture shows it where it is then.
TEST(ChangedProjects, ABackgroundPictureInCompleteDrawModeFinishesWhileAnotherProjectKeepsChanging) {
    const platform::SystemPath dense = TestCloud{.positions = Lattice(100, 9)}.Write(Scratch("dense.wqm"));
    const platform::SystemPath lattice = TestCloud{.positions = Lattice(10, 50)}.Write(Scratch("lattice.wqm"));
    const auto shift = [](double x, double y) { return OvbMatrix4().Translate(OvbVector3(x, y, 0)); };
    for (const bool drawnProjectMoves : {false, true}) {
        SCOPED_TRACE(drawnProjectMoves ? "the drawn project moves once" : "only the other project changes");
        TestView view;
        OvmFilesManager& registry = OvmFilesManager::GetInstance();
        OvmFiles& drawn = *registry.GetFiles(registry.CreateFiles());
        OvmFiles& other = *registry.GetFiles(registry.CreateFiles());
        AddCloud(drawn, dense);
        AddCloud(drawn, dense).SetMatrix(shift(-900, -900));
        OvmPointCloudInternal& changing = AddCloud(other, lattice);
        view.drawOnly = &drawn;
        view->SetEnabledAsyncDraw(true);
        view->SetCompleteDrawMode(true);
        // The first frames also compile the programs and load the nodes.
        view.DrawSettled();
        view.Camera().eye = OvbCoord3(-40, 30, 10000);
        view.Camera().target = OvbCoord3(-40, 30, 0);

        std::atomic<bool> finished = false;
        std::atomic<bool> moved = false;
        std::atomic<int> changes = 0;
        std::jthread host([&] {
            for (int change = 0; !finished; ++change) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                const OvvAsyncDrawPointCloud::StopDrawing stop;
                const OvmFiles::CriticalSectionForFiles lock;
                changing.SetShow(change % 2 != 0);
                // Four times, two seconds apart, so that some moves come when part of the picture is drawn.
                if (drawnProjectMoves && change % 20 == 19 && change < 80) {
                    drawn.SetMatrix(shift(2.5 * change, 1.5 * change));
                    moved = change == 79;
                }
                ++changes;
            }
        });
        Frame shown = view.Draw();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (!finished && std::chrono::steady_clock::now() < deadline) {
            const int asked = view.repaintRequests;
            const bool movedBefore = moved || !drawnProjectMoves;
            platform::PumpTimers();
            if (view.repaintRequests != asked) {
                shown = view.Draw();
                finished = view.IsSettled() && movedBefore;
            }
            std::this_thread::sleep_for(
                std::chrono::milliseconds(std::min<std::uint32_t>(platform::MillisecondsToNextTimer().value_or(5), 5)));
        }
        finished = true;
        host.join();
        ASSERT_TRUE(view.IsSettled()) << "the picture never finished in " << changes << " changes of the other project";
        EXPECT_GT(changes, 3) << "the other project changed no faster than the picture was drawn";

        view->SetEnabledAsyncDraw(false);
        const Frame expected = view.DrawSettled();
        ASSERT_GT(expected.CountOtherThan({}), 0);
        EXPECT_EQ(shown.colors, expected.colors) << "the finished picture is not what the calling thread draws";
        EXPECT_EQ(shown.depths, expected.depths);
        view->SetCompleteDrawMode(false);
        view.drawOnly = nullptr;
        registry.RemoveFiles(drawn.GetID());
        registry.RemoveFiles(other.GetID());
    }
}

} // namespace
} // namespace ovbase
