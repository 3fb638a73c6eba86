#pragma once

#include <sys/resource.h>

#include <unistd.h>

#include <fstream>

namespace testing_support {

/// Caps the address space of the calling process a little above what it maps now, so that no further thread can get
/// a stack (8 MiB by default) while small allocations still succeed. Only for a child process, a death test's, since
/// nothing gives the room back. False where it cannot work: under a sanitizer, whose shadow memory is mapped already.
inline bool LeaveNoRoomForAThread() {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    return false;
#else
    constexpr rlim_t kHeadroom = 2 << 20;
    std::ifstream statm("/proc/self/statm");
    rlim_t pages = 0;
    if (!(statm >> pages))
        return false;
    const auto page = static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
    const rlimit limit{pages * page + kHeadroom, pages * page + kHeadroom};
    return setrlimit(RLIMIT_AS, &limit) == 0;
#endif
}

} // namespace testing_support
