#pragma once

#include "ovbase/foundation/Export.h"
#include "ovbase/shared/OvuDatasourceConnector.h"

#include <string>

namespace ovbase {

/// A store in a folder that every user can reach: "<folder>/<project UUID>/<type word>/<element UUID>", one record a
/// file, an empty file for a deleted element. It has no revisions, logs or locks: the last writer of a file wins.
///
/// Nothing is read or written through a link below the folder, which a peer could point anywhere; the folder itself
/// may be a link.
class OVBASE_API OvuSharedFolderConnector : public OvuDatasourceConnector {
public:
    explicit OvuSharedFolderConnector(const std::wstring& folder) : m_folder(folder) {}
    OvuSharedFolderConnector(const OvuSharedFolderConnector&) = default;
    OvuSharedFolderConnector& operator=(const OvuSharedFolderConnector&) = default;

    const std::wstring& GetSharedFolderPath() const { return m_folder; }

protected:
    bool GetProjectDataTypeCommitLog(const std::wstring& project, ShareDataType type, int revision, unsigned int count,
                                     std::vector<CommitLog>& logs) override;
    bool GetElementCommitLog(const std::wstring& project, ShareDataType type, const std::wstring& element, int revision,
                             unsigned int count, std::vector<CommitLog>& logs) override;
    DiffResult DiffProjectDataType(const std::wstring&, ShareDataType, int, int,
                                   std::vector<ElementDiffInfo>&) override {
        return OvuSharedDataManager::DiffNotAvailable;
    }
    DiffResult DiffElement(const std::wstring&, ShareDataType, const std::wstring&, int, int,
                           ElementDiffInfo&) override {
        return OvuSharedDataManager::DiffNotAvailable;
    }
    void Update(const std::wstring& project, ShareDataType type, ElementRecordReaderBase& reader) override;
    bool FetchRecord(const std::wstring& project, ShareDataType type, const std::wstring& element, int revision,
                     std::string& record, bool& deleted) override;
    CommitResult Commit(const std::wstring& project, ShareDataType type, const std::vector<OvmSharedElement*>& elements,
                        const std::map<std::wstring, int>& deletions) override;

private:
    /// False when the folder or the project UUID is empty, or the UUID is no plain name.
    bool GetIOFolderPath(const std::wstring& project, ShareDataType type, std::wstring& path) const;

    std::wstring m_folder;
};

} // namespace ovbase
