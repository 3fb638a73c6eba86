/*
 * Runs live UDP reception of a dynamic sensor over the loopback interface and checks the frames,
 * the pcap recording and the exit codes that come of it. The usual order is to set up a receiver,
 * wait until its port is bound, begin a recording if one is wanted, and only then send, because a
 * datagram sent to an unbound port is lost. Frames arrive while the test goes on, so results are
 * polled with a deadline. Replaying a capture from disk supplies the reference for the live
 * frames.
 */
#include "SensorFixtures.h"
#include "ovbase/sensors/DynamicSensorCapturedData.h"
#include "ovbase/sensors/DynamicSensorOnlineData.h"
#include "ovbase/sensors/OvmDynamicSensorInternal.h"
#include "platform/Bytes.h"
#include "platform/Crypto.h"
#include "platform/File.h"
#include "platform/FileHints.h"
#include "platform/Process.h"
#include "platform/Socket.h"
#include "support/ChildProcess.h"
#include "support/LogCapture.h"
#include "support/basic/Sandbox.h"

#include <gtest/gtest.h>
#include <picojson.h>

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

using namespace ovbase;
using namespace sensor_fixtures;
using namespace std::chrono_literals;
using Sensor = OvmDynamicSensorInternal;
using testing_support::WaitUntil;

/// Copies every frame the stream completes.
class FrameCollector : public OvmDynamicSensor::OvmDynamicSensorEventListener {
public:
    void OnUpdatedCurrentFrame(const OvmDynamicSensor* sensor) override {
        // The frame is fetched before the lock is taken, so the mutex guards nothing but the copy
        // into the vector.
        const auto frame = static_cast<const Sensor*>(sensor)->GetOnlineData().ShareCurrentFrame();
        const std::lock_guard lock(m_mutex);
        m_frames.push_back(*frame);
    }
    // Returns a copy made under the lock, so the caller can walk through it while further frames
    // are still being added.
    std::vector<Sensor::FrameData> Frames() const {
        const std::lock_guard lock(m_mutex);
        return m_frames;
    }
    std::size_t Count() const {
        const std::lock_guard lock(m_mutex);
        return m_frames.size();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Sensor::FrameData> m_frames;
};

/// Starts reception and waits until its sockets are bound.
void StartReceiving(Sensor& sensor, std::uint16_t port, bool detect = false) {
    sensor.BeginOnlineDataReceive(detect);
    // A reception that has already ended also stops the wait, so a failed start is noticed at once
    // and not after 10 s. The next assertion tells the two cases apart and prints the exit code.
    ASSERT_TRUE(WaitUntil([&] { return UdpPortBound(port) || !sensor.IsReceiveOnlineData(); }, 10s));
    ASSERT_TRUE(sensor.IsReceiveOnlineData()) << sensor.GetLastReceiveExitCode();
}

void Send(const std::vector<std::string>& payloads, std::uint16_t port, const std::string& to = "127.0.0.1",
          const std::string& from = {}) {
    // A given source address wins. Without one, a target of ::1 is paired with the source ::1, so
    // that both ends belong to the same address family.
    platform::UdpSender sender(from.empty() ? (to == "::1" ? "::1" : "") : from);
    ASSERT_TRUE(sender);
    // Each string becomes one datagram. After every 32nd one (i = 31, 63, ...) the loop sleeps for
    // 1 ms, since UDP has no flow control and a long burst could overflow the receiver's buffer.
    for (std::size_t i = 0; i < payloads.size(); ++i) {
        ASSERT_TRUE(sender.SendTo(to, port, std::as_bytes(std::span(payloads[i]))));
        if (i % 32 == 31)
            std::this_thread::sleep_for(1ms);
    }
}

std::unique_ptr<Sensor> VelodyneReceiver(std::uint16_t port) {
    auto sensor = std::make_unique<Sensor>();
    sensor->SetEnableOnline(true);
    // This must be EXPECT and not ASSERT, because a fatal assertion returns without a value and
    // this function has to return the sensor.
    EXPECT_TRUE(sensor->SetOnlineDynamicSensorInfo(L"", Sensor::kVelodyneByPacket, port));
    return sensor;
}

/// The frames that replay gives, all of them.
std::vector<FrameStats> ReplayStats(const platform::SystemPath& capture, const std::wstring& calibration,
                                    Sensor::DynamicSensorType kind, std::uint16_t port) {
    Sensor sensor;
    sensor.AddPcapFile(capture.wstring(), calibration, kind, port);
    sensor.SetCurrentUseData(OvmDynamicSensor::kCapturedData, 0);
    bool atEnd = false;
    sensor.SetCurrentFrame(0, atEnd);
    std::vector<FrameStats> stats;
    // Seeking to an entry's own timestamp selects that entry's frame, so the result holds one
    // element per index entry, in index order.
    for (const auto& entry : sensor.GetCapturedDataArray()[0]->GetFrameIndex()) {
        sensor.SetCurrentFrame(entry.timestamp, atEnd);
        stats.push_back(Stats(*sensor.GetCurrentFrameData()));
    }
    return stats;
}

// Counts and bounds must match exactly. The centroid, a computed double, may differ by the few
// units in the last place that EXPECT_DOUBLE_EQ allows.
void ExpectSameFrame(const FrameStats& a, const FrameStats& b) {
    EXPECT_EQ(a.points, b.points);
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_DOUBLE_EQ(a.centroid[axis], b.centroid[axis]);
        EXPECT_EQ(a.min[axis], b.min[axis]);
        EXPECT_EQ(a.max[axis], b.max[axis]);
    }
}

