/*
 * Supplies single-precision vector arithmetic for points and directions held as three floats.
 * Cross products, lengths and normalisation hand the raw arrays to jtns, while sums, the dot
 * product and interpolation are worked out here. Unit gives an empty optional for a vector too
 * short to have a direction, so its result must be tested before use.
 */
#pragma once

#include "jtns/JtVector.h"
#include "ovbase/foundation/OvbCoord3.h"

#include <algorithm>
#include <optional>

namespace ovbase {

/// Below this length a vector has no direction.
inline constexpr float kMinLength = 1e-12F;

/// A point or vector in the precision of the drawing arrays.
struct Float3 {
    float xyz[3] = {};

    Float3() = default;
    Float3(float x, float y, float z) : xyz{x, y, z} {}
    template <class Triple>
    explicit Float3(const OvbTriple<Triple>& v)
        : xyz{static_cast<float>(v.x()), static_cast<float>(v.y()), static_cast<float>(v.z())} {}

    float operator[](int axis) const { return xyz[axis]; }
    void CopyTo(float out[3]) const { std::ranges::copy(xyz, out); }

    friend Float3 operator+(const Float3& a, const Float3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
    friend Float3 operator-(const Float3& a, const Float3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
    friend Float3 operator-(const Float3& a) { return {-a[0], -a[1], -a[2]}; }
    friend Float3 operator*(float s, const Float3& a) { return {s * a[0], s * a[1], s * a[2]}; }
    /// Adds in double precision and rounds once.
    friend Float3 operator+(const Float3& a, const OvbVector3& offset) { return Float3(OvbCoord3(a.xyz) + offset); }
};

inline float Dot(const Float3& a, const Float3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

inline Float3 Cross(const Float3& a, const Float3& b) {
    Float3 product;
    jtns::g_JtVecPrd(a.xyz, b.xyz, product.xyz);
    return product;
}

inline float Length(const Float3& v) {
    return jtns::g_JtVecAbs(v.xyz);
}

// The vector is taken by value because jtns normalises it in place; the caller's own vector stays
// as it was.
inline std::optional<Float3> Unit(Float3 v, float minLength = kMinLength) {
    return jtns::g_JtVecUnt(v.xyz, minLength) ? std::optional(v) : std::nullopt;
}

inline Float3 Lerp(const Float3& from, const Float3& to, int step, int steps) {
    // `steps` must not be zero. Step 1 of 4 weighs the points 0.75 and 0.25, and the last step
    // gives exactly `to`.
    const float x = static_cast<float>(step) / static_cast<float>(steps);
    return (1 - x) * from + x * to;
}

} // namespace ovbase
