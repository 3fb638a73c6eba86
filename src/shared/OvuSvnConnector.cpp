#include "ovbase/shared/OvuSvnConnector.h"

#include "StoreFiles.h"
#include "SvnClient.h"
#include "foundation/Xml.h"
#include "ovbase/datafolder/OvuDataFolder.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/foundation/OvxDovXercesString.h"
#include "ovbase/shared/OvmSharedElement.h"
#include "platform/File.h"
#include "platform/FileHints.h"
#include "platform/Redaction.h"
#include "platform/Text.h"

#include <sys/stat.h>

#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace ovbase {
namespace {

using Result = OvuSharedDataManager::CommitResult::Result;
using namespace std::string_literals;

std::string Utf8(const std::wstring& text) {
    return OrvaneBaseEnv::ConvertStringUCS2IntoUTF8(text);
}

std::wstring Wide(const std::string& text) {
    return OrvaneBaseEnv::ConvertStringUTF8IntoUCS2(text);
}

/// Notes the last-change revision of every element that an update finds, and reads nothing.
class LC_ElementUuidToRevisionCollector : public OvuDatasourceConnector::ElementRecordReaderBase {
public:
    bool IsTarget(const std::wstring& element, int revision) override {
        revisions[element] = revision;
        return false;
    }
    bool Read(const std::wstring&, int, const std::string&, bool) override { return false; }
    void UpdateFailed() override { failed = true; }

    std::map<std::wstring, int> revisions;
    bool failed = false;
};

// ---- the client's XML

/// Reads the client's XML as it streams past, keeping only what its caller takes from it: a document tree of the
/// client's status or log would take some 25 times the text. An element's path runs from the root down, and its text
/// is gathered only where the caller asks for it. Past `maxElements` elements it stops taking them and the reading
/// fails.
class ClientXmlReader : public xercesc::DefaultHandler {
public:
    explicit ClientXmlReader(std::size_t maxElements) : m_maxElements(maxElements) {}

    /// Whether the document had more elements than it may.
    bool TooLarge() const { return m_tooLarge; }

protected:
    using Path = std::vector<std::string>;
    /// An element begins; true when its text is wanted at its end.
    virtual bool Open(const Path& path, const xercesc::Attributes& attributes) = 0;
    /// An element ends, with its text when that was wanted.
    virtual void Close(const Path& path, std::wstring text) = 0;

    static std::optional<std::wstring> AttributeOf(const xercesc::Attributes& attributes, const char* name) {
        const XMLCh* value = attributes.getValue(OvxDovXercesXMLString(name));
        return value ? std::optional(xml::ToWide(value)) : std::nullopt;
    }

private:
    void startElement(const XMLCh*, const XMLCh*, const XMLCh* name, const xercesc::Attributes& attributes) override {
        m_path.push_back(xml::ToUtf8(name));
        m_wanted.push_back(false);
        if (m_tooLarge || ++m_elements > m_maxElements) {
            m_tooLarge = true;
            return;
        }
        m_text.clear();
        m_wanted.back() = Open(m_path, attributes);
    }
    void characters(const XMLCh* chars, XMLSize_t length) override {
        if (m_wanted.empty() || !m_wanted.back())
            return;
        // Gathered as UTF-8, a byte for most characters, and widened once at the end: a long message costs little
        // more than its wide text. A pair of surrogates may be split between two calls.
        std::u16string_view view(chars, length);
        std::u16string joined;
        if (m_highSurrogate != 0) {
            joined = std::u16string(1, m_highSurrogate) + std::u16string(view);
            view = joined;
            m_highSurrogate = 0;
        }
        if (!view.empty() && view.back() >= 0xD800 && view.back() < 0xDC00) {
            m_highSurrogate = view.back();
            view.remove_suffix(1);
        }
        m_text += platform::ToUtf8(view);
    }
    void endElement(const XMLCh*, const XMLCh*, const XMLCh*) override {
        if (!m_tooLarge)
            Close(m_path, m_wanted.back() ? platform::ToWide(std::exchange(m_text, {})) : std::wstring());
        m_text.clear();
        m_highSurrogate = 0;
        m_path.pop_back();
        m_wanted.pop_back();
    }

    std::size_t m_maxElements;
    std::size_t m_elements = 0;
    bool m_tooLarge = false;
    Path m_path;
    std::vector<bool> m_wanted;
    std::string m_text;
    char16_t m_highSurrogate = 0;
};

/// The fewest bytes of the client's XML that one element takes ("<a/>"); a document of `bytes` has no more elements.
constexpr std::size_t kLeastElementBytes = 4;

/// Streams the client's XML through `reader`. False, with an error entry, when it cannot be read.
bool ReadXml(const std::string& text, ClientXmlReader& reader) {
    const OvxXMLPlatformUtils::UseXML guard;
    if (!guard.IsInitialized())
        return Fail("the XML library is not running");
    std::string error;
    if (!xml::ParseBytesEvents(text, reader, "dummyID", &error))
        return Fail("the Subversion client's XML cannot be read: " + error);
    if (reader.TooLarge())
        return Fail("the Subversion client's XML holds more elements than it may");
    return true;
}

struct StatusEntry {
    /// The file's name, for a file that lies in the working copy itself; empty for the copy or anything deeper.
    std::wstring name;
    /// The path as the client gave it, for the log: kept only for a file not directly in the copy.
    std::string elsewhere;
    /// The revision of its last change; none for a file that the client does not track, or has yet to add.
    std::optional<int> revision;
    /// Whether the client has the file as it holds it in the repository ("normal"), rather than changed, added,
    /// unversioned and so on.
    bool normal = false;
};

std::optional<int> Integer(const std::optional<std::wstring>& text) {
    if (!text)
        return std::nullopt;
    const std::string digits = Utf8(*text);
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return error == std::errc() ? std::optional(value) : std::nullopt;
}

/// The entries of "status": among the top-level "status", each "target", each "entry" with a path. The revision is
/// the "revision" of the "commit" of its first "wc-status".
class StatusReader final : public ClientXmlReader {
public:
    StatusReader(const std::wstring& copy, std::vector<StatusEntry>& entries, std::size_t maxElements)
        : ClientXmlReader(maxElements), m_copy(copy), m_entries(entries) {}

private:
    bool Open(const Path& path, const xercesc::Attributes& attributes) override {
        if (path.size() < 3 || path[0] != "status" || path[1] != "target" || path[2] != "entry")
            return false;
        if (path.size() == 3) {
            m_entry.reset();
            m_seenStatus = false;
            m_seenCommit = false;
            if (const std::optional<std::wstring> found = AttributeOf(attributes, "path")) {
                StatusEntry& entry = m_entry.emplace();
                const platform::SystemPath file(*found);
                if (file.Folder() == m_copy && file != m_copy)
                    entry.name = file.Name().wstring();
                else
                    entry.elsewhere = Utf8(*found);
            }
        } else if (m_entry && path.size() == 4 && path[3] == "wc-status" && !m_seenStatus) {
            m_seenStatus = true;
            m_inStatus = true;
            m_entry->normal = AttributeOf(attributes, "item").value_or(L"") == L"normal";
        } else if (m_entry && m_inStatus && path.size() == 5 && path[4] == "commit" && !m_seenCommit) {
            m_seenCommit = true;
            m_entry->revision = Integer(AttributeOf(attributes, "revision"));
        }
        return false;
    }
    void Close(const Path& path, std::wstring) override {
        if (path.size() == 4 && m_inStatus) {
            m_inStatus = false;
        } else if (path.size() == 3 && m_entry) {
            m_entries.push_back(std::move(*m_entry));
            m_entry.reset();
        }
    }

