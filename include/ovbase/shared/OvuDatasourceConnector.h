#pragma once

#include "ovbase/foundation/Export.h"
#include "ovbase/shared/OvuSharedDataManager.h"

#include <map>
#include <string>
#include <vector>

namespace ovbase {

class OvmSharedElement;

/// The store behind OvuSharedDataManager, which alone calls it. A record is kept per data type and element UUID, as
/// the UTF-8 JSON text of the element; an empty record is an element deleted in the store. Revision 0x7fffffff in a
/// request means the newest one; a store without revisions reports -1 for every record.
class OVBASE_API OvuDatasourceConnector {
public:
    using ShareDataType = OvuSharedDataManager::ShareDataType;
    using CommitResult = OvuSharedDataManager::CommitResult;
    using CommitLog = OvuSharedDataManager::CommitLog;
    using ElementDiffInfo = OvuSharedDataManager::ElementDiffInfo;
    using DiffResult = OvuSharedDataManager::DiffResult;

    /// Hears the records that an update finds.
    class OVBASE_API ElementRecordReaderBase {
    public:
        virtual ~ElementRecordReaderBase() = default;
        /// Asked once for every element of the type, with the revision of its last change.
        virtual bool IsTarget(const std::wstring& element, int revision) = 0;
        /// Only for the elements that IsTarget chose. `deleted` exactly when the record is empty.
        virtual bool Read(const std::wstring& element, int revision, const std::string& record, bool deleted) = 0;
        /// Told when the store could not be read through (it cannot be reached, a command failed, a record cannot be
        /// read), so that the records delivered are not taken for all that it holds. A connector logs why first.
        virtual void UpdateFailed() {}
    };

    OvuDatasourceConnector() = default;
    OvuDatasourceConnector(const OvuDatasourceConnector&) = default;
    OvuDatasourceConnector& operator=(const OvuDatasourceConnector&) = default;
    virtual ~OvuDatasourceConnector() = default;

protected:
    friend class OvuSharedDataManager;

    /// True with at least one entry means that the store holds the element.
    virtual bool GetProjectDataTypeCommitLog(const std::wstring& project, ShareDataType type, int revision,
                                             unsigned int count, std::vector<CommitLog>& logs) = 0;
    virtual bool GetElementCommitLog(const std::wstring& project, ShareDataType type, const std::wstring& element,
                                     int revision, unsigned int count, std::vector<CommitLog>& logs) = 0;
    virtual DiffResult DiffProjectDataType(const std::wstring& project, ShareDataType type, int newer, int older,
                                           std::vector<ElementDiffInfo>& diffs) = 0;
    virtual DiffResult DiffElement(const std::wstring& project, ShareDataType type, const std::wstring& element,
                                   int newer, int older, ElementDiffInfo& diff) = 0;
    virtual void Update(const std::wstring& project, ShareDataType type, ElementRecordReaderBase& reader) = 0;
    virtual bool FetchRecord(const std::wstring& project, ShareDataType type, const std::wstring& element, int revision,
                             std::string& record, bool& deleted) = 0;
    /// Stores each element's record, or an empty one for a deleted element and for each UUID of `deletions`.
    virtual CommitResult Commit(const std::wstring& project, ShareDataType type,
                                const std::vector<OvmSharedElement*>& elements,
                                const std::map<std::wstring, int>& deletions) = 0;
    /// A store that cannot tell an unreachable project from a new one, such as a folder whose share is not mounted,
    /// has its name kept in the project's data folder once it has held the project: then the manager tells it so at
    /// every commit and update, also after a restart. Empty, by default, for a store that keeps no such proof; the name
    /// stays the same for the same store.
    virtual std::wstring GetStoreNameForProof() const { return {}; }
    /// Whether this connector has found the project in its store, or made it there, since it started; the manager then
    /// keeps the proof. What it was told does not count.
    virtual bool HasSeenProject(const std::wstring& /*project*/) const { return false; }
    /// Told before each commit and update of the project whether the store may have held it: true when the project's
    /// data folder keeps the proof, and also when it cannot be looked at; false when it keeps none. Only the latest
    /// answer holds.
    virtual void OnProjectStoredBefore(const std::wstring& /*project*/, bool /*stored*/) {}
};

} // namespace ovbase
