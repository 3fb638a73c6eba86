#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmFilesManager.h"
#include "ovbase/model/OvmPointCloudInternal.h"
#include "support/TestCloud.h"
#include "support/TestView.h"
#include "support/basic/Sandbox.h"

#include <gmock/gmock.h>

#include <atomic>
#include <thread>

namespace ovbase {
namespace {

using namespace testing_support;

// A view draws in the background while another thread adds and removes clouds; then it is resized and reset while its
// worker draws.
TEST(DrawingConcurrency, CloudsComeAndGoUnderADrawingView) {
    TestView view(96, 96);
    view->SetEnabledAsyncDraw(true);
    const int id = OvmFilesManager::GetInstance().CreateFiles();
    OvmFiles& project = *OvmFilesManager::GetInstance().GetFiles(id);
    const platform::SystemPath file = TestCloud{.positions = Lattice(25, 40)}.Write(Scratch("lattice.wqm"));
    AddCloud(project, file);

    std::atomic<bool> done = false;
    std::thread editor([&] {
        for (int round = 0; round < 20 && !done; ++round) {
            {
                const OvmFiles::CriticalSectionForFiles locked;
                AddCloud(project, file);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const OvmFiles::CriticalSectionForFiles locked;
            project.RemovePointCloud(static_cast<int>(project.GetPointCloudArray().size()) - 1);
        }
    });
    for (int frame = 0; frame < 60; ++frame) {
        view.Camera().eye = OvbCoord3(frame * 10.0, 0, 10000);
        view.Draw();
    }
    done = true;
    editor.join();

    view.Gl().Resize(64, 80);
    view.Draw(0);
    view->ResetDrawMethodManager();
    EXPECT_EQ(view->GetViewNum(), 0);
    OvmFilesManager::GetInstance().RemoveFiles(id);
}

// Two views draw the same cloud in the background, each with a worker of its own, while clouds come and go.
TEST(DrawingConcurrency, TwoViewsDrawOneCloudInTheBackground) {
    TestView view(96, 96);
    const int second = view.AddView();
    ASSERT_EQ(second, 1);
    view->SetEnabledAsyncDraw(true);
    const int id = OvmFilesManager::GetInstance().CreateFiles();
    OvmFiles& project = *OvmFilesManager::GetInstance().GetFiles(id);
    const platform::SystemPath file = TestCloud{.positions = Lattice(25, 40)}.Write(Scratch("lattice.wqm"));
    AddCloud(project, file);

    std::atomic<bool> done = false;
    std::thread editor([&] {
        for (int round = 0; round < 10 && !done; ++round) {
            {
                const OvmFiles::CriticalSectionForFiles locked;
                AddCloud(project, file);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const OvmFiles::CriticalSectionForFiles locked;
            project.RemovePointCloud(static_cast<int>(project.GetPointCloudArray().size()) - 1);
        }
    });
    for (int frame = 0; frame < 40; ++frame) {
        view.Camera(0).eye = OvbCoord3(frame * 10.0, 0, 10000);
        view.Camera(1).eye = OvbCoord3(0, frame * 10.0, 10000);
        view.Draw(0);
        view.Draw(1);
    }
    done = true;
    editor.join();
    view->SetEnabledAsyncDraw(false); // both views still draw the cloud
    for (const int viewId : {0, 1}) {
        view.Camera(viewId).eye = OvbCoord3(0, 0, 10000);
        EXPECT_GT(view.DrawSettled(viewId).CountOtherThan({}), 0) << "view " << viewId;
    }
    view->ResetDrawMethodManager();
    OvmFilesManager::GetInstance().RemoveFiles(id);
}

} // namespace
} // namespace ovbase
