#pragma once

#include "../PocFormat.h"

#include <cmath>
#include <cstdint>

namespace wql::detail {

/// Dividing by a power of two is exact, so multiplying by its reciprocal gives the same bits without a division.
inline bool IsPowerOfTwo(double value) {
    int exponent = 0;
    return value > 0 && std::frexp(value, &exponent) == 0.5;
}

/// What decides the shape of a cloud's tree.
struct TreeRules {
    /// A leaf's occupancy cells, an eighth of its edge, must stay within the 650 mm that picking can hit.
    static constexpr double kMaxLeafEdge = 5200;

    double unit = 1; ///< The length in mm that cubes are measured in.
    std::uint32_t leafCapacity = 0;
    /// Set from `unit` when the rules are made.
    double exactReciprocal = IsPowerOfTwo(unit) ? 1 / unit : 0;

    /// `mm` in units, with the same rounding wherever it is asked.
    double InUnits(double mm) const { return exactReciprocal != 0 ? mm * exactReciprocal : mm / unit; }

    bool MustSplit(const Cube& cube, std::uint64_t pointNum) const {
        const double edge = cube.edge * unit;
        return (pointNum > 0 && edge > kMaxLeafEdge) || (pointNum > leafCapacity && edge > kUnsplittableEdge);
    }
};

} // namespace wql::detail
