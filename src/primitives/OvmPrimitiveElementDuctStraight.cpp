/*
 * Bounds and tessellates a duct whose section stays the same along its axis. The box is the start
 * section's box swept along the axis, and the drawing is four walls or one cylinder strip. Failure
 * to find the wall directions or the ring returns before StoreStrips, which leaves the earlier
 * strips in place.
 */
#include "ovbase/primitives/OvmPrimitiveElementDuctStraight.h"

#include "primitives/Boxes.h"
#include "primitives/Patches.h"

#include <utility>

namespace ovbase {

bool OvmPrimitiveElementDuctStraightData::UpdateRoughMMBox() const {
    const OvbBox section = IsRectangular() ? BoxOfRectangle(GetRefPoint(), GetVecW(), GetVecH())
                                           : BoxAround({GetRefPoint()}, GetVecW().Length());
    return StoreRoughMMBox(Sweep(section, m_axis));
}

void OvmPrimitiveElementDuctStraightData::RecalcDrawPointArray(bool force, int segments, const OvbVector3&) const {
    if (IsTessellationCurrent(force))
        return;
    const Rectangle start{Float3(GetRefPoint()), Float3(GetVecW()), Float3(GetVecH())};
    const Rectangle end{Float3(GetRefPoint() + m_axis), start.w, start.h};

    OvmDrawPatchList strips;
    if (IsRectangular()) {
        const std::optional<Float3> w = Unit(start.w);
        const std::optional<Float3> h = Unit(start.h);
        if (!w || !h)
            return;
        // The order must follow the side numbering that MakeWallStrip uses: side 0 faces along h,
        // side 1 against w, side 2 against h and side 3 along w.
        const Float3 normals[] = {*h, -*w, -*h, *w};
        for (int side = 0; side < 4; ++side)
            AddPatch(strips, MakeWallStrip(start, end, side, normals[side]));
    } else {
        const std::optional<Ring> ring = MakeRing(m_axis, segments);
        if (!ring)
            return;
        AddPatch(strips, MakeCylinderStrip(*ring, start.centre, end.centre, GetW()));
    }
    StoreStrips(std::move(strips));
}

} // namespace ovbase
