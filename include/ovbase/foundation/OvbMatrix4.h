#pragma once

#include "ovbase/foundation/Export.h"
#include "ovbase/foundation/OvbCoord3.h"

#include <cstring>

namespace ovbase {

/// A transform for row vectors (p' = p * M), stored row by row with the translation in the last row, which is the
/// memory order of OpenGL. The identity by default. In a * b, a acts first; likewise every scaling, rotation and
/// translation below acts after what the matrix already does. Angles are radians, counter-clockwise.
class OVBASE_API OvbMatrix4 {
public:
    constexpr OvbMatrix4() = default;
    explicit OvbMatrix4(const double elements[4][4]) { SetElements(elements); }
    explicit OvbMatrix4(const double elements[16]) { SetElements(elements); }

    /// Becomes the identity.
    void Initialize() { *this = {}; }
    void SetZero() { std::memset(m_elements, 0, sizeof m_elements); }

    void SetElements(const double elements[4][4]) { std::memmove(m_elements, elements, sizeof m_elements); }
    void SetElements(const double elements[16]) { std::memmove(m_elements, elements, sizeof m_elements); }
    void GetElements(double elements[4][4]) const { std::memmove(elements, m_elements, sizeof m_elements); }
    void GetElements(double elements[16]) const { std::memmove(elements, m_elements, sizeof m_elements); }
    /// True when the matrix has changed.
    bool SetElementsIfDiff(const double elements[4][4]);

    /// `row` and `column` are 0 to 3, and are not checked.
    double& Value(int row, int column) { return m_elements[4 * row + column]; }
    const double& Value(int row, int column) const { return m_elements[4 * row + column]; }
    double GetElement(unsigned long row, unsigned long column) const { return m_elements[4 * row + column]; }
    /// All 16 elements.
    const double* Data() const { return m_elements; }

    OvbMatrix4& Scale(double s) { return Scale(s, s, s); }
    OvbMatrix4& Scale(double sx, double sy, double sz);
    /// Changes the last row only.
    OvbMatrix4& Translate(const OvbVector3& offset);

    OvbMatrix4& RotateX(double angle);
    OvbMatrix4& RotateY(double angle);
    OvbMatrix4& RotateZ(double angle);
    OvbMatrix4& RotateX(double cosine, double sine);
    OvbMatrix4& RotateY(double cosine, double sine);
    OvbMatrix4& RotateZ(double cosine, double sine);
    /// About an axis of any length through the origin. A zero axis throws as a singular divisor does.
    OvbMatrix4& Rotate(double angle, const OvbVector3& axis);
    OvbMatrix4& Rotate(double cosine, double sine, const OvbVector3& axis);
    /// Turns one direction into the other. Does nothing when they are parallel, or opposite.
    OvbMatrix4& Rotate(const OvbVector3& from, const OvbVector3& to);

    OvbMatrix4& Transpose();
    /// Inverts in place. False, with the matrix unchanged, when it is singular.
    bool Inverse();

    OvbMatrix4& operator*=(const OvbMatrix4& other);
    /// Multiplies by the inverse. Throws std::runtime_error when `other` is singular.
    OvbMatrix4& operator/=(const OvbMatrix4& other);
    /// A scalar stands for a uniform scaling, so the last column stays.
    OvbMatrix4& operator*=(double s) { return Scale(s); }
    /// Does nothing when |s| is below the kernel's matrix tolerance.
    OvbMatrix4& operator/=(double s);

    bool IsEqualMatrix(const OvbMatrix4& other, double tolerance = kDefaultGeometryTolerance) const;
    bool IsEqualMatrix(const double elements[4][4]) const { return IsEqualMatrix(OvbMatrix4(elements)); }

private:
    double m_elements[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

inline OvbMatrix4 operator*(OvbMatrix4 a, const OvbMatrix4& b) {
    return a *= b;
}

inline OvbMatrix4 operator/(OvbMatrix4 a, const OvbMatrix4& b) {
    return a /= b;
}

inline OvbMatrix4 operator*(OvbMatrix4 matrix, double s) {
    return matrix *= s;
}

inline OvbMatrix4 operator*(double s, OvbMatrix4 matrix) {
    return matrix *= s;
}

inline OvbMatrix4 operator/(OvbMatrix4 matrix, double s) {
    return matrix /= s;
}

/// The inverse of `matrix * s`. Throws std::runtime_error when there is none.
OVBASE_API OvbMatrix4 operator/(double s, const OvbMatrix4& matrix);

} // namespace ovbase
