#include "ovbase/shared/OvuSharedFolderConnector.h"

#include "StoreFiles.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/shared/OvmSharedElement.h"
#include "platform/File.h"
#include "platform/FileHints.h"

#include <algorithm>
#include <utility>

namespace ovbase {
namespace {

using Result = OvuSharedDataManager::CommitResult::Result;

/// The latest time of change among the entries; 0 when there is none.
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

} // namespace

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
    if (!GetIOFolderPath(project, type, folder) || !platform::FoundFolder(folder) || !CanList(revision, count))
        return false;
    logs.emplace_back(-1, L"", LatestChange(folder), L"");
    return true;
}

bool OvuSharedFolderConnector::GetElementCommitLog(const std::wstring& project, ShareDataType type,
                                                   const std::wstring& element, int revision, unsigned int count,
                                                   std::vector<CommitLog>& logs) {
    std::wstring folder;
    if (!GetIOFolderPath(project, type, folder) || !platform::FoundFolder(folder) || !CanList(revision, count) ||
        !store::IsElementName(element))
        return false;
    const auto info = platform::FoundInfo(folder + L"/" + element, platform::Links::Refuse);
    if (!info)
        return false;
    logs.emplace_back(-1, L"", info->kind == platform::FileKind::Regular ? info->modified : 0, L"");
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
    // Sorted, so that elements arrive, and are created, in the same order for everyone.
    const platform::Listing listing = platform::ListWholeFolder(folder, platform::Links::Refuse);
    if (listing.FolderAbsent())
        return; // Nothing of this project and type is shared yet.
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
    if (!GetIOFolderPath(project, type, folder) || !store::IsElementName(element))
        return false;
    const std::optional<std::string> text = store::ReadRecord(folder + L"/" + element);
    if (!text)
        return false;
    record = *text;
    deleted = text->empty();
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
    // Only the project's and the type's folders are made, one at a time, so that the shared folder itself never is.
    if (!platform::MakeFolder(platform::SystemPath(folder).Folder()) || !platform::MakeFolder(folder) ||
        !platform::FoundFolder(folder, platform::Links::Refuse)) {
        LogError("the folder " + platform::SystemPath(folder).string() + " cannot be made in the shared folder");
        return {Result::NotSetupConnector, nullptr};
    }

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
