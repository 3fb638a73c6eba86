/*
 * Builds a triangle mesh step by step and reads it back. SetSize must come first and fills the
 * arrays with markers for unset entries, SetPoint and SetTriangle replace these, and Create hands
 * out a copy once no marker is left.
 */
#include "wql/WqmTriangleSet.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace wql {
namespace {

// Keeps vertex indices within 32 bits and below kUnsetVertex, so a real index is never taken for
// the marker.
constexpr std::uint64_t kMaxCount = std::numeric_limits<std::int32_t>::max();
// SetPoint accepts finite numbers only, so a NaN in x means that the point was never set.
constexpr float kUnsetCoordinate = std::numeric_limits<float>::quiet_NaN();
constexpr std::uint32_t kUnsetVertex = std::numeric_limits<std::uint32_t>::max();

} // namespace

bool WqmGpMultiTriangle::GetPoint(std::uint64_t vertex, float position[3]) const {
    if (vertex >= m_points.size())
        return false;
    std::ranges::copy(m_points[vertex], position);
    return true;
}

bool WqmGpMultiTriangle::GetTrianglePoint(std::uint64_t triangle, float corners[9]) const {
    if (triangle >= m_triangles.size())
        return false;
    for (const std::uint32_t vertex : m_triangles[triangle])
        corners = std::ranges::copy(m_points[vertex], corners).out;
    return true;
}

bool WqmGpMultiTriangleCreator::SetSize(std::uint64_t pointNum, std::uint64_t triangleNum) {
    // The former mesh is dropped even if the new size is refused, which leaves an empty one.
    m_mesh = {};
    if (pointNum > kMaxCount || triangleNum > kMaxCount)
        return false;
    try {
        m_mesh.m_points.assign(pointNum, {kUnsetCoordinate, 0, 0});
        m_mesh.m_triangles.assign(triangleNum, {kUnsetVertex, 0, 0});
    } catch (const std::bad_alloc&) {
        m_mesh = {};
        return false;
    }
    return true;
}

bool WqmGpMultiTriangleCreator::SetPoint(std::uint64_t vertex, float x, float y, float z) {
    if (vertex >= m_mesh.GetPointNum() || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
        return false;
    m_mesh.m_points[vertex] = {x, y, z};
    return true;
}

bool WqmGpMultiTriangleCreator::SetTriangle(std::uint64_t triangle, std::uint64_t a, std::uint64_t b, std::uint64_t c) {
    // Compares in 64 bits before narrowing, as 4294967296 would otherwise turn into vertex 0.
    if (triangle >= m_mesh.GetTriangleNum() || std::max({a, b, c}) >= m_mesh.GetPointNum())
        return false;
    m_mesh.m_triangles[triangle] = {static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b),
                                    static_cast<std::uint32_t>(c)};
    return true;
}

// `target` stays unchanged on failure. The creator keeps its mesh, so it can be edited and handed
// out again.
bool WqmGpMultiTriangleCreator::Create(WqmGpMultiTriangle& target) const {
    if (std::ranges::any_of(m_mesh.m_points, [](const auto& point) { return std::isnan(point[0]); }) ||
        std::ranges::any_of(m_mesh.m_triangles, [](const auto& triangle) { return triangle[0] == kUnsetVertex; }))
        return false;
    target = m_mesh;
    return true;
}

} // namespace wql
