#pragma once

#include "FlatLoop.h"

#include <vector>

namespace jtns {

/// g_IsValidLoops for loops already flattened; n log n for n points.
bool AreValidFlatLoops(std::vector<FlatLoop> loops);

} // namespace jtns
