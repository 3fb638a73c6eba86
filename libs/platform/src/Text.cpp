/*
 * Converts text between UTF-8, UTF-16 and wide strings, and offers helpers for trimming,
 * replacing, comparing and percent decoding. Each conversion runs through Convert, which pairs the
 * Decode for the input's view type with the Encode for the output's string type, one character at
 * a time. Malformed input does not fail: Decode turns it into U+FFFD, so Encode meets only real
 * characters. The functions that return a view point into the caller's text, which must outlive
 * the result.
 */
#include "platform/Text.h"

#include <algorithm>

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Surrogates are left out because they only have a meaning as halves of a UTF-16 pair.
bool IsCharacter(char32_t c) {
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

bool IsContinuation(char byte) {
    return (byte & 0xC0) == 0x80;
}

// Each Decode reads the character at `at` and moves past it.

char32_t Decode(std::string_view text, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at++]);
    if (lead < 0x80)
        return lead;
    // Refuses stray continuation bytes, 0xC0 and 0xC1, which could only begin overlong forms, and
    // leads beyond U+10FFFF. One byte is already consumed, so the loop in Convert still advances.
    if (lead < 0xC2 || lead > 0xF4)
        return kReplacement;

    const int following = lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    // The mask keeps the payload bits of the lead. For E2 82 AC, c goes from 0x2 to 0x82 to
    // 0x20AC.
    char32_t c = lead & (0x3F >> following);
    for (int i = 0; i < following; ++i) {
        // The byte that breaks the sequence is not consumed, so it is read next as a lead: C3 41
        // gives U+FFFD and then 'A'.
        if (at == text.size() || !IsContinuation(text[at]))
            return kReplacement;
        c = c << 6 | (text[at++] & 0x3F);
    }
    // Catches overlong forms: E0 80 80 has two following bytes but yields 0, which is below 0x800.
    constexpr char32_t kSmallestOfLength[] = {0, 0x80, 0x800, 0x10000};
    return c >= kSmallestOfLength[following] && IsCharacter(c) ? c : kReplacement;
}

char32_t Decode(std::u16string_view text, std::size_t& at) {
    const char32_t unit = text[at++];
    // A high half without a low half after it falls through to the replacement, and the unit after
    // it stays unread.
    if ((unit & 0xFC00) == 0xD800 && at < text.size() && (text[at] & 0xFC00) == 0xDC00)
        return 0x10000 + ((unit & 0x3FF) << 10 | (text[at++] & 0x3FF));
    return IsCharacter(unit) ? unit : kReplacement;
}

char32_t Decode(std::wstring_view text, std::size_t& at) {
    // A wide unit is a whole character here, since wchar_t has 32 bits on Linux.
    const auto c = static_cast<char32_t>(text[at++]);
    return IsCharacter(c) ? c : kReplacement;
}

void Encode(char32_t c, std::string& out) {
    const int following = c < 0x80 ? 0 : c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
    constexpr char32_t kLeadMark[] = {0, 0xC0, 0xE0, 0xF0};
    // The shift binds tighter than the bar. U+20AC has two following bytes, so this writes E0 | 2
    // = E2, and the loop adds 82 and AC.
    out += static_cast<char>(kLeadMark[following] | c >> 6 * following);
    for (int i = following - 1; i >= 0; --i)
        out += static_cast<char>(0x80 | (c >> 6 * i & 0x3F));
}

void Encode(char32_t c, std::u16string& out) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
        return;
    }
    // U+1F600 becomes D83D DE00. The low half needs no subtraction, because the low ten bits of
    // 0x10000 are zero.
    out += static_cast<char16_t>(0xD800 | (c - 0x10000) >> 10);
    out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
}

void Encode(char32_t c, std::wstring& out) {
    out += static_cast<wchar_t>(c);
}

template <class String, class View>
String Convert(View text) {
    String out;
    // Only a first guess: UTF-8 output can need more bytes than the input has units, and the
    // string then grows.
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();)
        Encode(Decode(text, at), out);
    return out;
}

constexpr auto kLower = [](auto c) { return c >= 'A' && c <= 'Z' ? static_cast<decltype(c)>(c - 'A' + 'a') : c; };

