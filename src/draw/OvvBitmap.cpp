#include "ovbase/draw/OvvBitmap.h"

#include "ovbase/foundation/OvuLog.h"

#include <utility>

namespace ovbase {
namespace {

constexpr int kRowAlignmentBits = 32;

/// Entries of the colour table that a bit count comes with; -1 for a bit count that is not offered.
int ColorEntries(int bitCount) {
    switch (bitCount) {
    case OvvBitmap::kBitCount1:
    case OvvBitmap::kBitCount4:
    case OvvBitmap::kBitCount8: return 1 << bitCount;
    case OvvBitmap::kBitCount24:
    case OvvBitmap::kBitCount32: return 0;
    default: return -1;
    }
}

} // namespace

OvvBitmap::OvvBitmap(ScreenSize size, BIT_COUNT bitCount) {
    Init(size, bitCount);
}

OvvBitmap::~OvvBitmap() = default;

bool OvvBitmap::Init(ScreenSize size, BIT_COUNT bitCount) {
    if (HasHeader())
        return Fail("the bitmap has its shape already");
    const auto fits = [](int side) { return side >= 1 && side <= kMaxSidePixels; };
    const int entries = ColorEntries(bitCount);
    if (!fits(size.width) || !fits(size.height) || entries < 0)
        return Fail("a bitmap cannot have this size or bit count");
    m_size = size;
    m_bitCount = bitCount;
    m_colorTable.assign(static_cast<std::size_t>(entries), 0);
    m_pixels.clear();
    return true;
}

int OvvBitmap::GetRowBytes() const {
    const long long rowBits = static_cast<long long>(m_size.width) * m_bitCount;
    return static_cast<int>((rowBits + kRowAlignmentBits - 1) / kRowAlignmentBits * (kRowAlignmentBits / 8));
}

std::uint8_t* OvvBitmap::CreateSection() {
    if (!HasHeader() || !m_pixels.empty())
        return nullptr;
    // Every byte, padding included, so that no row shows what the memory held before.
    m_pixels.assign(static_cast<std::size_t>(GetRowBytes()) * static_cast<std::size_t>(m_size.height), 0);
    return m_pixels.data();
}

std::vector<std::uint8_t> OvvBitmap::Detach() {
    return std::exchange(m_pixels, {});
}

} // namespace ovbase
