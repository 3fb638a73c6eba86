/*
 * Hands the points that a view would show to a visitor, with the point-cloud draw method doing the
 * walking. For each project it first takes the grid tiles around the camera, from the highest
 * level down to 0, and then the project's own clouds; both end in ProjectWalk::Visit, which
 * readies the view's matrices and calls the draw method. Drawing is stopped and the project lock
 * held for the whole walk, so the visitor's callbacks run under that lock. The visitor can end the
 * walk early, which still counts as success.
 */
#include "draw/DrawnClouds.h"
#include "draw/ManagerState.h"
#include "ovbase/draw/OvvAsyncDrawPointCloud.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmFilesManager.h"
#include "ovbase/model/OvmPointCloud.h"
#include "ovbase/spatial/OvuGridPointCloudInfoManager.h"
#include "ovbase/spatial/OvuVisitPoints.h"

#include <cmath>

// The points that a view shows, from the same clouds and grid tiles that drawing chooses, handed to a visitor.
namespace ovbase {
namespace {

// A grid's width divides the eye's position, so a width near zero would send the cell numbers out
// of range.
constexpr double kMinGridWidth = 1e-6;

bool IsDrawable(const OvmPointCloud* cloud) {
    return cloud && cloud->IsShow() && cloud->IsOpened() && cloud->IsLoaded();
}

/// What one project's walk hands to the draw method with each cloud.
struct ProjectWalk {
    OvuVisitPoints& visitor;
    int viewId;
    std::vector<OvvDrawMethodManagerViewInfo>& views;
    OvvPointCloudDrawMethod& method;
    const OvmFiles& project;
    const std::vector<OvmPointCloud*> clouds;
    double drawScale;
    bool aborted = false;

    void Visit(const OvmPointCloud& cloud) {
        // The view's record must carry this cloud's matrix before the draw method runs, and the
        // visitor must know the cloud before its points arrive.
        if (viewId >= 0 && viewId < std::ssize(views))
            views[static_cast<std::size_t>(viewId)].UpdateMatrixWithPointCloudMatrix(cloud.GetTotalMatrix(), drawScale);
        visitor.OnPointCloudChanged(&cloud);
        method.Draw(-1, viewId, &visitor, aborted, clouds, &cloud, project.GetPointCloudLayerVisibleArray(),
                    project.GetPointCloudLayerColorHRGBAArray(), project.GetPointCloudLayerColorLRGBAArray(),
                    project.GetPointCloudSegmentVisibleArray(), project.GetPointCloudSegmentCategoryArray());
    }
};

/// The grid tiles of the cells around the camera, on one level.
class LC_VisitDrawGridOperation : public OvvDrawMethodManager::VisitDrawGridOperationInterface {
public:
    LC_VisitDrawGridOperation(OvuGridPointCloudInfoManager* grid, ProjectWalk& walk, double gridWidth, bool restricted,
                              std::vector<OvvDrawMethodManager::ValidAreaPolygon> validArea)
        : VisitDrawGridOperationInterface(grid),
          m_walk(walk),
          m_gridWidth(gridWidth),
          m_restricted(restricted),
          m_validArea(std::move(validArea)) {}

