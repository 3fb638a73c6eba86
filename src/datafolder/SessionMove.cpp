#include "datafolder/SessionMove.h"

#include "datafolder/DataFolderText.h"
#include "datafolder/RevisionStore.h"
#include "ovbase/foundation/OvuLog.h"
#include "platform/Crypto.h"
#include "platform/Text.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

namespace ovbase::datafolder {
namespace {

constexpr std::wstring_view kAsidePrefix = L"aside-";
constexpr std::wstring_view kStagingPrefix = L"open-";
/// Below the folder of set-aside files: the session's files under their paths below the project folder.
constexpr std::wstring_view kHeldName = L"held";
/// The journal: "revision <n>", then "in <path>" before a file of the revision goes to that path of the session,
/// "out <path>" once it is gone from there again, and "done" once the host has read the revision.
constexpr std::wstring_view kJournalName = L"moves";
/// A journal holds a line for each file of a revision at most twice; anything larger is no journal of an open.
constexpr std::uint64_t kMaxJournalBytes = std::uint64_t{64} << 20;

bool IsMoveFolderName(std::wstring_view name, std::wstring_view prefix) {
    return name.size() > prefix.size() + 1 && name.starts_with(prefix) && name.ends_with(L'~');
}

std::string Text(const std::wstring& path) {
    return platform::ToUtf8(path);
}

/// `file` as a path below `folder`, or empty when it is not below.
std::wstring Below(const std::wstring& folder, const std::wstring& file) {
    if (file.size() <= folder.size() + 1 || !file.starts_with(folder) || file[folder.size()] != L'/')
        return {};
    return file.substr(folder.size() + 1);
}

enum class Moved { Yes, No, Unknown };

/// Renames `from` to `to`, which is not there. A rename that answers failure may have been made all the same, as one
/// on a share whose reply was lost: the disk says which, and a look that fails leaves it unknown.
Moved RenameAndLook(const std::wstring& from, const std::wstring& to) {
    errno = 0;
    if (platform::Rename(from, to))
        return Moved::Yes;
    const int error = errno;
    const platform::LookUp source = platform::Look(from, platform::Links::Refuse);
    const platform::LookUp target = platform::Look(to, platform::Links::Refuse);
    errno = error;
    if (source.There())
        return Moved::No;
    if (source.Absent() && target.There()) {
        LogWarning("the move of " + Text(from) + " to " + Text(to) + " answered " + platform::ErrorText(error) +
                   ", and was made");
        return Moved::Yes;
    }
    return Moved::Unknown;
}

/// Appends `line` to the journal `path`, open as `file`, which holds `noted`; synced before the next change. A write
/// that answered failure is read back, as it may have been made. False, logged, with errno set, when the line is not
/// there, or could not be told to be.
bool AppendLine(const std::wstring& path, platform::File& file, std::string& noted, std::string_view line) {
    const std::string next = noted + std::string(line) + '\n';
    errno = 0;
    if (file && file.WriteAt(noted.size(), next.data() + noted.size(), next.size() - noted.size()) && file.Sync()) {
        noted = next;
        return true;
    }
    const int error = errno ? errno : EIO;
    const platform::Reading reading = platform::ReadWholeFile(path, kMaxJournalBytes, platform::Links::Refuse);
    if (file && reading.bytes == next && file.Sync()) {
        noted = next;
        return true;
    }
    LogError("cannot note \"" + std::string(line) + "\" in " + Text(path) + ": " + platform::ErrorText(error));
    errno = error;
    return false;
}

/// A journal that a recovery goes on with.
class Journal {
public:
    Journal(std::wstring path, std::string noted)
        : m_path(std::move(path)),
          m_noted(std::move(noted)),
          m_file(m_path, platform::File::Mode::ReadWrite, platform::Links::Refuse) {}

