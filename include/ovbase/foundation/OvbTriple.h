#pragma once

#include "ovbase/foundation/OvuLog.h"

#include <cmath>
#include <limits>
#include <string>

namespace ovbase {

/// What the geometry values compare with, absolutely and per component, when the caller names no tolerance.
inline constexpr double kDefaultGeometryTolerance = 1e-20;

/// What points and vectors have in common. `Derived` keeps the two from mixing in arithmetic.
/// Division multiplies by the reciprocal and does not check for zero.
template <class Derived>
class OvbTriple {
public:
    constexpr OvbTriple() = default;
    constexpr OvbTriple(double x, double y, double z) : m_xyz{x, y, z} {}
    constexpr explicit OvbTriple(const double xyz[3]) : m_xyz{xyz[0], xyz[1], xyz[2]} {}
    constexpr explicit OvbTriple(const float xyz[3]) : m_xyz{xyz[0], xyz[1], xyz[2]} {}

    constexpr double& x() { return m_xyz[0]; }
    constexpr double& y() { return m_xyz[1]; }
    constexpr double& z() { return m_xyz[2]; }
    constexpr const double& x() const { return m_xyz[0]; }
    constexpr const double& y() const { return m_xyz[1]; }
    constexpr const double& z() const { return m_xyz[2]; }

    /// `axis` is 0, 1 or 2, and is not checked.
    constexpr double& operator[](int axis) { return m_xyz[axis]; }
    constexpr const double& operator[](int axis) const { return m_xyz[axis]; }
    /// Not a number, with an error entry, for an axis other than 0, 1 or 2.
    double GetComponent(unsigned long axis) const {
        if (axis < 3)
            return m_xyz[axis];
        LogError("there is no axis " + std::to_string(axis));
        return std::numeric_limits<double>::quiet_NaN();
    }

    /// The three components in a row, as OpenGL takes them.
    constexpr const double* Data() const { return m_xyz; }

    constexpr void GetComponents(double xyz[3]) const {
        xyz[0] = m_xyz[0];
        xyz[1] = m_xyz[1];
        xyz[2] = m_xyz[2];
    }
    constexpr void SetComponents(double x, double y, double z) { *this = {x, y, z}; }
    constexpr void SetComponents(const double xyz[3]) { SetComponents(xyz[0], xyz[1], xyz[2]); }

    constexpr Derived& Scale(double s) { return Self() = Self() * s; }
    constexpr Derived& operator*=(double s) { return Scale(s); }
    constexpr Derived& operator/=(double s) { return Scale(1 / s); }

    friend constexpr Derived operator-(const Derived& a) { return {-a.x(), -a.y(), -a.z()}; }
    friend constexpr Derived operator*(const Derived& a, double s) { return {a.x() * s, a.y() * s, a.z() * s}; }
    friend constexpr Derived operator*(double s, const Derived& a) { return a * s; }
    friend constexpr Derived operator/(const Derived& a, double s) { return a * (1 / s); }

    /// Exact, unlike the comparisons that take a tolerance.
    friend constexpr bool operator==(const Derived& a, const Derived& b) {
        return a.x() == b.x() && a.y() == b.y() && a.z() == b.z();
    }

protected:
    bool IsWithin(const double xyz[3], double tolerance) const {
        return std::abs(m_xyz[0] - xyz[0]) <= tolerance && std::abs(m_xyz[1] - xyz[1]) <= tolerance &&
               std::abs(m_xyz[2] - xyz[2]) <= tolerance;
    }

private:
    constexpr Derived& Self() { return static_cast<Derived&>(*this); }

    double m_xyz[3] = {0, 0, 0};
};

} // namespace ovbase
