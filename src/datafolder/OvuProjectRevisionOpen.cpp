#include "ovbase/datafolder/OvuProjectRevisionManagerBase.h"

#include "datafolder/DataFolderText.h"
#include "datafolder/RevisionStore.h"
#include "datafolder/SessionMove.h"
#include "foundation/ScopeExit.h"
#include "ovbase/datafolder/OvuDataFolder.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/projectfile/OvuProjectFile.h"
#include "platform/File.h"
#include "platform/Text.h"

#include <cerrno>
#include <functional>
#include <utility>
#include <vector>

namespace ovbase {
namespace {

using datafolder::FormatPoolText;
using datafolder::JoinPath;
using Exclusive = OvuDataFolder::ProjectLocker::ExclusiveLockProject;

constexpr const wchar_t* kPoolSection = L"Revision";

/// What the session's project files are worth once the saves that were cut short have been looked at.
struct SessionFiles {
    /// False when they may be half written and could not be mended, or when it could not be told whether a save was
    /// cut short: nothing may then be copied over them, as they, or what a save kept of them, may hold the work.
    bool trusted = true;
    /// False when they are not trusted because the store could not be looked at whole.
    bool surveyed = true;
    /// When not empty, the folder of the save that was cut short while it wrote them. What it kept of them stands for
    /// them, since it could not be put back and discarded here.
    std::wstring keptBy;
};

/// A save that was cut short may have left the session's project files half written, or naming a revision that was
/// never made. Its folder kept them as they were before; they go back, and what such saves left is removed, only while
/// this process holds the project for writing and nobody else has it open. Any other open reads the kept files in
/// place of the session's, and leaves them where they are. `sessionFiles` are the native and the XML project file.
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
    // Without a whole look nothing is put back or removed; the session is read as it is, if it holds the revision.
    if (!undo)
        return {false, false, {}};
    if (!alone)
        return {true, true, *undo};
    // Kept files go before their folders: a removal cut short must not leave an older save's files to put back.
    // Those of any other save would only bring back an older project. Kept files that could not be put back still
    // stand for the session's.
    if (!undo->empty() && !datafolder::PutBackSessionFiles(*undo, sessionFiles))
        return {false, true, *undo};
    bool recovered = true;
    for (const std::wstring& folder : *interrupted) {
        if (recovered && folder != *undo)
            recovered = datafolder::DiscardKeptFiles(folder, sessionFiles);
    }
    if (recovered)
        datafolder::RemoveSaveDebris(projectFolder, sessionFiles, categories);
    return {recovered, true, {}};
}

/// Whether project files name `revision` as the one they hold, as the session's do when nothing needs copying.
/// Nothing, logged, when the native one cannot be looked at or the XML one cannot be read: a copy would then discard
/// them as if they held another revision.
std::optional<bool> HoldRevision(const std::wstring& nativeFile, const std::wstring& xmlFile, int revision) {
    const platform::LookUp look = platform::Look(nativeFile);
    if (look.Unknown()) {
        LogError("cannot tell which revision the session holds: cannot look at " + platform::ToUtf8(nativeFile) + ": " +
                 platform::ErrorText(look.error));
        return std::nullopt;
    }
    if (!look.There() || look.info.kind != platform::FileKind::Regular)
        return false;
    const std::optional<int> held = datafolder::HeldRevision(xmlFile);
    if (!held)
        return std::nullopt;
    return *held == revision;
}

/// The session's temporary folder, where an open stages the revision's files before any of them goes in.
std::wstring TemporaryFolderOf(const std::wstring& projectFolder) {
    return JoinPath(projectFolder, OvuDataFolder::GetFolderNameW(OvuDataFolder::FolderClassifyType::LocalTemp));
}

/// A session that can save goes on from the files that it read in place of the session's: its host edits the
/// session's XML project file and appends to it, and the session's own may be what a save cut short left. The kept
/// files stay, since another process that has the project open may be reading them. They go in by a move that keeps
/// the session's own aside until `read`, the host's, has succeeded, so that a refusal puts those back byte for byte.
/// The XML project file goes aside first and in last.
bool TakeKeptFiles(const std::wstring& projectFolder, int revision, const std::wstring& keptNative,
                   const std::wstring& keptXml, const std::wstring& nativeFile, const std::wstring& xmlFile,
                   const std::function<bool()>& read) {
    const std::wstring staging = datafolder::NewStagingFolder(TemporaryFolderOf(projectFolder));
    const std::wstring stagedNative = JoinPath(staging, L"native");
    const std::wstring stagedXml = JoinPath(staging, L"xml");
    const auto removeStaging = [&] { datafolder::RemoveMoveFolder(staging); };
    const auto cannot = [&](const std::string& what) {
        const int error = errno;
        LogError("cannot put " + platform::ToUtf8(keptNative) + " and " + platform::ToUtf8(keptXml) +
                 " back in place of the session's project files: " + what +
                 (error != 0 ? ": " + platform::ErrorText(error) : std::string()));
        return false;
    };
    errno = 0;
    if (!platform::MakeFolders(platform::SystemPath(staging).Folder()) || !platform::MakeNewFolder(staging) ||
        !platform::CopyFile(keptNative, stagedNative) || !platform::CopyFile(keptXml, stagedXml)) {
        cannot("cannot copy them to " + platform::ToUtf8(staging));
        removeStaging();
        return false;
    }
    datafolder::SessionMove move(projectFolder, datafolder::NewAsideFolder(projectFolder));
    errno = 0;
    if (!move.Begin(revision) || !move.SetAside(xmlFile) || !platform::SyncFolder(projectFolder) ||
        !move.MoveIn(stagedNative, nativeFile) || !move.MoveIn(stagedXml, xmlFile)) {
        cannot("cannot move them in");
        move.Undo();
        removeStaging();
        return false;
    }
    if (!read()) {
        LogWarning("the host could not read " + platform::ToUtf8(keptNative) + " and " + platform::ToUtf8(keptXml) +
                   (move.Undo()
                        ? "; the session is as it was"
                        : "; what did not go back of the session is kept in " + platform::ToUtf8(move.Folder())));
        removeStaging();
        return false;
    }
    removeStaging();
    move.Finish();
    return true;
}

/// An open of another revision that was cut short may have left the session half moved, with what it held set aside
/// beside it: that is finished or undone, and what the open left is removed, only while this process holds the
/// project for writing and nobody else has it open. False when the session may not be whole: nothing may then be
/// copied over it.
bool RecoverInterruptedOpens(OvuDataFolder& dataFolder, const std::wstring& projectFolder,
                             const std::wstring& xmlFile) {
    const std::wstring temporary = TemporaryFolderOf(projectFolder);
    // Staged files alone are only copies, which leave the session whole.
    const bool setAside = datafolder::HasSetAsideFiles(projectFolder);
    if (!setAside && !datafolder::HasStagedFiles(temporary))
        return true;
    if (!dataFolder.IsSessionLockedForWriting())
        return !setAside;
    Exclusive guard;
    guard.SetProjectLocker(&dataFolder);
    if (!guard.LockProject()) {
        if (setAside)
            LogWarning("cannot finish an open of " + platform::ToUtf8(projectFolder) +
                       " that was cut short: another process has the project open");
        return !setAside;
    }
    return datafolder::RecoverInterruptedOpens(projectFolder, temporary, xmlFile);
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
        // A revision that cannot be read is not missing, and nobody else is to blame for it.
        const bool unreadable = revision > 0 && !info.Absent();
        if (unreadable)
            LogError("cannot open revision " + std::to_string(revision) + " of " + platform::ToUtf8(projectFolder) +
                     ": cannot read " + platform::ToUtf8(datafolder::InfoFileOf(revisionFolder)) + ": " +
                     platform::ErrorText(info.error));
        ShowMessage(FormatPoolText(kPoolSection, unreadable ? L"CannotReadRevision" : L"CannotOpenRevision").c_str(),
                    nullptr);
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
    // First, since a move cut short leaves the session's files half those of another revision.
    const bool moveWhole = RecoverInterruptedOpens(*dataFolder, projectFolder, xmlFile);
    const SessionFiles session =
        RecoverInterruptedSaves(*dataFolder, projectFolder, {nativeFile, xmlFile}, m_referenceFiles);
    // The session's files as they were before a save that was cut short began to write them: whether they hold the
    // revision is theirs to say, since the session's own may be half written.
    const std::wstring keptNative = session.keptBy.empty() ? L"" : datafolder::KeptFileOf(session.keptBy, nativeFile);
    const std::wstring keptXml = session.keptBy.empty() ? L"" : datafolder::KeptFileOf(session.keptBy, xmlFile);

    // Nothing when the files that tell cannot be read.
    const auto needsCopy = [&]() -> std::optional<bool> {
        if (!session.keptBy.empty()) {
            const std::optional<bool> held = HoldRevision(keptNative, keptXml, revision);
            return held ? std::optional(!*held) : std::nullopt;
        }
        m_heldUnknown = false;
        const bool copy = IsNeedCopyOpenRevisionData(projectFolder, revision);
        return m_heldUnknown ? std::nullopt : std::optional(copy);
    };
    const std::optional<bool> mustCopy = needsCopy();
    // The revision is there: it is the session's files that cannot be told, so it cannot be copied in.
    if (!mustCopy) {
        ShowMessage(FormatPoolText(kPoolSection, L"CannotCopyRevision").c_str(), nullptr);
        return fail();
    }
    const bool needCopy = *mustCopy;
    std::wstring revisionNativeFile;
    std::wstring revisionXmlFile;
    if (needCopy && !session.trusted) {
        LogError("cannot open revision " + std::to_string(revision) + " of " + platform::ToUtf8(projectFolder) +
                 ": the session holds another one, and may hold work that a save cut short left or kept, which "
                 "could not be looked at or put back, so nothing is copied over it");
        // The user learns that it is the other revisions that could not be read, not this one's files.
        ShowMessage(
            FormatPoolText(kPoolSection, session.surveyed ? L"CannotCopyRevision" : L"CannotCheckInterruptedSaves")
                .c_str(),
            nullptr);
        return fail();
    }
    if (needCopy && !moveWhole) {
        LogError("cannot open revision " + std::to_string(revision) + " of " + platform::ToUtf8(projectFolder) +
                 ": an open that was cut short left the session half moved, and it could not be put right, so "
                 "nothing is copied over it");
        ShowMessage(FormatPoolText(kPoolSection, L"CannotCopyRevision").c_str(), nullptr);
        return fail();
    }
    // A revision that is copied in is read by the host before the copy is through.
    if (needCopy && !CopyRevisionIntoSession(*dataFolder, projectFolder, revision, revisionNativeFile, revisionXmlFile))
        return fail();
    const bool readKept = !needCopy && !session.keptBy.empty();
    const std::wstring& readNative = readKept ? keptNative : nativeFile;
    const std::wstring& readXml = readKept ? keptXml : xmlFile;
    const auto read = [&] { return ActualOpenProject(readNative, readXml); };
    if (readKept && datafolder::MaySave(*dataFolder)) {
        if (!TakeKeptFiles(projectFolder, revision, keptNative, keptXml, nativeFile, xmlFile, read))
            return fail();
    } else if (!needCopy && !read()) {
        return fail();
    }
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
    // Somebody else is blamed only when another process has the project open; otherwise the user learns whether the
    // revision or the copy into the session failed, and the log says why.
    const auto refuseAs = [&](const wchar_t* message, const std::string& reason) {
        LogError("cannot open " + revisionText + ": " + reason);
        ShowMessage(FormatPoolText(kPoolSection, message).c_str(), nullptr);
        return false;
    };
    const auto refuse = [&](const std::string& reason) { return refuseAs(L"CannotCopyRevision", reason); };
    Exclusive guard;
    guard.SetProjectLocker(&dataFolder);
    if (!guard.LockProject()) {
        if (!dataFolder.IsSessionLocked())
            return refuse("the session holds no lock on the project, so it cannot be copied in");
        LogWarning("cannot open " + revisionText + ": another process has the project open, so it cannot be copied in");
        // Only picks the message: a file that cannot be read gives the one without a number.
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
            return refuseAs(L"CannotReadRevision", problem);
    }
    // Everything is copied beside the session first, so that a file of the revision that cannot be read, or a copy
    // that fails, leaves the session as it was. Only then do the files go in, each by a rename that can be undone.
    revisionNativeFile = datafolder::NativeFileOf(revisionFolder);
    revisionXmlFile = datafolder::XmlFileOf(revisionFolder);
    const std::wstring staging = datafolder::NewStagingFolder(TemporaryFolderOf(projectFolder));
    // What the session held is set aside beside it, not in its temporary folder, which a failed open empties: should
    // a file not go back, this is the only copy of it.
    datafolder::SessionMove move(projectFolder, datafolder::NewAsideFolder(projectFolder));
    const auto removeStaging = [&] { datafolder::RemoveMoveFolder(staging); };
    const auto staged = [&](std::size_t category) { return JoinPath(staging, std::to_wstring(category)); };
    const auto cannotStage = [&](const std::string& reason) {
        const int error = errno;
        removeStaging();
        return refuseAs(L"CannotReadRevision",
                        reason + (error != 0 ? ": " + platform::ErrorText(error) : std::string()));
    };
    errno = 0;
    if (!platform::MakeFolders(platform::SystemPath(staging).Folder()) || !platform::MakeNewFolder(staging))
        return cannotStage("cannot make " + platform::ToUtf8(staging));
    const std::wstring stagedNative = JoinPath(staging, L"native");
    const std::wstring stagedXml = JoinPath(staging, L"xml");
    errno = 0;
    if (!platform::CopyFile(revisionNativeFile, stagedNative))
        return cannotStage("cannot copy " + platform::ToUtf8(revisionNativeFile));
    // A revision's XML file that cannot be looked at would leave the session without one.
    const platform::LookUp revisionXml = platform::Look(revisionXmlFile);
    errno = revisionXml.error;
    if (revisionXml.Unknown())
        return cannotStage("cannot look at " + platform::ToUtf8(revisionXmlFile));
    errno = 0;
    if (revisionXml.There() && !platform::CopyFile(revisionXmlFile, stagedXml))
        return cannotStage("cannot copy " + platform::ToUtf8(revisionXmlFile));
    const std::wstring root = datafolder::RevisionRoot(projectFolder);
    for (std::size_t i = 0; i < m_referenceFiles.size(); ++i) {
        const RevisionReferenceFileInfo& category = m_referenceFiles[i];
        int store = 0;
        errno = 0;
        if (!platform::MakeNewFolder(staged(i)) || !GetReferenceFileRevisionNumber(root, revision, -1, category, store))
            return cannotStage("cannot take the files of " + platform::ToUtf8(category.storeFolder));
        const std::wstring stored = JoinPath(JoinPath(root, category.storeFolder), std::to_wstring(store));
        // Store 0 stands for no files when it is not there; the open has found every other.
        const platform::LookUp look = platform::Look(stored);
        errno = look.error;
        if (look.Unknown() || (!look.There() && store != 0))
            return cannotStage("cannot look at the store " + platform::ToUtf8(stored));
        errno = 0;
        if (look.There() && !datafolder::CopyCategoryFiles(stored, staged(i), category.pattern))
            return cannotStage("cannot copy the files of the store " + platform::ToUtf8(stored));
    }

    // Kept files of an interrupted save belong to what the session held before, and would later put that back over
    // the revision copied in here. Those that could not be looked for stay; the copied XML project file, which is the
    // revision's byte for byte, keeps them from coming back.
    const std::vector<std::wstring> sessionFiles{nativeFile, xmlFile};
    const std::optional<std::vector<std::wstring>> interruptedSaves =
        datafolder::FindInterruptedSaves(projectFolder, sessionFiles);
    for (const std::wstring& interrupted : interruptedSaves.value_or(std::vector<std::wstring>())) {
        if (!datafolder::DiscardKeptFiles(interrupted, sessionFiles)) {
            removeStaging();
            return refuse("cannot remove the project files that an interrupted save kept in " +
                          platform::ToUtf8(interrupted));
        }
    }

    // The XML file tells which revision the session holds. It goes first and comes back last, so that an open cut
    // short anywhere between leaves a session that the next writer open undoes, or finishes once the XML file is in.
    const auto moveIn = [&]() -> std::string {
        if (!move.Begin(revision))
            return "cannot make " + platform::ToUtf8(move.Folder());
        if (!move.SetAside(xmlFile) || !platform::SyncFolder(projectFolder))
            return "cannot move " + platform::ToUtf8(xmlFile) + " aside";
        if (!move.MoveIn(stagedNative, nativeFile))
            return "cannot move the revision's project file to " + platform::ToUtf8(nativeFile);
        for (std::size_t i = 0; i < m_referenceFiles.size(); ++i) {
            const RevisionReferenceFileInfo& category = m_referenceFiles[i];
            const std::wstring session = JoinPath(projectFolder, category.sourceFolder);
            const std::string into = " into " + platform::ToUtf8(session);
            if (!platform::MakeFolders(session))
                return "cannot make " + platform::ToUtf8(session);
            if (category.clearBeforeRestore) {
                // All of them, or the revision would be read with a file of another beside its own.
                const auto names = datafolder::SelectNames(session, category.pattern, true);
                if (!names)
                    return "cannot list the files of " + platform::ToUtf8(session);
                for (const std::wstring& name : *names) {
                    if (!move.SetAside(JoinPath(session, name)))
                        return "cannot move " + platform::ToUtf8(JoinPath(session, name)) + " aside";
                }
            }
            const auto names = datafolder::SelectNames(staged(i), category.pattern, true);
            if (!names)
                return "cannot list the files of " + platform::ToUtf8(staged(i));
            for (const std::wstring& name : *names) {
                if (!move.MoveIn(JoinPath(staged(i), name), JoinPath(session, name)))
                    return "cannot move the files of " + platform::ToUtf8(category.storeFolder) + into;
            }
            // Before the XML project file names the revision: files that a power loss brought back would pass for
            // its own.
            if (!platform::SyncFolder(session))
                return "cannot sync " + platform::ToUtf8(session);
        }
        if (revisionXml.There() && !move.MoveIn(stagedXml, xmlFile))
            return "cannot move the revision's XML project file to " + platform::ToUtf8(xmlFile);
        return {};
    };
    // Puts the session back; what could not go back stays set aside, the only copy of the session's own, for the
    // next writer open to put back.
    const auto undo = [&] {
        const bool undone = move.Undo();
        removeStaging();
        return undone ? std::string("; the session is as it was")
                      : "; the session could not be put back whole, and what did not go back is kept in " +
                            platform::ToUtf8(move.Folder());
    };
    errno = 0;
    if (const std::string problem = moveIn(); !problem.empty()) {
        const int error = errno;
        const std::string undone = undo();
        return refuse(problem + (error != 0 ? ": " + platform::ErrorText(error) : std::string()) + undone);
    }
    // The host reads the revision while the project is still this process's alone, so that a refusal can put back
    // what the session held, byte for byte.
    if (!ActualOpenProject(nativeFile, xmlFile)) {
        LogWarning("the host could not read " + revisionText + undo());
        return false;
    }
    removeStaging();
    move.Finish();
    guard.ReleaseLock();
    return true;
}

bool OvuProjectRevisionManagerBase::IsNeedCopyOpenRevisionData(const std::wstring& projectFolder, int revision) {
    const std::wstring nativeFile = JoinPath(projectFolder, GetStandardProjectFileName());
    const std::optional<bool> holds = HoldRevision(nativeFile, nativeFile + L'x', revision);
    // Files that could not be read may well hold the revision, with work on it: the open stops instead.
    if (!holds)
        m_heldUnknown = true;
    return !holds.value_or(false);
}

bool OvuProjectRevisionManagerBase::CopyRevisionReferenceFile(const std::wstring& projectFolder, int revision,
                                                              const RevisionReferenceFileInfo& category) {
    const std::wstring root = datafolder::RevisionRoot(projectFolder);
    int store = 0;
    if (!GetReferenceFileRevisionNumber(root, revision, -1, category, store))
        return false;
    const std::wstring session = JoinPath(projectFolder, category.sourceFolder);
    const std::wstring stored = JoinPath(JoinPath(root, category.storeFolder), std::to_wstring(store));
    // A store that is missing must be found so before the session's files go. The open has looked at every store the
    // revision names but store 0, which stands for no files when it is not there; one that cannot be looked at may
    // hold them, and the session's files stay.
    const platform::LookUp look = platform::Look(stored);
    if (look.Unknown()) {
        LogWarning("cannot look at the store " + platform::ToUtf8(stored) + ": " + platform::ErrorText(look.error));
        return false;
    }
    const bool isStored = look.There() && look.info.kind == platform::FileKind::Folder;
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
