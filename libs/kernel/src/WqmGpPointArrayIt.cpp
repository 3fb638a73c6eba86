/*
 * Answers questions about the node that an iterator points to, and returns false when it points to
 * none.
 */
#include "wql/WqmGpPointArrayIt.h"

#include "wql/WqmGpMosptNode.h"

namespace wql {

bool WqmGpPointArrayIt::GetMMBox(float box[2][3]) const {
    if (!m_node)
        return false;
    if (m_node->IsLeaf())
        return m_node->GetMMBox(box);

    // An inner node reports a cube around its bounding sphere, not its stored box: with a radius
    // of 1.732 it reaches 1.732 from the centre along each axis.
    float center[3];
    m_node->GetCenter(center);
    for (int axis = 0; axis < 3; ++axis) {
        box[0][axis] = center[axis] - m_node->GetRadius();
        box[1][axis] = center[axis] + m_node->GetRadius();
    }
    return true;
}

bool WqmGpPointArrayIt::GetCenter(float center[3]) const {
    if (!m_node)
        return false;
    m_node->GetCenter(center);
    return true;
}

bool WqmGpPointArrayIt::GetRadius(float& radius) const {
    if (!m_node)
        return false;
    radius = m_node->GetRadius();
    return true;
}

bool WqmGpPointArrayIt::IsMosptNodeWithMospt() const {
    return m_node && m_node->IsLeaf();
}

} // namespace wql
