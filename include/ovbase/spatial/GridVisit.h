#pragma once

#include <utility>

namespace ovbase {

/// How a cell of a tile grid lies to the region that a visit is after.
enum class GridVisitCheckResult : int {
    kOutside = 0, ///< Neither the cell's tile nor anything finer is visited.
    kPartly = 1,
    kInside = 2, ///< With kFinerElseTile, the finer cells inherit the answer and are not tested.
};

/// Which tiles a visit wants of a cell that is not outside.
enum class GridVisitAccessRequest : int {
    kFinerOnly = 0,
    kTileThenFiner = 1,
    kTileOnly = 2,
    kFinerElseTile = 3, ///< The cell's own tile only when no finer one was accessed.
};

using GridCellAnswer = std::pair<GridVisitCheckResult, GridVisitAccessRequest>;

} // namespace ovbase
