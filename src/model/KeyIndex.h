#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ovbase {

/// Array indices by key text, in flat tables: the keys are copied end to end into one text, and a lookup reads one
/// run of slots and then only the keys whose hash matches. A tree of a hundred thousand nodes thus costs hardly more
/// per key than a small one, where a node-based map would allocate twice per key and wander through memory.
class KeyIndex {
public:
    /// Keeps the room that was taken.
    void Clear() {
        m_slots.assign(m_slots.size(), Slot{});
        m_entries.clear();
        m_keys.clear();
    }

    /// Room for `count` keys without growing.
    void Reserve(std::size_t count) {
        if (Capacity(count) > m_slots.size())
            Rehash(Capacity(count));
        m_entries.reserve(count);
    }

    /// A key given again takes the new index.
    void Insert(std::wstring_view key, int index) {
        Reserve(m_entries.size() + 1);
        const std::uint64_t hash = Hash(key);
        Slot& slot = m_slots[Probe(hash, key)];
        if (slot.entry == kFree) {
            slot = {hash, m_entries.size()};
            m_entries.push_back({m_keys.size(), key.size(), index});
            m_keys.append(key);
        } else {
            m_entries[slot.entry].index = index;
        }
    }

    /// -1 when no index has the key.
    int Find(std::wstring_view key) const {
        if (m_slots.empty())
            return -1;
        const Slot& slot = m_slots[Probe(Hash(key), key)];
        return slot.entry == kFree ? -1 : m_entries[slot.entry].index;
    }

private:
    static constexpr std::size_t kFree = ~std::size_t{0};

    struct Slot {
        std::uint64_t hash = 0;
        std::size_t entry = kFree;
    };

    struct Entry {
        std::size_t keyStart;
        std::size_t keyLength;
        int index;
    };

    /// At most half full, so that the runs stay short.
    static std::size_t Capacity(std::size_t count) { return std::bit_ceil(2 * count + 2); }
    static std::uint64_t Hash(std::wstring_view key) { return std::hash<std::wstring_view>{}(key); }

    std::wstring_view KeyOf(std::size_t entry) const {
        return std::wstring_view(m_keys).substr(m_entries[entry].keyStart, m_entries[entry].keyLength);
    }

    /// The slot that holds the key, or the free slot where it belongs. There is always a free one.
    std::size_t Probe(std::uint64_t hash, std::wstring_view key) const {
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            const Slot& slot = m_slots[at];
            if (slot.entry == kFree || (slot.hash == hash && KeyOf(slot.entry) == key))
                return at;
        }
    }

    void Rehash(std::size_t capacity) {
        const std::vector<Slot> former = std::exchange(m_slots, std::vector<Slot>(capacity));
        const std::size_t mask = capacity - 1;
        for (const Slot& slot : former) {
            if (slot.entry == kFree)
                continue;
            std::size_t at = slot.hash & mask;
            while (m_slots[at].entry != kFree)
                at = (at + 1) & mask;
            m_slots[at] = slot;
        }
    }

    std::vector<Slot> m_slots;
    std::vector<Entry> m_entries;
    std::wstring m_keys;
};

} // namespace ovbase
