#pragma once

#include "platform/Path.h"

#include <benchmark/benchmark.h>

#include <functional>

// Machines differ, so each benchmark times the library and a yardstick in one run and reports their ratio.
namespace bench {

/// Wall-clock seconds of the fastest of `runs` calls.
double Seconds(const std::function<void()>& work, int runs = 1);

/// Reports the library's time, the yardstick's, their `ratio` and the `target` it should stay below.
void ReportRatio(benchmark::State& state, double librarySeconds, double yardstickSeconds, double target);

/// Registers `body` to run once under `name`. It does its own timing, checks the library's answer
/// (`state.SkipWithError`) and ends with ReportRatio. Use as `const bool kRegistered = bench::Register(...)`.
bool Register(const char* name, void (*body)(benchmark::State&));

/// A path in a folder that lasts for the whole run, so that benchmarks can share large files.
platform::SystemPath Scratch(const platform::SystemPath& name);

} // namespace bench
