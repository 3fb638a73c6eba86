#include "SvnClient.h"

#include "ovbase/datafolder/OvuDataFolder.h"
#include "ovbase/foundation/OvuLog.h"
#include "platform/File.h"
#include "platform/FileLock.h"
#include "platform/Process.h"
#include "platform/Redaction.h"
#include "platform/Text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <map>
#include <regex>
#include <span>
#include <string_view>

namespace ovbase::svn {
namespace {

constexpr unsigned int kMaxLogLimit = 0x7fffffff;

/// How much of the client's error text one log entry keeps, in bytes: a client may write without end.
constexpr std::size_t kMaxLoggedErrorText = 4096;
/// How much of the client's error text is kept to read its codes from, in bytes. The client passes on what the
/// repository's hooks and server write, which has no end of its own; its own lines, which hold the codes, come first.
constexpr std::size_t kMaxErrorText = std::size_t{1} << 20;

/// The client's codes for "that target is not there": no working copy at the path, no such node in it, no such path
/// or URL in the repository, and the summary that some targets do not exist.
constexpr std::array<std::string_view, 7> kNotThereCodes = {"E155007", "E155010", "E160013", "W160013",
                                                            "E170000", "W170000", "E200009"};
/// The client's codes for a working copy that a client left locked, or with an operation unfinished, when it was
/// stopped; only a cleanup opens it again.
constexpr std::array<std::string_view, 2> kLockedCopyCodes = {"E155004", "E155037"};
/// The client's codes for a path that holds no working copy it can use: none at all, not even a node in one, one whose
/// database is missing or damaged, or one of a format that it does not work with. Only a new checkout helps.
constexpr std::array<std::string_view, 5> kNoUsableCopyCodes = {"E155007", "W155010", "E155016", "E155021", "E155036"};

/// The client's codes for a commit that the repository refused: one made from an old revision, a conflict, a path
/// that a peer made meanwhile, or a hook that blocked it. Only an update and a new commit get such a change in.
constexpr std::array<std::string_view, 7> kRefusedCommitCodes = {"E155011", "E155015", "E160020", "E160024",
                                                                 "E160028", "E165001", "E170004"};

/// The codes ("E155004", "W170000") of the client's error lines, in order.
std::vector<std::string> ErrorCodes(const std::string& errors) {
    static const std::regex code(R"(svn: (?:warning: )?([EW][0-9]{6}):)");
    std::vector<std::string> codes;
    for (auto match = std::sregex_iterator(errors.begin(), errors.end(), code); match != std::sregex_iterator();
         ++match)
        codes.push_back((*match)[1].str());
    return codes;
}

bool AnyIn(const std::vector<std::string>& codes, std::span<const std::string_view> set) {
    return std::ranges::any_of(codes,
                               [&](const std::string& code) { return std::ranges::find(set, code) != set.end(); });
}

bool AllIn(const std::vector<std::string>& codes, std::span<const std::string_view> set) {
    return !codes.empty() && std::ranges::all_of(codes, [&](const std::string& code) {
        return std::ranges::find(set, code) != set.end();
    });
}

/// Whether the client says that the path holds no working copy it can use. Its database's own errors count only when
/// they say that the database is not one or has lost its tables, as that of a checkout killed before it made them
/// has ("no such table: wcroot"); an error reading or writing it (a full disk, a file it may not open) tells
/// nothing of the copy.
bool SaysNoUsableCopy(const std::vector<std::string>& codes, const std::string& errors) {
    // The database engine's codes: a statement it could not prepare, a damaged file, and no database at all.
    static const std::regex damaged(R"(svn: E200030: sqlite\[S(1|11|26)\]: )");
    return AnyIn(codes, kNoUsableCopyCodes) || std::regex_search(errors, damaged);
}

/// Whether the client says that a part of the working copy's own files is gone or cannot be worked off: a folder
/// that a backup tool dropped (".svn/tmp", ".svn/pristine"), or the unfinished work that a failure there left.
bool SaysCopyDamaged(const std::vector<std::string>& codes, const std::string& errors) {
    static constexpr std::array<std::string_view, 1> workQueue = {"E155009"};
    static constexpr std::array<std::string_view, 2> missingFile = {"E000002", "E000020"};
    return AnyIn(codes, workQueue) || (AnyIn(codes, missingFile) && errors.find("/.svn/") != std::string::npos);
}

/// The client's error text on one line, its lines joined by "; ", and cut short. The passwords go before the cut,
/// which could leave a part of one that the log would no longer know.
std::string Excerpt(const std::string& errors) {
    std::string joined;
    std::size_t start = 0;
    while (start < errors.size() && joined.size() < kMaxLoggedErrorText) {
        std::size_t end = errors.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = errors.size();
        if (end > start)
            joined += (joined.empty() ? "" : "; ") + errors.substr(start, end - start);
        start = end + 1;
    }
    if (joined.empty())
        return "(it gave no reason)";
    const std::string text = platform::Redacted(joined);
    return text.size() > kMaxLoggedErrorText ? std::string(platform::CutUtf8(text, kMaxLoggedErrorText)) + " ..."
                                             : text;
}

std::string RevisionWord(int revision) {
    return revision == kHead ? "HEAD" : std::to_string(revision);
}

/// The revision at which a repository path is looked up, so that an element deleted later is still found.
std::string AtRevision(const std::string& url, int revision) {
    return revision == kHead ? url : url + "@" + std::to_string(revision);
}

/// The lock file beside a working copy, which every command of ours that works in the copy holds.
platform::SystemPath UsersFile(const std::string& copy) {
    return platform::SystemPath(copy + ".in-use");
}

/// The working copies that this thread holds through a CopyHold, and their holds.
struct HeldCopy {
    platform::FileLock* lock;
    platform::FileLock::Kind kind;
};
thread_local std::map<std::string, HeldCopy> t_heldCopies;

void LogHeldElsewhere(const std::string& copy) {
    LogError("the working copy " + copy + " is in use by another command that is still running; it is left as it is");
}

/// The hold under which one of our commands works in a working copy: this thread's own hold on it, or else `users`,
/// holding the lock file beside the copy shared. Null, with an error entry, while another command holds the copy
/// alone: a cleanup, a new checkout, or another thread's or process's hold.
platform::FileLock* MarkInUse(platform::FileLock& users, const std::string& copy) {
    if (const auto held = t_heldCopies.find(copy); held != t_heldCopies.end())
        return held->second.lock;
    if (!users.Open(UsersFile(copy))) {
        LogError("the working copy " + copy + " cannot be marked as in use");
        return nullptr;
    }
    if (!users.TryLock(platform::FileLock::Kind::Shared)) {
        LogHeldElsewhere(copy);
        return nullptr;
    }
    return &users;
}

/// Has the copy to itself while it lives, through the hold that MarkInUse gave, and then holds it as before: a
/// cleanup or a new checkout within an update keeps other hosts' updates out no longer than it takes.
class AloneInCopy {
public:
    AloneInCopy(platform::FileLock& users, const std::string& copy)
        : m_users(users),
          m_before(t_heldCopies.contains(copy) ? t_heldCopies.at(copy).kind : platform::FileLock::Kind::Shared),
          m_alone(users.TryLock(platform::FileLock::Kind::Exclusive)) {
        if (!m_alone)
            LogHeldElsewhere(copy);
    }
    AloneInCopy(const AloneInCopy&) = delete;
    AloneInCopy& operator=(const AloneInCopy&) = delete;
    ~AloneInCopy() {
        if (m_alone && !m_kept)
            m_users.TryLock(m_before);
    }

