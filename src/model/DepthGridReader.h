#pragma once

#include "ovbase/model/OvmDepthData.h"
#include "platform/Bytes.h"

#include <cstdint>

namespace ovbase {

/// Reads the grids that follow the header of a ".dpm" file. A file that ends early gives zero cells, within one
/// allowance for all its grids, so that a few forged bytes cannot claim gigabytes.
class DepthGridReader {
public:
    explicit DepthGridReader(platform::ByteReader& bytes);

    /// False for a size that is negative or far beyond what the file holds.
    bool Read(std::int64_t rows, std::int32_t columns, OvmDepthData::Grid& grid);

private:
    platform::ByteReader& m_bytes;
    std::uint64_t m_cellsLeft;
};

} // namespace ovbase
