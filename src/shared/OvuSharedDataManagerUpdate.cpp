/*
 * Brings the store's records into a project's elements and passes questions about records, logs
 * and differences on to the connector. In an update the connector delivers each record to a
 * reader, the reader gets the element from a manipulator and lets it take in the record, and a
 * fetcher supplies the conflict check with earlier records. For box shapes, removals are only
 * noted during the delivery and carried out once it is over. Without a connector, updates and
 * questions end at once with false or DiffNotAvailable.
 */
#include "ovbase/shared/OvuSharedDataManager.h"

#include "ovbase/datafolder/OvuDataFolder.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/OvmBoxShape.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/shared/OvmSharedElement.h"
#include "ovbase/shared/OvuDatasourceConnector.h"

#include <functional>
#include <map>

namespace ovbase {
namespace {

using Manipulator = OvuSharedDataManager::SharedElementManipulatorForUpdateInterface;

/// Gives the conflict check the store's record at the revision that a local change started from.
class ElementRecordFetcher : public OvmSharedElement::FetchElementRecordInterface {
public:
    using Fetch = std::function<bool(const std::wstring&, int, std::string&, bool&)>;
    explicit ElementRecordFetcher(Fetch fetch) : m_fetch(std::move(fetch)) {}

    bool FetchElementRecord(const std::wstring& uuid, int revision, std::string& record, bool& deleted) override {
        return m_fetch(uuid, revision, record, deleted);
    }

private:
    Fetch m_fetch;
};

/// Applies the records that the connector delivers through the manipulator.
class ElementRecordReader : public OvuDatasourceConnector::ElementRecordReaderBase {
public:
    // Keeps references only, so the manager, the manipulator and the fetcher must outlive the
    // reader; in Update they do.
    ElementRecordReader(OvuSharedDataManager& manager, Manipulator& manipulator, ElementRecordFetcher& fetcher)
        : m_manager(manager), m_manipulator(manipulator), m_fetcher(fetcher) {}

    // Lets a connector pass over a record before it reads the text.
    bool IsTarget(const std::wstring& uuid, int revision) override { return m_manipulator.IsTarget(uuid, revision); }

    // True means that an element was found or made and the record was put to it, not that its
    // content was accepted.
    bool Read(const std::wstring& uuid, int revision, const std::string& record, bool deleted) override {
        OvmSharedElement* element = nullptr;
        bool created = false;
        // A deleted record never makes an element: with `!deleted` false, an unknown UUID ends
        // here.
        if (!m_manipulator.FindOrCreate(uuid, &element, !deleted, &created))
            return false;
        if (!element) {
            if (!deleted)
                LogError("no element could be found or made for a record of the store");
            return false;
        }
        if (deleted) {
            // An element in one of these two states goes away with its record. In any other state
            // it stays in the project and is only moved to its post-deletion state, so that local
            // work is not lost to someone else's deletion.
            const int state = element->GetSelfShareStatus();
            if (state == OvmSharedElement::Synchronized || state == OvmSharedElement::Deleted)
                m_manipulator.Remove(uuid);
            else
                element->TransitionToPostDeletionState(revision);
            return true;
        }
        const OvmSharedElement::UpdateResult result = element->UpdateByRecord(record, revision, created, &m_fetcher);
        // A record that cannot be read must not leave an empty element behind; one that needs a newer program keeps it,
        // marked, so that the user learns of it.
        if (created && result >= OvmSharedElement::FailedToCheckConflict && result <= OvmSharedElement::InvalidRecord) {
            // Only an element made for this record is dropped; one that was there before stays,
            // even when the record cannot be read.
            LogError("a record of the store cannot be read; the element made for it is dropped");
            m_manipulator.DiscardCreated(uuid);
            return false;
        }
        // Comes after the record is taken in, since the list of files is the element's own. The
        // result is not looked at: a missing file does not fail the update.
        if (!element->IsErrorShareStatus())
            m_manager.FetchReferenceFile(m_manipulator.GetFiles(), element);
        return true;
    }

    // May be called several times in one update, and a connector may go on delivering afterwards;
    // the flag is never cleared, so one failure marks the whole update.
    void UpdateFailed() override { m_failed = true; }
    bool Failed() const { return m_failed; }

private:
    OvuSharedDataManager& m_manager;
    Manipulator& m_manipulator;
    ElementRecordFetcher& m_fetcher;
    bool m_failed = false;
};

/// The box shapes of one project, found by UUID. Removals wait until the connector has delivered every record.
class LC_BoxShapeManipulator : public Manipulator {
public:
    // Without files the map stays empty, the project ID is empty and no shape can be found, made
    // or removed.
    explicit LC_BoxShapeManipulator(OvmFiles* files) : m_files(files) {
        if (!files)
            return;
        for (OvmBoxShape* shape : files->GetBoxShapeArray()) {
            if (shape)
                m_shapes.emplace(shape->GetUUID(), shape);
        }
    }

