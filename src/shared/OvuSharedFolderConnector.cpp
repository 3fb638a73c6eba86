#include "ovbase/shared/OvuSharedFolderConnector.h"

#include "StoreFiles.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/shared/OvmSharedElement.h"
#include "platform/File.h"
#include "platform/FileHints.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace ovbase {
namespace {

using Result = OvuSharedDataManager::CommitResult::Result;

/// The latest time of change among the entries; 0 when there is none. Only dates the log entry shown, so what cannot
/// be looked at is passed over.
std::int64_t LatestChange(const std::wstring& folder) {
    std::time_t latest = 0;
    for (const platform::SystemPath& path : {platform::SystemPath(folder), platform::SystemPath(folder) / ".."}) {
        if (const auto info = platform::FoundInfo(path))
            latest = std::max(latest, info->modified);
    }
    for (const platform::FolderEntry& entry : platform::ListWhatCanBeSeen(folder, platform::Links::Refuse))
        latest = std::max(latest, entry.info.modified);
    return latest;
}

bool CanList(int revision, unsigned int count) {
    return revision >= -1 && count != 0;
}

/// Whether the shared folder itself is there. Nothing is ever made in its place: a share that is not mounted would
/// leave the records on this machine, where no other user sees them, while the commit reported them sent.
bool IsShareThere(const std::wstring& root) {
    const platform::LookUp look = platform::Look(root);
    if (look.There() && look.info.kind == platform::FileKind::Folder)
        return true;
    const std::string path = platform::SystemPath(root).string();
    if (look.There())
        return Fail("the shared folder " + path + " is no folder");
    if (look.Absent())
        return Fail("the shared folder " + path + " is not there; is the share mounted?");
    return Fail("the shared folder " + path + " cannot be looked at: " + platform::ErrorText(look.error));
}

/// What a folder below the share root is, as far as this connector goes. A link there is refused, wherever it points:
/// a peer may have put it in, and it could lead a read or a write anywhere on this machine.
enum class Below { Folder, Absent, Refused };

Below LookBelowShare(const platform::SystemPath& folder) {
    const platform::LookUp look = platform::Look(folder, platform::Links::Refuse);
    if (look.There() && look.info.kind == platform::FileKind::Folder)
        return Below::Folder;
    if (look.Absent())
        return Below::Absent;
    if (look.There() && look.info.kind == platform::FileKind::Link)
        LogError("the shared folder holds a link at " + folder.string() + ", which is not followed");
    else if (look.There())
        LogError(folder.string() + " in the shared folder is no folder");
    else
        LogError(folder.string() + " in the shared folder cannot be looked at: " + platform::ErrorText(look.error));
    return Below::Refused;
}

/// The type folder as the project's folder holds it: Folder only when both are folders of their own.
Below LookAtTypeFolder(const platform::SystemPath& folder) {
    const Below project = LookBelowShare(folder.Folder());
    return project == Below::Folder ? LookBelowShare(folder) : project;
}

/// Makes the folder when it is absent; true when a folder of its own is there afterwards.
bool MakeBelowShare(const platform::SystemPath& folder) {
    switch (LookBelowShare(folder)) {
    case Below::Folder: return true;
    case Below::Refused: return false;
    case Below::Absent: break;
    }
    if (!platform::MakeFolder(folder))
        return Fail("the folder " + folder.string() + " cannot be made: " + platform::ErrorText(errno));
    // Someone may have put a link in its place meanwhile.
    return LookBelowShare(folder) == Below::Folder;
}

bool ProjectFolderIsGone(const std::wstring& folder) {
    return Fail("the folder " + platform::SystemPath(folder).string() +
                " of this project is gone from the shared folder; is the share mounted?");
}

/// Whether a commit holds an element that a store had before: one changed or deleted since it was stored or read.
/// Its project's folder was in the share then, also when this host has not seen it since it started.
bool HoldsStoredElement(const std::vector<OvmSharedElement*>& elements) {
    return std::ranges::any_of(elements, [](const OvmSharedElement* element) {
        const int state = element ? element->GetSelfShareStatus() : OvmSharedElement::Added;
        return state == OvmSharedElement::Modified || state == OvmSharedElement::Deleted;
    });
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
    if (!GetIOFolderPath(project, type, folder) || LookAtTypeFolder(folder) != Below::Folder ||
        !CanList(revision, count))
        return false;
    logs.emplace_back(-1, L"", LatestChange(folder), L"");
    return true;
}

bool OvuSharedFolderConnector::GetElementCommitLog(const std::wstring& project, ShareDataType type,
                                                   const std::wstring& element, int revision, unsigned int count,
                                                   std::vector<CommitLog>& logs) {
    std::wstring folder;
    if (!GetIOFolderPath(project, type, folder) || LookAtTypeFolder(folder) != Below::Folder ||
        !CanList(revision, count) || !store::IsElementName(element))
        return false;
    const platform::SystemPath path = platform::SystemPath(folder) / element;
    const platform::LookUp look = platform::Look(path, platform::Links::Refuse);
    if (look.Unknown())
        return Fail("the record " + path.string() + " cannot be looked at: " + platform::ErrorText(look.error));
    // A link is no record: an update passes it by, and a fetch refuses it.
    if (!look.There() || look.info.kind == platform::FileKind::Link)
        return false;
    logs.emplace_back(-1, L"", look.info.kind == platform::FileKind::Regular ? look.info.modified : 0, L"");
    return true;
}

void OvuSharedFolderConnector::Update(const std::wstring& project, ShareDataType type,
                                      ElementRecordReaderBase& reader) {
    std::wstring folder;
    if (!GetIOFolderPath(project, type, folder) || !IsShareThere(m_folder)) {
        LogError("the shared data cannot be updated from the shared folder");
        reader.UpdateFailed();
        return;
    }
    const platform::SystemPath projectFolder = platform::SystemPath(folder).Folder();
    switch (LookBelowShare(projectFolder)) {
    case Below::Folder: m_known.Add(project); break;
    case Below::Absent:
        if (!m_known.Contains(project))
            return; // Nobody has shared anything of this project yet.
        ProjectFolderIsGone(projectFolder.wstring());
        [[fallthrough]];
    case Below::Refused:
        LogError("the shared data cannot be updated from the shared folder");
        reader.UpdateFailed();
        return;
    }
    switch (LookBelowShare(folder)) {
    case Below::Folder: break;
    case Below::Absent: return; // Nothing of this type is shared yet.
    case Below::Refused:
        LogError("the shared data cannot be updated from the shared folder");
        reader.UpdateFailed();
        return;
    }
    // Sorted, so that elements arrive, and are created, in the same order for everyone.
    const platform::Listing listing = platform::ListWholeFolder(folder, platform::Links::Refuse);
    if (listing.FolderAbsent())
        return; // Removed since the look above.
    if (!listing.Whole()) {
        LogError("the shared folder " + platform::SystemPath(folder).string() +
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
        if (const std::optional<std::string> text = store::ReadRecord(folder + L"/" + entry.name)) {
            reader.Read(entry.name, -1, *text, text->empty());
        } else {
            LogError("the record " + platform::SystemPath(folder + L"/" + entry.name).string() + " cannot be read");
            reader.UpdateFailed();
        }
    }
}

bool OvuSharedFolderConnector::FetchRecord(const std::wstring& project, ShareDataType type, const std::wstring& element,
                                           int /*revision*/, std::string& record, bool& deleted) {
    std::wstring folder;
    if (!GetIOFolderPath(project, type, folder) || !store::IsElementName(element) ||
        LookAtTypeFolder(folder) != Below::Folder)
        return false;
    const platform::SystemPath path = platform::SystemPath(folder) / element;
    platform::Reading reading = store::ReadRecordFile(path);
    if (!reading.bytes) {
        if (!reading.Absent() && reading.error != EFBIG)
            LogError("the record " + path.string() + " cannot be read: " + platform::ErrorText(reading.error));
        return false;
    }
    deleted = reading.bytes->empty();
    record = std::move(*reading.bytes);
    return true;
}

OvuSharedFolderConnector::CommitResult OvuSharedFolderConnector::Commit(const std::wstring& project, ShareDataType type,
                                                                        const std::vector<OvmSharedElement*>& elements,
                                                                        const std::map<std::wstring, int>& deletions) {
    std::wstring folder;
    if (!GetIOFolderPath(project, type, folder))
        return {Result::NotSetupConnector, nullptr};
    if (!IsShareThere(m_folder))
        return {Result::NotSetupConnector, nullptr};
    // Only the project's and the type's folders are made, one at a time, so that the shared folder itself never is;
    // nor is a project's folder that was there before, since its absence means the share is not mounted. It was there
    // when this connector found it, or when the store took an element that is now changed or deleted.
    const platform::SystemPath projectFolder = platform::SystemPath(folder).Folder();
    const Below found = LookBelowShare(projectFolder);
    if (found == Below::Absent && (m_known.Contains(project) || HoldsStoredElement(elements))) {
        ProjectFolderIsGone(projectFolder.wstring());
        return {Result::NotSetupConnector, nullptr};
    }
    if (found == Below::Refused || !MakeBelowShare(projectFolder) || !MakeBelowShare(folder)) {
        LogError("the folder " + platform::SystemPath(folder).string() + " cannot be made in the shared folder");
        return {Result::NotSetupConnector, nullptr};
    }
    m_known.Add(project);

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
    const platform::SystemPath temporary = platform::SystemPath(folder).Folder();
    for (const Entry& entry : entries) {
        if (!store::WriteRecord(platform::SystemPath(folder) / entry.uuid, entry.text, temporary)) {
            LogError("a record cannot be written to the shared folder");
            return {Result::FailedToConvertRecord, entry.element};
        }
    }
    return {Result::Success, -1};
}

} // namespace ovbase
