/*
 * Bounds, measures and tessellates a round pipe bend given by two axes that meet at a corner.
 * RecalcDrawPointArrayImpl builds the tube for two callers: RecalcDrawPointArray keeps it together
 * with texture coordinates, while CalcTriPointArray hands out just the points. The tube is written
 * to its target only on success, so a failed build leaves earlier results untouched.
 */
#include "ovbase/primitives/OvmPrimitiveElementElbow.h"

#include "primitives/Bend.h"
#include "primitives/Boxes.h"

#include <utility>

namespace ovbase {
namespace {

// Gives each strip two (s, t) pairs per step, hence the 4 * (steps + 1) floats. With 4 segments
// and 2 steps, strip 1 pairs s = 0.25 with s = 0, while t runs 1, 0.5, 0 from the start of the
// bend to its end.
OvmDrawArrayList MakeTubeTextureCoords(int segments, int steps) {
    const auto fraction = [](int part, int whole) { return static_cast<float>(part) / static_cast<float>(whole); };
    OvmDrawArrayList strips(segments);
    for (int segment = 0; segment < segments; ++segment) {
        const float s = fraction(segment, segments);
        const float previousS = segment == 0 ? 0 : fraction(segment - 1, segments);
        strips[segment].reserve(4 * static_cast<std::size_t>(steps + 1));
        for (int step = 0; step <= steps; ++step) {
            const float t = 1 - fraction(step, steps);
            strips[segment].insert(strips[segment].end(), {s, t, previousS, t});
        }
    }
    return strips;
}

} // namespace

bool OvmPrimitiveElementElbowData::UpdateRoughMMBox() const {
    const OvbCoord3 corner = GetRefPoint() + m_axis1;
    return m_radius >= 0 && StoreRoughMMBox(BoxAround({GetRefPoint(), corner, corner + m_axis2}, m_radius));
}

float OvmPrimitiveElementElbowData::GetAngle() const {
    return CalcBendAngle(m_axis1, m_axis2);
}

bool OvmPrimitiveElementElbowData::GetTorusInfo(float centre[3], float& majorRadius, float normal[3]) const {
    return CalcBendTorus(GetRefPoint(), m_axis1, m_axis2, centre, majorRadius, normal);
}

void OvmPrimitiveElementElbowData::RecalcDrawPointArray(bool force, int segments, int steps, const OvbVector3&,
                                                        bool relative) const {
    // The order of the two tests matters: the build runs only when the held strips are not
    // current. The texture coordinates use the same counts as the strips and must be renewed with
    // them.
    if (IsTessellationCurrent(force, relative) || !RecalcDrawPointArrayImpl(segments, steps, relative, m_strips))
        return;
    m_textureCoords = MakeTubeTextureCoords(segments, steps);
    m_drawPointOffset = GetDrawOrigin(relative);
    OnTessellated(relative);
}

void OvmPrimitiveElementElbowData::CalcTriPointArray(int segments, int steps, const OvbVector3&,
                                                     OvmDrawArrayList& strips) const {
    // Works in a local list and in absolute coordinates, so the strips kept for drawing do not
    // change. On failure the caller's list stays as it was.
    if (OvmDrawPatchList tube; RecalcDrawPointArrayImpl(segments, steps, false, tube))
        strips = std::move(tube.points);
}

bool OvmPrimitiveElementElbowData::RecalcDrawPointArrayImpl(int segments, int steps, bool relative,
                                                            OvmDrawPatchList& strips) const {
    const Float3 start(GetDrawBase(relative));
    const std::optional<Bend> bend = MakeBend(start, start + m_axis1 + m_axis2, m_axis1, m_axis2, steps);
    if (!bend || !CheckSegments(segments, 1))
        return false;
    strips = MakeTubeStrips(bend->Stations(), bend->normal, m_radius, segments);
    return true;
}

float OvmPrimitiveElementElbow::GetMajorRadius() const {
    float centre[3];
    float normal[3];
    float radius = 0;
    // A bend without torus data reports a radius of 0.
    return m_data.GetTorusInfo(centre, radius, normal) ? radius : 0;
}

} // namespace ovbase
