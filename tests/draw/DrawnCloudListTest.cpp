#include "draw/ManagerState.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmFilesManager.h"
#include "ovbase/model/OvmPointCloudInternal.h"
#include "support/TestCloud.h"
#include "support/TestView.h"
#include "support/basic/Sandbox.h"

#include <gtest/gtest.h>

#include <string>

namespace ovbase {
namespace {

using namespace testing_support;

// A cloud that cannot be drawn now is listed at the squared distance 4294967295.0 with no points; a cloud farther
// away than that is still drawable, at its own distance and with its points, and so comes after it.
TEST(DrawnClouds, AnUndrawableCloudIsListedAtTheLargestUnsignedDistance) {
    TestView view;
    view.Camera().projection = TestCamera::Projection::Perspective;
    const int id = OvmFilesManager::GetInstance().CreateFiles();
    OvmFiles& project = *OvmFilesManager::GetInstance().GetFiles(id);
    const TestCloud cube{.positions = {{-5, -5, -5}, {5, 5, 5}}};
    OvmPointCloud* clouds[3] = {};
    const double along[3] = {0, 0, 100000}; // 100 m along x: a squared distance of about 1e10 mm²
    for (int i = 0; i < 3; ++i) {
        clouds[i] = &AddCloud(project, cube.Write(Scratch("listed" + std::to_string(i) + ".poc")));
        clouds[i]->SetMatrix(OvbMatrix4().Translate({along[i], 0, 0}));
    }
    clouds[1]->SetShow(false);
    view.Draw();
    const std::vector<DrawnCloud>& listed = ManagerState::Of(view.GetManager()).views[0].drawnClouds;
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].cloud, clouds[0]);
    EXPECT_EQ(listed[1].cloud, clouds[1]);
    EXPECT_EQ(listed[1].squaredDistance, 4294967295.0);
    EXPECT_EQ(listed[1].pointNum, 0u);
    EXPECT_EQ(listed[2].cloud, clouds[2]);
    // From the eye point, on the near plane 100 mm below the camera, to the cloud's scanner position.
    EXPECT_DOUBLE_EQ(listed[2].squaredDistance, 1e10 + 9900.0 * 9900.0);
    EXPECT_EQ(listed[2].pointNum, 2u);
    OvmFilesManager::GetInstance().RemoveFiles(id);
}

} // namespace
} // namespace ovbase