    platform::SystemPath m_copy;
    std::vector<StatusEntry>& m_entries;
    std::optional<StatusEntry> m_entry;
    bool m_seenStatus = false;
    bool m_inStatus = false;
    bool m_seenCommit = false;
};

bool ReadStatusXml(const std::string& text, const std::wstring& copy, std::vector<StatusEntry>& entries) {
    StatusReader reader(copy, entries, text.size() / kLeastElementBytes + 1);
    return ReadXml(text, reader);
}

/// The properties that make the client change how it writes a file of the copy: its text on its way between the
/// repository and the copy (keywords, line ends), the first two; or the file itself, made read-only until it is locked
/// (needs-lock) or made a link (special). A record is data, written and read as a plain file.
constexpr std::array<const char*, 4> kWritingProperties = {"svn:keywords", "svn:eol-style", "svn:needs-lock",
                                                           "svn:special"};
constexpr std::size_t kTranslatingProperties = 2;

/// Whether a file with these properties has its text translated, so that the file differs from the record.
bool IsTranslated(const std::vector<std::string>& properties) {
    return std::ranges::any_of(properties, [](const std::string& name) {
        return std::ranges::find(kWritingProperties.begin(), kWritingProperties.begin() + kTranslatingProperties,
                                 name) != kWritingProperties.begin() + kTranslatingProperties;
    });
}

/// By file name, the writing properties of each file of the copy that has one: among the top-level "properties",
/// each "target" with a path, each "property" with a name.
class PropertiesReader final : public ClientXmlReader {
public:
    PropertiesReader(const std::wstring& copy, std::map<std::wstring, std::vector<std::string>>& found,
                     std::size_t maxElements)
        : ClientXmlReader(maxElements), m_copy(copy), m_found(found) {}

private:
    bool Open(const Path& path, const xercesc::Attributes& attributes) override {
        if (path.size() == 2 && path[0] == "properties" && path[1] == "target") {
            const std::optional<std::wstring> target = AttributeOf(attributes, "path");
            const bool inCopy = target && platform::SystemPath(*target).Folder() == m_copy;
            m_name = inCopy ? platform::SystemPath(*target).Name().wstring() : std::wstring();
        } else if (path.size() == 3 && path[2] == "property" && !m_name.empty()) {
            const std::string name = Utf8(AttributeOf(attributes, "name").value_or(L""));
            if (std::ranges::find(kWritingProperties, name) != kWritingProperties.end())
                m_found[m_name].push_back(name);
        }
        return false;
    }
    void Close(const Path&, std::wstring) override {}

    platform::SystemPath m_copy;
    std::map<std::wstring, std::vector<std::string>>& m_found;
    std::wstring m_name;
};

/// The files of the copy that the client writes other than as plain files, by name, with their writing properties;
/// empty, with an error entry, when they cannot be learnt.
std::optional<std::map<std::wstring, std::vector<std::string>>> PropertiedFiles(const svn::Client& client,
                                                                                const std::wstring& copy) {
    std::string text;
    std::map<std::wstring, std::vector<std::string>> found;
    if (!client.GetPropertiesXML(Utf8(copy), text))
        return std::nullopt;
    PropertiesReader reader(copy, found, text.size() / kLeastElementBytes + 1);
    if (!ReadXml(text, reader))
        return std::nullopt;
    return found;
}

/// A record of the copy as the repository holds it: for a file whose text the client translates, the client's own
/// copy of it, unexpanded; for any other, the file. Empty, with an error entry, when it cannot be read.
std::optional<std::string> ReadCopyRecord(const svn::Client& client, const platform::SystemPath& file,
                                          bool translated) {
    if (!translated)
        return store::ReadRecord(file);
    std::string text;
    if (!client.ExecuteCatBase(file.string(), text, store::kMaxRecordBytes))
        return std::nullopt;
    return text;
}

/// Whether the store holds each of these records, by element UUID, as they were written into the working copy `copy`
/// before its commit: the client then has each file as it sent it, or found it, and the file holds that text. One that
/// another program reverted, changed or removed in the copy meanwhile was not sent as written. False, with an error
/// entry, when one is not there or the copy cannot be read.
bool StoreHoldsRecords(const svn::Client& client, const std::wstring& copy,
                       const std::map<std::wstring, std::string>& records) {
    std::string status;
    std::vector<StatusEntry> entries;
    if (!client.GetFileStatusXML(Utf8(copy), status) || !ReadStatusXml(status, copy, entries))
        return Fail("the state of the working copy cannot be read after its commit");
    status = {};
    std::map<std::wstring, bool> normal;
    for (StatusEntry& entry : entries) {
        if (!entry.name.empty())
            normal[std::move(entry.name)] = entry.normal;
    }
    std::size_t missing = 0;
    for (const auto& [uuid, text] : records) {
        const auto item = normal.find(uuid);
        const bool held =
            item != normal.end() && item->second && store::ReadRecord(platform::SystemPath(copy) / uuid) == text;
        missing += !held;
    }
    return missing == 0 || Fail(std::to_string(missing) + " of the " + std::to_string(records.size()) +
                                " records written were not sent as written: another program changed the working "
                                "copy during the commit");
}

/// The entries of "log": among the top-level "log", each "logentry", with the texts of its first "author", "msg"
/// and "date".
class LogReader final : public ClientXmlReader {
public:
    LogReader(std::vector<OvuSharedDataManager::CommitLog>& logs, std::size_t maxElements)
        : ClientXmlReader(maxElements), m_logs(logs) {}

private:
    struct Entry {
        int revision = -1;
        std::optional<std::wstring> author, message, date;
    };

