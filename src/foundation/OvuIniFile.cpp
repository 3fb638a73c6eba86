#include "ovbase/foundation/OvuIniFile.h"

#include "foundation/SettingValue.h"
#include "ovbase/foundation/OvuLog.h"
#include "platform/File.h"
#include "platform/FileHints.h"
#include "platform/FileLock.h"
#include "platform/Text.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <unordered_set>

namespace ovbase {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kBlanks = " \t\n\v\f\r";
constexpr std::string_view kBlanksAndEquals = " \t\n\v\f\r=";
constexpr std::string_view kLineBreaks = "\r\n";
constexpr std::uint64_t kMaxFileBytes = OvuIniFile::kMaxFileBytes;

std::string_view SkipAny(std::string_view text, std::string_view characters) {
    return text.substr(std::min(text.find_first_not_of(characters), text.size()));
}

std::string_view DropTrailing(std::string_view text, std::string_view characters) {
    return text.substr(0, text.find_last_not_of(characters) + 1);
}

std::string_view FirstCharacters(std::string_view utf8, std::size_t count) {
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const bool startsCharacter = (utf8[i] & 0xC0) != 0x80;
        if (startsCharacter && count-- == 0)
            return utf8.substr(0, i);
    }
    return utf8;
}

bool IsTooLong(std::string_view line) {
    const std::string_view text = DropTrailing(line, kLineBreaks);
    return text.size() > OvuIniFile::kMaxLineLength && FirstCharacters(text, OvuIniFile::kMaxLineLength) != text;
}

/// What follows `start`, when the text begins with it.
std::optional<std::string_view> After(std::string_view text, std::string_view start) {
    if (!platform::EqualsIgnoreCase(text.substr(0, start.size()), start))
        return std::nullopt;
    return text.substr(start.size());
}

bool IsSectionLine(std::string_view line) {
    return SkipAny(line, kBlanks).starts_with('[');
}

/// Follows the section lines of a text from its top.
class SectionTracker {
public:
    explicit SectionTracker(std::string_view section) : m_header("[" + std::string(section) + "]") {}

    /// Whether `line`, the next one, belongs to the section. Its header does.
    bool Takes(std::string_view line) {
        if (IsSectionLine(line))
            m_inside = After(SkipAny(line, kBlanks), m_header).has_value();
        return m_inside;
    }

private:
    std::string m_header;
    bool m_inside = false;
};

/// The value, perhaps empty, when the line is an entry of the key.
std::optional<std::string_view> EntryValue(std::string_view line, std::string_view key) {
    const auto rest = After(line, key);
    if (!rest || IsSectionLine(line) || !SkipAny(*rest, kBlanks).starts_with('='))
        return std::nullopt;
    return DropTrailing(SkipAny(*rest, kBlanksAndEquals), kBlanks);
}

std::string_view Unquote(std::string_view value) {
    const bool quoted = value.size() >= 2 && value.front() == value.back() && (value[0] == '"' || value[0] == '\'');
    return quoted ? value.substr(1, value.size() - 2) : value;
}

bool IsWritableName(std::string_view name, std::string_view forbidden) {
    return !name.empty() && name.find_first_of(kLineBreaks) == std::string_view::npos &&
           name.find_first_of(forbidden) == std::string_view::npos && !IsTooLong("[" + std::string(name) + "]");
}

