/*
 * Rebuilds the octree from its serialised table in one recursive pass. An inner node's eight
 * children come before its own counts, and they get consecutive indices before the first of them
 * is read. Two running totals hand out places as nodes go by: leaves take ranges of points, inner
 * nodes take ranges of sample bytes. Read accepts the result only if both totals and the reader
 * end exactly where the header says.
 */
#include "NodeTable.h"

#include <limits>

namespace wql::detail {
namespace {

/// Callers count nodes, and the points of one node, in signed 32 bits.
constexpr std::uint32_t kMaxCount = std::numeric_limits<std::int32_t>::max();
/// On the low side: most nodes of a scan are leaves of about 110 bytes or empty ones of 1.
constexpr std::size_t kUsualBytesPerNode = 32;

} // namespace

std::vector<WqmGpMosptNode> NodeTable::Read(const Header& header, std::span<const std::byte> file) {
    NodeTable table(header, file);
    table.m_nodes.reserve(table.m_reader.Remaining() / kUsualBytesPerNode);
    // ReadNode has to come first, as the other three tests look at what it leaves behind. Leftover
    // bytes, points or sample space mean damage just as a shortage does.
    const bool addsUp = table.ReadNode(0, header.root) && table.m_reader.Remaining() == 0 &&
                        table.m_nextPoint == header.pointNum && table.m_nextSample == header.tableOffset;
    return addsUp ? std::move(table.m_nodes) : std::vector<WqmGpMosptNode>();
}

NodeTable::NodeTable(const Header& header, std::span<const std::byte> file)
    : m_header(header),
      m_reader(file.subspan(header.tableOffset, header.namesOffset - header.tableOffset)),
      m_nodes(1),
      m_nextSample(header.schema.SamplesOffset(header.pointNum)) {}

// Takes an index, not a reference, because ReadInnerNode grows `m_nodes` and may move its
// elements.
bool NodeTable::ReadNode(std::size_t index, const Cube& cube) {
    WqmGpMosptNode& node = m_nodes[index];
    for (int axis = 0; axis < 3; ++axis) {
        node.m_box[0][axis] = static_cast<float>(cube.corner[axis]);
        node.m_box[1][axis] = static_cast<float>(cube.corner[axis] + cube.edge);
    }
    node.m_halfEdge = static_cast<float>(cube.edge / 2);

    switch (static_cast<NodeKind>(m_reader.Read<std::uint8_t>())) {
    case NodeKind::Empty: return m_reader.Ok();
    case NodeKind::Leaf: return ReadLeaf(node);
    case NodeKind::Inner: return ReadInnerNode(index, cube);
    }
    // Reached by a kind byte that is none of the three.
    return false;
}

bool NodeTable::ReadLeaf(WqmGpMosptNode& node) {
    if (!ReadCounts(node))
        return false;
    m_reader.Skip(WqmGpMospt::kCellsPerSide * sizeof(std::uint64_t));
    // For a leaf this is the index of its first point; for an inner node it is a byte offset in
    // the file.
    node.m_start = m_nextPoint;
    m_nextPoint += node.GetPointNum();
    return m_reader.Ok();
}

bool NodeTable::ReadInnerNode(std::size_t index, const Cube& cube) {
    const std::size_t firstChild = m_nodes.size();
    // The edge limit also ends the recursion on a damaged table that nests without end. The other
    // test keeps each index within signed 32 bits, as `m_firstChild` needs.
    if (cube.edge <= kUnsplittableEdge || firstChild > kMaxCount - 8)
        return false;
    m_nodes.resize(firstChild + 8);
    for (int octant = 0; octant < 8; ++octant) {
        if (!ReadNode(firstChild + octant, cube.Child(octant)))
            return false;
    }

    // Looked up only now, since the resize above and those of the children may have moved the
    // node.
    WqmGpMosptNode& node = m_nodes[index];
    if (!ReadCounts(node))
        return false;
    node.m_firstChild = static_cast<std::int32_t>(firstChild);
    node.m_start = m_nextSample;
    m_nextSample += m_header.schema.SampleBytes(node.GetPointNum());
    return m_nextSample <= m_header.tableOffset;
}

bool NodeTable::ReadCounts(WqmGpMosptNode& node) {
    node.m_entry.m_counts = m_reader.ReadBytes(0).data();
    const auto pointNum = m_reader.Read<std::uint32_t>();
    const int levelNum = m_reader.Read<std::uint8_t>();
    if (pointNum > kMaxCount || levelNum == 0 || levelNum > kFinestLevel + 1)
        return false;

    // Starting from 1 demands at least one point on the coarsest level, and so in the node. Counts
    // 1, 5, 20 pass for a node of 20 points; 1, 5, 4 fail at the third.
    std::uint32_t coarser = 1;
    for (int level = 0; level < levelNum; ++level) {
        const auto count = m_reader.Read<std::uint32_t>();
        if (count < coarser)
            return false;
        coarser = count;
    }
    return m_reader.Ok() && coarser <= pointNum;
}

} // namespace wql::detail
