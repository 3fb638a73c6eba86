/*
 * Keeps a flat face as an outline loop followed by hole loops, with one connection record per
 * edge, and derives from them the area, the convex hull and the arrays for drawing. The derived
 * values are caches filled by const methods and guarded by flags. Changes to the loops go through
 * OnChangedOutline or OnChangedShape; RecalcDrawPointArray later rebuilds the fans and outlines.
 * Drawing needs as many records as points in each loop, which IsDrawable checks first. A separate
 * search finds the direction of the smallest rectangle round a hull.
 */
#include "ovbase/primitives/OvmPrimitiveElementPlane.h"

#include "jtns/JtPolygon.h"
#include "ovbase/foundation/OvuLog.h"
#include "primitives/Boxes.h"
#include "primitives/Float3.h"

#include <fmt/format.h>

#include <array>
#include <limits>

namespace ovbase {
namespace {

using ConnectionEdge = OvmPrimitiveElementPlaneData::ConnectionEdge;
using ConnectionEdgeList = OvmPrimitiveElementPlaneData::ConnectionEdgeList;
using Loop = OvmPrimitiveElementPlaneData::Loop;

// Marks an edge without a connection, and is what GetConnectionEdge reports for an index out of
// range.
constexpr std::int32_t kNone = -1;

/// A record shorter than three values stands for no connection.
std::int32_t FirstValue(const ConnectionEdge& record) {
    return record.size() >= 3 ? record[0] : kNone;
}

bool IsConnected(const ConnectionEdge& record) {
    return FirstValue(record) >= 0;
}

ConnectionEdgeList FreeEdges(const Loop& loop) {
    return ConnectionEdgeList(loop.size(), ConnectionEdge{kNone, kNone, kNone});
}

jtns::JtRealDef<double> ToJt(const OvbVector3& v) {
    return {v.x(), v.y(), v.z()};
}

// The origin is subtracted in double precision, before the points are narrowed to float for
// drawing.
jtns::JtLoop ToJtLoop(const Loop& loop, const OvbCoord3& origin = {}) {
    jtns::JtLoop points;
    points.reserve(loop.size());
    for (const OvbCoord3& point : loop)
        points.push_back(ToJt(point - origin));
    return points;
}

void AddPoint(OvmDrawArray& array, const OvbVector3& point) {
    array.insert(array.end(),
                 {static_cast<float>(point.x()), static_cast<float>(point.y()), static_cast<float>(point.z())});
}

/// The loop's outline, cut where an edge's state changes, into the polylines of connected and of free edges.
/// Runs do not join across the loop's first point.
void AddOutlines(const Loop& loop, const ConnectionEdgeList& records, const OvbCoord3& origin, OvmDrawArrayList& free,
                 OvmDrawArrayList& connected) {
    const std::size_t n = loop.size();
    OvmDrawArray line;
    AddPoint(line, loop[0] - origin);
    for (std::size_t k = 0; k < n; ++k) {
        const bool state = IsConnected(records[k]);
        if (k > 0 && state != IsConnected(records[k - 1])) {
            (state ? free : connected).push_back(std::move(line));
            line.clear();
            AddPoint(line, loop[k] - origin);
        }
        AddPoint(line, loop[(k + 1) % n] - origin);
    }
    (IsConnected(records[n - 1]) ? connected : free).push_back(std::move(line));
}

} // namespace

bool OvmPrimitiveElementPlaneData::UpdateRoughMMBox() const {
    if (m_loops.empty() || m_loops[0].empty())
        return false;
    // Starts from a real point, so that the box is not stretched to some default position. The
    // outline alone is enough, as holes lie inside it.
    OvbBox box(m_loops[0][0], m_loops[0][0]);
    for (const OvbCoord3& point : m_loops[0])
        box += OvbBox(point, point);
    return StoreRoughMMBox(box);
}

void OvmPrimitiveElementPlaneData::OnChangedOutline() {
    InvalidateTextureLayout();
    OnChangedShape();
}

// Leaves the connection records alone. If the number of loops or points changes, IsDrawable
// refuses the plane until the records match again.
void OvmPrimitiveElementPlaneData::ModifyAllPointArray(const LoopArray& loops) {
    m_loops = loops;
    OnChangedOutline();
}

bool OvmPrimitiveElementPlaneData::ModifyPointArray(int loop, const Loop& points) {
    if (loop < 0 || loop >= GetLoopNum())
        return false;
    m_loops[loop] = points;
    OnChangedOutline();
    return true;
}

bool OvmPrimitiveElementPlaneData::GetPointArray(int loop, Loop& points) const {
    if (loop < 0 || loop >= GetLoopNum())
        return false;
    points = m_loops[loop];
    return true;
}

int OvmPrimitiveElementPlaneData::GetPointNum(int loop) const {
    return loop < 0 || loop >= GetLoopNum() ? 0 : static_cast<int>(m_loops[loop].size());
}

void OvmPrimitiveElementPlaneData::SetOuterPointArrayWithNoConnectionEdge(const Loop& points) {
    SetAllPointArrayWithNoConnectionEdge({points});
}

void OvmPrimitiveElementPlaneData::SetAllPointArrayWithNoConnectionEdge(const LoopArray& loops) {
    // Fills an empty plane only; one that already has loops or records is left unchanged without
    // notice.
    if (!m_loops.empty() || !m_connections.empty())
        return;
    m_loops = loops;
    for (const Loop& loop : m_loops)
        m_connections.push_back(FreeEdges(loop));
    OnChangedOutline();
}

bool OvmPrimitiveElementPlaneData::AddInnerPointArrayWithNoConnectionEdge(const Loop& points, bool validate) {
    // Loops and records are matched by index, so a new pair can be appended only while both lists
    // are equally long.
    if (m_loops.empty() || m_loops.size() != m_connections.size())
        return false;
    if (validate) {
        std::vector<jtns::JtLoop> loops;
        for (const Loop& loop : m_loops)
            loops.push_back(ToJtLoop(loop));
        // The new loop is tested together with those already held, before anything is stored, so a
        // refusal leaves the plane unchanged.
        loops.push_back(ToJtLoop(points));
        if (!jtns::g_IsValidLoops(Float3(m_normal).xyz, loops))
            return false;
    }
    m_loops.push_back(points);
    m_connections.push_back(FreeEdges(points));
    // Unlike the setters that replace the outline, this does not invalidate the texture layout.
    OnChangedShape();
    return true;
}

bool OvmPrimitiveElementPlaneData::GetRefPointAndNormal(double point[3], float normal[3]) const {
    if (m_loops.empty() || m_loops[0].size() <= 2)
        return false;
    m_loops[0][0].GetComponents(point);
    Float3(m_normal).CopyTo(normal);
    return true;
}

// Only the records change here. Outlines already built keep their split into free and connected
// edges until RecalcDrawPointArray rebuilds them; the same holds for SetConnectionEdge.
bool OvmPrimitiveElementPlaneData::ModifyConnectionEdgeArray(int loop, const ConnectionEdgeList& records) {
    if (loop < 0 || loop >= static_cast<int>(m_connections.size()))
        return false;
    m_connections[loop] = records;
    return true;
}

void OvmPrimitiveElementPlaneData::SetConnectionEdge(int loop, int edge, std::int32_t a, std::int32_t b,
                                                     std::int32_t c) {
    if (loop < 0 || loop >= static_cast<int>(m_connections.size()) || edge < 0 ||
        edge >= static_cast<int>(m_connections[loop].size()) || m_connections[loop][edge].size() < 3)
        return;
    ConnectionEdge& record = m_connections[loop][edge];
    record[0] = a;
    record[1] = b;
    record[2] = c;
}

void OvmPrimitiveElementPlaneData::GetConnectionEdge(int loop, int edge, std::int32_t& a, std::int32_t& b,
                                                     std::int32_t& c) const {
    // Set before the checks, so the caller gets -1 three times for a bad index or a short record.
    a = b = c = kNone;
    if (loop < 0 || loop >= static_cast<int>(m_connections.size()) || edge < 0 ||
        edge >= static_cast<int>(m_connections[loop].size()) || m_connections[loop][edge].size() < 3)
        return;
    const ConnectionEdge& record = m_connections[loop][edge];
    a = record[0];
    b = record[1];
    c = record[2];
}

bool OvmPrimitiveElementPlaneData::IsExistConnection() const {
    for (const ConnectionEdgeList& records : m_connections) {
        // Compares with -1 itself, whereas IsConnected, which sorts the outlines, tests for a
        // value of 0 or more.
        if (std::ranges::any_of(records, [](const ConnectionEdge& record) { return FirstValue(record) != kNone; }))
            return true;
    }
    return false;
}

bool OvmPrimitiveElementPlaneData::IsLoopFree(int loop) const {
    if (loop < 0 || loop >= static_cast<int>(m_connections.size()))
        return false;
    return std::ranges::all_of(m_connections[loop],
                               [](const ConnectionEdge& record) { return FirstValue(record) == kNone; });
}

// Fans from each loop's first point; the sums are vectors, so that holes wound against the outline subtract.
bool OvmPrimitiveElementPlaneData::GetArea(float& total, float& outer) const {
    if (!m_validArea) {
        if (m_loops.empty())
            return false;
        Float3 totalSum;
        Float3 outerSum;
        for (std::size_t i = 0; i < m_loops.size(); ++i) {
            const Loop& loop = m_loops[i];
            if (loop.size() <= 2)
                continue;
            for (std::size_t j = 1; j + 1 < loop.size(); ++j) {
                // Differences from the loop's own first point keep the floats small even far from
                // the origin. A 4 by 3 outline gives two products of length 12, so its area is 0.5
                // * 24 = 12; a 1 by 1 hole wound the other way takes 2 off the sum, and the total
                // becomes 11.
                const Float3 product = Cross(Float3(loop[j] - loop[0]), Float3(loop[j + 1] - loop[0]));
                totalSum = totalSum + product;
                if (i == 0)
                    outerSum = outerSum + product;
            }
            // Rewritten after each loop that counts, so the last one leaves the full sums.
            m_outerArea = 0.5F * Length(outerSum);
            m_totalArea = 0.5F * Length(totalSum);
            m_validArea = true;
        }
    }
    total = m_totalArea;
    outer = m_outerArea;
    return true;
}

// Returns a reference to the cache, whose contents change when the hull is next worked out.
const Loop& OvmPrimitiveElementPlaneData::GetConvexHullArray() const {
    if (m_validHull || m_loops.empty())
        return m_hull;
    const Loop& outline = m_loops[0];
    jtns::JtLoop hull;
    if (outline.size() >= 3 &&
        jtns::g_ConstructConvexHull(ToJt(outline[0] - OvbCoord3()), Float3(m_normal).xyz, ToJtLoop(outline), hull)) {
        m_hull.clear();
        for (const auto& point : hull)
            m_hull.emplace_back(point[0], point[1], point[2]);
    } else {
        // With fewer than three points, or when no hull can be constructed, the outline itself
        // serves as the hull. It is marked valid as well, so the attempt is not repeated on each
        // call.
        m_hull = outline;
    }
    m_validHull = true;
    return m_hull;
}

namespace {

using Loop = OvmPrimitiveElementPlaneData::Loop;

/// Along the edge that ends at `corner`, and across it in the plane.
std::array<OvbVector3, 2> EdgeFrame(const Loop& hull, std::size_t corner, const OvbVector3& normal) {
    // Adding the size before subtracting keeps the unsigned index from wrapping. In a loop of 4
    // points, corner 0 takes the edge from point 3 to point 0.
    const OvbVector3 edge = (hull[corner] - hull[(corner + hull.size() - 1) % hull.size()]).Normalize();
    return {edge, (normal * edge).Normalize()};
}

double Along(const OvbCoord3& point, const OvbVector3& direction) {
    return (point - OvbCoord3()) % direction;
}

/// Every corner turns the same way about the normal and the loop goes round once.
bool IsStrictlyConvex(const Loop& hull, const OvbVector3& normal) {
    // Needs at least three points, which the caller ensures. If the first three lie in a line, the
    // sign is 0 and the loop counts as not strictly convex.
    const std::size_t n = hull.size();
    const auto turn = [&](const OvbCoord3& a, const OvbCoord3& b, const OvbCoord3& c) {
        return ((b - a) * (c - b)) % normal;
    };
    const double first = turn(hull[0], hull[1], hull[2]);
    const int sign = first > 0 ? 1 : first < 0 ? -1 : 0;
    for (std::size_t i = 0; sign != 0 && i < n; ++i) {
        const bool corner = turn(hull[i], hull[(i + 1) % n], hull[(i + 2) % n]) * sign > 0;
        // Turning the same way at every corner is not enough: a five-pointed star does so too, but
        // goes round twice. The triangles fanned from point 0 catch it, because one of them is
        // wound the other way. The first and last index are skipped, as they form no triangle with
        // point 0.
        const bool fan = i == 0 || i + 1 >= n || turn(hull[0], hull[i], hull[i + 1]) * sign > 0;
        if (!corner || !fan)
            return false;
    }
    return sign != 0;
}

/// The rectangle along each edge, found from the points farthest out in its four directions. On a strictly convex
/// loop each of them only moves on along the loop as the edges turn, so all edges together cost a few rounds of the
/// loop instead of one round for every edge.
class RotatingRectangle {
public:
    // Keeps a reference, so the loop must outlive this object.
    explicit RotatingRectangle(const Loop& hull) : m_hull(hull) {}

