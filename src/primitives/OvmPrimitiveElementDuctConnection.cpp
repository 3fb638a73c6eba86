/*
 * Draws a duct connection as the six faces spanned by its three axes and lists the points where
 * straight ducts that name it in return touch it.
 */
#include "ovbase/primitives/OvmPrimitiveElementDuctConnection.h"

#include "ovbase/primitives/OvmPrimitiveElementDuctStraight.h"
#include "primitives/Junction.h"

#include <utility>

namespace ovbase {

bool OvmPrimitiveElementDuctConnectionData::UpdateRoughMMBox() const {
    return StoreRoughMMBox(ShapeOf(*this).Box());
}

void OvmPrimitiveElementDuctConnectionData::GetAxisLength(float lengths[3]) const {
    Float3(OvbVector3(m_axis1.Length(), m_axis2.Length(), m_axis3.Length())).CopyTo(lengths);
}

void OvmPrimitiveElementDuctConnectionData::GetAxisUnit(float units[3][3]) const {
    ShapeOf(*this).GetUnitEdges(units);
}

void OvmPrimitiveElementDuctConnectionData::RecalcDrawPointArray(bool force) const {
    if (IsTessellationCurrent(force))
        return;
    std::optional<OvmDrawPatchList> faces = ShapeOf(*this).MakeFaces();
    // Leaving here on a zero edge keeps the earlier connection points together with the earlier
    // strips; further down both are replaced.
    if (!faces)
        return;
    m_connectPoints.clear();
    for (const JoinedEnd& end : FindJoinedEnds<OvmPrimitiveElementDuctStraightData>(*this))
        m_connectPoints.push_back(end.point);
    StoreStrips(std::move(*faces));
}

} // namespace ovbase
