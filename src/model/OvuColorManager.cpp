/*
 * Keeps a table of colours, built-in ones first and user colours that can be reserved after them,
 * and turns 32-bit colour words into bytes or floats. A word that IsPallette accepts is an index
 * into the table; another word carries its colour itself, with red in the lowest byte. Searches
 * for the nearest entry are remembered by packed colour, so SetColor and SetDefault, which change
 * entries, also forget those answers.
 */
#include "ovbase/model/OvuColorManager.h"

#include "model/SystemColors.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

namespace ovbase {
namespace {

// SetDefault reads kSystemColors at each index below this count, so the two lengths have to agree.
static_assert(std::size(kSystemColors) == OvuColorManager::kSystemColorCount);

constexpr unsigned char kOpaque = 255;
// Checked before a new answer is stored, so a memo reaches at most 1001 entries and is then
// emptied whole.
constexpr std::size_t kMaxMemoSize = 1000;

void ToFloats(const unsigned char bytes[4], float floats[4]) {
    std::transform(bytes, bytes + 4, floats, [](float byte) { return byte * (1.0f / 255.0f); });
}

/// The squared distance in red, green and blue, then the distance in alpha.
std::pair<int, int> Distance(const unsigned char a[4], const unsigned char b[4]) {
    const int red = a[0] - b[0];
    const int green = a[1] - b[1];
    const int blue = a[2] - b[2];
    // Pairs compare their first member first, so alpha decides only between equal distances in
    // colour: {0, 255} is nearer than {1, 0}.
    return {red * red + green * green + blue * blue, std::abs(a[3] - b[3])};
}

} // namespace

OvuColorPalletteAtom::OvuColorPalletteAtom(std::wstring_view colorName, unsigned char r, unsigned char g,
                                           unsigned char b, unsigned char a)
    : rgba{r, g, b, a} {
    // A longer name is cut, and the last element is never written.
    colorName.copy(name.data(), name.size() - 1);
}

OvuColorManager& OvuColorManager::GetInstance() {
    static OvuColorManager instance;
    return instance;
}

OvuColorManager::OvuColorManager() {
    SetDefault();
}

OvuColorManager::~OvuColorManager() = default;

void OvuColorManager::SetDefault() {
    for (std::size_t index = 0; index < kSystemColorCount; ++index) {
        const auto& [name, red, green, blue] = kSystemColors[index];
        m_entries[index] = {name, red, green, blue, kOpaque};
        // The user colours start as a second copy of the system colours, named from Color#0 on.
        m_entries[kSystemColorCount + index] = {L"Color#" + std::to_wstring(index), red, green, blue, kOpaque};
    }
    m_reserved.reset();
    ForgetSearches();
}

void OvuColorManager::GetColor(std::uint32_t word, unsigned char rgba[4]) const {
    if (IsPallette(word))
        std::ranges::copy(m_entries[word].rgba, rgba);
    else
        LONG2RGBA(word, rgba);
}

void OvuColorManager::GetColor(std::uint32_t word, float rgba[4]) const {
    unsigned char bytes[4];
    GetColor(word, bytes);
    ToFloats(bytes, rgba);
}

void OvuColorManager::SetColor(unsigned char index, const unsigned char rgba[4]) {
    m_entries[index].rgba = {rgba[0], rgba[1], rgba[2], rgba[3]};
    ForgetSearches();
}

std::uint32_t OvuColorManager::RGBA2LONG(unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
    // 1, 2, 3, 4 become 0x04030201.
    return std::uint32_t{r} | std::uint32_t{g} << 8 | std::uint32_t{b} << 16 | std::uint32_t{a} << 24;
}

void OvuColorManager::LONG2RGBA(std::uint32_t word, unsigned char rgba[4]) {
    for (int channel = 0; channel < 4; ++channel)
        rgba[channel] = static_cast<unsigned char>(word >> (8 * channel));
}

void OvuColorManager::LONG2RGBA(std::uint32_t word, float rgba[4]) {
    unsigned char bytes[4];
    LONG2RGBA(word, bytes);
    ToFloats(bytes, rgba);
}

unsigned char OvuColorManager::FindNearestColor(const unsigned char rgba[4]) const {
    return FindNearest(rgba, kColorCount, m_nearest);
}

unsigned char OvuColorManager::FindNearestSystemColor(const unsigned char rgba[4]) const {
    return FindNearest(rgba, kSystemColorCount, m_nearestSystem);
}

unsigned char OvuColorManager::FindNearest(const unsigned char rgba[4], int count, Memo& memo) const {
    const std::uint32_t word = RGBA2LONG(rgba[0], rgba[1], rgba[2], rgba[3]);
    if (const auto known = memo.find(word); known != memo.end())
        return known->second;

    // Of equally near entries the first wins, so a user colour that still equals its system colour
    // is not returned in its place.
    const auto nearest =
        std::ranges::min_element(m_entries.begin(), m_entries.begin() + count, {},
                                 [rgba](const auto& entry) { return Distance(entry.rgba.data(), rgba); });
    if (memo.size() > kMaxMemoSize)
        memo.clear();
    return memo[word] = static_cast<unsigned char>(nearest - m_entries.begin());
}

void OvuColorManager::ForgetSearches() {
    m_nearest.clear();
    m_nearestSystem.clear();
}

unsigned char OvuColorManager::LockUserColor() {
    for (std::size_t index = kSystemColorCount; index < kColorCount; ++index) {
        if (!m_reserved[index]) {
            m_reserved.set(index);
            return static_cast<unsigned char>(index);
        }
    }
    // All user colours are taken. 0 is the index of a system colour, so it cannot be mistaken for
    // a reservation.
    return 0;
}

void OvuColorManager::UnLockUserColor(unsigned char index) {
    m_reserved.reset(index);
}

bool OvuColorManager::IsLockedColor(unsigned char index) const {
    return index < kSystemColorCount || m_reserved[index];
}

} // namespace ovbase
