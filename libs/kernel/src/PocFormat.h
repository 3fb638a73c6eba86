#pragma once

#include "platform/Bytes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the reader and the writer must agree on; docs/poc-format.md describes it.
namespace wql::detail {

constexpr std::uint32_t kFormatVersion = 1;
constexpr std::size_t kHeaderBytes = 4096;
constexpr std::size_t kOrgFileNameOffset = 256;
constexpr std::size_t kOrgFileNameBytes = kHeaderBytes - kOrgFileNameOffset;
constexpr std::uint32_t kMaxDataNum = 64;
constexpr float kMaxCoordinate = 1e12F;

/// A node's levels are 0 up to this, so its finest grid has 1024 cells a side.
constexpr int kFinestLevel = 10;
/// Nodes this small (mm) are not split, however many coincident points they hold.
constexpr double kUnsplittableEdge = 1.0 / 1024;

enum class NodeKind : std::uint8_t { Empty = 0, Leaf = 1, Inner = 2 };

constexpr std::uint64_t PadTo8(std::uint64_t bytes) {
    return (bytes + 7) / 8 * 8;
}

struct Cube {
    std::array<double, 3> corner{};
    double edge = 0;

    /// Bit 0 of `octant` picks the upper half in x, bit 1 in y, bit 2 in z.
    Cube Child(int octant) const {
        const double half = edge / 2;
        return {
            {corner[0] + (octant & 1) * half, corner[1] + (octant >> 1 & 1) * half, corner[2] + (octant >> 2) * half},
            half};
    }
};

/// Per-point arrays in their stored order. Those up to kIntensities are copied into samples; keyed data follow.
enum Column : std::size_t { kPositions, kNormals, kColors, kIntensities, kFirstData };

/// Which per-point data a cloud has, and where that puts them.
struct Schema {
    bool useNormal = false;
    bool useColor = false;
    bool useIntensity = false;
    bool useLayer = false;
    std::uint32_t dataNum = 0;

    /// Layers are not among them: they lie in the side file.
    std::size_t ColumnNum() const { return kFirstData + dataNum; }
    /// Bytes a point; 0 for a column that the cloud lacks.
    std::size_t Width(std::size_t column) const;
    /// Bytes of the padded columns before `column`, with `count` points in each.
    std::uint64_t BytesBefore(std::size_t column, std::uint64_t count) const;

    std::uint64_t ColumnOffset(std::size_t column, std::uint64_t pointNum) const {
        return kHeaderBytes + BytesBefore(column, pointNum);
    }
    std::uint64_t SamplesOffset(std::uint64_t pointNum) const { return ColumnOffset(ColumnNum(), pointNum); }
    /// Within an inner node's sample, which begins with the indices of the points that it copies.
    std::uint64_t OffsetInSample(std::size_t column, std::uint64_t count) const {
        return count * sizeof(std::uint64_t) + BytesBefore(column, count);
    }
    std::uint64_t SampleBytes(std::uint64_t count) const { return OffsetInSample(kFirstData, count); }
};

struct Header {
    std::uint32_t version = kFormatVersion;
    Schema schema;
    std::uint64_t pointNum = 0;
    std::uint64_t tableOffset = 0;
    std::uint64_t namesOffset = 0;
    std::uint64_t fileSize = 0;
    std::uint64_t fingerprint = 0; ///< Ties the layer file to this order of points.
    float densityRadius = 0;
    float box[2][3] = {};
    Cube root;

    /// Empty when the bytes do not start like a cloud file. The fields are not checked.
    static std::optional<Header> Read(platform::ByteReader reader);
    std::string Bytes() const;

    /// Whether the numbers are in range and the sections lie in order in a file of that size.
    bool Fits(std::uint64_t actualFileSize) const;
};

} // namespace wql::detail
