#pragma once

#include "ovbase/foundation/Export.h"
#include "ovbase/foundation/OvbCoord3.h"

namespace ovbase {

/// A closed axis-aligned box. There is no empty box: the default is the single point at the origin, and a union grows
/// from that. Corners are kept as given until `Normalize` orders them.
class OVBASE_API OvbBox {
public:
    static constexpr int kCornerCount = 8;

    constexpr OvbBox() = default;
    constexpr OvbBox(const OvbCoord3& min, const OvbCoord3& max) : m_min(min), m_max(max) {}

    void SetBox(const OvbCoord3& min, const OvbCoord3& max) { *this = {min, max}; }
    const OvbCoord3& GetMin() const { return m_min; }
    const OvbCoord3& GetMax() const { return m_max; }

    /// The extents along x, y and z.
    double Width() const { return m_max.x() - m_min.x(); }
    double Height() const { return m_max.y() - m_min.y(); }
    double Depth() const { return m_max.z() - m_min.z(); }

    OvbCoord3 GetCenter() const {
        return OvbCoord3(m_min.x() + m_max.x(), m_min.y() + m_max.y(), m_min.z() + m_max.z()) * 0.5;
    }

    /// The bit values 4, 2 and 1 of `index` choose the maximum of x, y and z.
    OvbCoord3 GetCorner(char index) const {
        return {(index & 4 ? m_max : m_min).x(), (index & 2 ? m_max : m_min).y(), (index & 1 ? m_max : m_min).z()};
    }
    void GetCorner(char index, OvbCoord3& corner) const { corner = GetCorner(index); }

    /// Touching counts.
    bool IsInterference(const OvbCoord3& point) const { return IsOrdered(m_min, point) && IsOrdered(point, m_max); }
    bool IsInterference(const OvbBox& other) const {
        return IsOrdered(m_min, other.m_max) && IsOrdered(other.m_min, m_max);
    }

    /// Union.
    OvbBox& operator+=(const OvbBox& other);
    /// Intersection; the default box when the two lie apart.
    OvbBox& operator*=(const OvbBox& other);

    /// Moves every face outwards by `distance`.
    void Expand(double distance);
    void Normalize();

    bool IsEqualBox(const OvbBox& other, double tolerance = kDefaultGeometryTolerance) const {
        return m_min.IsEqualCoord(other.m_min, tolerance) && m_max.IsEqualCoord(other.m_max, tolerance);
    }

private:
    static bool IsOrdered(const OvbCoord3& low, const OvbCoord3& high) {
        return low.x() <= high.x() && low.y() <= high.y() && low.z() <= high.z();
    }

    OvbCoord3 m_min;
    OvbCoord3 m_max;
};

} // namespace ovbase
