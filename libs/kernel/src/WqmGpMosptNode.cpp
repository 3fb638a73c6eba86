#include "wql/WqmGpMosptNode.h"

#include <cstring>
#include <numbers>

namespace wql {

bool WqmGpMospt::GetPointExistBitFlag(std::uint64_t (&words)[kCellsPerSide], int& cellsPerSide) const {
    if (!m_words)
        return false;
    std::memcpy(words, m_words, sizeof(words));
    cellsPerSide = kCellsPerSide;
    return true;
}

bool WqmGpMosptNode::GetMMBox(float box[2][3]) const {
    std::memcpy(box, m_box, sizeof(m_box));
    return true;
}

void WqmGpMosptNode::GetCenter(float center[3]) const {
    for (int axis = 0; axis < 3; ++axis)
        center[axis] = (m_box[0][axis] + m_box[1][axis]) / 2;
}

float WqmGpMosptNode::GetRadius() const {
    return std::numbers::sqrt3_v<float> * m_halfEdge;
}

std::uint32_t WqmGpMosptNode::GetLevelPointNum(int level) const {
    std::uint32_t count = 0;
    std::memcpy(&count, m_levels + level * sizeof(count), sizeof(count));
    return count;
}

} // namespace wql
