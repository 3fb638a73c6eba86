/*
 * Tessellates a box and finds where the axis of a cylinder meets its surface. Both jobs use the
 * Parallelepiped that ShapeOf makes from the reference point and the three axes. The ways to ask
 * for a connection point narrow down to one: an id is looked up as a cylinder, whose reference
 * point and axis then give the line.
 */
#include "ovbase/primitives/OvmPrimitiveElementBox.h"

#include "ovbase/primitives/OvmPrimitiveElementCylinder.h"
#include "ovbase/primitives/OvmPrimitiveModel.h"
#include "primitives/Junction.h"

#include <utility>

namespace ovbase {

bool OvmPrimitiveElementBoxData::UpdateRoughMMBox() const {
    return StoreRoughMMBox(ShapeOf(*this).Box());
}

void OvmPrimitiveElementBoxData::GetAxisUnit(float units[3][3]) const {
    ShapeOf(*this).GetUnitEdges(units);
}

void OvmPrimitiveElementBoxData::RecalcDrawPointArray(bool force, bool relative) const {
    if (IsTessellationCurrent(force, relative))
        return;
    // Only the corner depends on `relative`; the edges are vectors and stay the same.
    std::optional<OvmDrawPatchList> faces = Parallelepiped{GetDrawBase(relative), ShapeOf(*this).edges}.MakeFaces();
    // A zero edge leaves the earlier faces and connection points in place, and OnTessellated() is
    // not reached.
    if (!faces)
        return;
    m_faces = std::move(*faces);
    m_connectPoints.clear();
    for (const JoinedEnd& end : FindJoinedEnds<OvmPrimitiveElementCylinderData>(*this))
        m_connectPoints.push_back(OvbCoord3() + (end.point - GetDrawOrigin(relative)));
    OnTessellated(relative);
}

bool OvmPrimitiveElementBox::CalcConnectionCoordinate(const OvbCoord3& origin, const OvbVector3& direction,
                                                      OvbCoord3& point) const {
    const std::optional<OvbCoord3> hit = ShapeOf(m_data).Intersect(origin, direction);
    // `point` keeps its value on a miss.
    if (hit)
        point = *hit;
    return hit.has_value();
}

bool OvmPrimitiveElementBox::CalcConnectionCoordinate(const OvmPrimitiveElementCylinder* cylinder,
                                                      OvbCoord3& point) const {
    return cylinder && CalcConnectionCoordinate(cylinder->GetRefPoint(), cylinder->GetAxis(), point);
}

bool OvmPrimitiveElementBox::CalcConnectionCoordinate(const OvmPrimitiveModel* model, std::int32_t elementID,
                                                      OvbCoord3& point) const {
    if (!model || elementID < 0)
        return false;
    for (const OvmPrimitiveElement* element : model->GetPrimitiveElementArray()) {
        // The first element with the id decides: if it is not a cylinder, the cast gives null and
        // the overload answers false.
        if (element && element->GetElementID() == elementID)
            return CalcConnectionCoordinate(dynamic_cast<const OvmPrimitiveElementCylinder*>(element), point);
    }
    return false;
}

} // namespace ovbase
