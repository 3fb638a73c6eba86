#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Narrow text is UTF-8 whatever the locale. Every conversion turns what is not a valid character into U+FFFD.
namespace platform {

std::wstring ToWide(std::string_view utf8);
std::wstring ToWide(std::u16string_view utf16);
std::string ToUtf8(std::wstring_view text);
std::string ToUtf8(std::u16string_view utf16);
std::u16string ToUtf16(std::wstring_view text);
std::u16string ToUtf16(std::string_view utf8);

/// UTF-16LE as stored in files and fed to hashes: two bytes a unit, no byte-order mark.
std::string ToUtf16LeBytes(std::wstring_view text);
std::wstring FromUtf16LeBytes(std::string_view bytes);

/// The longest start of `utf8` that has at most `maxBytes` and does not end inside a character.
std::string_view CutUtf8(std::string_view utf8, std::size_t maxBytes);

/// Case is that of the ASCII letters only.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
bool EqualsIgnoreCase(std::wstring_view a, std::wstring_view b);
std::string ToLower(std::string_view text);
std::wstring ToLower(std::wstring_view text);

/// Without the blanks, tabs and line ends at either end.
std::string_view Trim(std::string_view text);
std::wstring_view Trim(std::wstring_view text);

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);
std::wstring ReplaceAll(std::wstring_view text, std::wstring_view from, std::wstring_view to);

/// The value of one hexadecimal digit, or -1 for any other character.
int HexDigitValue(char c);
/// The bytes of a URL part with each "%XX" escape decoded; a "%" not followed by two hexadecimal digits stays as it is.
std::string PercentDecoded(std::string_view text);

} // namespace platform
