#include "model/DepthGridReader.h"

#include <algorithm>

namespace ovbase {
namespace {

constexpr std::size_t kCellBytes = 2 * sizeof(float);
/// Twice the grid of a panoramic scan.
constexpr std::uint64_t kMaxMissingCells = 2 * 1024 * 2048;
/// Even a row without cells takes about as much memory as this many.
constexpr std::int32_t kMinRowCost = 3;

} // namespace

DepthGridReader::DepthGridReader(platform::ByteReader& bytes)
    : m_bytes(bytes), m_cellsLeft(bytes.Remaining() / kCellBytes + kMaxMissingCells) {}

bool DepthGridReader::Read(std::int64_t rows, std::int32_t columns, OvmDepthData::Grid& grid) {
    const auto rowCost = static_cast<std::uint64_t>(std::max(columns, kMinRowCost));
    if (rows < 0 || columns < 0 || static_cast<std::uint64_t>(rows) > m_cellsLeft / rowCost)
        return false;
    m_cellsLeft -= static_cast<std::uint64_t>(rows) * rowCost;

    grid.resize(static_cast<std::size_t>(rows));
    for (auto& row : grid) {
        row.resize(static_cast<std::size_t>(columns));
        for (auto& [nearest, farthest] : row) {
            nearest = m_bytes.Read<float>();
            farthest = m_bytes.Read<float>();
        }
    }
    return true;
}

} // namespace ovbase
