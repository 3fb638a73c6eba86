#pragma once

#include "ovbase/datafolder/OvuDataFolder.h"
#include "ovbase/foundation/Export.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace picojson {
class value;
}

namespace ovbase {

class OvbBox;
class OvbCoord3;
class OvbMatrix4;
class OvbVector3;

/// Base of everything that users exchange through a shared store. It has a UUID, knows how it stands against the store,
/// and travels as one JSON record. Every change of the share status is announced through OvuSharedDataManager, on the
/// thread that made it. Nothing here takes a lock.
class OVBASE_API OvmSharedElement {
public:
    /// The low byte is the element's own state; the error bits are added to it.
    enum ShareStatus : std::int32_t {
        NotShared = 0,            ///< The store has no record of it.
        Synchronized = 1,         ///< Equal to the record at its revision number.
        Modified = 2,             ///< Changed since that revision.
        Added = 3,                ///< Enters the store at the next commit.
        Deleted = 4,              ///< Leaves the store at the next commit.
        ErrorConflicted = 0x100,  ///< The record at the conflict revision number contradicts a local change.
        ErrorNewerSchema = 0x200, ///< The record last read was written by a newer program.
        ErrorMask = 0xff00,
    };

    enum UpdateResult : int {
        Success = 0, ///< Applied, or set aside because of local changes.
        SuccessWithNewerSchema = 1,
        FailedToCheckConflict = 2, ///< Also any exception on the way.
        FailedToParseRecord = 3,
        InvalidRecord = 4,
        RequireNewerVersion = 5,
    };

    enum CompareResult : int { Same = 0, Different = 1 };

    /// The same type as picojson::object.
    using JsonObject = std::map<std::string, picojson::value>;
    /// Parameter ids, which each concrete class numbers for itself, and whether the two elements agree on them.
    using ComparisonList = std::vector<std::pair<int, bool>>;

    /// A file that an element needs in the store besides its record.
    class OVBASE_API ReferenceFileData {
    public:
        ReferenceFileData() = default;
        ReferenceFileData(std::wstring uuid, OvuDataFolder::FolderClassifyType folder)
            : m_uuid(std::move(uuid)), m_folder(folder) {}
        ReferenceFileData(const ReferenceFileData&) = default;
        ReferenceFileData& operator=(const ReferenceFileData&) = default;
        virtual ~ReferenceFileData() = default;

        const std::wstring& GetReferenceFileUUID() const { return m_uuid; }
        void SetReferenceFileUUID(std::wstring uuid) { m_uuid = std::move(uuid); }
        OvuDataFolder::FolderClassifyType GetManageFolder() const { return m_folder; }
        void SetManageFolder(OvuDataFolder::FolderClassifyType folder) { m_folder = folder; }

    private:
        std::wstring m_uuid;
        OvuDataFolder::FolderClassifyType m_folder = OvuDataFolder::FolderClassifyType::Unknown;
    };

    /// Gives the conflict check the record that a local change started from.
    class OVBASE_API FetchElementRecordInterface {
    public:
        virtual ~FetchElementRecordInterface() = default;
        /// True when the store answered. `deleted` tells that the element did not exist at that revision.
        virtual bool FetchElementRecord(const std::wstring& uuid, int revision, std::string& record, bool& deleted) = 0;
    };

    /// Keeps an element from being drawn while the guard lives, without changing what is shared.
    class OVBASE_API TemporarySharedElementHiddenChanger {
    public:
        explicit TemporarySharedElementHiddenChanger(const OvmSharedElement& element);
        TemporarySharedElementHiddenChanger(const TemporarySharedElementHiddenChanger&) = delete;
        TemporarySharedElementHiddenChanger& operator=(const TemporarySharedElementHiddenChanger&) = delete;
        ~TemporarySharedElementHiddenChanger();

    private:
        const OvmSharedElement& m_element;
    };

    /// Freezes the share status of every element in the process, so that loading does not count as editing. Revision
    /// numbers and results are not affected.
    class OVBASE_API SetKeepShareStatusForDeserialize {
    public:
        SetKeepShareStatusForDeserialize();
        SetKeepShareStatusForDeserialize(const SetKeepShareStatusForDeserialize&) = delete;
        SetKeepShareStatusForDeserialize& operator=(const SetKeepShareStatusForDeserialize&) = delete;
        ~SetKeepShareStatusForDeserialize();
    };

    /// The revision number of an element that never matched a record, and of every record in a store without history.
    static constexpr int kNoRevision = -1;

    /// Selects the keys that shapes write and read, whatever version a record declares. Initially 4.
    static int SERIALIZER_VERSION;
    static int TEST_GetSerializerVersion() { return SERIALIZER_VERSION; }
    static void TEST_SetSerializerVersion(int version) { SERIALIZER_VERSION = version; }

