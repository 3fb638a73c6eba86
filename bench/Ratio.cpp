/*
 * Times work on a monotonic clock, expresses a library time as a multiple of a yardstick and runs
 * the benchmark program. main creates the scratch folder after the arguments are accepted and
 * before a benchmark body runs, then removes it once the run is over, so Scratch is for use inside
 * bodies and not in static initialisers.
 */
#include "bench/Ratio.h"

#include "platform/File.h"
#include "platform/UserFolders.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>

namespace bench {
namespace {

platform::SystemPath g_scratch;

} // namespace

double Seconds(const std::function<void()>& work, int runs) {
    // Also the result when `runs` is zero or less.
    double fastest = std::numeric_limits<double>::infinity();
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        work();
        fastest = std::min(fastest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return fastest;
}

void ReportRatio(benchmark::State& state, double librarySeconds, double yardstickSeconds, double target) {
    state.SetIterationTime(librarySeconds);
    state.counters["ratio"] = librarySeconds / yardstickSeconds;
    state.counters["target"] = target;
    state.counters["yardstick_ms"] = yardstickSeconds * 1000;
}

bool Register(const char* name, void (*body)(benchmark::State&)) {
    const auto once = [body](benchmark::State& state) {
        while (state.KeepRunning())
            body(state);
    };
    // One iteration with manual time: the time shown is what ReportRatio passes to
    // SetIterationTime, so setup inside the body is not counted.
    benchmark::RegisterBenchmark(name, once)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    return true;
}

platform::SystemPath Scratch(const platform::SystemPath& name) {
    return g_scratch / name;
}

} // namespace bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return EXIT_FAILURE;

    const auto scratch = platform::MakeUniqueFolder(platform::SystemTemporaryFolder(), "ovbase-bench-");
    if (!scratch)
        return EXIT_FAILURE;
    bench::g_scratch = *scratch;
    // Set before a benchmark runs, so that code reading APPDATA is pointed into the scratch tree.
    setenv("APPDATA", bench::Scratch("settings").c_str(), 1);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    platform::RemoveTree(bench::g_scratch);
    return EXIT_SUCCESS;
}
