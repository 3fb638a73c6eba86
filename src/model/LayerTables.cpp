/*
 * Keeps per-layer and per-segment filter tables as flat bytes and tells drawing whether a table
 * changes anything at all. Edits mark the effect as unknown, and the next Active scans the bytes
 * once and remembers the answer. A null from Active means that there is nothing to apply.
 */
#include "model/LayerTables.h"

#include "ovbase/foundation/OrvaneBaseEnv.h"

#include <algorithm>
#include <cstring>

namespace ovbase {

void FilterTable::Reset(std::size_t entries) {
    m_bytes.assign(entries * EntrySize(), NeutralByte());
    m_effect = Effect::Unknown;
}

void FilterTable::Resize(std::size_t entries) {
    m_bytes.resize(entries * EntrySize(), NeutralByte());
    // New entries have no effect, so a table without one (or one switched off) stays so; one with an effect may have
    // lost it with the entries cut off.
    if (m_effect != Effect::None)
        m_effect = Effect::Unknown;
}

const unsigned char* FilterTable::Active() const {
    if (m_effect == Effect::Unknown)
        m_effect = Scan();
    return m_effect == Effect::Some && !m_bytes.empty() ? m_bytes.data() : nullptr;
}

const unsigned char* FilterTable::ActiveEntry(std::size_t position) const {
    const unsigned char* bytes = Active();
    const std::size_t offset = position * EntrySize();
    return bytes && offset < m_bytes.size() ? bytes + offset : nullptr;
}

// True only when the bytes change. Even a call that changes nothing has the table scanned again,
// which brings the kept bytes of one switched off by SetAll back into force.
bool FilterTable::SetEntry(std::size_t position, const unsigned char* value) {
    m_effect = Effect::Unknown;
    const std::size_t offset = position * EntrySize();
    if (!value || offset >= m_bytes.size() || std::memcmp(&m_bytes[offset], value, EntrySize()) == 0)
        return false;
    std::memmove(&m_bytes[offset], value, EntrySize());
    return true;
}

// Null switches the table off but keeps its bytes. Given values count as having an effect without
// a scan.
void FilterTable::SetAll(const unsigned char* values, std::size_t entries) {
    m_effect = values ? Effect::Some : Effect::None;
    if (!values)
        return;
    // A caller may hand back the table that it was given.
    const bool ownBytes = values == m_bytes.data();
    // Resizing may move the storage and leave `values` dangling, hence the comparison before it.
    m_bytes.resize(entries * EntrySize(), NeutralByte());
    if (!ownBytes)
        std::copy_n(values, m_bytes.size(), m_bytes.begin());
}

FilterTable::Effect FilterTable::Scan() const {
    if (m_kind == Kind::Flags)
        return std::ranges::find(m_bytes, 0) != m_bytes.end() ? Effect::Some : Effect::None;
    // The fourth byte of each entry decides: {9, 9, 9, 0} has no effect, {0, 0, 0, 1} has one.
    for (std::size_t alpha = 3; alpha < m_bytes.size(); alpha += 4) {
        if (m_bytes[alpha] != 0)
            return Effect::Some;
    }
    return Effect::None;
}

void LayerTables::Reset() {
    names.fill({});
    std::size_t layer = 0;
    for (const wchar_t* identifier : {L"Layer0", L"Layer1", L"Layer2"})
        names[layer++] = OrvaneBaseEnv::LoadStringFromOVBasePool(L"Layer", identifier);

    for (FilterTable* table : {&visible, &pickable, &colorH, &colorL})
        table->Reset(kLayers);
    // Without entries, Active gives null for this table.
    segmentVisible.Reset(0);
    segmentCategories.clear();
}

} // namespace ovbase
