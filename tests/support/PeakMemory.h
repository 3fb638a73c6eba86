#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

namespace testing_support {

/// What a piece of work cost at its worst: the resident memory it added at its peak, and its time.
struct Cost {
    std::optional<std::uint64_t> peakBytes; ///< Nothing where the system does not tell, or sanitizers swell it.
    double seconds = 0;

    /// "peak N.N x, time N.NNN s (M us a MiB)" for `inputBytes` of input, for the test's output.
    std::string Describe(std::uint64_t inputBytes) const {
        const double mib = static_cast<double>(inputBytes) / (1 << 20);
        std::string text = peakBytes ? std::to_string(static_cast<double>(*peakBytes) / inputBytes) + " x the input"
                                     : std::string("peak unknown");
        return text + ", " + std::to_string(seconds) + " s (" + std::to_string(seconds / mib) + " s a MiB)";
    }
};

namespace detail {

inline std::optional<std::uint64_t> StatusKilobytes(std::string_view key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(key))
            return std::stoull(line.substr(key.size()));
    }
    return std::nullopt;
}

constexpr bool kSanitized =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    true;
#else
    false;
#endif

} // namespace detail

/// Runs `work` and measures it. The peak comes from the kernel's high-water mark of resident memory, which is reset
/// first; memory that the allocator kept from earlier work is not counted again, so this is a lower bound of what the
/// work would take alone, and freed pages may even make it small. Use it to find costs far above the input.
inline Cost CostOf(const std::function<void()>& work) {
    bool reset = false;
    {
        std::ofstream clear("/proc/self/clear_refs");
        reset = static_cast<bool>(clear << "5" << std::flush);
    }
    const std::optional<std::uint64_t> before = detail::StatusKilobytes("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    work();
    Cost cost;
    cost.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::optional<std::uint64_t> peak = detail::StatusKilobytes("VmHWM:");
    if (reset && before && peak && !detail::kSanitized)
        cost.peakBytes = (*peak > *before ? *peak - *before : 0) * 1024;
    return cost;
}

/// Fails the test when the peak is known and not below `bytes`.
inline void ExpectPeakBelow(const Cost& cost, std::uint64_t bytes) {
    if (cost.peakBytes) {
        EXPECT_LT(*cost.peakBytes, bytes);
    }
}

} // namespace testing_support