// Replay writes its index file beside the capture, so tests work on a copy and the shared test
// data stays untouched.
platform::SystemPath SandboxCopy(const char* relativePath) {
    const auto copy = testing_support::Scratch(platform::SystemPath(relativePath).Name());
    EXPECT_TRUE(platform::CopyFile(testing_support::TestData(relativePath), copy));
    return copy;
}

// A recording sent over loopback gives the complete frames that its replay gives; recorded meanwhile, it comes back
// byte for byte, reads with another tool and replays to the same frames.
TEST(Online, LoopbackStreamMatchesReplayAndRecordsItself) {
    REQUIRE_TEST_DATA(original, "velodyne/hdl32.pcap");
    const auto capture = SandboxCopy("velodyne/hdl32.pcap");
    const auto payloads = ReadPayloads(capture, 2368);
    const auto replayed = ReplayStats(capture, L"", Sensor::kVelodyneByPacket, 2368);
    ASSERT_EQ(replayed.size(), 4u);

    const std::uint16_t port = FreeUdpPort();
    auto sensor = VelodyneReceiver(port);
    FrameCollector collector;
    sensor->AddListener(&collector);
    StartReceiving(*sensor, port);
    const auto recording = testing_support::Scratch("recorded.pcap");
    // Two refusals frame the successful call: one for an empty path, even though a calibration
    // name is given, and one for a second recording while the first is still running.
    EXPECT_FALSE(sensor->BeginCaptureOnlineData(L"", L"calibration.json"));
    ASSERT_TRUE(sensor->BeginCaptureOnlineData(recording.wstring(), L""));
    EXPECT_FALSE(sensor->BeginCaptureOnlineData(recording.wstring(), L""));
    EXPECT_TRUE(sensor->IsCapturingOnlineData());
    // Recording has begun before the first datagram leaves, so the file can be compared with the
    // whole payload list.
    Send(payloads, port);
    // The stream's first packet closes an empty frame; then come the rotations, of which the middle ones are whole.
    ASSERT_TRUE(WaitUntil([&] { return sensor->GetOnlineData().GetReceivedPacketCount() == payloads.size(); }, 20s));
    sensor->EndCaptureOnlineData();
    sensor->EndOnlineDataReceive();
    EXPECT_EQ(sensor->GetLastReceiveExitCode(), 0);
    const auto frames = collector.Frames();
    // Live indices run one ahead of replay because of the empty frame: frames[2] pairs with
    // replayed[1] and frames[3] with replayed[2]. The last rotation, replayed[3], has no live
    // partner, since no later packet closes it.
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].GetPointCount(), 0u);
    ExpectSameFrame(Stats(frames[2]), replayed[1]);
    ExpectSameFrame(Stats(frames[3]), replayed[2]);
    EXPECT_GT(frames[3].GetFrameTimestamp(), frames[2].GetFrameTimestamp());

    // Ending the recording adds it to the sensor's captured data, here as the only entry.
    ASSERT_EQ(sensor->GetCapturedDataArray().size(), 1u);
    EXPECT_EQ(sensor->GetCapturedDataArray()[0]->GetPcapFilePath(), recording.wstring());
    // The recording carries the receiver's port, not the 2368 of the source capture. Comparing
    // inside EXPECT_TRUE keeps a mismatch from printing the binary payloads.
    EXPECT_TRUE(ReadPayloads(recording, port) == payloads);
    const auto dump = platform::RunCommand({.arguments = {"tcpdump", "-nr", recording.string()}});
    ASSERT_TRUE(dump) << "tcpdump is not installed";
    {
        EXPECT_EQ(dump->exitCode, 0) << dump->errors;
        // tcpdump prints one line per packet here, so counting newlines counts the records.
        EXPECT_EQ(static_cast<std::size_t>(std::count(dump->output.begin(), dump->output.end(), '\n')),
                  payloads.size());
        EXPECT_NE(dump->output.find("UDP, length 1206"), std::string::npos);
    }
    const auto again = ReplayStats(recording, L"", Sensor::kVelodyneByPacket, port);
    ASSERT_EQ(again.size(), replayed.size());
    for (std::size_t f = 0; f < again.size(); ++f)
        ExpectSameFrame(again[f], replayed[f]);
    // The collector is declared after the sensor and is therefore destroyed first; it has to be
    // removed before the sensor is left with a dangling listener.
    sensor->RemoveListener(&collector);
}

