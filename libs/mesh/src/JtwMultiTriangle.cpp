/*
 * Reads counts, points and triangles from a kernel triangle set and derives the bounding box from
 * them. A null mesh counts as empty, which also makes its vertex range empty, but reading a point
 * or a triangle needs a mesh.
 */
#include "jtns/JtwMultiTriangle.h"

#include "wql/WqmTriangleSet.h"

#include <algorithm>

namespace jtns {

JtRealDef<float> JtwVertexP::GetPoint() const {
    JtRealDef<float> position{};
    m_mesh->GetPoint(m_index, position.data());
    return position;
}

std::uint64_t JtwMultiTriangle::GetPointNum() const {
    return m_mesh ? m_mesh->GetPointNum() : 0;
}

std::uint64_t JtwMultiTriangle::GetTriangleNum() const {
    return m_mesh ? m_mesh->GetTriangleNum() : 0;
}

bool JtwMultiTriangle::GetMinMaxBox(float box[2][3]) const {
    if (GetPointNum() == 0)
        return false;
    // Both corners start at the first vertex, hence the check for an empty mesh. The vertices (1,
    // 5, 0) and (3, 2, 0) give (1, 2, 0) and (3, 5, 0).
    std::ranges::copy(v_begin().GetPoint(), box[0]);
    std::ranges::copy(box[0], box[1]);
    for (JtwVertexP vertex = v_begin(); vertex != v_end(); ++vertex) {
        const JtRealDef<float> position = vertex.GetPoint();
        for (int axis = 0; axis < 3; ++axis) {
            box[0][axis] = std::min(box[0][axis], position[axis]);
            box[1][axis] = std::max(box[1][axis], position[axis]);
        }
    }
    return true;
}

std::array<JtRealDef<float>, 3> JtwMultiTriangle::GetTriangle(std::uint64_t index) const {
    float v[9] = {};
    m_mesh->GetTrianglePoint(index, v);
    return {{{v[0], v[1], v[2]}, {v[3], v[4], v[5]}, {v[6], v[7], v[8]}}};
}

} // namespace jtns
