#pragma once

#include "../PocFormat.h"

#include <cstdint>

namespace wql::detail {

/// What decides the shape of a cloud's tree.
struct TreeRules {
    /// A leaf's occupancy cells, an eighth of its edge, must stay within the 650 mm that picking can hit.
    static constexpr double kMaxLeafEdge = 5200;

    double unit = 1; ///< The length in mm that cubes are measured in.
    std::uint32_t leafCapacity = 0;

    bool MustSplit(const Cube& cube, std::uint64_t pointNum) const {
        const double edge = cube.edge * unit;
        return (pointNum > 0 && edge > kMaxLeafEdge) || (pointNum > leafCapacity && edge > kUnsplittableEdge);
    }
};

} // namespace wql::detail
