#pragma once

#include "ovbase/foundation/Export.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <string_view>
#include <unordered_map>

namespace ovbase {

/// One entry of a palette.
struct OVBASE_API OvuColorPalletteAtom {
    OvuColorPalletteAtom() = default;
    /// The name is cut to 31 characters.
    OvuColorPalletteAtom(std::wstring_view colorName, unsigned char r, unsigned char g, unsigned char b,
                         unsigned char a);

    std::array<wchar_t, 32> name{};
    std::array<unsigned char, 4> rgba{};
};

/// A palette of 128 named system colours followed by 128 user colours that callers reserve and release.
///
/// A colour word holds red in its lowest byte, then green, blue and alpha; a word below 256 is a palette index instead.
/// Nothing is locked: change or search a palette on one thread at a time.
class OVBASE_API OvuColorManager {
public:
    static constexpr int kSystemColorCount = 128;
    static constexpr int kColorCount = 256;

    static OvuColorManager& GetInstance();

    OvuColorManager();
    OvuColorManager(const OvuColorManager&) = default;
    OvuColorManager& operator=(const OvuColorManager&) = default;
    virtual ~OvuColorManager();

    /// Restores every entry and releases every user colour.
    void SetDefault();

    const wchar_t* GetColorName(unsigned char index) const { return m_entries[index].name.data(); }
    const unsigned char* GetColor(unsigned char index) const { return m_entries[index].rgba.data(); }
    void GetColor(std::uint32_t word, unsigned char rgba[4]) const;
    void GetColor(std::uint32_t word, float rgba[4]) const;
    void SetColor(unsigned char index, const unsigned char rgba[4]);

    static bool IsPallette(std::uint32_t word) { return word < kColorCount; }
    static std::uint32_t RGBA2LONG(unsigned char r, unsigned char g, unsigned char b, unsigned char a);
    /// Unpacks the word whatever its value; GetColor is the form that knows the palette.
    static void LONG2RGBA(std::uint32_t word, unsigned char rgba[4]);
    static void LONG2RGBA(std::uint32_t word, float rgba[4]);

    /// Nearest in red, green and blue; ties go to the nearer alpha, then to the lower index.
    unsigned char FindNearestColor(const unsigned char rgba[4]) const;
    unsigned char FindNearestSystemColor(const unsigned char rgba[4]) const;

    /// Reserves the lowest free user colour. 0 means that none is left.
    unsigned char LockUserColor();
    void UnLockUserColor(unsigned char index);
    /// System colours are always locked.
    bool IsLockedColor(unsigned char index) const;

private:
    /// Earlier answers of a search, by colour word.
    using Memo = std::unordered_map<std::uint32_t, unsigned char>;

    unsigned char FindNearest(const unsigned char rgba[4], int count, Memo& memo) const;
    void ForgetSearches();

    std::array<OvuColorPalletteAtom, kColorCount> m_entries;
    std::bitset<kColorCount> m_reserved;
    mutable Memo m_nearest;
    mutable Memo m_nearestSystem;
};

} // namespace ovbase
