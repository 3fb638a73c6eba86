/*
 * Orders one node's points from coarse to fine, so that each prefix length in `levels` cuts off a
 * sample with one point a cell. OrderByLevel gives each point a Morton key in the finest grid and
 * sorts by it, which makes every cell of every level a range of entries. LevelChooser walks those
 * ranges from the whole cube down and notes the level at which a point is first chosen. A counting
 * sort by that level yields the rows and the prefix lengths.
 */
#include "LevelOrder.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace wql::detail {
namespace {

constexpr int kOccupancyShift = kFinestLevel - 3;
// Stays on points that no level chooses, because another point of their finest cell was taken. As
// the highest value it puts them behind all others.
constexpr std::uint8_t kNoLevel = kFinestLevel + 1;

struct Entry {
    std::uint32_t key;
    std::uint32_t member;
};

// Long lists take a radix sort from the lowest digit up, in which each pass must keep the order of
// equal digits. The comparison sort for short ones leaves equal keys in no set order, so
// SortTiesByContent has to follow.
void SortByKey(std::vector<Entry>& entries) {
    constexpr int kDigitBits = 10;
    constexpr std::uint32_t kDigitNum = 1 << kDigitBits;
    if (entries.size() < kDigitNum / 8) {
        std::ranges::sort(entries, {}, &Entry::key);
        return;
    }

    std::vector<Entry> sorted(entries.size());
    for (int shift = 0; shift < 3 * kFinestLevel; shift += kDigitBits) {
        std::array<std::uint32_t, kDigitNum> next{};
        for (const Entry& entry : entries)
            ++next[(entry.key >> shift) % kDigitNum];
        std::exclusive_scan(next.begin(), next.end(), next.begin(), 0U);
        for (const Entry& entry : entries)
            sorted[next[(entry.key >> shift) % kDigitNum]++] = entry;
        entries.swap(sorted);
    }
}

void SortTiesByContent(std::vector<Entry>& entries, const Rows& rows, std::span<const std::uint32_t> members) {
    const auto byContent = [&](const Entry& a, const Entry& b) {
        return std::memcmp(rows[members[a.member]], rows[members[b.member]], rows.Layout().Stride()) < 0;
    };
    for (auto first = entries.begin(); first != entries.end();) {
        const auto end = std::find_if(first + 1, entries.end(), [&](const Entry& e) { return e.key != first->key; });
        if (end - first > 1)
            std::sort(first, end, byContent);
        first = end;
    }
}

/// Gives each point the level at which it is first chosen. The entries are sorted, so a cell is a range of them.
class LevelChooser {
public:
    LevelChooser(std::span<const Entry> entries, std::span<const Float3> memberPlaces)
        : m_entries(entries), m_places(entries.size()), m_levels(entries.size(), kNoLevel) {
        for (std::size_t i = 0; i < entries.size(); ++i)
            m_places[i] = memberPlaces[entries[i].member];
    }

    std::vector<std::uint8_t> Choose() && {
        ChooseInCell(0, m_entries.size(), 0, m_entries.size());
        return std::move(m_levels);
    }

private:
    /// `chosen` is the point that stands for the cell's parent.
    void ChooseInCell(std::size_t first, std::size_t end, int level, std::size_t chosen) {
        // The parent's point lies in just one child cell, which keeps it; the others choose their
        // own. Choose passes an index past the last entry, so the root chooses too.
        if (chosen < first || chosen >= end) {
            chosen = NearestToCenter(first, end, level);
            m_levels[chosen] = static_cast<std::uint8_t>(level);
        }
        if (level == kFinestLevel)
            return;

        const int shift = 3 * (kFinestLevel - level - 1);
        for (std::size_t childEnd = first; first < end; first = childEnd) {
            const std::uint32_t child = m_entries[first].key >> shift;
            do
                ++childEnd;
            while (childEnd < end && m_entries[childEnd].key >> shift == child);

            // A point alone in its cell also stands for all finer cells around it, so the walk
            // ends here. The minimum keeps a coarser level it may already have.
            if (childEnd - first > 1)
                ChooseInCell(first, childEnd, level + 1, chosen);
            else
                m_levels[first] = std::min(m_levels[first], static_cast<std::uint8_t>(level + 1));
        }
    }

    // Measures in finest cells, as the places do. One level up from the finest, a key with x = 5
    // gives a centre of (2 + 0.5) * 2 = 5, between cells 4 and 5. Of equally near points the first
    // wins, so the result depends on the order of ties.
    std::size_t NearestToCenter(std::size_t first, std::size_t end, int level) const {
        const Float3 center = Grid::CellCenter(m_entries[first].key, kFinestLevel - level);
        std::size_t nearest = first;
        float least = std::numeric_limits<float>::max();
        for (std::size_t i = first; i < end; ++i) {
            const float x = m_places[i][0] - center[0];
            const float y = m_places[i][1] - center[1];
            const float z = m_places[i][2] - center[2];
            const float squared = x * x + y * y + z * z;
            nearest = squared < least ? i : nearest;
            least = std::min(least, squared);
        }
        return nearest;
    }

    std::span<const Entry> m_entries;
    std::vector<Float3> m_places;
    std::vector<std::uint8_t> m_levels;
};

} // namespace

LevelOrder OrderByLevel(const Rows& rows, std::span<const std::uint32_t> members, const Cube& cube, double unit) {
    LevelOrder order;
    const Grid grid(cube, unit, kFinestLevel);
    std::vector<Entry> entries(members.size());
    std::vector<Float3> places(members.size());
    for (std::uint32_t member = 0; member < members.size(); ++member) {
        const Grid::Place place = grid.Locate(rows.Position(members[member]));
        entries[member] = {Grid::MortonKey(place), member};
        places[member] = place.inCells;
        const auto [x, y, z] = place.cell;
        // A point in cell x = 3, y = 2, z = 1 of level 3 sets bit 8 * 2 + 3 = 19 of word 1.
        order.occupancy[z >> kOccupancyShift] |= std::uint64_t{1}
                                                 << (8 * (y >> kOccupancyShift) + (x >> kOccupancyShift));
    }
    SortByKey(entries);
    SortTiesByContent(entries, rows, members);
    const std::vector<std::uint8_t> levelOfEntry = LevelChooser(entries, places).Choose();

    std::array<std::uint32_t, kNoLevel + 1> next{};
    for (const std::uint8_t level : levelOfEntry)
        ++next[level];
    // If levels 0, 1 and 2 first choose 1, 3 and 4 points, `next` becomes 0, 1, 4, 8 and the
    // prefix lengths are 1, 4, 8. They are copied before the loop below moves `next` on.
    std::exclusive_scan(next.begin(), next.end(), next.begin(), 0U);
    std::copy(next.begin() + 1, next.end(), order.levels.begin());
    order.rows.resize(members.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        order.rows[next[levelOfEntry[i]]++] = members[entries[i].member];
    return order;
}

} // namespace wql::detail