    bool Open(const Path& path, const xercesc::Attributes& attributes) override {
        if (path.size() < 2 || path[0] != "log" || path[1] != "logentry")
            return false;
        if (path.size() == 2) {
            m_entry = Entry();
            m_entry.revision = Integer(AttributeOf(attributes, "revision")).value_or(-1);
        }
        return path.size() == 3 && Field(path[2]) && !*Field(path[2]);
    }
    void Close(const Path& path, std::wstring text) override {
        if (path.size() == 3 && path[0] == "log" && path[1] == "logentry" && Field(path[2]) && !*Field(path[2])) {
            *Field(path[2]) = std::move(text);
        } else if (path.size() == 2 && path[0] == "log" && path[1] == "logentry") {
            m_entries.push_back(std::move(m_entry));
        }
    }

public:
    /// Hands the entries over, each message moved rather than copied: a log entry cannot be moved itself.
    void Deliver() {
        m_logs.reserve(m_logs.size() + m_entries.size());
        for (Entry& entry : m_entries) {
            const std::int64_t date = entry.date ? OvuSvnConnector::ConvertSvnDateToTime(*entry.date) : 0;
            m_logs.emplace_back(entry.revision, std::move(entry.author).value_or(L""), date,
                                std::move(entry.message).value_or(L""));
        }
        m_entries.clear();
    }

private:
    std::optional<std::wstring>* Field(const std::string& tag) {
        if (tag == "author")
            return &m_entry.author;
        if (tag == "msg")
            return &m_entry.message;
        if (tag == "date")
            return &m_entry.date;
        return nullptr;
    }

    std::vector<OvuSharedDataManager::CommitLog>& m_logs;
    Entry m_entry;
    std::vector<Entry> m_entries;
};

bool ReadLogXml(const std::string& text, std::vector<OvuSharedDataManager::CommitLog>& logs) {
    LogReader reader(logs, text.size() / kLeastElementBytes + 1);
    if (!ReadXml(text, reader))
        return false;
    reader.Deliver();
    return true;
}

// ---- differences

/// The script that the client runs for each file that differs. It gets "-u -L left -L right leftfile rightfile", the
/// newer revision on the left, and copies both files, named by their labels ("<uuid><TAB>(revision 4)") with the tab
/// and any slash replaced. The client takes exit code 1 for success, so a failure is 2.
constexpr const char* kCopyScript = "#!/bin/sh\n"
                                    "d=${0%/*}\n"
                                    "cp -- \"$6\" \"$d/Newer/$(printf %s \"$3\" | tr '\\t/' ' _')\" || exit 2\n"
                                    "cp -- \"$7\" \"$d/Older/$(printf %s \"$5\" | tr '\\t/' ' _')\" || exit 2\n";

bool CreateDiffCopyBatch(const platform::SystemPath& path) {
    return platform::ReplaceFile(path, kCopyScript, {.temporaryFolder = {}, .sync = false}) &&
           chmod(path.c_str(), S_IRWXU) == 0;
}

/// The most bytes of records that one diff hands back, both sides together. A diff holds all of them at once, so
/// that the host can show them side by side: a few thousand notes of a few KiB, or a handful of the largest records.
constexpr std::uint64_t kMaxDiffBytes = std::uint64_t{256} << 20;

/// A copy of one side's record, as the copying script left it.
struct CopiedRecord {
    std::wstring uuid;
    int revision;
    platform::SystemPath file;
    std::uint64_t size;
};

/// The copies in one side's folder: the name's first word is the UUID, the third holds the revision. False, with an
/// error entry, when the folder cannot be listed: the differences would look smaller than they are.
bool ListCopies(const platform::SystemPath& folder, std::vector<CopiedRecord>& copies) {
    const platform::Listing listing = platform::ListWholeFolder(folder, platform::Links::Refuse);
    if (!listing.Whole())
        return Fail("the copies of the differing records cannot be listed: " + platform::ErrorText(listing.error));
    for (const platform::FolderEntry& entry : listing.entries) {
        if (entry.info.kind != platform::FileKind::Regular)
            continue;
        const std::string name = platform::SystemPath(entry.name).string();
        const std::size_t first = name.find(' ');
        const std::size_t second = first == std::string::npos ? first : name.find(' ', first + 1);
        int revision = -1;
        if (second != std::string::npos)
            std::from_chars(name.data() + second + 1, name.data() + name.size(), revision);
        copies.push_back({Wide(name.substr(0, first)), revision, folder / entry.name, entry.info.size});
    }
    return true;
}

std::optional<std::string> ReadCopy(const CopiedRecord& copy) {
    std::optional<std::string> record = store::ReadRecord(copy.file);
    if (!record)
        LogError("the copy " + copy.file.Name().string() + " of a differing record cannot be read");
    return record;
}

/// The names of the files that differ between two revisions: among the top-level "diff", its "paths", the text of
/// each "path" of kind "file", whose last part is the name.
class DiffSummaryReader final : public ClientXmlReader {
public:
    DiffSummaryReader(std::set<std::wstring>& names, std::size_t maxElements)
        : ClientXmlReader(maxElements), m_names(names) {}

private:
    bool Open(const Path& path, const xercesc::Attributes& attributes) override {
        return path.size() == 3 && path[0] == "diff" && path[1] == "paths" && path[2] == "path" &&
               AttributeOf(attributes, "kind").value_or(L"") == L"file";
    }
    void Close(const Path& path, std::wstring text) override {
        if (path.size() == 3 && !text.empty())
            m_names.insert(Wide(platform::PercentDecoded(Utf8(text.substr(text.find_last_of(L'/') + 1)))));
    }

