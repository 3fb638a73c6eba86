#include "ovbase/datafolder/OvuProjectRevisionManagerBase.h"

#include "datafolder/DataFolderText.h"
#include "datafolder/RevisionStore.h"
#include "foundation/ScopeExit.h"
#include "ovbase/datafolder/OvuDataFolder.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/projectfile/OvuProjectFile.h"
#include "platform/File.h"
#include "platform/FileHints.h"
#include "platform/Text.h"

namespace ovbase {
namespace {

using datafolder::FormatPoolText;
using datafolder::JoinPath;
using Exclusive = OvuDataFolder::ProjectLocker::ExclusiveLockProject;

constexpr const wchar_t* kPoolSection = L"Revision";

/// What the session's project files are worth once the saves that were cut short have been looked at.
struct SessionFiles {
    /// False when they may be half written and could not be mended: they must then be copied anew.
    bool trusted = true;
    /// When not empty, the folder of the save that was cut short while it wrote them. What it kept of them stands for
    /// them, since nobody here may put that back.
    std::wstring keptBy;
};

/// A save that was cut short may have left the session's project files half written, or naming a revision that was
/// never made. Its folder kept them as they were before; they go back, and what such saves left is removed, only while
/// this process holds the project for writing and nobody else has it open. Any other open leaves the session as it
/// is, and reads the kept files in place of the session's. `sessionFiles` are the native and the XML project file.
SessionFiles RecoverInterruptedSaves(OvuDataFolder& dataFolder, const std::wstring& projectFolder,
                                     const std::vector<std::wstring>& sessionFiles,
                                     const std::vector<datafolder::Category>& categories) {
    Exclusive guard;
    bool alone = false;
    if (dataFolder.IsSessionLockedForWriting() && datafolder::HasSaveDebris(projectFolder, sessionFiles, categories)) {
        guard.SetProjectLocker(&dataFolder);
        alone = guard.LockProject();
    }
    const std::optional<std::vector<std::wstring>> interrupted =
        datafolder::FindInterruptedSaves(projectFolder, sessionFiles);
    const std::optional<std::wstring> undo =
        interrupted ? datafolder::SaveToUndo(projectFolder, *interrupted, sessionFiles.back()) : std::nullopt;
    // Without a whole look nothing is put back or removed; the session is read as it is.
    if (!undo)
        return {true, {}};
    if (!alone)
        return {true, *undo};
    // Kept files go before their folders: a removal cut short must not leave an older save's files to put back.
    // Those of any other save would only bring back an older project.
    bool recovered = undo->empty() || datafolder::PutBackSessionFiles(*undo, sessionFiles);
    for (const std::wstring& folder : *interrupted) {
        if (recovered && folder != *undo)
            recovered = datafolder::DiscardKeptFiles(folder, sessionFiles);
    }
    if (recovered)
        datafolder::RemoveSaveDebris(projectFolder, sessionFiles, categories);
    return {recovered, {}};
}

/// Whether project files name `revision` as the one they hold, as the session's do when nothing needs copying.
/// Nothing, logged, when the native one cannot be looked at: a copy would then discard it as if it were not there.
std::optional<bool> HoldRevision(const std::wstring& nativeFile, const std::wstring& xmlFile, int revision) {
    const platform::LookUp look = platform::Look(nativeFile);
    if (look.Unknown()) {
        LogError("cannot tell which revision the session holds: cannot look at " + platform::ToUtf8(nativeFile) + ": " +
                 platform::ErrorText(look.error));
        return std::nullopt;
    }
    return look.There() && look.info.kind == platform::FileKind::Regular &&
           OvuProjectFile::ReadEnvInfoFromQvprojx(xmlFile).projectRevision == revision;
}

} // namespace

bool OvuProjectRevisionManagerBase::OpenProjectRevision(const std::string& projectFolder, int revision) {
    return OpenProjectRevision(platform::ToWide(projectFolder), revision);
}

bool OvuProjectRevisionManagerBase::OpenProjectRevision(const std::wstring& projectFolder, int revision) {
    OvuDataFolder* dataFolder = GetDataFolder();
    if (!dataFolder || m_opening)
        return false;
    m_opening = true;
    const ScopeExit opened([this] { m_opening = false; });

    if (!OnPreOpenProjectRevisionCheckRevisionInfo(projectFolder, revision))
        return false;
    // Only a revision whose save went through to the end is one.
    const std::wstring revisionFolder = datafolder::RevisionFolder(projectFolder, revision);
    const platform::Reading info =
        platform::ReadWholeFile(datafolder::InfoFileOf(revisionFolder), datafolder::kMaxInfoFileBytes);
    if (revision <= 0 || !info.bytes) {
        // Nobody else is to blame for a revision that cannot be read.
        if (revision > 0 && !info.Absent())
            LogError("cannot open revision " + std::to_string(revision) + " of " + platform::ToUtf8(projectFolder) +
                     ": cannot read " + platform::ToUtf8(datafolder::InfoFileOf(revisionFolder)) + ": " +
                     platform::ErrorText(info.error));
        ShowMessage(FormatPoolText(kPoolSection, L"CannotOpenRevision").c_str(), nullptr);
        return false;
    }
    if (!OnPreOpenProjectRevision(projectFolder, revision) || !dataFolder->ChangeSession(projectFolder))
        return false;

    const int previous = m_currentRevision;
    const auto fail = [&] {
        m_currentRevision = previous;
        dataFolder->ClearSession();
        return false;
    };
    m_currentRevision = revision;
    const std::wstring nativeFile = JoinPath(projectFolder, GetStandardProjectFileName());
    const std::wstring xmlFile = nativeFile + L'x';
    const SessionFiles session =
        RecoverInterruptedSaves(*dataFolder, projectFolder, {nativeFile, xmlFile}, m_referenceFiles);
    // The session's files as they were before a save that was cut short began to write them: whether they hold the
    // revision is theirs to say, since the session's own may be half written.
    const std::wstring keptNative = session.keptBy.empty() ? L"" : datafolder::KeptFileOf(session.keptBy, nativeFile);
    const std::wstring keptXml = session.keptBy.empty() ? L"" : datafolder::KeptFileOf(session.keptBy, xmlFile);

    std::wstring revisionNativeFile;
    std::wstring revisionXmlFile;
    const std::optional<bool> keptHold =
        session.keptBy.empty() ? std::optional(false) : HoldRevision(keptNative, keptXml, revision);
    if (!keptHold) {
        ShowMessage(FormatPoolText(kPoolSection, L"CannotOpenRevision").c_str(), nullptr);
        return fail();
    }
    const bool needCopy =
        !session.trusted || (session.keptBy.empty() ? IsNeedCopyOpenRevisionData(projectFolder, revision) : !*keptHold);
    if (needCopy && !CopyRevisionIntoSession(*dataFolder, projectFolder, revision, revisionNativeFile, revisionXmlFile))
        return fail();
    const bool readKept = !needCopy && !session.keptBy.empty();
    const std::wstring& readNative = readKept ? keptNative : nativeFile;
    const std::wstring& readXml = readKept ? keptXml : xmlFile;
    if (!ActualOpenProject(readNative, readXml))
        return fail();
    // What was read counts as the session's project, whose files these stay.
    OnPostOpenProjectRevision(nativeFile, xmlFile, revisionNativeFile, revisionXmlFile);
    return true;
}

bool OvuProjectRevisionManagerBase::CopyRevisionIntoSession(OvuDataFolder& dataFolder,
                                                            const std::wstring& projectFolder, int revision,
                                                            std::wstring& revisionNativeFile,
                                                            std::wstring& revisionXmlFile) {
    const std::wstring nativeFile = JoinPath(projectFolder, GetStandardProjectFileName());
    const std::wstring xmlFile = nativeFile + L'x';
    const std::string revisionText = "revision " + std::to_string(revision) + " of " + platform::ToUtf8(projectFolder);
    const auto refuse = [&](const std::string& reason) {
        LogError("cannot open " + revisionText + ": " + reason);
        ShowMessage(FormatPoolText(kPoolSection, L"CannotOpenRevisionOtherUse").c_str(), nullptr);
        return false;
    };
    Exclusive guard;
    guard.SetProjectLocker(&dataFolder);
    if (!guard.LockProject()) {
        LogWarning("cannot open " + revisionText + ": " +
                   (dataFolder.IsSessionLocked() ? "another process has the project open"
                                                 : "the session holds no lock on the project") +
                   ", so it cannot be copied in");
        const int held = OvuProjectFile::ReadEnvInfoFromQvprojx(xmlFile).projectRevision;
        if (held <= 0) {
            ShowMessage(FormatPoolText(kPoolSection, L"CannotOpenRevisionOtherUse").c_str(), nullptr);
            return false;
        }
        const std::wstring text =
            FormatPoolText(kPoolSection, L"CannotOpenRevisionOtherUseWithNum", {std::to_wstring(held)});
        ShowMessage(text.c_str(), nullptr);
        return false;
    }

    // Project files that could not be looked at may well hold the revision, with work on it: they are not replaced.
    for (const std::wstring& file : {nativeFile, xmlFile}) {
        const platform::LookUp look = platform::Look(file);
        if (look.Unknown())
            return refuse("cannot look at " + platform::ToUtf8(file) + ": " + platform::ErrorText(look.error));
    }
    // Every store the revision names is found before anything of the session changes.
    const std::wstring revisionFolder = datafolder::RevisionFolder(projectFolder, revision);
    for (const RevisionReferenceFileInfo& category : m_referenceFiles) {
        const std::string problem = datafolder::StoreProblem(projectFolder, revision, category);
        if (!problem.empty())
            return refuse(problem);
    }
    // Kept files of an interrupted save belong to what the session held before, and would later put that back over
    // the revision copied in here. Those that could not be looked for stay; the copied XML project file, which is the
    // revision's byte for byte, keeps them from coming back.
    const std::vector<std::wstring> sessionFiles{nativeFile, xmlFile};
    const std::optional<std::vector<std::wstring>> interruptedSaves =
        datafolder::FindInterruptedSaves(projectFolder, sessionFiles);
    for (const std::wstring& interrupted : interruptedSaves.value_or(std::vector<std::wstring>())) {
        if (!datafolder::DiscardKeptFiles(interrupted, sessionFiles))
            return refuse("cannot remove the project files that an interrupted save kept in " +
                          platform::ToUtf8(interrupted));
    }

    // The XML file tells which revision the session holds. It goes first and comes back last, so that an open cut
    // short anywhere between leaves a session that the next open copies again.
    revisionNativeFile = datafolder::NativeFileOf(revisionFolder);
    revisionXmlFile = datafolder::XmlFileOf(revisionFolder);
    const auto cannotCopy = [&](const std::wstring& from, const std::wstring& to) {
        return refuse("cannot copy " + platform::ToUtf8(from) + " to " + platform::ToUtf8(to));
    };
    if (!platform::RemoveFile(xmlFile) || !platform::SyncFolder(projectFolder))
        return refuse("cannot remove " + platform::ToUtf8(xmlFile));
    if (!platform::CopyFile(revisionNativeFile, nativeFile))
        return cannotCopy(revisionNativeFile, nativeFile);
    for (const RevisionReferenceFileInfo& category : m_referenceFiles) {
        if (!CopyRevisionReferenceFile(projectFolder, revision, category))
            return refuse("cannot restore the files of " + platform::ToUtf8(category.storeFolder) + " into " +
                          platform::ToUtf8(JoinPath(projectFolder, category.sourceFolder)));
    }
    if (platform::FoundFile(revisionXmlFile) && !platform::CopyFile(revisionXmlFile, xmlFile))
        return cannotCopy(revisionXmlFile, xmlFile);
    guard.ReleaseLock();
    return true;
}

bool OvuProjectRevisionManagerBase::IsNeedCopyOpenRevisionData(const std::wstring& projectFolder, int revision) {
    const std::wstring nativeFile = JoinPath(projectFolder, GetStandardProjectFileName());
    return !platform::FoundFile(nativeFile) ||
           OvuProjectFile::ReadEnvInfoFromQvprojx(nativeFile + L'x').projectRevision != revision;
}

bool OvuProjectRevisionManagerBase::CopyRevisionReferenceFile(const std::wstring& projectFolder, int revision,
                                                              const RevisionReferenceFileInfo& category) {
    const std::wstring root = datafolder::RevisionRoot(projectFolder);
    int store = 0;
    if (!GetReferenceFileRevisionNumber(root, revision, -1, category, store))
        return false;
    const std::wstring session = JoinPath(projectFolder, category.sourceFolder);
    const std::wstring stored = JoinPath(JoinPath(root, category.storeFolder), std::to_wstring(store));
    // A store that is missing must be found so before the session's files go.
    const bool isStored = platform::FoundFolder(stored);
    if (!isStored && store != 0)
        return false;
    if (category.clearBeforeRestore) {
        // All of them, or the revision would be read with a file of another beside its own.
        const auto names = datafolder::SelectNames(session, category.pattern, true);
        if (!names)
            return false;
        for (const std::wstring& name : *names) {
            if (!platform::RemoveFile(JoinPath(session, name)))
                return false;
        }
        // Before the XML project file names the revision: files that a power loss brought back would pass for its own.
        if (!platform::SyncFolder(session))
            return false;
    }
    return !isStored || datafolder::CopyCategoryFiles(stored, session, category.pattern);
}

} // namespace ovbase
