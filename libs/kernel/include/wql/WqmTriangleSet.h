#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace wql {

/// Walks the triangle indices of a WqmGpMultiTriangle.
class WqmGpTriangleIt {
public:
    explicit WqmGpTriangleIt(std::uint64_t index = 0) : m_index(index) {}

    std::uint64_t GetIndex() const { return m_index; }
    WqmGpTriangleIt& operator++() {
        ++m_index;
        return *this;
    }
    bool operator==(const WqmGpTriangleIt&) const = default;

private:
    std::uint64_t m_index;
};

/// An indexed triangle mesh whose vertices are finite and whose indices are in range. The getters answer false for
/// an index that is not.
class WqmGpMultiTriangle {
public:
    std::uint64_t GetPointNum() const { return m_points.size(); }
    std::uint64_t GetTriangleNum() const { return m_triangles.size(); }
    WqmGpTriangleIt GetBeginTriangle() const { return WqmGpTriangleIt(0); }
    WqmGpTriangleIt GetEndTriangle() const { return WqmGpTriangleIt(GetTriangleNum()); }

    bool GetPoint(std::uint64_t vertex, float position[3]) const;
    /// The three corners in order, x, y, z each.
    bool GetTrianglePoint(std::uint64_t triangle, float corners[9]) const;

private:
    friend class WqmGpMultiTriangleCreator;

    std::vector<std::array<float, 3>> m_points;
    std::vector<std::array<std::uint32_t, 3>> m_triangles;
};

/// A mesh as hosts hand it around.
class WqmTriangleSet : public WqmGpMultiTriangle {};

/// Collects vertices and triangles in any order.
class WqmGpMultiTriangleCreator {
public:
    /// Forgets what was set. False when a count is 2^31 or more, or memory runs out.
    bool SetSize(std::uint64_t pointNum, std::uint64_t triangleNum);
    /// False for an index out of range or a position that is not finite.
    bool SetPoint(std::uint64_t vertex, float x, float y, float z);
    /// False for an index out of range.
    bool SetTriangle(std::uint64_t triangle, std::uint64_t a, std::uint64_t b, std::uint64_t c);

    /// Copies the mesh into `target`. False, and `target` untouched, unless every vertex and triangle has been set.
    bool Create(WqmGpMultiTriangle& target) const;

private:
    WqmGpMultiTriangle m_mesh;
};

} // namespace wql