// One record of a 1206-byte datagram, field by field.
TEST(Online, RecordsCarryTheirHeaders) {
    const std::uint16_t port = FreeUdpPort();
    auto sensor = VelodyneReceiver(port);
    StartReceiving(*sensor, port);
    const auto recording = testing_support::Scratch("one.pcap");
    ASSERT_TRUE(sensor->BeginCaptureOnlineData(recording.wstring(), L""));
    const auto before = std::chrono::system_clock::now();
    // A single packet is enough to complete a frame, because the first packet of a stream closes
    // an empty one.
    Send(VelodyneStream(1, 10, 0), port);
    ASSERT_TRUE(WaitUntil([&] { return sensor->GetOnlineData().GetCompletedFrameCount() >= 1; }, 10s));
    sensor->EndCaptureOnlineData();
    const std::string file = *platform::ReadIfReadable(recording);
    // The file is a 24-byte pcap header, a 16-byte record header and the packet: 14 bytes Ethernet
    // + 20 IPv4 + 8 UDP + 1206 payload = 1248.
    ASSERT_EQ(file.size(), 24u + 16 + 1248);
    platform::ByteReader reader(file);
    EXPECT_EQ(reader.Read<std::uint32_t>(), 0xA1B2C3D4u);
    // Offset 20 of the pcap header holds the link type, where 1 means Ethernet. The record header
    // follows directly with its seconds.
    reader.Seek(20);
    EXPECT_EQ(reader.Read<std::uint32_t>(), 1u);
    const auto seconds = reader.Read<std::uint32_t>();
    EXPECT_NEAR(seconds, std::chrono::duration_cast<std::chrono::seconds>(before.time_since_epoch()).count(), 5);
    // Skips the fraction of the second. The captured and the original length come next, and they
    // are equal because nothing was cut off.
    reader.Skip(4);
    EXPECT_EQ(reader.Read<std::uint32_t>(), 1248u);
    EXPECT_EQ(reader.Read<std::uint32_t>(), 1248u);
    // The packet starts at 24 + 16 = 40. Past the 14 Ethernet bytes, the IPv4 total length sits at
    // offset 2: 20 + 8 + 1206 = 1234, in network byte order.
    reader.Seek(40 + 14 + 2);
    EXPECT_EQ(reader.ReadBigEndian<std::uint16_t>(), 1234u);
    // The UDP header starts 14 + 20 = 34 bytes into the packet. Its destination port is at offset
    // 2, followed by the UDP length, 8 + 1206 = 1214.
    reader.Seek(40 + 34 + 2);
    EXPECT_EQ(reader.ReadBigEndian<std::uint16_t>(), port);
    EXPECT_EQ(reader.ReadBigEndian<std::uint16_t>(), 1214u);
}

