/*
 * Defines the cloud file's fixed-size header and the arithmetic that places its columns. Read and
 * Bytes mirror each other field by field, so a change to one needs the same change in the other.
 * Read checks just the magic and the length; a caller looks at the version and then calls Fits,
 * before it uses any offset or count from the header.
 */
#include "PocFormat.h"

#include <algorithm>
#include <cmath>

namespace wql::detail {
namespace {

constexpr std::string_view kMagic = "ORVNPOC\n";
constexpr double kMaxRootExtent = 32.0 * kMaxCoordinate;

// Stored in files, so a changed value would make existing ones read wrongly.
enum Flag : std::uint32_t { kHasNormals = 1, kHasColors = 2, kHasIntensities = 4, kHasLayers = 8 };

// False for NaN too, since a comparison with NaN fails.
bool IsWithin(double value, double limit) {
    return std::abs(value) <= limit;
}

bool HasSaneGeometry(const Header& header) {
    for (int axis = 0; axis < 3; ++axis) {
        if (!IsWithin(header.root.corner[axis], kMaxRootExtent) || !IsWithin(header.box[0][axis], kMaxCoordinate) ||
            !IsWithin(header.box[1][axis], kMaxCoordinate))
            return false;
    }
    // Written as conditions that must hold, so that a NaN edge or radius is refused. The root must
    // be larger than the unsplittable edge.
    return header.root.edge > kUnsplittableEdge && header.root.edge <= kMaxRootExtent && header.densityRadius >= 0 &&
           header.densityRadius <= kMaxCoordinate;
}

} // namespace

std::size_t Schema::Width(std::size_t column) const {
    switch (column) {
    case kPositions: return 3 * sizeof(float);
    case kNormals: return useNormal ? 3 * sizeof(float) : 0;
    case kColors: return useColor ? 4 : 0;
    case kIntensities: return useIntensity ? sizeof(std::uint16_t) : 0;
    // Every column from the first data column on holds 32-bit values, so the caller must keep
    // `column` below ColumnNum().
    default: return sizeof(std::int32_t);
    }
}

// Each column is padded by itself, which keeps the next one aligned to 8 bytes. For 3 points,
// positions take 36 bytes padded to 40, colours 12 padded to 16, and absent normals 0.
std::uint64_t Schema::BytesBefore(std::size_t column, std::uint64_t count) const {
    std::uint64_t bytes = 0;
    for (std::size_t before = 0; before < column; ++before)
        bytes += PadTo8(Width(before) * count);
    return bytes;
}

std::optional<Header> Header::Read(platform::ByteReader reader) {
    if (reader.ReadText(kMagic.size()) != kMagic)
        return std::nullopt;
    Header header;
    header.version = reader.Read<std::uint32_t>();
    const auto flags = reader.Read<std::uint32_t>();
    // Braces evaluate their items from left to right, and the data count is the only one that
    // reads, so it follows the flags as in Bytes.
    header.schema = {(flags & kHasNormals) != 0, (flags & kHasColors) != 0, (flags & kHasIntensities) != 0,
                     (flags & kHasLayers) != 0, reader.Read<std::uint32_t>()};
    header.densityRadius = reader.Read<float>();
    for (auto* field :
         {&header.pointNum, &header.tableOffset, &header.namesOffset, &header.fileSize, &header.fingerprint})
        *field = reader.Read<std::uint64_t>();
    for (auto& corner : header.box) {
        for (float& value : corner)
            value = reader.Read<float>();
    }
    for (double& value : header.root.corner)
        value = reader.Read<double>();
    header.root.edge = reader.Read<double>();
    // One test at the end covers all the reads above.
    return reader.Ok() ? std::optional(header) : std::nullopt;
}

std::string Header::Bytes() const {
    platform::ByteWriter writer;
    writer.WriteText(kMagic);
    writer.Write<std::uint32_t>(version);
    writer.Write<std::uint32_t>(schema.useNormal * kHasNormals | schema.useColor * kHasColors |
                                schema.useIntensity * kHasIntensities | schema.useLayer * kHasLayers);
    writer.Write<std::uint32_t>(schema.dataNum);
    writer.Write<float>(densityRadius);
    for (const std::uint64_t field : {pointNum, tableOffset, namesOffset, fileSize, fingerprint})
        writer.Write<std::uint64_t>(field);
    writer.WriteArray<float>(box[0]);
    writer.WriteArray<float>(box[1]);
    writer.WriteArray<double>(root.corner);
    writer.Write<double>(root.edge);
    // The fields must not outgrow kHeaderBytes, or this unsigned difference would wrap.
    writer.WriteZeros(kHeaderBytes - writer.Bytes().size());
    return writer.Bytes();
}

// Once this holds, the table and the names can be cut out of the file without further range
// checks. Dividing avoids a product that could overflow: at 12 bytes a position, a file of 1200
// bytes can claim at most 100 points. The table may not be empty, as even a lone root takes a
// byte, but the names may.
bool Header::Fits(std::uint64_t actualFileSize) const {
    // The first three tests keep the sums of the fourth from overflowing.
    return fileSize == actualFileSize && schema.dataNum <= kMaxDataNum &&
           pointNum <= fileSize / schema.Width(kPositions) && schema.SamplesOffset(pointNum) <= tableOffset &&
           tableOffset < namesOffset && namesOffset <= fileSize && HasSaneGeometry(*this);
}

} // namespace wql::detail
