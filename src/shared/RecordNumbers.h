#pragma once

#include <cmath>
#include <limits>
#include <optional>

namespace ovbase {

/// `number` without its fraction; nothing when no int can hold that.
inline std::optional<int> TruncateToInt(double number) {
    const double whole = std::trunc(number);
    if (whole >= std::numeric_limits<int>::min() && whole <= std::numeric_limits<int>::max())
        return static_cast<int>(whole);
    return std::nullopt;
}

} // namespace ovbase
