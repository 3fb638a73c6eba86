#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ovbase {

/// A rendered text as glBitmap takes it: one bit a pixel, leftmost pixel in the highest bit, bottom row first.
struct OvvStringBitmap {
    std::vector<std::uint8_t> bits; ///< Empty until rendered.
    int width = 0;                  ///< A multiple of 32 pixels, so rows need no further padding.
    int height = 0;
    int textWidth = 0; ///< Of the widest line.
    int textHeight = 0;
    double builtHeight = 0; ///< The font height it was rendered for, to tell when it must be rendered again.

    bool IsEmpty() const { return bits.empty(); }
    /// Whether `bits` holds every row that the sizes promise, each padded to 32 bits, as glBitmap reads them.
    bool HoldsItsRows() const {
        if (width <= 0 || height <= 0)
            return false;
        const std::size_t rowBytes = (static_cast<std::size_t>(width) + 31) / 32 * 4;
        return bits.size() / rowBytes >= static_cast<std::size_t>(height);
    }

    /// Drops the pixels; the sizes stay.
    void Clear() { bits = {}; }
};

} // namespace ovbase
