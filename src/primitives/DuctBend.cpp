/*
 * Works out the arc of a duct bend and the wall strips of a rectangular one. MakeDuctBend checks
 * the size and makes the arc, MakeArcOutline follows it with the points and normals of one wall,
 * and RectangularDuctBuilder turns outlines into strips that it collects in m_strips.
 */
#include "primitives/DuctBend.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace ovbase {

float OvmPrimitiveElementDuctBendData::GetAngle() const {
    return CalcBendAngle(m_axis1, m_axis2);
}

void OvmPrimitiveElementDuctBendData::GetAxis2Unit(OvbVector3& unit) const {
    // The divisor is the length of the first axis, so the result has length 1 only when both axes
    // are equally long.
    unit = DivideByLengthOf(m_axis2, m_axis1);
}

double OvmPrimitiveElementDuctBendData::CalcRoughMargin(std::int32_t outerShape) const {
    const double across = GetVecW().LengthSQ() * (outerShape == kShapeArc ? 1 : 2);
    return std::sqrt(across + (IsRectangular() ? GetVecH().LengthSQ() : 0));
}

std::optional<Bend> MakeDuctBend(const OvmPrimitiveElementDuctBendData& duct, const Float3& end, int steps) {
    if (!(duct.GetW() >= kMinLength && duct.GetH() >= kMinLength))
        return std::nullopt;
    steps = std::clamp(steps, 4, std::numeric_limits<int>::max() - 1);
    // Odd counts go up to the next even one, 5 to 6; the upper clamp keeps that from overflowing.
    // MakeBend still refuses counts beyond its own limit.
    const auto bend = MakeBend(Float3(duct.GetRefPoint()), end, duct.GetAxis1(), duct.GetAxis2(), steps + steps % 2);
    // With a smaller radius, a wall GetW() inside the centre line would lie beyond the arc's
    // centre.
    return bend && bend->radius >= duct.GetW() ? bend : std::nullopt;
}

WallOutline MakeArcOutline(const Bend& bend, Wall wall, float halfWidth) {
    const float outwards = wall == Wall::Outer ? 1 : -1;
    WallOutline outline;
    for (int step = 0; step <= bend.steps; ++step)
        outline.push_back({bend.PointAt(step, outwards * halfWidth), outwards * bend.RadialAt(step)});
    return outline;
}

void RectangularDuctBuilder::AddFlat(std::span<const Float3> points, const Float3& offset, const Float3& normal) {
    OvmDrawPatch strip = ReservePatch(points.size());
    for (const Float3& point : points)
        AddVertex(strip, point + offset, normal);
    AddPatch(m_strips, std::move(strip));
}

void RectangularDuctBuilder::AddBottomAndTop(const WallOutline& inner, const WallOutline& outer) {
    std::vector<Float3> bottom;
    std::vector<Float3> top;
    // `outer` is indexed by the size of `inner`, so it needs at least as many points. The pair
    // order is swapped for the top because the two faces look in opposite directions.
    for (std::size_t i = 0; i < inner.size(); ++i) {
        bottom.insert(bottom.end(), {outer[i].point, inner[i].point});
        top.insert(top.end(), {inner[i].point, outer[i].point});
    }
    AddBottom(bottom);
    AddTop(top);
}

void RectangularDuctBuilder::AddCurvedWall(Wall wall, const WallOutline& outline) {
    // The sign swaps the vertex order between the walls, which face opposite ways, so that their
    // winding matches their normals.
    const Float3 first = wall == Wall::Outer ? m_h : -m_h;
    OvmDrawPatch strip = ReservePatch(2 * outline.size());
    for (const auto& [point, normal] : outline) {
        AddVertex(strip, point + first, normal);
        AddVertex(strip, point - first, normal);
    }
    AddPatch(m_strips, std::move(strip));
}

} // namespace ovbase
