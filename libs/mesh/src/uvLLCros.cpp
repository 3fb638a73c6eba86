/*
 * Finds the points where two lines come nearest each other; nearly parallel lines return 1 and
 * leave both outputs untouched.
 */
#include "jtns/uvLLCros.h"

#include "Vec3.h"

int uvLLCros(const UvLine& line1, const UvLine& line2, jtns::JtRealDef<double>& nearestOn1,
             jtns::JtRealDef<double>& nearestOn2) {
    using jtns::Vec3;
    constexpr double kSmallestSine = 1e-10;

    const Vec3 point1 = Vec3::From(line1.point);
    const Vec3 point2 = Vec3::From(line2.point);
    const Vec3 direction1 = Unit(Vec3::From(line1.direction));
    const Vec3 direction2 = Unit(Vec3::From(line2.direction));
    const Vec3 across = Cross(direction1, direction2);
    const Vec3 offset = point2 - point1;
    // Negated so that NaN from a zero direction also fails.
    if (!(Length(across) >= kSmallestSine) || !IsFinite(offset))
        return 1;

    // For the x axis and a line along y through (3, 4, 5), across is (0, 0, 1), the distances are
    // 3 and -4, and the points (3, 0, 0) and (3, 0, 5).
    const Vec3 reciprocal = across / Dot(across, across);
    nearestOn1 = (point1 + direction1 * Dot(Cross(offset, direction2), reciprocal)).ToArray();
    nearestOn2 = (point2 + direction2 * Dot(Cross(offset, direction1), reciprocal)).ToArray();
    return 0;
}
