#include "platform/Parallel.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>

namespace platform {
namespace {

/// One parallel loop. The thread sanitizer cannot see into the OpenMP runtime, so the start and the end of the loop
/// are also ordered through an atomic, which it can see.
class Loop {
public:
    Loop(std::size_t count, const std::function<void(std::size_t)>& body) : m_count(count), m_body(body) {
        m_ordering.fetch_add(1, std::memory_order_release);
    }

    void Work() {
        m_ordering.load(std::memory_order_acquire);
        try {
            for (std::size_t index; (index = m_next.fetch_add(1, std::memory_order_relaxed)) < m_count;)
                m_body(index);
        } catch (...) {
            m_next.store(m_count, std::memory_order_relaxed);
            std::call_once(m_failed, [this] { m_exception = std::current_exception(); });
        }
        m_ordering.fetch_add(1, std::memory_order_release);
    }

    void Finish() {
        m_ordering.load(std::memory_order_acquire);
        if (m_exception)
            std::rethrow_exception(m_exception);
    }

private:
    const std::size_t m_count;
    const std::function<void(std::size_t)>& m_body;
    std::atomic<std::size_t> m_next = 0;
    std::atomic<int> m_ordering = 0;
    std::once_flag m_failed;
    std::exception_ptr m_exception;
};

/// Not instrumented: the runtime hands `loop` to its threads before they can reach that atomic.
__attribute__((no_sanitize("thread"), noinline)) void RunOnThreads(Loop& loop, int threads) {
#pragma omp parallel num_threads(threads)
    loop.Work();
}

} // namespace

int ParallelThreadCount() {
    return omp_get_max_threads();
}

void SetParallelThreadCount(int count) {
    omp_set_num_threads(std::max(count, 1));
}

void ParallelFor(std::size_t count, const std::function<void(std::size_t)>& body, int threads) {
    const auto wanted = static_cast<std::size_t>(threads > 0 ? threads : ParallelThreadCount());
    Loop loop(count, body);
    if (std::min(count, wanted) > 1)
        RunOnThreads(loop, static_cast<int>(std::min(count, wanted)));
    else
        loop.Work();
    loop.Finish();
}

void ParallelForRanges(std::size_t count, std::size_t grain, const std::function<void(std::size_t, std::size_t)>& body,
                       int threads) {
    const std::size_t size = std::max<std::size_t>(grain, 1);
    const auto range = [&](std::size_t i) { body(i * size, std::min(count, (i + 1) * size)); };
    ParallelFor((count + size - 1) / size, range, threads);
}

} // namespace platform
