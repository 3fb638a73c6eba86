#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmFilesManager.h"
#include "support/TestCloud.h"
#include "support/TestView.h"
#include "support/basic/Sandbox.h"

#include <gmock/gmock.h>

#include <span>

namespace ovbase {
namespace {

using namespace testing_support;

struct Placement {
    double drawScale;
    double offset; ///< Of the cloud and the camera from the origin, in x and y (mm).
};

class RoughPoints : public testing::TestWithParam<Placement> {};

// Each point shows in the pixel where the camera's closed form puts it, and the saved image gives it back.
TEST_P(RoughPoints, PointsLandWhereTheyShouldAndComeBack) {
    const auto [scale, offset] = GetParam();
    TestView view;
    const int id = OvmFilesManager::GetInstance().CreateFiles();
    const OvbMatrix4 placed = OvbMatrix4().Translate({offset, -offset, 0});
    const std::vector<wql::Float3> local{{0, 0, 0}, {300, -200, 50}, {-420, 310, -80}};
    TestCloud cloud{.positions = local};
    cloud.describe = [&](wql::WqmPointCloudWriter& writer) {
        writer.SetMatrix(std::span<const double, 16>(placed.Data(), 16));
    };
    AddCloud(*OvmFilesManager::GetInstance().GetFiles(id), cloud.Write(Scratch("three.wqm")));

    view->SetDrawScale(scale);
    view->SetEnabledAsyncDraw(true);
    view->SetPointSize(0, 1);
    view.Camera().target = OvbCoord3(offset + 100, -offset + 100, 0);
    view.Camera().eye = view.Camera().target + OvbVector3(0, 0, 10000);
    const Frame frame = view.DrawSettled();
    const double mmPerPixel = 2 * view.Camera().halfHeight / frame.height;

    for (const wql::Float3& p : local) {
        const OvbCoord3 model = OvbCoord3(p[0], p[1], p[2]) * placed;
        const ScreenPoint at = view.PixelOf(model);
        EXPECT_NE(frame.Color(at.x, at.y), Rgba{}) << model.x() << ", " << model.y();
        double found[3] = {};
        double depth = 0;
        ScreenPoint foundAt;
        // The window counts rows from the top.
        ASSERT_TRUE(view->GetRough3DPoint(0, {at.x, frame.height - 1 - at.y}, 3, found, depth, foundAt));
        EXPECT_NEAR(found[0], model.x(), mmPerPixel);
        EXPECT_NEAR(found[1], model.y(), mmPerPixel);
        EXPECT_NEAR(found[2], model.z(), 1);
        // Exactly the corner of the found pixel that the window's counting starts from: its left and upper edges.
        const OvbCoord3& target = view.Camera().target;
        const double half = view.Camera().halfHeight;
        EXPECT_NEAR(found[0], target.x() - half + foundAt.x * mmPerPixel, 1e-3);
        EXPECT_NEAR(found[1], target.y() - half + (frame.height - foundAt.y) * mmPerPixel, 1e-3);
    }
    OvmFilesManager::GetInstance().RemoveFiles(id);
}

INSTANTIATE_TEST_SUITE_P(ScalesAndOffsets, RoughPoints,
                         testing::Values(Placement{1, 0}, Placement{0.001, 0}, Placement{1, 1e8},
                                         Placement{0.001, 1e8}));

} // namespace
} // namespace ovbase
