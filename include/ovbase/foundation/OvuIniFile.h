#pragma once

#include "ovbase/foundation/Export.h"

#include <cstddef>
#include <functional>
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

    OvuIniFile() = default;
    explicit OvuIniFile(std::string_view text);

    /// Nothing when the file cannot be read.
    static std::optional<OvuIniFile> Read(const std::wstring& path);

    /// Reads the file, lets `edit` change it and puts the result in its place in one atomic step, making the file and
    /// its folder when they are missing. False, with the file untouched, when `edit` gives false or anything fails.
    /// The threads of a process take turns, so `edit` must not call Update.
    static bool Update(const std::wstring& path, const std::function<bool(OvuIniFile&)>& edit);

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
    const std::vector<std::string>& Lines() const { return m_lines; }
    std::string Text() const;

private:
    std::string_view LineEnd() const;
    void InsertLine(std::size_t index, std::string_view line);

    bool m_hasByteOrderMark = false;
    std::vector<std::string> m_lines;
};

} // namespace ovbase
