/*
 * Adds arithmetic to GVectorBase3 but no data of its own; each operator returns a new value and
 * leaves its operands unchanged.
 */
#pragma once

#include "wql/GVectorBase3.h"

namespace wql {

/// A GVectorBase3 with arithmetic. `%` is the dot product.
class GVector3 : public GVectorBase3 {
public:
    using GVectorBase3::GVectorBase3;
    // Being implicit, this lets a GVectorBase3 stand beside a GVector3 in an expression.
    constexpr GVector3(const GVectorBase3& vector) : GVectorBase3(vector) {}

    friend constexpr GVector3 operator+(const GVector3& a, const GVector3& b) {
        return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
    }
    friend constexpr GVector3 operator-(const GVector3& a, const GVector3& b) {
        return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    }
    friend constexpr GVector3 operator*(const GVector3& v, double factor) {
        return {v[0] * factor, v[1] * factor, v[2] * factor};
    }
    friend constexpr GVector3 operator*(double factor, const GVector3& v) { return v * factor; }
    // For example, (1, 2, 3) % (4, 5, 6) is 32.
    friend constexpr double operator%(const GVector3& a, const GVector3& b) {
        return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    }
};

} // namespace wql
