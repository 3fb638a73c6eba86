/*
 * Lays out a point's columns within its row, and copies whole columns between packed arrays and
 * rows.
 */
#include "Rows.h"

namespace wql::detail {
namespace {

template <std::size_t Width>
void CopyValues(std::byte* to, std::size_t toStride, const std::byte* from, std::size_t fromStride, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        std::memcpy(to + i * toStride, from + i * fromStride, Width);
}

// The width is chosen once a column, so that the loop copies a size known at compile time.
// Anything but 1, 2 or 4 is copied as a Float3; callers leave out width 0.
auto* CopierFor(std::size_t width) {
    switch (width) {
    case 1: return &CopyValues<1>;
    case 2: return &CopyValues<2>;
    case 4: return &CopyValues<4>;
    default: return &CopyValues<sizeof(Float3)>;
    }
}

} // namespace

// Columns of 12, 4 and 1 bytes with a layer give offsets 0, 12, 16, 17, 18: the layer is column 3
// and the stride 18. Without a layer its column remains, with width 0.
RowLayout::RowLayout(const Schema& schema) : m_offsets{0} {
    for (std::size_t column = 0; column < schema.ColumnNum(); ++column)
        m_offsets.push_back(m_offsets.back() + schema.Width(column));
    m_offsets.push_back(m_offsets.back() + (schema.useLayer ? 1 : 0));
}

void Rows::SetColumn(std::size_t column, const void* values) {
    if (const std::size_t width = m_layout->Width(column); width > 0 && m_count > 0)
        CopierFor(width)(m_bytes.get() + m_layout->Offset(column), m_stride, static_cast<const std::byte*>(values),
                         width, m_count);
}

void Rows::GetColumn(std::size_t column, void* values) const {
    if (const std::size_t width = m_layout->Width(column); width > 0 && m_count > 0)
        CopierFor(width)(static_cast<std::byte*>(values), width, m_bytes.get() + m_layout->Offset(column), m_stride,
                         m_count);
}

} // namespace wql::detail
