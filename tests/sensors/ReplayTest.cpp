#include "SensorFixtures.h"
#include "ovbase/sensors/DynamicSensorCapturedData.h"
#include "ovbase/sensors/OvmDynamicSensorInternal.h"
#include "platform/File.h"
#include "platform/FileHints.h"
#include "support/LogCapture.h"
#include "support/basic/Sandbox.h"

#include <gtest/gtest.h>
#include <picojson.h>

#include <cstdlib>
#include <thread>

namespace {

using namespace ovbase;
using namespace sensor_fixtures;
using Sensor = OvmDynamicSensorInternal;
using Captured = Sensor::DynamicSensorCapturedData;

picojson::object ExpectedFrames(const platform::SystemPath& file) {
    picojson::value value;
    const auto text = platform::ReadIfReadable(file);
    EXPECT_TRUE(text && picojson::parse(value, *text).empty());
    return value.get<picojson::object>();
}

struct Recording {
    const char* capture;
    const char* calibration;
    Sensor::DynamicSensorType kind;
    std::uint16_t port;
};

// Every real recording, replayed frame by frame, against what a separate decoder found in it.
TEST(Replay, RealRecordingsGiveTheExpectedFrames) {
    REQUIRE_TEST_DATA(expectedFile, "expected_frames.json");
    const picojson::object expected = ExpectedFrames(expectedFile);
    const Recording recordings[] = {
        {"velodyne/hdl32.pcap", "", Sensor::kVelodyneByPacket, 2368},
        {"velodyne/vlp16.pcap", "", Sensor::kVelodyneByPacket, 2368},
        {"velodyne/vlp16_dual.pcap", "", Sensor::kVelodyneByPacket, 2368},
        {"ouster/beams64.pcap", "ouster/beams64.v2.json", Sensor::kOuster, 7502},
        {"ouster/beams64.pcap", "ouster/beams64.v1.json", Sensor::kOuster, 7502},
        {"ouster/beams32.pcap", "ouster/beams32.v2.json", Sensor::kOuster, 7502},
        {"ouster/beams32.pcap", "ouster/beams32.v1.json", Sensor::kOuster, 7502},
    };
    for (const Recording& recording : recordings) {
        SCOPED_TRACE(recording.capture + std::string(" ") + recording.calibration);
        // The index file goes beside the capture, so replay a copy in the sandbox.
        const auto capture = testing_support::Scratch(platform::SystemPath(recording.capture).Name());
        ASSERT_TRUE(platform::CopyFile(testing_support::TestData(recording.capture), capture));
        const std::wstring calibration =
            *recording.calibration ? testing_support::TestData(recording.calibration).wstring() : L"";
        Sensor sensor;
        sensor.AddPcapFile(capture.wstring(), calibration, recording.kind, recording.port);
        sensor.SetCurrentUseData(OvmDynamicSensor::kCapturedData, 0);
        const auto& frames = expected.at(recording.capture).get<picojson::object>().at("frames").get<picojson::array>();
        bool atEnd = false;
        sensor.SetCurrentFrame(0, atEnd);
        auto& source = *sensor.GetCapturedDataArray()[0];
        ASSERT_EQ(source.GetFrameIndex().size(), frames.size());
        for (std::size_t f = 0; f < frames.size(); ++f) {
            const auto& want = frames[f].get<picojson::object>();
            const auto start = static_cast<unsigned long long>(want.at("start_us").get<double>());
            sensor.SetCurrentFrame(start, atEnd);
            EXPECT_EQ(source.GetCurrentFrameTime(), f);
            EXPECT_EQ(atEnd, f + 1 == frames.size());
            const FrameStats got = Stats(source.GetCurrentFrame());
            EXPECT_EQ(source.GetCurrentFrame().GetFrameTimestamp().count(), static_cast<std::int64_t>(start));
            EXPECT_EQ(got.points, static_cast<std::size_t>(want.at("points").get<double>())) << "frame " << f;
            for (int axis = 0; axis < 3; ++axis) {
                EXPECT_NEAR(got.centroid[axis], want.at("centroid_mm").get<picojson::array>()[axis].get<double>(), 0.2);
                EXPECT_NEAR(got.min[axis], want.at("min_mm").get<picojson::array>()[axis].get<double>(), 0.2);
                EXPECT_NEAR(got.max[axis], want.at("max_mm").get<picojson::array>()[axis].get<double>(), 0.2);
            }
        }
    }
}

} // namespace

namespace {

/// A recording in the sandbox and a sensor that replays it.
struct Replayed {
    platform::SystemPath capture;
    Sensor sensor;

