/*
 * Bounds and tessellates a valve as three cones whose tips meet at one centre, and splits fields
 * out of its standard name. The inlet is at the reference point, the centre lies m_axis1 further
 * on, and the outlet and handle lead off from there. Both tessellating methods share
 * RecalcDrawPointArrayImpl, one filling the cached m_fans and the other a caller's list.
 */
#include "ovbase/primitives/OvmPrimitiveElementValve.h"

#include "primitives/Bend.h"
#include "primitives/Boxes.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace ovbase {
namespace {

/// `facing` is that of the disc which closes the rim.
OvmDrawPatch MakeConeFan(const Ring& ring, const Float3& apex, const Circle& rim, Facing facing) {
    const bool along = facing == Facing::AlongAxis;
    const std::size_t count = ring.directions.size();
    OvmDrawPatch fan = ReservePatch(count + 1);
    // The cone lies behind its closing disc, so the normal at the apex points opposite to the way
    // the disc faces.
    AddVertex(fan, apex, along ? -ring.axis : ring.axis);
    for (std::size_t i = 0; i < count; ++i) {
        // Walking the ring backwards for one facing keeps the winding consistent as seen from
        // outside: five directions are taken as 4, 3, 2, 1, 0.
        const Float3& direction = ring.directions[along ? count - 1 - i : i];
        AddVertex(fan, rim.At(direction), SlantNormal(apex - rim.At(direction), direction));
    }
    return fan;
}

/// The text before, between and after the first `Count - 1` separators. Empty when there are fewer.
template <std::size_t Count>
std::optional<std::array<std::wstring_view, Count>> SplitFields(std::wstring_view text, wchar_t separator) {
    std::array<std::wstring_view, Count> fields;
    for (std::size_t i = 0; i + 1 < Count; ++i) {
        const std::size_t end = text.find(separator);
        if (end == std::wstring_view::npos)
            return std::nullopt;
        fields[i] = text.substr(0, end);
        text.remove_prefix(end + 1);
    }
    fields.back() = text;
    return fields;
}

/// Drops the one character, normally a space, that follows a comma.
std::wstring_view DropLead(std::wstring_view field) {
    return field.empty() ? field : field.substr(1);
}

} // namespace

bool OvmPrimitiveElementValveData::UpdateRoughMMBox() const {
    const float radius = std::max(m_radius, m_radiusHandle);
    const OvbCoord3 centre = GetRefPoint() + m_axis1;
    return radius >= 0 &&
           StoreRoughMMBox(BoxAround({GetRefPoint(), centre, centre + m_axis2, centre + m_axisHandle}, radius));
}

void OvmPrimitiveElementValveData::GetAxis2Unit(OvbVector3& unit) const {
    unit = DivideByLengthOf(m_axis2, m_axis1);
}

// Leaves out the third field: "A, B, C-D-E, F" becomes "A, B, F". The second field still has its
// leading space, so only a bare comma goes before it. On failure name is left unchanged.
bool OvmPrimitiveElementValveData::GetValveStandardNameWithoutIfc(std::wstring& name) const {
    const auto fields = SplitFields<4>(GetStandardName(), L',');
    if (!fields)
        return false;
    const auto& [first, second, ifc, rest] = *fields;
    name = std::wstring(first).append(L",").append(second).append(L", ").append(DropLead(rest));
    return true;
}

// Splits the third field at its dashes: "A, B, C-D-E, F" gives "C", "D" and "E". The array must
// have room for three strings, and is untouched on failure.
bool OvmPrimitiveElementValveData::GetValveIfcStandardName(std::wstring parts[3]) const {
    const auto fields = SplitFields<4>(GetStandardName(), L',');
    const auto ifc = fields ? SplitFields<3>(DropLead((*fields)[2]), L'-') : std::nullopt;
    if (!ifc)
        return false;
    std::ranges::copy(*ifc, parts);
    return true;
}

void OvmPrimitiveElementValveData::RecalcDrawPointArray(bool force, int segments, const OvbVector3&,
                                                        bool relative) const {
    if (!IsTessellationCurrent(force, relative) && RecalcDrawPointArrayImpl(segments, relative, m_fans))
        OnTessellated(relative);
}

void OvmPrimitiveElementValveData::CalcTriPointArray(int segments, const OvbVector3&, OvmDrawArrayList& fans) const {
    // Builds into a local list, so fans keeps its old content if a ring cannot be made.
    if (OvmDrawPatchList surface; RecalcDrawPointArrayImpl(segments, false, surface))
        fans = std::move(surface.points);
}

bool OvmPrimitiveElementValveData::RecalcDrawPointArrayImpl(int segments, bool relative, OvmDrawPatchList& fans) const {
    struct Cone {
        std::optional<Ring> ring;
        Circle rim;
        Facing facing;
    };
    const Float3 inlet(GetDrawBase(relative));
    const Float3 centre = inlet + m_axis1;
    const Cone cones[] = {
        {MakeRing(m_axis1, segments), {inlet, m_radius}, Facing::AgainstAxis},
        {MakeRing(m_axis2, segments), {centre + m_axis2, m_radius}, Facing::AlongAxis},
        {MakeRing(m_axisHandle, segments), {centre + m_axisHandle, m_radiusHandle}, Facing::AlongAxis},
    };
    if (std::ranges::any_of(cones, [](const Cone& cone) { return !cone.ring; }))
        return false;

    fans = {};
    for (const Cone& cone : cones)
        AddPatch(fans, MakeConeFan(*cone.ring, centre, cone.rim, cone.facing));
    for (const Cone& cone : cones)
        AddPatch(fans, MakeDiscFan(*cone.ring, cone.rim, cone.facing));
    return true;
}

} // namespace ovbase
