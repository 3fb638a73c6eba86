#include "CloudScene.h"

#include "ovbase/draw/pointcloud/CPointCloudDispElem.h"
#include "ovbase/draw/pointcloud/OvvPointCloudDrawMethod.h"

namespace pointcloud_test {
namespace {

/// A host that asks to interrupt once, just after the last node of a level's deferred nodes was drawn.
class StopAfterTheLastDeferredNode : public TestView {
public:
    using TestView::TestView;

    bool InterruptDrawing(int) override {
        if (!element || stoppedAt >= 0)
            return false;
        const PointCloudShaderAdditionalInfo& state = element->GetShaderInfo().GetAdditionalInfo();
        const int level = state.m_iCurrentLevel;
        if (level < 0 || level >= PointCloudShaderAdditionalInfo::kLevelNum)
            return false;
        const std::vector<std::int32_t>& nodes = state.m_avLevelNodeIndex[level];
        // Every node of a cloud's first frame is deferred, as none has its buffers yet.
        if (nodes.empty() || state.m_iLastDrawnNode != nodes.back() ||
            state.m_pCurrentNode != &state.m_vNodeInfo[static_cast<std::size_t>(nodes.back())])
            return false;
        stoppedAt = level;
        return true;
    }

    const OvvPointCloudDrawMethod::CPointCloudDispElem* element = nullptr;
    int stoppedAt = -1;
};

// A stop asked for after a level's last deferred node ends the drawing there: the next frame starts again at that
// level, and the levels below it are not begun.
TEST(DeferredNodes, AStopAfterTheLastDeferredNodeIsKept) {
    StopAfterTheLastDeferredNode view;
    view->SetEnabledAsyncDraw(false);
    view->SetEnabledAdaptivePointSize(0, false);
    OvmFilesManager& registry = OvmFilesManager::GetInstance();
    const int id = registry.CreateFiles();
    {
        TestCloud cloud{.positions = Lattice(12, 50), .leafCapacity = 64};
        cloud.colors.assign(cloud.positions.size(), {250, 200, 40, 255});
        OvmPointCloudInternal& added = AddCloud(*registry.GetFiles(id), cloud.Write(Scratch("deferred.poc")));
        view.Camera().halfHeight = 400;
        view.Camera().eye = {275, 275, 10000};
        view.Camera().target = {275, 275, 0};
        view.element = view->GetPointCloudDrawMethod()->GetDispElem(&added);
        ASSERT_NE(view.element, nullptr);
        // A frame may also end on its time limit before it reaches a level's last node, as it does on a loaded
        // machine; the next frame takes up from there, so frames are drawn until the host's stop has come.
        constexpr int kFramesAtMost = 200;
        for (int frame = 0; frame < kFramesAtMost && view.stoppedAt < 0; ++frame)
            view.Draw();
        ASSERT_GE(view.stoppedAt, 0) << "no level was stopped";
        EXPECT_EQ(view->GetViewStatus(0).GetPointCloudDrawStatus(), kDrawAborted);
        const PointCloudShaderAdditionalInfo& state = view.element->GetShaderInfo().GetAdditionalInfo();
        EXPECT_EQ(state.m_iStartLevel, view.stoppedAt);
        EXPECT_EQ(state.m_iLastDrawnNode, state.m_avLevelNodeIndex[view.stoppedAt].back());
    }
    registry.RemoveFiles(id);
}

} // namespace
} // namespace pointcloud_test
