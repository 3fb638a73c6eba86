/*
 * Calculates the bounds and the mantle of a reducer, a cone between two radii along an axis, and
 * looks up a standard height for a diameter. Drawing and triangle output share
 * RecalcDrawPointArrayImpl; the first caches the strip, the second hands it out.
 */
#include "ovbase/primitives/OvmPrimitiveElementReducer.h"

#include "primitives/Boxes.h"
#include "primitives/Patches.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ovbase {
namespace {

struct StandardSize {
    float diameter;
    float length;
};

// Must stay sorted by diameter, because the lookup stops at the first larger entry.
constexpr StandardSize kStandardSizes[] = {
    {27.2F, 38.1F},   {34.0F, 50.8F},   {42.7F, 50.8F},   {48.6F, 63.5F},   {60.5F, 76.2F},
    {76.3F, 88.9F},   {89.1F, 88.9F},   {101.6F, 101.6F}, {114.3F, 101.6F}, {139.8F, 127.0F},
    {165.2F, 139.7F}, {216.3F, 152.4F}, {267.4F, 177.8F}, {318.5F, 203.2F}, {355.6F, 330.2F},
    {406.4F, 355.6F}, {457.2F, 381.0F}, {508.0F, 508.0F}, {558.8F, 508.0F}, {609.0F, 508.0F},
};

} // namespace

// Interpolates between the neighbouring entries: 30.6 lies halfway between 27.2 and 34.0 and gives
// 44.45. Below the first entry it interpolates from 0, and from the last one on it stays at 508.
float OvmPrimitiveElementReducerData::GetReducerHeight(float diameter) {
    // Written as a negation so that NaN gives 0 too.
    if (!(diameter >= 0))
        return 0;
    StandardSize below{0, 0};
    for (const StandardSize& above : kStandardSizes) {
        if (above.diameter > diameter)
            return std::lerp(below.length, above.length,
                             (diameter - below.diameter) / (above.diameter - below.diameter));
        below = above;
    }
    return below.length;
}

bool OvmPrimitiveElementReducerData::UpdateRoughMMBox() const {
    const float radius = std::max(m_radius1, m_radius2);
    return radius >= 0 && StoreRoughMMBox(BoxAround({GetRefPoint(), GetRefPoint() + m_axis}, radius));
}

void OvmPrimitiveElementReducerData::RecalcDrawPointArray(bool force, int segments, const OvbVector3&,
                                                          bool relative) const {
    // On failure m_mantle is unchanged and nothing is marked current, so the next call tries
    // again.
    if (IsTessellationCurrent(force, relative) || !RecalcDrawPointArrayImpl(segments, relative, m_mantle))
        return;
    m_drawPointOffset = GetDrawOrigin(relative);
    OnTessellated(relative);
}

// Points are absolute here; strip keeps its contents if no ring can be made.
void OvmPrimitiveElementReducerData::CalcTriPointArray(int segments, const OvbVector3&, OvmDrawArray& strip) const {
    if (OvmDrawPatch mantle; RecalcDrawPointArrayImpl(segments, false, mantle))
        strip = std::move(mantle.points);
}

bool OvmPrimitiveElementReducerData::RecalcDrawPointArrayImpl(int segments, bool relative, OvmDrawPatch& mantle) const {
    const std::optional<Ring> ring = MakeRing(m_axis, segments);
    if (!ring)
        return false;
    OvbVector3 shift;
    if (!m_concentric)
        GetDeviationLen(shift);
    const Float3 start(GetDrawBase(relative));
    // Both ends use the same ring, so the end circles stay parallel when the far one is shifted
    // sideways.
    mantle = MakeConeStrip(*ring, {start, m_radius1}, {start + (m_axis + shift), m_radius2});
    return true;
}

} // namespace ovbase
