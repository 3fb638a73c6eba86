#pragma once

#include "ovbase/foundation/Export.h"
#include "ovbase/foundation/ListenerSet.h"
#include "ovbase/shared/OvuSharedDataEventListener.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ovbase {

class OvmFiles;
class OvmSharedElement;
class OvuDataFolder;
class OvuDatasourceConnector;

/// The process-wide front end for sharing notes and box shapes between users: it commits local changes to the
/// registered store connector, brings the store's records into a project, and reads logs and differences. It takes no
/// lock; every operation runs on the calling thread.
class OVBASE_API OvuSharedDataManager {
public:
    /// Each kind has a fixed word that names its folder in a store.
    enum ShareDataType : int { Box = 0, Note = 1, Reference = -1 };

    /// The outcome of a commit. The element is borrowed and valid only while it lives.
    class OVBASE_API CommitResult {
    public:
        enum Result : int {
            Success = 0,
            NotSetupConnector = 1,
            NotSetCommitData = 2,
            NotSetProjectID = 3,
            ContainNonCommittableElement = 4,
            FailedToConvertRecord = 5,
            TimeoutLockDatasource = 6,
            Conflicted = 7,
            Unknown = 8,
        };

        CommitResult(Result result, OvmSharedElement* element) : m_result(result), m_element(element) {}
        CommitResult(Result result, int revision) : m_result(result), m_revision(revision) {}
        CommitResult(const CommitResult&) = default;
        CommitResult& operator=(const CommitResult&) = default;
        virtual ~CommitResult() = default;

        bool IsSuccess() const { return m_result == Success; }
        Result GetResult() const { return m_result; }
        OvmSharedElement* GetErrorElement() const { return m_element; }
        int GetRevisionNumberAfterCommit() const { return m_revision; }
        /// Reads as a failure even for a success, which prints the code 0 as "Unknown".
        std::wstring GetErrorMessage() const;

    private:
        Result m_result;
        OvmSharedElement* m_element = nullptr;
        int m_revision = -1;
    };

    /// One entry of a commit log. The date is in seconds since 1970 UTC, 0 when unknown.
    class OVBASE_API CommitLog {
    public:
        CommitLog() = default;
        CommitLog(int revision, std::wstring author, std::int64_t date, std::wstring comment)
            : m_revision(revision), m_author(std::move(author)), m_date(date), m_comment(std::move(comment)) {}
        CommitLog(const CommitLog&) = default;
        CommitLog& operator=(const CommitLog&) = default;
        virtual ~CommitLog() = default;

        int GetRevisionNumber() const { return m_revision; }
        const std::wstring& GetAuthor() const { return m_author; }
        std::int64_t GetCommitDate() const { return m_date; }
        const std::wstring& GetComment() const { return m_comment; }

    private:
        int m_revision = -1;
        std::wstring m_author;
        std::int64_t m_date = 0;
        std::wstring m_comment;
    };

    /// One element's record in two revisions. An empty record: the element did not exist, or was deleted, there.
    class OVBASE_API ElementDiffInfo {
    public:
        ElementDiffInfo() = default;
        ElementDiffInfo(std::wstring uuid, int older, std::string olderRecord, int newer, std::string newerRecord)
            : m_uuid(std::move(uuid)),
              m_older(older),
              m_olderRecord(std::move(olderRecord)),
              m_newer(newer),
              m_newerRecord(std::move(newerRecord)) {}
        ElementDiffInfo(const ElementDiffInfo&) = default;
        ElementDiffInfo& operator=(const ElementDiffInfo&) = default;
        virtual ~ElementDiffInfo() = default;

        const std::wstring& GetElementUuid() const { return m_uuid; }
        int GetOlderRevisionNumber() const { return m_older; }
        const std::string& GetOlderRevisionRecord() const { return m_olderRecord; }
        int GetNewerRevisionNumber() const { return m_newer; }
        const std::string& GetNewerRevisionRecord() const { return m_newerRecord; }
        bool IsDeletedOlderRevision() const { return m_olderRecord.empty(); }
        bool IsDeletedNewerRevision() const { return m_newerRecord.empty(); }

    private:
        std::wstring m_uuid;
        int m_older = -1;
        std::string m_olderRecord;
        int m_newer = -1;
        std::string m_newerRecord;
    };

    enum DiffResult : int { DiffSuccess = 0, DiffNoDifference = 1, DiffNotAvailable = 2 };

    /// Revision that stands for the newest one in every request.
    static constexpr int kNewestRevision = 0x7fffffff;

    /// How an update reaches the model: the host supplies one for notes, the library has its own for box shapes.
    class OVBASE_API SharedElementManipulatorForUpdateInterface {
    public:
        virtual ~SharedElementManipulatorForUpdateInterface() = default;
        /// Empty when the model has no project.
        virtual std::wstring GetProjectID() = 0;
        virtual OvmFiles* GetFiles() = 0;
        /// Whether the record of that element at that revision is to be read.
        virtual bool IsTarget(const std::wstring& uuid, int revision) = 0;
        /// Creates the element when `create` is set and none has the UUID, and then sets `created`.
        virtual bool FindOrCreate(const std::wstring& uuid, OvmSharedElement** element, bool create, bool* created) = 0;
        /// Removes the element, or schedules its removal.
        virtual bool Remove(const std::wstring& uuid) = 0;
        /// Drops an element that FindOrCreate has just made, when its record proved unreadable. By default it is
        /// removed like any other.
        virtual bool DiscardCreated(const std::wstring& uuid) { return Remove(uuid); }
    };

