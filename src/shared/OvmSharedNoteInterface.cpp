/*
 * Gives a shared note its setters and the comparisons they rest on. Setters ask a Compare method
 * whether the new value equals the present one, and otherwise store it with the matching OnSet
 * method and report it through OnModifiedElement, so repeating a value marks nothing as modified.
 * Positions, vectors and heights compare within kTolerance, colours byte for byte. The last
 * methods deal with the attachment and symbol files that a note refers to by UUID.
 */
#include "ovbase/shared/OvmSharedNoteInterface.h"

#include "ovbase/foundation/OvuLog.h"

#include <algorithm>
#include <cmath>

namespace ovbase {
namespace {

using Note = OvmSharedNoteInterface;

bool IsColor(const unsigned char* rgba) {
    return rgba || Fail("a note colour is missing");
}

// Reads exactly four bytes from each pointer, so alpha counts as much as the other channels. The
// null checks come first because std::equal would read through the pointers.
bool IsSameColor(const unsigned char* first, const unsigned char* second) {
    return IsColor(first) && IsColor(second) && std::equal(first, first + 4, second);
}

} // namespace

// Compare must answer true for an equal value: in that case nothing is stored and the result is
// false. The result tells whether the note changed, which the label frame code needs from
// SetVectorU and SetVectorV.
template <class Value, class Compare, class Store>
bool OvmSharedNoteInterface::Change(const Value& value, Compare compare, Store store) {
    if ((this->*compare)(value))
        return false;
    (this->*store)(value);
    OnModifiedElement();
    return true;
}

void OvmSharedNoteInterface::SetShow(bool show) {
    Change(show, &Note::CompareShow, &Note::OnSetShow);
}

void OvmSharedNoteInterface::SetPickable(bool pickable) {
    Change(pickable, &Note::ComparePickable, &Note::OnSetPickable);
}

void OvmSharedNoteInterface::SetName(const std::wstring& name) {
    Change(name, &Note::CompareName, &Note::OnSetName);
}

void OvmSharedNoteInterface::SetText(const std::wstring& text) {
    Change(text, &Note::CompareText, &Note::OnSetText);
}

void OvmSharedNoteInterface::SetPosition(const OvbCoord3& position) {
    Change(position, &Note::ComparePosition, &Note::OnSetPosition);
}

bool OvmSharedNoteInterface::SetVectorU(const OvbVector3& u) {
    return Change(u, &Note::CompareVectorU, &Note::OnSetVectorU);
}

bool OvmSharedNoteInterface::SetVectorV(const OvbVector3& v) {
    return Change(v, &Note::CompareVectorV, &Note::OnSetVectorV);
}

// With force the position is stored and reported even if its numbers are unchanged. A caller needs
// this after changing U or V, when equal coordinates no longer mean the same place.
void OvmSharedNoteInterface::SetUVPosition(const OvbCoord3& position, bool force) {
    if (!force && CompareUVPosition(position))
        return;
    OnSetUVPosition(position);
    OnModifiedElement();
}

void OvmSharedNoteInterface::SetReferentData(REFERENT_DATA kind) {
    Change(kind, &Note::CompareReferentData, &Note::OnSetReferentData);
}

void OvmSharedNoteInterface::SetReferentAddress(const std::wstring& address) {
    Change(address, &Note::CompareReferentAddress, &Note::OnSetReferentAddress);
}

void OvmSharedNoteInterface::SetCategory(const std::wstring& category) {
    Change(category, &Note::CompareCategory, &Note::OnSetCategory);
}

void OvmSharedNoteInterface::SetSymbolUUID(const std::wstring& uuid) {
    Change(uuid, &Note::CompareSymbolUUID, &Note::OnSetSymbolUUID);
}

void OvmSharedNoteInterface::SetUseCommon(bool use) {
    Change(use, &Note::CompareUseCommon, &Note::OnSetUseCommon);
}

void OvmSharedNoteInterface::SetShowText(bool show) {
    Change(show, &Note::CompareShowText, &Note::OnSetShowText);
}

void OvmSharedNoteInterface::SetTextHeight(double height) {
    Change(height, &Note::CompareTextHeight, &Note::OnSetTextHeight);
}

void OvmSharedNoteInterface::SetFontColorRGBA(const unsigned char* rgba) {
    // A null pointer has to stop here, since the comparison finds it different from the stored
    // colour and Change would go on to store it.
    if (IsColor(rgba))
        Change(rgba, &Note::CompareFontColorRGBA, &Note::OnSetFontColorRGBA);
}

void OvmSharedNoteInterface::SetShowBackGround(bool show) {
    Change(show, &Note::CompareShowBackGround, &Note::OnSetShowBackGround);
}

void OvmSharedNoteInterface::SetBackColorRGBA(const unsigned char* rgba) {
    if (IsColor(rgba))
        Change(rgba, &Note::CompareBackColorRGBA, &Note::OnSetBackColorRGBA);
}

void OvmSharedNoteInterface::SetLeaderColorRGBA(const unsigned char* rgba) {
    if (IsColor(rgba))
        Change(rgba, &Note::CompareLeaderColorRGBA, &Note::OnSetLeaderColorRGBA);
}

void OvmSharedNoteInterface::SetLineWeight(int weight) {
    Change(weight, &Note::CompareLineWeight, &Note::OnSetLineWeight);
}

void OvmSharedNoteInterface::SetNoteFontMode(int mode) {
    Change(mode, &Note::CompareNoteFontMode, &Note::OnSetNoteFontMode);
}

void OvmSharedNoteInterface::SetTextRealHeight(double height) {
    Change(height, &Note::CompareTextRealHeight, &Note::OnSetTextRealHeight);
}

void OvmSharedNoteInterface::SetShowReferencePosition(bool show) {
    Change(show, &Note::CompareShowReferencePosition, &Note::OnSetShowReferencePosition);
}

// The new position is measured against the stored one, not the last one asked for, so a run of
// tiny moves takes effect once the total exceeds kTolerance.
bool OvmSharedNoteInterface::ComparePosition(const OvbCoord3& position) const {
    return GetPosition().IsEqualCoord(position, kTolerance);
}

bool OvmSharedNoteInterface::CompareVectorU(const OvbVector3& u) const {
    return GetVectorU().IsEqualVector(u, kTolerance);
}

bool OvmSharedNoteInterface::CompareVectorV(const OvbVector3& v) const {
    return GetVectorV().IsEqualVector(v, kTolerance);
}

bool OvmSharedNoteInterface::CompareUVPosition(const OvbCoord3& position) const {
    return GetUVPosition().IsEqualCoord(position, kTolerance);
}

// A NaN height fails this test against every number, so setting one always counts as a change.
bool OvmSharedNoteInterface::CompareTextHeight(double height) const {
    return std::abs(GetTextHeight() - height) <= kTolerance;
}

bool OvmSharedNoteInterface::CompareFontColorRGBA(const unsigned char* rgba) const {
    return IsSameColor(GetFontColorRGBA(), rgba);
}

bool OvmSharedNoteInterface::CompareBackColorRGBA(const unsigned char* rgba) const {
    return IsSameColor(GetBackColorRGBA(), rgba);
}

bool OvmSharedNoteInterface::CompareLeaderColorRGBA(const unsigned char* rgba) const {
    return IsSameColor(GetLeaderColorRGBA(), rgba);
}

bool OvmSharedNoteInterface::CompareTextRealHeight(double height) const {
    return std::abs(GetTextRealHeight() - height) <= kTolerance;
}

std::wstring OvmSharedNoteInterface::GetUUIDGenerationStringForOldVersionNote() const {
    return std::wstring(GetElementTypeName()) + L'_' + std::to_wstring(GetInternalID());
}

// The qualified call uses this class's own type name even if a derived class overrides
// OnGetElementTypeName.
bool OvmSharedNoteInterface::IsAcceptableElementType(const std::wstring& elementType) const {
    return elementType == Note::OnGetElementTypeName();
}

// Appends to files without clearing it, at most two entries: the attachment, only while the
// referent is one, and the symbol, whatever the referent is. An empty UUID adds nothing.
void OvmSharedNoteInterface::OnGetReferenceFileList(std::vector<ReferenceFileData>& files) const {
    if (GetReferentData() == REFERENT_ATTACHMENT) {
        if (const std::wstring uuid = GetAttachmentFileUUID(); !uuid.empty())
            files.emplace_back(uuid, OvuDataFolder::FolderClassifyType::Attachment);
    }
    if (const std::wstring& uuid = GetSymbolUUID(); !uuid.empty())
        files.emplace_back(uuid, OvuDataFolder::FolderClassifyType::Symbol);
}

// Only an attachment has its address worked out from a file UUID, so for other kinds the stored
// address is left alone here. The symbol is updated whatever the kind.
void OvmSharedNoteInterface::OnFetchedReferenceFile() {
    if (GetReferentData() == REFERENT_ATTACHMENT)
        UpdateReferentAddressByAttachFileUUID();
    UpdateSymbolBySymbolUUID();
}

} // namespace ovbase