    Replayed(const platform::SystemPath& file, const std::wstring& calibration, Sensor::DynamicSensorType kind,
             std::uint16_t port) {
        sensor.AddPcapFile(file.wstring(), calibration, kind, port);
        sensor.SetCurrentUseData(OvmDynamicSensor::kCapturedData, 0);
        capture = file;
    }
    Captured& Source() { return *sensor.GetCapturedDataArray()[0]; }
    std::vector<Captured::FrameIndexEntry> Index() {
        bool atEnd = false;
        sensor.SetCurrentFrame(0, atEnd);
        return Source().GetFrameIndex();
    }
};

// Damaged and foreign files give no points, allocate little and leave no index behind that could be trusted.
TEST(Replay, UnusableFilesGiveNoPointsAndDoNoHarm) {
    REQUIRE_TEST_DATA(folder, "unusable");
    const auto copy = [](const char* name, const char* as = nullptr) {
        const auto path = testing_support::Scratch(as ? as : name);
        EXPECT_TRUE(platform::CopyFile(testing_support::TestData(platform::SystemPath("unusable") / name), path));
        return path;
    };
    // Six beams make the fragments of a larger packet look whole, with a clock that runs backwards.
    const auto sixBeams =
        testing_support::WriteFile(testing_support::Scratch("six.json"),
                                   R"({"json_calibration_version": 2, "lidar_data_format": {"pixels_per_column": 6},
            "beam_intrinsics": {"beam_altitude_angles": [3, 2, 1, 0, -1, -2], "beam_azimuth_angles": [0, 0, 0, 0, 0, 0]}})");
    const std::wstring metadata = testing_support::TestData("unusable/nested_metadata.json").wstring();
    const std::wstring beams64 = testing_support::TestData("ouster/beams64.v2.json").wstring();
    const struct {
        const char* capture;
        std::wstring calibration;
        Sensor::DynamicSensorType kind;
    } cases[] = {
        {"empty.pcap", L"", Sensor::kVelodyneByPacket},
        {"empty.pcap", beams64, Sensor::kOuster},
        {"fragments.pcap", beams64, Sensor::kOuster},
        {"fragments.pcap", metadata, Sensor::kOuster},
        {"fragments.pcap", sixBeams.wstring(), Sensor::kOuster},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capture);
        Replayed replayed(copy(c.capture), c.calibration, c.kind, 7502);
        const auto index = replayed.Index();
        EXPECT_LE(index.size(), 26u); // two entries at most per record
        for (unsigned long long time : {0ull, 100'000ull, 1ull << 40, ~0ull}) {
            bool atEnd = false;
            replayed.sensor.SetCurrentFrame(time, atEnd);
            ASSERT_NE(replayed.sensor.GetCurrentFrameData(), nullptr);
            if (c.calibration != sixBeams.wstring()) {
                EXPECT_EQ(replayed.sensor.GetCurrentFrameData()->GetPointCount(), 0u);
            }
        }
    }
    // A record that claims 4 GiB ends the file there, without a buffer of that size.
    auto packets = ReadPayloads(testing_support::TestData("velodyne/vlp16.pcap"), 2368);
    packets.resize(300);
    std::string longRecord = MakeCapture(packets, 2368);
    const std::size_t record = 24 + 150 * (16 + 42 + 1206);
    longRecord.replace(record + 8, 4, "\xFF\xFF\xFF\xFF");
    const auto longCapture = testing_support::WriteFile(testing_support::Scratch("long.pcap"), longRecord);
    packets.resize(150);
    const auto whole = testing_support::WriteFile(testing_support::Scratch("whole.pcap"), MakeCapture(packets, 2368));
    Replayed damaged(longCapture, L"", Sensor::kVelodyneByPacket, 2368);
    EXPECT_EQ(damaged.Index(), Replayed(whole, L"", Sensor::kVelodyneByPacket, 2368).Index());

    // Metadata in the newer layout has no beams at its top, so it describes nothing and opens nothing.
    Replayed newer(copy("fragments.pcap", "newer.pcap"), metadata, Sensor::kOuster, 7502);
    newer.Index();
    EXPECT_FALSE(newer.Source().IsOpened());
    EXPECT_FALSE(platform::FoundThere(newer.Source().GetPcapFileIndexCacheFilePath()));
}