    OvmSharedElement();
    OvmSharedElement(const OvmSharedElement&) = default;
    OvmSharedElement& operator=(const OvmSharedElement&) = default;
    virtual ~OvmSharedElement();

    virtual void SetName(const std::wstring& name);

    const std::wstring& GetUUID() const { return m_uuid; }
    void SetUUID(const std::wstring& uuid) { m_uuid = uuid; }
    /// Kept for the host; it is not shared.
    const std::wstring& GetParentGroupUUID() const { return m_parentGroupUuid; }
    void SetParentGroupUUID(const std::wstring& uuid) { m_parentGroupUuid = uuid; }
    bool IsTemporaryHiddenElement() const { return m_temporaryHiddenCount > 0; }

    const wchar_t* GetElementTypeName() const { return OnGetElementTypeName(); }
    int GetRecordSchemaVersion() const { return OnGetRecordSchemaVersion(); }
    /// The lowest schema version that can read this element's records.
    int GetRecordRequireVersion() const { return OnGetRecordRequireVersion(); }
    /// Appends to `files`.
    void GetReferenceFileList(std::vector<ReferenceFileData>& files) const { OnGetReferenceFileList(files); }

    ShareStatus GetShareStatus() const { return m_status; }
    /// The state without the error bits.
    ShareStatus GetSelfShareStatus() const;
    /// The one value to show: a newer schema goes before a conflict, and a conflict before the state.
    ShareStatus GetShareStatusForUI() const;
    bool CheckErrorShareStatus(ShareStatus bits) const { return (m_status & bits & ErrorMask) != 0; }
    bool IsErrorShareStatus() const { return CheckErrorShareStatus(ErrorMask); }
    bool IsCommittable() const;
    /// Whether removing the element from its project would lose nothing that the store lacks.
    bool IsDeletable() const;
    int GetRevisionNumber() const { return m_revision; }
    int GetConflictRevisionNumber() const;

    /// These restore a saved state: no check, no freeze and no notice.
    void SetShareStatusForDeserialize(ShareStatus status) { m_status = status; }
    void SetRevisionNumberForDeserialize(int revision) { m_revision = revision; }
    void SetConflictRevisionNumberForDeserialize(int revision) { m_conflictRevision = revision; }

    /// The user's actions. False when they do not apply in the present state.
    bool AddAsSharedElement();
    bool DeleteAsSharedElement();
    void ModifiedElement() { OnModifiedElement(); }
    /// `latest` holds the store's record at the conflict revision, or is null when the store has dropped the element.
    /// `removeLocal` is the user's choice to drop it too. False when there is no conflict.
    bool ResolveConflict(const OvmSharedElement* latest, bool removeLocal);
    /// The store deleted the element at `revision`. Not for Synchronized or Deleted elements, which are simply removed.
    void TransitionToPostDeletionState(int revision);

    /// Compact UTF-8 JSON. False, with `record` unchanged, when a value is not finite.
    bool OutputRecord(std::string& record) const;
    bool OutputContentOnlyRecord(std::string& contents) const;
    /// Applies the store's record at `revision`. An element with local changes is never overwritten or merged: it is
    /// found equal, moved to the new revision, or marked as conflicting. `newlyCreated` says that the element was made
    /// for this record. `fetcher` may be null, which turns every doubt into a conflict.
    UpdateResult UpdateByRecord(const std::string& record, int revision, bool newlyCreated,
                                FetchElementRecordInterface* fetcher);
    bool ReadContentOnlyRecord(const std::string& contents, const std::wstring& elementType, int schemaVersion);

    /// Elements of unrelated kinds have nothing to compare, and so count as Same.
    CompareResult CompareSharedElement(const OvmSharedElement& other, ComparisonList& list) const;
    bool ConvertCompareParameterIDToStr(int id, std::wstring& name) const;
    bool GetParameterValueStr(int id, std::wstring& text) const;
    bool CopyParameter(const OvmSharedElement& other, int id);

protected:
    friend class OvuSharedDataManager;

    /// Lengths and matrix elements that differ by no more than this are the same value.
    static constexpr double kTolerance = 1e-6;

    virtual const wchar_t* OnGetElementTypeName() const = 0;
    virtual int OnGetRecordSchemaVersion() const = 0;
    virtual int OnGetRecordRequireVersion() const = 0;
    virtual void OnGetReferenceFileList(std::vector<ReferenceFileData>& files) const;
    /// Call it after every change of a shared parameter.
    virtual void OnModifiedElement();
    virtual void OnFinishCommit(int revision);
    /// A new element of the same class that belongs to no project.
    virtual void CreateTemporarySharedElement(OvmSharedElement** element) const = 0;
    virtual void DisposeTemporarySharedElement(OvmSharedElement** element) const = 0;
    virtual bool IsAcceptableElementType(const std::wstring& elementType) const = 0;
    virtual bool SerializeRecordData(JsonObject& contents) const;
    virtual bool DeserializeRecordData(const JsonObject& contents, const std::wstring& elementType, int schemaVersion);
    virtual void OnCompareSharedElement(const OvmSharedElement* other, ComparisonList& list) const;
    virtual bool OnConvertCompareParameterIDToStr(int id, std::wstring& name) const;
    virtual bool OnGetParameterValueStr(int id, std::wstring& text) const;
    virtual bool OnCopyParameter(const OvmSharedElement* other, int id);
    virtual void OnFetchedReferenceFile();

