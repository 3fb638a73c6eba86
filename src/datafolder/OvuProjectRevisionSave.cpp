#include "ovbase/datafolder/OvuProjectRevisionManagerBase.h"

#include "datafolder/DataFolderText.h"
#include "datafolder/RevisionStore.h"
#include "ovbase/datafolder/OvuDataFolder.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/foundation/OvuIniFile.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/projectfile/OvuProjectFile.h"
#include "platform/File.h"
#include "platform/FileHints.h"
#include "platform/Text.h"

#include <cerrno>
#include <functional>
#include <limits>
#include <optional>
#include <source_location>

namespace ovbase {
namespace {

using datafolder::JoinPath;
using LockMode = OvuDataFolder::LockMode;

/// A new folder that a power loss cannot take away again, nor the folder it lies in, which the first save makes.
/// Only a folder that this call's own mkdir made is new: one that was there already, or that another writer made a
/// moment before, is a revision or a store of somebody else's, which a failed save would remove.
bool MakeNewFolder(const std::wstring& folder) {
    const platform::SystemPath parent = platform::SystemPath(folder).Folder();
    return platform::MakeFolders(parent) && platform::MakeNewFolder(folder) && platform::SyncFolder(parent) &&
           platform::SyncFolder(parent.Folder());
}

/// Logs why the save gives up, and gives its result.
int Refuse(const std::string& reason, std::source_location site = std::source_location::current()) {
    LogError("cannot save a revision: " + reason, site);
    return -1;
}

/// A file step of the save; a failure is logged with what it was and the system's reason, when it gave one.
bool Step(const std::string& what, const std::function<bool()>& action,
          std::source_location site = std::source_location::current()) {
    errno = 0;
    if (action())
        return true;
    const int error = errno;
    Refuse(what + (error != 0 ? ": " + platform::ErrorText(error) : std::string()), site);
    return false;
}

/// After a save committed: the kept files of saves that a crash interrupted earlier are older than what the session
/// holds now, and must never come back. What those saves left goes too, while nobody else has the project open.
void ForgetInterruptedSaves(OvuDataFolder& dataFolder, const std::wstring& session,
                            const std::vector<std::wstring>& sessionFiles,
                            const std::vector<datafolder::Category>& categories) {
    if (!datafolder::HasSaveDebris(session, sessionFiles, categories))
        return;
    // A reader that opened after such a save may be reading its kept files: they go only while nobody else has the
    // project open. Until then the revision committed here keeps them from being put back.
    OvuDataFolder::ProjectLocker::ExclusiveLockProject guard;
    guard.SetProjectLocker(&dataFolder);
    if (!guard.LockProject())
        return;
    const std::optional<std::vector<std::wstring>> interruptedSaves =
        datafolder::FindInterruptedSaves(session, sessionFiles);
    bool discarded = interruptedSaves.has_value();
    for (const std::wstring& interrupted : interruptedSaves.value_or(std::vector<std::wstring>()))
        discarded = datafolder::DiscardKeptFiles(interrupted, sessionFiles) && discarded;
    if (discarded)
        datafolder::RemoveSaveDebris(session, sessionFiles, categories);
}

/// Whether the information file of a save whose write of it answered failure is in place all the same, complete,
/// as a rename on a share whose reply was lost leaves it: nobody but the save writes into its new folder, and only
/// whole. The revision is then committed, and a save that answered failure would have the next save make a sibling of
/// it. A file that cannot be looked at is removed, so that the failure is true.
bool CommittedAllTheSame(const std::wstring& infoFile) {
    const platform::LookUp look = platform::Look(infoFile);
    if (look.There() && look.info.kind == platform::FileKind::Regular) {
        LogWarning("the revision information file " + platform::ToUtf8(infoFile) +
                   " is in place although its write answered failure: the revision is saved");
        return true;
    }
    if (look.Unknown() && !platform::RemoveFile(infoFile) && !platform::Look(infoFile).Absent())
        LogError("cannot tell whether the revision information file " + platform::ToUtf8(infoFile) +
                 " is in place, nor remove it: the revision may be listed although its save failed");
    return false;
}

} // namespace

int OvuProjectRevisionManagerBase::SaveProjectRevision(const std::wstring& comment,
                                                       SaveProjectControllerBase& controller) {
    OvuDataFolder* dataFolder = GetDataFolder();
    if (!dataFolder)
        return Refuse("the revision manager has no data folder");
    const auto readOnly = [&] {
        return Refuse("the project " + platform::ToUtf8(dataFolder->GetSessionFolderW()) +
                      " is open for reading only; an application saves only after "
                      "OrvaneBaseEnv::SetProjectReadOnlyApplication(false)");
    };
    if (dataFolder->GetProjectLockMode() == LockMode::Read)
        return readOnly();
    if (dataFolder->GetSessionFolderW().empty() && !dataFolder->NewSession())
        return Refuse("there is no session, and the data folder makes none");
    const std::wstring session = dataFolder->GetSessionFolderW();
    if (session.empty())
        return Refuse("there is no session");
    // A session begun without the lock takes it now; when it cannot, it stays as it was.
    if (!dataFolder->IsSessionLocked() && !dataFolder->LockSessionForSaving()) {
        if (OrvaneBaseEnv::IsProjectReadOnlyApplication())
            return readOnly();
        return Refuse("cannot lock " + platform::ToUtf8(session) +
                      " for writing: another process has it open for writing, or the folder cannot be written");
    }
    if (!datafolder::MaySave(*dataFolder))
        return Refuse("the lock held is not that of " + platform::ToUtf8(session));
    const LockMode mode = dataFolder->GetProjectLockMode();
    // Without the lock, nothing else keeps a writer that has the project to itself from taking this save's folder
    // and stores for the remains of one that was cut short: the save holds the project shared while it works.
    std::optional<datafolder::StoreReadHold> unlocked;
    if (mode == LockMode::None && !unlocked.emplace(session).Held())
        return Refuse("cannot hold " + platform::ToUtf8(session) +
                      " while saving: another process has it to itself, or its lock files cannot be opened");
    const std::wstring root = dataFolder->GetRevisionFolderW();
    if (const platform::LookUp look = platform::Look(root); look.Unknown())
        return Refuse("cannot look at " + platform::ToUtf8(root) + ": " + platform::ErrorText(look.error));
    else if (!look.There() || look.info.kind != platform::FileKind::Folder)
        return Refuse("the session " + platform::ToUtf8(session) + " has no revision folder");
    const std::wstring projects = JoinPath(root, GetRevisionProjectFolderName());
    const int latest = GetLatestRevisionNumber(projects);
    if (latest < 0)
        return Refuse("cannot tell which revision numbers are taken in " + platform::ToUtf8(projects));
    if (latest == std::numeric_limits<int>::max())
        return Refuse("no revision number is left in " + platform::ToUtf8(projects));
    const int revision = latest + 1;
    const std::wstring revisionFolder = GetRevisionNumberFolderPath(projects, revision);
    if (!Step("cannot create " + platform::ToUtf8(revisionFolder), [&] { return MakeNewFolder(revisionFolder); }))
        return -1;

    const int parent = m_currentRevision;
    m_currentRevision = revision;
    if (SaveInto(*dataFolder, session, revisionFolder, parent, comment, controller) < 0) {
        m_currentRevision = parent;
        return -1;
    }
    OnPostSaveProjectRevision();
    return revision;
}

int OvuProjectRevisionManagerBase::SaveInto(OvuDataFolder& dataFolder, const std::wstring& session,
                                            const std::wstring& revisionFolder, int parent, const std::wstring& comment,
                                            SaveProjectControllerBase& controller) {
    const std::wstring nativeFile = JoinPath(session, GetStandardProjectFileName());
    const std::wstring xmlFile = nativeFile + L'x';
    const std::vector<std::wstring> sessionFiles{nativeFile, xmlFile};
    const auto path = [](const std::wstring& file) { return platform::ToUtf8(file); };
    // Stores made from here on are noted first, so that those of a save that never commits can be told apart. The
    // note is also the first mark of a save in progress, by which the remains of one are known.
    if (!Step("cannot write " + path(datafolder::NewStoresFileOf(revisionFolder)),
              [&] { return datafolder::NoteNewStores(session, revisionFolder, m_referenceFiles); })) {
        datafolder::RemoveUnfinishedSave(revisionFolder, sessionFiles);
        return -1;
    }
    // Until the revision is committed, the session's project files as they were are kept in its folder: a failure
    // puts them back, and so does the next open after a crash. Once a revision was opened or saved here, they are
    // what the host read, with its edits since: the open has put back or taken up what a save cut short kept. Before
    // that, those of a save cut short, which nobody could put back yet, stand for files that it may have left half
    // written. When the store cannot be looked at whole, the session's own are kept, as an open then reads them.
    const std::optional<std::vector<std::wstring>> earlier =
        parent > 0 ? std::optional(std::vector<std::wstring>())
                   : datafolder::FindInterruptedSaves(session, sessionFiles);
    const std::wstring keptBy =
        earlier ? datafolder::SaveToUndo(session, *earlier, xmlFile).value_or(std::wstring()) : std::wstring();
    if (!Step("cannot keep the session's project files in " + path(revisionFolder),
              [&] { return datafolder::KeepSessionFiles(revisionFolder, sessionFiles, keptBy); })) {
        datafolder::RemoveUnfinishedSave(revisionFolder, sessionFiles);
        return -1;
    }
    if (!controller.SaveProjectFiles(nativeFile, xmlFile)) {
        Refuse("the host did not write the project files " + path(nativeFile) + " and " + path(xmlFile));
        if (datafolder::PutBackSessionFiles(revisionFolder, sessionFiles))
            datafolder::RemoveUnfinishedSave(revisionFolder, sessionFiles);
        return -1;
    }
    const auto fail = [&] {
        datafolder::PutBackSessionFiles(revisionFolder, sessionFiles);
        return -1;
    };
    const std::wstring revisionXmlFile = datafolder::XmlFileOf(revisionFolder);
    const std::wstring revisionNativeFile = datafolder::NativeFileOf(revisionFolder);
    if (!Step("cannot write the revision number into " + path(xmlFile),
              [&] { return OvuProjectFile::OverwriteFilesWithChangingRevisionNumber(xmlFile, m_currentRevision); }) ||
        !Step("cannot copy " + path(nativeFile) + " to " + path(revisionNativeFile),
              [&] { return platform::CopyFile(nativeFile, revisionNativeFile); }) ||
        !Step("cannot copy " + path(xmlFile) + " to " + path(revisionXmlFile),
              [&] { return platform::CopyFile(xmlFile, revisionXmlFile); }))
        return fail();

    std::vector<int> stores;
    for (const RevisionReferenceFileInfo& category : m_referenceFiles) {
        int store = 0;
        if (!Step("cannot store the files of " + path(JoinPath(session, category.sourceFolder)) + " in " +
                      path(JoinPath(datafolder::RevisionRoot(session), category.storeFolder)),
                  [&] { return SaveRevisionReferenceFile(session, parent, -1, category, store); }))
            return fail();
        stores.push_back(store);
    }
    const std::wstring infoFile = datafolder::InfoFileOf(revisionFolder);
    if (!Step("cannot write " + path(infoFile),
              [&] {
                  return MakeRevisionInfomationFile(infoFile, parent, comment, std::time(nullptr), stores,
                                                    revisionXmlFile);
              }) &&
        !CommittedAllTheSame(infoFile))
        return fail();
    // Committed. Kept files beside "RevInfo.dat" are never put back, so failing to remove them does no harm.
    datafolder::DiscardKeptFiles(revisionFolder, sessionFiles);
    platform::RemoveFile(datafolder::NewStoresFileOf(revisionFolder));
    ForgetInterruptedSaves(dataFolder, session, sessionFiles, m_referenceFiles);
    return m_currentRevision;
}

bool OvuProjectRevisionManagerBase::SaveRevisionReferenceFile(const std::wstring& sessionFolder, int parent,
                                                              const RevisionReferenceFileInfo& category, int& store) {
    return SaveRevisionReferenceFile(sessionFolder, parent, -1, category, store);
}

bool OvuProjectRevisionManagerBase::SaveRevisionReferenceFile(const std::wstring& sessionFolder, int parent, int backup,
                                                              const RevisionReferenceFileInfo& category, int& store) {
    const std::wstring source = JoinPath(sessionFolder, category.sourceFolder);
    const std::wstring root = datafolder::RevisionRoot(sessionFolder);
    const std::wstring stores = JoinPath(root, category.storeFolder);
    int parentStore = 0;
    if (!GetReferenceFileRevisionNumber(root, parent, backup, category, parentStore))
        parentStore = 0;
    const std::wstring shared = JoinPath(stores, std::to_wstring(parentStore));
    // A parent's store that cannot be looked at only costs a new store, made under a number that is free.
    if (parentStore >= 0 && platform::FoundFolder(shared) &&
        datafolder::EqualCategoryFiles(source, shared, category.pattern)) {
        store = parentStore;
        return true;
    }

    const int next = GetNextRevisionNumber(stores);
    const std::wstring made = JoinPath(stores, std::to_wstring(next));
    if (next <= 0 || !MakeNewFolder(made) || !datafolder::CopyCategoryFiles(source, made, category.pattern))
        return false;
    store = next;
    return true;
}

bool OvuProjectRevisionManagerBase::MakeRevisionInfomationFile(const std::wstring& infoFile, int parent,
                                                               const std::wstring& comment, std::time_t saveDate,
                                                               const std::vector<int>& stores,
                                                               const std::wstring& revisionXmlFile) {
    if (stores.size() != m_referenceFiles.size())
        return false;
    OvuIniFile info;
    bool written = info.SetInt("Information", "ParentRevision", parent) &&
                   info.SetText("Information", "Comment", datafolder::CommentValue(comment));
    written = written && datafolder::SetSaveDate(info, saveDate);
    for (std::size_t i = 0; i < stores.size(); ++i)
        written = written && info.SetInt("ReferenceInfo", platform::ToUtf8(m_referenceFiles[i].key), stores[i]);
    // The versions are a cache that the listing fills in when they are missing; versions of 0 from a file that could
    // not be read would stay for good.
    const OvuProjectFile::QvprojxEnvInfo env = platform::FoundFile(revisionXmlFile)
                                                   ? OvuProjectFile::ReadEnvInfoFromQvprojx(revisionXmlFile)
                                                   : OvuProjectFile::QvprojxEnvInfo();
    if (env.envFound) {
        written = written && info.SetInt("XmlInfo", "PtSchemaVer", env.pointCloudSchemaVersion) &&
                  info.SetInt("XmlInfo", "DrSchemaVer", env.drawingSchemaVersion) &&
                  info.SetText("XmlInfo", "AboutBoxVer", platform::ToUtf8(env.aboutBoxVersion));
    }
    // Written whole under another name and renamed: the revision exists from this moment on, complete.
    return written && platform::ReplaceFile(infoFile, info.Text());
}

} // namespace ovbase
