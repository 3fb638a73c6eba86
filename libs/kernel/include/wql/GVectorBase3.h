#pragma once

namespace wql {

/// Three doubles: a point or a direction, in whatever units its user keeps.
class GVectorBase3 {
public:
    constexpr GVectorBase3() = default;
    constexpr GVectorBase3(double x, double y, double z) : m_xyz{x, y, z} {}

    constexpr double operator[](int axis) const { return m_xyz[axis]; }
    constexpr double& operator[](int axis) { return m_xyz[axis]; }

    /// The squared length: it orders vectors by length without a square root.
    constexpr double Norm() const { return m_xyz[0] * m_xyz[0] + m_xyz[1] * m_xyz[1] + m_xyz[2] * m_xyz[2]; }

    constexpr bool operator==(const GVectorBase3&) const = default;

private:
    double m_xyz[3] = {};
};

} // namespace wql