    explicit operator bool() const { return m_alone; }
    /// Goes on holding the copy alone, for a step that follows and needs it so.
    void Keep() { m_kept = true; }

private:
    platform::FileLock& m_users;
    platform::FileLock::Kind m_before;
    bool m_alone;
    bool m_kept = false;
};

} // namespace

int LeadingNumber(const std::string& text) {
    int number = 0;
    std::from_chars(text.data(), text.data() + text.size(), number);
    return number;
}

bool Client::ExecuteProcess(std::vector<std::string> arguments, const std::vector<std::string>& operands,
                            std::string* output, const platform::SystemPath& folder) const {
    return Run(std::move(arguments), operands, output, folder).succeeded;
}

bool Client::ExecuteOnWorkingCopy(const std::vector<std::string>& arguments, const std::vector<std::string>& operands,
                                  const std::string& copy, std::string* output,
                                  const platform::SystemPath& folder) const {
    return WorkOnCopy(arguments, operands, copy, output, folder) == CopyWork::Done;
}

Client::CopyWork Client::WorkOnCopy(const std::vector<std::string>& arguments, const std::vector<std::string>& operands,
                                    const std::string& copy, std::string* output, const platform::SystemPath& folder,
                                    Outcome* last, bool againWhenDamaged) const {
    platform::FileLock own;
    platform::FileLock* const users = MarkInUse(own, copy);
    if (!users)
        return CopyWork::Failed;
    const std::size_t before = output ? output->size() : 0;
    Outcome first = Run(arguments, operands, output, folder, users);
    if (last)
        *last = first;
    if (first.succeeded)
        return CopyWork::Done;
    if (!first.copyLocked && !(first.copyDamaged && againWhenDamaged))
        return first.copyDamaged ? CopyWork::Unusable : CopyWork::Failed;
    // A client that still runs in the copy holds its lock too; a cleanup would break that lock and spoil its work. Only
    // with no other command of ours in the copy was the lock left by a client that died.
    const AloneInCopy alone(*users, copy);
    if (!alone)
        return CopyWork::Failed;
    // Nothing of this command was done: the client stops at the lock, or at the missing part of the copy, before it
    // changes anything.
    LogWarning("the working copy " + copy +
               (first.copyLocked ? " was left locked by a client that did not finish"
                                 : " has lost a part of the client's own files") +
               "; it is cleaned up and the command run once more");
    const Outcome cleanup = Run({"cleanup"}, {copy}, nullptr, {}, users);
    if (!cleanup.succeeded)
        return cleanup.started ? CopyWork::Unusable : CopyWork::Failed;
    if (output)
        output->resize(before);
    const Outcome second = Run(arguments, operands, output, folder, users);
    if (last)
        *last = second;
    if (second.succeeded)
        return CopyWork::Done;
    return second.copyLocked || second.copyDamaged ? CopyWork::Unusable : CopyWork::Failed;
}

Client::Outcome Client::Run(std::vector<std::string> arguments, const std::vector<std::string>& operands,
                            std::string* output, const platform::SystemPath& folder, const platform::FileLock* users,
                            std::size_t maxOutput) const {
    // For the log: the command's word and its first operand. The rest of the command line holds nothing that says
    // more (options, the fixed message, further paths).
    const std::string what = "\"" + (arguments.empty() ? std::string() : arguments.front()) + "\"" +
                             (operands.empty() ? "" : " of " + operands.front());
    if (m_stalled) {
        LogError("the Subversion client's " + what + " is not run: the repository made no progress before");
        return {};
    }
    if (m_access.password && m_access.password->find_first_of("\r\n") != std::string::npos) {
        LogError("a password that holds a line end cannot be handed to the Subversion client");
        return {};
    }
    arguments.insert(arguments.begin(), m_program.string());
    const std::vector<std::string> login = LoginOptions();
    arguments.insert(arguments.end(), login.begin(), login.end());
    arguments.emplace_back("--non-interactive");
    arguments.emplace_back("--");
    arguments.insert(arguments.end(), operands.begin(), operands.end());
    // No time limit: a checkout of a large store over a slow link may take hours, and one cut short leaves no
    // working copy at all, since a checkout first removes the old one. Only a client that makes no progress is stopped.
    const platform::Command command{
        .arguments = std::move(arguments),
        .workingFolder = folder.empty() ? m_working : folder,
        .environment = {{"LC_ALL", "C.UTF-8"}, {"LANGUAGE", std::nullopt}},
        .idleLimit = m_access.idleLimit,
        .input = m_access.password ? std::optional(*m_access.password + "\n") : std::nullopt,
        // A client whose host dies goes on working in the copy: it keeps the hold, so that nobody takes its lock in
        // the copy for a leftover and cleans it up under it.
        .inheritedDescriptors = users ? std::vector<int>{users->Descriptor()} : std::vector<int>{},
        .maxOutputBytes = maxOutput,
        .maxErrorBytes = kMaxErrorText,
    };
    std::optional<platform::CommandResult> result = platform::RunCommand(command);
    if (!result) {
        LogError("the Subversion client " + m_program.string() + " cannot be started");
        return {};
    }
    if (result->stalled) {
        m_stalled = true;
        LogError("the Subversion client's " + what + " made no progress for " +
                 std::to_string(m_access.idleLimit.count()) +
                 " ms and was stopped: the repository does not answer, or the connection to it is lost");
        return {.started = true};
    }
    if (result->readError != 0) {
        LogError("what the Subversion client's " + what + " wrote could not be read (" +
                 platform::ErrorText(result->readError) + "), and it was stopped there");
        return {.started = true};
    }
    if (result->outputCut) {
        LogError("the Subversion client's " + what + " wrote more than the " + std::to_string(maxOutput) +
                 " bytes that it may, and was stopped there");
        return {.started = true, .outputCut = true};
    }
    if (output && output->empty())
        *output = std::move(result->output); // A large cat or log is held once.
    else if (output)
        *output += result->output;
    if (result->exitCode == 0 && result->errors.empty())
        return {.started = true, .succeeded = true};
    const std::vector<std::string> codes = ErrorCodes(result->errors);
    const std::string message = "the Subversion client's " + what + " failed with exit status " +
                                std::to_string(result->exitCode) + ": " + Excerpt(result->errors);
    // A target that is not there is an answer: the working copy that is still to be checked out, the repository
    // folder that is still to be made, the element that the store does not hold. A copy that only a new checkout
    // mends is a warning: the caller goes on with one.
    const bool targetAbsent = AllIn(codes, kNotThereCodes);
    const bool noUsableCopy = SaysNoUsableCopy(codes, result->errors);
    if (targetAbsent)
        LogInfo(message);
    else if (noUsableCopy)
        LogWarning(message);
    else
        LogError(message);
    return {.started = true,
            .succeeded = false,
            .copyLocked = AnyIn(codes, kLockedCopyCodes),
            .copyDamaged = SaysCopyDamaged(codes, result->errors) || noUsableCopy,
            .noUsableCopy = noUsableCopy,
            .targetAbsent = targetAbsent,
            .refused = AnyIn(codes, kRefusedCommitCodes)};
}

std::vector<std::string> Client::LoginOptions() const {
    std::vector<std::string> options;
    if (!m_access.user.empty())
        options.insert(options.end(), {"--username", m_access.user});
    if (m_access.password)
        options.insert(options.end(), {"--password-from-stdin", "--no-auth-cache"});
    return options;
}

bool Client::CheckRepositoryUrl(const std::string& target, std::string& url) const {
    return ExecuteProcess({"info", "--show-item", "url"}, {target}, &url);
}

Client::CopyLook Client::LookAtWorkingCopy(const std::string& path, std::string& url) const {
    const auto look = [&] {
        url.clear();
        const Outcome outcome = Run({"info", "--show-item", "url"}, {path}, &url, {});
        if (outcome.succeeded)
            return CopyLook::There;
        return outcome.noUsableCopy ? CopyLook::NoUsableCopy : CopyLook::Unknown;
    };
    const CopyLook first = look();
    // Where nothing is, or nothing can be told, a cleanup has nothing to mend.
    if (first != CopyLook::NoUsableCopy)
        return first;
    const platform::LookUp there = platform::Look(path, platform::Links::Refuse);
    if (there.Absent())
        return first;
    if (there.Unknown()) {
        LogError("the working copy " + path + " cannot be looked at: " + platform::ErrorText(there.error));
        return CopyLook::Unknown;
    }
    // The cleanup breaks the locks of the copy, which no other command of ours may be working in.
    platform::FileLock own;
    platform::FileLock* const users = MarkInUse(own, path);
    if (!users)
        return CopyLook::Unknown;
    AloneInCopy alone(*users, path);
    if (!alone)
        return CopyLook::Unknown;
    if (Run({"cleanup"}, {path}, nullptr, {}, users).succeeded)
        LogWarning("the working copy " + path + " that the client could not use was cleaned up");
    const CopyLook second = look();
    // A copy that is still unusable is checked out anew next, and no other update may start in it meanwhile.
    if (second == CopyLook::NoUsableCopy)
        alone.Keep();
    return second;
}

bool Client::CheckRevisionNumber(const std::string& target, int& revision) const {
    std::string text;
    if (!ExecuteProcess({"info", "--show-item", "revision"}, {target}, &text))
        return false;
    revision = LeadingNumber(text);
    return true;
}

bool Client::GetFileStatusXML(const std::string& path, std::string& xml) const {
    return Run({"status", "--verbose", "--xml"}, {path}, &xml, {}, nullptr, kMaxStatusBytes).succeeded;
}

bool Client::GetLogXML(const std::string& url, int revision, unsigned int count, std::string& xml) const {
    std::vector<std::string> arguments = {"log", "--limit", std::to_string(std::min(count, kMaxLogLimit)), "--xml"};
    if (revision != kHead) {
        arguments.emplace_back("-r");
        arguments.push_back(std::to_string(revision) + ":1");
    }
    return Run(arguments, {AtRevision(url, revision)}, &xml, {}, nullptr, kMaxLogBytes).succeeded;
}

bool Client::ExecuteDiff(const std::string& url, int newer, int older, const std::string& script) const {
    // "-x -u" fixes the arguments that the script gets, whatever the user's configuration adds.
    // What it prints is a few lines for each file that differs.
    std::string listing;
    return Run({"diff", "--diff-cmd", script, "-x", "-u", "-r", RevisionWord(newer) + ":" + std::to_string(older)},
               {AtRevision(url, newer)}, &listing, {}, nullptr, kMaxStatusBytes)
        .succeeded;
}

bool Client::GetDiffSummaryXML(const std::string& url, int newer, int older, std::string& xml) const {
    return Run({"diff", "--summarize", "--xml", "-r", RevisionWord(newer) + ":" + std::to_string(older)},
               {AtRevision(url, newer)}, &xml, {}, nullptr, kMaxStatusBytes)
        .succeeded;
}

bool Client::GetListXML(const std::string& url, int revision, std::string& xml, bool& absent) const {
    const Outcome outcome = Run({"list", "--xml", "-r", RevisionWord(revision)}, {AtRevision(url, revision)}, &xml, {},
                                nullptr, kMaxStatusBytes);
    absent = outcome.targetAbsent;
    return outcome.succeeded;
}

Client::Checkout Client::ExecuteCheckout(const std::string& path, const std::string& url) const {
    // The old copy is removed and a new one made, which no other command of ours may be working in; and it is locked
    // until the checkout ends, which no other update may take for a leftover.
    platform::FileLock own;
    platform::FileLock* const users = MarkInUse(own, path);
    if (!users)
        return Checkout::Failed;
    const AloneInCopy alone(*users, path);
    if (!alone)
        return Checkout::Failed;
    const platform::LookUp old = platform::Look(path);
    if (old.Unknown()) {
        LogError("the old working copy " + path + " cannot be looked at: " + platform::ErrorText(old.error));
        return Checkout::Failed;
    }
    if (old.There() && !OvuDataFolder::EraseDirectoryRecur(platform::SystemPath(path).wstring(), true, nullptr, true)) {
        LogError("the old working copy cannot be removed");
        return Checkout::Failed;
    }
    const Outcome outcome = Run({"checkout", "--ignore-externals"}, {url, path}, nullptr, {}, users);
    if (outcome.succeeded)
        return Checkout::Done;
    return outcome.targetAbsent ? Checkout::NoSuchUrl : Checkout::Failed;
}

Client::CopyWork Client::ExecuteUpdate(const std::string& path, bool recursive) const {
    std::vector<std::string> arguments = {"update", "--ignore-externals"};
    if (!recursive)
        arguments.emplace_back("--non-recursive");
    return WorkOnCopy(arguments, {path}, path);
}

Client::CopyWork Client::ExecuteRevert(const std::string& path, bool recursive) const {
    std::vector<std::string> arguments = {"revert"};
    if (recursive)
        arguments.emplace_back("--recursive");
    // A revert keeps the files that a refused commit wrote; left there, a peer's file of that name would meet them.
    const CopyWork reverted = WorkOnCopy(arguments, {path}, path);
    return reverted == CopyWork::Done ? WorkOnCopy({"cleanup", "--remove-unversioned"}, {path}, path) : reverted;
}

bool Client::ExecuteCat(const std::string& url, int revision, std::string& record, std::size_t maxBytes) const {
    std::string text;
    // A record is read back as it was written, whatever keyword properties the repository gives its file.
    const Outcome outcome = Run({"cat", "--ignore-keywords", "-r", RevisionWord(revision)}, {AtRevision(url, revision)},
                                &text, {}, nullptr, maxBytes);
    if (!outcome.succeeded)
        return false;
    if (record.empty())
        record = std::move(text);
    else
        record += text;
    return true;
}

bool Client::ExecuteCatBase(const std::string& path, std::string& record, std::size_t maxBytes) const {
    record.clear();
    return Run({"cat", "--ignore-keywords", "-r", "BASE"}, {path}, &record, {}, nullptr, maxBytes).succeeded;
}

bool Client::GetPropertiesXML(const std::string& path, std::string& xml) const {
    return Run({"proplist", "--recursive", "--xml"}, {path}, &xml, {}, nullptr, kMaxStatusBytes).succeeded;
}

bool Client::ExecutePropDel(const std::string& copy, const std::string& property,
                            const std::vector<std::string>& paths) const {
    return OnPathsInBatches({"propdel", property}, paths, copy, {});
}

bool Client::ExecuteMkdirToRepositoryIfNotExist(const std::string& url, const std::string& message) const {
    // A repository that cannot be reached, or answers with another error, tells nothing of the folder.
    std::string found;
    if (!Run({"info", "--show-item", "url"}, {url}, &found, {}).targetAbsent)
        return false;
    return ExecuteProcess({"mkdir", "-m", message}, {url});
}

bool Client::ExecuteAdd(const std::string& folder, const std::vector<std::string>& paths, bool recursive) const {
    // The repository's automatic properties are left out: keywords or line-end rules would change what a record says.
    std::vector<std::string> prefix = {"add", "--force", "--no-auto-props"};
    if (!recursive)
        prefix.emplace_back("--non-recursive");
    return OnPathsInBatches(prefix, paths, folder, folder);
}

bool Client::OnPathsInBatches(const std::vector<std::string>& prefix, const std::vector<std::string>& paths,
                              const std::string& copy, const platform::SystemPath& folder) const {
    std::size_t prefixLength = m_program.string().size();
    for (const std::vector<std::string>& words : {prefix, LoginOptions()}) {
        for (const std::string& word : words)
            prefixLength += word.size() + 1;
    }
    prefixLength += std::string_view(" --non-interactive --").size();

    std::vector<std::string> batch;
    std::size_t length = prefixLength;
    for (const std::string& path : paths) {
        if (prefixLength + path.size() + 1 > kMaxCommandLength)
            return Fail("a path is too long for a command of the Subversion client");
        if (length + path.size() + 1 > kMaxCommandLength) {
            if (!ExecuteOnWorkingCopy(prefix, batch, copy, nullptr, folder))
                return false;
            batch.clear();
            length = prefixLength;
        }
        batch.push_back(path);
        length += path.size() + 1;
    }
    return batch.empty() || ExecuteOnWorkingCopy(prefix, batch, copy, nullptr, folder);
}

Client::CommitRun Client::ExecuteCommit(const std::string& path, bool recursive, std::optional<int>& revision) const {
    std::vector<std::string> arguments = {"commit", "-m", "test comment"};
    if (!recursive)
        arguments.emplace_back("--non-recursive");
    std::string output;
    Outcome outcome;
    // A commit that failed on a damaged copy is not run again: the next update mends the copy first.
    if (WorkOnCopy(arguments, {path}, path, &output, {}, &outcome, false) != CopyWork::Done)
        return outcome.refused ? CommitRun::Refused : CommitRun::Failed;
    static const std::regex committed(R"(Committed revision ([0-9]+)\.)");
    if (std::smatch match; std::regex_search(output, match, committed))
        revision = LeadingNumber(match[1].str());
    return CommitRun::Done;
}

CopyHold::~CopyHold() {
    if (!m_copy.empty())
        t_heldCopies.erase(m_copy);
}

bool CopyHold::Take(const std::string& copy, platform::FileLock::Kind kind) {
    if (!m_copy.empty())
        return Fail("the working copy " + copy + " is held already");
    if (t_heldCopies.contains(copy))
        return true;
    if (!m_lock.Open(UsersFile(copy))) {
        LogError("the working copy " + copy + " cannot be marked as in use");
        return false;
    }
    if (!m_lock.TryLock(kind)) {
        LogHeldElsewhere(copy);
        return false;
    }
    m_copy = copy;
    t_heldCopies.emplace(m_copy, HeldCopy{&m_lock, kind});
    return true;
}

} // namespace ovbase::svn
