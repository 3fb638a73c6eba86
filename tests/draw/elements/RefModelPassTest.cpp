#include "ovbase/draw/elements/OvvRefModelDrawStatus.h"

#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmFilesManager.h"
#include "ovbase/model/OvmRefModel.h"
#include "support/TestView.h"
#include "support/basic/CadFiles.h"
#include "support/basic/Sandbox.h"

#include <gtest/gtest.h>

namespace ovbase {
namespace {

using namespace testing_support;

/// Red pixels left and right of the middle of the frame.
std::pair<int, int> RedLeftAndRight(const Frame& frame) {
    int left = 0, right = 0;
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const Rgba c = frame.Color(x, y);
            if (c.r > 100 && c.g < 60 && c.b < 60)
                ++(x < frame.width / 2 ? left : right);
        }
    }
    return {left, right};
}

TEST(RefModelPass, ARealModelFileIsDrawnColouredAndClipped) {
    TestView view(128, 128);
    view->SetEnabledAsyncDraw(false);
    view->SetShowRefModel(true);
    OvmFilesManager& registry = OvmFilesManager::GetInstance();
    const int id = registry.CreateFiles();
    OvmFiles& project = *registry.GetFiles(id);
    OvmRefModel& model = *project.GetRefModelArray().at(project.CreateRefModel());
    WriteFile(Scratch("red.mtl"), "newmtl red\nKd 1 0 0\n");
    model.SetHbxFilePath(
        WriteFile(Scratch("floor.obj"), "mtllib red.mtl\nusemtl red\n" + RectangleObj(-500, -250, 500, 250)).wstring());

    // 1000 by 500 mm at 64 pixels a 1000 mm.
    const auto [left, right] = RedLeftAndRight(view.Draw());
    EXPECT_NEAR(left + right, 64 * 32, 64 * 32 * 0.08);
    EXPECT_NEAR(left, right, 64);

    OvvClipPlanes planes;
    planes.SetPlane(0, 1, 0, 0, 0); // Keeps x >= 0.
    planes.SetEnabledPlane(0, true);
    view->SetClipPlanes(0, planes);
    const auto [clippedLeft, clippedRight] = RedLeftAndRight(view.Draw());
    EXPECT_EQ(clippedLeft, 0);
    EXPECT_NEAR(clippedRight, right, 40);

    // The view rests, so the controller was fed: it counts the frames it drew.
    EXPECT_GE(view->GetRefModelDrawStatus(0)->GetDrawContinueCount(), 1);
    EXPECT_EQ(view->GetRefModelDrawStatus(0)->GetNeedDetailDrawRefModel(), &model) << "the largest on screen";
    // Semi-transparent models wait for the transparent pass, and are drawn there.
    view->SetRefModelViewMode(RefModelViewMode::SemiTransparent);
    EXPECT_NEAR(RedLeftAndRight(view.Draw()).second, right, 40);
    model.SetShow(false);
    EXPECT_EQ(RedLeftAndRight(view.Draw()).second, 0);
    registry.RemoveFiles(id);
}

} // namespace
} // namespace ovbase
