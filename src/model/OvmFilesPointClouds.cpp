/*
 * Creates, links and removes a project's point clouds and the depth maps and trajectories that
 * belong to them. Managed clouds sit in the project's array, while unmanaged ones are known only
 * to their caller; both kinds end in the same `Dispose`, which also removes linked depth data.
 * Changes to clouds run inside a `StructuralChange`, those to depth data alone under the
 * project-data lock. Listeners are told once the clouds are gone.
 */
#include "ovbase/model/OvmFiles.h"

#include "model/OvmFilesState.h"
#include "model/StructuralChange.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/OvmDepthLineTrajectory.h"
#include "ovbase/model/OvmDepthMap.h"
#include "ovbase/model/OvmFilesManager.h"
#include "ovbase/model/OvmPointCloudInternal.h"
#include "ovbase/spatial/OvuDetectCollision.h"
#include "ovbase/spatial/OvuVisitPoints.h"

#include <utility>

namespace ovbase {

// Splits the array in two: entries with a cloud are deleted, the others stay in their order, and
// nulls are dropped. From linked A, free B, null, linked C and free D remain B and D, renumbered 0
// and 1 before A and C are deleted.
template <class T>
void OvmFiles::Membership::RemoveLinked(std::vector<T*>& array) {
    std::vector<T*> linked;
    for (T* data : std::exchange(array, {})) {
        if (data)
            (data->m_cloud ? linked : array).push_back(data);
    }
    Renumber(array, 0);
    RemoveAll(linked);
}

template <class T>
void OvmFiles::Membership::RemoveLinkedTo(const OvmPointCloud& cloud, T*& link, std::vector<T*>& array) {
    // The cloud's link is cleared first, so it is gone even if one of the checks below refuses the
    // removal.
    T* data = std::exchange(link, nullptr);
    if (!data)
        return;
    if (data->m_cloud != &cloud) {
        LogError("the cloud's depth data belongs to another cloud");
        return;
    }
    data->m_cloud = nullptr;
    // Removal works by index, so a wrong index would delete someone else's data; the entry found
    // there must be this very object.
    if (ObjectAt(array, data->GetIndex()) == data)
        Remove(array, data->GetIndex());
    else
        LogError("the cloud's depth data is not at its index");
}

// Expects a cloud that still has its owner and has already left the array.
void OvmFiles::Membership::Dispose(OvmPointCloud& cloud) {
    OvmFiles& files = *cloud.m_owner;
    State& state = *files.m_state;
    if (auto* internal = dynamic_cast<OvmPointCloudInternal*>(&cloud)) {
        // User data that holds a draw resource is moved to the project's list, so it outlives the
        // cloud deleted below.
        if (const auto* data = internal->GetUserData(); data && data->IsHoldingDrawResource())
            state.userDataToRelease.push_back(internal->ReleaseUserData());
        RemoveLinkedTo(cloud, internal->m_depthMap, state.depthMaps);
        RemoveLinkedTo(cloud, internal->m_trajectory, state.trajectories);
    }
    files.SetDirtyMMBox();
    // Asks the cloud for its load type, so it has to come before the delete.
    state.caches.InvalidateCounts(cloud.IsLoadTypeNormal());
    cloud.m_owner = nullptr;
    delete &cloud;
}

// The cloud enters no array, so the caller must end it with `RemoveUnmanagedPointCloud`. A null
// `kernelCloud` is accepted; one that does not open gives null and a log entry.
OvmPointCloud* OvmFiles::CreateUnmanagedPointCloud(void* kernelCloud, int viewId) {
    const StructuralChange change(*this, viewId, StructuralChange::Contents::kKept);
    auto* cloud = new OvmPointCloudInternal(this, kernelCloud);
    if (kernelCloud && !cloud->IsOpened()) {
        LogError("the kernel cloud is not open");
        delete cloud;
        return nullptr;
    }
    SetDirtyPointClouds();
    return cloud;
}

// Only for clouds outside the array, as `Dispose` would leave a dangling pointer in it.
void OvmFiles::RemoveUnmanagedPointCloud(OvmPointCloud* cloud, int viewId) {
    if (!cloud)
        return;
    const StructuralChange change(*this, viewId, StructuralChange::Contents::kKept);
    Membership::Dispose(*cloud);
}

int OvmFiles::CreatePointCloud(void* kernelCloud, int viewId) {
    // Spans both steps, creating and appending, although `CreateUnmanagedPointCloud` opens a
    // change of its own inside it.
    const StructuralChange change(*this, viewId);
    OvmPointCloud* cloud = CreateUnmanagedPointCloud(kernelCloud, viewId);
    return cloud ? Membership::AppendNumbered(ModifyPointCloudArray(), cloud) : -1;
}

void OvmFiles::RemovePointCloud(int index, int viewId) {
    const StructuralChange change(*this, viewId);
    if (Membership::Remove(ModifyPointCloudArray(), index))
        OvmFilesManager::GetInstance().NotifyRemovedPointCloud(this);
}

void OvmFiles::RemoveAllPointCloud(int viewId) {
    const StructuralChange change(*this, viewId);
    // Depth data goes while the clouds it points at still exist. Passing true keeps the entries
    // that belong to no cloud.
    RemoveAllDepthMap(true);
    RemoveAllDepthLineTrajectory(true);
    Membership::RemoveAll(ModifyPointCloudArray());
    // Sent even if the project had no clouds, unlike in `RemovePointCloud`, where an invalid index
    // sends nothing.
    OvmFilesManager::GetInstance().NotifyRemovedPointCloud(this);
}

// Returns the live list that `Dispose` fills, open to change by the caller although the method is
// const.
std::vector<OvmPointCloudUserData*>& OvmFiles::GetPointCloudUserDataToBeRemovedArray() const {
    return m_state->userDataToRelease;
}

int OvmFiles::CreateDepthMap() {
    const CriticalSectionForFiles lock;
    return Membership::AppendNumbered(m_state->depthMaps, new OvmDepthMap(this));
}

void OvmFiles::RemoveDepthMap(int index) {
    const CriticalSectionForFiles lock;
    Membership::Remove(m_state->depthMaps, index);
}

void OvmFiles::RemoveAllDepthMap(bool linkedOnly) {
    const CriticalSectionForFiles lock;
    if (linkedOnly)
        Membership::RemoveLinked(m_state->depthMaps);
    else
        Membership::RemoveAll(m_state->depthMaps);
}

int OvmFiles::CreateDepthLineTrajectory() {
    const CriticalSectionForFiles lock;
    return Membership::AppendNumbered(m_state->trajectories, new OvmDepthLineTrajectory(this));
}

void OvmFiles::RemoveDepthLineTrajectory(int index) {
    const CriticalSectionForFiles lock;
    Membership::Remove(m_state->trajectories, index);
}

void OvmFiles::RemoveAllDepthLineTrajectory(bool linkedOnly) {
    const CriticalSectionForFiles lock;
    if (linkedOnly)
        Membership::RemoveLinked(m_state->trajectories);
    else
        Membership::RemoveAll(m_state->trajectories);
}

bool OvmFiles::GenerateDepthMap() {
    constexpr int kWindowPoints = 1500;
    constexpr int kTrajectoryColumns = 2048;
    constexpr double kPlaneToleranceMM = 1000.0;
    constexpr double kRowPitchMM = 10.0;
    constexpr double kSensorVoteCellMM = 250.0;
    return OvuDetectCollision::GenerateDepthMap(*this, kWindowPoints, kTrajectoryColumns, kPlaneToleranceMM,
                                                kRowPitchMM, kSensorVoteCellMM);
}

// The visitor can skip a cloud by answering 0. An abort is looked for only after a cloud has been
// visited, and ends the walk with true; a cloud that fails ends it with an error.
bool OvmFiles::Accept(OvuVisitPoints* visitor) const {
    if (!visitor)
        return Fail("no visitor");
    const CriticalSectionForFiles lock;
    for (const OvmPointCloud* cloud : NonNull(m_state->pointClouds)) {
        if (visitor->CheckPointCloud(cloud) == 0)
            continue;
        if (!cloud->Accept(visitor))
            return Fail("the points of a cloud could not be visited");
        if (visitor->CheckAborted())
            break;
    }
    return true;
}

} // namespace ovbase
