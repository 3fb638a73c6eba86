#include "ovbase/sensors/OvmDynamicSensorInternal.h"

#include "ovbase/foundation/OvuLog.h"
#include "ovbase/sensors/DynamicSensorOnlineData.h"
#include "platform/Socket.h"
#include "platform/Text.h"
#include "platform/Thread.h"
#include "sensors/CaptureRing.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

// The reception thread: the sensor's datagrams into the online frames and, while recording, into the capture ring.
namespace ovbase {
namespace {

enum ReceiveExit : int {
    kStopped = 0,
    kOnlineDisabled = 10,
    kNoAnalyzer = 15,
    kNoPort = 16,
    kNoLocalAddress = 30,
    kNotBound = 40,
    kReceiveError = 100,
};

/// Room for a few hundred packets of the largest kind, so that a busy moment loses nothing.
constexpr int kReceiveBufferBytes = 16 << 20;
constexpr auto kWaitTimeout = std::chrono::milliseconds(1000);
constexpr std::size_t kSpareBufferBytes = 100;

/// Accepts datagrams of any sender, or only of the addresses that a named sensor host has.
class SenderFilter {
public:
    SenderFilter(bool checked, const std::wstring& host) : m_checked(checked) {
        if (checked)
            m_addresses = platform::ResolveHost(platform::ToUtf8(host));
    }

    bool Accepts(const platform::NetAddress& sender) const {
        return !m_checked || std::ranges::any_of(m_addresses, [&](const auto& a) { return a.SameHost(sender); });
    }

private:
    bool m_checked;
    std::vector<platform::NetAddress> m_addresses;
};

} // namespace

void OvmDynamicSensorInternal::BeginOnlineDataReceive(bool detectObjects) {
    if (!m_enableOnline || m_receiving.load())
        return;
    if (m_receiver.joinable())
        m_receiver.join();
    m_stopReceiving = false;
    m_receiveWake->Clear(); // raised by the last stop
    m_receiving = true;     // before the thread runs, so that one that fails at once still clears it
    try {
        m_receiver = std::jthread([this] { m_receiveExitCode = ReceiveOnlineDataThreadFunc(); });
    } catch (const std::system_error&) {
        m_receiving = false;
        LogError("the sensor's receiver cannot start");
        return;
    }
    if (detectObjects)
        m_online->BeginDetectObjectThread();
    SetDirtyOwnerReceiveState();
}

void OvmDynamicSensorInternal::EndOnlineDataReceive() {
    m_stopReceiving = true;
    m_receiveWake->Raise();
    // A listener may end reception from within a frame notice, on the thread itself; it is joined later.
    if (m_receiver.joinable() && m_receiver.get_id() != std::this_thread::get_id())
        m_receiver.join();
    m_online->EndDetectObjectThread();
    SetDirtyOwnerReceiveState();
}

int OvmDynamicSensorInternal::ReceiveOnlineDataThreadFunc() {
    platform::MarkAsBackgroundThread("sensor receive");
    struct ClearMarker {
        std::atomic<bool>& receiving;
        ~ClearMarker() { receiving = false; }
    } clearMarker{m_receiving};
    // A stop ends the talk with a sensor that is slow to answer too.
    const platform::WakeScope stopWaits(*m_receiveWake);

    if (!m_enableOnline)
        return kOnlineDisabled;
    if (!m_online->GetAnalyzer()) {
        LogError("the sensor has no decoder");
        return kNoAnalyzer;
    }
    if (!m_online->InitializeAnalyzer()) {
        LogError("the sensor's decoder cannot be set up");
        return kNoAnalyzer;
    }
    const std::uint16_t port = m_online->GetLIDARPort();
    if (port == 0) {
        LogError("the sensor has no UDP port to receive on");
        return kNoPort;
    }

    platform::UdpSocketSet sockets;
    switch (sockets.Open(port, kReceiveBufferBytes)) {
    case platform::UdpSocketSet::OpenResult::Ok: break;
    case platform::UdpSocketSet::OpenResult::NoAddress:
        LogError("the sensor cannot receive on UDP port " + std::to_string(port) + ": no local address");
        return kNoLocalAddress;
    case platform::UdpSocketSet::OpenResult::NotBound:
        std::fputs("DynamicSensorError: bindSocket\n", stderr);
        LogError("the sensor cannot receive on UDP port " + std::to_string(port) + ": it cannot be bound");
        return kNotBound;
    }
    const SenderFilter filter(m_online->GetDynamicSensorType() == kOuster, m_online->GetSensorHostName());
    std::vector<std::byte> buffer(m_online->GetRequirePacketBufferSize() + kSpareBufferBytes);
    std::vector<std::size_t> ready;
    while (!m_stopReceiving.load()) {
        const auto waited = sockets.Wait(kWaitTimeout, m_receiveWake.get(), ready);
        if (waited == platform::UdpSocketSet::WaitResult::Failed) {
            LogError("the sensor's reception on UDP port " + std::to_string(port) + " ends: " + std::strerror(errno));
            return kReceiveError;
        }
        if (waited != platform::UdpSocketSet::WaitResult::Ready)
            continue; // the loop tests the stop flag again
        for (const std::size_t index : ready) {
            platform::UdpSocketSet::Datagram datagram;
            if (!sockets.Receive(index, buffer, datagram)) {
                const int error = errno;
                std::fprintf(stderr, "DynamicSensor recvfrom Error: %d\n", error);
                LogError("the sensor's reception on UDP port " + std::to_string(port) +
                         " ends: " + std::strerror(error));
                return kReceiveError;
            }
            if (datagram.size == 0 && !datagram.truncated)
                continue;
            if (datagram.truncated) { // lost; the next one of that size fits when half as much again suffices
                buffer.resize(buffer.size() * 3 / 2);
                continue;
            }
            if (!filter.Accepts(datagram.sender))
                continue;
            // Recorded first, so that a datagram counted as received is in the ring too.
            if (m_captureRing->IsCapturing())
                m_captureRing->Push(std::span(buffer.data(), datagram.size), datagram.sender.port, port);
            m_online->DecodeDatagram(buffer.data(), datagram.size);
        }
    }
    return kStopped;
}

} // namespace ovbase
