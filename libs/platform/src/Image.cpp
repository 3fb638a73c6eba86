/*
 * Decodes PNG through libpng, and JPEG and BMP through stb_image, into RGBA with 8 bits per
 * channel, writes PNG, and crops, scales and pastes such images. ReadImage and DecodeImage choose
 * the decoder by the first bytes, not by the file name, while ReadPng and DecodePng take PNG
 * alone. Both decoders read the header first and compare the size with maxPixels before they
 * allocate the result. Failures give nullopt or false and no partial image.
 */
#include "platform/Image.h"

#include "platform/File.h"
#include "platform/FileHints.h"

#include <png.h>

// JPEG and BMP only; the decoder stays private to this file.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#define STBI_FAILURE_USERMSG
#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace platform {
namespace {

/// Compressed files are rarely more than a quarter of their pixels; a larger one is not worth decoding.
constexpr std::uint64_t kMaxPngFileBytes = kMaxImagePixels * 4;

struct ImageGuard {
    png_image& image;
    ~ImageGuard() { png_image_free(&image); }
};

// A 16-bit RGB image has 3 channels of 2 bytes, so 3 * 2 * 8 = 48; a palette image counts as 8.
int BitsPerPixel(png_uint_32 format) {
    if (format & PNG_FORMAT_FLAG_COLORMAP)
        return 8;
    return static_cast<int>(PNG_IMAGE_SAMPLE_CHANNELS(format) * PNG_IMAGE_SAMPLE_COMPONENT_SIZE(format) * 8);
}

// Widened before multiplying: 40000 by 40000 needs 6.4 billion bytes, more than an int holds.
// Neither side may be negative, as the cast would make it huge.
std::size_t ByteCount(int width, int height) {
    return std::size_t{4} * static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

struct StbPixels {
    stbi_uc* data;
    ~StbPixels() { stbi_image_free(data); }
};

std::optional<RgbaImage> DecodeJpegOrBmp(std::string_view bytes, std::uint64_t maxPixels) {
    // The decoder takes an int length.
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return std::nullopt;
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int length = static_cast<int>(bytes.size());
    // The header alone first, so that a file claiming huge sizes allocates nothing.
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(data, length, &width, &height, &channels) || width <= 0 || height <= 0 ||
        std::uint64_t(width) * std::uint64_t(height) > maxPixels)
        return std::nullopt;
    // The 4 asks for RGBA output, while channels still receives the file's own count, from which
    // the source depth below is taken.
    const StbPixels decoded{stbi_load_from_memory(data, length, &width, &height, &channels, 4)};
    if (!decoded.data || width <= 0 || height <= 0)
        return std::nullopt;
    RgbaImage result;
    result.width = width;
    result.height = height;
    result.sourceBitsPerPixel = channels == 4 ? 32 : channels == 3 ? 24 : 8 * channels;
    result.pixels.assign(decoded.data, decoded.data + ByteCount(width, height));
    return result;
}

} // namespace

// Negative sides become 0 and give an empty image. pixels is sized from the members width and
// height, so they must be declared before it in the class.
RgbaImage::RgbaImage(int imageWidth, int imageHeight)
    : width(std::max(imageWidth, 0)), height(std::max(imageHeight, 0)), pixels(ByteCount(width, height)) {}

std::optional<RgbaImage> ReadPng(const SystemPath& path, std::uint64_t maxPixels) {
    // An image that cannot be read is no image; nothing is changed on it.
    const std::optional<std::string> bytes = ReadIfReadable(path, kMaxPngFileBytes);
    if (!bytes)
        return std::nullopt;
    return DecodePng(*bytes, maxPixels);
}

std::optional<RgbaImage> DecodePng(std::string_view bytes, std::uint64_t maxPixels) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // From here on each return frees libpng's state.
    const ImageGuard guard{image};
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return std::nullopt;
    if (image.width == 0 || image.height == 0 || std::uint64_t{image.width} * image.height > maxPixels)
        return std::nullopt;

    RgbaImage result;
    // Taken before format is overwritten with the wanted output format.
    result.sourceBitsPerPixel = BitsPerPixel(image.format);
    image.format = PNG_FORMAT_RGBA;
    result.width = static_cast<int>(image.width);
    result.height = static_cast<int>(image.height);
    result.pixels.resize(ByteCount(result.width, result.height));
    if (!png_image_finish_read(&image, nullptr, result.pixels.data(), 0, nullptr))
        return std::nullopt;
    return result;
}

std::optional<RgbaImage> ReadImage(const SystemPath& path, std::uint64_t maxPixels) {
    // An image that cannot be read is no image; nothing is changed on it.
    const std::optional<std::string> bytes = ReadIfReadable(path, kMaxPngFileBytes);
    if (!bytes)
        return std::nullopt;
    return DecodeImage(*bytes, maxPixels);
}

