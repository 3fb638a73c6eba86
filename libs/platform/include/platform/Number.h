#pragma once

#include <charconv>
#include <optional>
#include <string_view>

// Decimal numbers, read without the locale.
namespace platform {

/// Reads a number from the start of `text`, after any white space and a plus sign, and moves `text` past it.
/// Empty, with `text` unchanged, when there is none or it does not fit T.
template <class T>
std::optional<T> ConsumeNumber(std::string_view& text) {
    std::size_t start = text.find_first_not_of(" \t\r\n\f\v");
    if (start == std::string_view::npos)
        return std::nullopt;
    if (text[start] == '+' && text.substr(start + 1, 1) != "-")
        ++start;

    T value{};
    const auto [end, error] = std::from_chars(text.data() + start, text.data() + text.size(), value);
    if (error != std::errc())
        return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}

/// The number that `text` starts with; whatever follows it is ignored.
template <class T>
std::optional<T> ParseLeadingNumber(std::string_view text) {
    return ConsumeNumber<T>(text);
}

/// The number that `text` is, with nothing but white space around it.
template <class T>
std::optional<T> ParseNumber(std::string_view text) {
    const std::optional<T> value = ConsumeNumber<T>(text);
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos ? value : std::nullopt;
}

} // namespace platform
