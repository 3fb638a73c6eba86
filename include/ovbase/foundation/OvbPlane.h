#pragma once

#include "ovbase/foundation/Export.h"
#include "ovbase/foundation/OvbCoord3.h"

#include <cmath>

namespace ovbase {

/// The plane a x + b y + c z + d = 0, whose unit normal (a, b, c) points to its upper side. z = 0 by default.
class OVBASE_API OvbPlane {
public:
    enum PointStatus : int { kOnPlane = 0, kUpper = 1, kLower = 2 };

    constexpr OvbPlane() = default;

    /// The normal may have any length but zero, which leaves d infinite or undefined.
    OvbPlane(const OvbVector3& normal, double d) : m_normal(normal), m_d(d) { Normalize(); }
    OvbPlane(double a, double b, double c, double d) : OvbPlane({a, b, c}, d) {}

    const OvbVector3& GetNormal() const { return m_normal; }
    /// d, which is the signed distance of the origin.
    double GetDistanceFromOrigin() const { return m_d; }

    double CalcDistanceSigned(const OvbCoord3& point) const { return m_normal % OvbVector3(point.Data()) + m_d; }
    double CalcDistance(const OvbCoord3& point) const { return std::abs(CalcDistanceSigned(point)); }
    bool IsUpper(const OvbCoord3& point) const { return CalcDistanceSigned(point) > 0; }

    /// A point is on the plane when strictly nearer than `tolerance`, so with 0 the plane itself is the lower side.
    PointStatus CheckPointStatus(const OvbCoord3& point, double tolerance) const {
        const double distance = CalcDistanceSigned(point);
        if (std::abs(distance) < tolerance)
            return kOnPlane;
        return distance > 0 ? kUpper : kLower;
    }

private:
    void Normalize() {
        m_d /= m_normal.Length();
        m_normal.Normalize();
    }

    OvbVector3 m_normal{0, 0, 1};
    double m_d = 0;
};

} // namespace ovbase
