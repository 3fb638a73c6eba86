/*
 * Bounds and tessellates a tee as two plain cylinders, a run through the reference point and a
 * branch starting at it. The cylinders are not cut against each other; they simply overlap at the
 * centre.
 */
#include "ovbase/primitives/OvmPrimitiveElementTee.h"

#include "primitives/Boxes.h"
#include "primitives/Patches.h"

#include <algorithm>

namespace ovbase {

bool OvmPrimitiveElementTeeData::UpdateRoughMMBox() const {
    const float radius = std::max(m_radius1, m_radius3);
    const OvbCoord3& centre = GetRefPoint();
    return radius >= 0 &&
           StoreRoughMMBox(BoxAround({centre + m_axis1, centre - m_axis1 * m_axisRatio, centre + m_axis3}, radius));
}

void OvmPrimitiveElementTeeData::RecalcDrawPointArray(bool force, int segments, const OvbVector3&,
                                                      bool relative) const {
    if (IsTessellationCurrent(force, relative))
        return;
    // Both rings are made before m_strips is emptied, so if either fails the earlier strips stay
    // and OnTessellated is not called.
    const std::optional<Ring> run = MakeRing(m_axis1, segments);
    const std::optional<Ring> branch = MakeRing(m_axis3, segments);
    if (!run || !branch)
        return;
    const Float3 centre(GetDrawBase(relative));
    m_strips = {};
    AddPatch(m_strips, MakeCylinderStrip(*branch, centre, centre + m_axis3, m_radius3));
    AddPatch(m_strips, MakeCylinderStrip(*run, centre + m_axis1 * -m_axisRatio, centre + m_axis1, m_radius1));
    OnTessellated(relative);
}

} // namespace ovbase
