/*
 * Keeps the per-layer and per-segment settings of a project's point clouds: names, visibility,
 * pickability, two sets of colours and segment categories, all held in the `layers` part of the
 * project's state. Readers treat a table without an active entry as "shown" for flags and as four
 * zero bytes for colours. Changes to one entry call `NotePictureChange` only if the value is
 * reported or found to differ, while changes to a whole table call it regardless. The category
 * array decides how many segments there are, so it has to be set before the segment visibility
 * array.
 */
#include "ovbase/model/OvmFiles.h"

#include "model/ContentChanges.h"
#include "model/OvmFilesState.h"
#include "ovbase/foundation/OvuLog.h"

#include <algorithm>
#include <limits>
#include <new>
#include <string>
#include <utility>

namespace ovbase {
namespace {

// Serves both as the colour read for a layer that has no active entry and as the value written
// when a colour is cleared, so the two cases read alike.
constexpr unsigned char kNoColor[4] = {};

// A missing entry passes, so an unset table hides nothing. Any non-zero byte passes as well: no
// entry gives true, 0 gives false, 2 gives true.
bool Passes(const FilterTable& flags, std::size_t position) {
    const unsigned char* flag = flags.ActiveEntry(position);
    return !flag || *flag != 0;
}

// Writes exactly four bytes in either case, so `rgba` is never left unset and must have room for
// four.
void CopyColor(const FilterTable& colors, unsigned char layer, unsigned char rgba[4]) {
    const unsigned char* color = colors.ActiveEntry(layer);
    std::copy_n(color ? color : kNoColor, 4, rgba);
}

} // namespace

// Hands out the stored string itself, so a later `SetPointCloudLayerName` for the same layer
// changes what the caller sees.
const std::wstring& OvmFiles::GetPointCloudLayerName(unsigned char layer) const {
    return m_state->layers.names[layer];
}

// The one setter here that does not call `NotePictureChange`.
void OvmFiles::SetPointCloudLayerName(unsigned char layer, const std::wstring& name) {
    m_state->layers.names[layer] = name;
}

bool OvmFiles::IsPointCloudLayerVisible(unsigned char layer) const {
    return Passes(m_state->layers.visible, layer);
}

const unsigned char* OvmFiles::GetPointCloudLayerVisibleArray() const {
    return m_state->layers.visible.Active();
}

// `SetEntry` takes a pointer because the same call serves one-byte flags and four-byte colours;
// here it points at the parameter.
void OvmFiles::ChangePointCloudLayerVisible(unsigned char layer, unsigned char value) {
    if (m_state->layers.visible.SetEntry(layer, &value))
        NotePictureChange(*this);
}

void OvmFiles::ChangePointCloudLayerVisibleArray(const unsigned char* values) {
    m_state->layers.visible.SetAll(values, LayerTables::kLayers);
    NotePictureChange(*this);
}

bool OvmFiles::IsPointCloudLayerPickable(unsigned char layer) const {
    return Passes(m_state->layers.pickable, layer);
}

const unsigned char* OvmFiles::GetPointCloudLayerPickableArray() const {
    return m_state->layers.pickable.Active();
}

void OvmFiles::ChangePointCloudLayerPickable(unsigned char layer, unsigned char value) {
    if (m_state->layers.pickable.SetEntry(layer, &value))
        NotePictureChange(*this);
}

void OvmFiles::ChangePointCloudLayerPickableArray(const unsigned char* values) {
    m_state->layers.pickable.SetAll(values, LayerTables::kLayers);
    NotePictureChange(*this);
}

bool OvmFiles::IsPointCloudSegmentVisible(unsigned int segment) const {
    return Passes(m_state->layers.segmentVisible, segment);
}

const unsigned char* OvmFiles::GetPointCloudSegmentVisibleArray() const {
    return m_state->layers.segmentVisible.Active();
}

void OvmFiles::ChangePointCloudSegmentVisible(unsigned int segment, unsigned char value) {
    if (m_state->layers.segmentVisible.SetEntry(segment, &value))
        NotePictureChange(*this);
}

// The length comes from the category array and not from the caller: with 300 categories, `values`
// has to describe 300 segments.
void OvmFiles::ChangePointCloudSegmentVisibleArray(const unsigned char* values) {
    m_state->layers.segmentVisible.SetAll(values, m_state->layers.segmentCategories.size());
    NotePictureChange(*this);
}

const unsigned char* OvmFiles::GetPointCloudLayerColorHRGBAArray() const {
    return m_state->layers.colorH.Active();
}

void OvmFiles::GetPointCloudLayerColorHRGBAArray(unsigned char layer, unsigned char rgba[4]) const {
    CopyColor(m_state->layers.colorH, layer, rgba);
}

void OvmFiles::ChangePointCloudLayerColorHRGBA(unsigned char layer, const unsigned char rgba[4]) {
    if (m_state->layers.colorH.SetEntry(layer, rgba))
        NotePictureChange(*this);
}

// Clearing stores four zeros as an ordinary entry, so it notes a change under the same condition
// as setting a colour.
void OvmFiles::ClearPointCloudLayerColorH(unsigned char layer) {
    if (m_state->layers.colorH.SetEntry(layer, kNoColor))
        NotePictureChange(*this);
}

// The count is in entries, not bytes: the same `kLayers` is passed for the one-byte flag tables.
void OvmFiles::ChangePointCloudLayerColorHRGBAArray(const unsigned char* values) {
    m_state->layers.colorH.SetAll(values, LayerTables::kLayers);
    NotePictureChange(*this);
}

const unsigned char* OvmFiles::GetPointCloudLayerColorLRGBAArray() const {
    return m_state->layers.colorL.Active();
}

void OvmFiles::GetPointCloudLayerColorLRGBAArray(unsigned char layer, unsigned char rgba[4]) const {
    CopyColor(m_state->layers.colorL, layer, rgba);
}

void OvmFiles::ChangePointCloudLayerColorLRGBA(unsigned char layer, const unsigned char rgba[4]) {
    if (m_state->layers.colorL.SetEntry(layer, rgba))
        NotePictureChange(*this);
}

void OvmFiles::ClearPointCloudLayerColorL(unsigned char layer) {
    if (m_state->layers.colorL.SetEntry(layer, kNoColor))
        NotePictureChange(*this);
}

void OvmFiles::ChangePointCloudLayerColorLRGBAArray(const unsigned char* values) {
    m_state->layers.colorL.SetAll(values, LayerTables::kLayers);
    NotePictureChange(*this);
}

// Never null, even with no segments. It points at the live vector, whose elements are replaced by
// `ChangePointCloudSegmentCategoryArray`.
const std::vector<unsigned char>* OvmFiles::GetPointCloudSegmentCategoryArray() const {
    return &m_state->layers.segmentCategories;
}

void OvmFiles::ChangePointCloudSegmentCategory(unsigned int segment, unsigned char value) {
    std::vector<unsigned char>& categories = m_state->layers.segmentCategories;
    // A segment beyond the table is ignored without a log entry. The exchange stores the value and
    // compares the old one in one step: 3 over 3 notes nothing, 5 over 3 does.
    if (segment < categories.size() && std::exchange(categories[segment], value) != value)
        NotePictureChange(*this);
}

void OvmFiles::ChangePointCloudSegmentCategoryArray(const unsigned char* values, unsigned long long length) {
    // Segments are addressed by unsigned int, so a longer table could not be reached.
    constexpr unsigned long long kMaxSegments = std::numeric_limits<unsigned int>::max() + 1ull;
    // No array with length 0 is valid and empties the table. The limit is 4294967296 entries, the
    // last at index 4294967295; without `1ull` the sum would wrap to 0.
    if ((!values && length > 0) || length > kMaxSegments) {
        LogError("the segment categories are " + std::to_string(length) + " bytes at " +
                 (values ? "an array" : "no array"));
        return;
    }
    // Filled aside, so that running out of memory leaves the current categories and their
    // visibility untouched.
    std::vector<unsigned char> categories;
    try {
        categories.assign(values, values + length);
    } catch (const std::bad_alloc&) {
        LogError("no memory for " + std::to_string(length) + " segment categories");
        return;
    }
    // Both error returns lie above this call, so a refused array notes no change.
    NotePictureChange(*this);
    // Must precede the resize, which reads the new length from the member. Going from 3 to 5
    // categories adds visibility entries 3 and 4.
    m_state->layers.segmentCategories = std::move(categories);
    // Drawing reads a visibility byte for each segment that has a category: the table follows, new segments visible.
    m_state->layers.segmentVisible.Resize(m_state->layers.segmentCategories.size());
}

} // namespace ovbase
