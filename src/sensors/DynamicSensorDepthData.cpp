/*
 * Stores a panorama of depth cells with its header, turns a direction into a cell number, and
 * reads and writes the whole as one binary file. The file holds the header, then one double per
 * cell, then, if the header's flag is set, one inner product per cell. ReadHeaderFields is the one
 * parser for the header, shared by the header-only read and the full read, so the order of fields
 * there and in WriteData must stay the same. Cells are numbered row by row from the highest
 * elevation down.
 */
#include "ovbase/sensors/DynamicSensorDepthData.h"

#include "ovbase/foundation/OvuLog.h"
#include "platform/Bytes.h"
#include "platform/File.h"
#include "platform/FileHints.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <span>

namespace ovbase {
namespace {

using DepthData = OvmDynamicSensorInternal::DynamicSensorDepthData;
using Header = DepthData::HeaderData;

// Version, width and height, then the two range limits, then the 16 matrix elements: 156 bytes.
constexpr std::uint64_t kHeaderBytesV1 = 4 + 4 + 4 + 8 + 8 + 16 * 8;
// The dilate level, the inner product flag and the source element bring it to 168 bytes, the
// longest header read here.
constexpr std::uint64_t kHeaderBytesV3 = kHeaderBytesV1 + 4 + 4 + 4;

/// Reads a header from the start of `reader`. False for another version or a short header.
bool ReadHeaderFields(platform::ByteReader& reader, Header& header, std::uint32_t& version) {
    version = reader.Read<std::uint32_t>();
    // The version is checked before the first setter runs, so an unknown version leaves the header
    // as it was; a header that breaks off later leaves it partly filled.
    if (!reader.Ok() || version < 1 || version > Header::kVersion)
        return false;
    header.SetResolutionWidth(reader.Read<std::uint32_t>());
    header.SetResolutionHeight(reader.Read<std::uint32_t>());
    header.SetRangeMin(reader.Read<double>());
    header.SetRangeMax(reader.Read<double>());
    double elements[16];
    for (double& element : elements)
        element = reader.Read<double>();
    header.SetInstanceMatrix(OvbMatrix4(elements));
    // Fields that an older version lacks get defaults and take no bytes from the reader. Reading
    // them anyway would eat into the first depth cells.
    header.SetDilateLevel(version >= 2 ? reader.Read<std::uint32_t>() : 1);
    header.SetCalculatedInnerProduct(version >= 3 ? reader.Read<std::uint32_t>() != 0 : false);
    header.SetSourceElement(version >= 3 ? reader.Read<std::uint32_t>() : 1);
    return reader.Ok();
}

std::optional<std::string> ReadWholeFile(const std::wstring& path) {
    // Fails the reading, with an ERROR entry; nothing is rewritten on it.
    auto bytes = platform::ReadIfReadable(platform::SystemPath(path), std::uint64_t{1} << 40);
    if (!bytes)
        LogError("cannot read the depth file");
    return bytes;
}

} // namespace

Header::HeaderData(std::uint32_t width, std::uint32_t height, double rangeMin, double rangeMax,
                   const OvbMatrix4& instanceMatrix, std::uint32_t dilateLevel, bool calculatedInnerProduct,
                   std::uint32_t sourceElement)
    : m_width(width),
      m_height(height),
      m_rangeMin(rangeMin),
      m_rangeMax(rangeMax),
      m_instanceMatrix(instanceMatrix),
      m_dilateLevel(dilateLevel),
      m_calculatedInnerProduct(calculatedInnerProduct),
      m_sourceElement(sourceElement) {}

bool Header::ReadHeader(const std::wstring& path) {
    platform::File file(platform::SystemPath(path), platform::File::Mode::Read);
    if (!file)
        return Fail("cannot open the depth file");
    std::string bytes(kHeaderBytesV3, '\0');
    const std::optional<std::uint64_t> fileSize = file.Size();
    if (!fileSize)
        return Fail("cannot read the size of the depth file");
    // A version 1 file may be shorter than the longest header, so only what exists is read. In a
    // longer one the last 12 of the 168 bytes are already cells, which the version keeps from
    // being taken for header fields.
    const std::uint64_t size = std::min<std::uint64_t>(*fileSize, bytes.size());
    bytes.resize(size);
    if (!file.ReadAt(0, bytes.data(), size))
        return Fail("cannot read the depth file");
    platform::ByteReader reader(bytes);
    std::uint32_t version = 0;
    return ReadHeaderFields(reader, *this, version);
}

// With 360 by 180 cells, azimuth pi/2 and elevation 0 give column 90 and row 90, so index 360 * 90
// + 90 = 32490. Elevation pi/2 is the top edge of row 0.
std::uint64_t Header::CalcDepthDataIndex(double azimuth, double elevation) const {
    const auto width = static_cast<std::int64_t>(m_width);
    const auto height = static_cast<std::int64_t>(m_height);
    const double column = std::floor(azimuth / (2 * std::numbers::pi) * width);
    const double row = std::floor((0.5 - elevation / std::numbers::pi) * height);
    constexpr double kLimit = std::numeric_limits<std::int32_t>::max();
    // The negated comparisons also catch NaN, and the limit keeps the casts to 32 bits defined. An
    // empty grid would divide by zero below. The 0 returned here is also the number of a real
    // cell, so callers can't tell the two apart.
    if (width == 0 || height == 0 || !(std::abs(column) <= kLimit) || !(std::abs(row) <= kLimit))
        return 0;
    auto c = static_cast<std::int64_t>(static_cast<std::int32_t>(column));
    auto r = static_cast<std::int64_t>(static_cast<std::int32_t>(row));
    // Rows past a pole fold back over it, onto the opposite half of the turn.
    if (r < 0) {
        const std::int64_t q = r / height;
        const std::int64_t m = r % height;
        if (q % 2 != 0) {
            r = height + m - 1;
        } else {
            r = m == 0 ? height - 1 : std::abs(m) - 1;
            c += width / 2;
        }
    } else if (r >= height) {
        const std::int64_t q = r / height;
        const std::int64_t m = r % height;
        // An elevation of exactly -pi/2 gives row 180 of 180, so q is 1 and m is 0: the row
        // becomes 179 and the column moves by half the width.
        if (q % 2 != 0) {
            r = height - m - 1;
            c += width / 2;
        } else {
            r = m;
        }
    }
    if (c < 0) {
        // The remainder of a negative column is negative or 0: -1 of 360 becomes 359, while -360
        // must give 0 and not 360, which would lie in the next row.
        const std::int64_t m = c % width;
        c = m == 0 ? 0 : width + m;
    } else if (c >= width) {
        c %= width;
    }
    return static_cast<std::uint64_t>(width * r + c);
}

DepthData::DynamicSensorDepthData(std::uint32_t width, std::uint32_t height, double rangeMin, double rangeMax,
                                  const OvbMatrix4& instanceMatrix, std::uint32_t dilateLevel,
                                  bool calculatedInnerProduct, std::uint32_t sourceElement)
    : m_header(width, height, rangeMin, rangeMax, instanceMatrix, dilateLevel, calculatedInnerProduct, sourceElement) {}

bool DepthData::VerifyCorrectData() const {
    // Widened before multiplying, since 65536 by 65536 cells would wrap to 0 in 32 bits.
    const std::uint64_t cells = std::uint64_t{m_header.m_width} * m_header.m_height;
    return m_depth.size() == cells && (!m_header.m_calculatedInnerProduct || m_innerProducts.size() == cells);
}

// Only the size is zeroed; the arrays and the other header fields stay. CalcDepthDataIndex then
// answers 0 for every direction.
void DepthData::InvalidateDepthData() {
    m_header.m_width = 0;
    m_header.m_height = 0;
}

bool DepthData::WriteData(const std::wstring& path) const {
    if (!VerifyCorrectData())
        return false;
    platform::ByteWriter writer;
    // The newest version is written whatever version the data was read from.
    writer.Write<std::uint32_t>(HeaderData::kVersion);
    writer.Write<std::uint32_t>(m_header.m_width);
    writer.Write<std::uint32_t>(m_header.m_height);
    writer.Write<double>(m_header.m_rangeMin);
    writer.Write<double>(m_header.m_rangeMax);
    writer.WriteArray<double>(std::span(m_header.m_instanceMatrix.Data(), 16));
    writer.Write<std::uint32_t>(m_header.m_dilateLevel);
    writer.Write<std::uint32_t>(m_header.m_calculatedInnerProduct ? 1 : 0);
    writer.Write<std::uint32_t>(m_header.m_sourceElement);
    writer.WriteArray<double>(m_depth);
    // Without the flag the inner products are left out of the file, and ReadData fills them in
    // again as ones.
    if (m_header.m_calculatedInnerProduct)
        writer.WriteArray<double>(m_innerProducts);
    if (!platform::ReplaceFile(platform::SystemPath(path), writer.Bytes()))
        return Fail("cannot write the depth file");
    return true;
}

// The header goes straight into m_header, so after a failure it may describe the new file while
// the arrays are still the old ones. LoadDepthData therefore invalidates the data when this
// returns false.
bool DepthData::ReadData(const std::wstring& path) {
    const auto bytes = ReadWholeFile(path);
    if (!bytes)
        return false;
    platform::ByteReader reader(*bytes);
    std::uint32_t version = 0;
    if (!ReadHeaderFields(reader, m_header, version))
        return Fail("the depth file's header is damaged");
    const std::uint64_t cells = std::uint64_t{m_header.m_width} * m_header.m_height;
    // The file must hold every cell before anything is allocated for them.
    if (!reader.Holds(cells, sizeof(double)))
        return Fail("the depth file is cut");
    m_depth = reader.ReadArray<double>(cells);
    if (version >= 3 && m_header.m_calculatedInnerProduct) {
        if (!reader.Holds(cells, sizeof(double)))
            return Fail("the depth file's inner products are cut");
        m_innerProducts = reader.ReadArray<double>(cells);
    } else {
        // Gives every cell an entry even when the file has none, so both arrays have the same
        // length after a successful read. The header's flag stays false.
        m_innerProducts.assign(cells, 1.0);
    }
    return true;
}

} // namespace ovbase
