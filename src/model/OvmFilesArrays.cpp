/*
 * Hands out the project's object arrays in pairs: one getter to read an array, and a Modify twin
 * that first marks stale the caches that depend on it. The marking happens at the call and not
 * when the array is written. A caller should therefore fetch the reference anew for each round of
 * changes: if a box or count is read in between, the cache is filled again, and a later write
 * through the old reference goes unnoticed.
 */
#include "ovbase/model/OvmFiles.h"

#include "model/OvmFilesState.h"

namespace ovbase {

const std::vector<OvmInst*>& OvmFiles::GetInstArray() const {
    return m_state->insts;
}

std::vector<OvmInst*>& OvmFiles::ModifyInstArray() {
    SetDirtyMMBox();
    SetDirtyInstTreeMapping();
    SetDirtyInstVisible();
    return m_state->insts;
}

const std::vector<OvmGroup*>& OvmFiles::GetGroupArray() const {
    return m_state->groups;
}

std::vector<OvmGroup*>& OvmFiles::ModifyGroupArray() {
    SetDirtyMMBox();
    return m_state->groups;
}

const std::vector<OvmBody*>& OvmFiles::GetBodyArray() const {
    return m_state->bodies;
}

std::vector<OvmBody*>& OvmFiles::ModifyBodyArray() {
    SetDirtyMMBox();
    return m_state->bodies;
}

const std::vector<OvmPointCloud*>& OvmFiles::GetPointCloudArray() const {
    return m_state->pointClouds;
}

// SetDirtyPointClouds marks the project boxes along with the point and cloud counts, so
// SetDirtyMMBox needs no call of its own here.
std::vector<OvmPointCloud*>& OvmFiles::ModifyPointCloudArray() {
    SetDirtyPointClouds();
    SetDirtyInstTreeMapping();
    return m_state->pointClouds;
}

const std::vector<OvmDepthMap*>& OvmFiles::GetDepthMapArray() const {
    return m_state->depthMaps;
}

// Depth maps take no part in the project box, so there is no box to mark.
std::vector<OvmDepthMap*>& OvmFiles::ModifyDepthMapArray() {
    return m_state->depthMaps;
}

const std::vector<OvmDepthLineTrajectory*>& OvmFiles::GetDepthLineTrajectoryArray() const {
    return m_state->trajectories;
}

std::vector<OvmDepthLineTrajectory*>& OvmFiles::ModifyDepthLineTrajectoryArray() {
    return m_state->trajectories;
}

const std::vector<OvmDynamicSensor*>& OvmFiles::GetDynamicSensorArray() const {
    return m_state->sensors;
}

// Sensors count in the project box and in the kept answer on whether one is receiving online data,
// so both go stale. RemoveContents relies on this when it empties the array through this
// reference.
std::vector<OvmDynamicSensor*>& OvmFiles::ModifyDynamicSensorArray() {
    SetDirtyMMBox();
    SetDirtyInstTreeMapping();
    SetDirtyExistsCurrentOnlineReceiveSensor();
    return m_state->sensors;
}

const std::vector<OvmRefModel*>& OvmFiles::GetRefModelArray() const {
    return m_state->refModels;
}

// The octree of reference models is marked too, by way of SetDirtyAllRefModelNum.
std::vector<OvmRefModel*>& OvmFiles::ModifyRefModelArray() {
    SetDirtyMMBox();
    SetDirtyInstTreeMapping();
    SetDirtyAllRefModelNum();
    return m_state->refModels;
}

const std::vector<OvmDwgModel*>& OvmFiles::GetDwgModelArray() const {
    return m_state->dwgModels;
}

// DWG models have an octree but are not part of the project box, so the boxes stay valid when one
// is added or removed.
std::vector<OvmDwgModel*>& OvmFiles::ModifyDwgModelArray() {
    SetDirtyDwgModelOctree();
    return m_state->dwgModels;
}

const std::vector<OvmLane*>& OvmFiles::GetLaneArray() const {
    return m_state->lanes;
}

std::vector<OvmLane*>& OvmFiles::ModifyLaneArray() {
    return m_state->lanes;
}

const std::vector<OvmNote*>& OvmFiles::GetNoteArray() const {
    return m_state->notes;
}

std::vector<OvmNote*>& OvmFiles::ModifyNoteArray() {
    return m_state->notes;
}

const std::vector<OvmDimension*>& OvmFiles::GetDimensionArray() const {
    return m_state->dimensions;
}

std::vector<OvmDimension*>& OvmFiles::ModifyDimensionArray() {
    return m_state->dimensions;
}

const std::vector<OvmPrimitiveModel*>& OvmFiles::GetPrimitiveModelArray() const {
    return m_state->primitiveModels;
}

// Primitive models are part of the project box but have no octree here that would need marking.
std::vector<OvmPrimitiveModel*>& OvmFiles::ModifyPrimitiveModelArray() {
    SetDirtyMMBox();
    SetDirtyInstTreeMapping();
    return m_state->primitiveModels;
}

const std::vector<OvmRefPoint*>& OvmFiles::GetRefPointArray() const {
    return m_state->refPoints;
}

std::vector<OvmRefPoint*>& OvmFiles::ModifyRefPointArray() {
    return m_state->refPoints;
}

const std::vector<OvmBoxShape*>& OvmFiles::GetBoxShapeArray() const {
    return m_state->boxShapes;
}

// Box shapes enter both the project box and the shape octree. Even a call that changes nothing in
// the end makes both be worked out again.
std::vector<OvmBoxShape*>& OvmFiles::ModifyBoxShapeArray() {
    SetDirtyMMBox();
    SetDirtyInstTreeMapping();
    SetDirtyShapeOctree();
    return m_state->boxShapes;
}

const std::vector<OvuGridPointCloudInfoManager*>& OvmFiles::GetGridPocInfoManagerArray() const {
    return m_state->grids;
}

std::vector<OvuGridPointCloudInfoManager*>& OvmFiles::ModifyGridPocInfoManagerArray() {
    return m_state->grids;
}

} // namespace ovbase
