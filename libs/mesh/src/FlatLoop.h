#pragma once

#include "jtns/JtPolygon.h"

#include <compare>
#include <span>
#include <vector>

namespace jtns {

struct Vec2 {
    double x = 0, y = 0;

    auto operator<=>(const Vec2&) const = default;
};

using FlatLoop = std::vector<Vec2>;

/// Twice the area of the triangle, positive when it runs counter-clockwise.
inline double Turn(const Vec2& a, const Vec2& b, const Vec2& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

/// The loops as seen from the side the normal points to, relative to `origin` and scaled to lie within [-1, 1], so
/// that tolerances need not know the face's size or place. Empty when there is no plane or a value is not finite.
std::vector<FlatLoop> Flatten(std::span<const JtLoop> loops, const float normal[3], const JtRealDef<double>& origin);

/// Relative to the first point of the outline.
std::vector<FlatLoop> Flatten(std::span<const JtLoop> loops, const float normal[3]);

} // namespace jtns
