#pragma once

#include <array>

namespace ovbase {

using ByteColor = std::array<unsigned char, 3>;

/// Both are always true, for the getters that end with them.
inline bool CopyColor(const ByteColor& color, unsigned char& red, unsigned char& green, unsigned char& blue) {
    red = color[0];
    green = color[1];
    blue = color[2];
    return true;
}

inline bool CopyColor(const ByteColor& color, float& red, float& green, float& blue) {
    constexpr float kScale = 1.0F / 255.0F;
    red = color[0] * kScale;
    green = color[1] * kScale;
    blue = color[2] * kScale;
    return true;
}

} // namespace ovbase
