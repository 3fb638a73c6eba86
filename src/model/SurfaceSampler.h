#pragma once

#include "ovbase/foundation/OvbCoord3.h"

#include <array>
#include <cstdint>
#include <vector>

namespace ovbase {

/// Draws points that are spread evenly over the area of some triangles.
class SurfaceSampler {
public:
    using Triangle = std::array<OvbCoord3, 3>;

    explicit SurfaceSampler(std::vector<Triangle> triangles);

    double Area() const { return m_area; }

    /// Writes x, y, z of `count` points, using three values of `rand` for each. False when there is no area.
    bool Draw(std::uint64_t count, float* points) const;

private:
    std::vector<Triangle> m_triangles;
    /// For each triangle, the area of itself and all before it.
    std::vector<double> m_areaUpTo;
    double m_area = 0;
};

} // namespace ovbase
