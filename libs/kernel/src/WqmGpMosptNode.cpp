/*
 * Reads point counts out of a node's packed byte block and derives its centre and radius from its
 * box and half edge. The block holds a 32-bit total, one byte with the number of levels and a
 * 32-bit count for each level, then the bit words.
 */
#include "wql/WqmGpMosptNode.h"

#include <cstring>
#include <numbers>

namespace wql {
namespace {

constexpr std::size_t kLevelNumOffset = sizeof(std::uint32_t);
constexpr std::size_t kLevelsOffset = kLevelNumOffset + 1;

// Copies the bytes because the odd level byte leaves the counts behind it unaligned.
std::uint32_t CountAt(const std::byte* bytes) {
    std::uint32_t count = 0;
    std::memcpy(&count, bytes, sizeof(count));
    return count;
}

} // namespace

int WqmGpMospt::LevelNum() const {
    return m_counts ? std::to_integer<int>(m_counts[kLevelNumOffset]) : 0;
}

const std::byte* WqmGpMospt::LevelAt(int level) const {
    return m_counts + kLevelsOffset + level * sizeof(std::uint32_t);
}

bool WqmGpMospt::GetPointExistBitFlag(std::uint64_t (&words)[kCellsPerSide], int& cellsPerSide) const {
    if (!m_counts)
        return false;
    // The words follow the last level's count: with 3 levels they start at byte 4 + 1 + 3 * 4 =
    // 17.
    std::memcpy(words, LevelAt(LevelNum()), sizeof(words));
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

std::uint32_t WqmGpMosptNode::GetPointNum() const {
    return m_entry.m_counts ? CountAt(m_entry.m_counts) : 0;
}

// The node must have a count block and `level` must be below the number of levels, as neither is
// checked here.
std::uint32_t WqmGpMosptNode::GetLevelPointNum(int level) const {
    return CountAt(m_entry.LevelAt(level));
}

} // namespace wql
