/*
 * Builds the subtree of one chunk in memory, depth first. SubtreeBuilder sorts row numbers by
 * octant until the rules allow a leaf, and NodeEncoder writes each leaf's entry to the node table.
 * Leaves append their points to the output columns in the order of the walk, so a point's final
 * number is known as soon as its leaf is placed. Each node hands up a digest of its ordered rows
 * and their final numbers, from which AddSample makes the sample of an inner node without going
 * back to all points below.
 */
#include "Subtree.h"

#include "LevelOrder.h"

#include <algorithm>
#include <numeric>

namespace wql::detail {
namespace {

/// The renderer drops inner nodes smaller than a pixel unopened, so a sample must suffice well before: 32 cells a side.
constexpr int kCoarsestSampleLevel = 5;
/// Beyond that level a sample is at most this share of its subtree, which bounds what samples add to the file.
constexpr std::uint64_t kSubtreePointsPerSample = 8;

/// A leaf's levels end where all its points are chosen, so its last also stands for the finer ones.
std::uint32_t PointNumAt(const NodeDigest& node, std::size_t level) {
    // With levels {1, 5, 9}, level 1 gives 5 and level 7 gives 9. An empty node has no levels and
    // counts as 0.
    return node.levels.empty() ? 0 : node.levels[std::min(level, node.levels.size() - 1)];
}

/// The cells of a node's level g are those of its children's level g - 1.
std::uint64_t SampleSizeAt(std::span<const NodeDigest> children, std::size_t level) {
    // `level` must be at least 1, or `level - 1` would wrap around.
    std::uint64_t count = 0;
    for (const NodeDigest& child : children)
        count += PointNumAt(child, level - 1);
    return count;
}

// An inner child with levels 0 to n can serve its parent up to level n + 1, which is the size of
// its `levels`; leaves set no limit. The coarsest level is taken even if it exceeds `capacity`.
// With a capacity of 10,000 and samples of 4,000 at level 6 and 12,000 at level 7, the result is
// 6.
std::size_t FinestSampleLevel(std::span<const NodeDigest> children, std::uint64_t capacity) {
    std::size_t available = kFinestLevel;
    for (const NodeDigest& child : children) {
        if (!child.isLeaf)
            available = std::min(available, child.levels.size());
    }
    std::size_t level = kCoarsestSampleLevel;
    while (level < available && SampleSizeAt(children, level + 1) <= capacity)
        ++level;
    return level;
}

Rows Pick(const Rows& rows, std::span<const std::uint32_t> order) {
    Rows picked(rows.Layout(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        picked.Set(i, rows[order[i]]);
    return picked;
}

std::vector<std::uint32_t> AllRows(const Rows& rows) {
    std::vector<std::uint32_t> all(rows.Count());
    std::iota(all.begin(), all.end(), 0U);
    return all;
}

class SubtreeBuilder {
public:
    SubtreeBuilder(const Schema& schema, const TreeRules& rules, const Rows& rows, std::uint64_t firstPoint)
        : m_rules(rules), m_rows(rows), m_firstPoint(firstPoint), m_encoder(schema, rows.Layout(), rules) {
        // Includes the layer. Columns of width 0 get an empty buffer, so that indices still match
        // the layout.
        for (std::size_t column = 0; column <= rows.Layout().LayerColumn(); ++column)
            m_columns.push_back(
                std::make_unique_for_overwrite<std::byte[]>(rows.Count() * rows.Layout().Width(column)));
    }

    Subtree Build(const Cube& cube) && {
        std::vector<std::uint32_t> members = AllRows(m_rows);
        NodeDigest top = AddNode(cube, members);
        return {std::move(top), m_encoder.table.Bytes(), std::move(m_encoder.samples), std::move(m_columns)};
    }

private:
    NodeDigest AddNode(const Cube& cube, std::span<std::uint32_t> members) {
        if (!m_rules.MustSplit(cube, members.size()))
            return AddLeaf(cube, members);
        // Each child reorders only its own part of `members`, so these ends stay valid while its
        // siblings are built.
        const auto ends = SortByOctant(cube, members);
        return m_encoder.AddInnerNode(cube, [&](int octant) {
            const std::uint32_t first = octant == 0 ? 0 : ends[octant - 1];
            return AddNode(cube.Child(octant), members.subspan(first, ends[octant] - first));
        });
    }

    NodeDigest AddLeaf(const Cube& cube, std::span<const std::uint32_t> members) {
        NodeDigest leaf = m_encoder.AddLeaf(cube, m_rows, members, m_firstPoint + m_placedNum);
        // The digest of an empty leaf has rows without a layout, on which GetColumn must not be
        // called.
        for (std::size_t column = 0; column < m_columns.size() && !members.empty(); ++column)
            leaf.rows.GetColumn(column, m_columns[column].get() + m_placedNum * m_rows.Layout().Width(column));
        m_placedNum += members.size();
        return leaf;
    }

    /// Returns where each octant's members end.
    std::array<std::uint32_t, 8> SortByOctant(const Cube& cube, std::span<std::uint32_t> members) const {
        // The corner of octant 7 is the cube's centre. A point exactly on a middle plane goes to
        // the upper side, as it does in Grid, which rounds down to the cell that starts there.
        // Upper in x and z but not y gives octant 1 + 4 = 5.
        const Cube upper = cube.Child(7);
        const std::vector<std::uint32_t> unsorted(members.begin(), members.end());
        std::vector<std::uint8_t> octants(members.size());
        std::array<std::uint32_t, 8> next{};
        for (std::size_t i = 0; i < unsorted.size(); ++i) {
            const Float3 position = m_rows.Position(unsorted[i]);
            const auto isUpper = [&](int axis) { return m_rules.InUnits(position[axis]) >= upper.corner[axis]; };
            octants[i] = static_cast<std::uint8_t>(isUpper(0) + 2 * isUpper(1) + 4 * isUpper(2));
            ++next[octants[i]];
        }
        std::exclusive_scan(next.begin(), next.end(), next.begin(), 0U);
        for (std::size_t i = 0; i < unsorted.size(); ++i)
            members[next[octants[i]]++] = unsorted[i];
        // Each start has moved on by its octant's count and is now the end.
        return next;
    }

    const TreeRules& m_rules;
    const Rows& m_rows;
    const std::uint64_t m_firstPoint;
    NodeEncoder m_encoder;
    std::vector<std::unique_ptr<std::byte[]>> m_columns;
    std::size_t m_placedNum = 0;
};

} // namespace

NodeDigest NodeEncoder::AddLeaf(const Cube& cube, const Rows& rows, std::span<const std::uint32_t> members,
                                std::uint64_t firstPoint) {
    table.Write<std::uint8_t>(static_cast<std::uint8_t>(members.empty() ? NodeKind::Empty : NodeKind::Leaf));
    if (members.empty())
        return {};

    const LevelOrder order = OrderByLevel(rows, members, cube, m_rules.unit);
    // Finds the first level that holds all points: for 9 members and levels 1, 5, 9, 9, ... it
    // keeps 1, 5, 9. Points that share a finest cell may never all be chosen; the search stops
    // before the last level, so that one is then kept.
    const auto complete = std::find(order.levels.begin(), order.levels.end() - 1, members.size());
    NodeDigest leaf{members.size(), true, {order.levels.begin(), complete + 1}, Pick(rows, order.rows), {}};
    // Only chosen points can enter a sample, so the others, at the end of the rows, get no number
    // here.
    leaf.sources.resize(leaf.levels.back());
    std::iota(leaf.sources.begin(), leaf.sources.end(), firstPoint);
    WriteCounts(leaf);
    table.WriteArray<std::uint64_t>(order.occupancy);
    return leaf;
}

NodeDigest NodeEncoder::AddSample(const Cube& cube, std::span<const NodeDigest> children) {
    std::uint64_t pointNum = 0;
    for (const NodeDigest& child : children)
        pointNum += child.subtreePointNum;
    const std::size_t finest =
        FinestSampleLevel(children, std::min<std::uint64_t>(m_rules.leafCapacity, pointNum / kSubtreePointsPerSample));

    // The children's prefixes already hold one point for each cell; only their order is new.
    Rows rows(m_layout, SampleSizeAt(children, finest));
    std::vector<std::uint64_t> sources;
    for (const NodeDigest& child : children) {
        for (std::uint32_t i = 0, count = PointNumAt(child, finest - 1); i < count; ++i) {
            rows.Set(sources.size(), child.rows[i]);
            sources.push_back(child.sources[i]);
        }
    }
    const LevelOrder order = OrderByLevel(rows, AllRows(rows), cube, m_rules.unit);
    NodeDigest node{
        pointNum, false, {order.levels.begin(), order.levels.begin() + finest + 1}, Pick(rows, order.rows), {}};
    // `sources` was gathered child by child; this puts it in the order of `node.rows`, so that
    // index i means the same point in both.
    for (const std::uint32_t row : order.rows)
        node.sources.push_back(sources[row]);

    WriteCounts(node);
    const std::size_t start = samples.size();
    // Resizing may move the buffer, so the place is kept as an offset and `data()` is called again
    // afterwards. The point numbers come first, then the columns before `kFirstData`.
    samples.resize(start + m_schema.SampleBytes(rows.Count()));
    std::memcpy(samples.data() + start, node.sources.data(), std::span(node.sources).size_bytes());
    for (std::size_t column = 0; column < kFirstData; ++column)
        node.rows.GetColumn(column, samples.data() + start + m_schema.OffsetInSample(column, rows.Count()));
    return node;
}

void NodeEncoder::WriteCounts(const NodeDigest& node) {
    table.Write<std::uint32_t>(static_cast<std::uint32_t>(node.rows.Count()));
    table.Write<std::uint8_t>(static_cast<std::uint8_t>(node.levels.size()));
    table.WriteArray<std::uint32_t>(node.levels);
}

Subtree BuildSubtree(const Schema& schema, const TreeRules& rules, const Cube& cube, const Rows& rows,
                     std::uint64_t firstPoint) {
    return SubtreeBuilder(schema, rules, rows, firstPoint).Build(cube);
}

} // namespace wql::detail
