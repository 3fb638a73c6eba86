#pragma once

#include "ovbase/foundation/Export.h"
#include "ovbase/foundation/OvbVector3.h"

namespace ovbase {

/// (x, y, z, w). The unit quaternion (sin(a/2) axis, cos(a/2)) is the rotation by a about the axis; the default is no
/// rotation.
class OVBASE_API OvbQuaternion {
public:
    constexpr OvbQuaternion() = default;
    constexpr OvbQuaternion(double x, double y, double z, double w) : m_xyzw{x, y, z, w} {}

    /// `index` is 0 to 3, and is not checked.
    double& operator[](int index) { return m_xyzw[index]; }
    const double& operator[](int index) const { return m_xyzw[index]; }

    bool operator==(const OvbQuaternion&) const = default;

    OvbQuaternion operator-() const { return *this * -1.0; }
    OvbQuaternion operator+(const OvbQuaternion& q) const {
        return {m_xyzw[0] + q[0], m_xyzw[1] + q[1], m_xyzw[2] + q[2], m_xyzw[3] + q[3]};
    }
    OvbQuaternion operator-(const OvbQuaternion& q) const { return *this + -q; }
    OvbQuaternion operator*(double s) const { return {m_xyzw[0] * s, m_xyzw[1] * s, m_xyzw[2] * s, m_xyzw[3] * s}; }
    OvbQuaternion operator/(double s) const { return *this * (1 / s); }

    OvbQuaternion& operator+=(const OvbQuaternion& q) { return *this = *this + q; }
    OvbQuaternion& operator-=(const OvbQuaternion& q) { return *this = *this - q; }
    OvbQuaternion& operator*=(double s) { return *this = *this * s; }
    OvbQuaternion& operator/=(double s) { return *this = *this / s; }

    /// Rotates the vector. For unit quaternions only.
    OvbVector3 operator*(const OvbVector3& vector) const;

    double DotProduct(const OvbQuaternion& q) const {
        return m_xyzw[0] * q[0] + m_xyzw[1] * q[1] + m_xyzw[2] * q[2] + m_xyzw[3] * q[3];
    }

    /// Degrees, 0 to 360. For unit quaternions only.
    double AngleOfRotation() const;

    OvbQuaternion Log() const;
    OvbQuaternion Exp() const;

private:
    double m_xyzw[4] = {0, 0, 0, 1};
};

inline OvbQuaternion operator*(double s, const OvbQuaternion& q) {
    return q * s;
}

/// Hamilton product: the rotation b, then a.
OVBASE_API OvbQuaternion operator*(const OvbQuaternion& a, const OvbQuaternion& b);

/// Spherical interpolation. It takes the long way round when q1 . q2 < 0; negate one of them for the short way.
OVBASE_API OvbQuaternion Slerp(const OvbQuaternion& q1, const OvbQuaternion& q2, double t);

/// Spline from q1 (t = 0) to q2 (t = 1) that joins smoothly with the stretches from `qBefore` and to `qAfter`.
OVBASE_API OvbQuaternion Squad(const OvbQuaternion& q1, const OvbQuaternion& q2, const OvbQuaternion& qBefore,
                               const OvbQuaternion& qAfter, double t);

/// The control point of that spline at the key `q`.
OVBASE_API OvbQuaternion SubQuaternion(const OvbQuaternion& qPrev, const OvbQuaternion& q, const OvbQuaternion& qNext);

/// The shortest rotation between two directions; for opposite ones, half a turn about some perpendicular.
OVBASE_API OvbQuaternion RotationArc(const OvbVector3& from, const OvbVector3& to);

/// `q` need not have unit length.
OVBASE_API void QuaternionToMatrix(const OvbQuaternion& q, OvbMatrix4& matrix);

/// `matrix` must not scale or shear. Its translation is ignored.
OVBASE_API void MatrixToQuaternion(const OvbMatrix4& matrix, OvbQuaternion& q);

} // namespace ovbase
