/*
 * Tabulates one logistic curve per gain on the first lookup, scaled to 255 in double and to 1 in
 * float, and from then on answers by plain indexing. The coefficient must be 0 to 15 and the level
 * 0 to 255, as neither is checked.
 */
#include "draw/pointcloud/ContrastTable.h"

#include <array>
#include <cmath>

namespace ovbase {
namespace {

constexpr double kGains[kContrastCoefficientNum] = {1, 1.5, 2, 2.5, 3, 3.5, 4, 5, 6, 8, 10, 15, 20, 30, 50, 100};

struct Tables {
    std::array<std::array<double, kIntensityLevelNum>, kContrastCoefficientNum> bytes;
    std::array<std::array<float, kIntensityLevelNum>, kContrastCoefficientNum> unit;

    Tables() {
        for (int k = 0; k < kContrastCoefficientNum; ++k) {
            for (int level = 0; level < kIntensityLevelNum; ++level) {
                // Level 127 gives 0.5 at every gain; at gain 1, level 255 gives 1 / (exp(-128 /
                // 255) + 1), about 0.62.
                const double logistic = 1 / (std::exp(-(level - 127) * kGains[k] / 255) + 1);
                bytes[k][level] = 255 * logistic;
                unit[k][level] = static_cast<float>(logistic);
            }
        }
    }
};

/// Filled completely before the first view reads a row.
const Tables& The() {
    static const Tables tables;
    return tables;
}

} // namespace

double ContrastValue(int level, int coefficient) {
    return The().bytes[coefficient][level];
}

const float* ContrastRow(int coefficient) {
    return The().unit[coefficient].data();
}

} // namespace ovbase
