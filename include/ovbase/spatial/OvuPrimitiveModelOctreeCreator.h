#pragma once

#include "ovbase/foundation/Export.h"
#include "ovbase/spatial/OvuOctree.h"

#include <cstdint>

namespace ovbase {

class OvmPrimitiveElementData;

/// Builds the octree of a primitive model: over its elements, or in tile mode over the detail-texture tiles of its
/// planes.
class OVBASE_API OvuPrimitiveModelOctreeCreator {
public:
    using Octree = OvuOctree<const OvmPrimitiveElementData*>;

    OvuPrimitiveModelOctreeCreator();
    virtual ~OvuPrimitiveModelOctreeCreator();

    /// `box` must hold everything that will be registered; `count` is the expected number of elements or tiles.
    void InitOctree(const OvbBox& box, std::uint64_t count, bool tileMode);

    /// Ignores null, and in tile mode everything but tiled planes.
    void RegisterElementData(const OvmPrimitiveElementData* data);

    void Clear();

    Octree& GetOctree() { return m_octree; }
    const Octree& GetOctree() const { return m_octree; }

private:
    void RegisterTiles(const OvmPrimitiveElementData& data);

    bool m_tileMode = false;
    Octree m_octree;
};

} // namespace ovbase