    std::set<std::wstring>& m_names;
};

/// The sizes of the files of a listing, by name: among the top-level "lists", each "list", each "entry" of kind
/// "file", with the texts of its "name" and "size".
class ListReader final : public ClientXmlReader {
public:
    ListReader(std::map<std::wstring, std::uint64_t>& sizes, std::size_t maxElements)
        : ClientXmlReader(maxElements), m_sizes(sizes) {}

private:
    bool Open(const Path& path, const xercesc::Attributes& attributes) override {
        if (path.size() < 3 || path[0] != "lists" || path[1] != "list" || path[2] != "entry")
            return false;
        if (path.size() == 3) {
            m_isFile = AttributeOf(attributes, "kind").value_or(L"") == L"file";
            m_name.clear();
            m_size.reset();
        }
        return path.size() == 4 && (path[3] == "name" || path[3] == "size");
    }
    void Close(const Path& path, std::wstring text) override {
        if (path.size() == 4 && path[3] == "name") {
            m_name = std::move(text);
        } else if (path.size() == 4 && path[3] == "size") {
            const std::string digits = Utf8(text);
            std::uint64_t size = 0;
            const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), size);
            if (error == std::errc() && end == digits.data() + digits.size())
                m_size = size;
        } else if (path.size() == 3 && m_isFile && !m_name.empty()) {
            // A size that cannot be read counts as the largest, so that the diff is refused rather than overrun.
            m_sizes[m_name] = m_size.value_or(std::numeric_limits<std::uint64_t>::max());
        }
    }

    std::map<std::wstring, std::uint64_t>& m_sizes;
    bool m_isFile = false;
    std::wstring m_name;
    std::optional<std::uint64_t> m_size;
};

/// The sizes of the files that a repository path holds at a revision, by name: none when it is not there then.
/// Empty, with an error entry, when they cannot be learnt.
std::optional<std::map<std::wstring, std::uint64_t>> SizesAt(const svn::Client& client, const std::string& url,
                                                             int revision) {
    std::string text;
    bool absent = false;
    std::map<std::wstring, std::uint64_t> sizes;
    if (!client.GetListXML(url, revision, text, absent))
        return absent ? std::optional(sizes) : std::nullopt;
    ListReader reader(sizes, text.size() / kLeastElementBytes + 1);
    if (!ReadXml(text, reader))
        return std::nullopt;
    return sizes;
}

/// The bytes of records that a diff between the revisions copies, both sides together, as the repository tells
/// them before anything is copied. Empty, with an error entry, when they cannot be learnt, and when a record is
/// larger than a store takes.
std::optional<std::uint64_t> DifferingBytes(const svn::Client& client, const std::string& url, int newer, int older) {
    std::string text;
    std::set<std::wstring> names;
    if (!client.GetDiffSummaryXML(url, newer, older, text))
        return std::nullopt;
    DiffSummaryReader reader(names, text.size() / kLeastElementBytes + 1);
    if (!ReadXml(text, reader))
        return std::nullopt;
    if (names.empty())
        return 0;
    const auto newerSizes = SizesAt(client, url, newer);
    const auto olderSizes = newerSizes ? SizesAt(client, url, older) : std::nullopt;
    if (!olderSizes) {
        LogError("the sizes of the differing records cannot be learnt");
        return std::nullopt;
    }
    std::uint64_t total = 0;
    for (const std::wstring& name : names) {
        for (const auto* sizes : {&*newerSizes, &*olderSizes}) {
            const auto found = sizes->find(name);
            const std::uint64_t size = found == sizes->end() ? 0 : found->second;
            if (size > store::kMaxRecordBytes) {
                LogError("the record " + Utf8(name) + " is larger than a store takes, and no diff of it is made");
                return std::nullopt;
            }
            total += size;
        }
    }
    return total;
}

/// Removes a folder and everything in it when it goes out of scope.
class FolderRemover {
public:
    explicit FolderRemover(std::wstring folder) : m_folder(std::move(folder)) {}
    FolderRemover(const FolderRemover&) = delete;
    FolderRemover& operator=(const FolderRemover&) = delete;
    ~FolderRemover() { OvuDataFolder::EraseDirectoryRecur(m_folder, false, nullptr, true); }

private:
    std::wstring m_folder;
};

// ---- dates and URLs

std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

/// The folder of the working copies, in which every command runs; made when missing.
bool MakeWorkingFolder(const std::wstring& working) {
    if (working.empty())
        return false;
    return platform::MakeFolders(working) || Fail("the working folder " + Utf8(working) + " cannot be made");
}

/// Every command runs in another folder, where a program named with a relative folder would not be found.
std::wstring ProgramPath(const std::wstring& client) {
    return client.find_first_of(L"/\\") == std::wstring::npos ? client : platform::AbsolutePath(client).wstring();
}

} // namespace

OvuSvnConnector::OvuSvnConnector(const std::wstring& client, const std::wstring& root, const std::wstring& working)
    : m_client(ProgramPath(client)),
      m_root(root),
      m_working(working.empty() ? working : platform::AbsolutePath(working).wstring()) {
    // The client repeats the repository's URL in its messages, in its own spelling; the log knows the password,
    // whatever is made of the URL.
    platform::RememberUrlPassword(Utf8(root));
    platform::UrlLogin login = platform::SplitUrlLogin(Utf8(root));
    if (login.password)
        platform::RememberSecret(*login.password);
    m_clientRoot = Wide(login.url);
    m_user = std::move(login.user);
    m_password = std::move(login.password);
}

