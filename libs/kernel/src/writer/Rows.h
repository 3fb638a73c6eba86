#pragma once

#include "../PocFormat.h"
#include "wql/WqmPointCloudWriter.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace wql::detail {

/// Ends the writing of a cloud; the writer turns it into its error text.
class WriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// While it is sorted, a point is one row of bytes: its value of each column in turn, then its layer.
class RowLayout {
public:
    explicit RowLayout(const Schema& schema);

    std::size_t Stride() const { return m_offsets.back(); }
    /// The layer counts as one more column.
    std::size_t LayerColumn() const { return m_offsets.size() - 2; }
    std::size_t Offset(std::size_t column) const { return m_offsets[column]; }
    std::size_t Width(std::size_t column) const { return m_offsets[column + 1] - m_offsets[column]; }

private:
    std::vector<std::size_t> m_offsets;
};

/// A fixed number of rows, which start out uninitialised.
class Rows {
public:
    Rows() = default;
    Rows(const RowLayout& layout, std::size_t count)
        : m_layout(&layout),
          m_stride(layout.Stride()),
          m_count(count),
          m_capacityBytes(count * m_stride),
          m_bytes(std::make_unique_for_overwrite<std::byte[]>(m_capacityBytes)) {}

    /// Makes this `count` uninitialised rows, in the memory it has if that is large enough.
    void Reuse(const RowLayout& layout, std::size_t count) {
        if (!m_bytes || count * layout.Stride() > m_capacityBytes) {
            m_capacityBytes = count * layout.Stride();
            m_bytes = std::make_unique_for_overwrite<std::byte[]>(m_capacityBytes);
        }
        m_layout = &layout;
        m_stride = layout.Stride();
        m_count = count;
    }

    const RowLayout& Layout() const { return *m_layout; }
    std::size_t Count() const { return m_count; }
    std::byte* operator[](std::size_t row) { return m_bytes.get() + row * m_stride; }
    const std::byte* operator[](std::size_t row) const { return m_bytes.get() + row * m_stride; }

    Float3 Position(std::size_t row) const {
        Float3 position;
        std::memcpy(&position, (*this)[row], sizeof(position));
        return position;
    }

    /// Copies in pieces of fixed size, the last overlapping, which beats a call for rows this short.
    void Set(std::size_t row, const std::byte* from) {
        constexpr std::size_t kPiece = 8;
        const std::size_t last = m_stride - kPiece;
        std::byte* to = (*this)[row];
        for (std::size_t offset = 0; offset < last; offset += kPiece)
            std::memcpy(to + offset, from + offset, kPiece);
        std::memcpy(to + last, from + last, kPiece);
    }

    /// `values` holds the column's value of every row, without gaps.
    void SetColumn(std::size_t column, const void* values);
    void GetColumn(std::size_t column, void* values) const;

private:
    const RowLayout* m_layout = nullptr;
    std::size_t m_stride = 0;
    std::size_t m_count = 0;
    std::size_t m_capacityBytes = 0;
    std::unique_ptr<std::byte[]> m_bytes;
};

} // namespace wql::detail
