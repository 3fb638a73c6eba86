#pragma once

#include "ovbase/sensors/FrameData.h"
#include "platform/Path.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

// Recordings, streams and sensors made up for the sensor tests, read and built independently of the library.
namespace sensor_fixtures {

/// The UDP payloads of a pcap file for one destination port, read with a reader of our own.
std::vector<std::string> ReadPayloads(const platform::SystemPath& capture, std::uint16_t port);

/// A pcap file with the given payloads, one record each, to `port`, at one packet per `stepUs`.
std::string MakeCapture(const std::vector<std::string>& payloads, std::uint16_t port, std::uint32_t stepUs = 1000);

/// A Velodyne packet of 32 lasers: block i at azimuth `azimuths[i]` (hundredths of a degree), every channel at
/// `distance` (2 mm units), `timestampUs` past the hour.
std::string VelodynePacket(const std::vector<std::uint32_t>& azimuths, std::uint16_t distance,
                           std::uint32_t timestampUs, bool dualReturn = false, std::uint8_t product = 0x21);

/// `count` packets of a 32-laser sensor turning at `turnsPerSecond`, starting at `startUs` past the hour.
std::vector<std::string> VelodyneStream(int count, double turnsPerSecond, std::uint64_t startUs);

/// An Ouster packet: 16 columns of `pixels`, column c at encoder count `firstCount + c * step`, range word `range`.
std::string OusterPacket(int pixels, std::uint32_t firstCount, std::uint32_t step, std::uint64_t timestampNs,
                         std::uint32_t range);

/// Statistics of a frame, compared with those a separate decoder wrote.
struct FrameStats {
    std::size_t points = 0;
    double centroid[3] = {};
    double min[3] = {};
    double max[3] = {};
};
FrameStats Stats(const ovbase::OvmDynamicSensorInternal::FrameData& frame);

/// A loopback address other than 127.0.0.1, drawn at random so that tests running at the same time, in this checkout
/// or another, do not meet on the sensors' fixed command port.
std::string RandomLoopbackAddress();

/// A sensor's command channel on a loopback address of its own, answering with `replies` (command → text), each cut
/// into `pieces` sends. A command that has no reply is left unanswered.
class FakeOuster {
public:
    explicit FakeOuster(std::map<std::string, std::string> replies, int pieces = 1);
    FakeOuster(const FakeOuster&) = delete;
    FakeOuster& operator=(const FakeOuster&) = delete;
    ~FakeOuster();

    const std::string& Address() const { return m_address; }
    std::wstring Host() const { return {m_address.begin(), m_address.end()}; }
    bool Listening() const { return m_listening; }
    int Connections() const { return m_connections.load(); }

private:
    std::string m_address;
    std::map<std::string, std::string> m_replies;
    int m_pieces;
    bool m_listening = false;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::jthread m_thread;
};

/// Replies of a sensor of `pixels` beams that sends to `udpPort`, as its command channel gives them.
std::map<std::string, std::string> OusterReplies(int pixels, std::uint16_t udpPort);

/// A port for UDP on both families that nobody uses now. It lies below the system's range for automatic ports, so
/// that no socket that merely sends takes it before the test binds it.
std::uint16_t FreeUdpPort();

/// Whether some socket has the UDP port on every family the system has, as the system's tables tell; this looks
/// without binding, so it never takes the port from the receiver that is binding it.
bool UdpPortBound(std::uint16_t port);

} // namespace sensor_fixtures
