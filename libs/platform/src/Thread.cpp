#include "platform/Thread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace platform {
namespace {

/// The highest nice value, the lowest priority of the normal policy. Such a thread still gets a share of the
/// processor on a loaded machine, and wakes from its pauses in a bounded time.
constexpr int kLowestNice = 19;

void NameAndSchedule(const char* name, int policy) {
    pthread_setname_np(pthread_self(), name);
    // Both policies need no privilege; when one is refused the thread just keeps its priority.
    const sched_param noPriority{};
    pthread_setschedparam(pthread_self(), policy, &noPriority);
}

} // namespace

void MarkAsBackgroundThread(const char* name) {
    NameAndSchedule(name, SCHED_BATCH);
}

void MarkAsLowPriorityThread(const char* name) {
    NameAndSchedule(name, SCHED_OTHER);
    // A nice value belongs to one thread here, so this leaves the rest of the process as it is. Raising it needs no
    // privilege; when it is refused the thread keeps its priority.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kLowestNice);
}

} // namespace platform
