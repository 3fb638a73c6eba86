#pragma once

#include "platform/Path.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace platform {

/// 8-bit red, green, blue and alpha for each pixel, row by row from the top row.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    /// What the file held: 24 for 8-bit RGB, 32 for 8-bit RGBA, something else (8 for a palette) otherwise.
    int sourceBitsPerPixel = 32;

    RgbaImage() = default;
    /// Transparent black.
    RgbaImage(int width, int height);

    bool IsValid() const {
        return width > 0 && height > 0 && pixels.size() == std::size_t{4} * std::size_t(width) * std::size_t(height);
    }
    std::uint8_t* Pixel(int x, int y) { return &pixels[4 * (std::size_t(y) * std::size_t(width) + std::size_t(x))]; }
    const std::uint8_t* Pixel(int x, int y) const {
        return &pixels[4 * (std::size_t(y) * std::size_t(width) + std::size_t(x))];
    }
};

/// The most pixels that ReadPng decodes: 16384 x 16384.
inline constexpr std::uint64_t kMaxImagePixels = std::uint64_t{1} << 28;

/// Any PNG, converted to RgbaImage. Empty when the file is missing, damaged or larger than `maxPixels`.
std::optional<RgbaImage> ReadPng(const SystemPath& path, std::uint64_t maxPixels = kMaxImagePixels);
/// The same for the bytes of a PNG file in memory.
std::optional<RgbaImage> DecodePng(std::string_view bytes, std::uint64_t maxPixels = kMaxImagePixels);

/// A PNG, a baseline or progressive JPEG, or an uncompressed or run-length BMP, told apart by their first bytes.
/// Empty when the file is missing, damaged, of another kind or larger than `maxPixels`.
std::optional<RgbaImage> ReadImage(const SystemPath& path, std::uint64_t maxPixels = kMaxImagePixels);
std::optional<RgbaImage> DecodeImage(std::string_view bytes, std::uint64_t maxPixels = kMaxImagePixels);

/// Makes or replaces the file, all or nothing.
bool WritePng(const SystemPath& path, const RgbaImage& image);

/// The rectangle from (x, y), `width` by `height` pixels, which must lie inside the image.
RgbaImage CropImage(const RgbaImage& image, int x, int y, int width, int height);

/// Takes for each target pixel the source pixel under its centre.
RgbaImage ResizeNearest(const RgbaImage& image, int width, int height);

/// Averages the source pixels under each target pixel, weighted by their area; for shrinking.
RgbaImage ResizeAveraging(const RgbaImage& image, int width, int height);

/// Copies `image` with its top left corner at (x, y) of `target`; what lies outside is cut off.
void PasteImage(RgbaImage& target, const RgbaImage& image, int x, int y);

} // namespace platform