    void Visit(int level, int x, int rangeX, int y, int rangeY) override {
        OvuGridPointCloudInfoManager& grid = *GetGridPointCloudInfoManager();
        // Both ends are included: a range of 0 visits the one cell, a range of 1 a block of 3 by
        // 3.
        for (int i = x - rangeX; i <= x + rangeX; ++i) {
            for (int j = y - rangeY; j <= y + rangeY; ++j) {
                const OvmPointCloud* tile = grid.GetGridPointCloud(i, j, level, true);
                // Unlike a project's own clouds, a tile that the visitor answers 0 for is visited.
                if (!IsDrawable(tile) || m_walk.visitor.CheckPointCloud(tile) < 0)
                    continue;
                // Cell (i, j) has its lower corner at i and j times the width: cell 3 of width 10
                // starts at 30.
                if (m_restricted &&
                    grid.IsRestrictGridPoc(level, i, j, i * m_gridWidth, j * m_gridWidth, m_gridWidth, m_validArea))
                    continue;
                m_walk.Visit(*tile);
            }
        }
    }

private:
    ProjectWalk& m_walk;
    double m_gridWidth;
    bool m_restricted;
    std::vector<OvvDrawMethodManager::ValidAreaPolygon> m_validArea;
};

} // namespace

bool OvvDrawMethodManager::Accept(OvuVisitPoints* visitor, int viewId, OvmFiles* project) {
    if (!project)
        return Fail("no project to visit");
    return AcceptFilesManager(visitor, viewId, std::vector<int>{project->GetID()});
}

bool OvvDrawMethodManager::AcceptFilesManager(OvuVisitPoints* visitor, int viewId) {
    std::vector<int> ids;
    GatherDrawFilesID(viewId, ids);
    return AcceptFilesManager(visitor, viewId, ids);
}

bool OvvDrawMethodManager::AcceptFilesManager(OvuVisitPoints* visitor, int viewId, const std::vector<int>& ids) {
    // The walk shares the view records and the draw method with drawing, so it is refused inside a
    // frame.
    if (IsNowDrawing())
        return Fail("the points cannot be visited while a frame is drawn");
    if (!visitor)
        return Fail("no visitor");
    if (m_state->cameras.size() != m_state->clipPlanes.size())
        return Fail("the view records do not match");
    // The eye comes from the view's record.
    if (!m_state->CheckView(viewId))
        return false;
    if ((!IsShowPointCloud() && !IsShowBackgroundPointCloud()) || ids.empty())
        return false;

    // Drawing must stop before the project lock is taken, the order that
    // SetValidAreaForRestrictDraw keeps as well; both last until the walk returns.
    const OvvAsyncDrawPointCloud::StopDrawing stopped(-1);
    const OvmFiles::CriticalSectionForFiles projectLock;
    OvvPointCloudDrawMethod* method = GetPointCloudDrawMethod();
    if (!method)
        return Fail("no point-cloud draw method");
    // The camera in drawing units, for the view volume, and in model units, for the grid cells.
    const OvbCoord3 eye = OvbCoord3() * m_state->cameras[viewId].GetModelviewMatrixInv();
    // Both positions are fixed before the walk, because Visit updates this view's record for each
    // cloud. At a draw scale of 0.001, an eye at 5 in drawing units is at 5000 in the model.
    const OvbCoord3 eyeInModel = eye / GetDrawScale();

    for (const int id : ids) {
        const OvmFiles* project = OvmFilesManager::GetInstance().GetFiles(id);
        if (!project)
            continue;
        visitor->OnFilesChanged(project);
        ProjectWalk walk{*visitor,      viewId, m_state->cameras, *method, *project, project->GetPointCloudArray(),
                         GetDrawScale()};
        for (OvuGridPointCloudInfoManager* grid : project->GetGridPocInfoManagerArray()) {
            if (!grid)
                continue;
            for (int level = grid->GetGridLevelNum() - 1; level >= 0; --level) {
                const double width = grid->GetGridPocWidth(level);
                if (width < kMinGridWidth) {
                    LogError("a grid level has no width");
                    continue;
                }
                // An eye at 25 with cells 10 wide gives 2.5, from which CameraCell names the cell.
                // When it names none, the whole walk ends with a failure, even if earlier tiles
                // were already visited.
                const std::optional<int> cx = CameraCell(eyeInModel.x() * (1 / width));
                const std::optional<int> cy = CameraCell(eyeInModel.y() * (1 / width));
                if (!cx || !cy)
                    return Fail("the camera lies too far out, or nowhere, for the cells of a grid");
                LC_VisitDrawGridOperation operation(grid, walk, width, IsRestrictDrawAreaMode(), m_state->validArea);
                AcceptDrawGridByEyePoint(operation, m_state->cameras[viewId], eye, level, *cx, *cy, width,
                                         GetDrawScale());
                // Asked once per level: the grid operation itself does not stop between tiles.
                if (visitor->CheckAborted())
                    return true;
            }
        }
        for (const OvmPointCloud* cloud : walk.clouds) {
            // Only an answer of 0 leaves a cloud out here; a negative one, which leaves out a
            // tile, does not.
            if (!IsDrawable(cloud) || visitor->CheckPointCloud(cloud) == 0)
                continue;
            walk.Visit(*cloud);
            if (visitor->CheckAborted())
                return true;
        }
    }
    return true;
}

} // namespace ovbase
