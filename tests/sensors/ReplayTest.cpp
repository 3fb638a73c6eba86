#include "SensorFixtures.h"
#include "ovbase/sensors/DynamicSensorCapturedData.h"
#include "ovbase/sensors/OvmDynamicSensorInternal.h"
#include "platform/File.h"
#include "support/LogCapture.h"
#include "support/basic/Sandbox.h"

#include <gtest/gtest.h>
#include <picojson.h>

namespace {

using namespace ovbase;
using namespace sensor_fixtures;
using Sensor = OvmDynamicSensorInternal;
using Captured = Sensor::DynamicSensorCapturedData;

picojson::object ExpectedFrames(const platform::SystemPath& file) {
    picojson::value value;
    const auto text = platform::ReadFile(file);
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
