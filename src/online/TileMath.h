#pragma once

#include <cmath>
#include <numbers>

// The web map tiling: at zoom z the world is 2^z by 2^z square tiles, column x from 180° W eastwards and row y from
// the north edge of the Mercator square southwards.
namespace ovbase::tiles {

inline constexpr int kZoomLevels = 20;
inline constexpr int kFinestZoom = 19;
/// The equatorial circumference in millimetres.
inline constexpr double kEquatorMM = 4.0075e10;
/// The diameter of the sphere that the horizon distance assumes, in millimetres.
inline constexpr double kEarthDiameterMM = 1.274e10;

inline double TilesPerRow(int zoom) {
    return std::ldexp(1.0, zoom);
}

/// Non-finite input or a result that does not fit an int gives false.
inline bool ToTile(double value, int& tile) {
    if (!std::isfinite(value) || value < -2147483648.0 || value >= 2147483648.0)
        return false;
    tile = static_cast<int>(std::floor(value));
    return true;
}

inline bool long2tilex(double longitude, int zoom, int& x) {
    return ToTile((longitude / 360 + 0.5) * TilesPerRow(zoom), x);
}

inline bool lat2tiley(double latitude, int zoom, int& y) {
    const double v = std::tan(latitude * std::numbers::pi / 180);
    return ToTile((0.5 - std::log(v + std::sqrt(v * v + 1)) / (2 * std::numbers::pi)) * TilesPerRow(zoom), y);
}

inline double tilex2long(int x, int zoom) {
    return x / TilesPerRow(zoom) * 360 - 180;
}

inline double tiley2lat(int y, int zoom) {
    const double a = std::numbers::pi - 2 * std::numbers::pi * y / TilesPerRow(zoom);
    return std::atan((std::exp(a) - std::exp(-a)) / 2) * 180 / std::numbers::pi;
}

/// How far one sees over the sphere from `heightMM` above it, in millimetres.
inline double CalcDistHorizon(double heightMM) {
    const double square = (heightMM + kEarthDiameterMM) * heightMM;
    return square >= 1e-6 ? std::sqrt(square) : 0;
}

/// The width of a tile at the equator, in millimetres.
inline double ZoomWidthMM(int zoom) {
    return kEquatorMM / TilesPerRow(zoom);
}

} // namespace ovbase::tiles
