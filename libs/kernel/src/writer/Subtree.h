#pragma once

#include "Rows.h"
#include "TreeRules.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace wql::detail {

/// What a finished node offers its parent to sample from.
struct NodeDigest {
    std::uint64_t subtreePointNum = 0;
    bool isLeaf = true;
    std::vector<std::uint32_t> levels;
    Rows rows;                          ///< From coarse to fine.
    std::vector<std::uint64_t> sources; ///< Each row's index in the cloud.
};

/// Turns nodes, in the order of a depth-first walk, into their bytes of the node table and of the samples.
class NodeEncoder {
public:
    NodeEncoder(const Schema& schema, const RowLayout& layout, const TreeRules& rules)
        : m_schema(schema), m_layout(layout), m_rules(rules) {}

    /// The points of the leaf, which may be none, are the `members` of `rows` and get the indices from `firstPoint`.
    NodeDigest AddLeaf(const Cube& cube, const Rows& rows, std::span<const std::uint32_t> members,
                       std::uint64_t firstPoint);

    /// `addChild(octant)` adds that child and returns its digest.
    template <class AddChild>
    NodeDigest AddInnerNode(const Cube& cube, AddChild addChild) {
        table.Write<std::uint8_t>(static_cast<std::uint8_t>(NodeKind::Inner));
        std::array<NodeDigest, 8> children;
        for (int octant = 0; octant < 8; ++octant)
            children[octant] = addChild(octant);
        return AddSample(cube, children);
    }

    platform::ByteWriter table;
    std::string samples;

private:
    NodeDigest AddSample(const Cube& cube, std::span<const NodeDigest> children);
    void WriteCounts(const NodeDigest& node);

    const Schema& m_schema;
    const RowLayout& m_layout;
    const TreeRules& m_rules;
};

/// A subtree built in memory.
struct Subtree {
    NodeDigest top;
    std::string table;
    std::string samples;
    /// Its points in their final order, by RowLayout column.
    std::vector<std::unique_ptr<std::byte[]>> columns;
};

Subtree BuildSubtree(const Schema& schema, const TreeRules& rules, const Cube& cube, const Rows& rows,
                     std::uint64_t firstPoint);

} // namespace wql::detail
