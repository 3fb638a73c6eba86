/*
 * Builds synthetic lidar packets and measures two things with them: how fast they are decoded, and
 * how many survive a live recording. Decode feeds packets straight into the analyzer, set up from
 * a calibration file. LoopbackRecording instead lets the sensor object talk to a CommandChannel
 * thread that plays the device, sends the packets over UDP in real time and works out from the
 * capture file's size how many were written. The calibration file and the command replies are
 * built from the same JSON helpers, so they describe the same sensor as the packets.
 */
#include "bench/Ratio.h"
#include "ovbase/sensors/DynamicSensorCapturedData.h"
#include "ovbase/sensors/DynamicSensorOnlineData.h"
#include "ovbase/sensors/OvmDynamicSensorInternal.h"
#include "ovbase/sensors/OvmOusterDynamicSensorPacketAnalyzer.h"
#include "platform/Bytes.h"
#include "platform/File.h"
#include "platform/FileHints.h"
#include "platform/Socket.h"

#include <fmt/format.h>

#include <chrono>
#include <map>
#include <thread>

// A sensor of 128 beams and 1024 columns at 20 turns a second: 64 packets a turn, 1280 a second.
namespace {

using namespace ovbase;
using Sensor = OvmDynamicSensorInternal;

constexpr int kPixels = 128;
constexpr int kColumns = 1024;
constexpr int kTurnsPerSecond = 20;
constexpr int kPacketsPerTurn = kColumns / 16;
// Divides without remainder into 88 steps a column, so column 1023 is at 90024 and a turn stays
// below 90112.
constexpr std::uint32_t kEncoderStep = 90112 / kColumns;

std::string Packet(int index) {
    platform::ByteWriter writer;
    const int firstColumn = index % kPacketsPerTurn * 16;
    // Widened before the multiplication, as an int would overflow from index 3 on. Index 65 gives
    // 50,781,250 ns and starts at column 16, being the second packet of the second turn.
    const std::uint64_t nanoseconds =
        static_cast<std::uint64_t>(index) * 1'000'000'000 / (kPacketsPerTurn * kTurnsPerSecond);
    for (int column = 0; column < 16; ++column) {
        // A turn of 50 ms over 1024 columns is 48,828 ns a column, so 16 columns fill the 781,250
        // ns between two packets.
        writer.Write<std::uint64_t>(nanoseconds + column * 48'828);
        writer.Write<std::uint16_t>(static_cast<std::uint16_t>(firstColumn + column));
        writer.Write<std::uint16_t>(0);
        writer.Write<std::uint32_t>((firstColumn + column) * kEncoderStep);
        for (int pixel = 0; pixel < kPixels; ++pixel) {
            writer.Write<std::uint32_t>(2000 + 10 * pixel + column);
            writer.Write<std::uint16_t>(static_cast<std::uint16_t>(pixel * 100));
            writer.WriteZeros(6);
        }
        writer.Write<std::uint32_t>(0xFFFFFFFF);
    }
    return writer.Bytes();
}

std::vector<std::string> Stream(int packets) {
    std::vector<std::string> stream;
    for (int i = 0; i < packets; ++i)
        stream.push_back(Packet(i));
    return stream;
}

std::string BeamIntrinsics() {
    std::string altitudes;
    std::string azimuths;
    for (int pixel = 0; pixel < kPixels; ++pixel) {
        // Spreads the beams evenly from 45 degrees at pixel 0 to -45 at pixel 127. The azimuth
        // offsets below repeat every four pixels: -1.5, -0.5, 0.5, 1.5.
        altitudes += fmt::format("{}{}", pixel ? "," : "", 45.0 - 90.0 * pixel / (kPixels - 1));
        azimuths += fmt::format("{}{}", pixel ? "," : "", pixel % 4 - 1.5);
    }
    return fmt::format(R"({{"beam_altitude_angles": [{}], "beam_azimuth_angles": [{}]}})", altitudes, azimuths);
}

std::string DataFormat() {
    return fmt::format(R"({{"pixels_per_column": {}, "columns_per_frame": {}}})", kPixels, kColumns);
}

std::wstring Calibration() {
    const auto path = bench::Scratch("ouster128.json");
    platform::ReplaceFile(path, fmt::format(R"({{"json_calibration_version": 2, "lidar_data_format": {},
        "beam_intrinsics": {}}})",
                                            DataFormat(), BeamIntrinsics()));
    return path.wstring();
}

/// The sensor's command channel, on a loopback address of its own.
class CommandChannel {
public:
    CommandChannel(const std::string& address, std::uint16_t udpPort) {
        m_replies = {{"config_txt", fmt::format(R"({{"udp_port_lidar": {}}})", udpPort)},
                     {"lidar_data_format", DataFormat()},
                     {"beam_intrinsics", BeamIntrinsics()}};
        // Listens before the thread starts, so that a sensor can connect as soon as the
        // constructor returns.
        m_listener.Listen(address, 7501);
        m_thread = std::jthread([this](std::stop_token stop) {
            while (!stop.stop_requested()) {
                // The short timeout lets the loop notice a stop request even when nobody connects.
                platform::TcpConnection connection = m_listener.Accept(std::chrono::milliseconds(50));
                std::string line;
                const auto ended = [](std::string_view text) { return text.ends_with("\n"); };
                while (connection && connection.ReceiveUntil(line, ended, std::chrono::seconds(1), 4096) &&
                       !line.empty()) {
                    // Drops a four-character prefix and the closing newline: a 15-character line
                    // ending in `config_txt` and a newline leaves `config_txt`. A name without an
                    // entry is answered with an empty object, so the client still gets a reply.
                    const auto found = m_replies.find(line.substr(4, line.size() - 5));
                    connection.Send(found == m_replies.end() ? "{}\n" : found->second + "\n", std::chrono::seconds(1));
                    line.clear();
                }
            }
        });
    }

private:
    std::map<std::string, std::string> m_replies;
    platform::TcpListener m_listener;
    // Must stay the last member. Members are destroyed in reverse order, so the jthread is told to
    // stop and joined while the listener and the replies it uses still exist.
    std::jthread m_thread;
};

