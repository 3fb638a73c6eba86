/*
 * Bounds and tessellates a duct piece that runs between two end sections, each with its own size.
 * The box joins the boxes of both sections; the drawing spans them with four walls, or with one
 * cone strip when the section is round. If no ring can be made, the work ends before StoreStrips,
 * so the strips held so far stay.
 */
#include "ovbase/primitives/OvmPrimitiveElementDuctHopper.h"

#include "primitives/Boxes.h"
#include "primitives/Patches.h"

#include <utility>

namespace ovbase {

bool OvmPrimitiveElementDuctHopperData::UpdateRoughMMBox() const {
    const auto sectionBox = [this](const OvbCoord3& centre, const OvbVector3& w, const OvbVector3& h) {
        return IsRectangular() ? BoxOfRectangle(centre, w, h) : BoxAround({centre}, w.Length());
    };
    OvbBox box = sectionBox(GetRefPoint(), m_vecW1, m_vecH1);
    box += sectionBox(GetRefPoint2(), m_vecW2, m_vecH2);
    return StoreRoughMMBox(box);
}

void OvmPrimitiveElementDuctHopperData::RecalcDrawPointArray(bool force, int segments, const OvbVector3&) const {
    if (IsTessellationCurrent(force))
        return;
    const Rectangle start{Float3(GetRefPoint()), Float3(m_vecW1), Float3(m_vecH1)};
    const Rectangle end{Float3(GetRefPoint2()), Float3(m_vecW2), Float3(m_vecH2)};

    OvmDrawPatchList strips;
    if (IsRectangular()) {
        for (int side = 0; side < 4; ++side) {
            const Float3 corner = end.Corner(side);
            // One normal serves the whole wall: it is square to the line between the ends and to
            // the end section's side. If Unit finds no direction, (0, 0, 1) stands in and the wall
            // is still added.
            const std::optional<Float3> normal =
                Unit(Cross(start.Corner(side) - corner, end.Corner(side + 1) - corner));
            AddPatch(strips, MakeWallStrip(start, end, side, normal.value_or(Float3(0, 0, 1))));
        }
    } else {
        const std::optional<Ring> ring = MakeRing(m_axis, segments);
        if (!ring)
            return;
        AddPatch(strips, MakeConeStrip(*ring, {start.centre, GetW1()}, {end.centre, GetW2()}));
    }
    StoreStrips(std::move(strips));
}

} // namespace ovbase
