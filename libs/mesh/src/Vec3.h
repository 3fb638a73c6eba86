/*
 * Double-precision vector arithmetic for geometry code: From takes in an indexable triple, the
 * operators and free functions work by value, and ToArray hands the result back.
 */
#pragma once

#include "jtns/JtVector.h"

#include <cmath>

namespace jtns {

struct Vec3 {
    double x = 0, y = 0, z = 0;

    template <class Triple>
    static Vec3 From(const Triple& xyz) {
        return {xyz[0], xyz[1], xyz[2]};
    }
    JtRealDef<double> ToArray() const { return {x, y, z}; }

    Vec3 operator+(const Vec3& v) const { return {x + v.x, y + v.y, z + v.z}; }
    Vec3 operator-(const Vec3& v) const { return {x - v.x, y - v.y, z - v.z}; }
    Vec3 operator*(double s) const { return {x * s, y * s, z * s}; }
    Vec3 operator/(double s) const { return {x / s, y / s, z / s}; }
};

inline double Dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The squares overflow for components beyond about 1e154, so the length of a finite vector can
// come out infinite, and Unit then yields zero.
inline double Length(const Vec3& v) {
    return std::sqrt(Dot(v, v));
}

/// Not finite for the zero vector.
inline Vec3 Unit(const Vec3& v) {
    return v / Length(v);
}

inline bool IsFinite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace jtns
