/*
 * Keeps rows under one running number, the first `m_rowsInMemory` in pages of equal size and the
 * rest in a scratch file. Grow has to make room before rows are written; Read and Write then share
 * ForEachPiece, which translates extents into places in a page or in the file.
 */
#include "RowStore.h"

#include "platform/Crypto.h"

#include <algorithm>

namespace wql::detail {
namespace {

constexpr std::uint64_t kRowsPerPage = 16384;

} // namespace

std::uint64_t RowCount(std::span<const Extent> extents) {
    std::uint64_t count = 0;
    for (const Extent& extent : extents)
        count += extent.count;
    return count;
}

// The memory limit is rounded down to whole pages: 10,000,000 bytes at 20 bytes a row would hold
// 500,000 rows, which makes 30 pages or 491,520 rows. With less than one page, all rows go to the
// file. `layout` is kept by reference and must outlive the store.
RowStore::RowStore(const RowLayout& layout, std::size_t memoryBytes, platform::SystemPath spillFolder)
    : m_layout(layout),
      m_rowsInMemory(memoryBytes / layout.Stride() / kRowsPerPage * kRowsPerPage),
      m_spillFolder(std::move(spillFolder)) {}

void RowStore::Grow(std::uint64_t count) {
    m_count += count;
    while (m_pages.size() * kRowsPerPage < std::min(m_count, m_rowsInMemory))
        m_pages.push_back(std::make_unique_for_overwrite<std::byte[]>(kRowsPerPage * m_layout.Stride()));

    if (m_count > m_rowsInMemory && !m_spill) {
        // Removed at once, so that not even a crash leaves it behind.
        const platform::SystemPath path = m_spillFolder / (".spill-" + platform::RandomUuid());
        m_spill = platform::File(path, platform::File::Mode::CreateNew);
        if (!m_spill || !platform::RemoveFile(path))
            throw WriteError("cannot make a scratch file in " + m_spillFolder.string());
    }
}

template <class InMemory, class InFile>
void RowStore::ForEachPiece(std::span<const Extent> extents, InMemory inMemory, InFile inFile) const {
    const std::size_t stride = m_layout.Stride();
    std::size_t row = 0;
    // The pair is a copy, so the caller's extents stay as they are.
    for (auto [first, count] : extents) {
        while (count > 0 && first < m_rowsInMemory) {
            // With 16384 rows in memory, the extent {16380, 10} gives 4 rows from the end of page
            // 0, then 6 rows at file offset 0 with `row` = 4. The limit is a multiple of the page
            // size, so no piece crosses it.
            const std::uint64_t piece = std::min(count, kRowsPerPage - first % kRowsPerPage);
            inMemory(m_pages[first / kRowsPerPage].get() + first % kRowsPerPage * stride, row, piece * stride);
            row += piece;
            first += piece;
            count -= piece;
        }
        if (count > 0 && !inFile((first - m_rowsInMemory) * stride, row, count * stride))
            throw WriteError("cannot use the scratch file in " + m_spillFolder.string());
        row += count;
    }
}

Rows RowStore::Read(std::span<const Extent> extents) const {
    Rows rows;
    Read(extents, rows);
    return rows;
}

void RowStore::Read(std::span<const Extent> extents, Rows& rows) const {
    rows.Reuse(m_layout, RowCount(extents));
    ForEachPiece(
        extents, [&](std::byte* stored, std::size_t row, std::size_t size) { std::memcpy(rows[row], stored, size); },
        [&](std::uint64_t offset, std::size_t row, std::size_t size) {
            return m_spill.ReadAt(offset, rows[row], size);
        });
}

void RowStore::Write(std::span<const Extent> extents, const Rows& rows) {
    ForEachPiece(
        extents, [&](std::byte* stored, std::size_t row, std::size_t size) { std::memcpy(stored, rows[row], size); },
        [&](std::uint64_t offset, std::size_t row, std::size_t size) {
            return m_spill.WriteAt(offset, rows[row], size);
        });
}

} // namespace wql::detail
