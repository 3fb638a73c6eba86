#pragma once

#include "Grid.h"
#include "Rows.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace wql::detail {

/// The points of one node, from coarse to fine.
struct LevelOrder {
    std::vector<std::uint32_t> rows;
    /// The first `levels[g]` rows are one from each occupied cell of the grid with 2^g cells a side. A cell keeps the
    /// point that a coarser level chose in it; any other gives the point nearest its centre.
    std::array<std::uint32_t, kFinestLevel + 1> levels{};
    /// The occupied cells of level 3, as WqmGpMospt gives them.
    std::array<std::uint64_t, 8> occupancy{};
};

/// Orders the `members` of `rows`, at least one and all in `cube`. Ties are broken by the rows' bytes, so the order in
/// which the points come makes no difference.
LevelOrder OrderByLevel(const Rows& rows, std::span<const std::uint32_t> members, const Cube& cube, double unit);

} // namespace wql::detail
