#include "ovbase/model/OvmFiles.h"

#include "model/BoxUnion.h"
#include "model/OvmFilesState.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/OvmFilesManager.h"
#include "ovbase/spatial/OvuGridPointCloudInfoManager.h"
#include "ovbase/spatial/OvuVisitPoints.h"

namespace ovbase {
namespace {

void AnnounceChangedGrids(OvmFiles& files) {
    files.SetDirtyPointClouds();
    OvmFilesManager::GetInstance().NotifyChangedGridPocInfoManager();
}

} // namespace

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

void OvmFiles::RemoveAllGridPocInfoManager() {
    Membership::RemoveAll(m_state->grids);
    AnnounceChangedGrids(*this);
}

bool OvmFiles::CalcBackGroundPocRoughMMBox(OvbBox& box, bool /*visibleOnly*/, bool /*trimmed*/,
                                           bool /*forDraw*/) const {
    const BoxUnion all;
    // TODO(spatial): for each grid in NonNull(m_state->grids), unless visibleOnly && !IsShow(): all.Add the box of
    // forDraw ? CalcRoughMMBoxForDraw(rough, trimmed) : CalcRoughMMBox(rough, trimmed) when that answers true.
    return all.CopyTo(box);
}

bool OvmFiles::AcceptWithDynamicLoadGridPointCloud(OvuVisitPoints* visitor) {
    if (!visitor)
        return Fail("no visitor");
    const CriticalSectionForFiles lock;
    // TODO(spatial): for each grid in NonNull(m_state->grids): visitor->OnGridPocInfoManagerChanged(grid), then
    // grid->VisitGridPointCloud with a SearchGridPointCloudOperationInterface (visitor->GetDrawMethodManager(), thread
    // id -1) whose cell check is visitor->CheckGridPointCloudRect, and whose tile access calls tile->Accept(visitor)
    // when visitor->CheckPointCloud(tile) != 0, logs a failure and goes on.
    return visitor->CheckAborted() || Accept(visitor);
}

} // namespace ovbase
