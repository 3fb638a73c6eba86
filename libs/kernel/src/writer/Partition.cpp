/*
 * Cuts the stored points into the top of an octree, moving rows only within their own block.
 * Assemble works down from the root: it counts the rows of a cube's cells, stops at a chunk, and
 * otherwise gives each octant an eighth of the cells. When a cube is down to one cell that is
 * still too full, SortIntoCells divides it again. That pass lets threads sort separate blocks in
 * place with SortBlock, then gathers on the calling thread which extents belong to which cell.
 */
#include "Partition.h"

#include "Grid.h"
#include "platform/Parallel.h"

#include <algorithm>
#include <numeric>

namespace wql::detail {
namespace {

/// More levels a pass would cut the scratch file into pieces too small to read quickly.
constexpr int kLevelsPerPass = 4;
constexpr std::uint32_t kCellsPerPass = 1 << 3 * kLevelsPerPass;
// With 8 threads, up to 256 blocks are sorted between two calls of `m_onSorted`.
constexpr std::size_t kBlocksPerThreadAndReport = 32;

/// Hands out the rows of some extents from the front.
class ExtentCutter {
public:
    explicit ExtentCutter(std::span<const Extent> extents) : m_rest(extents) {}

    bool IsDone() const { return m_rest.empty(); }

