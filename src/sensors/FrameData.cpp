/*
 * Turns a frame's points into rows for object detection, and works out for each laser how wide a
 * band of elevation it covers. The two functions share no state.
 */
#include "ovbase/sensors/FrameData.h"

#include "ovbase/sensors/OvmDynamicSensorPacketAnalyzerInterface.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

namespace ovbase {

void OvmDynamicSensorInternal::FrameData::GetDetectObjectsInputArray(std::vector<std::vector<float>>& input) const {
    constexpr float kMetresPerMillimetre = 0.001f;
    constexpr float kUnknownIntensity = 0.5f;
    const std::size_t count = GetPointCount();
    // An intensity array of another length can't be matched to the points, so every point then
    // gets the middle value 0.5.
    const bool hasIntensity = m_intensity.size() == count;
    input.clear();
    input.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        input.push_back({m_points[3 * i] * kMetresPerMillimetre, m_points[3 * i + 1] * kMetresPerMillimetre,
                         m_points[3 * i + 2] * kMetresPerMillimetre,
                         hasIntensity ? m_intensity[i] : kUnknownIntensity});
    }
}

// Each laser's width is half the gap between its two neighbours in elevation, or the whole gap at
// either end. Elevations 0.1, 0 and -0.2 give widths 0.1, 0.15 and 0.2. The magnification is the
// sine of the polar angle; table entries without an elevation stay 0.
void OvmDynamicSensorInternal::OvmDynamicSensorPacketAnalyzerInterface::CalcLaserBands(
    const std::vector<double>& elevations, LaserTable& width, LaserTable& magnification) {
    width.fill(0.0);
    magnification.fill(0.0);
    const std::size_t count = std::min(elevations.size(), FrameData::kLaserCount);
    std::vector<double> polar(count);
    for (std::size_t i = 0; i < count; ++i)
        polar[i] = std::numbers::pi / 2 - elevations[i];
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::ranges::stable_sort(order, {}, [&](std::size_t i) { return polar[i]; });
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t laser = order[k];
        magnification[laser] = std::sin(polar[laser]);
        if (count == 1)
            width[laser] = 0.0;
        else if (k == 0)
            width[laser] = polar[order[1]] - polar[laser];
        else if (k + 1 == count)
            width[laser] = polar[laser] - polar[order[k - 1]];
        else
            width[laser] = (polar[order[k + 1]] - polar[order[k - 1]]) / 2;
    }
}

} // namespace ovbase
