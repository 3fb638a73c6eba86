#include "ovbase/shared/OvmSharedElement.h"

#include "foundation/BoundedJson.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/foundation/OvuLog.h"

#include <picojson.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace ovbase {
namespace {

using JsonObject = OvmSharedElement::JsonObject;
using ComparisonList = OvmSharedElement::ComparisonList;

constexpr const wchar_t* kElementTypeKey = L"elementType";
constexpr const wchar_t* kSchemaVersionKey = L"schemaVersion";
constexpr const wchar_t* kRequireVersionKey = L"requireVersion";
constexpr const char* kContentsKey = "contents";

/// The most values and the deepest nesting that a record may hold. A note or a box shape holds some sixty values three
/// levels deep, and a reference file's data is one string, so these leave ample room. With them a record costs its
/// size to read and at most some megabytes more.
constexpr json::Limits kRecordLimits{.values = 65536, .depth = 16};

/// Nothing for a text that is no JSON object, or one beyond the limits, which is logged under the element's UUID.
/// Throws for a number beyond the range of double.
std::optional<JsonObject> ParseObject(const std::string& text, const std::wstring& uuid) {
    json::Parsed parsed = json::Parse(text, kRecordLimits);
    if (parsed.refusal == json::Refusal::TooManyValues || parsed.refusal == json::Refusal::TooDeep) {
        LogError("the record of " + OrvaneBaseEnv::ConvertStringUCS2IntoUTF8(uuid) + " holds " +
                 json::DescribeRefusal(parsed.refusal, kRecordLimits) + ", and is not read");
        return std::nullopt;
    }
    if (!parsed.value || !parsed.value->is<JsonObject>())
        return std::nullopt;
    return std::move(parsed.value->get<JsonObject>());
}

/// The JSON library and the hooks of a host's elements report failure by throwing.
template <class Result, class Operation>
Result ResultOr(Result failure, Operation&& operation) {
    try {
        return operation();
    } catch (...) {
        return failure;
    }
}

bool DifferInACommonParameter(const ComparisonList& first, const ComparisonList& second) {
    return std::ranges::any_of(
        first, [&](const auto& entry) { return !entry.second && std::ranges::count(second, entry) > 0; });
}

} // namespace

/// An element of the same class as `prototype` that holds one record of the store.
class OvmSharedElement::TemporaryElement {
public:
    explicit TemporaryElement(const OvmSharedElement& prototype) : m_prototype(prototype) {
        prototype.CreateTemporarySharedElement(&m_element);
    }
    TemporaryElement(const TemporaryElement&) = delete;
    TemporaryElement& operator=(const TemporaryElement&) = delete;
    ~TemporaryElement() { m_prototype.DisposeTemporarySharedElement(&m_element); }

    bool Load(const std::string& record, int revision) {
        if (!m_element)
            return Fail("cannot create an element for the conflict check");
        m_element->SetUUID(m_prototype.GetUUID()); // Which a record that is refused is logged under.
        return m_element->UpdateByRecord(record, revision, true, nullptr) <= SuccessWithNewerSchema ||
               Fail("the conflict check cannot read a record");
    }

    const OvmSharedElement& Get() const { return *m_element; }

private:
    const OvmSharedElement& m_prototype;
    OvmSharedElement* m_element = nullptr;
};

enum class OvmSharedElement::ConflictVerdict {
    Unreadable,
    Equal,
    LocalChangeStands, ///< The store has changed nothing that the element lacks.
    Conflict,
};

bool OvmSharedElement::SerializeRecordData(JsonObject&) const {
    return true;
}

bool OvmSharedElement::DeserializeRecordData(const JsonObject&, const std::wstring&, int) {
    return true;
}

bool OvmSharedElement::OutputRecord(std::string& record) const {
    return ResultOr(false, [&] {
        JsonObject envelope;
        WriteString(envelope, kElementTypeKey, OnGetElementTypeName());
        WriteDouble(envelope, kSchemaVersionKey, OnGetRecordSchemaVersion());
        WriteDouble(envelope, kRequireVersionKey, OnGetRecordRequireVersion());
        JsonObject contents;
        SerializeRecordData(contents);
        envelope.emplace(kContentsKey, picojson::value(std::move(contents)));
        record = picojson::value(std::move(envelope)).serialize();
        return true;
    });
}

bool OvmSharedElement::OutputContentOnlyRecord(std::string& contents) const {
    return ResultOr(false, [&] {
        JsonObject object;
        SerializeRecordData(object);
        contents = picojson::value(std::move(object)).serialize();
        return true;
    });
}