// Cuts one member out of a metadata file and ends it with a newline, like the config_txt reply, so
// that it can serve as the fake sensor's answer to a single query.
std::string JsonMember(const platform::SystemPath& file, const char* member) {
    picojson::value value;
    picojson::parse(value, *platform::ReadIfReadable(file));
    return value.get(member).serialize() + "\n";
}

// A sensor that answers in pieces configures the stream; only its own datagrams count, and the ranges of its one
// rotation are the maker's.
TEST(Online, OusterOverLoopbackGivesTheMakersRanges) {
    REQUIRE_TEST_DATA(capture, "ouster/beams32.pcap");
    const auto calibration = testing_support::TestData("ouster/beams32.v2.json");
    const std::uint16_t port = FreeUdpPort();
    FakeOuster fake({{"config_txt", fmt::format("{{\"udp_port_lidar\": {}}}\n", port)},
                     {"beam_intrinsics", JsonMember(calibration, "beam_intrinsics")},
                     {"lidar_data_format", JsonMember(calibration, "lidar_data_format")}},
                    7);
    ASSERT_TRUE(fake.Listening());
    Sensor sensor;
    sensor.SetEnableOnline(true);
    // The 7502 given here is only a starting value. The config_txt reply names another port, which
    // the sensor must adopt, bind and report back below.
    sensor.SetOnlineDynamicSensorInfo(fake.Host(), Sensor::kOuster, 7502);
    StartReceiving(sensor, port);
    std::uint16_t configured = 0;
    Sensor::DynamicSensorType kind{};
    std::wstring host;
    sensor.GetOnlineDynamicSensorInfo(host, kind, configured);
    EXPECT_EQ(configured, port);

    auto payloads = ReadPayloads(capture, 7502);
    // 64 packets of 16 columns make the 1024 columns of one rotation.
    ASSERT_EQ(payloads.size(), 64u);
    // Another host's packet would add points to the rotation.
    Send({payloads[5]}, port, "127.0.0.1", "127.0.0.1");
    auto stream = payloads;
    stream.push_back(payloads[0]); // ends the rotation
    Send(stream, port, "127.0.0.1", fake.Address());
    auto& online = sensor.GetOnlineData();
    // One rotation is sent but two completions are awaited: the first packet closes an empty
    // frame, and the repeated first packet closes the rotation.
    ASSERT_TRUE(WaitUntil([&] { return online.GetCompletedFrameCount() >= 2; }, 10s));
    const auto frame = online.ShareCurrentFrame();
    // Had the packet from the other address been accepted, its 16 columns of 32 beams would have
    // added 512 points.
    ASSERT_EQ(frame->GetPointCount(), 32u * 1024);
    // Rows of 1024 columns by measurement id; the stream starts at id 0.
    std::vector<std::uint32_t> ranges(32 * 1024);
    std::size_t point = 0;
    for (const std::string& packet : payloads) {
        for (int column = 0; column < 16; ++column) {
            // A column block takes 20 bytes plus 12 for each of the 32 beams, 404 in all, so
            // column 3 starts at byte 1212. The measurement id lies 8 bytes into the block.
            const std::size_t start = column * (20 + 12 * 32);
            std::uint16_t id = 0;
            std::memcpy(&id, packet.data() + start + 8, 2);
            // Points come in arrival order, column by column, and are sorted into rows by beam:
            // row 2 with id 5 lands at 2 * 1024 + 5 = 2053.
            for (int row = 0; row < 32; ++row)
                ranges.at(row * 1024 + id) = static_cast<std::uint32_t>(frame->GetDepthArray()[point++]);
        }
    }
    const auto md5 = platform::Md5(std::string_view(reinterpret_cast<const char*>(ranges.data()), ranges.size() * 4));
    EXPECT_EQ(platform::ToHex(md5), "78ec93ed29a99d3bff828f11bed6f540");
    EXPECT_GT(frame->GetSolidAngleForEachLaser()[0], 0.0);
}

