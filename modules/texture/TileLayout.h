#pragma once

#include <optional>

namespace texture_module {

/// Pixels of one tile of an image that spans a plane's texture, du by dv millimetres, cut into squares of `tileWidth`.
/// The image's top row lies at v = 0; the last column and row end at du and dv and may be narrower.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

class TileLayout {
public:
    /// Empty when the extents are not positive and finite or the counts are out of range. Tiles that start beyond the
    /// extent have no area.
    static std::optional<TileLayout> Make(double du, double dv, double tileWidth, int tilesAcross, int tilesDown);

    int TilesAcross() const { return m_tilesAcross; }
    int TilesDown() const { return m_tilesDown; }
    int TileCount() const { return m_tilesAcross * m_tilesDown; }

    /// The tile's rectangle in an image of `width` by `height` pixels over the whole extent; at least one pixel.
    PixelRect TileInImage(int index, int width, int height) const;
    bool HasArea(int index) const;
    /// Pixels per millimetre along u and v that a tile image of this size has.
    double DensityU(int index, int tileImageWidth) const;
    double DensityV(int index, int tileImageHeight) const;

private:
    TileLayout(double du, double dv, double tileWidth, int tilesAcross, int tilesDown)
        : m_du(du), m_dv(dv), m_tileWidth(tileWidth), m_tilesAcross(tilesAcross), m_tilesDown(tilesDown) {}

    double StartU(int column) const;
    double EndU(int column) const;
    double StartV(int row) const;
    double EndV(int row) const;

    double m_du;
    double m_dv;
    double m_tileWidth;
    int m_tilesAcross;
    int m_tilesDown;
};

} // namespace texture_module
