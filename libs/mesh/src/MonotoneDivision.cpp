#include "MonotoneDivision.h"

#include "LoopValidation.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>
#include <set>

namespace jtns {
namespace {

/// A point of the face, linked to its neighbours so that the inside lies to the left of prev -> this -> next.
struct Corner {
    Vec2 at;
    JtLoopVertex source;
    std::size_t prev = 0;
    std::size_t next = 0;
};

/// Top to bottom, and left to right along a level line, as if the plane were turned a little.
bool IsAbove(const Vec2& a, const Vec2& b) {
    return a.y != b.y ? a.y > b.y : a.x < b.x;
}

enum class Kind { kStart, kSplit, kEnd, kMerge, kDown, kUp };

/// The corners, each loop wound so that the inside lies to its left, without repeated points.
std::vector<Corner> MakeCorners(const std::vector<FlatLoop>& loops) {
    std::vector<Corner> corners;
    for (std::size_t loop = 0; loop < loops.size(); ++loop) {
        std::vector<std::size_t> kept;
        for (std::size_t point = 0; point < loops[loop].size(); ++point) {
            if (kept.empty() || !Coincide(loops[loop][kept.back()], loops[loop][point]))
                kept.push_back(point);
        }
        while (kept.size() > 1 && Coincide(loops[loop][kept.front()], loops[loop][kept.back()]))
            kept.pop_back();
        double winding = 0;
        for (std::size_t i = 0; i < kept.size(); ++i)
            winding += Turn({}, loops[loop][kept[i]], loops[loop][kept[(i + 1) % kept.size()]]);
        if ((winding > 0) != (loop == 0))
            std::ranges::reverse(kept);
        const std::size_t first = corners.size();
        for (std::size_t i = 0; i < kept.size(); ++i) {
            corners.push_back({loops[loop][kept[i]],
                               {loop, kept[i]},
                               first + (i + kept.size() - 1) % kept.size(),
                               first + (i + 1) % kept.size()});
        }
    }
    return corners;
}

/// Cuts the face into pieces that no level line crosses more than twice, by a sweep from the top that joins each
/// corner where the boundary turns back to a corner above or below it.
class MonotoneCutter {
public:
    explicit MonotoneCutter(const std::vector<Corner>& corners)
        : m_corners(corners), m_helpers(corners.size()), m_places(corners.size()), m_status(LeftOf{this}) {}

