#pragma once

#include <cstddef>
#include <cstdint>

namespace wql {

namespace detail {
class NodeTable;
}

/// A leaf's entry in the node table, with the coarse grid over its cube that tells where its points are.
class WqmGpMospt {
public:
    static constexpr int kCellsPerSide = 8;

    /// One word per z cell, in which bit 8 * y + x is set exactly when that cell holds a point.
    bool GetPointExistBitFlag(std::uint64_t (&words)[kCellsPerSide], int& cellsPerSide) const;

private:
    friend class WqmGpMosptNode;
    friend class detail::NodeTable;

    int LevelNum() const;
    /// Where the count of `level` lies; the occupancy words follow the last.
    const std::byte* LevelAt(int level) const;

    const std::byte* m_counts = nullptr; ///< In the mapped file; null for a node without points.
};

/// A cube of a cloud's octree, in the cloud's own coordinates (mm). Valid while the cloud stays open.
///
/// Leaves hold every point exactly once; an inner node holds a thinned copy of its subtree. In both the points run
/// from coarse to fine: level g is the prefix with one point in each occupied cell of edge (cube edge / 2^g).
class WqmGpMosptNode {
public:
    /// The cube, as minimum and maximum corner. Never fails.
    bool GetMMBox(float box[2][3]) const;
    void GetCenter(float center[3]) const;
    float GetHalfCellSize() const { return m_halfEdge; }
    /// Half the cube's diagonal.
    float GetRadius() const;

    /// The points stored in this node itself: for an inner node, the size of its sample.
    std::uint32_t GetPointNum() const;

    bool IsLeaf() const { return m_firstChild < 0; }
    /// The eight children have consecutive sequence indices (bit 0: upper x, 1: upper y, 2: upper z). -1 for a leaf.
    std::int32_t GetFirstChildIndex() const { return m_firstChild; }

    /// Null for an inner node and for a leaf without points.
    const WqmGpMospt* GetMospt() const { return IsLeaf() && m_entry.m_counts ? &m_entry : nullptr; }

    /// 0 for a node without points.
    int GetLevelNum() const { return m_entry.LevelNum(); }
    /// Length of the prefix that makes up `level`, which must be below GetLevelNum().
    std::uint32_t GetLevelPointNum(int level) const;

private:
    friend class WqmPointCloud;
    friend class detail::NodeTable;

    // Kept small: filling these is most of the time that opening a cloud takes.
    float m_box[2][3] = {};
    float m_halfEdge = 0;
    std::int32_t m_firstChild = -1;
    std::uint64_t m_start = 0; ///< Leaf: index of its first point. Inner node: file offset of its sample.
    WqmGpMospt m_entry;
};

} // namespace wql
