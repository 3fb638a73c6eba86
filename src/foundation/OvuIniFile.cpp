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
#include <cstdint>
#include <mutex>
#include <unordered_set>
#include <utility>

namespace ovbase {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kBlanks = " \t\n\v\f\r";
constexpr std::string_view kBlanksAndEquals = " \t\n\v\f\r=";
constexpr std::string_view kLineBreaks = "\r\n";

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

bool IsBlank(std::string_view line) {
    return SkipAny(line, kBlanks).empty();
}

/// The name in a section line, up to its first "]"; none when it has no "]".
std::optional<std::string_view> HeaderName(std::string_view line) {
    const std::string_view header = SkipAny(line, kBlanks).substr(1);
    const std::size_t end = header.find(']');
    return end == std::string_view::npos ? std::nullopt : std::optional(header.substr(0, end));
}

std::uint32_t NameHash(std::string_view name) {
    std::uint32_t hash = 2166136261u;
    for (const char c : name) {
        hash ^= static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        hash *= 16777619u;
    }
    return hash;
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
    // A name with "]" never ends at a header's first "]", which the index keys on.
    if (m_sections && section.find(']') == std::string_view::npos)
        return FindIndexed(section, key);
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

std::optional<std::string> OvuIniFile::FindIndexed(std::string_view section, std::string_view key) const {
    for (const std::size_t span : SpansOf(section)) {
        const Sections::Span& lines = m_sections->spans[span];
        for (std::size_t start = lines.header; start < lines.end;) {
            if (start >= m_sections->firstTooLong)
                return std::nullopt;
            const std::string_view line = *LineRange::Iterator(m_text, start);
            if (const auto value = EntryValue(line, key); value && !value->empty())
                return std::string(Unquote(FirstCharacters(*value, kMaxValueLength)));
            start += line.size();
        }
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
    if (!m_sections)
        IndexSections();

    // Every entry of the key is replaced: a reader would pass over an emptied one and take the next.
    struct Entry {
        std::size_t span;
        std::size_t start;
        std::size_t length; ///< Without its line end, which stays.
    };
    std::vector<Entry> entries;
    const std::vector<std::size_t> spans = SpansOf(section);
    for (const std::size_t span : spans) {
        for (std::size_t start = m_sections->spans[span].header; start < m_sections->spans[span].end;) {
            const std::string_view line = *LineRange::Iterator(m_text, start);
            if (EntryValue(line, key))
                entries.push_back({span, start, DropTrailing(line, kLineBreaks).size()});
            start += line.size();
        }
    }
    // From the last, so that the offsets of the others stay.
    for (auto entryLine = entries.rbegin(); entryLine != entries.rend(); ++entryLine)
        Edit(entryLine->span, entryLine->start, entryLine->length, entry);
    if (!entries.empty())
        return true;

    const std::size_t span = spans.empty() ? AppendSection(section) : spans.back();
    Edit(span, m_sections->spans[span].end, 0, entry);
    return true;
}

std::size_t OvuIniFile::AppendSection(std::string_view section) {
    Sections& sections = *m_sections;
    const std::string_view lineEnd = LineEnd();
    // The last line may still lack its line end, which then becomes part of it.
    const std::size_t offset = m_text.size();
    const std::string_view before = offset > 0 && m_text.back() != '\n' ? lineEnd : std::string_view();
    if (!sections.spans.empty() && sections.spans.back().end == offset)
        sections.spans.back().end += before.size();
    m_text.append(before).append("[").append(section).append("]").append(lineEnd);
    if (sections.firstLineEnd == Sections::kNone)
        sections.firstLineEnd = m_text.find('\n');

    const std::size_t span = sections.spans.size();
    sections.spans.push_back({offset + before.size(), m_text.size()});
    sections.appended.emplace(NameHash(section), span);
    return span;
}

void OvuIniFile::IndexSections() {
    // Assigned rather than emplaced: clang takes a nested struct with member initialisers for one that cannot be
    // default-constructed inside its enclosing class.
    m_sections = Sections{};
    Sections& sections = *m_sections;
    sections.firstLineEnd = m_text.find('\n');
    std::size_t headers = 0;
    for (const std::string_view line : Lines())
        headers += IsSectionLine(line);
    sections.spans.reserve(headers);
    sections.indexed.reserve(headers);

    std::size_t current = Sections::kNone;
    for (std::size_t start = 0; start < m_text.size();) {
        const std::string_view line = *LineRange::Iterator(m_text, start);
        const std::size_t next = start + line.size();
        if (sections.firstTooLong == Sections::kNone && IsTooLong(line))
            sections.firstTooLong = start;
        if (IsSectionLine(line)) {
            current = Sections::kNone;
            if (const std::optional<std::string_view> name = HeaderName(line)) {
                current = sections.spans.size();
                sections.spans.push_back({start, next});
                if (current <= UINT32_MAX)
                    sections.indexed.emplace_back(NameHash(*name), static_cast<std::uint32_t>(current));
                else
                    sections.appended.emplace(NameHash(*name), current);
            }
        } else if (current != Sections::kNone && !IsBlank(line)) {
            sections.spans[current].end = next;
        }
        start = next;
    }
    std::ranges::sort(sections.indexed);
}

std::vector<std::size_t> OvuIniFile::SpansOf(std::string_view section) const {
    const std::uint32_t hash = NameHash(section);
    std::vector<std::size_t> candidates;
    const auto indexed =
        std::ranges::equal_range(m_sections->indexed, hash, {}, [](const auto& entry) { return entry.first; });
    for (const auto& entry : indexed)
        candidates.push_back(entry.second);
    const auto [first, last] = m_sections->appended.equal_range(hash);
    for (auto appended = first; appended != last; ++appended)
        candidates.push_back(appended->second);
    std::ranges::sort(candidates);

    std::vector<std::size_t> spans;
    for (const std::size_t span : candidates) {
        const std::optional<std::string_view> name =
            HeaderName(*LineRange::Iterator(m_text, m_sections->spans[span].header));
        if (name && platform::EqualsIgnoreCase(*name, section))
            spans.push_back(span);
    }
    return spans;
}

void OvuIniFile::Edit(std::size_t span, std::size_t offset, std::size_t erase, std::string_view insert) {
    std::string inserted(insert);
    if (erase == 0) {
        // A new line, after the line that ends at `offset`, which may still lack its line end.
        const std::string_view lineEnd = LineEnd();
        inserted.append(lineEnd);
        if (offset > 0 && m_text[offset - 1] != '\n')
            inserted.insert(0, lineEnd);
    }
    m_text.replace(offset, erase, inserted);
    if (!m_sections)
        return;
    Sections& sections = *m_sections;
    // Unsigned, so that a shorter line moves what follows back.
    const auto moved = [&](std::size_t at) { return at - erase + inserted.size(); };

    if (sections.firstTooLong == offset && erase > 0) {
        // The line that ended every lookup is gone; a later one may end them now.
        m_sections.reset();
        return;
    }
    if (sections.firstTooLong != Sections::kNone && sections.firstTooLong >= offset)
        sections.firstTooLong = moved(sections.firstTooLong);
    if (sections.firstLineEnd == Sections::kNone || sections.firstLineEnd >= offset)
        sections.firstLineEnd = m_text.find('\n');
    // The line before a span that starts here is its own, with the line end that it may just have got.
    for (std::size_t later = span + 1; later < sections.spans.size(); ++later) {
        sections.spans[later].header = moved(sections.spans[later].header);
        sections.spans[later].end = moved(sections.spans[later].end);
    }
    sections.spans[span].end = erase == 0 ? offset + inserted.size() : moved(sections.spans[span].end);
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
    const std::size_t end = m_sections ? m_sections->firstLineEnd : m_text.find('\n');
    return end != std::string::npos && end > 0 && m_text[end - 1] == '\r' ? "\r\n" : "\n";
}

void OvuIniFile::KeepLines(const std::function<bool(std::string_view line)>& keep) {
    m_sections.reset();
    std::string kept;
    for (const std::string_view line : Lines()) {
        if (keep(line))
            kept.append(line);
    }
    m_text = std::move(kept);
}

} // namespace ovbase
