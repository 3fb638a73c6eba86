/*
 * Builds pcap captures, lidar packets and sensor replies byte by byte, and reads or measures
 * results without the decoders under test. MakeCapture writes the same fixed frame layout that
 * ReadPayloads expects, so a capture can be checked on its own; VelodyneStream feeds block angles
 * and times to VelodynePacket. FakeOuster answers commands from a thread of its own, with a map
 * such as OusterReplies returns. The random address and port helpers each guard a static generator
 * with a mutex, since tests may call them from several threads.
 */
#include "SensorFixtures.h"

#include "platform/Bytes.h"
#include "platform/File.h"
#include "platform/FileHints.h"
#include "platform/Socket.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace sensor_fixtures {

// Walks the records by the pcap layout: a 24-byte file header, then a 16-byte header before each
// frame. The offsets assume Ethernet and an IPv4 header without options, 14 + 20 bytes, so the
// protocol is at 23, the destination port at 36 and the payload at 42. An unreadable file gives an
// empty list.
std::vector<std::string> ReadPayloads(const platform::SystemPath& capture, std::uint16_t port) {
    std::vector<std::string> payloads;
    const auto bytes = platform::ReadIfReadable(capture);
    if (!bytes)
        return payloads;
    platform::ByteReader reader(*bytes);
    reader.Skip(24);
    // With fewer than 16 bytes left there is no further record header, so trailing bytes end the
    // walk quietly.
    while (reader.Ok() && reader.Remaining() >= 16) {
        reader.Skip(8);
        const auto included = reader.Read<std::uint32_t>();
        reader.Skip(4);
        const std::string_view data = reader.ReadText(included);
        // A read past the end also lands here, and the loop condition then stops the walk, so a
        // record cut short is dropped. The size test comes before the fixed offsets are touched.
        if (!reader.Ok() || data.size() < 42 || static_cast<std::uint8_t>(data[23]) != 17)
            continue;
        // The port is big-endian. The casts keep bytes of 0x80 and above from being sign-extended:
        // bytes 9 and 64 give 9 * 256 + 64 = 2368.
        const unsigned destination = (static_cast<std::uint8_t>(data[36]) << 8) | static_cast<std::uint8_t>(data[37]);
        if (destination == port)
            payloads.emplace_back(data.substr(42));
    }
    return payloads;
}

// Writes the file header, then for each payload a record header and 42 bytes of Ethernet, IPv4 and
// UDP headers. Addresses and checksums stay zero. The 16-bit UDP length limits a payload to 65527
// bytes.
std::string MakeCapture(const std::vector<std::string>& payloads, std::uint16_t port, std::uint32_t stepUs) {
    platform::ByteWriter writer;
    writer.Write<std::uint32_t>(0xA1B2C3D4);
    writer.Write<std::uint16_t>(2);
    writer.Write<std::uint16_t>(4);
    writer.WriteZeros(8);
    writer.Write<std::uint32_t>(65535);
    writer.Write<std::uint32_t>(1);
    // Microseconds since the epoch, split below into seconds and remainder: with a step of 1000,
    // the second record is stamped 1700000000 s and 1000 µs.
    std::uint64_t time = 1'700'000'000'000'000;
    for (const std::string& payload : payloads) {
        writer.Write<std::uint32_t>(static_cast<std::uint32_t>(time / 1'000'000));
        writer.Write<std::uint32_t>(static_cast<std::uint32_t>(time % 1'000'000));
        writer.Write<std::uint32_t>(static_cast<std::uint32_t>(payload.size() + 42));
        writer.Write<std::uint32_t>(static_cast<std::uint32_t>(payload.size() + 42));
        writer.WriteZeros(12);
        writer.WriteBigEndian<std::uint16_t>(0x0800);
        // Version 4 with a header of five 32-bit words, 20 bytes; this is what puts the UDP header
        // at offset 34.
        writer.Write<std::uint8_t>(0x45);
        writer.WriteZeros(8);
        writer.Write<std::uint8_t>(17);
        writer.WriteZeros(10);
        writer.WriteBigEndian<std::uint16_t>(port);
        writer.WriteBigEndian<std::uint16_t>(port);
        writer.WriteBigEndian<std::uint16_t>(static_cast<std::uint16_t>(payload.size() + 8));
        writer.WriteZeros(2);
        writer.WriteText(payload);
        time += stepUs;
    }
    return writer.Bytes();
}