std::optional<RgbaImage> DecodeImage(std::string_view bytes, std::uint64_t maxPixels) {
    if (bytes.starts_with(kPngSignature))
        return DecodePng(bytes, maxPixels);
    return DecodeJpegOrBmp(bytes, maxPixels);
}

bool WritePng(const SystemPath& path, const RgbaImage& image) {
    if (!image.IsValid())
        return false;
    png_image header{};
    header.version = PNG_IMAGE_VERSION;
    header.width = static_cast<png_uint_32>(image.width);
    header.height = static_cast<png_uint_32>(image.height);
    header.format = PNG_FORMAT_RGBA;
    const ImageGuard guard{header};

    png_alloc_size_t size = 0;
    // Without a buffer this call only finds the size; the second one encodes into a string of that
    // size.
    if (!png_image_write_to_memory(&header, nullptr, &size, 0, image.pixels.data(), 0, nullptr))
        return false;
    std::string encoded(size, '\0');
    if (!png_image_write_to_memory(&header, encoded.data(), &size, 0, image.pixels.data(), 0, nullptr))
        return false;
    encoded.resize(size);
    ReplaceOptions options;
    options.sync = false;
    return ReplaceFile(path, encoded, options);
}

// The rectangle must lie within the image; just its size is clamped, so a negative side gives an
// empty result.
RgbaImage CropImage(const RgbaImage& image, int x, int y, int width, int height) {
    RgbaImage cropped(width, height);
    for (int row = 0; row < cropped.height; ++row)
        std::copy_n(image.Pixel(x, y + row), 4 * std::size_t(cropped.width), cropped.Pixel(0, row));
    return cropped;
}

RgbaImage ResizeNearest(const RgbaImage& image, int width, int height) {
    RgbaImage resized(width, height);
    for (int y = 0; y < resized.height; ++y) {
        // Samples at the centre of the target pixel, (y + 0.5) * image.height / height, in whole
        // numbers. From 4 rows to 2 it takes rows 1 and 3; from 2 to 4 it takes 0, 0, 1, 1. The
        // quotient stays below image.height, and 64 bits keep the product from overflowing.
        const int sourceY = static_cast<int>((std::int64_t{2} * y + 1) * image.height / (std::int64_t{2} * height));
        for (int x = 0; x < resized.width; ++x) {
            const int sourceX = static_cast<int>((std::int64_t{2} * x + 1) * image.width / (std::int64_t{2} * width));
            std::copy_n(image.Pixel(sourceX, sourceY), 4, resized.Pixel(x, y));
        }
    }
    return resized;
}

// Averages the source area under a target pixel, weighted by overlap. From 3 columns to 2 the
// scale is 1.5: the first target pixel covers column 0 and half of column 1, so values 0 and 90
// give (0 + 45) / 1.5 = 30.
RgbaImage ResizeAveraging(const RgbaImage& image, int width, int height) {
    RgbaImage resized(width, height);
    const double scaleX = static_cast<double>(image.width) / std::max(width, 1);
    const double scaleY = static_cast<double>(image.height) / std::max(height, 1);
    for (int y = 0; y < resized.height; ++y) {
        const double top = y * scaleY;
        const double bottom = (y + 1) * scaleY;
        for (int x = 0; x < resized.width; ++x) {
            const double left = x * scaleX;
            const double right = (x + 1) * scaleX;
            double sum[4] = {};
            double weights = 0;
            // Rounding can carry bottom slightly past the last row, so the image height bounds the
            // loop as well.
            for (int sy = static_cast<int>(top); sy < std::min<double>(std::ceil(bottom), image.height); ++sy) {
                const double h = std::min<double>(bottom, sy + 1) - std::max<double>(top, sy);
                for (int sx = static_cast<int>(left); sx < std::min<double>(std::ceil(right), image.width); ++sx) {
                    const double weight = h * (std::min<double>(right, sx + 1) - std::max<double>(left, sx));
                    const std::uint8_t* pixel = image.Pixel(sx, sy);
                    for (int channel = 0; channel < 4; ++channel)
                        sum[channel] += weight * pixel[channel];
                    weights += weight;
                }
            }
            // With an empty source no weight is gathered, and the pixel stays zero instead of
            // being divided by zero.
            for (int channel = 0; channel < 4 && weights > 0; ++channel)
                resized.Pixel(x, y)[channel] = static_cast<std::uint8_t>(std::lround(sum[channel] / weights));
        }
    }
    return resized;
}

// Copies the overlapping part and overwrites alpha too, without blending. With x = -3, an image 10
// wide and a target 8 wide, left is 0 and right is 7, so copying starts at source column 3.
void PasteImage(RgbaImage& target, const RgbaImage& image, int x, int y) {
    const int left = std::max(x, 0);
    const int right = std::min(x + image.width, target.width);
    if (left >= right)
        return;
    for (int row = std::max(y, 0); row < std::min(y + image.height, target.height); ++row)
        std::copy_n(image.Pixel(left - x, row - y), 4 * std::size_t(right - left), target.Pixel(left, row));
}

} // namespace platform
