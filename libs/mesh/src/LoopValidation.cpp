#include "LoopValidation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace jtns {
namespace {

/// Nearer than this, relative to the size of the face, is touching.
constexpr double kContact = 1e-9;

/// From a point of a loop to the next, with its ends also in sweep order.
struct Edge {
    const Vec2* from;
    const Vec2* to;
    std::size_t loop;

    const Vec2& Left() const { return std::min(*from, *to); }
    const Vec2& Right() const { return std::max(*from, *to); }
    bool IsVertical() const { return from->x == to->x; }
    double Slope() const {
        return IsVertical() ? std::numeric_limits<double>::infinity() : (Right().y - Left().y) / (Right().x - Left().x);
    }
};

void DropRepeatedPoints(FlatLoop& loop) {
    loop.erase(std::ranges::unique(loop, Coincide).begin(), loop.end());
    while (loop.size() > 1 && Coincide(loop.front(), loop.back()))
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

/// Twice the signed area; positive for a counter-clockwise loop.
double Winding(const FlatLoop& loop) {
    double sum = 0;
    for (std::size_t i = 0; i < loop.size(); ++i)
        sum += Turn({}, loop[i], loop[(i + 1) % loop.size()]);
    return sum;
}

/// A line swept from left to right (and upwards along a vertical line) over every edge, which keeps the edges that it
/// crosses in order from bottom to top. Edges are only ever compared where one of them starts, so as long as no two
/// edges meet, the order holds; and the first meeting, left to right, is found before the sweep passes it, as the
/// two edges are neighbours on the line at some event up to there. So the whole check costs n log n for n edges.
class Sweep {
public:
    explicit Sweep(const std::vector<FlatLoop>& loops) : m_order(Below{&m_at}), m_depths(loops.size(), -1) {
        for (std::size_t loop = 0; loop < loops.size(); ++loop) {
            m_counterClockwise.push_back(Winding(loops[loop]) > 0);
            for (std::size_t i = 0; i < loops[loop].size(); ++i)
                m_edges.push_back({&loops[loop][i], &loops[loop][(i + 1) % loops[loop].size()], loop});
        }
        for (const Edge& edge : m_edges) {
            m_events.push_back({&edge.Left(), &edge, true});
            m_events.push_back({&edge.Right(), &edge, false});
        }
        // At one point, edges that start there are placed before those that end there leave, so that both meet.
        std::ranges::sort(m_events, [](const Event& a, const Event& b) {
            return *a.point != *b.point ? *a.point < *b.point : a.starts > b.starts;
        });
    }

    /// False as soon as two edges meet. Otherwise each loop ends up with the number of loops around it.
    bool Run() {
        std::vector<std::set<const Edge*, Below>::iterator> places(m_edges.size());
        for (const Event& event : m_events) {
            m_at = *event.point;
            const std::size_t index = static_cast<std::size_t>(event.edge - m_edges.data());
            if (event.starts) {
                if (m_depths[event.edge->loop] < 0)
                    m_depths[event.edge->loop] = DepthOfNewLoop();
                const auto place = m_order.insert(event.edge).first;
                places[index] = place;
                if (place != m_order.begin() && Meet(**std::prev(place), *event.edge))
                    return false;
                if (std::next(place) != m_order.end() && Meet(**std::next(place), *event.edge))
                    return false;
            } else {
                const auto next = m_order.erase(places[index]);
                if (next != m_order.begin() && next != m_order.end() && Meet(**std::prev(next), **next))
                    return false;
            }
        }
        return true;
    }

    /// The outline lies in no other loop, and each hole in the outline alone.
    bool HolesAreInPlace() const {
        for (std::size_t loop = 0; loop < m_depths.size(); ++loop) {
            if (m_depths[loop] != (loop == 0 ? 0 : 1))
                return false;
        }
        return true;
    }

private:
    struct Event {
        const Vec2* point;
        const Edge* edge;
        bool starts;
    };

    /// Height of an edge on the sweep line; a vertical edge is as high as the sweep point, within its ends.
    static double HeightAt(const Edge& edge, const Vec2& at) {
        const Vec2& left = edge.Left();
        const Vec2& right = edge.Right();
        if (edge.IsVertical())
            return std::clamp(at.y, left.y, right.y);
        if (at.x <= left.x)
            return left.y;
        if (at.x >= right.x)
            return right.y;
        return left.y + (at.x - left.x) / (right.x - left.x) * (right.y - left.y);
    }

    /// Bottom to top at the sweep point; edges through one point by their slope.
    struct Below {
        using is_transparent = void;
        const Vec2* at;

        bool operator()(const Edge* a, const Edge* b) const {
            const double heightA = HeightAt(*a, *at);
            const double heightB = HeightAt(*b, *at);
            if (heightA != heightB)
                return heightA < heightB;
            const double slopeA = a->Slope();
            const double slopeB = b->Slope();
            return slopeA != slopeB ? slopeA < slopeB : a < b;
        }
        bool operator()(const Edge* edge, const Vec2& point) const { return HeightAt(*edge, *at) < point.y; }
        bool operator()(const Vec2& point, const Edge* edge) const { return point.y < HeightAt(*edge, *at); }
    };

    /// A loop is first met at its lowest left point, where none of its edges lies on the sweep line yet. The first
    /// edge above that point tells: its loop encloses the point if its inside lies below it, else it is a neighbour.
    int DepthOfNewLoop() const {
        const auto above = m_order.upper_bound(m_at);
        if (above == m_order.end())
            return 0;
        const Edge& edge = **above;
        const int depth = std::max(m_depths[edge.loop], 0);
        const bool runsRight = edge.from->x < edge.to->x;
        return runsRight != m_counterClockwise[edge.loop] ? depth + 1 : depth;
    }

    Vec2 m_at;
    std::vector<Edge> m_edges;
    std::vector<Event> m_events;
    std::set<const Edge*, Below> m_order;
    std::vector<bool> m_counterClockwise;
    std::vector<int> m_depths;
};

} // namespace

bool Coincide(const Vec2& a, const Vec2& b) {
    return std::hypot(a.x - b.x, a.y - b.y) <= kContact;
}

bool AreValidFlatLoops(std::vector<FlatLoop> loops) {
    for (FlatLoop& loop : loops) {
        DropRepeatedPoints(loop);
        if (loop.size() < 3)
            return false;
    }
    if (loops.empty())
        return false;
    Sweep sweep(loops);
    return sweep.Run() && sweep.HolesAreInPlace();
}

bool g_IsValidLoops(const float normal[3], const std::vector<JtLoop>& loops) {
    return AreValidFlatLoops(Flatten(loops, normal));
}

} // namespace jtns
