#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmFilesManager.h"
#include "ovbase/model/OvmPointCloudInternal.h"
#include "support/TestCloud.h"
#include "support/TestView.h"
#include "support/basic/Sandbox.h"

#include <gmock/gmock.h>

#include <atomic>
#include <functional>
#include <thread>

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

} // namespace
} // namespace ovbase
