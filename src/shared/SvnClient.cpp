#include "SvnClient.h"

#include "ovbase/datafolder/OvuDataFolder.h"
#include "ovbase/foundation/OvuLog.h"
#include "platform/File.h"
#include "platform/Process.h"

#include <algorithm>
#include <charconv>
#include <regex>

namespace ovbase::svn {
namespace {

constexpr unsigned int kMaxLogLimit = 0x7fffffff;

std::string RevisionWord(int revision) {
    return revision == kHead ? "HEAD" : std::to_string(revision);
}

/// The revision at which a repository path is looked up, so that an element deleted later is still found.
std::string AtRevision(const std::string& url, int revision) {
    return revision == kHead ? url : url + "@" + std::to_string(revision);
}

} // namespace

int LeadingNumber(const std::string& text) {
    int number = 0;
    std::from_chars(text.data(), text.data() + text.size(), number);
    return number;
}

bool Client::ExecuteProcess(std::vector<std::string> arguments, const std::vector<std::string>& operands,
                            std::string* output, const platform::SystemPath& folder) const {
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
    };
    const std::optional<platform::CommandResult> result = platform::RunCommand(command);
    if (!result)
        return Fail("the Subversion client cannot be started");
    if (output)
        *output += result->output;
    return result->exitCode == 0 && result->errors.empty();
}

bool Client::CheckRepositoryUrl(const std::string& target, std::string& url) const {
    return ExecuteProcess({"info", "--show-item", "url"}, {target}, &url);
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

bool Client::ExecuteCheckout(const std::string& path, const std::string& url) const {
    if (platform::Exists(path) &&
        !OvuDataFolder::EraseDirectoryRecur(platform::SystemPath(path).wstring(), true, nullptr, true))
        return Fail("the old working copy cannot be removed");
    return ExecuteProcess({"checkout", "--ignore-externals"}, {url, path});
}

bool Client::ExecuteUpdate(const std::string& path, bool recursive) const {
    std::vector<std::string> arguments = {"update", "--ignore-externals"};
    if (!recursive)
        arguments.emplace_back("--non-recursive");
    return ExecuteProcess(arguments, {path});
}

bool Client::ExecuteRevert(const std::string& path, bool recursive) const {
    std::vector<std::string> arguments = {"revert"};
    if (recursive)
        arguments.emplace_back("--recursive");
    // A revert keeps the files that a refused commit wrote; left there, a peer's file of that name would meet them.
    return ExecuteProcess(arguments, {path}) && ExecuteProcess({"cleanup", "--remove-unversioned"}, {path});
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
            if (!ExecuteProcess(prefix, batch, nullptr, folder))
                return false;
            batch.clear();
            length = prefixLength;
        }
        batch.push_back(path);
        length += path.size() + 1;
    }
    return batch.empty() || ExecuteProcess(prefix, batch, nullptr, folder);
}

bool Client::ExecuteCommit(const std::string& path, bool recursive, std::optional<int>& revision) const {
    std::vector<std::string> arguments = {"commit", "-m", "test comment"};
    if (!recursive)
        arguments.emplace_back("--non-recursive");
    std::string output;
    if (!ExecuteProcess(arguments, {path}, &output))
        return false;
    static const std::regex committed(R"(Committed revision ([0-9]+)\.)");
    if (std::smatch match; std::regex_search(output, match, committed))
        revision = LeadingNumber(match[1].str());
    return true;
}

} // namespace ovbase::svn
