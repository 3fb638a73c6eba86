#pragma once

#include "Vec3.h"

namespace jtns {

/// It may have collapsed to a line or a point.
struct Triangle {
    Vec3 a, b, c;
};

/// Whether it has a point in the closed, axis-aligned cube.
bool Touches(const Triangle& triangle, const Vec3& cubeCenter, double halfSize);

double Distance(const Triangle& triangle, const Vec3& point);

} // namespace jtns
