#include "CloudScene.h"

#include "ovbase/draw/pointcloud/CPointCloudDispElem.h"
#include "ovbase/draw/pointcloud/OvvPointCloudDrawMethod.h"

#include <gtest/gtest.h>

#include <memory>

namespace pointcloud_test {
namespace {

/// Points two pixels apart in a 128 x 128 view, each in a pixel of its own.
TestCloud Spaced() {
    TestCloud cloud;
    for (int i = 0; i < 30; ++i) {
        for (int j = 0; j < 30; ++j) {
            cloud.positions.push_back({(i - 15) * 31.25f + 4, (j - 15) * 31.25f + 4, 0});
            cloud.colors.push_back({200, static_cast<std::uint8_t>(8 * j + 4), 100, 255});
        }
    }
    return cloud;
}

std::unique_ptr<TestView> MakeView() {
    auto view = std::make_unique<TestView>();
    (*view)->SetEnabledAsyncDraw(false);
    (*view)->SetEnabledAdaptivePointSize(0, false);
    (*view)->SetPointSize(0, 1);
    return view;
}

// The project outlives the host's first view and its manager, as when a window is closed and another opened.
TEST(DisplayElement, OutlivesTheManagerThatDrewItsCloud) {
    OvmFilesManager& registry = OvmFilesManager::GetInstance();
    const int id = registry.CreateFiles();
    OvmFiles& project = *registry.GetFiles(id);
    OvmPointCloudInternal& cloud = AddCloud(project, Spaced().Write(Scratch("spaced.poc")));

    auto first = MakeView();
    const Frame before = first->DrawSettled();
    ASSERT_EQ(before.CountOtherThan({}), 30 * 30);
    (*first)->GetPointCloudDrawMethod()->ResetCheckFlagForDrawnNode(0, &cloud, true, true);
    const auto* element = dynamic_cast<OvvPointCloudDrawMethod::CPointCloudDispElem*>(cloud.GetUserData());
    ASSERT_NE(element, nullptr);
    ASSERT_FALSE(element->GetBufferObjects().empty());
    first.reset();
    EXPECT_EQ(element->GetDrawMethodManager(), nullptr);
    EXPECT_TRUE(element->GetBufferObjects().empty()) << "buffers of a context that has ended";
    EXPECT_FALSE(element->IsCheckDrawnNode(0)) << "marks of a view that has ended";

    for (int round = 0; round < 2; ++round) { // a second manager also ends and gives the element to a third
        auto next = MakeView();
        const Frame after = next->DrawSettled();
        EXPECT_EQ(element->GetDrawMethodManager(), &next->GetManager());
        EXPECT_EQ(after.colors, before.colors) << "round " << round;
    }
    registry.RemoveFiles(id);
}

} // namespace
} // namespace pointcloud_test
