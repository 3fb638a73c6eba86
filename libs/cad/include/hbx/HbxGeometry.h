#pragma once

#include <array>
#include <limits>

namespace hbx {

/// A transform for row vectors (p' = p * M) with the translation in the last row, which is the memory order of OpenGL.
/// In a * b, a acts first.
class GMatrix4 {
public:
    /// The identity.
    GMatrix4() = default;
    explicit GMatrix4(const double elements[16]);

    double& operator()(int row, int column) { return m_elements[4 * row + column]; }
    double operator()(int row, int column) const { return m_elements[4 * row + column]; }
    const double* Data() const { return m_elements.data(); }

    /// False, with the matrix unchanged, when it is singular.
    bool Inverse();

    /// Whether it turns a right-handed frame into a left-handed one.
    bool IsMirroring() const;

    friend GMatrix4 operator*(const GMatrix4& a, const GMatrix4& b);

private:
    std::array<double, 16> m_elements{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

struct GCoord3 {
    double x = 0;
    double y = 0;
    double z = 0;

    double operator[](int axis) const { return axis == 0 ? x : axis == 1 ? y : z; }

    /// As a point, by an affine matrix.
    GCoord3& operator*=(const GMatrix4& matrix);

    bool operator==(const GCoord3&) const = default;
};

/// Axis-aligned, and empty until something is added.
struct GBox {
    static constexpr double kInfinity = std::numeric_limits<double>::infinity();

    GCoord3 min{kInfinity, kInfinity, kInfinity};
    GCoord3 max{-kInfinity, -kInfinity, -kInfinity};

    bool IsEmpty() const { return min.x > max.x; }
    void Add(const GCoord3& point);
    void Add(const GBox& box);

    GCoord3 Center() const { return {(min.x + max.x) / 2, (min.y + max.y) / 2, (min.z + max.z) / 2}; }
    /// The bit values 4, 2 and 1 of `index` choose the maximum of x, y and z.
    GCoord3 Corner(int index) const {
        return {(index & 4 ? max : min).x, (index & 2 ? max : min).y, (index & 1 ? max : min).z};
    }
    double Extent(int axis) const { return max[axis] - min[axis]; }
    int LongestAxis() const;

    /// As minimum and maximum row.
    void CopyTo(double rows[2][3]) const;
};

} // namespace hbx