    bool Note(std::string_view line) { return AppendLine(m_path, m_file, m_noted, line); }

private:
    std::wstring m_path;
    std::string m_noted;
    platform::File m_file;
};

/// What a journal says of a move.
struct Moves {
    int revision = 0; ///< 0 when the journal names none: nothing was moved.
    bool done = false;
    std::map<std::wstring, bool> in; ///< By path below the project folder: whether the revision's file may be there.
};

/// Whether `path` names a file below the project folder, as an open notes it: relative, and without an empty, "." or
/// ".." part, and without a zero byte, where the system would end it.
bool IsPathBelow(std::string_view path) {
    if (path.empty() || path.starts_with('/') || path.find('\0') != std::string_view::npos)
        return false;
    for (std::size_t start = 0;;) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        if (end == path.size())
            return true;
        start = end + 1;
    }
}

/// Nothing, logged, when a line names a path that is not below the project folder: no open wrote it, and nothing is
/// done on its word.
std::optional<Moves> Parse(const std::string& text, const std::wstring& journalFile) {
    Moves moves;
    std::size_t start = 0;
    int number = 1;
    // A last line without its end was cut short, and its change not begun.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1, ++number) {
        const std::string_view line = std::string_view(text).substr(start, end - start);
        const bool in = line.starts_with("in ");
        if (line.starts_with("revision ")) {
            moves.revision = LeadingNumber(platform::ToWide(line.substr(9)));
        } else if (line == "done") {
            moves.done = true;
        } else if (in || line.starts_with("out ")) {
            const std::string_view path = line.substr(in ? 3 : 4);
            if (!IsPathBelow(path)) {
                // Not quoted: the line may be long, or hold bytes that would cut the log's.
                LogError("cannot finish or undo the open that " + Text(journalFile) + " notes: its line " +
                         std::to_string(number) + " names no path below the project folder");
                return std::nullopt;
            }
            moves.in[platform::ToWide(path)] = in;
        }
    }
    return moves;
}

/// The paths below `folder` of everything in it but folders; nothing, logged, when it cannot all be listed.
std::optional<std::vector<std::wstring>> EntriesBelow(const std::wstring& folder, const std::wstring& prefix = {}) {
    const platform::Listing listing = platform::ListWholeFolder(folder, platform::Links::Refuse);
    if (listing.FolderAbsent())
        return std::vector<std::wstring>();
    if (!listing.Whole()) {
        LogError("cannot list " + Text(folder) + ": " + platform::ErrorText(listing.error));
        return std::nullopt;
    }
    std::vector<std::wstring> entries;
    for (const platform::FolderEntry& entry : listing.entries) {
        const std::wstring path = prefix.empty() ? entry.name : prefix + L'/' + entry.name;
        if (entry.info.kind != platform::FileKind::Folder) {
            entries.push_back(path);
            continue;
        }
        const auto inner = EntriesBelow(JoinPath(folder, entry.name), path);
        if (!inner)
            return std::nullopt;
        entries.insert(entries.end(), inner->begin(), inner->end());
    }
    return entries;
}

/// Removes a file that the journal shows to be the revision's; true when it is not there afterwards.
bool RemoveMovedIn(const std::wstring& file) {
    errno = 0;
    if (platform::RemoveFile(file))
        return true;
    const int error = errno;
    const platform::LookUp look = platform::Look(file, platform::Links::Refuse);
    if (look.Absent())
        return true;
    LogError("cannot remove " + Text(file) + ", which an open that was cut short moved in: " +
             platform::ErrorText(look.Unknown() ? look.error : error));
    return false;
}

/// Undoes the rest of a move: the revision's files go, and what was set aside comes back, the XML project file last.
/// Nothing when the session could not be put back whole; false when it was, but a file set aside stays, since a newer
/// one, which the open did not move in, stands in its place.
std::optional<bool> UndoCutShort(const std::wstring& projectFolder, const std::wstring& aside,
                                 const std::wstring& xmlFile, const Moves& moves, Journal& journal) {
    for (const auto& [path, in] : moves.in) {
        if (in && (!RemoveMovedIn(JoinPath(projectFolder, path)) || !journal.Note("out " + platform::ToUtf8(path))))
            return std::nullopt;
    }
    const std::wstring held = JoinPath(aside, std::wstring(kHeldName));
    std::optional<std::vector<std::wstring>> entries = EntriesBelow(held);
    if (!entries)
        return std::nullopt;
    bool allBack = true;
    const std::wstring xmlPath = Below(projectFolder, xmlFile);
    std::ranges::stable_partition(*entries, [&](const std::wstring& path) { return path != xmlPath; });
    for (const std::wstring& path : *entries) {
        const std::wstring target = JoinPath(projectFolder, path);
        const platform::LookUp look = platform::Look(target, platform::Links::Refuse);
        if (look.Unknown()) {
            LogError("cannot put " + Text(JoinPath(held, path)) + " back: cannot look at " + Text(target) + ": " +
                     platform::ErrorText(look.error));
            return std::nullopt;
        }
        // Something that the open did not move in was written there since: it is newer, and nobody's to replace.
        if (look.There()) {
            LogWarning("keeps " + Text(JoinPath(held, path)) + ", which an open that was cut short set aside, since " +
                       Text(target) + " was written since");
            allBack = false;
            continue;
        }
        if (!platform::MakeFolders(platform::SystemPath(target).Folder()) ||
            RenameAndLook(JoinPath(held, path), target) != Moved::Yes) {
            LogError("cannot put " + Text(JoinPath(held, path)) + " back: " + platform::ErrorText(errno));
            return std::nullopt;
        }
    }
    return allBack;
}

