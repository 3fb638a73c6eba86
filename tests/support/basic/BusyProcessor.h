#pragma once

#include <sched.h>

#include <atomic>
#include <thread>
#include <vector>

namespace testing_support {

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
inline constexpr int kSanitizedSlowdown = 3; ///< The sanitizers' builds run several times slower.
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
inline constexpr int kSanitizedSlowdown = 3;
#else
inline constexpr int kSanitizedSlowdown = 1;
#endif
#else
inline constexpr int kSanitizedSlowdown = 1;
#endif

/// A fully loaded machine, in small: while it lives, the calling thread and every thread it starts are held on the
/// processor it runs on, and `spinners` threads of normal priority spin there without pause. Threads started before
/// keep the processors they had.
class BusyProcessor {
public:
    explicit BusyProcessor(int spinners = 2);
    BusyProcessor(const BusyProcessor&) = delete;
    BusyProcessor& operator=(const BusyProcessor&) = delete;
    /// Stops the spinners and gives the calling thread back its processors.
    ~BusyProcessor();

private:
    cpu_set_t m_before{};
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_spinners;
};

/// The scheduling policy and nice value of a thread of this process, read back from the system; the policy is -1
/// when there is no such thread.
struct Scheduling {
    int policy = -1;
    int nice = 0;
};
Scheduling SchedulingOf(pid_t thread);

} // namespace testing_support