svn::Client OvuSvnConnector::MakeClient() const {
    return svn::Client(m_client, m_working, {.user = m_user, .password = m_password, .idleLimit = m_idleLimit});
}

std::wstring OvuSvnConnector::CanonicalizeUrl(const std::wstring& url) {
    std::wstring text = url;
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.pop_back();
    const std::string bytes = platform::PercentDecoded(Utf8(text));
    const std::size_t scheme = bytes.find("://");
    const std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    std::string folded = bytes.substr(0, start);
    for (std::size_t i = start; i < bytes.size(); ++i) {
        if (!(bytes[i] == '/' && !folded.empty() && folded.back() == '/' && folded.size() > start))
            folded += bytes[i];
    }
    while (folded.size() > start && folded.back() == '/')
        folded.pop_back();
    return Wide(folded);
}

std::int64_t OvuSvnConnector::ConvertSvnDateToTime(const std::wstring& date) {
    const std::string text = Utf8(date);
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    const auto number = [&](int& value) {
        const auto [next, error] = std::from_chars(at, end, value);
        if (error != std::errc())
            return false;
        at = next;
        return true;
    };
    const auto skip = [&] { return at < end ? *at++ : '\0'; };
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!number(year) || !skip() || !number(month) || !skip() || !number(day) || !skip() || !number(hour) || !skip() ||
        !number(minute) || !skip() || !number(second))
        return 0;
    while (at < end && (*at == '.' || (*at >= '0' && *at <= '9')))
        ++at;
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return 0;
    std::int64_t offsetMinutes = 0;
    const char zone = skip();
    if (zone == '+' || zone == '-') {
        int hours = 0, minutes = 0;
        if (!number(hours))
            return 0;
        if (hours >= 100) {
            minutes = hours % 100;
            hours /= 100;
        } else if (skip() == '\0' || !number(minutes)) {
            return 0;
        }
        offsetMinutes = (zone == '+' ? 1 : -1) * (hours * 60 + minutes);
    } else if (zone != 'Z') {
        return 0;
    }
    const std::int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    return days * 86400 + hour * 3600 + minute * 60 + second - offsetMinutes * 60;
}

bool OvuSvnConnector::GetTargetUrl(const std::wstring& project, ShareDataType type, std::wstring& url) const {
    const std::wstring word = OvuSharedDataManager::ConvertShareDataTypeToStr(type);
    if (project.empty() || word.empty())
        return false;
    if (!store::IsElementName(project))
        return Fail("a project UUID that is no plain name cannot name a repository folder");
    url = m_clientRoot + L"/" + project + L"/" + word;
    return true;
}

bool OvuSvnConnector::GetWorkingCopyPath(const std::wstring& project, ShareDataType type, std::wstring& path) const {
    std::wstring url;
    if (m_working.empty() || !GetTargetUrl(project, type, url))
        return false;
    path = m_working + L"/" + project + L"/" + OvuSharedDataManager::ConvertShareDataTypeToStr(type);
    return true;
}

