/*
 * Bounds and tessellates a flange as up to two discs, one at each end of its axis, and adds a line
 * between them when they touch. Each disc is a cylinder strip with two end faces, and all of it
 * shares one ring of directions.
 */
#include "ovbase/primitives/OvmPrimitiveElementFlange.h"

#include "primitives/Boxes.h"
#include "primitives/Patches.h"

namespace ovbase {
namespace {

/// Discs that are at most this far apart (mm) look like one without a line between them.
constexpr float kTouchingGap = 0.1F;

} // namespace

bool OvmPrimitiveElementFlangeData::UpdateRoughMMBox() const {
    return m_radius >= 0 && StoreRoughMMBox(BoxAround({GetRefPoint(), GetRefPoint() + m_axis}, m_radius));
}

void OvmPrimitiveElementFlangeData::RecalcDrawPointArray(bool force, int segments, const OvbVector3&,
                                                         bool relative) const {
    if (IsTessellationCurrent(force, relative))
        return;
    const std::optional<Ring> ring = MakeRing(m_axis, segments, 1);
    if (!ring)
        return;
    const Float3 outer1(GetDrawBase(relative));
    const Float3 outer2 = outer1 + m_axis;
    const Float3 inner1 = outer1 + m_width * ring->axis;
    const Float3 inner2 = outer2 - m_width * ring->axis;

    // Cleared only once the ring exists, so a failed call keeps the earlier drawing, and a disc
    // that has been switched off disappears.
    m_strips = {};
    m_fans = {};
    const auto addDisc = [&](const Float3& start, const Float3& end) {
        AddPatch(m_strips, MakeCylinderStrip(*ring, start, end, m_radius));
        AddPatch(m_fans, MakeDiscFan(*ring, {end, m_radius}, Facing::AlongAxis));
        AddPatch(m_fans, MakeDiscFan(*ring, {start, m_radius}, Facing::AgainstAxis));
    };
    if (IsDraw1())
        addDisc(outer1, inner1);
    if (IsDraw2())
        addDisc(inner2, outer2);

    m_border.clear();
    // With an axis length of 20, a width of 10 leaves a gap of 0 and gets the line; a width of 9.9
    // leaves 0.2 and does not. The circle lies midway between the two inner faces.
    if (IsDraw1() && IsDraw2() && GetAxisLength() - 2 * m_width <= kTouchingGap) {
        const Circle border{0.5F * (inner1 + inner2), m_radius};
        for (const Float3& direction : ring->directions)
            AddPoint(m_border, border.At(direction));
    }
    OnTessellated(relative);
}

} // namespace ovbase