std::string MakeEntry(std::string_view key, std::string_view value) {
    std::string entry = std::string(key) + '=' + platform::ReplaceAll(value, "\r\n", " ");
    std::ranges::replace_if(
        entry, [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return std::string(FirstCharacters(entry, OvuIniFile::kMaxLineLength));
}

/// What an update starts from: the file as it is, or nothing when the system says that there is no such file and
/// `makeMissing` allows it. A file that could not be read gives no result, since writing back what little is known
/// would lose the rest.
std::optional<OvuIniFile> ReadForUpdate(const std::wstring& path, bool makeMissing, std::uint64_t maxBytes) {
    platform::Reading reading = platform::ReadWholeFile(path, maxBytes);
    if (reading.bytes)
        return OvuIniFile(std::move(*reading.bytes));
    if (reading.Absent()) {
        if (makeMissing)
            return OvuIniFile();
        return std::nullopt;
    }
    LogWarning("cannot update " + platform::ToUtf8(path) +
               ", since it cannot be read: " + platform::ErrorText(reading.error));
    return std::nullopt;
}

/// How long an update waits for that of another process: each holds the file for one read and one write of a small
/// file, so a wait this long means a writer that hangs.
constexpr auto kUpdatePatience = std::chrono::seconds(10);

/// Takes the lock beside `path` that the updates of the file take in turn. False, logged, when it cannot.
bool TakeTurn(platform::FileLock& turn, const platform::SystemPath& path) {
    if (platform::TakeTurnAt(turn, path, kUpdatePatience))
        return true;
    LogWarning("cannot update " + path.string() + ": cannot lock " + platform::TurnLockOf(path).string() + ": " +
               platform::ErrorText(errno));
    return false;
}

/// Reads, edits and replaces the file while no other update of it runs, in this process or another.
bool UpdateInTurn(const std::wstring& path, const std::function<bool(OvuIniFile&)>& edit, bool makeMissing,
                  std::uint64_t maxBytes) {
    static std::mutex mutex;
    const std::lock_guard lock(mutex);

    if (path.empty())
        return false;
    const platform::SystemPath file(path);
    if (makeMissing) {
        // The lock lies beside the file, so the folder comes first.
        if (const platform::SystemPath folder = file.Folder(); folder.string().starts_with('/'))
            platform::MakeFolders(folder);
    } else {
        // Not even a lock file is made beside a file that is not there.
        const platform::LookUp look = platform::Look(file);
        if (look.Unknown())
            LogWarning("cannot update " + file.string() + ": cannot look at it: " + platform::ErrorText(look.error));
        if (!look.There())
            return false;
    }
    platform::FileLock turn;
    if (!TakeTurn(turn, file))
        return false;
    std::optional<OvuIniFile> content = ReadForUpdate(path, makeMissing, maxBytes);
    return content && edit(*content) && platform::ReplaceFile(path, content->Text());
}

} // namespace

std::string_view OvuIniFile::LineRange::Iterator::operator*() const {
    const std::size_t end = m_text.find('\n', m_start);
    return m_text.substr(m_start, end == std::string_view::npos ? std::string_view::npos : end + 1 - m_start);
}

OvuIniFile::LineRange::Iterator& OvuIniFile::LineRange::Iterator::operator++() {
    const std::size_t end = m_text.find('\n', m_start);
    m_start = end == std::string_view::npos ? m_text.size() : end + 1;
    return *this;
}

OvuIniFile::OvuIniFile(std::string_view text) : m_hasByteOrderMark(text.starts_with(kByteOrderMark)) {
    if (m_hasByteOrderMark)
        text.remove_prefix(kByteOrderMark.size());
    m_text = text;
}

OvuIniFile::OvuIniFile(std::string&& text)
    : m_hasByteOrderMark(text.starts_with(kByteOrderMark)), m_text(std::move(text)) {
    if (m_hasByteOrderMark)
        m_text.erase(0, kByteOrderMark.size());
}

std::optional<OvuIniFile> OvuIniFile::Read(const std::wstring& path, std::uint64_t maxBytes) {
    // Empty for a file that is not there and for one that cannot be read alike, which is enough where defaults stand
    // in; an update reads through ReadForUpdate, which tells the two apart.
    platform::Reading reading = platform::ReadWholeFile(path, maxBytes);
    if (reading.error == EFBIG)
        LogWarning("does not read " + platform::ToUtf8(path) + ", which is larger than " + std::to_string(maxBytes) +
                   " bytes");
    return reading.bytes ? std::optional(OvuIniFile(std::move(*reading.bytes))) : std::nullopt;
}

bool OvuIniFile::Update(const std::wstring& path, const std::function<bool(OvuIniFile&)>& edit) {
    return UpdateInTurn(path, edit, true, kMaxFileBytes);
}

bool OvuIniFile::UpdateExisting(const std::wstring& path, const std::function<bool(OvuIniFile&)>& edit,
                                std::uint64_t maxBytes) {
    return UpdateInTurn(path, edit, false, maxBytes);
}

std::optional<std::string> OvuIniFile::FindText(std::string_view section, std::string_view key) const {
    SectionTracker tracker(section);
    for (const std::string_view line : Lines()) {
        if (IsTooLong(line))
            break;
        if (!tracker.Takes(line))
            continue;
        if (const auto value = EntryValue(line, key); value && !value->empty())
            return std::string(Unquote(FirstCharacters(*value, kMaxValueLength)));
    }
    return std::nullopt;
}

std::string OvuIniFile::GetText(std::string_view section, std::string_view key) const {
    return FindText(section, key).value_or("");
}

std::optional<double> OvuIniFile::GetDouble(std::string_view section, std::string_view key) const {
    return ParseSettingDouble(GetText(section, key));
}

std::optional<int> OvuIniFile::GetInt(std::string_view section, std::string_view key) const {
    const std::string text = GetText(section, key);
    if (const std::optional<bool> word = ParseSettingBool(text))
        return *word ? 1 : 0;
    return ParseSettingInt(text);
}

bool OvuIniFile::SetText(std::string_view section, std::string_view key, std::string_view value) {
    if (!IsWritableName(section, "]") || !IsWritableName(key, "=") || IsSectionLine(key))
        return false;
    const std::string entry = MakeEntry(key, value);

    // Every entry of the key is replaced: a reader would pass over an emptied one and take the next.
    SectionTracker tracker(section);
    std::string edited;
    bool replaced = false;
    std::size_t sectionEnd = 0; // Byte offset behind the section's last line that is not blank.
    std::size_t copied = 0;     // Bytes of the text already in `edited`.
    for (std::size_t start = 0; start < m_text.size();) {
        const std::string_view line = *LineRange::Iterator(m_text, start);
        const std::size_t next = start + line.size();
        if (tracker.Takes(line) && !SkipAny(line, kBlanks).empty()) {
            sectionEnd = next;
            if (EntryValue(line, key)) {
                edited.append(m_text, copied, start - copied).append(entry);
                copied = start + DropTrailing(line, kLineBreaks).size();
                replaced = true;
            }
        }
        start = next;
    }
    if (replaced) {
        m_text = edited.append(m_text, copied);
        return true;
    }

    if (sectionEnd == 0) {
        InsertLine(m_text.size(), "[" + std::string(section) + "]");
        sectionEnd = m_text.size();
    }
    InsertLine(sectionEnd, entry);
    return true;
}

bool OvuIniFile::SetInt(std::string_view section, std::string_view key, long long value) {
    return SetText(section, key, std::to_string(value));
}

void OvuIniFile::RemoveSection(std::string_view section) {
    SectionTracker tracker(section);
    KeepLines([&](std::string_view line) { return !tracker.Takes(line); });
}

void OvuIniFile::RemoveSections(const std::vector<std::string>& sections) {
    std::unordered_set<std::string> names;
    for (const std::string& section : sections)
        names.insert(platform::ToLower(section));
    // A header names its section by the text up to its first "]".
    bool inside = false;
    KeepLines([&](std::string_view line) {
        if (IsSectionLine(line)) {
            const std::string_view header = SkipAny(line, kBlanks);
            const std::size_t end = header.find(']');
            inside = end != std::string_view::npos && names.contains(platform::ToLower(header.substr(1, end - 1)));
        }
        return !inside;
    });
}

std::string OvuIniFile::Text() const {
    return std::string(m_hasByteOrderMark ? kByteOrderMark : "").append(m_text);
}

std::string_view OvuIniFile::LineEnd() const {
    return (*Lines().begin()).ends_with("\r\n") ? "\r\n" : "\n";
}

void OvuIniFile::InsertLine(std::size_t offset, std::string_view line) {
    const std::string_view lineEnd = LineEnd();
    std::string inserted(line);
    inserted.append(lineEnd);
    if (offset > 0 && m_text[offset - 1] != '\n')
        inserted.insert(0, lineEnd);
    m_text.insert(offset, inserted);
}

void OvuIniFile::KeepLines(const std::function<bool(std::string_view line)>& keep) {
    std::string kept;
    for (const std::string_view line : Lines()) {
        if (keep(line))
            kept.append(line);
    }
    m_text = std::move(kept);
}

} // namespace ovbase
