#include "ovbase/foundation/OvuIniFile.h"

#include "foundation/SettingValue.h"
#include "ovbase/foundation/OvuLog.h"
#include "platform/File.h"
#include "platform/FileHints.h"
#include "platform/Text.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

namespace ovbase {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kBlanks = " \t\n\v\f\r";
constexpr std::string_view kBlanksAndEquals = " \t\n\v\f\r=";
constexpr std::string_view kLineBreaks = "\r\n";
constexpr std::uint64_t kMaxFileBytes = 64 << 20;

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

/// What an update starts from: the file as it is, or nothing when the system says that there is no such file. A file
/// that could not be read gives no result, since writing back what little is known would lose the rest.
std::optional<OvuIniFile> ReadForUpdate(const std::wstring& path) {
    const platform::Reading reading = platform::ReadWholeFile(path, kMaxFileBytes);
    if (reading.bytes)
        return OvuIniFile(*reading.bytes);
    if (reading.Absent())
        return OvuIniFile();
    LogWarning("cannot update " + platform::ToUtf8(path) +
               ", since it cannot be read: " + platform::ErrorText(reading.error));
    return std::nullopt;
}

} // namespace

OvuIniFile::OvuIniFile(std::string_view text) : m_hasByteOrderMark(text.starts_with(kByteOrderMark)) {
    if (m_hasByteOrderMark)
        text.remove_prefix(kByteOrderMark.size());
    while (!text.empty()) {
        const std::size_t length = std::min(text.find('\n'), text.size() - 1) + 1;
        m_lines.emplace_back(text.substr(0, length));
        text.remove_prefix(length);
    }
}

std::optional<OvuIniFile> OvuIniFile::Read(const std::wstring& path) {
    // Empty for a file that is not there and for one that cannot be read alike, which is enough where defaults stand
    // in; an update reads through ReadForUpdate, which tells the two apart.
    const std::optional<std::string> text = platform::ReadIfReadable(path, kMaxFileBytes);
    return text ? std::optional(OvuIniFile(*text)) : std::nullopt;
}

bool OvuIniFile::Update(const std::wstring& path, const std::function<bool(OvuIniFile&)>& edit) {
    static std::mutex mutex;
    const std::lock_guard lock(mutex);

    if (path.empty())
        return false;
    std::optional<OvuIniFile> content = ReadForUpdate(path);
    if (!content || !edit(*content))
        return false;
    if (const platform::SystemPath folder = platform::SystemPath(path).Folder(); folder.string().starts_with('/'))
        platform::MakeFolders(folder);
    return platform::ReplaceFile(path, content->Text());
}

std::optional<std::string> OvuIniFile::FindText(std::string_view section, std::string_view key) const {
    SectionTracker tracker(section);
    for (const std::string& line : m_lines) {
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
    bool replaced = false;
    std::size_t sectionEnd = 0;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        std::string& line = m_lines[i];
        if (!tracker.Takes(line) || SkipAny(line, kBlanks).empty())
            continue;
        sectionEnd = i + 1;
        if (EntryValue(line, key)) {
            line.replace(0, DropTrailing(line, kLineBreaks).size(), entry);
            replaced = true;
        }
    }
    if (replaced)
        return true;

    if (sectionEnd == 0) {
        InsertLine(m_lines.size(), "[" + std::string(section) + "]");
        sectionEnd = m_lines.size();
    }
    InsertLine(sectionEnd, entry);
    return true;
}

bool OvuIniFile::SetInt(std::string_view section, std::string_view key, long long value) {
    return SetText(section, key, std::to_string(value));
}

void OvuIniFile::RemoveSection(std::string_view section) {
    SectionTracker tracker(section);
    std::vector<std::string> kept;
    for (std::string& line : m_lines) {
        if (!tracker.Takes(line))
            kept.push_back(std::move(line));
    }
    m_lines = std::move(kept);
}

void OvuIniFile::RemoveSections(const std::vector<std::string>& sections) {
    std::unordered_set<std::string> names;
    for (const std::string& section : sections)
        names.insert(platform::ToLower(section));
    // A header names its section by the text up to its first "]".
    std::vector<std::string> kept;
    bool inside = false;
    for (std::string& line : m_lines) {
        if (IsSectionLine(line)) {
            const std::string_view header = SkipAny(line, kBlanks);
            const std::size_t end = header.find(']');
            inside = end != std::string_view::npos && names.contains(platform::ToLower(header.substr(1, end - 1)));
        }
        if (!inside)
            kept.push_back(std::move(line));
    }
    m_lines = std::move(kept);
}

std::string OvuIniFile::Text() const {
    std::string text(m_hasByteOrderMark ? kByteOrderMark : "");
    for (const std::string& line : m_lines)
        text += line;
    return text;
}

std::string_view OvuIniFile::LineEnd() const {
    return !m_lines.empty() && m_lines.front().ends_with("\r\n") ? "\r\n" : "\n";
}

void OvuIniFile::InsertLine(std::size_t index, std::string_view line) {
    const std::string_view lineEnd = LineEnd();
    if (index > 0 && !m_lines[index - 1].ends_with('\n'))
        m_lines[index - 1] += lineEnd;
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(index), std::string(line).append(lineEnd));
}

} // namespace ovbase
