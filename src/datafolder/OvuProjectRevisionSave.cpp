#include "ovbase/datafolder/OvuProjectRevisionManagerBase.h"

#include "datafolder/DataFolderText.h"
#include "datafolder/RevisionStore.h"
#include "ovbase/datafolder/OvuDataFolder.h"
#include "ovbase/foundation/OvuIniFile.h"
#include "ovbase/projectfile/OvuProjectFile.h"
#include "platform/File.h"
#include "platform/Text.h"

namespace ovbase {
namespace {

using datafolder::JoinPath;
using LockMode = OvuDataFolder::LockMode;

/// A new folder that a power loss cannot take away again, nor the folder it lies in, which the first save makes.
bool MakeNewFolder(const std::wstring& folder) {
    const platform::SystemPath parent = platform::SystemPath(folder).Folder();
    return !platform::Exists(folder) && platform::MakeFolders(folder) && platform::SyncFolder(parent) &&
           platform::SyncFolder(parent.Folder());
}

/// Whether the data folder may save into its session, taking the session's lock if it was begun without, even while
/// it still holds the lock of an earlier session's folder.
bool MaySave(OvuDataFolder& dataFolder, const std::wstring& session) {
    if (!dataFolder.IsSessionLocked() && !dataFolder.ChangeSession(session))
        return false;
    const LockMode mode = dataFolder.GetProjectLockMode();
    return mode == LockMode::None || (mode == LockMode::Write && dataFolder.IsSessionLockedForWriting());
}

} // namespace

int OvuProjectRevisionManagerBase::SaveProjectRevision(const std::wstring& comment,
                                                       SaveProjectControllerBase& controller) {
    OvuDataFolder* dataFolder = GetDataFolder();
    if (!dataFolder || dataFolder->GetProjectLockMode() == LockMode::Read)
        return -1;
    if (dataFolder->GetSessionFolderW().empty() && !dataFolder->NewSession())
        return -1;
    const std::wstring session = dataFolder->GetSessionFolderW();
    if (session.empty() || !MaySave(*dataFolder, session))
        return -1;
    const std::wstring root = dataFolder->GetRevisionFolderW();
    if (!platform::IsFolder(root))
        return -1;
    const std::wstring projects = JoinPath(root, GetRevisionProjectFolderName());
    const int revision = GetNextRevisionNumber(projects);
    const std::wstring revisionFolder = GetRevisionNumberFolderPath(projects, revision);
    if (revision <= 0 || !MakeNewFolder(revisionFolder))
        return -1;

    const int parent = m_currentRevision;
    m_currentRevision = revision;
    if (SaveInto(session, revisionFolder, parent, comment, controller) < 0) {
        m_currentRevision = parent;
        return -1;
    }
    OnPostSaveProjectRevision();
    return revision;
}

int OvuProjectRevisionManagerBase::SaveInto(const std::wstring& session, const std::wstring& revisionFolder, int parent,
                                            const std::wstring& comment, SaveProjectControllerBase& controller) {
    const std::wstring nativeFile = JoinPath(session, GetStandardProjectFileName());
    const std::wstring xmlFile = nativeFile + L'x';
    const std::vector<std::wstring> sessionFiles{nativeFile, xmlFile};
    // Until the revision is committed, the session's project files as they were are kept in its folder: a failure
    // puts them back, and so does the next open after a crash.
    if (!datafolder::KeepSessionFiles(revisionFolder, sessionFiles)) {
        platform::RemoveTree(revisionFolder);
        return -1;
    }
    if (!controller.SaveProjectFiles(nativeFile, xmlFile)) {
        if (datafolder::PutBackSessionFiles(revisionFolder, sessionFiles))
            platform::RemoveTree(revisionFolder);
        return -1;
    }
    const auto fail = [&] {
        datafolder::PutBackSessionFiles(revisionFolder, sessionFiles);
        return -1;
    };
    const std::wstring revisionXmlFile = datafolder::XmlFileOf(revisionFolder);
    if (!OvuProjectFile::OverwriteFilesWithChangingRevisionNumber(xmlFile, m_currentRevision) ||
        !platform::CopyFile(nativeFile, datafolder::NativeFileOf(revisionFolder)) ||
        !platform::CopyFile(xmlFile, revisionXmlFile))
        return fail();

    std::vector<int> stores;
    for (const RevisionReferenceFileInfo& category : m_referenceFiles) {
        int store = 0;
        if (!SaveRevisionReferenceFile(session, parent, -1, category, store))
            return fail();
        stores.push_back(store);
    }
    if (!MakeRevisionInfomationFile(datafolder::InfoFileOf(revisionFolder), parent, comment, std::time(nullptr), stores,
                                    revisionXmlFile))
        return fail();
    // Committed. Kept files beside "RevInfo.dat" are never put back, so failing to remove them does no harm. Those of
    // saves that a crash interrupted earlier are older than what the session holds now, and must never come back.
    datafolder::DiscardKeptFiles(revisionFolder, sessionFiles);
    for (const std::wstring& interrupted : datafolder::FindInterruptedSaves(session, sessionFiles))
        datafolder::DiscardKeptFiles(interrupted, sessionFiles);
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
    if (parentStore >= 0 && platform::IsFolder(shared) &&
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
    if (platform::IsFile(revisionXmlFile)) {
        const OvuProjectFile::QvprojxEnvInfo env = OvuProjectFile::ReadEnvInfoFromQvprojx(revisionXmlFile);
        written = written && info.SetInt("XmlInfo", "PtSchemaVer", env.pointCloudSchemaVersion) &&
                  info.SetInt("XmlInfo", "DrSchemaVer", env.drawingSchemaVersion) &&
                  info.SetText("XmlInfo", "AboutBoxVer", platform::ToUtf8(env.aboutBoxVersion));
    }
    // Written whole under another name and renamed: the revision exists from this moment on, complete.
    return written && platform::ReplaceFile(infoFile, info.Text());
}

} // namespace ovbase
