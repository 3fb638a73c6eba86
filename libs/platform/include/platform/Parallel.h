#pragma once

#include <cstddef>
#include <functional>

namespace platform {

/// The threads that a parallel loop started by the calling thread uses by default.
int ParallelThreadCount();
void SetParallelThreadCount(int count);

/// Calls `body(index)` for every index below `count`, on up to `threads` threads (0: the default), and returns when
/// all are done. Indices are handed out one at a time, so make each a sizeable piece of work. The first exception
/// that `body` throws ends the loop and is thrown again here.
void ParallelFor(std::size_t count, const std::function<void(std::size_t)>& body, int threads = 0);

/// The same over consecutive ranges of at most `grain` indices (a grain of 0 counts as 1): `body(begin, end)`.
void ParallelForRanges(std::size_t count, std::size_t grain, const std::function<void(std::size_t, std::size_t)>& body,
                       int threads = 0);

} // namespace platform
