// The optional image module: reduces, cuts and merges the PNG textures of planes.

#include "ovbase/foundation/OvOptionalLib.h"

#include "TileLayout.h"
#include "platform/Image.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <vector>

using texture_module::PixelRect;
using texture_module::TileLayout;

namespace {

// These values are the return codes of CreateReductionImage, so callers depend on the numbers.
constexpr int kReductionFailed = 0;
constexpr int kReductionWritten = 1;
constexpr int kReductionNotNeeded = 2;

/// Nothing may escape into the caller, which is not C++ code as far as the interface goes.
template <class Result, class Work>
Result Guarded(Result onFailure, Work work) {
    // Running out of memory for a large image, for example, ends as the caller's failure value.
    try {
        return work();
    } catch (const std::exception&) {
        return onFailure;
    }
}

// Callers may pass null or an empty string for a path; both count as absent.
bool IsGiven(const char* text) {
    return text && *text;
}

/// The size of an image that spans the whole extent at the density of the first tile image there is.
std::optional<std::pair<int, int>> MergedSize(const TileLayout& layout, const std::vector<platform::RgbaImage>& tiles,
                                              double du, double dv) {
    for (int i = 0; i < layout.TileCount(); ++i) {
        // A tile without area has no extent to divide by, so its density would be meaningless.
        if (!tiles[i].IsValid() || !layout.HasArea(i))
            continue;
        // With du = 250 and tiles of 100, a first tile 200 pixels wide has 2 pixels per
        // millimetre, so the merged image is 500 wide.
        const double width = std::round(layout.DensityU(i, tiles[i].width) * du);
        const double height = std::round(layout.DensityV(i, tiles[i].height) * dv);
        // The product is taken in double, where it cannot overflow as an int could, and the
        // conversion to int comes only after this test. A first tile that fails it ends the
        // search; later tiles are not tried.
        if (width < 1 || height < 1 || width * height > static_cast<double>(platform::kMaxImagePixels))
            return std::nullopt;
        return std::pair{static_cast<int>(width), static_cast<int>(height)};
    }
    return std::nullopt;
}

} // namespace

extern "C" {

// Joins the tiles into one image and returns 0 on failure. `tilePaths` must hold tilesAcross *
// tilesDown entries, row by row. Single entries may be null or empty, and their part of the image
// is then not painted.
OVBASE_API unsigned char MergePlaneDetailTexture(double du, double dv, double tileWidth, int tilesAcross, int tilesDown,
                                                 const char* const* tilePaths, const char* outputPath) {
    return Guarded<unsigned char>(0, [&]() -> unsigned char {
        const std::optional<TileLayout> layout = TileLayout::Make(du, dv, tileWidth, tilesAcross, tilesDown);
        if (!layout || !tilePaths || !IsGiven(outputPath))
            return 0;
        std::vector<platform::RgbaImage> tiles(layout->TileCount());
        for (int i = 0; i < layout->TileCount(); ++i) {
            // A tile that cannot be read is treated like one that was not given, so a single bad
            // file does not stop the merge.
            if (IsGiven(tilePaths[i]))
                tiles[i] = platform::ReadPng(tilePaths[i]).value_or(platform::RgbaImage());
        }
        const auto size = MergedSize(*layout, tiles, du, dv);
        // No usable tile means no density to derive a size from, so nothing is written.
        if (!size)
            return 0;
        platform::RgbaImage merged(size->first, size->second);
        for (int i = 0; i < layout->TileCount(); ++i) {
            if (!tiles[i].IsValid())
                continue;
            const PixelRect rect = layout->TileInImage(i, merged.width, merged.height);
            // Tiles may have other densities than the first one, and rounding can shift an edge by
            // a pixel. Resizing to the rectangle makes each tile meet its neighbours.
            const bool fits = tiles[i].width == rect.width && tiles[i].height == rect.height;
            platform::PasteImage(merged, fits ? tiles[i] : platform::ResizeNearest(tiles[i], rect.width, rect.height),
                                 rect.x, rect.y);
        }
        return platform::WritePng(outputPath, merged);
    });
}

// The reverse of MergePlaneDetailTexture: cuts one image into tile files, using the same order of
// paths and the same rectangles.
OVBASE_API unsigned char CreateDividePlaneDetailTextureImage(double du, double dv, double tileWidth, int tilesAcross,
                                                             int tilesDown, const char* inputPath,
                                                             const char* const* tilePaths) {
    return Guarded<unsigned char>(0, [&]() -> unsigned char {
        const std::optional<TileLayout> layout = TileLayout::Make(du, dv, tileWidth, tilesAcross, tilesDown);
        if (!layout || !tilePaths || !IsGiven(inputPath))
            return 0;
        const std::optional<platform::RgbaImage> image = platform::ReadPng(inputPath);
        if (!image)
            return 0;
        for (int i = 0; i < layout->TileCount(); ++i) {
            // Lets the caller ask for some of the tiles only.
            if (!IsGiven(tilePaths[i]))
                continue;
            const PixelRect rect = layout->TileInImage(i, image->width, image->height);
            // The first failed write ends the work; tiles written before it stay on disk.
            if (!platform::WritePng(tilePaths[i], platform::CropImage(*image, rect.x, rect.y, rect.width, rect.height)))
                return 0;
        }
        return 1;
    });
}

// Shrinks an image so that its longer side equals `resolution`, keeping the proportions. It never
// enlarges.
OVBASE_API int CreateReductionImage(const char* sourcePath, const char* outputPath, int resolution) {
    return Guarded(kReductionFailed, [&] {
        if (!IsGiven(sourcePath) || !IsGiven(outputPath) || resolution < 1)
            return kReductionFailed;
        const std::optional<platform::RgbaImage> image = platform::ReadPng(sourcePath);
        if (!image)
            return kReductionFailed;
        const int longest = std::max(image->width, image->height);
        // Nothing is written in this case, so there is no new file at `outputPath`.
        if (longest <= resolution)
            return kReductionNotNeeded;
        // An image of 4000 by 1000 at resolution 1000 gets scale 0.25 and becomes 1000 by 250.
        const double scale = static_cast<double>(resolution) / longest;
        // A very thin image could round to zero: 5000 by 2 at resolution 100 gives a height of
        // 0.04, which is raised to 1.
        const int width = std::max(1, static_cast<int>(std::lround(image->width * scale)));
        const int height = std::max(1, static_cast<int>(std::lround(image->height * scale)));
        return platform::WritePng(outputPath, platform::ResizeAveraging(*image, width, height)) ? kReductionWritten
                                                                                                : kReductionFailed;
    });
}

} // extern "C"
