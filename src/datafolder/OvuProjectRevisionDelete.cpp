#include "ovbase/datafolder/OvuProjectRevisionManagerBase.h"

#include "datafolder/DataFolderText.h"
#include "datafolder/RevisionStore.h"
#include "ovbase/datafolder/OvuDataFolder.h"
#include "ovbase/foundation/OvuIniFile.h"
#include "ovbase/foundation/OvuLog.h"
#include "platform/File.h"
#include "platform/Text.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>
#include <ranges>
#include <vector>

namespace ovbase {
namespace {

using Locker = OvuDataFolder::ProjectLocker;
using Exclusive = Locker::ExclusiveLockProject;

/// The manager's reading of backup names, for the helpers here.
struct BackupNames : OvuProjectRevisionManagerBase {
    using OvuProjectRevisionManagerBase::ParseBackupRevisionNumber;
};

/// The system's reason for the last failure, for a log line: empty when it gave none.
std::string Reason() {
    const int error = errno;
    return error != 0 ? ": " + platform::ErrorText(error) : std::string();
}

/// Each revision's parent, or nothing, logged, when one of the revisions could not be looked at or read: the listing
/// leaves such a revision out, and a child left out would keep naming a revision that is gone.
std::optional<std::map<int, int>> ParentsOf(const std::wstring& projectFolder) {
    const std::wstring folder = datafolder::RevisionProjectFolder(projectFolder);
    const auto cannotLook = [](const std::wstring& path, int error) {
        LogWarning("deletes no revision: cannot tell which revisions name it as their parent: cannot look at " +
                   platform::ToUtf8(path) + ": " + platform::ErrorText(error));
        return std::nullopt;
    };
    const platform::Listing listing = platform::ListWholeFolder(folder);
    if (!listing.Whole() && !listing.FolderAbsent())
        return cannotLook(folder, listing.error);
    std::map<int, int> parents;
    for (const platform::FolderEntry& entry : listing.entries) {
        int revision = 0;
        int backup = 0;
        // The same entries as the listing of revisions takes.
        if (entry.info.kind != platform::FileKind::Folder ||
            BackupNames::ParseBackupRevisionNumber(entry.name, revision, backup))
            continue;
        revision = datafolder::LeadingNumber(entry.name);
        if (revision <= 0)
            continue;
        const std::wstring infoFile = datafolder::InfoFileOf(datafolder::JoinPath(folder, entry.name));
        const platform::Reading reading = platform::ReadWholeFile(infoFile, datafolder::kMaxInfoFileBytes);
        if (reading.Absent())
            continue;
        if (!reading.bytes)
            return cannotLook(infoFile, reading.error);
        parents[revision] = OvuIniFile(*reading.bytes).GetInt("Information", "ParentRevision").value_or(0);
    }
    return parents;
}

/// The parent that an information file names as it is on the disk; nothing when it cannot be read.
std::optional<int> ParentOnDisk(const std::wstring& infoFile) {
    const platform::Reading reading = platform::ReadWholeFile(infoFile, datafolder::kMaxInfoFileBytes);
    if (!reading.bytes)
        return std::nullopt;
    return OvuIniFile(*reading.bytes).GetInt("Information", "ParentRevision").value_or(0);
}

} // namespace

bool OvuProjectRevisionManagerBase::DeleteProjectRevision(const std::string& projectFolder,
                                                          const std::set<int>& revisions, DeleteResults& results) {
    return DeleteProjectRevision(platform::ToWide(projectFolder), revisions, results);
}

bool OvuProjectRevisionManagerBase::DeleteProjectRevision(const std::wstring& projectFolder,
                                                          const std::set<int>& revisions, DeleteResults& results) {
    results.clear();
    results.reserve(revisions.size());
    const auto refuseAll = [&](DeleteProjectRevision_Result result) {
        for (const int revision : revisions)
            results.emplace_back(revision, result);
        return false;
    };

    // Another process that has the project open must not see revisions vanish, so the project is held exclusively:
    // through the session's own lock when it has one, else through a lock taken here for reading.
    OvuDataFolder* dataFolder = GetDataFolder();
    const bool isSession = dataFolder && dataFolder->IsSessionFolder(projectFolder);
    OvuDataFolder ownerOfOwnLock;
    Locker ownLock(dataFolder ? dataFolder : &ownerOfOwnLock);
    Exclusive guard;
    if (isSession && dataFolder->IsSessionLocked()) {
        guard.SetProjectLocker(dataFolder);
    } else {
        if (!ownLock.LockProject(projectFolder, OvuDataFolder::LockMode::Read))
            return refuseAll(DeleteResult_CannotLockProject);
        guard.SetProjectLocker(&ownLock);
    }
    if (!guard.LockProject())
        return refuseAll(DeleteResult_CannotLockExclusively);

    const std::optional<std::map<int, int>> listed = ParentsOf(projectFolder);
    if (!listed)
        return refuseAll(DeleteResult_Failed);
    if (std::ranges::all_of(*listed | std::views::keys, [&](int revision) { return revisions.contains(revision); }))
        return refuseAll(DeleteResult_AllRevisions);
    for (const int revision : revisions | std::views::reverse)
        results.emplace_back(revision, DeleteOne(projectFolder, revision, isSession));
    return std::ranges::all_of(results, [](const auto& result) { return result.second == DeleteResult_Succeeded; });
}

OvuProjectRevisionManagerBase::DeleteProjectRevision_Result
OvuProjectRevisionManagerBase::DeleteOne(const std::wstring& projectFolder, int revision, bool isSession) {
    const std::wstring folder = datafolder::RevisionFolder(projectFolder, revision);
    // A folder that cannot be looked at is not known to be missing.
    const platform::LookUp look = platform::Look(folder, platform::Links::Refuse);
    if (revision > 0 && look.Unknown()) {
        LogWarning("cannot delete " + platform::ToUtf8(folder) + ": " + platform::ErrorText(look.error));
        return DeleteResult_Failed;
    }
    if (revision <= 0 || !look.There() || look.info.kind != platform::FileKind::Folder)
        return DeleteResult_NotFound;
    if (isSession && revision == m_currentRevision)
        return DeleteResult_CurrentRevision;

    // The children take the deleted revision's parent first, so that no crash leaves them pointing at nothing.
    const std::optional<std::map<int, int>> parents = ParentsOf(projectFolder);
    if (!parents)
        return DeleteResult_Failed;
    const auto own = parents->find(revision);
    // A latest number too low would take the grandparent for none, and the children would lose their history.
    const std::optional<int> latest =
        datafolder::LatestNumberedFolder(datafolder::RevisionProjectFolder(projectFolder));
    if (!latest)
        return DeleteResult_Failed;
    const int grandparent = own != parents->end() && own->second >= 0 && own->second <= *latest ? own->second : 0;
    const auto infoFileOf = [&](int child) {
        return datafolder::InfoFileOf(datafolder::RevisionFolder(projectFolder, child));
    };
    // A delete that fails leaves every parent as it was: the children given the grandparent take the revision back.
    // A rewrite that answered failure may have been made all the same, so each child that was to be given the
    // grandparent is looked at, and only one that does not name the revision any more is written.
    std::vector<int> reparented;
    const auto fail = [&] {
        for (const int child : reparented) {
            if (ParentOnDisk(infoFileOf(child)) == revision)
                continue;
            if (!datafolder::RewriteParent(infoFileOf(child), revision) && ParentOnDisk(infoFileOf(child)) != revision)
                LogError("revision " + std::to_string(revision) + " was not deleted, but revision " +
                         std::to_string(child) + " may still name revision " + std::to_string(grandparent) +
                         " as its parent: cannot write " + platform::ToUtf8(infoFileOf(child)) + Reason());
        }
        return DeleteResult_Failed;
    };
    for (const auto& [child, parent] : *parents) {
        if (child <= revision || parent != revision)
            continue;
        reparented.push_back(child);
        if (!datafolder::RewriteParent(infoFileOf(child), grandparent))
            return fail();
    }
    // Moved out of the revisions in one step, the folder is no revision any more, however much of it a crash leaves,
    // and its name tells the remains of a delete: no cleanup need guess what a folder without "RevInfo.dat" was.
    const std::wstring removal = datafolder::RemovalFolderFor(projectFolder);
    errno = 0;
    if (!platform::Rename(folder, removal)) {
        const std::string reason = Reason();
        // A rename on a share whose reply was lost answers failure after it took effect: where the folder is tells.
        const platform::LookUp left = platform::Look(folder, platform::Links::Refuse);
        if (left.There()) {
            LogWarning("cannot delete " + platform::ToUtf8(folder) + ": cannot move it to " +
                       platform::ToUtf8(removal) + reason);
            return fail();
        }
        if (left.Unknown()) {
            // The children keep the grandparent, which is there whether the revision went or not.
            LogError("cannot tell whether revision " + std::to_string(revision) + " was deleted: moving " +
                     platform::ToUtf8(folder) + " to " + platform::ToUtf8(removal) + " failed" + reason +
                     ", and the folder cannot be looked at: " + platform::ErrorText(left.error));
            return DeleteResult_Failed;
        }
    }
    // From here on the revision is gone for everybody, and the delete has succeeded: what stays of the folder is known
    // for the remains of a delete, which a later cleanup removes.
    const std::wstring revisions = datafolder::RevisionProjectFolder(projectFolder);
    errno = 0;
    if (!platform::SyncFolder(revisions))
        LogWarning("deleted revision " + std::to_string(revision) + " may come back after a power loss: cannot sync " +
                   platform::ToUtf8(revisions) + Reason());
    errno = 0;
    if (!platform::RemoveTree(removal))
        LogWarning("deleted revision " + std::to_string(revision) + ", but cannot remove " + platform::ToUtf8(removal) +
                   " yet" + Reason());
    return DeleteResult_Succeeded;
}

} // namespace ovbase
