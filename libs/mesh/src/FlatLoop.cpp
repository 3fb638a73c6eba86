/*
 * Turns loops in space into loops in a plane. It builds two axes at right angles to the normal, or
 * to the first loop's area vector when the normal is zero, and measures each point along them from
 * the origin. All loops then shrink or grow by one common factor, so holes keep their place in the
 * outline.
 */
#include "FlatLoop.h"

#include "Vec3.h"

#include <algorithm>
#include <cmath>

namespace jtns {
namespace {

Vec3 AreaVector(const JtLoop& loop) {
    Vec3 sum;
    for (std::size_t i = 2; i < loop.size(); ++i) {
        const Vec3 first = Vec3::From(loop[0]);
        sum = sum + Cross(Vec3::From(loop[i - 1]) - first, Vec3::From(loop[i]) - first);
    }
    return sum;
}

/// Scales by a power of two, which rounds nothing: what was collinear stays so.
void ScaleIntoUnitSquare(std::vector<FlatLoop>& loops, double reach) {
    // A reach of 5 is 0.625 * 2^3, so dividing by 8 brings it to 0.625. A reach of 0 gives
    // exponent 0 and changes nothing.
    int exponent = 0;
    std::frexp(reach, &exponent);
    for (FlatLoop& loop : loops) {
        for (Vec2& point : loop)
            point = {std::ldexp(point.x, -exponent), std::ldexp(point.y, -exponent)};
    }
}

} // namespace

std::vector<FlatLoop> Flatten(std::span<const JtLoop> loops, const float normal[3], const JtRealDef<double>& origin) {
    const Vec3 given = Vec3::From(normal);
    const Vec3 up = Unit(Length(given) > 0 ? given : AreaVector(loops.front()));
    // Near the y axis the helper changes to z, since the cross product of almost parallel vectors
    // is short and inexact. For up = (0, 0, 1) the axes become (1, 0, 0) and (0, 1, 0).
    const Vec3 xAxis = Unit(Cross(std::abs(up.y) < 0.9 ? Vec3{0, 1, 0} : Vec3{0, 0, 1}, up));
    const Vec3 yAxis = Cross(up, xAxis);

    std::vector<FlatLoop> flatLoops;
    double reach = 0;
    for (const JtLoop& loop : loops) {
        FlatLoop& flatLoop = flatLoops.emplace_back();
        for (const JtRealDef<double>& point : loop) {
            const Vec3 offset = Vec3::From(point) - Vec3::From(origin);
            const Vec2 flat{Dot(offset, xAxis), Dot(offset, yAxis)};
            if (!std::isfinite(flat.x) || !std::isfinite(flat.y))
                return {};
            reach = std::max({reach, std::abs(flat.x), std::abs(flat.y)});
            flatLoop.push_back(flat);
        }
    }
    ScaleIntoUnitSquare(flatLoops, reach);
    return flatLoops;
}

std::vector<FlatLoop> Flatten(std::span<const JtLoop> loops, const float normal[3]) {
    if (loops.empty() || loops.front().empty())
        return {};
    return Flatten(loops, normal, loops.front().front());
}

} // namespace jtns