void OvuSvnConnector::Update(const std::wstring& project, ShareDataType type, ElementRecordReaderBase& reader) {
    // Whatever ends the update before every record was read is told to the reader, whose caller would otherwise
    // take the records it got, or none, for all that the repository holds.
    const auto fail = [&reader](const std::string& why) {
        LogError("the shared data cannot be updated from the repository: " + why);
        reader.UpdateFailed();
    };
    if (!MakeWorkingFolder(m_working))
        return fail("there is no working folder");
    std::wstring copy;
    std::wstring url;
    if (!GetWorkingCopyPath(project, type, copy) || !GetTargetUrl(project, type, url))
        return fail("the project has no UUID that can name a repository folder");
    // From the look to the last record read, no other host's commit may write records into the copy that it has not
    // sent: they would be taken for the repository's, at the revisions the copy had before.
    svn::CopyHold hold;
    if (!platform::MakeFolders(platform::SystemPath(copy).Folder()) ||
        !hold.Take(Utf8(copy), platform::FileLock::Kind::Shared))
        return fail("the working copy cannot be held for the update");
    const svn::Client client = MakeClient();
    // A checkout first removes the old copy, so it is made only where the client said there is no usable copy or one of
    // another URL: a client that cannot be started, or finds the copy busy, tells nothing of it.
    std::string reported;
    const svn::Client::CopyLook look = client.LookAtWorkingCopy(Utf8(copy), reported);
    if (look == svn::Client::CopyLook::Unknown)
        return fail("the working copy cannot be looked at");
    if (look == svn::Client::CopyLook::NoUsableCopy || CanonicalizeUrl(Wide(reported)) != CanonicalizeUrl(url)) {
        const svn::Client::Checkout checkout = client.ExecuteCheckout(Utf8(copy), Utf8(url));
        // The client says the same of a URL that no repository answers, such as one of a misspelt scheme: the
        // project's folder is missing only where the repository's root is there.
        std::string root;
        if (checkout == svn::Client::Checkout::NoSuchUrl && !client.CheckRepositoryUrl(Utf8(m_clientRoot), root))
            return fail("no repository answers at " + Utf8(m_clientRoot));
        if (checkout == svn::Client::Checkout::NoSuchUrl)
            return; // Nothing of this project and type is shared yet.
        if (checkout == svn::Client::Checkout::Failed)
            return fail("the working copy cannot be checked out");
    }
    using CopyWork = svn::Client::CopyWork;
    CopyWork work = client.ExecuteRevert(Utf8(copy), true);
    if (work == CopyWork::Done)
        work = client.ExecuteUpdate(Utf8(copy), true);
    // Such as a copy from which a backup tool dropped the client's empty folders. Nothing of the host's is lost with
    // it: a record that a commit wrote there and did not send is written again by the next commit.
    if (work == CopyWork::Unusable) {
        LogWarning("the working copy " + Utf8(copy) + " cannot be brought back by a cleanup, and is checked out anew");
        if (client.ExecuteCheckout(Utf8(copy), Utf8(url)) != svn::Client::Checkout::Done)
            return fail("the working copy cannot be checked out anew");
        work = CopyWork::Done;
    }
    if (work != CopyWork::Done)
        return fail("the working copy cannot be reverted and brought up to date");
    if (const platform::LookUp copyLook = platform::Look(copy); copyLook.Unknown())
        return fail("the working copy cannot be looked at: " + platform::ErrorText(copyLook.error));
    else if (!copyLook.There() || copyLook.info.kind != platform::FileKind::Folder)
        return fail("the working copy is missing");

    std::string status;
    std::vector<StatusEntry> entries;
    if (!client.GetFileStatusXML(Utf8(copy), status) || !ReadStatusXml(status, copy, entries))
        return fail("the state of the working copy cannot be read");
    status = {};
    const std::optional<std::map<std::wstring, std::vector<std::string>>> propertied = PropertiedFiles(client, copy);
    if (!propertied)
        return fail("the properties of the working copy's files cannot be read");
    std::size_t unplain = 0;
    std::size_t unnamed = 0;
    std::size_t unreadable = 0;
    std::string firstUnreadable;
    for (const StatusEntry& entry : entries) {
        if (!entry.revision)
            continue;
        if (entry.name.empty()) {
            // The copy itself, and what lies deeper in it, which no element is named after.
            const auto info = platform::FoundInfo(entry.elsewhere, platform::Links::Refuse);
            unnamed += platform::SystemPath(entry.elsewhere) != platform::SystemPath(copy) &&
                       !(info && info->kind == platform::FileKind::Folder);
            continue;
        }
        const platform::SystemPath file = platform::SystemPath(copy) / entry.name;
        // A file that cannot be looked at goes on to be read, which fails the update.
        const auto info = platform::FoundInfo(file, platform::Links::Refuse);
        if (info && info->kind == platform::FileKind::Folder)
            continue;
        if (info && info->kind != platform::FileKind::Regular) {
            ++unplain;
            continue;
        }
        if (!store::IsElementName(entry.name)) {
            ++unnamed;
            continue;
        }
        if (!reader.IsTarget(entry.name, *entry.revision))
            continue;
        // A record larger than any store takes is a peer's fault, and refused alone: the others still count. The file
        // of a record whose text the client translates may be larger than the record, which is then read to tell.
        const auto properties = propertied->find(entry.name);
        const bool isTranslated = properties != propertied->end() && IsTranslated(properties->second);
        const bool oversized = info && info->size > store::kMaxRecordBytes;
        const std::optional<std::string> text =
            oversized && !isTranslated ? std::nullopt : ReadCopyRecord(client, file, isTranslated);
        if (text)
            reader.Read(entry.name, *entry.revision, *text, text->empty());
        else if (oversized)
            LogError("the record " + file.string() + " of a peer is larger than a store takes, and is not read");
        else if (unreadable++ == 0)
            firstUnreadable = file.string();
    }
    if (unreadable > 0)
        fail(std::to_string(unreadable) + " records of the working copy cannot be read, the first " + firstUnreadable);
    if (unplain > 0)
        LogWarning(std::to_string(unplain) +
                   " files of the working copy that are no plain files, such as links, are left alone");
    if (unnamed > 0)
        LogWarning(std::to_string(unnamed) + " files of the working copy that no element can be named after are left "
                                             "alone");
}