// Decoding one second of the stream on one thread, against the second the sensor takes to send it.
void Decode(benchmark::State& state) {
    const auto stream = Stream(kPacketsPerTurn * kTurnsPerSecond);
    const std::wstring calibration = Calibration();
    // One source for all runs: a receiver decodes for hours, so its frames have their room after the first turns.
    Sensor::DynamicSensorOnlineData source(nullptr);
    source.SetDynamicSensorType(Sensor::kOuster);
    source.ModifyAnalyzer()->InitializeForSensorCaptureData(calibration);
    // The ring keeps many turns; once it has come round, every new turn takes the room of one that left it.
    while (source.GetCompletedFrameCount() <= Sensor::DynamicSensorOnlineData::kMaxKeptFrames) {
        for (const std::string& packet : stream)
            source.DecodeDatagram(reinterpret_cast<const std::byte*>(packet.data()), packet.size());
    }
    std::uint64_t frames = 0;
    std::size_t points = 0;
    const double seconds = bench::Seconds(
        [&] {
            // Taken anew in each run, so `frames` counts one run's turns, 20 for a whole stream.
            // The checks below see the values of the last run.
            const std::uint64_t before = source.GetCompletedFrameCount();
            for (const std::string& packet : stream)
                source.DecodeDatagram(reinterpret_cast<const std::byte*>(packet.data()), packet.size());
            frames = source.GetCompletedFrameCount() - before;
            points = source.ShareCurrentFrame()->GetPointCount();
        },
        4);
    // Each run's first packet ends the turn that the last run left open.
    if (frames < kTurnsPerSecond || points != static_cast<std::size_t>(kPixels) * kColumns)
        state.SkipWithError("the turns were not decoded whole");
    // The yardstick is the fixed second of sensor time in the stream, so the target of 0.05 allows
    // 50 ms of decoding for each second received.
    bench::ReportRatio(state, seconds, 1.0, 0.05);
}

// Ten seconds of the stream over loopback, received, decoded and recorded at the sensor's pace. The ratio is the
// share of datagrams that did not reach the capture file.
void LoopbackRecording(benchmark::State& state) {
    // The channel announces this port to the sensor and the sender aims at it, so both must be
    // given the same number.
    const std::uint16_t port = 47502;
    CommandChannel channel("127.0.0.9", port);
    Sensor sensor;
    sensor.SetEnableOnline(true);
    sensor.SetOnlineDynamicSensorInfo(L"127.0.0.9", Sensor::kOuster, 7502);
    sensor.BeginOnlineDataReceive(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto capture = bench::Scratch("loopback.pcap");
    if (!sensor.BeginCaptureOnlineData(capture.wstring(), bench::Scratch("loopback.json").wstring())) {
        state.SkipWithError("no capture");
        return;
    }
    const auto stream = Stream(kPacketsPerTurn * kTurnsPerSecond);
    platform::UdpSender sender("127.0.0.9");
    constexpr int kSeconds = 10;
    const int total = static_cast<int>(stream.size()) * kSeconds;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < total; ++i) {
        // Each deadline is counted from the start, so a late send does not delay all that follow.
        // Packet 1 is due after 781 microseconds and packet 1280 after one second. The 64-bit
        // product is needed because an int would overflow after packet 2147.
        std::this_thread::sleep_until(start + std::chrono::microseconds(static_cast<std::int64_t>(i) * 1'000'000 /
                                                                        static_cast<std::int64_t>(stream.size())));
        sender.SendTo("127.0.0.1", port, std::as_bytes(std::span(stream[i % stream.size()])));
    }
    // Leaves time for the last datagrams to be received and recorded before the capture is closed.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    sensor.EndCaptureOnlineData();
    sensor.EndOnlineDataReceive();
    const auto received = sensor.GetOnlineData().GetReceivedPacketCount();
    const auto fileBytes = platform::FoundInfo(capture)->size;
    // A pcap file has a 24-byte header and 16 bytes before each record; 42 bytes are the Ethernet,
    // IPv4 and UDP headers. With a payload of 24,896 bytes a record takes 24,954, and the division
    // counts whole records.
    const auto recorded = (fileBytes - 24) / (16 + 42 + stream[0].size());
    state.counters["sent"] = total;
    state.counters["lost"] = static_cast<double>(total - received);
    state.counters["not_recorded"] = static_cast<double>(total - recorded);
    if (received == 0)
        state.SkipWithError("nothing arrived");
    // Counts stand in for seconds here: 128 unrecorded packets of 12,800 give a ratio of 0.01, and
    // the benchmark's time shows 128 s. Only a complete recording meets the target of 0.
    bench::ReportRatio(state, static_cast<double>(total - recorded), total, 0.0);
}

const bool kRegistered =
    bench::Register("Sensor/Decode", Decode) && bench::Register("Sensor/LoopbackRecording", LoopbackRecording);

} // namespace