/// Finishes or undoes the move of one open that was cut short, and removes its folder.
bool RecoverOne(const std::wstring& projectFolder, const std::wstring& aside, const std::wstring& xmlFile) {
    const std::wstring journalFile = JoinPath(aside, std::wstring(kJournalName));
    const platform::Reading reading = platform::ReadWholeFile(journalFile, kMaxJournalBytes, platform::Links::Refuse);
    if (!reading.bytes && !reading.Absent()) {
        LogError("cannot read " + Text(journalFile) + ": " + platform::ErrorText(reading.error));
        return false;
    }
    const std::optional<Moves> parsed = Parse(reading.bytes.value_or(std::string()), journalFile);
    if (!parsed)
        return false;
    const Moves& moves = *parsed;
    const std::wstring held = JoinPath(aside, std::wstring(kHeldName));
    if (moves.revision <= 0) {
        // The open was cut short before its journal named the revision, and so before it moved anything. Anything
        // else in the folder was left by an open that kept no journal: where it belongs is not known, so it stays,
        // and the session is as that open left it.
        const std::optional<std::vector<std::wstring>> entries = EntriesBelow(aside);
        if (!entries)
            return false;
        if (std::ranges::any_of(*entries, [](const std::wstring& path) { return path != kJournalName; })) {
            LogWarning("cannot tell where the files in " + Text(aside) + " belong; they stay");
            return true;
        }
        return RemoveMoveFolder(aside);
    }
    bool finished = moves.done;
    if (!finished) {
        const std::optional<int> holds = HeldRevision(xmlFile);
        if (!holds)
            return false;
        // The XML project file goes in last: once it names the revision, the session holds all of it.
        finished = *holds == moves.revision;
    }
    if (!finished) {
        // A line cut short is written over: one written after it would join it, and never be read.
        Journal journal(journalFile, reading.bytes->substr(0, reading.bytes->rfind('\n') + 1));
        const std::optional<bool> allBack = UndoCutShort(projectFolder, aside, xmlFile, moves, journal);
        if (!allBack)
            return false;
        platform::SyncFolder(projectFolder);
        if (!*allBack)
            return true;
        LogInfo("undid the open of revision " + std::to_string(moves.revision) + " into " + Text(projectFolder) +
                " that was cut short");
    } else {
        LogInfo("finished the open of revision " + std::to_string(moves.revision) + " into " + Text(projectFolder) +
                " that was cut short");
    }
    // What is still held was replaced by a revision that went in whole. The journal goes last, while it still tells.
    return RemoveMoveFolder(held) && RemoveMoveFolder(aside);
}

/// The folders whose names begin with `prefix` and end in '~'; nothing, logged, when the folder cannot be listed.
std::optional<std::vector<std::wstring>> MoveFolders(const std::wstring& folder, std::wstring_view prefix) {
    const platform::Listing listing = platform::ListWholeFolder(folder, platform::Links::Refuse);
    if (listing.FolderAbsent())
        return std::vector<std::wstring>();
    if (!listing.Whole()) {
        LogError("cannot tell whether an open was cut short: cannot list " + Text(folder) + ": " +
                 platform::ErrorText(listing.error));
        return std::nullopt;
    }
    std::vector<std::wstring> folders;
    for (const platform::FolderEntry& entry : listing.entries) {
        if (entry.info.kind == platform::FileKind::Folder && IsMoveFolderName(entry.name, prefix))
            folders.push_back(JoinPath(folder, entry.name));
    }
    return folders;
}

} // namespace

SessionMove::SessionMove(std::wstring projectFolder, std::wstring aside)
    : m_project(std::move(projectFolder)), m_aside(std::move(aside)) {}

bool SessionMove::Begin(int revision) {
    const std::wstring journal = JoinPath(m_aside, std::wstring(kJournalName));
    if (!platform::MakeNewFolder(m_aside))
        return false;
    m_journal = platform::File(journal, platform::File::Mode::CreateNew, platform::Links::Refuse);
    return m_journal && Note("revision " + std::to_string(revision));
}

bool SessionMove::Note(const std::string& line) {
    return AppendLine(JoinPath(m_aside, std::wstring(kJournalName)), m_journal, m_noted, line);
}

bool SessionMove::Move(const std::wstring& from, const std::wstring& to, bool in) {
    const Moved moved = RenameAndLook(from, to);
    if (moved == Moved::No)
        return false;
    // One that may have been made is undone too: the undo looks at the disk again.
    m_steps.push_back({from, to, in, true});
    return moved == Moved::Yes;
}

