/*
 * Answers a model's spatial queries: its total matrix, its boxes and the octrees used for culling.
 * All but the plain boxes are cached behind dirty flags and rebuilt on the next request. The
 * model's box follows the group tree, whereas the octrees take in the elements of both stores
 * whether or not they are in a group.
 */
#include "ovbase/primitives/OvmPrimitiveModel.h"

#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvuCalcMMBox.h"
#include "ovbase/primitives/OvmPrimitiveElementPlane.h"
#include "ovbase/primitives/OvmPrimitiveElementSteel.h"
#include "primitives/Boxes.h"
#include "primitives/Tree.h"

namespace ovbase {
namespace {

using DataArray = std::vector<const OvmPrimitiveElementData*>;

template <class Element>
void CollectData(const std::vector<Element*>& elements, DataArray& data) {
    for (const Element* element : elements) {
        // Slots emptied by RemovePrimitiveElement are null.
        if (element)
            data.push_back(&element->GetOvmPrimitiveElementData());
    }
}

/// Elements outside the tree count too, since the octree holds them and culls by this box.
OvbBox UniteRoughBoxes(const DataArray& elements) {
    BoxUnion united;
    for (const OvmPrimitiveElementData* data : elements) {
        if (double box[2][3]; data->GetRoughMMBox(box))
            united.Add(ToBox(box));
    }
    OvbBox box;
    united.CopyTo(box);
    return box;
}

std::uint64_t CountTextureTiles(const DataArray& elements) {
    std::uint64_t count = 0;
    for (const OvmPrimitiveElementData* data : elements) {
        const auto* plane = dynamic_cast<const OvmPrimitiveElementPlaneData*>(data);
        // Widening before the product matters: 70000 by 70000 tiles make 4.9 billion, too many for
        // a 32-bit int. Elements other than planes add nothing.
        if (int columns = 0, rows = 0; plane && plane->GetDetailTileTextureNum(columns, rows))
            count += std::uint64_t(columns) * std::uint64_t(rows);
    }
    return count;
}

} // namespace

void OvmPrimitiveModel::SetTransformMatrix(const OvbMatrix4& matrix) {
    m_transform = matrix;
    m_hasTransform = true;
    SetDirtyTotalMatrix();
}

void OvmPrimitiveModel::SetDirtyTotalMatrix() {
    m_dirtyTotalMatrix = true;
    // The transformed box is computed from the total matrix, so it goes stale along with it.
    m_dirtyTransformedBox = true;
}

const OvbMatrix4& OvmPrimitiveModel::GetTotalMatrix() const {
    // Without an owner the last computed matrix is returned and the flag stays set.
    if (m_dirtyTotalMatrix && m_owner) {
        m_totalMatrix = m_hasTransform ? m_transform * m_owner->GetMatrix() : m_owner->GetMatrix();
        m_dirtyTotalMatrix = false;
    }
    return m_totalMatrix;
}

bool OvmPrimitiveModel::CalcMMBox(double box[2][3], bool onlyVisible) const {
    return UniteGroupBoxes(m_topGroups, onlyVisible).CopyTo(box);
}

bool OvmPrimitiveModel::CalcMMBoxTransformedWithMatrix(double box[2][3], bool onlyVisible) const {
    double local[2][3];
    return CalcMMBox(local, onlyVisible) && OvuCalcMMBox::CalcMMBoxTransformedWithMatrix(local, GetTotalMatrix(), box);
}

bool OvmPrimitiveModel::GetMMBoxTransformedWithMatrix(double box[2][3]) const {
    // On failure the flag stays set, so the next call tries again.
    if (m_dirtyTransformedBox && !CalcMMBoxTransformedWithMatrix(m_transformedBox, false))
        return false;
    m_dirtyTransformedBox = false;
    return ToRows(ToBox(m_transformedBox), box);
}

void OvmPrimitiveModel::SetDirtyElementOctree(bool dirty) {
    m_elementOctree.dirty = dirty;
    m_tileOctree.dirty = dirty;
    // The |= means that passing false clears the octree flags but leaves a stale box marked as
    // stale.
    m_dirtyTransformedBox |= dirty;
}

OvmPrimitiveModel::OctreeEnumerator
OvmPrimitiveModel::GetOctreeEnumerator(const OvbMatrix4& viewMatrix, const std::vector<OvbPlane>& cullingPlanes,
                                       const OvbCoord3& eyePoint, bool approximateArea, bool forDetailTexture) const {
    LazyOctree& octree = forDetailTexture ? m_tileOctree : m_elementOctree;
    if (octree.dirty)
        RebuildOctree(octree, forDetailTexture);
    // The enumerator is given the address of the model's own octree, not a copy.
    return {&octree.creator.GetOctree(), viewMatrix, cullingPlanes, eyePoint, approximateArea};
}

void OvmPrimitiveModel::RebuildOctree(LazyOctree& octree, bool forDetailTexture) const {
    DataArray elements;
    CollectData(m_elements.slots, elements);
    CollectData(m_steel.slots, elements);
    const std::uint64_t count =
        forDetailTexture ? CountTextureTiles(elements) : m_elements.slots.size() + m_steel.slots.size();
    octree.creator.InitOctree(UniteRoughBoxes(elements), count, forDetailTexture);
    for (const OvmPrimitiveElementData* data : elements)
        octree.creator.RegisterElementData(data);
    // Cleared last, so a rebuild cut short by an exception is repeated on the next request.
    octree.dirty = false;
}

} // namespace ovbase
