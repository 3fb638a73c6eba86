#pragma once

#include <cstdint>

namespace wql {

class WqmGpMosptNode;

/// Names one node of a cloud's tree. Small, copyable, and valid for as long as the cloud stays open.
/// The queries fail only on an iterator that no cloud has filled; a node without points answers them too.
class WqmGpPointArrayIt {
public:
    /// A leaf's cube. For an inner node the box around its bounding sphere, centre +- radius.
    bool GetMMBox(float box[2][3]) const;
    bool GetCenter(float center[3]) const;
    bool GetRadius(float& radius) const;

    /// True for a leaf.
    bool IsMosptNodeWithMospt() const;

    /// Stable for a file; the root has 0.
    std::int32_t GetNodeSequenceIndex() const { return m_index; }
    /// Number of nodes in the whole tree.
    std::int32_t GetNodeSequenceSize() const { return m_nodeNum; }

private:
    friend class WqmPointCloud;

    const WqmGpMosptNode* m_node = nullptr;
    std::int32_t m_index = -1;
    std::int32_t m_nodeNum = 0;
};

} // namespace wql
