#include "foundation/SettingValue.h"

#include "platform/Number.h"
#include "platform/Text.h"

#include <fmt/core.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <limits>

namespace ovbase {
namespace {

bool StartsWithAnyOf(std::string_view text, std::string_view characters) {
    return text.find_first_of(characters) == 0;
}

} // namespace

std::optional<bool> ParseSettingBool(std::string_view text) {
    const std::string word = platform::ToLower(text);
    if (word == "true" || word == "1" || word == "on" || word == "yes")
        return true;
    if (word == "false" || word == "0" || word == "off" || word == "no")
        return false;
    return std::nullopt;
}

std::optional<int> ParseSettingInt(std::string_view text) {
    if (!StartsWithAnyOf(text, "0123456789+-"))
        return std::nullopt;
    using Limits = std::numeric_limits<int>;
    const long long value = std::strtoll(std::string(text).c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long long>(value, Limits::min(), Limits::max()));
}

std::optional<double> ParseSettingDouble(std::string_view text) {
    // A file edited by hand may use the decimal point of its user's locale.
    const std::string number = platform::ReplaceAll(text, std::localeconv()->decimal_point, ".");
    if (!StartsWithAnyOf(number, "0123456789+-."))
        return std::nullopt;
    if (const auto value = platform::ParseLeadingNumber<double>(number))
        return value;
    // Through the wider type, what is too large for a double becomes infinity, not 0. A text without digits (".",
    // "-") is no number in either, and fails.
    if (const auto wide = platform::ParseLeadingNumber<long double>(number))
        return static_cast<double>(*wide);
    return std::nullopt;
}

std::optional<unsigned long long> ParseSettingUnsigned(std::string_view text) {
    const std::string number(text);
    char* end = nullptr;
    const unsigned long long value = std::strtoull(number.c_str(), &end, 10);
    return end == number.c_str() ? std::nullopt : std::optional(value);
}

std::string FormatSettingDouble(double value) {
    return fmt::format("{:.15g}", value);
}

} // namespace ovbase
