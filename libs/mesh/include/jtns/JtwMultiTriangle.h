#pragma once

#include "jtns/JtVector.h"

#include <array>
#include <cstdint>

namespace wql {
class WqmGpMultiTriangle;
}

namespace jtns {

/// Walks the vertices of a mesh in index order.
class JtwVertexP {
public:
    JtwVertexP(const wql::WqmGpMultiTriangle* mesh, std::uint64_t index) : m_mesh(mesh), m_index(index) {}

    /// Not for the end.
    JtRealDef<float> GetPoint() const;

    JtwVertexP& operator++() {
        ++m_index;
        return *this;
    }
    bool operator==(const JtwVertexP&) const = default;

private:
    const wql::WqmGpMultiTriangle* m_mesh;
    std::uint64_t m_index;
};

/// A view of a kernel triangle set, which must outlive it. Null is a mesh without vertices.
class JtwMultiTriangle {
public:
    explicit JtwMultiTriangle(const wql::WqmGpMultiTriangle* mesh) : m_mesh(mesh) {}

    std::uint64_t GetPointNum() const;
    std::uint64_t GetTriangleNum() const;

    /// The minimum and the maximum corner. False when there are no vertices.
    bool GetMinMaxBox(float box[2][3]) const;

    /// `index` must be below GetTriangleNum.
    std::array<JtRealDef<float>, 3> GetTriangle(std::uint64_t index) const;

    JtwVertexP v_begin() const { return {m_mesh, 0}; }
    JtwVertexP v_end() const { return {m_mesh, GetPointNum()}; }

private:
    const wql::WqmGpMultiTriangle* m_mesh;
};

} // namespace jtns
