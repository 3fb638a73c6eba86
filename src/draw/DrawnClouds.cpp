#include "draw/DrawnClouds.h"

#include "draw/ManagerState.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmPointCloud.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace ovbase {
namespace {

/// Puts the clouds that cannot be drawn now behind all others.
constexpr double kUndrawable = std::numeric_limits<double>::max();

/// Squared distances (mm²) closer than this count as the same.
constexpr double kSameDistance = 0.001;

/// The scanner's position where that lies within the cloud, as its densest part is around it; otherwise the centre.
OvbCoord3 ReferencePoint(const OvmPointCloud& cloud, const OvbBox& box) {
    const OvbCoord3 scanner(&cloud.GetTotalMatrix().Value(3, 0));
    return box.IsInterference(scanner) ? scanner : box.GetCenter();
}

DrawnCloud Describe(OvmPointCloud* cloud, std::size_t projectIndex, const OvvDrawMethodManagerViewInfo& camera,
                    const OvbCoord3& eye) {
    DrawnCloud entry = {cloud, projectIndex, cloud && cloud->IsInHighlightInstancePath(), kUndrawable};
    if (!cloud || !cloud->IsShow() || !cloud->IsOpened() || !cloud->IsLoaded())
        return entry;

    double box[2][3];
    if (camera.IsParallel())
        entry.squaredDistance = 0;
    else if (cloud->GetMMBoxTransformedWithMatrix(box, false))
        entry.squaredDistance = (ReferencePoint(*cloud, {OvbCoord3(box[0]), OvbCoord3(box[1])}) - eye).LengthSQ();
    if (!(entry.squaredDistance < kUndrawable)) // Also a matrix that is not finite.
        entry.squaredDistance = kUndrawable;
    else
        entry.pointNum = cloud->GetPointNum();
    return entry;
}

/// Being "the same within a tolerance" is no ordering, so the runs of such entries are sorted apart.
void SortForDrawing(std::vector<DrawnCloud>& clouds) {
    std::ranges::stable_sort(clouds, {},
                             [](const DrawnCloud& c) { return std::pair(!c.highlighted, c.squaredDistance); });
    for (auto first = clouds.begin(); first != clouds.end();) {
        const auto end = std::find_if(first, clouds.end(), [&](const DrawnCloud& c) {
            return c.highlighted != first->highlighted || c.squaredDistance - first->squaredDistance >= kSameDistance;
        });
        std::ranges::stable_sort(first, end, std::greater(), &DrawnCloud::pointNum);
        first = end;
    }
}

} // namespace

std::size_t CountClouds(const std::vector<OvmFiles*>& projects) {
    std::size_t count = 0;
    for (const OvmFiles* project : projects)
        count += project ? project->GetPointCloudArray().size() : 0;
    return count;
}

void ListDrawnClouds(OvvDrawMethodManager& manager, const std::vector<OvmFiles*>& projects, int /*threadId*/,
                     int viewId) {
    const OvvDrawMethodManagerViewInfo& camera = manager.GetViewInfo(viewId);
    const OvbCoord3 eye =
        OvbCoord3(0, 0, -camera.GetFrustumNear()) * camera.GetModelviewMatrixInv() / manager.GetDrawScale();

    // Built aside, since the removal of a grid tile empties the view's own list.
    std::vector<DrawnCloud> clouds;
    for (std::size_t index = 0; index < projects.size(); ++index) {
        if (!projects[index] || !manager.IsShowPointCloud())
            continue;
        for (OvmPointCloud* cloud : projects[index]->GetPointCloudArray()) {
            if (!cloud || cloud->IsLoadTypeNormal())
                clouds.push_back(Describe(cloud, index, camera, eye));
        }
    }
    // TODO(spatial): when background point clouds are shown, keep up the grid tiles around the camera and list them

    SortForDrawing(clouds);
    ManagerState::Of(manager).views[viewId].drawnClouds = std::move(clouds);
}

} // namespace ovbase
