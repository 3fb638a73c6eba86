/*
 * Builds the vertex and normal arrays from which primitives are drawn: flat faces, walls, cylinder
 * and cone strips, and disc fans. MakeRing turns an axis into outward directions in steps of 10
 * degrees, and the strip and fan builders place these around their centres. Surfaces built from
 * the same ring, centre and radius therefore meet in the same rim points.
 */
#include "primitives/Patches.h"

#include "ovbase/foundation/OvuLog.h"

#include <array>
#include <cmath>
#include <numbers>
#include <utility>

namespace ovbase {
namespace {

constexpr int kCircleSegments = 36;

struct CosSin {
    float cos;
    float sin;
};

std::array<CosSin, kCircleSegments + 1> MakeCircleTable() {
    std::array<CosSin, kCircleSegments + 1> table{};
    for (int i = 0; i <= kCircleSegments; ++i) {
        // The remainder gives the last entry angle 0 again, so a full circle closes on exactly the
        // values it began with. The sine of a rounded 2 pi would be slightly off zero.
        const double angle = 2 * std::numbers::pi * (i % kCircleSegments) / kCircleSegments;
        table[i] = {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
    }
    return table;
}

/// The coordinate axis that is farthest from being parallel to `axis`.
Float3 LeastAlignedAxis(const Float3& axis) {
    const float x = std::abs(axis[0]);
    const float y = std::abs(axis[1]);
    // The smallest component marks the axis wanted, and a tie between x and y picks x. For (0,0,1)
    // this gives (1,0,0), from which CalcPerpendicularUnitVectors makes u = (0,1,0) and v =
    // (-1,0,0).
    if (std::abs(axis[2]) < std::min(x, y))
        return {0, 0, 1};
    return y < x ? Float3(0, 1, 0) : Float3(1, 0, 0);
}

} // namespace

void AddPoint(OvmDrawArray& array, const Float3& point) {
    for (const float coordinate : point.xyz)
        array.push_back(coordinate);
}

void AddVertex(OvmDrawPatch& patch, const Float3& point, const Float3& normal) {
    AddPoint(patch.points, point);
    AddPoint(patch.normals, normal);
}

void AddPatch(OvmDrawPatchList& list, OvmDrawPatch patch) {
    // Both lists grow together, so the same index finds the points and the normals of one patch.
    list.points.push_back(std::move(patch.points));
    list.normals.push_back(std::move(patch.normals));
}

OvmDrawPatch ReservePatch(std::size_t vertices) {
    OvmDrawPatch patch;
    patch.points.reserve(3 * vertices);
    patch.normals.reserve(3 * vertices);
    return patch;
}

OvmDrawPatch MakeFlatPatch(const Float3& normal, std::initializer_list<Float3> points) {
    OvmDrawPatch patch = ReservePatch(points.size());
    for (const Float3& point : points)
        AddVertex(patch, point, normal);
    return patch;
}

bool CalcPerpendicularUnitVectors(const Float3& axis, Float3& u, Float3& v) {
    const std::optional<Float3> across = Unit(Cross(axis, LeastAlignedAxis(axis)));
    if (!across)
        return false;
    u = *across;
    // The cross product of two perpendicular unit vectors has length 1 already, so v needs no
    // scaling.
    v = Cross(axis, u);
    return true;
}

Float3 CircleDirection(const Float3& u, const Float3& v, int index) {
    // Built once, on the first call. The index is not checked here; MakeRing keeps it in range by
    // calling CheckSegments first.
    static const auto kTable = MakeCircleTable();
    return kTable[index].cos * u + kTable[index].sin * v;
}

bool CheckSegments(int segments, int minimum) {
    return (segments >= minimum && segments <= kCircleSegments) || Fail("the segment count is out of range");
}

std::optional<Ring> MakeRing(const OvbVector3& axis, int segments, int minSegments) {
    const std::optional<Float3> unit = Unit(Float3(axis));
    Float3 u;
    Float3 v;
    // The count is tested first, so a bad one is logged even when the axis is zero too. The test
    // of `unit` must come before it is dereferenced.
    if (!CheckSegments(segments, minSegments) || !unit || !CalcPerpendicularUnitVectors(*unit, u, v))
        return std::nullopt;
    Ring ring{*unit, {}};
    ring.directions.reserve(segments + 1);
    // The step stays at 10 degrees whatever the count: 9 segments give ten directions over a
    // quarter circle, not a coarser full one.
    for (int i = 0; i <= segments; ++i)
        ring.directions.push_back(CircleDirection(u, v, i));
    return ring;
}

Float3 SlantNormal(const Float3& slant, const Float3& direction) {
    // This is `direction` without its part along `slant`: for the slant (1,0,1) and the direction
    // (1,0,0) it gives (1,0,-1) before scaling. A slant that is zero or parallel to `direction`
    // leaves nothing to scale, so `direction` itself is used.
    return Unit(Cross(Cross(slant, direction), slant)).value_or(direction);
}

OvmDrawPatch MakeCylinderStrip(const Ring& ring, const Float3& start, const Float3& end, float radius) {
    OvmDrawPatch strip = ReservePatch(2 * ring.directions.size());
    for (const Float3& direction : ring.directions) {
        AddVertex(strip, end + radius * direction, direction);
        AddVertex(strip, start + radius * direction, direction);
    }
    return strip;
}

OvmDrawPatch MakeConeStrip(const Ring& ring, const Circle& start, const Circle& end) {
    OvmDrawPatch strip = ReservePatch(2 * ring.directions.size());
    for (const Float3& direction : ring.directions) {
        const Float3 normal = SlantNormal(end.At(direction) - start.At(direction), direction);
        AddVertex(strip, end.At(direction), normal);
        AddVertex(strip, start.At(direction), normal);
    }
    return strip;
}

OvmDrawPatch MakeDiscFan(const Ring& ring, const Circle& rim, Facing facing) {
    const bool along = facing == Facing::AlongAxis;
    // The last direction is dropped, because on a full ring it repeats the first.
    const std::size_t count = ring.directions.size() - 1;
    OvmDrawPatch fan = ReservePatch(count);
    // Walking the rim backwards reverses the winding, to agree with the reversed normal.
    for (std::size_t i = 0; i < count; ++i)
        AddVertex(fan, rim.At(ring.directions[along ? i : count - 1 - i]), along ? ring.axis : -ring.axis);
    return fan;
}

Float3 Rectangle::Corner(int index) const {
    const Float3 offsets[] = {w + h, h - w, -w - h, w - h};
    // The wrap lets MakeWallStrip ask for corner `side + 1` on the last side, where 4 becomes
    // corner 0.
    return centre + offsets[index % 4];
}

OvmDrawPatch MakeWallStrip(const Rectangle& start, const Rectangle& end, int side, const Float3& normal) {
    return MakeFlatPatch(normal, {end.Corner(side), start.Corner(side), end.Corner(side + 1), start.Corner(side + 1)});
}

} // namespace ovbase
