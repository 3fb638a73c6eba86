/*
 * Creates, removes and measures the project's grids, and leads a visitor through their tiles,
 * which are made and removed on the way. Creating or removing a grid ends in AnnounceChangedGrids,
 * so the caches and the listeners learn of it. In a visit, GridTileVisit stands between grid and
 * visitor and passes on the grid's questions and tiles. The project's own Accept follows once the
 * grids are done.
 */
#include "ovbase/model/OvmFiles.h"

#include "model/BoxUnion.h"
#include "model/ContentChanges.h"
#include "model/OvmFilesState.h"
#include "ovbase/draw/OvvAsyncDrawPointCloud.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/OvmFilesManager.h"
#include "ovbase/model/OvmPointCloud.h"
#include "ovbase/spatial/OvuGridPointCloudInfoManager.h"
#include "ovbase/spatial/OvuVisitPoints.h"

namespace ovbase {
namespace {

// The caches are marked stale before the notification, so a listener that asks for a box or a
// count at once gets the new one.
void AnnounceChangedGrids(OvmFiles& files) {
    NoteContentChange(files);
    files.SetDirtyPointClouds();
    OvmFilesManager::GetInstance().NotifyChangedGridPocInfoManager();
}

} // namespace

// Grids have no managed flag: the project deletes each one it removes. OnPreDelete runs first,
// while the object is still whole.
void OvmFiles::Membership::Dispose(OvuGridPointCloudInfoManager& grid) {
    grid.OnPreDelete();
    delete &grid;
}

int OvmFiles::CreateGridPocInfoManager() {
    const int index = Append(m_state->grids, new OvuGridPointCloudInfoManager(this));
    AnnounceChangedGrids(*this);
    return index;
}

void OvmFiles::RemoveGridPocInfoManager(int index) {
    if (Membership::Remove(m_state->grids, index))
        AnnounceChangedGrids(*this);
}

// Announces the change even if there was no grid, unlike RemoveGridPocInfoManager, which stays
// silent when nothing was removed.
void OvmFiles::RemoveAllGridPocInfoManager() {
    Membership::RemoveAll(m_state->grids);
    AnnounceChangedGrids(*this);
}

// Joins the rough boxes of the grids. A grid that is hidden under visibleOnly, or that cannot give
// a box, is left out without making the whole call fail.
bool OvmFiles::CalcBackGroundPocRoughMMBox(OvbBox& box, bool visibleOnly, bool trimmed, bool forDraw) const {
    BoxUnion all;
    for (OvuGridPointCloudInfoManager* grid : NonNull(m_state->grids)) {
        if (visibleOnly && !grid->IsShow())
            continue;
        OvbBox rough;
        if (forDraw ? grid->CalcRoughMMBoxForDraw(rough, trimmed) : grid->CalcRoughMMBox(rough, trimmed))
            all.Add(rough);
    }
    return all.CopyTo(box);
}

namespace {

/// Hands each tile that the visitor's cell test asks for to the visitor.
class GridTileVisit final : public OvuGridPointCloudInfoManager::SearchGridPointCloudOperationInterface {
public:
    explicit GridTileVisit(OvuVisitPoints& visitor)
        : SearchGridPointCloudOperationInterface(visitor.GetDrawMethodManager(), -1), m_visitor(visitor) {}

    GridCellAnswer CheckGridPointCloudRect(int level, double minX, double minY, double maxX, double maxY) override {
        return m_visitor.CheckGridPointCloudRect(level, minX, minY, maxX, maxY);
    }

    // A tile that the visitor declines with 0 is passed over. A tile whose visit fails is logged
    // and the walk goes on, since this callback has no result through which to report it.
    void AccessGridPointCloud(double, OvmPointCloud* tile) override {
        if (m_visitor.CheckPointCloud(tile) == 0)
            return;
        if (!tile->Accept(&m_visitor))
            LogError("a grid tile could not be visited");
    }

private:
    // A reference, so the visitor must outlive this object; it is made anew for each grid within
    // the loop.
    OvuVisitPoints& m_visitor;
};

} // namespace

bool OvmFiles::AcceptWithDynamicLoadGridPointCloud(OvuVisitPoints* visitor) {
    if (!visitor)
        return Fail("no visitor");
    // Tiles are made and removed on the way: drawing stops before the project-data lock is taken.
    const OvvAsyncDrawPointCloud::StopDrawing stop;
    // Declared after the drawing stop and therefore destroyed before it, so the lock is released
    // before the stop ends.
    const CriticalSectionForFiles lock;
    // Tiles that could not be looked at are left out of the visit, which then gives the others but does not pass.
    bool whole = true;
    for (OvuGridPointCloudInfoManager* grid : NonNull(m_state->grids)) {
        // An abort is the visitor's own wish and counts as success, even if an earlier grid was
        // not visited in full.
        if (visitor->CheckAborted())
            return true;
        visitor->OnGridPocInfoManagerChanged(grid);
        GridTileVisit visit(*visitor);
        // The call stands on the right of &=, so later grids are still visited after one has
        // failed.
        whole &= grid->VisitGridPointCloud(&visit);
    }
    // Asks once more because the last grid may have aborted the visit, in which case the rest of
    // the project is skipped. If one grid failed but Accept passes, the visitor has seen the other
    // objects and the result is still false.
    const bool accepted = visitor->CheckAborted() || Accept(visitor);
    return accepted && whole;
}

} // namespace ovbase
