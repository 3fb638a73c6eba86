#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace platform {

/// A repeating timer on Tick(). It belongs to the thread that started it and fires only inside that thread's
/// PumpTimers(). Any thread may stop or destroy it, its own callback too.
class Timer {
public:
    Timer() = default;
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    ~Timer() { Stop(); }

    void Start(std::uint32_t periodMs, std::function<void()> callback);
    void Stop();
    bool IsRunning() const { return m_state != nullptr; }

    struct State;

private:
    std::shared_ptr<State> m_state;
};

/// Fires each due timer of the calling thread once. A host calls it from its event loop.
void PumpTimers();

/// How long the calling thread may wait before it pumps again; empty when it has no timer.
std::optional<std::uint32_t> MillisecondsToNextTimer();

} // namespace platform
