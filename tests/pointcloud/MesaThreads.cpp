#include <cstdlib>

namespace {

/// Mesa's software rasteriser keeps one thread for each processor alive until the process ends. With many of them,
/// LeakSanitizer's check at exit sometimes crashes while it stops them all; a few threads draw these small views as
/// fast. Set before main(), so before the first context. An explicit setting is kept.
const bool kFewRasterThreads = [] { return setenv("LP_NUM_THREADS", "4", 0) == 0; }();

} // namespace
