#pragma once

#include "ovbase/foundation/Export.h"
#include "ovbase/foundation/OvbTriple.h"

#include <cmath>

namespace ovbase {

class OvbMatrix4;

/// A direction or displacement, zero by default. Between two vectors `*` is the cross and `%` the dot product.
class OVBASE_API OvbVector3 : public OvbTriple<OvbVector3> {
public:
    using OvbTriple::OvbTriple;
    using OvbTriple::operator*=;

    constexpr OvbVector3& operator+=(const OvbVector3& v) { return *this = {x() + v.x(), y() + v.y(), z() + v.z()}; }
    constexpr OvbVector3& operator-=(const OvbVector3& v) { return *this = {x() - v.x(), y() - v.y(), z() - v.z()}; }

    /// Leaves out the translation, but divides by the homogeneous weight as a point does.
    OvbVector3& operator*=(const OvbMatrix4& matrix);

    constexpr double LengthSQ() const { return x() * x() + y() * y() + z() * z(); }
    double Length() const { return std::sqrt(LengthSQ()); }

    /// Rescales to `length`. The zero vector stays as it is.
    OvbVector3& Normalize(double length = 1.0) {
        const double current = Length();
        return current > 0 ? Scale(length / current) : *this;
    }

    bool IsEqualVector(const double xyz[3], double tolerance = kDefaultGeometryTolerance) const {
        return IsWithin(xyz, tolerance);
    }
    bool IsEqualVector(const OvbVector3& other, double tolerance = kDefaultGeometryTolerance) const {
        return IsWithin(other.Data(), tolerance);
    }
};

constexpr OvbVector3 operator+(OvbVector3 a, const OvbVector3& b) {
    return a += b;
}

constexpr OvbVector3 operator-(OvbVector3 a, const OvbVector3& b) {
    return a -= b;
}

/// Cross product.
constexpr OvbVector3 operator*(const OvbVector3& a, const OvbVector3& b) {
    return {a.y() * b.z() - a.z() * b.y(), a.z() * b.x() - a.x() * b.z(), a.x() * b.y() - a.y() * b.x()};
}

/// Dot product.
constexpr double operator%(const OvbVector3& a, const OvbVector3& b) {
    return a.x() * b.x() + a.y() * b.y() + a.z() * b.z();
}

inline OvbVector3 operator*(OvbVector3 vector, const OvbMatrix4& matrix) {
    return vector *= matrix;
}

} // namespace ovbase
