/*
 * Runs periodic callbacks from a list that each thread keeps for itself. Start adds a shared State
 * to the calling thread's list, so only that thread's PumpTimers fires it. Stop merely sets a
 * flag, and ThreadTimers drops flagged entries on its next call.
 */
#include "platform/Timer.h"

#include "platform/Clock.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace platform {

struct Timer::State {
    std::uint32_t periodMs = 0;
    std::uint32_t lastFired = 0;
    std::function<void()> callback;
    std::atomic<bool> stopped = false;

    // Capped so that a late timer gives 0 instead of wrapping: period 100 leaves 70 after 30 ms
    // and 0 after 250 ms.
    std::uint32_t MillisecondsLeft() const { return periodMs - std::min(periodMs, MillisecondsSince(lastFired)); }
};

namespace {

std::vector<std::shared_ptr<Timer::State>>& ThreadTimers() {
    thread_local std::vector<std::shared_ptr<Timer::State>> timers;
    std::erase_if(timers, [](const auto& timer) { return timer->stopped.load(); });
    return timers;
}

} // namespace

void Timer::Start(std::uint32_t periodMs, std::function<void()> callback) {
    Stop();
    m_state = std::make_shared<State>();
    m_state->periodMs = periodMs;
    m_state->lastFired = Tick();
    m_state->callback = std::move(callback);
    ThreadTimers().push_back(m_state);
}

void Timer::Stop() {
    if (m_state)
        m_state->stopped = true;
    m_state.reset();
}

void PumpTimers() {
    const auto timers = ThreadTimers(); // A copy: callbacks start and stop timers.
    for (const auto& timer : timers) {
        // Checked again because an earlier callback in this round may have stopped this timer.
        if (timer->stopped || timer->MillisecondsLeft() > 0)
            continue;
        // Set before the call, so the callback's own duration counts towards the next period.
        // Missed periods are not made up.
        timer->lastFired = Tick();
        timer->callback();
    }
}

std::optional<std::uint32_t> MillisecondsToNextTimer() {
    std::optional<std::uint32_t> soonest;
    for (const auto& timer : ThreadTimers())
        soonest = std::min(soonest.value_or(UINT32_MAX), timer->MillisecondsLeft());
    // Empty when the thread has no timers, 0 when one is due.
    return soonest;
}

} // namespace platform
