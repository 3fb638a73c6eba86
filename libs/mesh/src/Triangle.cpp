#include "Triangle.h"

#include <algorithm>
#include <cmath>

namespace jtns {
namespace {

bool AllBeyond(double a, double b, double c, double reach) {
    return (a > reach && b > reach && c > reach) || (a < -reach && b < -reach && c < -reach);
}

/// Whether the shadows on `axis` of the triangle and of a cube about the origin lie apart.
bool Separates(const Vec3& axis, const Triangle& t, double halfSize) {
    const double reach = halfSize * (std::abs(axis.x) + std::abs(axis.y) + std::abs(axis.z));
    return AllBeyond(Dot(axis, t.a), Dot(axis, t.b), Dot(axis, t.c), reach);
}

bool SeparatesAcross(const Vec3& edge, const Triangle& t, double halfSize) {
    return Separates({0, -edge.z, edge.y}, t, halfSize) || Separates({edge.z, 0, -edge.x}, t, halfSize) ||
           Separates({-edge.y, edge.x, 0}, t, halfSize);
}

Triangle RelativeTo(const Triangle& t, const Vec3& origin) {
    return {t.a - origin, t.b - origin, t.c - origin};
}

double DistanceFromOrigin(const Vec3& from, const Vec3& to) {
    const Vec3 run = to - from;
    const double squaredLength = Dot(run, run);
    return Length(squaredLength > 0 ? from + run * std::clamp(-Dot(from, run) / squaredLength, 0.0, 1.0) : from);
}

} // namespace

// Two convex bodies are apart exactly when a face normal of one, or the cross product of an edge of each, separates
// them.
bool Touches(const Triangle& triangle, const Vec3& cubeCenter, double halfSize) {
    const Triangle t = RelativeTo(triangle, cubeCenter);
    if (AllBeyond(t.a.x, t.b.x, t.c.x, halfSize) || AllBeyond(t.a.y, t.b.y, t.c.y, halfSize) ||
        AllBeyond(t.a.z, t.b.z, t.c.z, halfSize))
        return false;
    return !Separates(Cross(t.b - t.a, t.c - t.a), t, halfSize) && !SeparatesAcross(t.b - t.a, t, halfSize) &&
           !SeparatesAcross(t.c - t.b, t, halfSize) && !SeparatesAcross(t.a - t.c, t, halfSize);
}

double Distance(const Triangle& triangle, const Vec3& point) {
    const auto [a, b, c] = RelativeTo(triangle, point);
    const Vec3 normal = Cross(b - a, c - a);
    const bool isOverFace =
        Dot(Cross(a, b), normal) > 0 && Dot(Cross(b, c), normal) > 0 && Dot(Cross(c, a), normal) > 0;
    if (isOverFace)
        return std::abs(Dot(a, normal)) / Length(normal);
    return std::min({DistanceFromOrigin(a, b), DistanceFromOrigin(b, c), DistanceFromOrigin(c, a)});
}

} // namespace jtns
