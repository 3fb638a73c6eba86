#pragma once

#include "ovbase/foundation/Export.h"
#include "ovbase/foundation/OvbVector3.h"

namespace ovbase {

/// A point, the origin by default. Model coordinates are millimetres.
class OVBASE_API OvbCoord3 : public OvbTriple<OvbCoord3> {
public:
    using OvbTriple::OvbTriple;
    using OvbTriple::operator*=;

    constexpr OvbCoord3& operator+=(const OvbVector3& v) { return *this = {x() + v.x(), y() + v.y(), z() + v.z()}; }
    constexpr OvbCoord3& operator-=(const OvbVector3& v) { return *this += -v; }

    /// Transforms as a row vector and divides by the homogeneous weight. A weight below the kernel's matrix tolerance
    /// counts as 1 and leaves an entry in the kernel's error log.
    OvbCoord3& operator*=(const OvbMatrix4& matrix);

    bool IsEqualCoord(const double xyz[3], double tolerance = kDefaultGeometryTolerance) const {
        return IsWithin(xyz, tolerance);
    }
    bool IsEqualCoord(const OvbCoord3& other, double tolerance = kDefaultGeometryTolerance) const {
        return IsWithin(other.Data(), tolerance);
    }
};

constexpr OvbCoord3 operator+(OvbCoord3 point, const OvbVector3& offset) {
    return point += offset;
}

constexpr OvbCoord3 operator-(OvbCoord3 point, const OvbVector3& offset) {
    return point -= offset;
}

constexpr OvbVector3 operator-(const OvbCoord3& to, const OvbCoord3& from) {
    return {to.x() - from.x(), to.y() - from.y(), to.z() - from.z()};
}

inline OvbCoord3 operator*(OvbCoord3 point, const OvbMatrix4& matrix) {
    return point *= matrix;
}

} // namespace ovbase