// The index file is read again while it fits the capture, and rebuilt when the capture, the port or its own content
// says otherwise.
TEST(Replay, IndexFileIsReusedOnlyWhileItFits) {
    REQUIRE_TEST_DATA(original, "velodyne/vlp16.pcap");
    const auto capture = testing_support::Scratch("vlp16.pcap");
    ASSERT_TRUE(platform::CopyFile(original, capture));
    const auto scanned = Replayed(capture, L"", Sensor::kVelodyneByPacket, 2368).Index();
    ASSERT_EQ(scanned.size(), 5u);
    const platform::SystemPath indexPath(capture.string() + ".index_dat");
    const std::string indexBytes = *platform::ReadIfReadable(indexPath);

    // A changed entry that still points into the capture is believed: the file was read, not the capture.
    std::string forged = indexBytes;
    forged[28] ^= 0x01;
    platform::ReplaceFile(indexPath, forged);
    const auto believed = Replayed(capture, L"", Sensor::kVelodyneByPacket, 2368).Index();
    ASSERT_EQ(believed.size(), scanned.size());
    EXPECT_EQ(std::abs(believed[1].timestamp - scanned[1].timestamp), 1);

    const auto rescans = [&](const std::string& bytes, std::uint16_t port = 2368) {
        platform::ReplaceFile(indexPath, bytes);
        return Replayed(capture, L"", Sensor::kVelodyneByPacket, port).Index() == scanned;
    };
    std::string badVersion = indexBytes;
    badVersion[0] = 2;
    EXPECT_TRUE(rescans(badVersion));
    std::string outside = indexBytes; // a position beyond the end of the capture
    outside[28 + 8 + 7] = 0x7F;
    EXPECT_TRUE(rescans(outside));
    std::string cut = indexBytes.substr(0, indexBytes.size() - 5); // the last entry is incomplete
    platform::ReplaceFile(indexPath, cut);
    EXPECT_EQ(Replayed(capture, L"", Sensor::kVelodyneByPacket, 2368).Index().size(), scanned.size() - 1);
    // Another port finds no packets; the index written for it is rejected again for the right port.
    EXPECT_TRUE(Replayed(capture, L"", Sensor::kVelodyneByPacket, 2369).Index().empty());
    EXPECT_EQ(Replayed(capture, L"", Sensor::kVelodyneByPacket, 2368).Index(), scanned);
    // A touched capture is scanned again.
    platform::ReplaceFile(indexPath, forged);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    platform::ReplaceFile(capture, *platform::ReadIfReadable(original));
    EXPECT_EQ(Replayed(capture, L"", Sensor::kVelodyneByPacket, 2368).Index(), scanned);
}

/// The frame playing at `time` by the slot table of 0.1 s, searched linearly.
std::uint64_t LinearFrameSearch(const std::vector<Captured::FrameIndexEntry>& index, std::uint64_t time, bool& atEnd) {
    const std::int64_t last = index.back().timestamp;
    const std::uint64_t slots = (last + 99'999) / 100'000 + 1;
    atEnd = false;
    if (time / 100'000 + 1 >= slots) {
        atEnd = true;
        return index.size() - 1;
    }
    std::size_t i = 0;
    while (i + 1 < index.size() && static_cast<std::int64_t>(time) >= index[i + 1].timestamp)
        ++i;
    atEnd = i + 1 == index.size();
    return i;
}

// A stream across the top of the hour: the sensor's clock starts again, the frames' times go on.
TEST(Replay, SeekingAcrossTheHourAgreesWithALinearSearch) {
    constexpr std::uint64_t kHourUs = 3'600'000'000;
    const auto packets = VelodyneStream(3000, 10.0, kHourUs - 400'000);
    const auto capture = testing_support::WriteFile(testing_support::Scratch("hour.pcap"), MakeCapture(packets, 2368));
    Replayed replayed(capture, L"", Sensor::kVelodyne32, 2368);
    const auto index = replayed.Index();
    ASSERT_GE(index.size(), 6u);
    for (std::size_t i = 1; i < index.size(); ++i)
        EXPECT_NEAR(index[i].timestamp - index[i - 1].timestamp, 100'000, 1'000) << i;
    for (std::uint64_t time = 0; time < static_cast<std::uint64_t>(index.back().timestamp) + 300'000; time += 7'919) {
        bool atEnd = false;
        bool linearAtEnd = false;
        ASSERT_EQ(replayed.Source().CalcFrameIndex(time, atEnd), LinearFrameSearch(index, time, linearAtEnd)) << time;
        ASSERT_EQ(atEnd, linearAtEnd) << time;
    }
    // Frames on both sides of the wrap decode whole, with times that keep rising.
    std::int64_t previous = -1;
    for (const auto& entry : index) {
        bool atEnd = false;
        replayed.sensor.SetCurrentFrame(entry.timestamp, atEnd);
        const auto& frame = *replayed.sensor.GetCurrentFrameData();
        EXPECT_GT(frame.GetFrameTimestamp().count(), previous);
        previous = frame.GetFrameTimestamp().count();
    }
}

} // namespace
