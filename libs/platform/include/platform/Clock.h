#pragma once

#include <cstdint>
#include <ctime>

namespace platform {

/// Milliseconds from an arbitrary start that is not 0. It wraps after 49 days: compare differences, never values.
std::uint32_t Tick();

inline std::uint32_t MillisecondsSince(std::uint32_t tick) {
    return Tick() - tick;
}

/// Makes Tick() answer from `source`, for tests. Null returns to the system's clock.
void SetTickSource(std::uint32_t (*source)());

std::tm LocalTime(std::time_t time);
std::tm UtcTime(std::time_t time);

} // namespace platform
