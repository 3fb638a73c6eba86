#include "platform/Thread.h"

#include <pthread.h>
#include <sched.h>

namespace platform {
namespace {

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

void MarkAsIdleThread(const char* name) {
#ifdef SCHED_IDLE
    NameAndSchedule(name, SCHED_IDLE);
#else
    NameAndSchedule(name, SCHED_BATCH);
#endif
}

} // namespace platform
