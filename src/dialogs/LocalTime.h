#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <ctime>

namespace ovbase::dialogs {

/// The current locale's date and time of `seconds` since 1970, or nothing when it does not fit 128 characters.
inline QString FormatLocalTime(std::int64_t seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (!localtime_r(&time, &local))
        return {};
    std::array<char, 128> buffer{};
    const std::size_t length = std::strftime(buffer.data(), buffer.size(), "%c", &local);
    return QString::fromLocal8Bit(buffer.data(), static_cast<qsizetype>(length));
}

} // namespace ovbase::dialogs
