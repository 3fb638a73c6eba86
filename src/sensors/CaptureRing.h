#pragma once

#include "ovbase/sensors/OvmDynamicSensorInternal.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace ovbase {

/// Datagrams on their way from the reception thread to the capture writer. It holds one less than its slots; a
/// datagram that finds it full is dropped, so reception never waits for the disk.
class OvmDynamicSensorInternal::CaptureRing {
public:
    struct Slot {
        std::vector<std::byte> bytes;
        std::int64_t length = 0;
        std::uint16_t sourcePort = 0;
        std::uint16_t destinationPort = 0;
        std::uint32_t seconds = 0; ///< Wall-clock time of reception, since 1970 (UTC).
        std::uint32_t microseconds = 0;
    };

    static constexpr std::size_t kIdleSlots = 2;
    static constexpr std::size_t kCapturingSlots = 1000;
    /// Used when the sender's port is unknown.
    static constexpr std::uint16_t kUnknownSourcePort = 35001;

    explicit CaptureRing(std::size_t slots = kIdleSlots) { Reset(slots); }

    /// Empties it with new slots.
    void Reset(std::size_t slots);
    std::size_t Capacity() const { return m_slots.size(); }

    /// While set, the reception thread copies every datagram in. Once it is cleared no push is under way, so every
    /// datagram pushed before is in the ring.
    void SetCapturing(bool on);
    bool IsCapturing() const { return m_capturing.load(); }

    /// False when it is full or nobody captures.
    bool Push(std::span<const std::byte> datagram, std::uint16_t sourcePort, std::uint16_t destinationPort);
    /// The oldest slot, or null when it is empty; Pop frees it.
    const Slot* Front() const;
    void Pop();
    /// Until something is pushed, `Wake` is called or the time passes.
    void WaitForData(std::chrono::milliseconds timeout);
    void Wake();

private:
    std::mutex m_pushMutex; ///< Keeps a push and a reset apart.
    std::vector<Slot> m_slots;
    std::atomic<std::size_t> m_read{0};
    std::atomic<std::size_t> m_write{0};
    std::atomic<bool> m_capturing{false};
    std::mutex m_waitMutex;
    std::condition_variable m_waiting;
    std::uint64_t m_wakes = 0; ///< Counts Wake calls, under m_waitMutex.
};

} // namespace ovbase
