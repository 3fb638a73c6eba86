#include "model/SurfaceSampler.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace ovbase {
namespace {

/// 0 to 1, both included. From the process-wide generator, so that the host's `srand` seeds it.
double RandomFraction() {
    constexpr int kLargestDraw = 0x7fff;
    return static_cast<double>(std::rand() & kLargestDraw) / kLargestDraw;
}

} // namespace

SurfaceSampler::SurfaceSampler(std::vector<Triangle> triangles) : m_triangles(std::move(triangles)) {
    m_areaUpTo.reserve(m_triangles.size());
    for (const auto& [a, b, c] : m_triangles) {
        m_area += ((b - a) * (c - a)).Length() / 2;
        m_areaUpTo.push_back(m_area);
    }
}

bool SurfaceSampler::Draw(std::uint64_t count, float* points) const {
    if (!(m_area > 0) || !std::isfinite(m_area))
        return false;
    // The largest draw belongs to the last triangle that has an area.
    const auto last = std::ranges::lower_bound(m_areaUpTo, m_area);
    for (std::uint64_t i = 0; i < count; ++i) {
        const auto chosen = std::upper_bound(m_areaUpTo.begin(), last, RandomFraction() * m_area);
        const auto& [a, b, c] = m_triangles[chosen - m_areaUpTo.begin()];
        const double outwards = std::sqrt(RandomFraction());
        const OvbCoord3 point = a + outwards * ((b - a) + RandomFraction() * (c - b));
        for (int axis = 0; axis < 3; ++axis)
            points[3 * i + axis] = static_cast<float>(point[axis]);
    }
    return true;
}

} // namespace ovbase
