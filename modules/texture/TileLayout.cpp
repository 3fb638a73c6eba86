/*
 * Computes where the square tiles of a plane's texture lie, in millimetres and in the pixels of an
 * image over the whole extent. Make is the only way in and checks the values, so the other methods
 * divide by the extents and the column count without testing them. Indexes run row by row: with
 * three columns, index 7 is column 1, row 2.
 */
#include "TileLayout.h"

#include <algorithm>
#include <cmath>

namespace texture_module {
namespace {

/// More tiles than this make no sense for one plane and would only exhaust the memory.
constexpr int kMaxTiles = 1 << 20;

bool IsPositive(double value) {
    return std::isfinite(value) && value > 0;
}

/// The pixel edge at `fraction` of `pixels`.
int Edge(double fraction, int pixels) {
    return std::clamp(static_cast<int>(std::lround(fraction * pixels)), 0, pixels);
}

} // namespace

std::optional<TileLayout> TileLayout::Make(double du, double dv, double tileWidth, int tilesAcross, int tilesDown) {
    // Dividing the limit avoids overflow in the product, and tilesDown is known to be at least 1
    // by then. TileCount therefore fits an int.
    if (!IsPositive(du) || !IsPositive(dv) || !IsPositive(tileWidth) || tilesAcross < 1 || tilesDown < 1 ||
        tilesAcross > kMaxTiles / tilesDown)
        return std::nullopt;
    return TileLayout(du, dv, tileWidth, tilesAcross, tilesDown);
}

double TileLayout::StartU(int column) const {
    return column * m_tileWidth;
}

double TileLayout::EndU(int column) const {
    // The last column takes whatever remains: for du = 250 and tiles of 100, column 2 of 3 runs
    // from 200 to 250.
    return column + 1 == m_tilesAcross ? m_du : (column + 1) * m_tileWidth;
}

double TileLayout::StartV(int row) const {
    return row * m_tileWidth;
}

double TileLayout::EndV(int row) const {
    return row + 1 == m_tilesDown ? m_dv : (row + 1) * m_tileWidth;
}

PixelRect TileLayout::TileInImage(int index, int width, int height) const {
    const int column = index % m_tilesAcross;
    const int row = index / m_tilesAcross;
    PixelRect rect;
    // Keeps the start inside the image even for a tile that begins at or beyond the extent. The
    // image must have at least one pixel each way.
    rect.x = std::min(Edge(StartU(column) / m_du, width), width - 1);
    rect.y = std::min(Edge(StartV(row) / m_dv, height), height - 1);
    // Subtracting rounded edges, not rounding each width, leaves no gaps: 101 pixels over those
    // three columns give 40, 41 and 20.
    rect.width = std::max(Edge(EndU(column) / m_du, width) - rect.x, 1);
    rect.height = std::max(Edge(EndV(row) / m_dv, height) - rect.y, 1);
    return rect;
}

bool TileLayout::HasArea(int index) const {
    const int column = index % m_tilesAcross;
    const int row = index / m_tilesAcross;
    // Fails where the last column or row starts at or past the extent: with four columns, the last
    // would run from 300 back to 250.
    return EndU(column) > StartU(column) && EndV(row) > StartV(row);
}

double TileLayout::DensityU(int index, int tileImageWidth) const {
    const int column = index % m_tilesAcross;
    // Call HasArea first, since the span can be zero or negative.
    return tileImageWidth / (EndU(column) - StartU(column));
}

double TileLayout::DensityV(int index, int tileImageHeight) const {
    const int row = index / m_tilesAcross;
    return tileImageHeight / (EndV(row) - StartV(row));
}

} // namespace texture_module