OvuSvnConnector::CommitResult OvuSvnConnector::Commit(const std::wstring& project, ShareDataType type,
                                                      const std::vector<OvmSharedElement*>& elements,
                                                      const std::map<std::wstring, int>& deletions) {
    std::wstring url;
    std::wstring copy;
    if (!GetTargetUrl(project, type, url) || !GetWorkingCopyPath(project, type, copy) || !MakeWorkingFolder(m_working))
        return {Result::NotSetupConnector, nullptr};
    const svn::Client client = MakeClient();
    client.ExecuteMkdirToRepositoryIfNotExist(Utf8(m_clientRoot + L"/" + project), "make project dir");
    client.ExecuteMkdirToRepositoryIfNotExist(Utf8(url), "make data type dir");
    // Its update would wait as long again.
    if (client.Stalled()) {
        LogError("nothing is sent: the repository does not answer");
        return {Result::Unknown, -1};
    }

    // From the update that learns the newest revisions to the end of the client's commit, no other host's command
    // may work in the copy: an update of theirs would revert the records written, so that the commit sent nothing,
    // or bring in a peer's change that the records written here would silently overwrite.
    svn::CopyHold hold;
    if (!platform::MakeFolders(platform::SystemPath(copy).Folder()) ||
        !hold.Take(Utf8(copy), platform::FileLock::Kind::Exclusive)) {
        LogError("nothing is sent: the working copy cannot be held for the commit");
        return {Result::Unknown, -1};
    }
    LC_ElementUuidToRevisionCollector collector;
    Update(project, type, collector);
    if (const platform::LookUp look = platform::Look(copy, platform::Links::Refuse); look.Unknown()) {
        LogError("nothing is sent: the working copy cannot be looked at: " + platform::ErrorText(look.error));
        return {Result::Unknown, -1};
    } else if (!look.There() || look.info.kind != platform::FileKind::Folder) {
        LogError("the working copy is missing");
        return {Result::NotSetupConnector, nullptr};
    }
    // Without the newest revision of every element, a change made from an old one could not be told from a new one.
    if (collector.failed) {
        LogError("nothing is sent: the working copy cannot be brought up to the repository's newest revision");
        return {Result::Unknown, -1};
    }
    const std::map<std::wstring, int>& known = collector.revisions;
    // The temporary files go beside the working copy, where the client does not look.
    const platform::SystemPath temporary = platform::SystemPath(copy).Folder();

    // A file that a peer's client gave keyword or line-end properties would have its text changed on the way in, one
    // that it gave needs-lock is read-only, and one that it made special is a link: a record is data, stored as it was
    // written, so each file to be written loses them first. The others are left as the peer made them.
    std::set<std::wstring> toWrite;
    for (const OvmSharedElement* element : elements) {
        if (element)
            toWrite.insert(element->GetUUID());
    }
    for (const auto& [uuid, revision] : deletions)
        toWrite.insert(uuid);
    const std::optional<std::map<std::wstring, std::vector<std::string>>> propertied = PropertiedFiles(client, copy);
    if (!propertied) {
        LogError("nothing is sent: the properties of the working copy's files cannot be read");
        return {Result::Unknown, -1};
    }
    for (const char* property : kWritingProperties) {
        std::vector<std::string> having;
        for (const auto& [uuid, properties] : *propertied) {
            if (toWrite.contains(uuid) && std::ranges::find(properties, property) != properties.end()) {
                LogWarning("the property " + std::string(property) + " that a peer gave the record " + Utf8(uuid) +
                           " is taken off: it would change how the record is written");
                having.push_back(Utf8((platform::SystemPath(copy) / uuid).wstring()));
            }
        }
        if (!client.ExecutePropDel(Utf8(copy), property, having)) {
            LogError("nothing is sent: the property " + std::string(property) +
                     ", which would change how a record is written, cannot be taken off the records " + [&] {
                         std::string names;
                         for (const std::string& path : having)
                             names += (names.empty() ? "" : ", ") + platform::SystemPath(path).Name().string();
                         return names;
                     }());
            return {Result::Unknown, -1};
        }
    }

    std::vector<std::string> added;
    std::map<std::wstring, std::string> written;
    for (OvmSharedElement* element : elements) {
        if (!element)
            continue;
        if (!store::IsElementName(element->GetUUID())) {
            LogError("an element whose UUID is no plain name cannot be stored");
            return {Result::FailedToConvertRecord, element};
        }
        const auto found = known.find(element->GetUUID());
        const int state = element->GetSelfShareStatus();
        if (found == known.end() && state != OvmSharedElement::Added) {
            LogError("the repository does not hold an element that is to be changed");
            return {Result::Conflicted, element};
        }
        if (found != known.end() && element->GetRevisionNumber() < found->second)
            return {Result::Conflicted, element};
        std::string record;
        if (state != OvmSharedElement::Deleted && !element->OutputRecord(record)) {
            LogError("an element's record cannot be made");
            return {Result::FailedToConvertRecord, element};
        }
        if (!store::WriteRecord(platform::SystemPath(copy) / element->GetUUID(), record, temporary)) {
            LogError("a record cannot be written to the working copy");
            return {Result::FailedToConvertRecord, element};
        }
        written[element->GetUUID()] = std::move(record);
        if (state == OvmSharedElement::Added && found == known.end())
            added.push_back(Utf8(element->GetUUID()));
    }
    for (const auto& [uuid, revision] : deletions) {
        const auto found = known.find(uuid);
        if (found == known.end()) {
            LogError("the repository does not hold an element that is to be deleted");
            return {Result::Conflicted, nullptr};
        }
        if (revision < found->second)
            return {Result::Conflicted, nullptr};
        if (!store::WriteRecord(platform::SystemPath(copy) / uuid, {}, temporary)) {
            LogError("a deletion cannot be written to the working copy");
            return {Result::FailedToConvertRecord, nullptr};
        }
        written[uuid] = {};
    }

    if (!client.ExecuteAdd(Utf8(copy), added, false)) {
        LogError("nothing is sent: the new records cannot be put under version control");
        return {Result::Unknown, -1};
    }
    std::optional<int> revision;
    switch (client.ExecuteCommit(Utf8(copy), true, revision)) {
    case svn::Client::CommitRun::Done: break;
    case svn::Client::CommitRun::Refused: return {Result::Conflicted, nullptr};
    case svn::Client::CommitRun::Failed:
        LogError("the records were not sent: the client's commit failed");
        return {Result::Unknown, -1};
    }
    if (!StoreHoldsRecords(client, copy, written))
        return {Result::Unknown, -1};
    if (revision)
        return {Result::Success, *revision};
    int newest = 0;
    if (!client.CheckRevisionNumber(Utf8(url), newest)) {
        LogError("the records were sent, but the revision they made cannot be learnt");
        return {Result::Unknown, -1};
    }
    return {Result::Success, newest};
}

bool OvuSvnConnector::FetchRecord(const std::wstring& project, ShareDataType type, const std::wstring& element,
                                  int revision, std::string& record, bool& deleted) {
    std::wstring url;
    if (!store::IsElementName(element) || !GetTargetUrl(project, type, url) || !MakeWorkingFolder(m_working))
        return false;
    std::string text;
    if (!MakeClient().ExecuteCat(Utf8(url + L"/" + element), revision, text, store::kMaxRecordBytes))
        return false;
    if (record.empty())
        record = std::move(text); // A record of the largest size is held once.
    else
        record += text;
    deleted = record.empty();
    return true;
}

bool OvuSvnConnector::GetProjectDataTypeCommitLog(const std::wstring& project, ShareDataType type, int revision,
                                                  unsigned int count, std::vector<CommitLog>& logs) {
    std::wstring url;
    return GetTargetUrl(project, type, url) && GetCommitLog(url, revision, count, logs);
}

bool OvuSvnConnector::GetElementCommitLog(const std::wstring& project, ShareDataType type, const std::wstring& element,
                                          int revision, unsigned int count, std::vector<CommitLog>& logs) {
    std::wstring url;
    return store::IsElementName(element) && GetTargetUrl(project, type, url) &&
           GetCommitLog(url + L"/" + element, revision, count, logs);
}

bool OvuSvnConnector::GetCommitLog(const std::wstring& url, int revision, unsigned int count,
                                   std::vector<CommitLog>& logs) {
    if (revision <= 0 || count == 0 || !MakeWorkingFolder(m_working))
        return false;
    std::string text;
    return MakeClient().GetLogXML(Utf8(url), revision, count, text) && ReadLogXml(text, logs);
}

