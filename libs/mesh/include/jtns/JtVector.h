#pragma once

#include <array>
#include <cmath>

namespace jtns {

/// x, y and z.
template <class Real>
using JtRealDef = std::array<Real, 3>;

/// Length. The squares are summed in double precision, where they neither vanish nor overflow.
inline float g_JtVecAbs(const float v[3]) {
    const double x = v[0], y = v[1], z = v[2];
    return static_cast<float>(std::sqrt(x * x + y * y + z * z));
}

/// Normalises in place. False, with `v` unchanged, when it is shorter than `tolerance`, zero or not finite.
inline bool g_JtVecUnt(float v[3], double tolerance) {
    const float length = g_JtVecAbs(v);
    if (length < tolerance || length == 0 || !std::isfinite(length))
        return false;
    for (int axis = 0; axis < 3; ++axis)
        v[axis] /= length;
    return true;
}

/// The cross product a x b. `product` may be one of the operands.
inline void g_JtVecPrd(const float a[3], const float b[3], float product[3]) {
    const float x = a[1] * b[2] - a[2] * b[1];
    const float y = a[2] * b[0] - a[0] * b[2];
    const float z = a[0] * b[1] - a[1] * b[0];
    product[0] = x;
    product[1] = y;
    product[2] = z;
}

/// a - b. `difference` may be one of the operands.
inline void g_JtVecSub(const float a[3], const float b[3], float difference[3]) {
    for (int axis = 0; axis < 3; ++axis)
        difference[axis] = a[axis] - b[axis];
}

} // namespace jtns
