#pragma once

namespace ovbase {

/// The logistic contrast curves of intensity colouring: 16 gains, 256 levels.
constexpr int kContrastCoefficientNum = 16;
constexpr int kIntensityLevelNum = 256;

/// 255 / (exp(-(level - 127) * gain) + 1).
double ContrastValue(int level, int coefficient);
/// The same divided by 255, as the programs read it.
const float* ContrastRow(int coefficient);

} // namespace ovbase
