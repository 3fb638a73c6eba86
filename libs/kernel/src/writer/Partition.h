#pragma once

#include "RowStore.h"
#include "TreeRules.h"

#include <functional>
#include <mutex>
#include <vector>

namespace wql::detail {

/// A node in the top of the tree: either an inner node, or a chunk, whose whole subtree one thread builds in memory.
struct Part {
    Cube cube;
    std::uint64_t pointNum = 0;
    Extents rows;               ///< Of a chunk.
    std::vector<Part> children; ///< Eight, or none for a chunk.
};

/// Divides the stored points into chunks. It sorts blocks of rows by cell, each in its own place, and notes where
/// each cell's rows came to lie; cells that are still too full are divided again.
class Partitioner {
public:
    /// `onSorted` is told, on the calling thread, how many rows have been sorted at least once.
    Partitioner(RowStore& store, const TreeRules& rules, std::uint64_t chunkRows, int threadNum,
                std::function<void(std::uint64_t)> onSorted);

    Part Divide(const Cube& root);

private:
    struct Piece {
        std::uint32_t cell;
        Extent rows;
    };

    bool IsChunk(const Part& part) const;
    Part Assemble(const Cube& cube, std::span<Extents> cells);
    std::vector<Extents> SortIntoCells(const Cube& cube, const Extents& rows);
    std::vector<Piece> SortBlock(const Cube& cube, const Extents& block);
    Rows TakeSpareRows();
    void KeepSpareRows(Rows rows);

    RowStore& m_store;
    const TreeRules& m_rules;
    const std::uint64_t m_chunkRows;
    const int m_threadNum;
    const std::function<void(std::uint64_t)> m_onSorted;
    std::uint64_t m_sortedRows = 0;
    /// Memory of sorted blocks, for the next: fresh memory would cost a page fault every few kilobytes.
    std::mutex m_spareRowsMutex;
    std::vector<Rows> m_spareRows;
};

} // namespace wql::detail