    std::wstring GetProjectID() override { return m_files ? m_files->GetDataFolder().GetProjectUUIDW() : L""; }
    OvmFiles* GetFiles() override { return m_files; }

    // A negative revision comes from a store that keeps none, such as the shared folder, which
    // passes -1; there each record must be read. Otherwise a shape at revision 5 skips revision 5
    // but takes 4 or 6, and an unknown UUID is always wanted.
    bool IsTarget(const std::wstring& uuid, int revision) override {
        if (revision < 0)
            return true;
        const auto found = m_shapes.find(uuid);
        return found == m_shapes.end() || found->second->GetRevisionNumber() != revision;
    }

    // Looks in the map made at construction first and makes a shape only when `create` is set. A
    // shape made here is not entered in that map.
    bool FindOrCreate(const std::wstring& uuid, OvmSharedElement** element, bool create, bool* created) override {
        if (!m_files)
            return false;
        *created = false;
        if (const auto found = m_shapes.find(uuid); found != m_shapes.end()) {
            *element = found->second;
            return true;
        }
        if (!create)
            return false;
        // The project returns an index rather than the shape, so it is checked against the array
        // before use.
        const int index = m_files->CreateBoxShape();
        const std::vector<OvmBoxShape*>& shapes = m_files->GetBoxShapeArray();
        if (index < 0 || static_cast<std::size_t>(index) >= shapes.size())
            return false;
        OvmBoxShape* shape = shapes[static_cast<std::size_t>(index)];
        if (!shape)
            return Fail("the project made no box shape");
        // The shape takes the record's UUID at once: the next update finds it by that, and so does
        // RemoveScheduled if the record turns out unreadable.
        shape->SetUUID(uuid);
        *element = shape;
        *created = true;
        return true;
    }

    bool Remove(const std::wstring& uuid) override {
        if (!m_files || !m_shapes.contains(uuid))
            return false;
        // The shape stays in the project, and its pointer in the map stays valid, until
        // RemoveScheduled runs.
        m_removals.push_back(uuid);
        return true;
    }

    // Does not look in m_shapes as Remove does, because a shape just made is not in it and would
    // be refused.
    bool DiscardCreated(const std::wstring& uuid) override {
        if (!m_files)
            return false;
        m_removals.push_back(uuid);
        return true;
    }

    // Needs files, which it does not check; both UpdateBox methods test for them first. The map
    // keeps its pointers to removed shapes, so a manipulator serves one update only.
    void RemoveScheduled() {
        for (const std::wstring& uuid : m_removals) {
            const std::vector<OvmBoxShape*>& shapes = m_files->GetBoxShapeArray();
            // The index is searched anew for each UUID, since a removal can shift the shapes
            // behind it: with index 1 gone, the shape at 3 may stand at 2.
            for (std::size_t index = 0; index < shapes.size(); ++index) {
                if (shapes[index] && shapes[index]->GetUUID() == uuid) {
                    m_files->RemoveBoxShape(static_cast<int>(index));
                    // The loop must not go on over an array that has just changed.
                    break;
                }
            }
        }
        m_removals.clear();
    }

private:
    OvmFiles* m_files;
    std::map<std::wstring, OvmBoxShape*> m_shapes;
    std::vector<std::wstring> m_removals;
};

// Narrows an update to chosen UUIDs through IsTarget alone; a chosen record that has no shape yet
// still gets one.
class LC_BoxShapeManipulatorWithSelectElement : public LC_BoxShapeManipulator {
public:
    LC_BoxShapeManipulatorWithSelectElement(OvmFiles* files, const std::set<std::wstring>& uuids)
        : LC_BoxShapeManipulator(files), m_uuids(uuids) {}