bool SessionMove::SetAside(const std::wstring& file) {
    const platform::LookUp look = platform::Look(file, platform::Links::Refuse);
    if (look.Absent())
        return true;
    if (look.Unknown()) {
        errno = look.error;
        return false;
    }
    const std::wstring path = Below(m_project, file);
    if (path.empty()) {
        errno = EINVAL;
        return false;
    }
    const std::wstring held = JoinPath(JoinPath(m_aside, std::wstring(kHeldName)), path);
    return platform::MakeFolders(platform::SystemPath(held).Folder()) && Move(file, held, false);
}

bool SessionMove::MoveIn(const std::wstring& staged, const std::wstring& target) {
    const std::wstring path = Below(m_project, target);
    // The journal notes a path on a line of its own.
    if (path.empty() || path.find(L'\n') != std::wstring::npos) {
        errno = EINVAL;
        return false;
    }
    if (!SetAside(target))
        return false;
    // Noted first: a file at the target from now on is the revision's. The undo notes it gone even when the note
    // answered failure, since it may have been made.
    m_steps.push_back({staged, target, true, false});
    if (!Note("in " + platform::ToUtf8(path)))
        return false;
    const Moved moved = RenameAndLook(staged, target);
    m_steps.back().renamed = moved != Moved::No;
    return moved == Moved::Yes;
}

bool SessionMove::Undo() {
    for (auto step = m_steps.rbegin(); step != m_steps.rend(); ++step) {
        // Back to where it came from, which is free: the steps after it were undone.
        if (step->renamed && RenameAndLook(step->to, step->from) != Moved::Yes) {
            LogError("cannot move " + Text(step->to) + " back to " + Text(step->from) + ": " +
                     platform::ErrorText(errno));
            return false;
        }
        // A file set aside may come back to the target only once the journal no longer says that the revision's is
        // there: a recovery would remove it.
        if (step->in && !Note("out " + platform::ToUtf8(Below(m_project, step->to))))
            return false;
    }
    m_steps.clear();
    platform::SyncFolder(m_project);
    m_journal.Close();
    // Nothing of the session is in the folder any more.
    RemoveMoveFolder(m_aside);
    return true;
}

bool SessionMove::Finish() {
    m_steps.clear();
    // Without the note a recovery could not tell a revision without an XML project file from a move cut short.
    const bool noted = Note("done");
    m_journal.Close();
    return noted && RemoveMoveFolder(JoinPath(m_aside, std::wstring(kHeldName))) && RemoveMoveFolder(m_aside);
}

bool HasSetAsideFiles(const std::wstring& projectFolder) {
    const auto asides = MoveFolders(projectFolder, kAsidePrefix);
    return !asides || !asides->empty();
}

bool HasStagedFiles(const std::wstring& temporaryFolder) {
    const auto staging = MoveFolders(temporaryFolder, kStagingPrefix);
    return !staging || !staging->empty();
}

bool RecoverInterruptedOpens(const std::wstring& projectFolder, const std::wstring& temporaryFolder,
                             const std::wstring& xmlFile) {
    const auto asides = MoveFolders(projectFolder, kAsidePrefix);
    if (!asides)
        return false;
    bool whole = true;
    for (const std::wstring& aside : *asides)
        whole = RecoverOne(projectFolder, aside, xmlFile) && whole;
    // Staged files are copies of a revision's, of no use once the open that made them is over.
    for (const std::wstring& staging :
         MoveFolders(temporaryFolder, kStagingPrefix).value_or(std::vector<std::wstring>()))
        RemoveMoveFolder(staging);
    return whole;
}

bool RemoveMoveFolder(const std::wstring& folder) {
    errno = 0;
    if (platform::RemoveTree(folder))
        return true;
    const int error = errno;
    // A removal that answered failure may have been made.
    if (platform::Look(folder, platform::Links::Refuse).Absent())
        return true;
    LogWarning("cannot remove " + Text(folder) + ": " + platform::ErrorText(error));
    return false;
}

std::wstring NewStagingFolder(const std::wstring& temporaryFolder) {
    return JoinPath(temporaryFolder, std::wstring(kStagingPrefix) + platform::ToWide(platform::RandomUuid()) + L'~');
}

std::wstring NewAsideFolder(const std::wstring& projectFolder) {
    return JoinPath(projectFolder, std::wstring(kAsidePrefix) + platform::ToWide(platform::RandomUuid()) + L'~');
}

} // namespace ovbase::datafolder