template <class Char>
std::basic_string<Char> Lowered(std::basic_string_view<Char> text) {
    std::basic_string<Char> out(text);
    std::ranges::transform(out, out.begin(), kLower);
    return out;
}

template <class View>
View Trimmed(View text, const typename View::value_type* blanks) {
    const std::size_t first = text.find_first_not_of(blanks);
    // Text made of blanks alone gives an empty view, as there is no first position to count from.
    return first == View::npos ? View() : text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

template <class View>
auto Replaced(View text, View from, View to) {
    std::basic_string<typename View::value_type> out;
    // An empty `from` would match at once without shortening the text and loop forever, so it
    // leaves the text unchanged. Inserted text is not searched again: replacing "aa" by "b" in
    // "aaa" gives "ba".
    for (std::size_t at; !from.empty() && (at = text.find(from)) != View::npos; text.remove_prefix(at + from.size()))
        out.append(text.substr(0, at)).append(to);
    return out.append(text);
}

} // namespace

std::wstring ToWide(std::string_view utf8) {
    return Convert<std::wstring>(utf8);
}

std::wstring ToWide(std::u16string_view utf16) {
    return Convert<std::wstring>(utf16);
}

std::string ToUtf8(std::wstring_view text) {
    return Convert<std::string>(text);
}

std::string ToUtf8(std::u16string_view utf16) {
    return Convert<std::string>(utf16);
}

std::u16string ToUtf16(std::wstring_view text) {
    return Convert<std::u16string>(text);
}

std::u16string ToUtf16(std::string_view utf8) {
    return Convert<std::u16string>(utf8);
}

std::string ToUtf16LeBytes(std::wstring_view text) {
    const std::u16string units = ToUtf16(text);
    // The explicit length keeps zero bytes, which each ASCII character has. The bytes are in the
    // machine's own order, so this relies on a little-endian processor.
    return {reinterpret_cast<const char*>(units.data()), units.size() * sizeof(char16_t)};
}

std::wstring FromUtf16LeBytes(std::string_view bytes) {
    // An odd last byte is dropped: five bytes give two units. Copying also spares the input from
    // having to be aligned for char16_t.
    std::u16string units(bytes.size() / sizeof(char16_t), u'\0');
    bytes.copy(reinterpret_cast<char*>(units.data()), units.size() * sizeof(char16_t));
    return ToWide(units);
}

std::string_view CutUtf8(std::string_view utf8, std::size_t maxBytes) {
    std::size_t end = std::min(maxBytes, utf8.size());
    // Steps back until the cut falls before the start of a character: a three-byte character cut
    // at 2 yields nothing. When the whole text fits, the size test keeps the loop from reading
    // past the end.
    while (end > 0 && end < utf8.size() && IsContinuation(utf8[end]))
        --end;
    return utf8.substr(0, end);
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, {}, kLower, kLower);
}

bool EqualsIgnoreCase(std::wstring_view a, std::wstring_view b) {
    return std::ranges::equal(a, b, {}, kLower, kLower);
}

std::string ToLower(std::string_view text) {
    return Lowered(text);
}

std::wstring ToLower(std::wstring_view text) {
    return Lowered(text);
}

std::string_view Trim(std::string_view text) {
    return Trimmed(text, " \t\r\n");
}

std::wstring_view Trim(std::wstring_view text) {
    return Trimmed(text, L" \t\r\n");
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    return Replaced(text, from, to);
}

std::wstring ReplaceAll(std::wstring_view text, std::wstring_view from, std::wstring_view to) {
    return Replaced(text, from, to);
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string PercentDecoded(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie within the text. Otherwise the '%' is copied as it is and the scan
        // goes on with the next character, so "%%41" gives "%A". Decoded bytes are not scanned
        // again: "%2541" gives "%41".
        const int high = text[i] == '%' && i + 2 < text.size() ? HexDigitValue(text[i + 1]) : -1;
        const int low = high >= 0 ? HexDigitValue(text[i + 2]) : -1;
        if (low >= 0) {
            bytes += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

} // namespace platform