    bool IsTarget(const std::wstring& uuid, int revision) override {
        return m_uuids.contains(uuid) && LC_BoxShapeManipulator::IsTarget(uuid, revision);
    }

private:
    // A reference to the caller's set, which must outlive the manipulator.
    const std::set<std::wstring>& m_uuids;
};

const OvuDataFolder* FolderOf(const OvmFiles* files) {
    return files ? &files->GetDataFolder() : nullptr;
}

} // namespace

// False means no connector or at least one reported failure; records applied before a failure stay
// applied.
bool OvuSharedDataManager::Update(SharedElementManipulatorForUpdateInterface& manipulator, ShareDataType type) {
    if (!m_connector)
        return false;
    const std::wstring project = manipulator.GetProjectID();
    // The lambda holds `project` by reference, so the fetcher must not be used after this method
    // returns.
    ElementRecordFetcher fetcher(
        [this, &project, type](const std::wstring& uuid, int revision, std::string& record, bool& deleted) {
            return FetchRecord(project, type, uuid, revision, record, deleted);
        });
    ElementRecordReader reader(*this, manipulator, fetcher);
    // Null when the manipulator has no files; the two calls that take it must cope with that.
    const OvuDataFolder* folder = FolderOf(manipulator.GetFiles());
    // Must precede the connector's update: the shared folder connector needs to know whether the
    // project was stored before, to tell a project that nobody has shared yet from one whose
    // folder has gone.
    TellWhetherStoredBefore(folder, project);
    {
        // The inner block ends the period setting right after the delivery, during which records
        // are read as text.
        const OrvaneBaseEnv::SetDecimalPointToPeriodAndAutoRestore periods;
        m_connector->Update(project, type, reader);
    }
    KeepProofOfStore(folder, project);
    return !reader.Failed();
}

bool OvuSharedDataManager::UpdateBox(OvmFiles* files) {
    LC_BoxShapeManipulator manipulator(files);
    const bool updated = Update(manipulator, Box);
    // Removals run even after a failed update, since each was scheduled by a deletion or an
    // unreadable record that did arrive. Without files there is nothing to remove from.
    if (files)
        manipulator.RemoveScheduled();
    return updated;
}

bool OvuSharedDataManager::UpdateBox(OvmFiles* files, const std::set<std::wstring>& uuids) {
    LC_BoxShapeManipulatorWithSelectElement manipulator(files, uuids);
    const bool updated = Update(manipulator, Box);
    if (files)
        manipulator.RemoveScheduled();
    return updated;
}

bool OvuSharedDataManager::FetchRecord(const OvmFiles* files, ShareDataType type, const std::wstring& uuid,
                                       int revision, std::string& record, bool& deleted) {
    return files && FetchRecord(files->GetDataFolder().GetProjectUUIDW(), type, uuid, revision, record, deleted);
}

// True with `deleted` set means that the store knows the element as deleted, so callers must test
// both.
bool OvuSharedDataManager::FetchRecord(const std::wstring& project, ShareDataType type, const std::wstring& uuid,
                                       int revision, std::string& record, bool& deleted) {
    return m_connector && m_connector->FetchRecord(project, type, uuid, revision, record, deleted);
}

bool OvuSharedDataManager::GetProjectDataTypeCommitLog(const OvmFiles* files, ShareDataType type, int revision,
                                                       unsigned int count, std::vector<CommitLog>& logs) {
    const OvuDataFolder* folder = FolderOf(files);
    return m_connector && folder &&
           m_connector->GetProjectDataTypeCommitLog(folder->GetProjectUUIDW(), type, revision, count, logs);
}

bool OvuSharedDataManager::GetElementCommitLog(const OvmFiles* files, ShareDataType type, const std::wstring& uuid,
                                               int revision, unsigned int count, std::vector<CommitLog>& logs) {
    const OvuDataFolder* folder = FolderOf(files);
    return folder && GetElementCommitLog(*folder, type, uuid, revision, count, logs);
}

// Takes the data folder itself, for callers such as CommitReferenceFile that have no OvmFiles. An
// empty UUID is refused before the connector is asked.
bool OvuSharedDataManager::GetElementCommitLog(const OvuDataFolder& folder, ShareDataType type,
                                               const std::wstring& uuid, int revision, unsigned int count,
                                               std::vector<CommitLog>& logs) {
    return m_connector && !uuid.empty() &&
           m_connector->GetElementCommitLog(folder.GetProjectUUIDW(), type, uuid, revision, count, logs);
}

// DiffNotAvailable also stands for null files, so it does not prove that the store cannot compare.
OvuSharedDataManager::DiffResult OvuSharedDataManager::DiffProjectDataType(const OvmFiles* files, ShareDataType type,
                                                                           int newer, int older,
                                                                           std::vector<ElementDiffInfo>& diffs) {
    const OvuDataFolder* folder = FolderOf(files);
    if (!m_connector || !folder)
        return DiffNotAvailable;
    return m_connector->DiffProjectDataType(folder->GetProjectUUIDW(), type, newer, older, diffs);
}

OvuSharedDataManager::DiffResult OvuSharedDataManager::DiffElement(const OvmFiles* files, ShareDataType type,
                                                                   const std::wstring& uuid, int newer, int older,
                                                                   ElementDiffInfo& diff) {
    const OvuDataFolder* folder = FolderOf(files);
    if (!m_connector || !folder || uuid.empty())
        return DiffNotAvailable;
    return m_connector->DiffElement(folder->GetProjectUUIDW(), type, uuid, newer, older, diff);
}

} // namespace ovbase
