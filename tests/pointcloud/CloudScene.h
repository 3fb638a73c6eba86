#pragma once

#include "ovbase/draw/pointcloud/OvvPointColorOverrideMethod.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmFilesManager.h"
#include "ovbase/model/OvmPointCloudInternal.h"
#include "platform/Clock.h"
#include "support/TestCloud.h"
#include "support/TestView.h"
#include "support/basic/Sandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace pointcloud_test {

using namespace ovbase;
using namespace testing_support;

/// A view and a project with clouds in it, drawn on the calling thread.
class CloudScene {
public:
    explicit CloudScene(int width = 128, int height = 128) : view(width, height) {
        OvmFilesManager& registry = OvmFilesManager::GetInstance();
        m_id = registry.CreateFiles();
        project = registry.GetFiles(m_id);
        view->SetEnabledAsyncDraw(false);
        view->SetEnabledAdaptivePointSize(0, false);
        view->SetPointSize(0, 3);
    }
    CloudScene(const CloudScene&) = delete;
    CloudScene& operator=(const CloudScene&) = delete;
    ~CloudScene() { OvmFilesManager::GetInstance().RemoveFiles(m_id); }

    /// Writes the cloud and opens it in the project, placed by `matrix`.
    OvmPointCloudInternal& Add(const TestCloud& cloud, const OvbMatrix4& matrix = {}) {
        const auto path = cloud.Write(Scratch("cloud" + std::to_string(m_clouds++) + ".poc"));
        OvmPointCloudInternal& added = AddCloud(*project, path);
        added.SetMatrix(matrix);
        return added;
    }

    OvvPointColorOverrideMethod& Colouring() { return *view->GetPointColorOverrideMethod(0); }

    /// Draws until the picture is complete.
    Frame Settled() {
        view->InvalidateGLDepthAndColorBuffer(0);
        return view.DrawSettled();
    }

    TestView view;
    OvmFiles* project = nullptr;

private:
    int m_id = -1;
    int m_clouds = 0;
};

/// Holds the clock still while it lives, so that no time limit cuts a frame short however busy the machine is.
class StillClock {
public:
    StillClock() {
        platform::SetTickSource([] { return std::uint32_t{1000}; });
    }
    StillClock(const StillClock&) = delete;
    StillClock& operator=(const StillClock&) = delete;
    ~StillClock() { platform::SetTickSource(nullptr); }
};

/// Leaves a picture to look at when OVBASE_TEST_PICTURES names a folder.
inline void Keep(const Frame& frame, const std::string& name) {
    const char* folder = std::getenv("OVBASE_TEST_PICTURES");
    if (!folder)
        return;
    std::ofstream file(std::string(folder) + "/" + name + ".ppm", std::ios::binary);
    file << "P6\n" << frame.width << " " << frame.height << "\n255\n";
    for (int y = frame.height - 1; y >= 0; --y) {
        for (int x = 0; x < frame.width; ++x) {
            const Rgba c = frame.Color(x, y);
            file.put(static_cast<char>(c.r)).put(static_cast<char>(c.g)).put(static_cast<char>(c.b));
        }
    }
}

} // namespace pointcloud_test