    /// A writer leaves an existing key alone and gives false. A number that is not finite throws std::overflow_error.
    static bool WriteString(JsonObject& object, const std::wstring& key, const std::wstring& value);
    static bool WriteStringUtf8(JsonObject& object, const std::wstring& key, const std::string& value);
    static bool WriteDouble(JsonObject& object, const std::wstring& key, double value);
    static bool WriteBoolean(JsonObject& object, const std::wstring& key, bool value);
    static bool WriteDoubleArray(JsonObject& object, const std::wstring& key, const std::vector<double>& values);
    static bool WriteMatrix(JsonObject& object, const std::wstring& key, const OvbMatrix4& value);
    static bool WriteCoord3(JsonObject& object, const std::wstring& key, const OvbCoord3& value);
    static bool WriteVector3(JsonObject& object, const std::wstring& key, const OvbVector3& value);
    /// Older records keep a matrix under two keys: its first three rows, and its translation row.
    static bool ToBeDelete_Test_WriteMatrix(JsonObject& object, const std::wstring& key, const OvbMatrix4& value);
    static bool ToBeDelete_Test_WriteMatrixTr(JsonObject& object, const std::wstring& key, const OvbMatrix4& value);

    /// A reader gives false and leaves its output alone when the key is missing, of another type or too short an array.
    static bool ReadString(const JsonObject& object, const std::wstring& key, std::wstring& value);
    static bool ReadStringUtf8(const JsonObject& object, const std::wstring& key, std::string& value);
    static bool ReadDouble(const JsonObject& object, const std::wstring& key, double& value);
    /// Drops the fraction; a number that no int can hold counts as missing.
    static bool ReadInteger(const JsonObject& object, const std::wstring& key, int& value);
    static bool ReadBoolean(const JsonObject& object, const std::wstring& key, bool& value);
    static bool ReadDoubleArray(const JsonObject& object, const std::wstring& key, std::vector<double>& values);
    static bool ReadMatrix(const JsonObject& object, const std::wstring& key, OvbMatrix4& value);
    static bool ReadCoord3(const JsonObject& object, const std::wstring& key, OvbCoord3& value);
    static bool ReadVector3(const JsonObject& object, const std::wstring& key, OvbVector3& value);
    static bool ToBeDelete_Test_ReadMatrix(const JsonObject& object, const std::wstring& key, OvbMatrix4& value);
    static bool ToBeDelete_Test_ReadMatrixTr(const JsonObject& object, const std::wstring& key, OvbMatrix4& value);

    /// Texts for people: numbers have six significant digits.
    static std::wstring ConvertBooleanToString(bool value);
    static std::wstring ConvertDoubleToString(double value);
    static std::wstring ConvertCoord3ToString(const OvbCoord3& value);
    static std::wstring ConvertVector3ToString(const OvbVector3& value);
    static std::wstring ConvertMatrixToString(const OvbMatrix4& value);
    static std::wstring ConvertBoxToString(const OvbBox& value);
    static std::wstring ConvertColorRGBAToString(const unsigned char* rgba);

private:
    class TemporaryElement;
    enum class ConflictVerdict;

    static bool NeedKeepingShareStatus();
    void StoreShareStatus(int word);
    void SetSelfShareStatus(ShareStatus status, bool replaceErrors);
    void SetErrorShareStatus(bool set, ShareStatus bits);
    void FlagConflict(int revision);
    void MoveToRevision(int revision, ShareStatus status);

    UpdateResult ApplyRecord(const std::string& record, int revision, bool newlyCreated,
                             FetchElementRecordInterface* fetcher);
    bool CheckConflictForModified(const std::string& record, int revision, FetchElementRecordInterface* fetcher);
    ConflictVerdict JudgeIncomingRecord(const std::string& record, int revision,
                                        FetchElementRecordInterface* fetcher) const;

    static int s_iKeepShareStatusForDeserialize;

    std::wstring m_uuid;
    std::wstring m_parentGroupUuid;
    ShareStatus m_status = NotShared;
    int m_revision = kNoRevision;
    int m_conflictRevision = kNoRevision;
    mutable int m_temporaryHiddenCount = 0;
};

} // namespace ovbase
