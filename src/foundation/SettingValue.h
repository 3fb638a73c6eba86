#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ovbase {

/// "true", "1", "on", "yes" and "false", "0", "off", "no", in any case.
std::optional<bool> ParseSettingBool(std::string_view text);

/// A text that starts like a number gives the number it starts with: "12abc" is 12. For an integer "-" is 0, and one
/// beyond 32 bits gives the nearest one within them; a real number needs a digit, so "." and "-" fail.
std::optional<int> ParseSettingInt(std::string_view text);
std::optional<double> ParseSettingDouble(std::string_view text);

/// A minus sign wraps around.
std::optional<unsigned long long> ParseSettingUnsigned(std::string_view text);

/// With 15 significant digits and a period, whatever the locale.
std::string FormatSettingDouble(double value);

} // namespace ovbase