    /// Of the rectangle whose side lies along the edge that ends at `corner`; called for the corners in order.
    double Area(std::size_t corner, const OvbVector3& edge, const OvbVector3& side) {
        const OvbVector3 directions[4] = {side, -side, edge, -edge};
        double reach[4] = {};
        for (std::size_t k = 0; k < 4; ++k) {
            std::size_t& farthest = m_farthest[k];
            const auto value = [&](std::size_t i) { return Along(m_hull[i], directions[k]); };
            // The first corner searches the whole loop. Later ones continue from the index kept in
            // m_farthest, which is why the corners must come in order.
            if (corner == 0) {
                for (std::size_t i = 1; i < m_hull.size(); ++i)
                    farthest = value(i) > value(farthest) ? i : farthest;
            } else {
                // The >= also steps past points at equal distance, which could otherwise stop the
                // walk too early. The step limit ends it if every value compares equal.
                for (std::size_t steps = 0;
                     steps < m_hull.size() && value((farthest + 1) % m_hull.size()) >= value(farthest); ++steps)
                    farthest = (farthest + 1) % m_hull.size();
            }
            reach[k] = value(farthest);
        }
        // Opposite reaches add up to an extent. Points lying from 2 to 5 along `side` give reaches
        // of 5 and -2, so the extent is 3.
        return (reach[0] + reach[1]) * (reach[2] + reach[3]);
    }

private:
    const Loop& m_hull;
    std::size_t m_farthest[4] = {};
};

/// Every point against every edge, for a loop that is not strictly convex.
double AreaOverEveryPoint(const Loop& hull, const OvbVector3& edge, const OvbVector3& side) {
    // The inverted limits let the first point set both ends of each range. Row 0 is measured along
    // `side`, row 1 along `edge`.
    double range[2][2] = {{std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest()},
                          {std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest()}};
    for (const OvbCoord3& point : hull) {
        for (const auto& [axis, along] : {std::pair{0, Along(point, side)}, std::pair{1, Along(point, edge)}}) {
            range[axis][0] = std::min(range[axis][0], along);
            range[axis][1] = std::max(range[axis][1], along);
        }
    }
    return (range[0][1] - range[0][0]) * (range[1][1] - range[1][0]);
}

} // namespace

// Rotating the rectangle through each hull edge finds the smallest one, since one of its sides lies on an edge.
OvbVector3 OvmPrimitiveElementPlaneData::CalcMinimumAreaRectangleDirection(const Loop& hull, const OvbVector3& normal) {
    const std::size_t n = hull.size();
    // No rectangle can be formed from fewer than three points: none or one give a default vector,
    // two give the direction of the line between them.
    if (n < 2)
        return {};
    if (n == 2)
        return (hull[1] - hull[0]).Normalize();
    const bool convex = IsStrictlyConvex(hull, normal);
    RotatingRectangle rotating(hull);
    double bestArea = std::numeric_limits<double>::max();
    OvbVector3 best;
    for (std::size_t i = 0; i < n; ++i) {
        const auto [edge, side] = EdgeFrame(hull, i, normal);
        const double area = convex ? rotating.Area(i, edge, side) : AreaOverEveryPoint(hull, edge, side);
        // Of equal areas the first wins. For the corners (0, 0), (4, 0), (4, 2), (0, 2) every edge
        // gives 8, so the result is that of corner 0, the direction (0, -1) from the last point to
        // the first.
        if (area < bestArea) {
            bestArea = area;
            best = edge;
        }
    }
    return best;
}

// RecalcDrawPointArray relies on this before it reads the outline's first point and indexes the
// records by loop and edge.
bool OvmPrimitiveElementPlaneData::IsDrawable() const {
    if (m_loops.empty() || m_loops.size() != m_connections.size() || m_loops[0].size() <= 2)
        return false;
    for (std::size_t i = 0; i < m_loops.size(); ++i) {
        if (m_loops[i].size() != m_connections[i].size())
            return false;
    }
    return true;
}

void OvmPrimitiveElementPlaneData::RecalcDrawPointArray(bool force, bool relative) const {
    // Empty fans never count as current, so a plane that could not be divided is tried again on
    // each call.
    const bool current = !force && IsValidVertexNormal() && !m_fans.points.empty() && !m_fans.normals.empty() &&
                         !(m_freeOutlines.empty() && m_connectedOutlines.empty()) && relative == m_relative;
    if (current || !IsDrawable())
        return;

    // Relative coordinates are measured from the outline's first point, which keeps them small
    // enough for float; m_drawOrigin records the offset.
    const OvbCoord3 origin = relative ? m_loops[0][0] : OvbCoord3();
    std::vector<jtns::JtLoop> loops;
    for (const Loop& loop : m_loops)
        loops.push_back(ToJtLoop(loop, origin));
    const Float3 normal(m_normal);
    m_fans = {};
    m_fanTextureCoords.clear();
    // A fan names its vertices by loop and point, so one fan can take points from the outline and
    // from holes. Each vertex gets the same plane normal.
    for (const jtns::JtFan& fan : jtns::g_DivideToSemiConvexPolygon(normal.xyz, loops)) {
        OvmDrawArray& points = m_fans.points.emplace_back();
        OvmDrawArray& normals = m_fans.normals.emplace_back();
        for (const jtns::JtLoopVertex& vertex : fan) {
            const auto& point = loops[vertex.loop][vertex.point];
            points.insert(points.end(),
                          {static_cast<float>(point[0]), static_cast<float>(point[1]), static_cast<float>(point[2])});
            normals.insert(normals.end(), normal.xyz, normal.xyz + 3);
        }
    }

    // m_undividable limits the warning to the first of several failed attempts in a row. A
    // successful division resets it, so a later failure is logged again.
    if (m_fans.points.empty() && !m_undividable)
        LogWarning(fmt::format("the loops of a plane, {} with {} points in the outline, cross or touch or have no "
                               "area, so it is drawn without its face",
                               m_loops.size(), m_loops[0].size()));
    m_undividable = m_fans.points.empty();

    m_freeOutlines.clear();
    m_connectedOutlines.clear();
    // Runs even when there are no fans, so a plane without a drawable face still shows its edges.
    // Loops of one or two points are left out.
    for (std::size_t i = 0; i < m_loops.size(); ++i) {
        if (m_loops[i].size() > 2)
            AddOutlines(m_loops[i], m_connections[i], origin, m_freeOutlines, m_connectedOutlines);
    }

    m_drawOrigin = origin;
    if (m_validLayout) {
        if (!BuildTextureArrays(origin)) {
            InvalidateVertexNormal(); // so that the next call tries again
            return;
        }
        OnChangedDetailTextureShape();
    }
    // Recorded last, after the texture arrays have succeeded, so that the early return above
    // cannot leave half-built arrays marked as current. The hull and the area are dropped too and
    // are worked out again when next asked for.
    m_relative = relative;
    m_validHull = false;
    m_validArea = false;
    SetValidVertexNormal(true);
}

} // namespace ovbase