// Neither a sensor that never answers nor a port that is taken keeps reception from ending soon.
TEST(Online, SilentPeerAndBusyPortStopPromptly) {
    FakeOuster silent(std::map<std::string, std::string>{});
    ASSERT_TRUE(silent.Listening());
    Sensor sensor;
    sensor.SetEnableOnline(true);
    sensor.SetOnlineDynamicSensorInfo(silent.Host(), Sensor::kOuster, 7502);
    sensor.BeginOnlineDataReceive(false);
    // Waiting for the connection makes sure that the stop below arrives while the sensor is busy
    // with a peer that sends no answer.
    ASSERT_TRUE(WaitUntil([&] { return silent.Connections() > 0; }, 10s));
    // Well within the two seconds that an answer may take.
    const auto start = std::chrono::steady_clock::now();
    sensor.EndOnlineDataReceive();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
    EXPECT_EQ(sensor.GetLastReceiveExitCode(), 15);
    EXPECT_FALSE(sensor.IsReceiveOnlineData());

    Sensor nobody; // nothing listens there
    nobody.SetEnableOnline(true);
    const std::string nowhere = RandomLoopbackAddress();
    nobody.SetOnlineDynamicSensorInfo(std::wstring(nowhere.begin(), nowhere.end()), Sensor::kOuster, 7502);
    nobody.BeginOnlineDataReceive(false);
    ASSERT_TRUE(WaitUntil([&] { return !nobody.IsReceiveOnlineData(); }, 10s));
    EXPECT_EQ(nobody.GetLastReceiveExitCode(), 15);

    const std::uint16_t port = FreeUdpPort();
    platform::UdpSocketSet taken;
    // The test holds the port itself, so the sensor cannot bind it and reception ends on its own
    // with code 40.
    ASSERT_EQ(taken.Open(port, 1 << 16), platform::UdpSocketSet::OpenResult::Ok);
    auto busy = VelodyneReceiver(port);
    busy->BeginOnlineDataReceive(false);
    ASSERT_TRUE(WaitUntil([&] { return !busy->IsReceiveOnlineData(); }, 10s));
    EXPECT_EQ(busy->GetLastReceiveExitCode(), 40);
    EXPECT_FALSE(busy->BeginCaptureOnlineData(testing_support::Scratch("x.pcap").wstring(), L""));

    Sensor disabled;
    // Without SetEnableOnline the call starts nothing. Once enabled, port 0 lets reception begin
    // but ends it with code 16.
    disabled.BeginOnlineDataReceive(false);
    EXPECT_FALSE(disabled.IsReceiveOnlineData());
    disabled.SetEnableOnline(true);
    disabled.SetOnlineDynamicSensorInfo(L"", Sensor::kVelodyneByPacket, 0);
    disabled.BeginOnlineDataReceive(false);
    ASSERT_TRUE(WaitUntil([&] { return !disabled.IsReceiveOnlineData(); }, 10s));
    EXPECT_EQ(disabled.GetLastReceiveExitCode(), 16);
}

// Both families are received.
TEST(Online, ReceivesOverIPv6) {
    const std::uint16_t port = FreeUdpPort();
    auto sensor = VelodyneReceiver(port);
    StartReceiving(*sensor, port);
    // The stream is sent anew on each poll, so a lost datagram only delays the result.
    EXPECT_TRUE(WaitUntil(
        [&] {
            Send(VelodyneStream(20, 10, 0), port, "::1");
            return sensor->GetOnlineData().GetCompletedFrameCount() >= 1;
        },
        10s));
    // Reception is still running on this port, and the change to another sensor type is expected
    // to be refused.
    EXPECT_FALSE(sensor->SetOnlineDynamicSensorInfo(L"", Sensor::kVelodyne16, port));
}

