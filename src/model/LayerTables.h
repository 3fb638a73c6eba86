#pragma once

#include "ovbase/model/OvmFiles.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

namespace ovbase {

/// Bytes for each layer or segment, which remembers whether any entry has an effect. Several threads may read at once.
class FilterTable {
public:
    enum class Kind {
        /// One byte an entry; 0 filters the entry out.
        Flags,
        /// Red, green, blue and alpha; an alpha other than 0 overrides the points' colour.
        Colors,
    };

    FilterTable(Kind kind, std::size_t entries) : m_kind(kind) { Reset(entries); }

    /// Makes `entries` entries without effect.
    void Reset(std::size_t entries);
    /// Keeps the first `entries` entries; new ones have no effect, and a table switched off stays off.
    void Resize(std::size_t entries);
    /// Null while the table has no effect.
    const unsigned char* Active() const;
    /// Null too for a position outside the table.
    const unsigned char* ActiveEntry(std::size_t position) const;
    /// A position outside the table stores nothing. True when the entry changed, which changes how the project shows.
    [[nodiscard]] bool SetEntry(std::size_t position, const unsigned char* value);
    /// Takes the table as having an effect, without looking, and so as changed. Null switches it off until the next
    /// SetEntry.
    void SetAll(const unsigned char* values, std::size_t entries);

private:
    enum class Effect { Unknown, None, Some };

    std::size_t EntrySize() const { return m_kind == Kind::Colors ? 4 : 1; }
    unsigned char NeutralByte() const { return m_kind == Kind::Colors ? 0 : 1; }
    Effect Scan() const;

    const Kind m_kind;
    std::vector<unsigned char> m_bytes;
    mutable std::atomic<Effect> m_effect = Effect::Unknown;
};

struct LayerTables {
    static constexpr std::size_t kLayers = OvmFiles::s_nLayerMaxNum;

    /// Back to a new project's names and settings.
    void Reset();

    std::array<std::wstring, kLayers> names;
    FilterTable visible{FilterTable::Kind::Flags, kLayers};
    FilterTable pickable{FilterTable::Kind::Flags, kLayers};
    FilterTable colorH{FilterTable::Kind::Colors, kLayers};
    FilterTable colorL{FilterTable::Kind::Colors, kLayers};
    FilterTable segmentVisible{FilterTable::Kind::Flags, 0};
    std::vector<unsigned char> segmentCategories;
};

} // namespace ovbase
