#pragma once

#include "Rows.h"
#include "platform/File.h"

#include <cstdint>
#include <span>
#include <vector>

namespace wql::detail {

/// Consecutive rows of a RowStore.
struct Extent {
    std::uint64_t first = 0;
    std::uint64_t count = 0;
};

using Extents = std::vector<Extent>;

std::uint64_t RowCount(std::span<const Extent> extents);

/// All points given to the writer: in memory up to a limit, the rest in a scratch file without a name.
/// Threads may read and write different rows at once. Failures throw WriteError.
class RowStore {
public:
    RowStore(const RowLayout& layout, std::size_t memoryBytes, platform::SystemPath spillFolder);

    std::uint64_t Count() const { return m_count; }
    /// Adds room at the end. Not while other threads use the store.
    void Grow(std::uint64_t count);

    Rows Read(std::span<const Extent> extents) const;
    /// The same into `rows`, reusing their memory.
    void Read(std::span<const Extent> extents, Rows& rows) const;
    /// `rows` are as many as the extents hold.
    void Write(std::span<const Extent> extents, const Rows& rows);

private:
    /// Cuts the extents where pages end: `inMemory(storedBytes, row, size)` or `inFile(offset, row, size)` gets each
    /// piece, with the number of rows before it.
    template <class InMemory, class InFile>
    void ForEachPiece(std::span<const Extent> extents, InMemory inMemory, InFile inFile) const;

    const RowLayout& m_layout;
    const std::uint64_t m_rowsInMemory;
    const platform::SystemPath m_spillFolder;
    std::uint64_t m_count = 0;
    std::vector<std::unique_ptr<std::byte[]>> m_pages;
    platform::File m_spill;
};

} // namespace wql::detail
