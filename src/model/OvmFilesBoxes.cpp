/*
 * Works out the project's bounding boxes and octrees when they are asked for, and keeps them in
 * the state's caches until they are marked stale. Each reader hands its cache a function that
 * fills it. For the boxes that is CalcProjectBox, and for the octrees a rebuild from the object
 * array. The SetDirty methods do nothing but mark, so calling them several times in a row is
 * cheap.
 */
#include "ovbase/model/OvmFiles.h"

#include "model/BoxUnion.h"
#include "model/ObjectBox.h"
#include "model/OvmFilesState.h"
#include "ovbase/model/OvmOctreeEnumerator.h"

namespace ovbase {
namespace {

// A kind of object that is added to this union also needs SetDirtyMMBox in its Modify getter, or
// the kept boxes would miss its changes.
BoxUnion CalcProjectBox(const OvmFiles& files, BoxQuery query) {
    BoxUnion all;
    const auto addAll = [&](const auto& objects) {
        for (const auto* object : NonNull(objects))
            AddObjectBox(all, *object, query);
    };
    addAll(files.GetPointCloudArray());
    addAll(files.GetDynamicSensorArray());
    addAll(files.GetRefModelArray());
    addAll(files.GetPrimitiveModelArray());
    addAll(files.GetBoxShapeArray());
    // Grids join with their rough boxes, and only if at least one of them gave a box. The last
    // argument asks for the general box and not the one for drawing.
    if (OvbBox grids; files.CalcBackGroundPocRoughMMBox(grids, query.visibleOnly, query.trimmed, false))
        all.Add(grids);
    return all;
}

// Gives the address of the octree inside the cache, not a copy, so an enumerator must be done
// before the octree is rebuilt. Element and Object are separate because the shape octree holds
// OvmShape pointers but is built from an array of OvmBoxShape pointers.
template <class Element, class Object>
const OvuOctree<Element>* CurrentOctree(ProjectCache<OvuOctree<Element>>& cache, const std::vector<Object*>& objects) {
    return &cache.Get([&](OvuOctree<Element>& octree) { octree.Rebuild(objects); });
}

} // namespace

bool OvmFiles::GetMMBox(double box[2][3], bool trimmed) const {
    const auto update = [&](BoxUnion& all) { all = CalcProjectBox(*this, {.visibleOnly = false, .trimmed = trimmed}); };
    // The flag serves as the index: false reads slot 0 and true slot 1, so the trimmed and the
    // full box are kept side by side and do not push each other out.
    return m_state->caches.boxes[trimmed].Get(update).CopyTo(box);
}

// Reads a cache in spite of its name, so showing or hiding an object must be followed by
// SetDirtyVisibleMMBox.
bool OvmFiles::CalcVisibleMMBox(double box[2][3], bool trimmed) const {
    const auto update = [&](BoxUnion& all) { all = CalcProjectBox(*this, {.visibleOnly = true, .trimmed = trimmed}); };
    return m_state->caches.visibleBoxes[trimmed].Get(update).CopyTo(box);
}

OvmOctreeEnumerator<OvmRefModel*> OvmFiles::GetRefModelEnumerator(const OvbMatrix4& viewMatrix,
                                                                  const std::vector<OvbPlane>& cullingPlanes,
                                                                  const OvbCoord3& eye, bool approximateArea) const {
    return {CurrentOctree(m_state->caches.refModelOctree, m_state->refModels), viewMatrix, cullingPlanes, eye,
            approximateArea};
}

OvmOctreeEnumerator<OvmDwgModel*> OvmFiles::GetDwgModelEnumerator(const OvbMatrix4& viewMatrix,
                                                                  const std::vector<OvbPlane>& cullingPlanes,
                                                                  const OvbCoord3& eye, bool approximateArea) const {
    return {CurrentOctree(m_state->caches.dwgModelOctree, m_state->dwgModels), viewMatrix, cullingPlanes, eye,
            approximateArea};
}

OvmOctreeEnumerator<OvmShape*> OvmFiles::GetShapeEnumerator(const OvbMatrix4& viewMatrix,
                                                            const std::vector<OvbPlane>& cullingPlanes,
                                                            const OvbCoord3& eye, bool approximateArea) const {
    return {CurrentOctree(m_state->caches.shapeOctree, m_state->boxShapes), viewMatrix, cullingPlanes, eye,
            approximateArea};
}

void OvmFiles::SetDirtyMMBox() {
    for (auto& box : m_state->caches.boxes)
        box.Invalidate();
    // A change to the full box can change the visible one too. The reverse does not hold: showing
    // or hiding an object leaves the full box as it is.
    SetDirtyVisibleMMBox();
}

void OvmFiles::SetDirtyVisibleMMBox() {
    for (auto& box : m_state->caches.visibleBoxes)
        box.Invalidate();
}

void OvmFiles::SetDirtyRefModelOctree() {
    m_state->caches.refModelOctree.Invalidate();
}

void OvmFiles::SetDirtyDwgModelOctree() {
    m_state->caches.dwgModelOctree.Invalidate();
}

void OvmFiles::SetDirtyShapeOctree() {
    m_state->caches.shapeOctree.Invalidate();
}

} // namespace ovbase
