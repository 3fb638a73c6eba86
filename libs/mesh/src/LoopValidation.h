#pragma once

#include "FlatLoop.h"

#include <vector>

namespace jtns {

/// Points nearer than a billionth of the face's size are one.
bool Coincide(const Vec2& a, const Vec2& b);

/// g_IsValidLoops for loops already flattened; n log n for n points.
bool AreValidFlatLoops(std::vector<FlatLoop> loops);

} // namespace jtns
