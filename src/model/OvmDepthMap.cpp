/*
 * Keeps one depth grid in memory and moves depth maps to and from a file. The file holds the row
 * count, the row length and then two grids of that shape, written row by row as raw cells. Writing
 * takes both grids from its caller and leaves the grid in memory alone; reading makes one grid
 * read, starting right after the header.
 */
#include "ovbase/model/OvmDepthMap.h"

#include "model/DepthGridReader.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/OvmPointCloudInternal.h"
#include "platform/Bytes.h"
#include "platform/File.h"
#include "platform/MappedFile.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace ovbase {
namespace {

/// The header stores both sizes as signed 32-bit numbers.
constexpr std::size_t kMaxCount = std::numeric_limits<std::int32_t>::max();

bool AppendGrid(platform::File& file, const OvmDepthData::Grid& grid) {
    // Rows are written straight from memory, so a cell must be exactly two floats without padding.
    static_assert(sizeof(OvmDepthData::Cell) == 2 * sizeof(float));
    return std::ranges::all_of(
        grid, [&file](const auto& row) { return file.Append(row.data(), row.size() * sizeof(OvmDepthData::Cell)); });
}

/// The file states one row count and one row length for both grids, so a grid of another shape would be read back
/// shifted.
bool HasShape(const OvmDepthData::Grid& grid, std::size_t rows, std::size_t columns) {
    return grid.size() == rows &&
           std::ranges::all_of(grid, [columns](const auto& row) { return row.size() == columns; });
}

} // namespace

OvmDepthMap::~OvmDepthMap() {
    // Clears the cloud's pointer back to this object before it dangles.
    if (m_cloud)
        m_cloud->m_depthMap = nullptr;
}

void OvmDepthMap::SetData(const Grid& grid) {
    m_grid = grid;
    m_hasData = true;
}

void OvmDepthMap::ClearData() {
    m_grid = Grid();
    m_hasData = false;
}

void OvmDepthMap::ReadDataFromFile() {
    ClearData();
    const platform::File file(GetDpmFilePath(), platform::File::Mode::Read);
    const platform::MappedFile mapped(file);
    // An unreadable file leaves the map without data and logs nothing; only an impossible size is
    // logged.
    if (!file || mapped.Bytes().size() != file.Size())
        return;

    platform::ByteReader bytes(mapped.Bytes());
    const auto rows = bytes.Read<std::int32_t>();
    const auto columns = bytes.Read<std::int32_t>();
    // The data flag is set from the outcome, so a refused size leaves it false.
    m_hasData = DepthGridReader(bytes).Read(rows, columns, m_grid) || Fail("the depth map has an impossible size");
}

bool OvmDepthMap::WriteDataToFile(const Grid& allowedLayers, const Grid& allPoints) const {
    // The row length is taken from the first row below, so there has to be one.
    if (allowedLayers.empty())
        return Fail("the depth map has no rows");
    const std::size_t rows = allowedLayers.size();
    const std::size_t columns = allowedLayers.front().size();
    // Checking the limits here keeps the header's casts to 32 bits from losing digits.
    if (rows > kMaxCount || columns > kMaxCount || !HasShape(allowedLayers, rows, columns) ||
        !HasShape(allPoints, rows, columns))
        return Fail("the depth map's grids are not both of one row count and one row length");
    platform::ByteWriter header;
    header.Write<std::int32_t>(static_cast<std::int32_t>(rows));
    header.Write<std::int32_t>(static_cast<std::int32_t>(columns));
    return platform::ReplaceFile(GetDpmFilePath(), [&](platform::File& file) {
        // The order is part of the format, and the first failed append ends the writing. Two rows
        // of three cells make 8 + 2 * 48 = 104 bytes.
        return file.Append(header.Bytes()) && AppendGrid(file, allowedLayers) && AppendGrid(file, allPoints);
    });
}

} // namespace ovbase
