#pragma once

#include "platform/FileLock.h"
#include "platform/Path.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace ovbase::svn {

/// Revision that stands for the newest one.
inline constexpr int kHead = 0x7fffffff;

/// The largest commit log that is read, in bytes of the client's XML. Its messages are peers' own words, as long as
/// they like; a page of the log viewer is 50 commits, and a log of a few thousand commits takes a few MiB.
inline constexpr std::size_t kMaxLogBytes = std::size_t{16} << 20;

/// The largest status or property list of a working copy that is read, in bytes of the client's XML. Each record of
/// the copy takes an entry of about 350 bytes in a status, so this holds some 190,000 records of one kind.
inline constexpr std::size_t kMaxStatusBytes = std::size_t{64} << 20;

/// How the client reaches the repository: the login taken out of the repository's URL, and how long a command may go
/// without progress.
struct Access {
    /// Handed on with "--username"; empty for the client's own choice.
    std::string user;
    /// Handed on the client's standard input, never on its command line, and kept in no credential cache.
    std::optional<std::string> password;
    /// A command that reads, writes and prints nothing for this long is stopped and fails; none when 0.
    std::chrono::milliseconds idleLimit{};
};

/// The Subversion command-line client, run without a shell, in the C.UTF-8 locale, with nothing on its input but the
/// password. A command succeeds when the client exits with 0 and writes nothing to its standard error. Operands follow
/// "--", so that none can act as an option. A command that fails is logged with its exit status and the client's
/// words; one that found only that its target is not there is an answer, and is logged as information. URLs are
/// handed to it without their user information.
///
/// A command that makes no progress for the access's limit, such as one whose repository accepted the connection and
/// fell silent, is stopped, and fails with an error entry; the client's later commands then fail
/// at once, since the same repository would keep them waiting as long.
///
/// A client that was killed while it worked on a working copy leaves the copy locked, and every later command on it
/// fails; the commands that change a working copy then clean it up and try once more. A client that still runs holds
/// that lock as well, so the cleanup is made only when no other command of ours, in any process, works in the copy.
/// Every command that changes a copy holds the lock file beside it ("<copy>.in-use") shared for as long as it runs;
/// a cleanup, a new checkout and a commit's CopyHold hold it alone.
class Client {
public:
    Client(platform::SystemPath program, platform::SystemPath workingFolder, Access access = {})
        : m_program(std::move(program)), m_working(std::move(workingFolder)), m_access(std::move(access)) {}

    /// Whether a command of this client was stopped for making no progress.
    bool Stalled() const { return m_stalled; }

    /// The URL of a working copy or of a repository path, as the client prints it.
    bool CheckRepositoryUrl(const std::string& target, std::string& url) const;
    /// What the client finds at the path of a working copy.
    enum class CopyLook {
        There,        ///< A working copy, whose URL is handed out.
        NoUsableCopy, ///< None, or one that only a new checkout can mend: a cleanup did not.
        Unknown,      ///< The client did not tell: it did not start, or failed for another reason.
    };
    /// A copy that the client cannot use, such as one whose checkout was killed before its database was made, is
    /// cleaned up and looked at once more before it is given up.
    CopyLook LookAtWorkingCopy(const std::string& path, std::string& url) const;
    bool CheckRevisionNumber(const std::string& target, int& revision) const;
    /// False, with an error entry, for a status of more than kMaxStatusBytes.
    bool GetFileStatusXML(const std::string& path, std::string& xml) const;
    /// The names of the properties of every file in the copy; false past kMaxStatusBytes.
    bool GetPropertiesXML(const std::string& path, std::string& xml) const;
    /// False, with an error entry, for a log of more than kMaxLogBytes: the client is stopped there.
    bool GetLogXML(const std::string& url, int revision, unsigned int count, std::string& xml) const;
    bool ExecuteDiff(const std::string& url, int newer, int older, const std::string& script) const;
    /// The paths that differ between the two revisions, as the client's XML; false past kMaxStatusBytes.
    bool GetDiffSummaryXML(const std::string& url, int newer, int older, std::string& xml) const;
    /// The files that a repository path holds at a revision, or the file it is, with their sizes, as the client's
    /// XML; `absent` when the path is not there at that revision. False past kMaxStatusBytes.
    bool GetListXML(const std::string& url, int revision, std::string& xml, bool& absent) const;
    enum class Checkout {
        Done,
        NoSuchUrl, ///< The repository has nothing at the URL.
        Failed,
    };
    /// Removes the folder first.
    Checkout ExecuteCheckout(const std::string& path, const std::string& url) const;
    /// What a command that changes a working copy came to.
    enum class CopyWork {
        Done,
        Failed,   ///< For a reason outside the copy, or while another command works in it.
        Unusable, ///< The copy has lost a part of the client's own files, and a cleanup did not bring it back.
    };
    CopyWork ExecuteUpdate(const std::string& path, bool recursive) const;
    /// Also removes the files that are not under version control.
    CopyWork ExecuteRevert(const std::string& path, bool recursive) const;
    /// False, with an error entry, for a record of more than `maxBytes`: the client is stopped there.
    bool ExecuteCat(const std::string& url, int revision, std::string& record, std::size_t maxBytes) const;
    /// The text of a file of a working copy as the repository holds it at the copy's revision, keywords unexpanded
    /// and line ends untranslated; false past `maxBytes`.
    bool ExecuteCatBase(const std::string& path, std::string& record, std::size_t maxBytes) const;
    /// Removes the property from the files of the copy `copy`, in batches that keep each command short; true for no
    /// paths.
    bool ExecutePropDel(const std::string& copy, const std::string& property,
                        const std::vector<std::string>& paths) const;
    /// False when the URL exists already, and when the client cannot tell that it does not: only then is it made.
    bool ExecuteMkdirToRepositoryIfNotExist(const std::string& url, const std::string& message) const;
    /// Runs in `folder`, in batches that keep each command short; true for no paths.
    bool ExecuteAdd(const std::string& folder, const std::vector<std::string>& paths, bool recursive) const;
    enum class CommitRun {
        Done,
        Refused, ///< The repository refused it: it was made from an old revision, or a hook blocked it.
        Failed,  ///< Anything else: the repository could not be reached, the copy is damaged, ...
    };
    /// The revision the client reports for the commit; nothing when it made none (there was nothing to send).
    CommitRun ExecuteCommit(const std::string& path, bool recursive, std::optional<int>& revision) const;

