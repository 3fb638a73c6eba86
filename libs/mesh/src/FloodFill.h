#pragma once

#include "jtns/JtOctree.h"

#include <span>

namespace jtns {

/// Marks the unclassified leaves that are connected through faces to the space around the root as outside, and the
/// rest as inside. Linear in the number of cells.
void FloodFromOutside(std::span<JtOctreeCell> cells);

} // namespace jtns
