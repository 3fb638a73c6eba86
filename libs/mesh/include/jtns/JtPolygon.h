#pragma once

#include "jtns/JtVector.h"

#include <cstddef>
#include <vector>

// Flat faces in space. The first loop of a face is its outline and the others are holes; either winding will do.
// Everything is judged as seen along the normal, which may have any length. For a zero normal the outline's is used.

namespace jtns {

/// A closed line; the first point need not be repeated at the end.
using JtLoop = std::vector<JtRealDef<double>>;

struct JtLoopVertex {
    std::size_t loop = 0;
    std::size_t point = 0;

    bool operator==(const JtLoopVertex&) const = default;
};

/// Three or more vertices to be drawn as a triangle fan from the first, counter-clockwise about the normal.
using JtFan = std::vector<JtLoopVertex>;

/// Covers the face with fans. Safe on any input: there are no fans for a face without area or with a coordinate that
/// is not finite, and where edges cross, the cover is approximate, as a near vertex must stand in for the crossing.
/// A face of more than 64 points gets fans only when g_IsValidLoops holds for it, as dividing costs more than the
/// crossings, which grow with the square of the points (1,000 scattered points took over a second). A valid face
/// costs n log n for n points.
std::vector<JtFan> g_DivideToSemiConvexPolygon(const float normal[3], const std::vector<JtLoop>& loops);

/// True when every loop has an area, no loop crosses or touches itself or another, and every hole lies inside the
/// outline and outside the other holes. Costs n log n for n points.
bool g_IsValidLoops(const float normal[3], const std::vector<JtLoop>& loops);

/// Gives those of `points` that are corners of their hull, counter-clockwise from the one that comes first in `points`.
/// False, with `hull` unchanged, when they span no area.
bool g_ConstructConvexHull(const JtRealDef<double>& pointOnPlane, const float normal[3], const JtLoop& points,
                           JtLoop& hull);

} // namespace jtns