    /// The characters of a command on many paths, program and separators included, that one batch may hold.
    static constexpr std::size_t kMaxCommandLength = 32700;

private:
    /// What one run of the client came to.
    struct Outcome {
        /// The client was started.
        bool started = false;
        bool succeeded = false;
        /// The client found the working copy locked, or an operation in it left unfinished.
        bool copyLocked = false;
        /// The client found a part of the working copy's own files gone, or work left in it that it cannot finish.
        bool copyDamaged = false;
        /// The client found no working copy that it can use at the path.
        bool noUsableCopy = false;
        /// All that the client found was that its target is not there.
        bool targetAbsent = false;
        /// The client wrote more than it was allowed to and was stopped.
        bool outputCut = false;
        /// The repository refused a commit (kRefusedCommitCodes).
        bool refused = false;
    };

    /// The options that hand the client the login, which every command gets.
    std::vector<std::string> LoginOptions() const;

    /// With `users`, the client shares its hold on the working copy, and keeps it if we end first. With `maxOutput`,
    /// the client is stopped once its output passes that many bytes.
    Outcome Run(std::vector<std::string> arguments, const std::vector<std::string>& operands, std::string* output,
                const platform::SystemPath& folder, const platform::FileLock* users = nullptr,
                std::size_t maxOutput = 0) const;
    bool ExecuteProcess(std::vector<std::string> arguments, const std::vector<std::string>& operands,
                        std::string* output = nullptr, const platform::SystemPath& folder = {}) const;
    /// As ExecuteProcess for a command that changes the working copy `copy`; a copy that the client finds locked or
    /// damaged is cleaned up, and the command run once more (a damaged one only `againWhenDamaged`). `last` gets the
    /// outcome of its last run.
    CopyWork WorkOnCopy(const std::vector<std::string>& arguments, const std::vector<std::string>& operands,
                        const std::string& copy, std::string* output = nullptr, const platform::SystemPath& folder = {},
                        Outcome* last = nullptr, bool againWhenDamaged = true) const;
    /// ExecuteOnWorkingCopy of `prefix` on the paths, as many commands as keep each within kMaxCommandLength; true
    /// for no paths.
    bool OnPathsInBatches(const std::vector<std::string>& prefix, const std::vector<std::string>& paths,
                          const std::string& copy, const platform::SystemPath& folder) const;
    /// WorkOnCopy, done or not.
    bool ExecuteOnWorkingCopy(const std::vector<std::string>& arguments, const std::vector<std::string>& operands,
                              const std::string& copy, std::string* output = nullptr,
                              const platform::SystemPath& folder = {}) const;

    platform::SystemPath m_program;
    platform::SystemPath m_working;
    Access m_access;
    mutable bool m_stalled = false;
};

/// Holds a working copy across several commands, in this process or another, for as long as it lives; the commands
/// that this thread runs in the copy meanwhile work under it. An operation that relies on the copy staying as its own
/// commands leave it takes one: a commit alone, from the update before it to the end of the client's commit, so that
/// no other host's update reverts what it wrote or brings the copy to another revision in between; an update shared,
/// so that no other host's commit writes records into the copy that it would take for the repository's.
class CopyHold {
public:
    CopyHold() = default;
    CopyHold(const CopyHold&) = delete;
    CopyHold& operator=(const CopyHold&) = delete;
    ~CopyHold();

    /// False, with an error entry, while another command holds the copy in a way that excludes this one. Where this
    /// thread holds the copy already, that hold goes on and this one takes nothing. The copy's folder must exist.
    bool Take(const std::string& copy, platform::FileLock::Kind kind);

private:
    std::string m_copy;
    platform::FileLock m_lock;
};

/// The leading decimal number of a text; 0 when there is none.
int LeadingNumber(const std::string& text);

} // namespace ovbase::svn