    /// Passes the next `count` rows, or as many as are left, to `use` as extents.
    template <class Use>
    void Cut(std::uint64_t count, Use use) {
        while (count > 0 && !IsDone()) {
            const Extent piece{m_rest.front().first + m_taken, std::min(count, m_rest.front().count - m_taken)};
            use(piece);
            count -= piece.count;
            m_taken += piece.count;
            if (m_taken == m_rest.front().count) {
                m_rest = m_rest.subspan(1);
                m_taken = 0;
            }
        }
    }

private:
    std::span<const Extent> m_rest;
    std::uint64_t m_taken = 0;
};

/// Empties the cells into one list, with neighbouring extents joined.
Extents Merge(std::span<Extents> cells) {
    // Extents {0, 5}, {10, 2} and {5, 3} become {0, 8} and {10, 2}. Cells that follow each other
    // in a sorted block often join this way, which leaves fewer and longer reads.
    Extents all;
    for (Extents& cell : cells) {
        all.insert(all.end(), cell.begin(), cell.end());
        cell = Extents();
    }
    std::ranges::sort(all, {}, &Extent::first);

    Extents merged;
    for (const Extent& extent : all) {
        if (!merged.empty() && merged.back().first + merged.back().count == extent.first)
            merged.back().count += extent.count;
        else
            merged.push_back(extent);
    }
    return merged;
}

} // namespace

Partitioner::Partitioner(RowStore& store, const TreeRules& rules, std::uint64_t chunkRows, int threadNum,
                         std::function<void(std::uint64_t)> onSorted)
    : m_store(store), m_rules(rules), m_chunkRows(chunkRows), m_threadNum(threadNum), m_onSorted(std::move(onSorted)) {}

Part Partitioner::Divide(const Cube& root) {
    Extents everything{{0, m_store.Count()}};
    return Assemble(root, {&everything, 1});
}

// A part that the rules would keep as a single leaf is a chunk even if it has more than
// `m_chunkRows` rows, as dividing it would gain nothing.
bool Partitioner::IsChunk(const Part& part) const {
    return part.pointNum <= m_chunkRows || !m_rules.MustSplit(part.cube, part.pointNum);
}

Part Partitioner::Assemble(const Cube& cube, std::span<Extents> cells) {
    Part part{cube, 0, {}, {}};
    for (const Extents& cell : cells)
        part.pointNum += RowCount(cell);
    if (IsChunk(part)) {
        part.rows = Merge(cells);
        return part;
    }

    std::vector<Extents> finerCells;
    // One pass serves four levels of recursion: 4096 cells become 512, 64, 8 and then 1 for each
    // child. `finerCells` must live until the children are done, since `cells` then points into
    // it.
    if (cells.size() == 1) {
        finerCells = SortIntoCells(cube, Merge(cells));
        cells = finerCells;
    }
    // Cells are numbered in Morton order, so each octant's cells are consecutive. This needs
    // Cube::Child to number octants as the key does, with x in the lowest bit.
    const std::size_t cellsPerChild = cells.size() / 8;
    for (int octant = 0; octant < 8; ++octant)
        part.children.push_back(Assemble(cube.Child(octant), cells.subspan(octant * cellsPerChild, cellsPerChild)));
    return part;
}

std::vector<Extents> Partitioner::SortIntoCells(const Cube& cube, const Extents& rows) {
    const auto threadNum = static_cast<std::size_t>(m_threadNum);
    // The added 1 keeps a block from being empty and spreads small inputs over the threads: 10
    // rows on 4 threads give blocks of 3, 3, 3 and 1.
    const std::uint64_t blockRows = std::min(m_chunkRows, RowCount(rows) / threadNum + 1);

    std::vector<Extents> cells(kCellsPerPass);
    for (ExtentCutter cutter(rows); !cutter.IsDone();) {
        std::vector<Extents> blocks;
        while (!cutter.IsDone() && blocks.size() < kBlocksPerThreadAndReport * threadNum) {
            Extents& block = blocks.emplace_back();
            cutter.Cut(blockRows, [&](const Extent& extent) { block.push_back(extent); });
        }

        std::vector<std::vector<Piece>> sorted(blocks.size());
        // Blocks share no rows and each has its own slot in `sorted`, so the threads need no lock
        // here. `cells` and `m_sortedRows` are touched only afterwards.
        platform::ParallelFor(
            blocks.size(), [&](std::size_t i) { sorted[i] = SortBlock(cube, blocks[i]); }, m_threadNum);
        for (const std::vector<Piece>& pieces : sorted) {
            for (const Piece& piece : pieces) {
                cells[piece.cell].push_back(piece.rows);
                m_sortedRows += piece.rows.count;
            }
        }
        // Rows that a deeper pass sorts again are counted again, hence the limit.
        m_onSorted(std::min(m_sortedRows, m_store.Count()));
    }
    return cells;
}

std::vector<Partitioner::Piece> Partitioner::SortBlock(const Cube& cube, const Extents& block) {
    Rows rows = TakeSpareRows();
    m_store.Read(block, rows);
    const Grid grid(cube, m_rules.unit, kLevelsPerPass);
    std::vector<std::uint16_t> cellOfRow(rows.Count());
    std::vector<std::uint32_t> counts(kCellsPerPass);
    for (std::size_t row = 0; row < rows.Count(); ++row) {
        cellOfRow[row] = static_cast<std::uint16_t>(grid.KeyOf(rows.Position(row)));
        ++counts[cellOfRow[row]];
    }

    std::vector<std::uint32_t> next(kCellsPerPass);
    std::exclusive_scan(counts.begin(), counts.end(), next.begin(), 0U);
    Rows sorted = TakeSpareRows();
    sorted.Reuse(rows.Layout(), rows.Count());
    for (std::size_t row = 0; row < rows.Count(); ++row)
        sorted.Set(next[cellOfRow[row]]++, rows[row]);
    m_store.Write(block, sorted);
    KeepSpareRows(std::move(rows));
    KeepSpareRows(std::move(sorted));

    std::vector<Piece> pieces;
    ExtentCutter cutter(block);
    // Walks the block's extents in the order in which the rows were just written. For extents
    // {100, 4} and {300, 4} with 3 rows in cell 0 and 5 in cell 7, cell 0 gets {100, 3} and cell 7
    // gets {103, 1} and {300, 4}. Empty cells add no piece.
    for (std::uint32_t cell = 0; cell < kCellsPerPass; ++cell)
        cutter.Cut(counts[cell], [&](const Extent& extent) { pieces.push_back({cell, extent}); });
    return pieces;
}

// What comes back may be default-made or still have the size of an earlier block, so Reuse must
// run before any row is touched. RowStore::Read does that itself.
Rows Partitioner::TakeSpareRows() {
    const std::scoped_lock lock(m_spareRowsMutex);
    if (m_spareRows.empty())
        return {};
    Rows rows = std::move(m_spareRows.back());
    m_spareRows.pop_back();
    return rows;
}

void Partitioner::KeepSpareRows(Rows rows) {
    const std::scoped_lock lock(m_spareRowsMutex);
    m_spareRows.push_back(std::move(rows));
}

} // namespace wql::detail