    /// Optional hooks of the commit-log dialog.
    class OVBASE_API CommitLogViewerOptionalFuncsBase {
    public:
        virtual ~CommitLogViewerOptionalFuncsBase() = default;
        virtual bool IsSupportProjectDataTypeDiff() { return false; }
        virtual bool IsEnableProjectDataTypeDiff() { return false; }
        virtual void DoOperateProjectDataTypeDiff(DiffResult, const std::vector<ElementDiffInfo>&) {}
        virtual bool IsSupportElementDiff() { return false; }
        virtual bool IsEnableElementDiff() { return false; }
        virtual void DoOperateElementDiff(DiffResult, const ElementDiffInfo&) {}
    };

    using Deletions = std::map<std::wstring, int>;

    static OvuSharedDataManager& GetInstance();

    OvuSharedDataManager(const OvuSharedDataManager&) = delete;
    OvuSharedDataManager& operator=(const OvuSharedDataManager&) = delete;

    /// Keeps the pointer, replacing an earlier one; null unregisters. The host keeps it alive while registered.
    void RegisterDatasourceConnector(OvuDatasourceConnector* connector) { m_connector = connector; }
    OvuDatasourceConnector* GetDatasourceConnector() const { return m_connector; }

    void AddListener(OvuSharedDataEventListener* listener);
    /// False when it was not registered. A listener may remove itself or another while it is being called.
    bool RemoveListener(OvuSharedDataEventListener* listener);
    void NotifyChangedShareStatus(OvmSharedElement* element);

    /// "box", "note" or "reference"; empty, with an error entry, for any other value.
    static const wchar_t* ConvertShareDataTypeToStr(ShareDataType type);

    /// Every box shape, or note, that is modified, added or deleted.
    CommitResult CommitBox(const OvmFiles* files, const Deletions& deletions);
    CommitResult CommitNote(const OvmFiles* files, const Deletions& deletions);
    /// The listed ones that are not synchronised; a listed element that was never shared fails the commit.
    CommitResult CommitBox(const OvmFiles* files, const std::set<std::wstring>& uuids, const Deletions& deletions);
    CommitResult CommitNote(const OvmFiles* files, const std::set<OvmSharedElement*>& notes,
                            const Deletions& deletions);
    CommitResult CommitDeleteElement(const OvmFiles* files, ShareDataType type, const Deletions& deletions);

    /// False without a connector, and when the store could not be read through (it cannot be reached, or its
    /// connector failed on the way, and logged why): the records delivered until then are applied all the same.
    bool Update(SharedElementManipulatorForUpdateInterface& manipulator, ShareDataType type);
    bool UpdateBox(OvmFiles* files);
    bool UpdateBox(OvmFiles* files, const std::set<std::wstring>& uuids);

    /// `record` is appended to; `deleted` tells that the store holds the element as deleted at that revision.
    bool FetchRecord(const OvmFiles* files, ShareDataType type, const std::wstring& uuid, int revision,
                     std::string& record, bool& deleted);
    /// Entries are appended, newest first; `revision` is the newest one to list.
    bool GetProjectDataTypeCommitLog(const OvmFiles* files, ShareDataType type, int revision, unsigned int count,
                                     std::vector<CommitLog>& logs);
    bool GetElementCommitLog(const OvmFiles* files, ShareDataType type, const std::wstring& uuid, int revision,
                             unsigned int count, std::vector<CommitLog>& logs);
    DiffResult DiffProjectDataType(const OvmFiles* files, ShareDataType type, int newer, int older,
                                   std::vector<ElementDiffInfo>& diffs);
    DiffResult DiffElement(const OvmFiles* files, ShareDataType type, const std::wstring& uuid, int newer, int older,
                           ElementDiffInfo& diff);

    /// Fetches the files that the element refers to and the project's data folder lacks.
    bool FetchReferenceFile(OvmFiles* files, OvmSharedElement* element);

    /// The commit-log dialog, modal.
    void DoModalProjectDataTypeCommitLogDialog(const OvmFiles* files, ShareDataType type,
                                               std::unique_ptr<CommitLogViewerOptionalFuncsBase>&& funcs);
    void DoModalElementCommitLogDialog(const OvmFiles* files, ShareDataType type, const std::wstring& uuid,
                                       std::unique_ptr<CommitLogViewerOptionalFuncsBase>&& funcs);

private:
    OvuSharedDataManager() = default;
    virtual ~OvuSharedDataManager() = default;

    CommitResult Commit(const OvuDataFolder& folder, ShareDataType type, const std::vector<OvmSharedElement*>& elements,
                        const Deletions& deletions);
    /// Tells the connector when the project's data folder keeps the proof that its store held the project.
    void TellWhetherStoredBefore(const OvuDataFolder* folder, const std::wstring& project);
    /// Keeps that proof once the connector has found the project in its store, or made it there.
    void KeepProofOfStore(const OvuDataFolder* folder, const std::wstring& project);
    bool CommitReferenceFile(const OvuDataFolder& folder, const std::vector<OvmSharedElement*>& elements);
    bool FetchRecord(const std::wstring& project, ShareDataType type, const std::wstring& uuid, int revision,
                     std::string& record, bool& deleted);
    bool GetElementCommitLog(const OvuDataFolder& folder, ShareDataType type, const std::wstring& uuid, int revision,
                             unsigned int count, std::vector<CommitLog>& logs);

    ListenerSet<OvuSharedDataEventListener> m_listeners;
    OvuDatasourceConnector* m_connector = nullptr;
};

} // namespace ovbase
