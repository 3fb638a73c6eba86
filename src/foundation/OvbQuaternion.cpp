#include "ovbase/foundation/OvbQuaternion.h"

#include "ovbase/foundation/OvbMatrix4.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ovbase {
namespace {

constexpr int kW = 3;
constexpr double kSmallestLength = 1e-8;
/// Beyond this cosine the sine is too small to divide by, and a straight blend is as good.
constexpr double kLargestSlerpCosine = 0.99999999;

OvbVector3 VectorPart(const OvbQuaternion& q) {
    return {q[0], q[1], q[2]};
}

OvbQuaternion Join(const OvbVector3& vector, double w) {
    return {vector.x(), vector.y(), vector.z(), w};
}

double Length(const OvbQuaternion& q) {
    return std::sqrt(q.DotProduct(q));
}

OvbVector3 AnyPerpendicular(const OvbVector3& v) {
    return (std::abs(v.x()) > std::abs(v.z()) ? OvbVector3(-v.y(), v.x(), 0) : OvbVector3(0, -v.z(), v.y()))
        .Normalize();
}

} // namespace

OvbVector3 OvbQuaternion::operator*(const OvbVector3& vector) const {
    const OvbVector3 axis = VectorPart(*this);
    const OvbVector3 t = 2.0 * (axis * vector);
    return vector + m_xyzw[kW] * t + axis * t;
}

double OvbQuaternion::AngleOfRotation() const {
    // Rounding can carry the w of a unit quaternion just past 1.
    return std::acos(std::clamp(m_xyzw[kW], -1.0, 1.0)) * (360 / std::numbers::pi);
}

OvbQuaternion OvbQuaternion::Log() const {
    const OvbVector3 vector = VectorPart(*this);
    const double length = std::max(vector.Length(), kSmallestLength);
    return Join(vector * (std::atan2(length, m_xyzw[kW]) / length), std::log(Length(*this)));
}

OvbQuaternion OvbQuaternion::Exp() const {
    const OvbVector3 vector = VectorPart(*this);
    const double angle = vector.Length();
    const double scale = angle > kSmallestLength ? std::sin(angle) / angle : 0.0;
    return Join(vector * scale, std::cos(angle)) * std::exp(m_xyzw[kW]);
}

OvbQuaternion operator*(const OvbQuaternion& a, const OvbQuaternion& b) {
    const OvbVector3 u = VectorPart(a);
    const OvbVector3 v = VectorPart(b);
    return Join(a[kW] * v + b[kW] * u + u * v, a[kW] * b[kW] - u % v);
}

OvbQuaternion Slerp(const OvbQuaternion& q1, const OvbQuaternion& q2, double t) {
    const double cosine = q1.DotProduct(q2);
    if (std::abs(cosine) > kLargestSlerpCosine)
        return (1 - t) * q1 + t * q2;

    const double sine = std::sqrt(1 - cosine * cosine);
    const double angle = std::atan2(sine, cosine);
    return std::sin((1 - t) * angle) / sine * q1 + std::sin(t * angle) / sine * q2;
}

OvbQuaternion Squad(const OvbQuaternion& q1, const OvbQuaternion& q2, const OvbQuaternion& qBefore,
                    const OvbQuaternion& qAfter, double t) {
    const OvbQuaternion control = Slerp(SubQuaternion(qBefore, q1, q2), SubQuaternion(q1, q2, qAfter), t);
    return Slerp(Slerp(q1, q2, t), control, 2 * t * (1 - t));
}

OvbQuaternion SubQuaternion(const OvbQuaternion& qPrev, const OvbQuaternion& q, const OvbQuaternion& qNext) {
    const OvbQuaternion inverse = Join(-VectorPart(q), q[kW]) / std::max(Length(q), kSmallestLength);
    return q * (((inverse * qNext).Log() + (inverse * qPrev).Log()) / -4).Exp();
}

OvbQuaternion RotationArc(const OvbVector3& from, const OvbVector3& to) {
    const OvbVector3 start = OvbVector3(from).Normalize();
    const OvbVector3 end = OvbVector3(to).Normalize();
    const double squared = 2 * (start % end) + 2;
    constexpr double kOppositeBelow = 1e-14;
    if (squared < kOppositeBelow)
        return Join(AnyPerpendicular(start), 0);

    const double s = std::sqrt(squared);
    return Join(start * end / s, s / 2);
}

void QuaternionToMatrix(const OvbQuaternion& q, OvbMatrix4& matrix) {
    const double squaredLength = q.DotProduct(q);
    const double f = squaredLength > 0 ? 2 / squaredLength : 0.0;
    const double x = q[0], y = q[1], z = q[2], w = q[kW];
    const double elements[4][4] = {{1 - f * (y * y + z * z), f * (x * y + w * z), f * (x * z - w * y), 0},
                                   {f * (x * y - w * z), 1 - f * (x * x + z * z), f * (y * z + w * x), 0},
                                   {f * (x * z + w * y), f * (y * z - w * x), 1 - f * (x * x + y * y), 0},
                                   {0, 0, 0, 1}};
    matrix.SetElements(elements);
}

void MatrixToQuaternion(const OvbMatrix4& matrix, OvbQuaternion& q) {
    const auto m = [&matrix](int row, int column) { return matrix.Value(row, column); };

    const double trace = m(0, 0) + m(1, 1) + m(2, 2) + m(3, 3);
    if (trace >= 1) {
        const double root = std::sqrt(trace);
        q = Join(OvbVector3(m(1, 2) - m(2, 1), m(2, 0) - m(0, 2), m(0, 1) - m(1, 0)) * (0.5 / root), 0.5 * root);
        return;
    }

    // Near half a turn w vanishes, so the largest component of the axis is the safe divisor.
    const int i = std::ranges::max({0, 1, 2}, {}, [&m](int axis) { return m(axis, axis); });
    const int j = (i + 1) % 3;
    const int k = (j + 1) % 3;
    const double root = std::sqrt(m(i, i) - m(j, j) - m(k, k) + 1);
    const double scale = 0.5 / root;
    q[i] = 0.5 * root;
    q[j] = (m(i, j) + m(j, i)) * scale;
    q[k] = (m(i, k) + m(k, i)) * scale;
    q[kW] = (m(j, k) - m(k, j)) * scale;
}

} // namespace ovbase