    /// Pairs of corners to join. False where the face turns out not to be as valid as it was checked to be.
    bool Cut(std::vector<std::pair<std::size_t, std::size_t>>& diagonals) {
        std::vector<std::size_t> order(m_corners.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::ranges::sort(order, [this](std::size_t a, std::size_t b) { return IsAbove(At(a), At(b)); });
        for (const std::size_t corner : order) {
            m_sweep = At(corner);
            const std::size_t incoming = m_corners[corner].prev; // the edge from prev to this corner
            switch (KindOf(corner)) {
            case Kind::kStart: Insert(corner); break;
            case Kind::kEnd:
                JoinIfMerge(corner, incoming, diagonals);
                m_status.erase(m_places[incoming]);
                break;
            case Kind::kSplit: {
                const auto left = EdgeLeftOf(corner);
                if (!left)
                    return false;
                diagonals.emplace_back(corner, m_helpers[*left]);
                m_helpers[*left] = corner;
                Insert(corner);
                break;
            }
            case Kind::kMerge: {
                JoinIfMerge(corner, incoming, diagonals);
                m_status.erase(m_places[incoming]);
                if (!JoinLeft(corner, diagonals))
                    return false;
                break;
            }
            case Kind::kDown:
                JoinIfMerge(corner, incoming, diagonals);
                m_status.erase(m_places[incoming]);
                Insert(corner);
                break;
            case Kind::kUp:
                if (!JoinLeft(corner, diagonals))
                    return false;
                break;
            }
        }
        return true;
    }

private:
    /// Edges named by their first corner, which runs downwards, ordered left to right on the sweep line.
    struct LeftOf {
        using is_transparent = void;
        const MonotoneCutter* cutter;

        bool operator()(std::size_t a, std::size_t b) const {
            const double xA = cutter->XAt(a);
            const double xB = cutter->XAt(b);
            return xA != xB ? xA < xB : a < b;
        }
        bool operator()(std::size_t edge, double x) const { return cutter->XAt(edge) < x; }
        bool operator()(double x, std::size_t edge) const { return x < cutter->XAt(edge); }
    };

    const Vec2& At(std::size_t corner) const { return m_corners[corner].at; }

    Kind KindOf(std::size_t corner) const {
        const Vec2& here = At(corner);
        const Vec2& prev = At(m_corners[corner].prev);
        const Vec2& next = At(m_corners[corner].next);
        const bool convex = Turn(prev, here, next) > 0;
        if (IsAbove(here, prev) && IsAbove(here, next))
            return convex ? Kind::kStart : Kind::kSplit;
        if (IsAbove(prev, here) && IsAbove(next, here))
            return convex ? Kind::kEnd : Kind::kMerge;
        return IsAbove(prev, here) ? Kind::kDown : Kind::kUp;
    }

    /// Where the edge from `edge` to its next corner crosses the sweep line; a level edge is met at the sweep point.
    double XAt(std::size_t edge) const {
        const Vec2& upper = At(edge);
        const Vec2& lower = At(m_corners[edge].next);
        if (upper.y == lower.y)
            return std::clamp(m_sweep.x, std::min(upper.x, lower.x), std::max(upper.x, lower.x));
        if (m_sweep.y >= upper.y)
            return upper.x;
        if (m_sweep.y <= lower.y)
            return lower.x;
        return upper.x + (m_sweep.y - upper.y) / (lower.y - upper.y) * (lower.x - upper.x);
    }

    void Insert(std::size_t corner) {
        m_helpers[corner] = corner;
        m_places[corner] = m_status.insert(corner).first;
    }

    bool IsMerge(std::size_t corner) const { return KindOf(corner) == Kind::kMerge; }

    void JoinIfMerge(std::size_t corner, std::size_t edge,
                     std::vector<std::pair<std::size_t, std::size_t>>& diagonals) {
        if (IsMerge(m_helpers[edge]))
            diagonals.emplace_back(corner, m_helpers[edge]);
    }

    std::optional<std::size_t> EdgeLeftOf(std::size_t corner) const {
        const auto right = m_status.lower_bound(At(corner).x);
        if (right == m_status.begin())
            return std::nullopt;
        return *std::prev(right);
    }

    bool JoinLeft(std::size_t corner, std::vector<std::pair<std::size_t, std::size_t>>& diagonals) {
        const auto left = EdgeLeftOf(corner);
        if (!left)
            return false;
        JoinIfMerge(corner, *left, diagonals);
        m_helpers[*left] = corner;
        return true;
    }

    const std::vector<Corner>& m_corners;
    std::vector<std::size_t> m_helpers;
    std::vector<std::set<std::size_t, LeftOf>::iterator> m_places;
    std::set<std::size_t, LeftOf> m_status;
    Vec2 m_sweep;
};

/// The pieces that the boundary and the diagonals enclose, each as its corners in order, the inside to the left.
std::vector<std::vector<std::size_t>> Pieces(const std::vector<Corner>& corners,
                                             const std::vector<std::pair<std::size_t, std::size_t>>& diagonals) {
    // Ways out of each corner: along the boundary first, then the diagonals.
    std::vector<std::vector<std::size_t>> out(corners.size());
    for (std::size_t corner = 0; corner < corners.size(); ++corner)
        out[corner].push_back(corners[corner].next);
    for (const auto& [a, b] : diagonals) {
        out[a].push_back(b);
        out[b].push_back(a);
    }
    const auto angle = [&](std::size_t from, std::size_t to) {
        return std::atan2(corners[to].at.y - corners[from].at.y, corners[to].at.x - corners[from].at.x);
    };
    // Coming in from `from`, the piece on the left goes on along the first way out turning clockwise.
    const auto following = [&](std::size_t from, std::size_t here) {
        const std::vector<std::size_t>& ways = out[here];
        if (ways.size() == 1)
            return ways.front();
        const double back = angle(here, from);
        std::size_t best = ways.front();
        double bestTurn = 3 * std::numbers::pi;
        for (const std::size_t way : ways) {
            double turn = back - angle(here, way);
            while (turn <= 0)
                turn += 2 * std::numbers::pi;
            if (way != from && turn < bestTurn) {
                bestTurn = turn;
                best = way;
            }
        }
        return best;
    };

    std::vector<std::vector<bool>> used(corners.size());
    for (std::size_t corner = 0; corner < corners.size(); ++corner)
        used[corner].assign(out[corner].size(), false);
    const auto take = [&](std::size_t from, std::size_t to) {
        const auto way = std::ranges::find(out[from], to) - out[from].begin();
        const bool fresh = !used[from][static_cast<std::size_t>(way)];
        used[from][static_cast<std::size_t>(way)] = true;
        return fresh;
    };

    std::vector<std::vector<std::size_t>> pieces;
    for (std::size_t start = 0; start < corners.size(); ++start) {
        for (std::size_t way = 0; way < out[start].size(); ++way) {
            const std::size_t first = out[start][way];
            if (!take(start, first))
                continue;
            std::vector<std::size_t>& piece = pieces.emplace_back(1, start);
            std::size_t from = start;
            std::size_t here = first;
            while (here != start && piece.size() <= corners.size()) {
                piece.push_back(here);
                const std::size_t to = following(from, here);
                take(here, to);
                from = here;
                here = to;
            }
        }
    }
    return pieces;
}

/// Triangles of one piece that each level line crosses at most twice, in one pass from top to bottom with a stack
/// of the corners that still wait for a triangle.
bool TriangulateMonotone(const std::vector<Corner>& corners, const std::vector<std::size_t>& piece,
                         std::vector<JtFan>& fans) {
    const auto at = [&](std::size_t corner) -> const Vec2& { return corners[corner].at; };
    const auto emit = [&](std::size_t a, std::size_t b, std::size_t c) {
        if (Turn(at(a), at(b), at(c)) < 0)
            std::swap(b, c);
        AddTriangleToFans(fans, {at(a), at(b), at(c)}, {corners[a].source, corners[b].source, corners[c].source});
    };
    const std::size_t n = piece.size();
    if (n < 3)
        return true;
    const std::size_t top = static_cast<std::size_t>(
        std::ranges::min_element(piece, [&](std::size_t a, std::size_t b) { return IsAbove(at(a), at(b)); }) -
        piece.begin());
    const std::size_t bottom = static_cast<std::size_t>(
        std::ranges::max_element(piece, [&](std::size_t a, std::size_t b) { return IsAbove(at(a), at(b)); }) -
        piece.begin());
    // Forwards from the top, inside to the left, runs down the left chain; both chains merge into one order.
    using Placed = std::pair<std::size_t, bool>;
    std::vector<Placed> leftChain;
    for (std::size_t i = (top + 1) % n;; i = (i + 1) % n) {
        leftChain.emplace_back(piece[i], true);
        if (i == bottom)
            break;
    }
    std::vector<Placed> rightChain;
    for (std::size_t i = (top + n - 1) % n; i != bottom; i = (i + n - 1) % n)
        rightChain.emplace_back(piece[i], false);
    const auto placedAbove = [&](const Placed& a, const Placed& b) { return IsAbove(at(a.first), at(b.first)); };
    std::vector<Placed> order{{piece[top], true}};
    std::ranges::merge(leftChain, rightChain, std::back_inserter(order), placedAbove);
    if (!std::ranges::is_sorted(order, placedAbove))
        return false;

    std::vector<std::pair<std::size_t, bool>> stack{order[0], order[1]};
    for (std::size_t j = 2; j + 1 < order.size(); ++j) {
        const auto [corner, onLeft] = order[j];
        if (onLeft != stack.back().second) {
            for (std::size_t i = 0; i + 1 < stack.size(); ++i)
                emit(corner, stack[i].first, stack[i + 1].first);
            stack = {order[j - 1], order[j]};
        } else {
            auto last = stack.back();
            stack.pop_back();
            while (!stack.empty()) {
                const std::size_t above = stack.back().first;
                const double turn =
                    onLeft ? Turn(at(above), at(last.first), at(corner)) : Turn(at(corner), at(last.first), at(above));
                if (turn <= 0)
                    break;
                emit(corner, last.first, above);
                last = stack.back();
                stack.pop_back();
            }
            stack.push_back(last);
            stack.push_back(order[j]);
        }
    }
    const std::size_t last = order.back().first;
    for (std::size_t i = 0; i + 1 < stack.size(); ++i)
        emit(last, stack[i].first, stack[i + 1].first);
    return true;
}

} // namespace

void AddTriangleToFans(std::vector<JtFan>& fans, const std::array<Vec2, 3>& at,
                       const std::array<JtLoopVertex, 3>& source) {
    if (Turn(at[0], at[1], at[2]) <= 0)
        return;
    if (!fans.empty() && fans.back().front() == source[0] && fans.back().back() == source[1])
        fans.back().push_back(source[2]);
    else
        fans.push_back({source[0], source[1], source[2]});
}

std::optional<std::vector<JtFan>> DivideValidLoops(const std::vector<FlatLoop>& loops) {
    const std::vector<Corner> corners = MakeCorners(loops);
    std::vector<std::pair<std::size_t, std::size_t>> diagonals;
    if (!MonotoneCutter(corners).Cut(diagonals))
        return std::nullopt;
    std::vector<JtFan> fans;
    for (const std::vector<std::size_t>& piece : Pieces(corners, diagonals)) {
        if (piece.size() > corners.size() || !TriangulateMonotone(corners, piece, fans))
            return std::nullopt;
    }
    return fans;
}

} // namespace jtns