// Each of the 12 blocks takes 4 + 32 * 3 = 100 bytes, and the 6-byte tail brings the packet to
// 1206. Fewer than 12 azimuths make at() throw; extra ones are ignored.
std::string VelodynePacket(const std::vector<std::uint32_t>& azimuths, std::uint16_t distance,
                           std::uint32_t timestampUs, bool dualReturn, std::uint8_t product) {
    platform::ByteWriter writer;
    for (int block = 0; block < 12; ++block) {
        writer.Write<std::uint16_t>(0xEEFF);
        writer.Write<std::uint16_t>(static_cast<std::uint16_t>(azimuths.at(block)));
        for (int channel = 0; channel < 32; ++channel) {
            writer.Write<std::uint16_t>(distance);
            // Intensity rises with the channel, from 0 to 248, so that it still fits a byte and
            // tells channels apart.
            writer.Write<std::uint8_t>(static_cast<std::uint8_t>(channel * 8));
        }
    }
    writer.Write<std::uint32_t>(timestampUs);
    writer.Write<std::uint8_t>(dualReturn ? 0x39 : 0x37);
    writer.Write<std::uint8_t>(product);
    return writer.Bytes();
}

std::vector<std::string> VelodyneStream(int count, double turnsPerSecond, std::uint64_t startUs) {
    // One block fires every 46.08 µs.
    constexpr double kBlockUs = 46.08;
    // At 10 turns per second a block advances 360000 * 46.08e-6, about 16.59 hundredths of a
    // degree. The azimuth stays a double between blocks, so the fraction cut off on writing is not
    // lost from the rotation.
    const double hundredthsPerBlock = 36000.0 * turnsPerSecond * kBlockUs * 1e-6;
    std::vector<std::string> packets;
    double azimuth = 0.0;
    for (int p = 0; p < count; ++p) {
        // Computed from the packet index rather than summed, so truncation does not build up:
        // packets 1 and 2 start 552 and 1105 µs after the first.
        const std::uint64_t time = startUs + static_cast<std::uint64_t>(p * 12 * kBlockUs);
        std::vector<std::uint32_t> azimuths;
        for (int block = 0; block < 12; ++block) {
            azimuths.push_back(static_cast<std::uint32_t>(azimuth) % 36000);
            azimuth = std::fmod(azimuth + hundredthsPerBlock, 36000.0);
        }
        // Distance 2500 is 5 m in 2 mm units. The modulo restarts the stamp each hour and keeps it
        // within 32 bits.
        packets.push_back(VelodynePacket(azimuths, 2500, static_cast<std::uint32_t>(time % 3'600'000'000)));
    }
    return packets;
}

// Each column is a 16-byte header, 12 bytes per pixel and a 4-byte trailer, so 64 pixels make 16 *
// 788 = 12608 bytes. Columns are stamped 1000 ns apart.
std::string OusterPacket(int pixels, std::uint32_t firstCount, std::uint32_t step, std::uint64_t timestampNs,
                         std::uint32_t range) {
    platform::ByteWriter writer;
    for (int column = 0; column < 16; ++column) {
        writer.Write<std::uint64_t>(timestampNs + column * 1000);
        writer.Write<std::uint16_t>(static_cast<std::uint16_t>(column));
        writer.Write<std::uint16_t>(0);
        // The count wraps at 90112: from 90000 with a step of 88, column 2 gets 90176 - 90112 =
        // 64.
        writer.Write<std::uint32_t>((firstCount + column * step) % 90112);
        for (int pixel = 0; pixel < pixels; ++pixel) {
            writer.Write<std::uint32_t>(range);
            writer.Write<std::uint16_t>(1000);
            writer.WriteZeros(6);
        }
        writer.Write<std::uint32_t>(0xFFFFFFFF);
    }
    return writer.Bytes();
}

// Reads the points as a flat run of x, y, z. An empty frame yields a zero centroid, while min and
// max keep their starting extremes, so check the point count before using them.
FrameStats Stats(const ovbase::OvmDynamicSensorInternal::FrameData& frame) {
    FrameStats stats;
    const auto& points = frame.GetPointsArray();
    stats.points = points.size() / 3;
    for (int axis = 0; axis < 3; ++axis) {
        stats.min[axis] = std::numeric_limits<double>::max();
        // lowest() is the most negative double; min() would be the smallest positive one and hide
        // maxima below zero.
        stats.max[axis] = std::numeric_limits<double>::lowest();
    }
    for (std::size_t i = 0; i < stats.points; ++i) {
        for (int axis = 0; axis < 3; ++axis) {
            const double value = points[3 * i + axis];
            stats.centroid[axis] += value;
            stats.min[axis] = std::min(stats.min[axis], value);
            stats.max[axis] = std::max(stats.max[axis], value);
        }
    }
    for (double& value : stats.centroid)
        value /= std::max<std::size_t>(stats.points, 1);
    return stats;
}

std::string RandomLoopbackAddress() {
    static std::mutex mutex;
    static std::mt19937 random{std::random_device{}()};
    const std::lock_guard lock(mutex);
    // 127.0.0.0/24 is left to fixed uses; the last byte avoids 0 and 255.
    std::uniform_int_distribution<int> middle(1, 254);
    std::uniform_int_distribution<int> last(1, 254);
    return fmt::format("127.{}.{}.{}", middle(random), middle(random), last(random));
}

// Tries up to 20 random addresses, as another process may hold the port on one of them. The thread
// starts even if none worked, so callers check Listening(). Address and flag are set before the
// thread exists and not changed afterwards.
FakeOuster::FakeOuster(std::map<std::string, std::string> replies, int pieces)
    : m_replies(std::move(replies)), m_pieces(pieces) {
    auto listener = std::make_shared<platform::TcpListener>();
    for (int attempt = 0; attempt < 20 && !m_listening; ++attempt) {
        m_address = RandomLoopbackAddress();
        m_listening = listener->Listen(m_address, 7501);
    }
    // The lambda shares ownership of the listener, which therefore outlives the constructor. One
    // thread serves one connection at a time, and its short waits let it notice m_stop.
    m_thread = std::jthread([this, listener] {
        while (!m_stop) {
            platform::TcpConnection connection = listener->Accept(std::chrono::milliseconds(50));
            if (!connection)
                continue;
            ++m_connections;
            std::string pending;
            while (!m_stop) {
                std::string line;
                const auto ended = [](std::string_view text) { return text.find('\n') != std::string_view::npos; };
                if (!connection.ReceiveUntil(line, ended, std::chrono::milliseconds(100), 4096)) {
                    // Nothing arrived in this wait, so the connection stays open for the next
                    // command. Text without a newline falls through and is taken as a command.
                    if (line.empty())
                        continue;
                }
                if (line.empty())
                    break; // closed by the peer
                const std::string command = line.substr(0, line.find('\n'));
                // The map's keys lack the prefix: "get_sensor_info" looks up "sensor_info".
                // Commands without "get_" count as unknown.
                const auto found = command.starts_with("get_") ? m_replies.find(command.substr(4)) : m_replies.end();
                if (found == m_replies.end())
                    continue; // silence
                const std::string& reply = found->second;
                // Adding one keeps the step above zero and the sends at no more than m_pieces: 10
                // bytes in 3 pieces go as 4, 4 and 2. m_pieces must be at least 1.
                const std::size_t piece = reply.size() / m_pieces + 1;
                for (std::size_t at = 0; at < reply.size(); at += piece) {
                    connection.Send(std::string_view(reply).substr(at, piece), std::chrono::seconds(1));
                    // The pause makes it likelier that the peer receives the pieces separately,
                    // since TCP may join sends that follow closely.
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            }
        }
    });
}

FakeOuster::~FakeOuster() {
    // The thread watches this flag, not the jthread's stop token. m_thread is the last member, so
    // it is destroyed and joined first, while the members it uses still exist.
    m_stop = true;
}

std::map<std::string, std::string> OusterReplies(int pixels, std::uint16_t udpPort) {
    std::string altitudes;
    std::string azimuths;
    for (int pixel = 0; pixel < pixels; ++pixel) {
        // Spreads the beams evenly from 20 down to -20 degrees: five pixels give 20, 10, 0, -10,
        // -20. The max() avoids dividing by zero for a single pixel.
        altitudes += fmt::format("{}{}", pixel ? ", " : "", 20.0 - 40.0 * pixel / std::max(pixels - 1, 1));
        azimuths += fmt::format("{}{}", pixel ? ", " : "", pixel % 2 ? 1.5 : -1.5);
    }
    return {
        {"config_txt", fmt::format("{{\"udp_port_lidar\": {}, \"lidar_mode\": \"1024x20\"}}\n", udpPort)},
        {"sensor_info", "{\"prod_line\": \"test\"}\n"},
        {"beam_intrinsics",
         fmt::format("{{\"beam_altitude_angles\": [{}], \"beam_azimuth_angles\": [{}]}}\n", altitudes, azimuths)},
        {"imu_intrinsics", "{}\n"},
        {"lidar_intrinsics", "{}\n"},
        {"lidar_data_format", fmt::format("{{\"pixels_per_column\": {}, \"columns_per_frame\": 1024}}\n", pixels)},
    };
}

namespace {

/// The first port the system hands out to sockets that do not bind one.
int FirstAutomaticPort() {
    // Stays in force if the file cannot be opened, because extraction from a failed stream leaves
    // the variable alone.
    int first = 32768;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> first;
    return first;
}

} // namespace

std::uint16_t FreeUdpPort() {
    static std::mutex mutex;
    static std::mt19937 random{std::random_device{}()};
    const std::lock_guard lock(mutex);
    // The max() keeps the range valid even where automatic ports start at 10000 or lower.
    std::uniform_int_distribution<int> ports(10000, std::max(FirstAutomaticPort() - 1, 10001));
    // Both families where the system has both; one where it has only that.
    std::uint16_t single = 0;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const auto port = static_cast<std::uint16_t>(ports(random));
        platform::UdpSocketSet probe;
        if (probe.Open(port, 1 << 16) != platform::UdpSocketSet::OpenResult::Ok)
            continue;
        // A port opened on two sockets is returned at once. Otherwise the last port that opened at
        // all is kept, and 0 means that none did.
        if (probe.Count() >= 2)
            return port;
        single = port;
    }
    return single;
}

bool UdpPortBound(std::uint16_t port) {
    // Each line holds "index: local-address:PORT remote-address:port ..." in hexadecimal.
    const std::string wanted = fmt::format(":{:04X} ", port);
    // An empty optional means that the table cannot be opened, which the caller must tell apart
    // from a port that is not listed.
    const auto listed = [&](const char* table) -> std::optional<bool> {
        // The system's tables have no size, so they are read as a stream.
        std::ifstream text(table);
        if (!text)
            return std::nullopt;
        std::string row;
        std::getline(text, row); // the column names
        while (std::getline(text, row)) {
            const std::size_t local = row.find(':');
            if (local == std::string::npos)
                continue;
            // Despite its name, this is the space that ends the local address. Matching only up to
            // it keeps a remote port with the same number from counting.
            const std::size_t remote = row.find(' ', row.find_first_not_of(' ', local + 1));
            if (remote != std::string::npos && std::string_view(row).substr(0, remote + 1).ends_with(wanted))
                return true;
        }
        return false;
    };
    // Without the IPv6 table the IPv4 one decides alone; without the IPv4 table the answer is
    // false.
    return listed("/proc/net/udp").value_or(false) && listed("/proc/net/udp6").value_or(true);
}

} // namespace sensor_fixtures
