#include "ovbase/shared/OvmSharedElement.h"

#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/shared/OvuSharedDataManager.h"

#include <algorithm>

namespace ovbase {
namespace {

constexpr int kSelfStatusMask = 0xff;

bool IsPendingChange(OvmSharedElement::ShareStatus status) {
    return status == OvmSharedElement::Modified || status == OvmSharedElement::Added ||
           status == OvmSharedElement::Deleted;
}

void LeaveGuard(int& count) {
    if (--count < 0) {
        LogError("a guard was left more often than it was entered");
        count = 0;
    }
}

} // namespace

int OvmSharedElement::SERIALIZER_VERSION = 4;
int OvmSharedElement::s_iKeepShareStatusForDeserialize = 0;

OvmSharedElement::TemporarySharedElementHiddenChanger::TemporarySharedElementHiddenChanger(
    const OvmSharedElement& element)
    : m_element(element) {
    ++m_element.m_temporaryHiddenCount;
}

OvmSharedElement::TemporarySharedElementHiddenChanger::~TemporarySharedElementHiddenChanger() {
    LeaveGuard(m_element.m_temporaryHiddenCount);
}

OvmSharedElement::SetKeepShareStatusForDeserialize::SetKeepShareStatusForDeserialize() {
    ++s_iKeepShareStatusForDeserialize;
}

OvmSharedElement::SetKeepShareStatusForDeserialize::~SetKeepShareStatusForDeserialize() {
    LeaveGuard(s_iKeepShareStatusForDeserialize);
}

OvmSharedElement::OvmSharedElement() : m_uuid(OrvaneBaseEnv::CreateNewUUID()) {}

OvmSharedElement::~OvmSharedElement() = default;

OvmSharedElement::ShareStatus OvmSharedElement::GetSelfShareStatus() const {
    return static_cast<ShareStatus>(m_status & kSelfStatusMask);
}

OvmSharedElement::ShareStatus OvmSharedElement::GetShareStatusForUI() const {
    if (!IsErrorShareStatus())
        return GetSelfShareStatus();
    for (const ShareStatus error : {ErrorNewerSchema, ErrorConflicted}) {
        if (CheckErrorShareStatus(error))
            return error;
    }
    LogError("the share status has an unknown error bit");
    return ErrorMask;
}

bool OvmSharedElement::IsCommittable() const {
    return !IsErrorShareStatus() && IsPendingChange(GetSelfShareStatus());
}

bool OvmSharedElement::IsDeletable() const {
    return GetSelfShareStatus() == Synchronized || GetSelfShareStatus() == Deleted;
}

int OvmSharedElement::GetConflictRevisionNumber() const {
    return CheckErrorShareStatus(ErrorConflicted) ? m_conflictRevision : kNoRevision;
}

bool OvmSharedElement::AddAsSharedElement() {
    switch (GetSelfShareStatus()) {
    case NotShared: SetSelfShareStatus(Added, true); return true;
    case Deleted: SetSelfShareStatus(Modified, false); return true;
    default: return false;
    }
}

bool OvmSharedElement::DeleteAsSharedElement() {
    switch (GetSelfShareStatus()) {
    case Synchronized:
    case Modified: SetSelfShareStatus(Deleted, false); return true;
    case Added:
        SetSelfShareStatus(NotShared, true);
        m_revision = kNoRevision;
        return true;
    default: return false;
    }
}

void OvmSharedElement::OnModifiedElement() {
    if (GetSelfShareStatus() == Synchronized)
        SetSelfShareStatus(Modified, false);
}

void OvmSharedElement::OnFinishCommit(int revision) {
    if (IsErrorShareStatus()) {
        LogError("an element with an error was committed");
        return;
    }
    m_revision = revision;
    if (!IsPendingChange(GetSelfShareStatus()))
        LogError("an element without a pending change was committed");
    SetSelfShareStatus(GetSelfShareStatus() == Deleted ? NotShared : Synchronized, true);
}

void OvmSharedElement::TransitionToPostDeletionState(int revision) {
    switch (GetSelfShareStatus()) {
    case NotShared:
        m_revision = kNoRevision;
        SetSelfShareStatus(NotShared, true);
        break;
    case Added:
        // Added again after this very deletion: nothing has happened in the store since.
        if (revision != kNoRevision && revision == m_revision)
            break;
        [[fallthrough]];
    case Modified:
        SetErrorShareStatus(false, ErrorNewerSchema);
        FlagConflict(revision);
        break;
    default: LogError("an element that the store deleted should have been removed");
    }
}

bool OvmSharedElement::ResolveConflict(const OvmSharedElement* latest, bool removeLocal) {
    if (!CheckErrorShareStatus(ErrorConflicted))
        return false;

    ShareStatus status = removeLocal ? NotShared : Added;
    if (latest && removeLocal) {
        status = Deleted;
    } else if (latest) {
        ComparisonList list;
        status = CompareSharedElement(*latest, list) == Same ? Synchronized : Modified;
    }
    MoveToRevision(m_conflictRevision, status);
    return true;
}

OvmSharedElement::CompareResult OvmSharedElement::CompareSharedElement(const OvmSharedElement& other,
                                                                       ComparisonList& list) const {
    list.clear();
    OnCompareSharedElement(&other, list);
    return std::ranges::all_of(list, &ComparisonList::value_type::second) ? Same : Different;
}

bool OvmSharedElement::ConvertCompareParameterIDToStr(int id, std::wstring& name) const {
    return OnConvertCompareParameterIDToStr(id, name);
}

bool OvmSharedElement::GetParameterValueStr(int id, std::wstring& text) const {
    return OnGetParameterValueStr(id, text);
}

bool OvmSharedElement::CopyParameter(const OvmSharedElement& other, int id) {
    return OnCopyParameter(&other, id);
}

void OvmSharedElement::SetName(const std::wstring&) {}

void OvmSharedElement::OnGetReferenceFileList(std::vector<ReferenceFileData>&) const {}

void OvmSharedElement::OnFetchedReferenceFile() {}

void OvmSharedElement::OnCompareSharedElement(const OvmSharedElement*, ComparisonList&) const {}

bool OvmSharedElement::OnConvertCompareParameterIDToStr(int id, std::wstring&) const {
    return Fail("no name for parameter " + std::to_string(id));
}

bool OvmSharedElement::OnGetParameterValueStr(int id, std::wstring&) const {
    return Fail("no value for parameter " + std::to_string(id));
}

bool OvmSharedElement::OnCopyParameter(const OvmSharedElement*, int id) {
    return Fail("cannot copy parameter " + std::to_string(id) + " from that element");
}

bool OvmSharedElement::NeedKeepingShareStatus() {
    return s_iKeepShareStatusForDeserialize > 0;
}

void OvmSharedElement::StoreShareStatus(int word) {
    if (NeedKeepingShareStatus() || word == m_status)
        return;
    m_status = static_cast<ShareStatus>(word);
    OvuSharedDataManager::GetInstance().NotifyChangedShareStatus(this);
}

void OvmSharedElement::SetSelfShareStatus(ShareStatus status, bool replaceErrors) {
    StoreShareStatus((status & kSelfStatusMask) | (replaceErrors ? 0 : m_status & ErrorMask));
}

void OvmSharedElement::SetErrorShareStatus(bool set, ShareStatus bits) {
    const int mask = bits & ErrorMask;
    StoreShareStatus(set ? m_status | mask : m_status & ~mask);
}

void OvmSharedElement::FlagConflict(int revision) {
    m_conflictRevision = revision;
    SetErrorShareStatus(true, ErrorConflicted);
}

void OvmSharedElement::MoveToRevision(int revision, ShareStatus status) {
    m_revision = revision;
    SetErrorShareStatus(false, ErrorConflicted);
    SetSelfShareStatus(status, false);
}

} // namespace ovbase
