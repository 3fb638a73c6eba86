#include "ovbase/spatial/OvuPrimitiveModelOctreeCreator.h"

#include "ovbase/primitives/OvmPrimitiveElementData.h"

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

void OvuPrimitiveModelOctreeCreator::RegisterTiles(const OvmPrimitiveElementData& /*data*/) {
    // TODO(primitives): for OvmPrimitiveElementPlaneData with GetDetailTileTextureNum(columns, rows): for each row, for
    // each column, if CalcTilePlaneRoughMMBox(column, row, box): m_octree.Insert(&data, box, {column, row}).
}

void OvuPrimitiveModelOctreeCreator::Clear() {
    m_octree.Clear();
}

} // namespace ovbase
