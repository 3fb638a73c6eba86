#pragma once

#include "ovbase/foundation/Export.h"
#include "ovbase/shared/OvuDatasourceConnector.h"

#include <mutex>
#include <set>
#include <string>

namespace ovbase {

/// A store in a folder that every user can reach: "<folder>/<project UUID>/<type word>/<element UUID>", one record a
/// file, an empty file for a deleted element. It has no revisions, logs or locks: the last writer of a file wins.
///
/// Nothing is read or written through a link below the folder, which a peer could point anywhere; the folder itself
/// may be a link. The project's and the type's folders are opened once, refusing links, and worked in through those
/// openings, so that a peer who swaps one for a link meanwhile cannot lead the work outside the share.
///
/// Once the connector has found or made a project's folder there, that folder going missing means that the share is
/// not mounted: commits and updates of the project then fail instead of starting it afresh. The manager keeps the
/// proof of it in the project's data folder, under the share's absolute path, so the same holds after a restart.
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
    std::wstring GetStoreNameForProof() const override;
    bool HasSeenProject(const std::wstring& project) const override;
    void OnProjectStoredBefore(const std::wstring& project, bool stored) override;

private:
    /// False when the folder or the project UUID is empty, or the UUID is no plain name.
    bool GetIOFolderPath(const std::wstring& project, ShareDataType type, std::wstring& path) const;

    /// Whether the project's folder was in the share: this connector found or made it, or was told last that it may.
    bool HeldBefore(const std::wstring& project) const;

    /// A set of projects, which copies take. Connectors copied across threads keep their own.
    class KnownProjects {
    public:
        KnownProjects() = default;
        KnownProjects(const KnownProjects& other) : m_projects(other.Copy()) {}
        KnownProjects& operator=(const KnownProjects& other);

        void Add(const std::wstring& project);
        void Remove(const std::wstring& project);
        bool Contains(const std::wstring& project) const;

    private:
        std::set<std::wstring> Copy() const;

        mutable std::mutex m_mutex;
        std::set<std::wstring> m_projects;
    };

    std::wstring m_folder;
    /// Those whose folder this connector found or made in the share.
    KnownProjects m_known;
    /// Those that the manager told last that the share may have held.
    KnownProjects m_told;
};

} // namespace ovbase
