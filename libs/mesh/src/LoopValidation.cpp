#include "jtns/JtPolygon.h"

#include "FlatLoop.h"

#include <algorithm>
#include <cmath>

namespace jtns {
namespace {

/// Nearer than this, relative to the size of the face, is touching.
constexpr double kContact = 1e-9;

/// From a point of a loop to the next.
struct Edge {
    const Vec2* from;
    const Vec2* to;

    double Left() const { return std::min(from->x, to->x); }
    double Right() const { return std::max(from->x, to->x); }
};

void DropRepeatedPoints(FlatLoop& loop) {
    const auto coincide = [](const Vec2& a, const Vec2& b) { return std::hypot(a.x - b.x, a.y - b.y) <= kContact; };
    loop.erase(std::ranges::unique(loop, coincide).begin(), loop.end());
    while (loop.size() > 1 && coincide(loop.front(), loop.back()))
        loop.pop_back();
}

/// An edge does not touch its own ends, which it shares with its neighbours.
bool Touches(const Edge& edge, const Vec2* point) {
    if (point == edge.from || point == edge.to)
        return false;
    const Vec2 run{edge.to->x - edge.from->x, edge.to->y - edge.from->y};
    const Vec2 offset{point->x - edge.from->x, point->y - edge.from->y};
    const double t = std::clamp((offset.x * run.x + offset.y * run.y) / (run.x * run.x + run.y * run.y), 0.0, 1.0);
    return std::hypot(offset.x - t * run.x, offset.y - t * run.y) <= kContact;
}

/// The ends of `other` lie clearly on different sides of the line through `edge`.
bool Separates(const Edge& edge, const Edge& other) {
    const double noise = kContact * std::hypot(edge.to->x - edge.from->x, edge.to->y - edge.from->y);
    const auto [low, high] =
        std::minmax({Turn(*edge.from, *edge.to, *other.from), Turn(*edge.from, *edge.to, *other.to)});
    return low < -noise && high > noise;
}

bool Meet(const Edge& a, const Edge& b) {
    return (Separates(a, b) && Separates(b, a)) || Touches(a, b.from) || Touches(a, b.to) || Touches(b, a.from) ||
           Touches(b, a.to);
}

bool AnyEdgesMeet(const std::vector<FlatLoop>& loops) {
    std::vector<Edge> edges;
    for (const FlatLoop& loop : loops) {
        for (std::size_t i = 0; i < loop.size(); ++i)
            edges.push_back({&loop[i], &loop[(i + 1) % loop.size()]});
    }
    std::ranges::sort(edges, {}, &Edge::Left);

    for (auto edge = edges.begin(); edge != edges.end(); ++edge) {
        for (auto other = edge + 1; other != edges.end() && other->Left() <= edge->Right() + kContact; ++other) {
            if (Meet(*edge, *other))
                return true;
        }
    }
    return false;
}

bool Encloses(const FlatLoop& loop, const Vec2& point) {
    bool inside = false;
    Vec2 from = loop.back();
    for (const Vec2& to : loop) {
        const bool endsAbove = to.y > point.y;
        if ((from.y > point.y) != endsAbove && (Turn(from, to, point) > 0) == endsAbove)
            inside = !inside;
        from = to;
    }
    return inside;
}

/// Where no edges meet, one point of a hole speaks for all of it.
bool HolesAreInPlace(const std::vector<FlatLoop>& loops) {
    for (std::size_t hole = 1; hole < loops.size(); ++hole) {
        for (std::size_t other = 0; other < loops.size(); ++other) {
            const bool isOutline = other == 0;
            if (other != hole && Encloses(loops[other], loops[hole].front()) != isOutline)
                return false;
        }
    }
    return true;
}

} // namespace

bool g_IsValidLoops(const float normal[3], const std::vector<JtLoop>& loops) {
    std::vector<FlatLoop> flat = Flatten(loops, normal);
    for (FlatLoop& loop : flat) {
        DropRepeatedPoints(loop);
        if (loop.size() < 3)
            return false;
    }
    return !flat.empty() && !AnyEdgesMeet(flat) && HolesAreInPlace(flat);
}

} // namespace jtns
