#include "jtns/JtPolygon.h"

#include "FlatLoop.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace jtns {
namespace {

using Indices = std::vector<std::size_t>;

/// Left to right, with only the first of equal points. The points are sorted with their indices rather than the
/// indices alone, which would look up a point far away in memory at every comparison.
Indices SortedDistinct(const FlatLoop& points) {
    std::vector<std::pair<Vec2, std::size_t>> sorted(points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
        sorted[i] = {points[i], i};
    std::ranges::sort(sorted);
    sorted.erase(std::ranges::unique(sorted, {}, &std::pair<Vec2, std::size_t>::first).begin(), sorted.end());
    Indices order(sorted.size());
    std::ranges::transform(sorted, order.begin(), &std::pair<Vec2, std::size_t>::second);
    return order;
}

/// The side of the hull that lies to the right of the sorted points, without its last corner.
Indices HalfHull(const FlatLoop& points, const Indices& order) {
    Indices chain;
    for (const std::size_t next : order) {
        while (chain.size() >= 2 && Turn(points[chain[chain.size() - 2]], points[chain.back()], points[next]) <= 0)
            chain.pop_back();
        chain.push_back(next);
    }
    chain.pop_back();
    return chain;
}

bool LiesBetween(const Vec2& before, const Vec2& point, const Vec2& after) {
    constexpr double kRoundingOffLine = 1e-9;
    const double along = (point.x - before.x) * (after.x - point.x) + (point.y - before.y) * (after.y - point.y);
    const double chord = std::hypot(after.x - before.x, after.y - before.y);
    return along > 0 && Turn(before, point, after) <= kRoundingOffLine * chord;
}

/// In a tilted plane, rounding makes corners of points on a straight edge.
Indices WithoutFalseCorners(const FlatLoop& points, const Indices& corners) {
    Indices kept;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const std::size_t before = kept.empty() ? corners.back() : kept.back();
        const std::size_t after = i + 1 < corners.size() ? corners[i + 1] : kept.empty() ? corners[0] : kept[0];
        if (!LiesBetween(points[before], points[corners[i]], points[after]))
            kept.push_back(corners[i]);
    }
    return kept;
}

Indices HullCorners(const FlatLoop& points) {
    Indices order = SortedDistinct(points);
    Indices corners = HalfHull(points, order);
    std::ranges::reverse(order);
    const Indices upper = HalfHull(points, order);
    corners.insert(corners.end(), upper.begin(), upper.end());
    return WithoutFalseCorners(points, corners);
}

} // namespace

bool g_ConstructConvexHull(const JtRealDef<double>& pointOnPlane, const float normal[3], const JtLoop& points,
                           JtLoop& hull) {
    const std::vector<FlatLoop> flat = Flatten({&points, 1}, normal, pointOnPlane);
    if (flat.empty() || points.empty())
        return false;
    Indices corners = HullCorners(flat.front());
    if (corners.size() < 3)
        return false;

    std::ranges::rotate(corners, std::ranges::min_element(corners));
    JtLoop result;
    for (const std::size_t corner : corners)
        result.push_back(points[corner]);
    hull = std::move(result);
    return true;
}

} // namespace jtns