bool OvmSharedElement::ReadContentOnlyRecord(const std::string& contents, const std::wstring& elementType,
                                             int schemaVersion) {
    return IsAcceptableElementType(elementType) && ResultOr(false, [&] {
               const std::optional<JsonObject> object = ParseObject(contents, m_uuid);
               return object && DeserializeRecordData(*object, elementType, schemaVersion);
           });
}

OvmSharedElement::UpdateResult OvmSharedElement::UpdateByRecord(const std::string& record, int revision,
                                                                bool newlyCreated,
                                                                FetchElementRecordInterface* fetcher) {
    return ResultOr(FailedToCheckConflict, [&] { return ApplyRecord(record, revision, newlyCreated, fetcher); });
}

OvmSharedElement::UpdateResult OvmSharedElement::ApplyRecord(const std::string& record, int revision, bool newlyCreated,
                                                             FetchElementRecordInterface* fetcher) {
    const std::optional<JsonObject> envelope = ParseObject(record, m_uuid);
    if (!envelope)
        return FailedToParseRecord;
    std::wstring elementType;
    if (!ReadString(*envelope, kElementTypeKey, elementType) || !IsAcceptableElementType(elementType))
        return InvalidRecord;

    double requireVersion = 0;
    if (ReadDouble(*envelope, kRequireVersionKey, requireVersion) &&
        std::trunc(requireVersion) > OnGetRecordSchemaVersion()) {
        SetErrorShareStatus(true, ErrorNewerSchema);
        return RequireNewerVersion;
    }
    int schemaVersion = 0;
    if (!ReadInteger(*envelope, kSchemaVersionKey, schemaVersion))
        return InvalidRecord;
    const bool isNewerSchema = schemaVersion > OnGetRecordSchemaVersion();
    SetErrorShareStatus(isNewerSchema, ErrorNewerSchema);
    const UpdateResult handled = isNewerSchema ? SuccessWithNewerSchema : Success;

    if (!newlyCreated) {
        if (GetSelfShareStatus() == NotShared)
            SetSelfShareStatus(Added, false);
        if (GetSelfShareStatus() == Modified || GetSelfShareStatus() == Added)
            return CheckConflictForModified(record, revision, fetcher) ? handled : FailedToCheckConflict;
        if (GetSelfShareStatus() == Deleted) {
            if (revision == kNoRevision || revision != m_revision)
                FlagConflict(revision);
            return handled;
        }
    }

    const auto contents = envelope->find(kContentsKey);
    if (contents == envelope->end())
        return InvalidRecord;
    if (!contents->second.is<JsonObject>())
        return FailedToCheckConflict;
    if (!DeserializeRecordData(contents->second.get<JsonObject>(), elementType, schemaVersion))
        return InvalidRecord;
    MoveToRevision(revision, Synchronized);
    return handled;
}

bool OvmSharedElement::CheckConflictForModified(const std::string& record, int revision,
                                                FetchElementRecordInterface* fetcher) {
    switch (JudgeIncomingRecord(record, revision, fetcher)) {
    case ConflictVerdict::Unreadable: return false;
    case ConflictVerdict::Equal: MoveToRevision(revision, Synchronized); break;
    case ConflictVerdict::LocalChangeStands: MoveToRevision(revision, Modified); break;
    case ConflictVerdict::Conflict: FlagConflict(revision); break;
    }
    return true;
}

OvmSharedElement::ConflictVerdict OvmSharedElement::JudgeIncomingRecord(const std::string& record, int revision,
                                                                        FetchElementRecordInterface* fetcher) const {
    TemporaryElement incoming(*this);
    if (!incoming.Load(record, revision))
        return ConflictVerdict::Unreadable;
    ComparisonList localToIncoming;
    if (CompareSharedElement(incoming.Get(), localToIncoming) == Same)
        return ConflictVerdict::Equal;

    if (GetSelfShareStatus() == Added || m_revision == kNoRevision)
        return ConflictVerdict::Conflict;
    if (m_revision == revision)
        return ConflictVerdict::LocalChangeStands;

    std::string baseRecord;
    bool baseDeleted = false;
    if (!fetcher || !fetcher->FetchElementRecord(m_uuid, m_revision, baseRecord, baseDeleted) || baseDeleted)
        return ConflictVerdict::Conflict;
    TemporaryElement base(*this);
    if (!base.Load(baseRecord, m_revision))
        return ConflictVerdict::Unreadable;

    ComparisonList baseToIncoming;
    base.Get().CompareSharedElement(incoming.Get(), baseToIncoming);
    return DifferInACommonParameter(localToIncoming, baseToIncoming) ? ConflictVerdict::Conflict
                                                                     : ConflictVerdict::LocalChangeStands;
}

} // namespace ovbase
