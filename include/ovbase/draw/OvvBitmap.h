#pragma once

#include "ovbase/draw/ScreenGeometry.h"
#include "ovbase/foundation/Export.h"

#include <cstdint>
#include <vector>

namespace ovbase {

/// A bitmap that text or a symbol is rendered into before OpenGL draws it: rows bottom up, each padded to a multiple
/// of 32 bits, and a colour table for 1, 4 and 8 bits a pixel.
///
/// The shape comes first (Init), the pixels when asked for (CreateSection). Detach hands the pixels on, typically into
/// an OvvStringBitmap; the shape stays.
class OVBASE_API OvvBitmap {
public:
    /// Bits a pixel. Only 1, 4 and 8 have a colour table, of 2, 16 and 256 entries.
    enum BIT_COUNT : int { kBitCount1 = 1, kBitCount4 = 4, kBitCount8 = 8, kBitCount24 = 24, kBitCount32 = 32 };

    /// Either side at most this many pixels, so that a mistaken size cannot claim gigabytes.
    static constexpr int kMaxSidePixels = 16384;

    OvvBitmap() = default;
    OvvBitmap(ScreenSize size, BIT_COUNT bitCount);
    OvvBitmap(const OvvBitmap&) = delete;
    OvvBitmap& operator=(const OvvBitmap&) = delete;
    virtual ~OvvBitmap();

    /// Sets the shape of a bitmap that has none yet; the colour table is all black. False, with an error entry, for a
    /// second call, a side below 1 or above kMaxSidePixels, or a bit count not listed.
    bool Init(ScreenSize size, BIT_COUNT bitCount);

    /// Makes the pixels, all 0, and answers them. Null without a shape or when they exist already.
    std::uint8_t* CreateSection();

    /// The pixels, which the caller now owns; empty when there were none.
    std::vector<std::uint8_t> Detach();

    /// Null until CreateSection, and after Detach.
    std::uint8_t* GetBitmapImage() { return m_pixels.empty() ? nullptr : m_pixels.data(); }

    bool HasHeader() const { return m_bitCount != 0; }
    ScreenSize GetSize() const { return m_size; }
    int GetBitCount() const { return m_bitCount; }
    /// Bytes from one row to the next.
    int GetRowBytes() const;
    /// One packed colour per entry, red in the lowest byte.
    const std::vector<std::uint32_t>& GetColorTable() const { return m_colorTable; }
    std::vector<std::uint32_t>& ModifyColorTable() { return m_colorTable; }

private:
    ScreenSize m_size;
    int m_bitCount = 0; ///< 0 until Init.
    std::vector<std::uint32_t> m_colorTable;
    std::vector<std::uint8_t> m_pixels;
};

} // namespace ovbase
