#pragma once

#include "ovbase/foundation/Export.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovbase {

/// The UTF-8 text of an INI file, edited in place: comments, order and line ends stay as they are.
///
/// Sections and keys compare without ASCII case. A section may occur several times. A key starts in the first column.
class OVBASE_API OvuIniFile {
public:
    /// In characters. A longer line ends every lookup; a longer value is cut when it is read.
    static constexpr std::size_t kMaxLineLength = 1293;
    static constexpr std::size_t kMaxValueLength = 1023;

    /// The most bytes that Read takes unless told otherwise, for files that hold a section for each of many objects.
    static constexpr std::uint64_t kMaxFileBytes = std::uint64_t{64} << 20;
    /// For a file of settings: thousands of keys of the longest values still fit.
    static constexpr std::uint64_t kMaxSettingsFileBytes = std::uint64_t{4} << 20;

    /// The lines of the text, each a view of it with its line end. Valid until the text changes.
    class LineRange {
    public:
        class Iterator {
        public:
            using iterator_concept = std::forward_iterator_tag;
            using iterator_category = std::forward_iterator_tag;
            using value_type = std::string_view;
            using difference_type = std::ptrdiff_t;

            Iterator() = default;
            Iterator(std::string_view text, std::size_t start) : m_text(text), m_start(start) {}
            std::string_view operator*() const;
            Iterator& operator++();
            Iterator operator++(int) {
                Iterator before = *this;
                ++*this;
                return before;
            }
            bool operator==(const Iterator& other) const { return m_start == other.m_start; }

        private:
            std::string_view m_text;
            std::size_t m_start = 0;
        };

        explicit LineRange(std::string_view text) : m_text(text) {}
        Iterator begin() const { return {m_text, 0}; }
        Iterator end() const { return {m_text, m_text.size()}; }

    private:
        std::string_view m_text;
    };

    OvuIniFile() = default;
    explicit OvuIniFile(std::string_view text);
    explicit OvuIniFile(const char* text) : OvuIniFile(std::string_view(text)) {}
    /// Takes the text without a copy.
    explicit OvuIniFile(std::string&& text);

    /// Nothing when the file cannot be read, or is longer than `maxBytes`, which is logged. The text is held once, as
    /// it is in the file.
    static std::optional<OvuIniFile> Read(const std::wstring& path, std::uint64_t maxBytes = kMaxFileBytes);

    /// Reads the file, lets `edit` change it and puts the result in its place in one atomic step, making the file and
    /// its folder when they are missing. False, with the file untouched, when `edit` gives false or anything fails.
    /// Updates of one file take turns, those of other processes too, through a hidden lock file beside it that lasts
    /// while one waits or works; so `edit` must not call Update.
    static bool Update(const std::wstring& path, const std::function<bool(OvuIniFile&)>& edit);
    /// The same for a file that must be there already and hold at most `maxBytes`: false for one that is not (a look
    /// or read that fails is logged), which it neither makes nor reads.
    static bool UpdateExisting(const std::wstring& path, const std::function<bool(OvuIniFile&)>& edit,
                               std::uint64_t maxBytes);

    /// The first value of the key that is not blank, without surrounding blanks and one pair of quotes.
    std::optional<std::string> FindText(std::string_view section, std::string_view key) const;
    /// The same, but empty when there is none.
    std::string GetText(std::string_view section, std::string_view key) const;

    /// The number that the value starts with ("2.5mm" is 2.5). For GetInt a boolean word counts as 1 or 0.
    std::optional<double> GetDouble(std::string_view section, std::string_view key) const;
    std::optional<int> GetInt(std::string_view section, std::string_view key) const;

    /// Replaces the key's value, or appends the key to its section, or the section to the file. So that a value can
    /// neither forge nor hide other keys, its line breaks become blanks and it is cut to fit on a line.
    /// False for a name that is empty or could not be read back.
    bool SetText(std::string_view section, std::string_view key, std::string_view value);
    bool SetInt(std::string_view section, std::string_view key, long long value);

    /// Removes every occurrence with all its lines.
    void RemoveSection(std::string_view section);
    /// Does the same for each of the sections, in one pass however many there are. No name may hold "]", as none that
    /// SetText writes does.
    void RemoveSections(const std::vector<std::string>& sections);

    /// Each with its line end, for readers that have rules of their own.
    LineRange Lines() const { return LineRange(m_text); }
    std::string Text() const;

private:
    std::string_view LineEnd() const;
    /// Puts `line` and a line end at byte `offset` of the text, which starts a line or is its end.
    void InsertLine(std::size_t offset, std::string_view line);
    /// Keeps the lines for which `keep` is true.
    void KeepLines(const std::function<bool(std::string_view line)>& keep);

    bool m_hasByteOrderMark = false;
    /// One string for the whole text: a line of its own would cost a string's size even when it is blank.
    std::string m_text;
};

} // namespace ovbase
