#include "platform/Thread.h"

#include <pthread.h>
#include <sched.h>

namespace platform {

void MarkAsBackgroundThread(const char* name) {
    pthread_setname_np(pthread_self(), name);
    const sched_param noPriority{};
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &noPriority);
}

} // namespace platform
