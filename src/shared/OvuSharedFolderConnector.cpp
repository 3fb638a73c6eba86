#include "ovbase/shared/OvuSharedFolderConnector.h"

#include "StoreFiles.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/shared/OvmSharedElement.h"
#include "platform/File.h"
#include "platform/FolderHandle.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <utility>

namespace ovbase {
namespace {

using Result = OvuSharedDataManager::CommitResult::Result;
using ShareDataType = OvuSharedDataManager::ShareDataType;

/// The latest time of change of the type folder, its project's folder and the type folder's entries; 0 when there is
/// none. Only dates the log entry shown, so what cannot be looked at is passed over.
std::int64_t LatestChange(const platform::FolderHandle& project, const platform::FolderHandle& type) {
    std::time_t latest = 0;
    for (const platform::FolderHandle* folder : {&type, &project}) {
        if (const platform::LookUp look = platform::LookAtFolder(*folder); look.There())
            latest = std::max(latest, look.info.modified);
    }
    for (const platform::FolderEntry& entry : platform::ListFolderIn(type).entries)
        latest = std::max(latest, entry.info.modified);
    return latest;
}

bool CanList(int revision, unsigned int count) {
    return revision >= -1 && count != 0;
}

/// The shared folder itself, opened, or empty when it is not there. Nothing is ever made in its place: a share that is
/// not mounted would leave the records on this machine, where no other user sees them, while the commit reported them
/// sent. The user chose the folder, so it may be a link.
platform::FolderHandle OpenShare(const std::wstring& root) {
    platform::FolderOpening opening = platform::OpenFolder(root);
    if (opening.folder)
        return std::move(opening.folder);
    const std::string path = platform::SystemPath(root).string();
    if (opening.look.There())
        Fail("the shared folder " + path + " is no folder");
    else if (opening.look.Absent())
        Fail("the shared folder " + path + " is not there; is the share mounted?");
    else
        Fail("the shared folder " + path + " cannot be looked at: " + platform::ErrorText(opening.look.error));
    return {};
}

/// A folder below the share root as this connector finds it. A link there is refused, wherever it points: a peer may
/// have put it in, and it could lead a read or a write anywhere on this machine. Once open, the folder is worked in
/// through its handle alone, so that a link swapped in for it, or for a folder above it, meanwhile leads nowhere.
struct BelowShare {
    enum Found { Folder, Absent, Refused };
    Found found = Refused;
    platform::FolderHandle folder; ///< Open when found a folder.
};

BelowShare OpenBelowShare(const platform::FolderHandle& parent, const std::wstring& name) {
    platform::FolderOpening opening = platform::OpenFolderIn(parent, name);
    if (opening.folder)
        return {BelowShare::Folder, std::move(opening.folder)};
    if (opening.look.Absent())
        return {BelowShare::Absent, {}};
    const std::string path = (parent.Path() / name).string();
    if (opening.look.There() && opening.look.info.kind == platform::FileKind::Link)
        LogError("the shared folder holds a link at " + path + ", which is not followed");
    else if (opening.look.There())
        LogError(path + " in the shared folder is no folder");
    else
        LogError(path + " in the shared folder cannot be looked at: " + platform::ErrorText(opening.look.error));
    return {BelowShare::Refused, {}};
}

/// Makes the folder when it is absent; open when a folder of its own is there afterwards.
platform::FolderHandle MakeBelowShare(const platform::FolderHandle& parent, const std::wstring& name) {
    BelowShare below = OpenBelowShare(parent, name);
    if (below.found != BelowShare::Absent)
        return std::move(below.folder);
    if (!platform::MakeFolderIn(parent, name)) {
        Fail("the folder " + (parent.Path() / name).string() + " cannot be made: " + platform::ErrorText(errno));
        return {};
    }
    // Someone may have put a link in its place meanwhile.
    return std::move(OpenBelowShare(parent, name).folder);
}

/// A project's folder and its type folder, both open when `found` is a folder; otherwise `found` tells of the first of
/// them that is not.
struct TypeFolder {
    BelowShare::Found found = BelowShare::Refused;
    platform::FolderHandle project;
    platform::FolderHandle type;
};

TypeFolder OpenTypeFolder(const platform::FolderHandle& share, const std::wstring& project, ShareDataType type) {
    if (!share)
        return {};
    BelowShare projectFolder = OpenBelowShare(share, project);
    if (projectFolder.found != BelowShare::Folder)
        return {projectFolder.found, {}, {}};
    BelowShare typeFolder = OpenBelowShare(projectFolder.folder, OvuSharedDataManager::ConvertShareDataTypeToStr(type));
    return {typeFolder.found, std::move(projectFolder.folder), std::move(typeFolder.folder)};
}

/// How long a temporary file of a commit stays unchanged before it may be one that a commit left when it was killed. A
/// commit writes one in well under that; one that still runs holds a lock on it besides, which keeps it whatever its
/// age.
constexpr std::chrono::hours kAbandonedAfter{1};

/// Removes what killed commits, of any host, left in the project's folder: their temporary files hold notes' texts.
void RemoveAbandonedTemporaryFiles(const platform::FolderHandle& project) {
    const platform::AbandonedFiles abandoned = platform::RemoveAbandonedTemporaryFilesIn(project, kAbandonedAfter);
    if (abandoned.removed > 0)
        LogInfo("removed " + std::to_string(abandoned.removed) + " temporary files that commits left in " +
                project.Path().string() + " when they were stopped");
    if (abandoned.error != 0)
        LogWarning("cannot tell whether every temporary file in " + project.Path().string() +
                   " is in use; those are left: " + platform::ErrorText(abandoned.error));
}

bool ProjectFolderIsGone(const platform::SystemPath& folder) {
    return Fail("the folder " + folder.string() +
                " of this project is gone from the shared folder; is the share mounted?");
}

} // namespace

OvuSharedFolderConnector::KnownProjects&
OvuSharedFolderConnector::KnownProjects::operator=(const KnownProjects& other) {
    if (this != &other) {
        std::set<std::wstring> projects = other.Copy();
        const std::lock_guard lock(m_mutex);
        m_projects = std::move(projects);
    }
    return *this;
}

void OvuSharedFolderConnector::KnownProjects::Add(const std::wstring& project) {
    const std::lock_guard lock(m_mutex);
    m_projects.insert(project);
}

void OvuSharedFolderConnector::KnownProjects::Remove(const std::wstring& project) {
    const std::lock_guard lock(m_mutex);
    m_projects.erase(project);
}

bool OvuSharedFolderConnector::KnownProjects::Contains(const std::wstring& project) const {
    const std::lock_guard lock(m_mutex);
    return m_projects.contains(project);
}

std::set<std::wstring> OvuSharedFolderConnector::KnownProjects::Copy() const {
    const std::lock_guard lock(m_mutex);
    return m_projects;
}

bool OvuSharedFolderConnector::GetIOFolderPath(const std::wstring& project, ShareDataType type,
                                               std::wstring& path) const {
    const std::wstring word = OvuSharedDataManager::ConvertShareDataTypeToStr(type);
    if (m_folder.empty() || project.empty() || word.empty())
        return false;
    if (!store::IsElementName(project))
        return Fail("a project UUID that is no plain name cannot name a shared folder");
    path = m_folder + L"/" + project + L"/" + word;
    return true;
}

bool OvuSharedFolderConnector::GetProjectDataTypeCommitLog(const std::wstring& project, ShareDataType type,
                                                           int revision, unsigned int count,
                                                           std::vector<CommitLog>& logs) {
    std::wstring folder;
    if (!GetIOFolderPath(project, type, folder) || !CanList(revision, count))
        return false;
    const TypeFolder found = OpenTypeFolder(OpenShare(m_folder), project, type);
    if (found.found != BelowShare::Folder)
        return false;
    logs.emplace_back(-1, L"", LatestChange(found.project, found.type), L"");
    return true;
}

bool OvuSharedFolderConnector::GetElementCommitLog(const std::wstring& project, ShareDataType type,
                                                   const std::wstring& element, int revision, unsigned int count,
                                                   std::vector<CommitLog>& logs) {
    std::wstring folder;
    if (!GetIOFolderPath(project, type, folder) || !CanList(revision, count) || !store::IsElementName(element))
        return false;
    const TypeFolder found = OpenTypeFolder(OpenShare(m_folder), project, type);
    if (found.found != BelowShare::Folder)
        return false;
    const platform::LookUp look = platform::LookIn(found.type, element);
    if (look.Unknown())
        return Fail("the record " + (found.type.Path() / element).string() +
                    " cannot be looked at: " + platform::ErrorText(look.error));
    // A link is no record: an update passes it by, and a fetch refuses it.
    if (!look.There() || look.info.kind == platform::FileKind::Link)
        return false;
    logs.emplace_back(-1, L"", look.info.kind == platform::FileKind::Regular ? look.info.modified : 0, L"");
    return true;
}

void OvuSharedFolderConnector::Update(const std::wstring& project, ShareDataType type,
                                      ElementRecordReaderBase& reader) {
    const auto failed = [&reader] {
        LogError("the shared data cannot be updated from the shared folder");
        reader.UpdateFailed();
    };
    std::wstring folder;
    if (!GetIOFolderPath(project, type, folder))
        return failed();
    const platform::FolderHandle share = OpenShare(m_folder);
    if (!share)
        return failed();
    const BelowShare projectFolder = OpenBelowShare(share, project);
    switch (projectFolder.found) {
    case BelowShare::Folder: m_known.Add(project); break;
    case BelowShare::Absent:
        if (!HeldBefore(project))
            return; // Nobody has shared anything of this project yet.
        ProjectFolderIsGone(share.Path() / project);
        return failed();
    case BelowShare::Refused: return failed();
    }
    const BelowShare typeFolder =
        OpenBelowShare(projectFolder.folder, OvuSharedDataManager::ConvertShareDataTypeToStr(type));
    switch (typeFolder.found) {
    case BelowShare::Folder: break;
    case BelowShare::Absent: return; // Nothing of this type is shared yet.
    case BelowShare::Refused: return failed();
    }
    // Sorted, so that elements arrive, and are created, in the same order for everyone.
    const platform::Listing listing = platform::ListFolderIn(typeFolder.folder);
    if (listing.FolderAbsent())
        return; // Removed since it was opened.
    if (!listing.Whole()) {
        LogError("the shared folder " + typeFolder.folder.Path().string() +
                 " cannot be listed whole: " + platform::ErrorText(listing.error));
        reader.UpdateFailed();
    }
    for (const platform::FolderEntry& entry : listing.entries) {
        if (entry.info.kind != platform::FileKind::Regular)
            continue;
        if (!store::IsElementName(entry.name)) {
            LogWarning("a file of the shared folder that no element can be named after is left alone");
            continue;
        }
        if (!reader.IsTarget(entry.name, -1))
            continue;
        if (const std::optional<std::string> text = store::ReadRecordIn(typeFolder.folder, entry.name).bytes) {
            reader.Read(entry.name, -1, *text, text->empty());
        } else {
            LogError("the record " + (typeFolder.folder.Path() / entry.name).string() + " cannot be read");
            reader.UpdateFailed();
        }
    }
}

bool OvuSharedFolderConnector::FetchRecord(const std::wstring& project, ShareDataType type, const std::wstring& element,
                                           int /*revision*/, std::string& record, bool& deleted) {
    std::wstring folder;
    if (!GetIOFolderPath(project, type, folder) || !store::IsElementName(element))
        return false;
    const TypeFolder found = OpenTypeFolder(OpenShare(m_folder), project, type);
    if (found.found != BelowShare::Folder)
        return false;
    platform::Reading reading = store::ReadRecordIn(found.type, element);
    if (!reading.bytes) {
        if (!reading.Absent() && reading.error != EFBIG)
            LogError("the record " + (found.type.Path() / element).string() +
                     " cannot be read: " + platform::ErrorText(reading.error));
        return false;
    }
    deleted = reading.bytes->empty();
    record = std::move(*reading.bytes);
    return true;
}

std::wstring OvuSharedFolderConnector::GetStoreNameForProof() const {
    return m_folder.empty() ? std::wstring() : platform::AbsolutePath(platform::SystemPath(m_folder)).wstring();
}

bool OvuSharedFolderConnector::HasSeenProject(const std::wstring& project) const {
    return m_known.Contains(project);
}

void OvuSharedFolderConnector::OnProjectStoredBefore(const std::wstring& project, bool stored) {
    if (stored)
        m_told.Add(project);
    else
        m_told.Remove(project);
}

bool OvuSharedFolderConnector::HeldBefore(const std::wstring& project) const {
    return m_known.Contains(project) || m_told.Contains(project);
}

OvuSharedFolderConnector::CommitResult OvuSharedFolderConnector::Commit(const std::wstring& project, ShareDataType type,
                                                                        const std::vector<OvmSharedElement*>& elements,
                                                                        const std::map<std::wstring, int>& deletions) {
    std::wstring folder;
    if (!GetIOFolderPath(project, type, folder))
        return {Result::NotSetupConnector, nullptr};
    const platform::FolderHandle share = OpenShare(m_folder);
    if (!share)
        return {Result::NotSetupConnector, nullptr};
    // Only the project's and the type's folders are made, one at a time, so that the shared folder itself never is;
    // nor is a project's folder that was there before, since its absence means the share is not mounted. It was there
    // when this connector found or made it, when the project's data folder keeps the proof that the share held it
    // (the manager tells), and when a deletion names a record that the store held.
    BelowShare projectFolder = OpenBelowShare(share, project);
    if (projectFolder.found == BelowShare::Absent) {
        if (HeldBefore(project) || !deletions.empty()) {
            ProjectFolderIsGone(share.Path() / project);
            return {Result::NotSetupConnector, nullptr};
        }
        projectFolder.folder = MakeBelowShare(share, project);
    }
    const platform::FolderHandle typeFolder =
        projectFolder.folder
            ? MakeBelowShare(projectFolder.folder, OvuSharedDataManager::ConvertShareDataTypeToStr(type))
            : platform::FolderHandle();
    if (!typeFolder) {
        LogError("the folder " + platform::SystemPath(folder).string() + " cannot be made in the shared folder");
        return {Result::NotSetupConnector, nullptr};
    }
    m_known.Add(project);
    RemoveAbandonedTemporaryFiles(projectFolder.folder);

    struct Entry {
        std::wstring uuid;
        std::string text;
        OvmSharedElement* element;
    };
    std::vector<Entry> entries;
    for (OvmSharedElement* element : elements) {
        if (!element)
            continue;
        std::string record;
        if (!store::IsElementName(element->GetUUID()) ||
            (element->GetSelfShareStatus() != OvmSharedElement::Deleted && !element->OutputRecord(record))) {
            LogError("an element's record cannot be made");
            return {Result::FailedToConvertRecord, element};
        }
        if (record.size() > store::kMaxRecordBytes) {
            LogError("an element's record of " + std::to_string(record.size()) + " bytes is larger than a store takes");
            return {Result::FailedToConvertRecord, element};
        }
        entries.push_back({element->GetUUID(), std::move(record), element});
    }
    for (const auto& [uuid, revision] : deletions) {
        if (!store::IsElementName(uuid)) {
            LogError("a deleted element's UUID is no plain name");
            return {Result::FailedToConvertRecord, nullptr};
        }
        entries.push_back({uuid, {}, nullptr});
    }

    // The temporary files go to the project's folder, which no update lists.
    for (const Entry& entry : entries) {
        if (!store::WriteRecordIn(typeFolder, entry.uuid, entry.text, projectFolder.folder)) {
            LogError("a record cannot be written to the shared folder");
            return {Result::FailedToConvertRecord, entry.element};
        }
    }
    return {Result::Success, -1};
}

} // namespace ovbase
