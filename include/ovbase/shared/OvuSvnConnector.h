#pragma once

#include "ovbase/foundation/Export.h"
#include "ovbase/shared/OvuDatasourceConnector.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ovbase {
namespace svn {
class Client;
}

/// A store in a Subversion repository, reached through the command-line client: "<root>/<project UUID>/<type word>"
/// is checked out to "<working>/<project UUID>/<type word>", one record a file, named by the element UUID. The
/// repository numbers revisions, keeps logs, shows differences, and refuses a commit when a peer committed in between.
///
/// The login that the root URL holds ("svn://user:password@host/...") is taken out of it: the client is handed the URL
/// without it, the user name as an option, and the password on its standard input, so that no command line, working
/// copy or credential cache holds the password. A password that holds a line end cannot be handed on this way, and
/// fails every command.
///
/// Every operation blocks the calling thread while the client runs. A command of the client that reads, writes and
/// prints nothing for the idle limit (kDefaultClientIdleLimit unless SetClientIdleLimit changes it), as against a
/// repository that accepted the connection and fell silent, is stopped, and the operation fails with an error entry:
/// an update answers false, a commit code 8 and keeps every element for the next commit. Connectors that share a
/// working folder, in one process or several, take turns in a working copy: a commit has it to itself from the update
/// before it to the end of the client's commit, updates share it from their first look to their last record read, and
/// an update or commit that finds it held the other way fails at once.
class OVBASE_API OvuSvnConnector : public OvuDatasourceConnector {
public:
    /// `client` is the executable, looked up in PATH when it is a bare name; `root` is the URL under which every
    /// project lies, and `working` the local folder of the working copies (made when missing). Relative paths are taken
    /// from the present working folder.
    OvuSvnConnector(const std::wstring& client, const std::wstring& root, const std::wstring& working);
    OvuSvnConnector(const OvuSvnConnector&) = default;
    OvuSvnConnector& operator=(const OvuSvnConnector&) = default;

    const std::wstring& GetClientPath() const { return m_client; }
    /// As it was given, login and all.
    const std::wstring& GetRootUrl() const { return m_root; }
    const std::wstring& GetWorkingFolder() const { return m_working; }

    /// How long a command of the client may make no progress: a slow link that still delivers keeps it going.
    static constexpr std::chrono::milliseconds kDefaultClientIdleLimit = std::chrono::minutes(3);
    /// 0 or less lets a command wait for as long as its repository keeps it.
    void SetClientIdleLimit(std::chrono::milliseconds limit) { m_idleLimit = limit; }
    std::chrono::milliseconds GetClientIdleLimit() const { return m_idleLimit; }

    /// For comparing: without the line end, with "%XX" decoded and doubled slashes after the scheme folded.
    static std::wstring CanonicalizeUrl(const std::wstring& url);
    /// A date of the client's XML, such as "2016-04-27T09:13:05.123456Z" or with an offset "+09:00" or "+0900", as
    /// seconds since 1970 UTC; 0 when it cannot be read.
    static std::int64_t ConvertSvnDateToTime(const std::wstring& date);

protected:
    bool GetProjectDataTypeCommitLog(const std::wstring& project, ShareDataType type, int revision, unsigned int count,
                                     std::vector<CommitLog>& logs) override;
    bool GetElementCommitLog(const std::wstring& project, ShareDataType type, const std::wstring& element, int revision,
                             unsigned int count, std::vector<CommitLog>& logs) override;
    DiffResult DiffProjectDataType(const std::wstring& project, ShareDataType type, int newer, int older,
                                   std::vector<ElementDiffInfo>& diffs) override;
    DiffResult DiffElement(const std::wstring& project, ShareDataType type, const std::wstring& element, int newer,
                           int older, ElementDiffInfo& diff) override;
    void Update(const std::wstring& project, ShareDataType type, ElementRecordReaderBase& reader) override;
    bool FetchRecord(const std::wstring& project, ShareDataType type, const std::wstring& element, int revision,
                     std::string& record, bool& deleted) override;
    CommitResult Commit(const std::wstring& project, ShareDataType type, const std::vector<OvmSharedElement*>& elements,
                        const std::map<std::wstring, int>& deletions) override;

private:
    /// The client, with the login and the idle limit.
    svn::Client MakeClient() const;
    /// False for an empty or unsafe project UUID.
    bool GetTargetUrl(const std::wstring& project, ShareDataType type, std::wstring& url) const;
    bool GetWorkingCopyPath(const std::wstring& project, ShareDataType type, std::wstring& path) const;
    bool GetCommitLog(const std::wstring& url, int revision, unsigned int count, std::vector<CommitLog>& logs);
    DiffResult Diff(const std::wstring& url, int newer, int older, std::vector<ElementDiffInfo>& diffs);

    std::wstring m_client;
    std::wstring m_root;
    std::wstring m_working;
    /// The root URL without its login, which is all the client is handed.
    std::wstring m_clientRoot;
    std::string m_user;
    std::optional<std::string> m_password;
    std::chrono::milliseconds m_idleLimit = kDefaultClientIdleLimit;
};

} // namespace ovbase
