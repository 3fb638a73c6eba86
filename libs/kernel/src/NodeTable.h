#pragma once

#include "PocFormat.h"
#include "wql/WqmGpMosptNode.h"

#include <span>
#include <vector>

namespace wql::detail {

/// Reads a file's node table. The table stores only counts: children, cubes and the places of points and samples all
/// follow from its order, so one whose counts add up cannot lead outside the file.
class NodeTable {
public:
    /// The nodes by sequence index, pointing into `file`; none when the table is damaged. `header` must fit the file.
    static std::vector<WqmGpMosptNode> Read(const Header& header, std::span<const std::byte> file);

private:
    NodeTable(const Header& header, std::span<const std::byte> file);

    bool ReadNode(std::size_t index, const Cube& cube);
    bool ReadLeaf(WqmGpMosptNode& node);
    bool ReadInnerNode(std::size_t index, const Cube& cube);
    bool ReadCounts(WqmGpMosptNode& node);

    const Header& m_header;
    platform::ByteReader m_reader;
    std::vector<WqmGpMosptNode> m_nodes;
    std::uint64_t m_nextPoint = 0;
    std::uint64_t m_nextSample;
};

} // namespace wql::detail