OvuSvnConnector::DiffResult OvuSvnConnector::DiffProjectDataType(const std::wstring& project, ShareDataType type,
                                                                 int newer, int older,
                                                                 std::vector<ElementDiffInfo>& diffs) {
    std::wstring url;
    return GetTargetUrl(project, type, url) ? Diff(url, newer, older, diffs) : OvuSharedDataManager::DiffNotAvailable;
}

OvuSvnConnector::DiffResult OvuSvnConnector::DiffElement(const std::wstring& project, ShareDataType type,
                                                         const std::wstring& element, int newer, int older,
                                                         ElementDiffInfo& diff) {
    std::wstring url;
    if (!store::IsElementName(element) || !GetTargetUrl(project, type, url))
        return OvuSharedDataManager::DiffNotAvailable;
    std::vector<ElementDiffInfo> diffs;
    const DiffResult result = Diff(url + L"/" + element, newer, older, diffs);
    if (!diffs.empty())
        diff = diffs.front();
    return result;
}

OvuSvnConnector::DiffResult OvuSvnConnector::Diff(const std::wstring& url, int newer, int older,
                                                  std::vector<ElementDiffInfo>& diffs) {
    if (newer < older || older < 0)
        return OvuSharedDataManager::DiffNotAvailable;
    if (newer == older)
        return OvuSharedDataManager::DiffNoDifference;
    const std::wstring work = OrvaneBaseEnv::GetWorkFolderPath();
    // Only fails the diff, which changes nothing.
    if (work.empty() || !platform::FoundFolder(work)) {
        LogError("differences need the library's work folder, which cannot be found");
        return OvuSharedDataManager::DiffNotAvailable;
    }
    if (!MakeWorkingFolder(m_working))
        return OvuSharedDataManager::DiffNotAvailable;
    const svn::Client client = MakeClient();
    // The newest revision by its number, so that the sizes looked at and the records copied are of the same one: a
    // peer's commit in between would bring in records that no limit was held to.
    if (newer == svn::kHead && !client.CheckRevisionNumber(Utf8(m_clientRoot), newer)) {
        LogError("the differences cannot be made: the repository's newest revision cannot be learnt");
        return OvuSharedDataManager::DiffNotAvailable;
    }
    if (newer < older)
        return OvuSharedDataManager::DiffNotAvailable;
    if (newer == older)
        return OvuSharedDataManager::DiffNoDifference;
    // The limits hold before anything is copied: the copies of records past them would fill the disk first.
    const std::optional<std::uint64_t> bytes = DifferingBytes(client, Utf8(url), newer, older);
    if (!bytes)
        return OvuSharedDataManager::DiffNotAvailable;
    if (*bytes > kMaxDiffBytes) {
        LogError("the differences hold " + std::to_string(*bytes) + " bytes of records, more than the " +
                 std::to_string(kMaxDiffBytes) + " that one diff hands back; ask for fewer revisions or one element");
        return OvuSharedDataManager::DiffNotAvailable;
    }

    // A name of its own for each call, so that two diffs in one millisecond do not meet.
    const std::wstring folder =
        work + L"/DiffWork_" + std::to_wstring(OrvaneBaseEnv::GetTickCount()) + L"_" + OrvaneBaseEnv::CreateNewUUID();
    if (!platform::MakeFolder(folder)) {
        LogError("the folder for the differences cannot be made in the work folder");
        return OvuSharedDataManager::DiffNotAvailable;
    }
    const FolderRemover remover(folder);
    const platform::SystemPath base(folder);
    const platform::SystemPath script = base / "copy.bat";
    if (!platform::MakeFolder(base / "Newer") || !platform::MakeFolder(base / "Older") ||
        !CreateDiffCopyBatch(script)) {
        LogError("the folders and the copying script for the differences cannot be made");
        return OvuSharedDataManager::DiffNotAvailable;
    }
    if (!client.ExecuteDiff(Utf8(url), newer, older, script.string()))
        return OvuSharedDataManager::DiffNotAvailable;

    std::vector<CopiedRecord> newerCopies;
    std::vector<CopiedRecord> olderCopies;
    if (!ListCopies(base / "Newer", newerCopies) || !ListCopies(base / "Older", olderCopies))
        return OvuSharedDataManager::DiffNotAvailable;
    std::map<std::wstring, const CopiedRecord*> newerByUuid;
    for (const CopiedRecord& copy : newerCopies)
        newerByUuid[copy.uuid] = &copy;
    // Each record is read once, straight into the entry handed back, and only when the entries fit into the limit.
    std::vector<std::pair<const CopiedRecord*, const CopiedRecord*>> pairs;
    std::uint64_t total = 0;
    for (const CopiedRecord& copy : olderCopies) {
        if (const auto found = newerByUuid.find(copy.uuid); found != newerByUuid.end()) {
            pairs.emplace_back(&copy, found->second);
            total += copy.size + found->second->size;
        }
    }
    if (total > kMaxDiffBytes) {
        LogError("the differences hold " + std::to_string(total) + " bytes of records, more than the " +
                 std::to_string(kMaxDiffBytes) + " that one diff hands back; ask for fewer revisions or one element");
        return OvuSharedDataManager::DiffNotAvailable;
    }
    const std::size_t before = diffs.size();
    diffs.reserve(before + pairs.size());
    for (const auto& [olderCopy, newerCopy] : pairs) {
        std::optional<std::string> olderRecord = ReadCopy(*olderCopy);
        std::optional<std::string> newerRecord = ReadCopy(*newerCopy);
        if (!olderRecord || !newerRecord) {
            diffs.erase(diffs.begin() + static_cast<std::ptrdiff_t>(before), diffs.end());
            return OvuSharedDataManager::DiffNotAvailable;
        }
        diffs.emplace_back(olderCopy->uuid, olderCopy->revision, std::move(*olderRecord), newerCopy->revision,
                           std::move(*newerRecord));
    }
    return diffs.size() == before ? OvuSharedDataManager::DiffNoDifference : OvuSharedDataManager::DiffSuccess;
}

} // namespace ovbase
