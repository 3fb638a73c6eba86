#include "support/basic/BusyProcessor.h"

#include <sys/resource.h>

#include <cerrno>
#include <stdexcept>

namespace testing_support {

BusyProcessor::BusyProcessor(int spinners) {
    if (sched_getaffinity(0, sizeof m_before, &m_before) != 0)
        throw std::runtime_error("the processors of this thread are not known");
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0)
        throw std::runtime_error("this thread cannot be held on one processor");
    // Started from here, so they share that processor and this thread's priority.
    for (int i = 0; i < spinners; ++i) {
        m_spinners.emplace_back([this] {
            while (!m_stop.load(std::memory_order_relaxed)) {
            }
        });
    }
}

BusyProcessor::~BusyProcessor() {
    m_stop = true;
    for (std::thread& spinner : m_spinners)
        spinner.join();
    sched_setaffinity(0, sizeof m_before, &m_before);
}

Scheduling SchedulingOf(pid_t thread) {
    Scheduling found;
    found.policy = sched_getscheduler(thread);
    // -1 is also a nice value, so only errno tells a failure.
    errno = 0;
    found.nice = getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
    if (errno != 0)
        found.policy = -1;
    return found;
}

} // namespace testing_support
