#pragma once

#include "FlatLoop.h"

#include <array>
#include <optional>
#include <vector>

namespace jtns {

/// Covers valid loops (AreValidFlatLoops) with triangles, joined into fans where they follow each other; n log n for
/// n points. Empty when the sweep finds them less valid than they were checked to be.
std::optional<std::vector<JtFan>> DivideValidLoops(const std::vector<FlatLoop>& loops);

/// Appends the triangle to the last fan where it goes on from it, else as a fan of its own. A triangle that does not
/// turn counter-clockwise is left out.
void AddTriangleToFans(std::vector<JtFan>& fans, const std::array<Vec2, 3>& at,
                       const std::array<JtLoopVertex, 3>& source);

} // namespace jtns
