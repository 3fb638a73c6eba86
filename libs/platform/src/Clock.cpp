#include "platform/Clock.h"

#include <atomic>
#include <chrono>

namespace platform {
namespace {

/// Callers keep 0 for "never", and expect it to lie long ago.
constexpr std::uint32_t kFirstTickMs = 24 * 60 * 60 * 1000;

std::atomic<std::uint32_t (*)()> g_tickSource = nullptr;

} // namespace

std::uint32_t Tick() {
    if (const auto source = g_tickSource.load())
        return source();
    using namespace std::chrono;
    static const auto start = steady_clock::now();
    return kFirstTickMs + static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now() - start).count());
}

void SetTickSource(std::uint32_t (*source)()) {
    g_tickSource = source;
}

std::tm LocalTime(std::time_t time) {
    std::tm fields{};
    localtime_r(&time, &fields);
    return fields;
}

std::tm UtcTime(std::time_t time) {
    std::tm fields{};
    gmtime_r(&time, &fields);
    return fields;
}

} // namespace platform
