#include "SvnClient.h"

#include "ovbase/datafolder/OvuDataFolder.h"
#include "ovbase/foundation/OvuLog.h"
#include "platform/File.h"
#include "platform/FileHints.h"
#include "platform/FileLock.h"
#include "platform/Process.h"
#include "platform/Text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <regex>
#include <span>
#include <string_view>

namespace ovbase::svn {
namespace {

constexpr unsigned int kMaxLogLimit = 0x7fffffff;

/// How much of the client's error text one log entry keeps, in bytes: a client may write without end.
constexpr std::size_t kMaxLoggedErrorText = 4096;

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

/// The client's error text on one line, its lines joined by "; ", and cut short.
std::string Excerpt(const std::string& errors) {
    std::string text;
    std::size_t start = 0;
    while (start < errors.size() && text.size() < kMaxLoggedErrorText) {
        std::size_t end = errors.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = errors.size();
        if (end > start)
            text += (text.empty() ? "" : "; ") + errors.substr(start, end - start);
        start = end + 1;
    }
    if (text.empty())
        return "(it gave no reason)";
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

/// Marks a working copy as worked in by one of our commands, for as long as `users` holds the lock file beside it:
/// every such command holds it shared, and only a cleanup or a new checkout holds it alone. False, with an error
/// entry, while one of those runs.
bool MarkInUse(platform::FileLock& users, const std::string& copy) {
    if (!users.Open(platform::SystemPath(copy + ".in-use")))
        return Fail("the working copy " + copy + " cannot be marked as in use");
    return users.TryLock(platform::FileLock::Kind::Shared) ||
           Fail("the working copy " + copy + " is being cleaned up or checked out anew by another command");
}

} // namespace

int LeadingNumber(const std::string& text) {
    int number = 0;
    std::from_chars(text.data(), text.data() + text.size(), number);
    return number;
}

std::string WithoutPasswords(std::string text) {
    for (std::size_t scheme = text.find("://"); scheme != std::string::npos; scheme = text.find("://", scheme + 3)) {
        const std::size_t start = scheme + 3;
        const std::size_t end = std::min(text.find_first_of("/?#'\" \t\r\n", start), text.size());
        const std::size_t at = text.rfind('@', end - 1);
        if (at == std::string::npos || at < start || end == start)
            continue;
        const std::size_t colon = text.find(':', start);
        if (colon < at)
            text.replace(colon + 1, at - colon - 1, "***");
    }
    return text;
}

bool Client::ExecuteProcess(std::vector<std::string> arguments, const std::vector<std::string>& operands,
                            std::string* output, const platform::SystemPath& folder) const {
    return Run(std::move(arguments), operands, output, folder).succeeded;
}

bool Client::ExecuteOnWorkingCopy(const std::vector<std::string>& arguments, const std::vector<std::string>& operands,
                                  const std::string& copy, std::string* output,
                                  const platform::SystemPath& folder) const {
    platform::FileLock users;
    if (!MarkInUse(users, copy))
        return false;
    const std::size_t before = output ? output->size() : 0;
    if (const Outcome first = Run(arguments, operands, output, folder, &users); first.succeeded || !first.copyLocked)
        return first.succeeded;
    // A client that still runs in the copy holds its lock too; a cleanup would break that lock and spoil its work. Only
    // with no other command of ours in the copy was the lock left by a client that died.
    if (!users.TryLock(platform::FileLock::Kind::Exclusive))
        return Fail("the working copy " + copy +
                    " is locked by another command that is still running; it is left as it is");
    // Nothing of this command was done: the client stops at the lock before it changes anything.
    LogWarning(WithoutPasswords("the working copy " + copy +
                                " was left locked by a client that did not finish; it is cleaned up and the command "
                                "run once more"));
    if (!Run({"cleanup"}, {copy}, nullptr, {}, &users).succeeded)
        return false;
    if (output)
        output->resize(before);
    return Run(arguments, operands, output, folder, &users).succeeded;
}

Client::Outcome Client::Run(std::vector<std::string> arguments, const std::vector<std::string>& operands,
                            std::string* output, const platform::SystemPath& folder,
                            const platform::FileLock* users) const {
    // For the log: the command's word and its first operand. The rest of the command line holds nothing that says
    // more (options, the fixed message, further paths).
    const std::string what = "\"" + (arguments.empty() ? std::string() : arguments.front()) + "\"" +
                             (operands.empty() ? "" : " of " + operands.front());
    arguments.insert(arguments.begin(), m_program.string());
    arguments.emplace_back("--non-interactive");
    arguments.emplace_back("--");
    arguments.insert(arguments.end(), operands.begin(), operands.end());
    // No time limit: a checkout of a large store over a slow link may take hours, and one cut short leaves no
    // working copy at all, since a checkout first removes the old one.
    const platform::Command command{
        .arguments = std::move(arguments),
        .workingFolder = folder.empty() ? m_working : folder,
        .environment = {{"LC_ALL", "C.UTF-8"}, {"LANGUAGE", std::nullopt}},
        // A client whose host dies goes on working in the copy: it keeps the hold, so that nobody takes its lock in
        // the copy for a leftover and cleans it up under it.
        .inheritedDescriptors = users ? std::vector<int>{users->Descriptor()} : std::vector<int>{},
    };
    const std::optional<platform::CommandResult> result = platform::RunCommand(command);
    if (!result) {
        LogError("the Subversion client " + m_program.string() + " cannot be started");
        return {};
    }
    if (output)
        *output += result->output;
    if (result->exitCode == 0 && result->errors.empty())
        return {.succeeded = true};
    const std::vector<std::string> codes = ErrorCodes(result->errors);
    const std::string message = WithoutPasswords("the Subversion client's " + what + " failed with exit status " +
                                                 std::to_string(result->exitCode) + ": " + Excerpt(result->errors));
    // A target that is not there is an answer: the working copy that is still to be checked out, the repository
    // folder that is still to be made, the element that the store does not hold.
    const bool targetAbsent = AllIn(codes, kNotThereCodes);
    if (targetAbsent)
        LogInfo(message);
    else
        LogError(message);
    return {.succeeded = false,
            .copyLocked = AnyIn(codes, kLockedCopyCodes),
            .noUsableCopy = AnyIn(codes, kNoUsableCopyCodes),
            .targetAbsent = targetAbsent};
}

bool Client::CheckRepositoryUrl(const std::string& target, std::string& url) const {
    return ExecuteProcess({"info", "--show-item", "url"}, {target}, &url);
}

Client::CopyLook Client::LookAtWorkingCopy(const std::string& path, std::string& url) const {
    const Outcome outcome = Run({"info", "--show-item", "url"}, {path}, &url, {});
    if (outcome.succeeded)
        return CopyLook::There;
    return outcome.noUsableCopy ? CopyLook::NoUsableCopy : CopyLook::Unknown;
}

bool Client::CheckRevisionNumber(const std::string& target, int& revision) const {
    std::string text;
    if (!ExecuteProcess({"info", "--show-item", "revision"}, {target}, &text))
        return false;
    revision = LeadingNumber(text);
    return true;
}

bool Client::GetFileStatusXML(const std::string& path, std::string& xml) const {
    return ExecuteProcess({"status", "--verbose", "--xml"}, {path}, &xml);
}

bool Client::GetLogXML(const std::string& url, int revision, unsigned int count, std::string& xml) const {
    std::vector<std::string> arguments = {"log", "--limit", std::to_string(std::min(count, kMaxLogLimit)), "--xml"};
    if (revision != kHead) {
        arguments.emplace_back("-r");
        arguments.push_back(std::to_string(revision) + ":1");
    }
    return ExecuteProcess(arguments, {AtRevision(url, revision)}, &xml);
}

bool Client::ExecuteDiff(const std::string& url, int newer, int older, const std::string& script) const {
    // "-x -u" fixes the arguments that the script gets, whatever the user's configuration adds.
    return ExecuteProcess(
        {"diff", "--diff-cmd", script, "-x", "-u", "-r", RevisionWord(newer) + ":" + std::to_string(older)},
        {AtRevision(url, newer)});
}

Client::Checkout Client::ExecuteCheckout(const std::string& path, const std::string& url) const {
    // The old copy is removed and a new one made, which no other command of ours may be working in; and it is locked
    // until the checkout ends, which no other update may take for a leftover.
    platform::FileLock users;
    if (!MarkInUse(users, path))
        return Checkout::Failed;
    if (!users.TryLock(platform::FileLock::Kind::Exclusive)) {
        LogError("the working copy " + path +
                 " is in use by another command that is still running; it is left as it is");
        return Checkout::Failed;
    }
    if (platform::FoundThere(path) &&
        !OvuDataFolder::EraseDirectoryRecur(platform::SystemPath(path).wstring(), true, nullptr, true)) {
        LogError("the old working copy cannot be removed");
        return Checkout::Failed;
    }
    const Outcome outcome = Run({"checkout", "--ignore-externals"}, {url, path}, nullptr, {}, &users);
    if (outcome.succeeded)
        return Checkout::Done;
    return outcome.targetAbsent ? Checkout::NoSuchUrl : Checkout::Failed;
}

bool Client::ExecuteUpdate(const std::string& path, bool recursive) const {
    std::vector<std::string> arguments = {"update", "--ignore-externals"};
    if (!recursive)
        arguments.emplace_back("--non-recursive");
    return ExecuteOnWorkingCopy(arguments, {path}, path);
}

bool Client::ExecuteRevert(const std::string& path, bool recursive) const {
    std::vector<std::string> arguments = {"revert"};
    if (recursive)
        arguments.emplace_back("--recursive");
    // A revert keeps the files that a refused commit wrote; left there, a peer's file of that name would meet them.
    return ExecuteOnWorkingCopy(arguments, {path}, path) &&
           ExecuteOnWorkingCopy({"cleanup", "--remove-unversioned"}, {path}, path);
}

bool Client::ExecuteCat(const std::string& url, int revision, std::string& record) const {
    return ExecuteProcess({"cat", "-r", RevisionWord(revision)}, {AtRevision(url, revision)}, &record);
}

bool Client::ExecuteMkdirToRepositoryIfNotExist(const std::string& url, const std::string& message) const {
    std::string found;
    if (CheckRepositoryUrl(url, found))
        return false;
    return ExecuteProcess({"mkdir", "-m", message}, {url});
}

bool Client::ExecuteAdd(const std::string& folder, const std::vector<std::string>& paths, bool recursive) const {
    std::vector<std::string> prefix = {"add", "--force"};
    if (!recursive)
        prefix.emplace_back("--non-recursive");
    std::size_t prefixLength = m_program.string().size();
    for (const std::string& word : prefix)
        prefixLength += word.size() + 1;
    prefixLength += std::string_view(" --non-interactive --").size();

    std::vector<std::string> batch;
    std::size_t length = prefixLength;
    for (const std::string& path : paths) {
        if (prefixLength + path.size() + 1 > kMaxAddCommandLength)
            return Fail("a path is too long to be added");
        if (length + path.size() + 1 > kMaxAddCommandLength) {
            if (!ExecuteOnWorkingCopy(prefix, batch, folder, nullptr, folder))
                return false;
            batch.clear();
            length = prefixLength;
        }
        batch.push_back(path);
        length += path.size() + 1;
    }
    return batch.empty() || ExecuteOnWorkingCopy(prefix, batch, folder, nullptr, folder);
}

bool Client::ExecuteCommit(const std::string& path, bool recursive, std::optional<int>& revision) const {
    std::vector<std::string> arguments = {"commit", "-m", "test comment"};
    if (!recursive)
        arguments.emplace_back("--non-recursive");
    std::string output;
    if (!ExecuteOnWorkingCopy(arguments, {path}, path, &output))
        return false;
    static const std::regex committed(R"(Committed revision ([0-9]+)\.)");
    if (std::smatch match; std::regex_search(output, match, committed))
        revision = LeadingNumber(match[1].str());
    return true;
}

} // namespace ovbase::svn
