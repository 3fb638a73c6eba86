/*
 * Fills an octree with the elements of a primitive model so that they can be searched by place.
 * InitOctree chooses for all later registrations whether an element goes in once or once per
 * texture tile, so it has to come first.
 */
#include "ovbase/spatial/OvuPrimitiveModelOctreeCreator.h"

#include "ovbase/primitives/OvmPrimitiveElementPlane.h"

namespace ovbase {

OvuPrimitiveModelOctreeCreator::OvuPrimitiveModelOctreeCreator() = default;
OvuPrimitiveModelOctreeCreator::~OvuPrimitiveModelOctreeCreator() = default;

void OvuPrimitiveModelOctreeCreator::InitOctree(const OvbBox& box, std::uint64_t count, bool tileMode) {
    m_octree.Initialize(box, count);
    m_tileMode = tileMode;
}

void OvuPrimitiveModelOctreeCreator::RegisterElementData(const OvmPrimitiveElementData* data) {
    if (!data)
        return;
    if (m_tileMode)
        RegisterTiles(*data);
    else
        m_octree.Insert(data);
}

void OvuPrimitiveModelOctreeCreator::RegisterTiles(const OvmPrimitiveElementData& data) {
    const auto* plane = dynamic_cast<const OvmPrimitiveElementPlaneData*>(&data);
    int columns = 0;
    int rows = 0;
    if (!plane || !plane->GetDetailTileTextureNum(columns, rows))
        return;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            // The same element goes in once per tile, told apart by column and row; a tile without
            // a box is left out.
            if (OvbBox box; plane->CalcTilePlaneRoughMMBox(column, row, box))
                m_octree.Insert(&data, box, {column, row});
        }
    }
}

void OvuPrimitiveModelOctreeCreator::Clear() {
    m_octree.Clear();
}

} // namespace ovbase
