/*
 * Hands datagrams from the receiving thread to one reader through a fixed circle of slots. Push
 * fills the slot at m_write and then moves that index on, while the reader takes the slot at
 * m_read through Front and gives it back with Pop. Equal indexes mean empty, so one slot stays
 * unused to tell full from empty.
 */
#include "sensors/CaptureRing.h"

#include <chrono>
#include <cstring>

namespace ovbase {

using Ring = OvmDynamicSensorInternal::CaptureRing;

void Ring::Reset(std::size_t slots) {
    const std::lock_guard lock(m_pushMutex);
    // With a single slot the next index would equal m_read at once and no push could succeed,
    // hence at least two.
    m_slots.assign(std::max<std::size_t>(slots, 2), Slot{});
    m_read = 0;
    m_write = 0;
}

void Ring::SetCapturing(bool on) {
    const std::lock_guard lock(m_pushMutex);
    m_capturing = on;
}

bool Ring::Push(std::span<const std::byte> datagram, std::uint16_t sourcePort, std::uint16_t destinationPort) {
    {
        const std::lock_guard lock(m_pushMutex);
        if (!m_capturing.load())
            return false;
        const std::size_t write = m_write.load(std::memory_order_relaxed);
        const std::size_t next = (write + 1) % m_slots.size();
        if (next == m_read.load(std::memory_order_acquire))
            return false;
        Slot& slot = m_slots[write];
        slot.bytes.assign(datagram.begin(), datagram.end());
        slot.length = static_cast<std::int64_t>(datagram.size());
        slot.sourcePort = sourcePort;
        slot.destinationPort = destinationPort;
        const auto since1970 =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch());
        slot.seconds = static_cast<std::uint32_t>(since1970.count() / 1'000'000);
        slot.microseconds = static_cast<std::uint32_t>(since1970.count() % 1'000'000);
        // Published after the slot is filled: the release pairs with the acquire in Front, so the
        // reader sees complete contents.
        m_write.store(next, std::memory_order_release);
    }
    Wake();
    return true;
}

const Ring::Slot* Ring::Front() const {
    const std::size_t read = m_read.load(std::memory_order_relaxed);
    return read == m_write.load(std::memory_order_acquire) ? nullptr : &m_slots[read];
}

void Ring::Pop() {
    m_read.store((m_read.load(std::memory_order_relaxed) + 1) % m_slots.size(), std::memory_order_release);
}

void Ring::WaitForData(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_waitMutex);
    const std::size_t read = m_read.load();
    const std::uint64_t wakes = m_wakes;
    m_waiting.wait_for(lock, timeout, [&] { return m_write.load() != read || m_wakes != wakes; });
}

void Ring::Wake() {
    {
        // Without this lock a wake could fall between the waiter's check and its sleep, and be
        // lost.
        const std::lock_guard lock(m_waitMutex);
        ++m_wakes;
    }
    m_waiting.notify_all();
}

} // namespace ovbase
