/*
 * Answers which reference models are shown, keeps the table of line widths and turns numbers into
 * repeatable colours. The colour functions build on each other: Float2ToRGB folds two values into
 * one, FloatToRGB makes that an integer and mixes in a strong hue, and LongToRGB supplies the base
 * colour.
 */
#include "ovbase/draw/OvvDisplaySettings.h"

#include "ovbase/model/OvmRefModel.h"

#include <cmath>

namespace ovbase {

bool OvvDisplaySettings::IsDrawRefModel(const OvmRefModel* model) const {
    if (!model || !model->IsShow())
        return false;
    if (!model->IsPolygonTypeRefModel())
        return IsShowRefModel();
    return model->IsGroundPolygon() ? IsShowGroundPolygon() : IsShowPolygon();
}

void OvvDisplaySettings::SetTableLineWeight(LineWeight weight, int width) {
    if (weight < LineWeight::Normal || weight > LineWeight::Thickest)
        return;
    // The names are references into m_lineWeights, so the assignments below write the table
    // itself. Widths 4, 8 and 12 for normal, thick and thickest give 2, 6 and 10 for the derived
    // ones.
    auto& [normal, thick, thickest, thin, normalToThick, thickToThickest] = m_lineWeights;
    m_lineWeights[static_cast<std::size_t>(weight)] = width;
    thin = normal / 2;
    // Added in 64 bits, since two large widths could overflow an int.
    normalToThick = static_cast<int>((std::int64_t{normal} + thick) / 2);
    thickToThickest = static_cast<int>((std::int64_t{thick} + thickest) / 2);
}

int OvvDisplaySettings::GetTableLineWeight(LineWeight weight) const {
    // A negative weight becomes a huge index here, so the one comparison below rejects both ends.
    const auto index = static_cast<std::size_t>(weight);
    return index < m_lineWeights.size() ? m_lineWeights[index] : 0;
}

void OvvDisplaySettings::LongToRGB(std::int32_t key, float& r, float& g, float& b) {
    const auto channel = [key](std::uint32_t factor) {
        // Multiplied unsigned, where overflow wraps instead of being undefined. Key 10 gives 230,
        // 370 % 256 = 114 and 530 % 256 = 18 for the three factors.
        const auto wrapped = static_cast<std::int32_t>(static_cast<std::uint32_t>(key) * factor);
        return static_cast<float>(wrapped % 256) * (1.0f / 255);
    };
    r = channel(23);
    g = channel(37);
    b = channel(53);
}

void OvvDisplaySettings::FloatToRGB(float key, float& r, float& g, float& b) {
    constexpr float kHues[6][3] = {{0, 1, 1}, {1, 0, 1}, {1, 1, 0}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
    const float scaled = key * 123.4f;
    // Casting a float outside the int range is undefined, so such keys, and NaN, which fails the
    // comparison, all become INT32_MIN.
    const std::int32_t number = std::abs(scaled) < 0x1p31f ? static_cast<std::int32_t>(scaled) : INT32_MIN;
    // Negative remainders share the last hue. Key 1 gives 123, and 123 % 6 = 3 picks blue.
    const auto& hue = kHues[number % 6 < 0 ? 5 : number % 6];

    LongToRGB(number, r, g, b);
    r = 0.4f * r + 0.6f * hue[0];
    g = 0.4f * g + 0.6f * hue[1];
    b = 0.4f * b + 0.6f * hue[2];
}

void OvvDisplaySettings::Float2ToRGB(float first, float second, float& r, float& g, float& b) {
    // Rounding to tenths lets nearly equal values share a colour, and taking the smaller first
    // makes the order of the pair irrelevant. For 1 and 2 the tenths are 10 and 20, so the key is
    // 1.0 + 4.68 = 5.68.
    const auto tenths = [](float value) { return std::floor(value * 10 + 0.4567f); };
    FloatToRGB(tenths(std::min(first, second)) * 0.1f + tenths(std::max(first, second)) * 0.234f, r, g, b);
}

} // namespace ovbase