// A sensor whose reception was stopped receives again when it is started again.
TEST(Online, ReceivesAgainAfterAStop) {
    const std::uint16_t port = FreeUdpPort();
    auto sensor = VelodyneReceiver(port);
    StartReceiving(*sensor, port);
    sensor->EndOnlineDataReceive();
    EXPECT_EQ(sensor->GetOnlineData().GetReceivedPacketCount(), 0u);
    // Binding the same port again works only if the stop has released it.
    StartReceiving(*sensor, port);
    EXPECT_TRUE(WaitUntil(
        [&] {
            Send(VelodyneStream(20, 10, 0), port);
            return sensor->GetOnlineData().GetReceivedPacketCount() > 0;
        },
        10s));
    sensor->EndOnlineDataReceive();
    EXPECT_EQ(sensor->GetLastReceiveExitCode(), 0);
}

/// Fails on the first frame it is told of, as a host's code may.
class ThrowingListener : public OvmDynamicSensor::OvmDynamicSensorEventListener {
public:
    // The count rises before the throw, so only the first call fails and later calls show that
    // notification goes on.
    void OnUpdatedCurrentFrame(const OvmDynamicSensor*) override {
        if (calls++ == 0)
            throw std::runtime_error("the host cannot take the frame");
    }
    std::atomic<int> calls{0};
};

TEST(Online, AListenerThatThrowsOnAFrameIsLoggedAndReceptionGoesOn) {
    // An exception that escapes a thread ends the whole process; in a child, that would fail this
    // test without taking the other tests down.
    testing_support::RunInChildProcess([] {
        const std::uint16_t port = FreeUdpPort();
        auto sensor = VelodyneReceiver(port);
        ThrowingListener listener;
        sensor->AddListener(&listener);
        const testing_support::LogCapture log;
        StartReceiving(*sensor, port);
        EXPECT_TRUE(WaitUntil(
            [&] {
                Send(VelodyneStream(40, 10, 0), port);
                return listener.calls >= 3;
            },
            20s));
        EXPECT_TRUE(sensor->IsReceiveOnlineData());
        sensor->EndOnlineDataReceive();
        sensor->RemoveListener(&listener);
        EXPECT_EQ(sensor->GetLastReceiveExitCode(), 0);
        EXPECT_TRUE(log.Contains("the host cannot take the frame"));
    });
}

// A file that cannot be made fails at once, with an entry in the log.
TEST(Online, CaptureThatCannotBeCreatedFails) {
    const std::uint16_t port = FreeUdpPort();
    auto sensor = VelodyneReceiver(port);
    StartReceiving(*sensor, port);
    testing_support::LogCapture log;
    EXPECT_FALSE(sensor->BeginCaptureOnlineData(testing_support::Scratch("missing/folder/x.pcap").wstring(), L""));
    EXPECT_FALSE(sensor->IsCapturingOnlineData());
    EXPECT_EQ(sensor->GetLastCaptureExitCode(), 1891);
    EXPECT_TRUE(log.Contains("capture file"));
    // Ending a recording that never started must leave no entry in the captured data.
    sensor->EndCaptureOnlineData();
    EXPECT_TRUE(sensor->GetCapturedDataArray().empty());
}

// Destroying a sensor while it receives, records and detects ends every thread first.
TEST(Online, DestructionDuringReceptionRecordingAndDetection) {
    const std::uint16_t port = FreeUdpPort();
    std::atomic<bool> sending{true};
    std::jthread sender([&] {
        const auto packets = VelodyneStream(400, 20, 0);
        while (sending)
            Send(packets, port);
    });
    for (int round = 0; round < 3; ++round) {
        auto sensor = VelodyneReceiver(port);
        FrameCollector collector;
        sensor->AddListener(&collector);
        StartReceiving(*sensor, port, true);
        ASSERT_TRUE(
            sensor->BeginCaptureOnlineData(testing_support::Scratch(fmt::format("r{}.pcap", round)).wstring(), L""));
        sensor->BeginDetection();
        ASSERT_TRUE(WaitUntil([&] { return collector.Count() >= 2; }, 10s));
        // The sensor is destroyed with its listener still registered and packets still coming in.
        // The collector outlives it, so late notifications meet a live object, and the next round
        // needs the same port free again.
        sensor.reset();
    }
    // The jthread joins when it is destroyed, and its loop ends only once this flag is cleared.
    sending = false;
}

} // namespace
