#include "SensorFixtures.h"
#include "ovbase/sensors/DynamicSensorOnlineData.h"
#include "ovbase/sensors/OvmOusterDynamicSensorPacketAnalyzer.h"
#include "ovbase/sensors/OvmVelodyneDynamicSensorPacketAnalyzer.h"
#include "platform/File.h"
#include "platform/FileHints.h"
#include "platform/Text.h"
#include "support/LogCapture.h"
#include "support/basic/Sandbox.h"

#include <gtest/gtest.h>
#include <picojson.h>

#include <fmt/format.h>

#include <cmath>
#include <numbers>

namespace {

using namespace ovbase;
using namespace sensor_fixtures;
using Sensor = OvmDynamicSensorInternal;
using Online = Sensor::DynamicSensorOnlineData;

constexpr double kPi = std::numbers::pi;
constexpr double kRadiansPerHundredth = kPi / 18000;

/// A source of no sensor that keeps its frames for the test to look at.
struct Decoding {
    Online source{nullptr};

    explicit Decoding(Sensor::DynamicSensorType kind) {
        source.SetDynamicSensorType(kind);
        // The flag starts set: take the empty frame that the first packet closes out of the way.
        source.GetLoadingFrame(Online::Timestamp(0));
    }
    const Sensor::FrameData& Loading() { return *source.GetLoadingFrame(Online::Timestamp(0)); }
    bool Decode(const std::string& packet, bool first = false) {
        return source.ReadPacketData(reinterpret_cast<const std::byte*>(packet.data()), packet.size(), first);
    }
};

std::vector<std::uint32_t> Azimuths(std::uint32_t start, std::uint32_t step, bool pairs = false) {
    std::vector<std::uint32_t> azimuths;
    for (std::uint32_t block = 0; block < 12; ++block)
        azimuths.push_back(start + step * (pairs ? block / 2 : block));
    return azimuths;
}

// Points of the 32-laser model sit where the closed form puts them, at the sensor's firing times.
TEST(VelodyneDecoder, PointsAndTimesFollowTheFiringOrder) {
    Decoding decoding(Sensor::kVelodyneByPacket);
    ASSERT_TRUE(decoding.Decode(VelodynePacket(Azimuths(1000, 20), 1000, 5000)));
    const auto& frame = decoding.Loading();
    ASSERT_EQ(frame.GetPointCount(), 12u * 32);
    const double elevation1 = -9.33 * kPi / 180;
    // Block 3, laser 1: 2 m away, azimuth advanced by one laser's share of the step.
    const std::size_t i = 3 * 32 + 1;
    const double azimuth = (1000 + 3 * 20) * kRadiansPerHundredth + 1.152 * (20 * kRadiansPerHundredth / 46.08);
    EXPECT_NEAR(frame.GetAzimuthArray()[i], azimuth, 1e-6);
    EXPECT_NEAR(frame.GetPointsArray()[3 * i], 2000 * std::cos(elevation1) * std::cos(azimuth), 1e-3);
    EXPECT_NEAR(frame.GetPointsArray()[3 * i + 1], -2000 * std::cos(elevation1) * std::sin(azimuth), 1e-3);
    EXPECT_NEAR(frame.GetPointsArray()[3 * i + 2], 2000 * std::sin(elevation1), 1e-3);
    EXPECT_EQ(frame.GetTimeArray()[i], static_cast<std::uint32_t>(3 * 46.08 + 1.152 + 5000));
    EXPECT_EQ(frame.GetLaserIDArray()[i], 1);
    EXPECT_FLOAT_EQ(frame.GetIntensityArray()[i], 8 / 255.0f);
    EXPECT_NEAR(decoding.source.GetAnalyzer()->GetDeltaAzimuth(), 20 * kRadiansPerHundredth, 1e-12);
}

// Sixteen lasers fire twice a block, with ids 0 to 15 each time; the product byte chooses the table.
TEST(VelodyneDecoder, SixteenLasersFireTwiceABlock) {
    Decoding decoding(Sensor::kVelodyneByPacket);
    ASSERT_TRUE(decoding.Decode(VelodynePacket(Azimuths(0, 40), 1000, 0, false, 0x22)));
    const auto& frame = decoding.Loading();
    ASSERT_EQ(frame.GetPointCount(), 12u * 32);
    EXPECT_EQ(*std::ranges::max_element(frame.GetLaserIDArray()), 15);
    // Block 5, second sequence, laser 3.
    const std::size_t i = 5 * 32 + 16 + 3;
    EXPECT_EQ(frame.GetLaserIDArray()[i], 3);
    EXPECT_EQ(frame.GetTimeArray()[i], static_cast<std::uint32_t>((2 * 5 + 1) * 55.296 + 3 * 2.304));
    EXPECT_NEAR(frame.GetElevationAngleArray()[i], 3 * kPi / 180, 1e-7);
    const auto* analyzer = static_cast<const OvmVelodyneDynamicSensorPacketAnalyzer*>(decoding.source.GetAnalyzer());
    EXPECT_EQ(analyzer->GetModelKind(), 2);
    // Bands of 2 degrees, at every laser's circle.
    for (int laser = 0; laser < 16; ++laser) {
        EXPECT_NEAR(analyzer->GetLaserWidth()[laser], 2 * kPi / 180, 1e-12) << laser;
        EXPECT_NEAR(analyzer->GetCircleMagAtLaserPos()[laser], std::cos((laser % 2 ? laser : laser - 15) * kPi / 180),
                    1e-12);
    }
    EXPECT_EQ(analyzer->GetLaserWidth()[16], 0.0);
    EXPECT_FALSE(decoding.Decode(VelodynePacket(Azimuths(0, 40), 1000, 0, false, 0x99)));
}

// In dual return only even blocks give points, at their block's azimuth, and the solid angles still have a step.
TEST(VelodyneDecoder, DualReturnKeepsAStepForSolidAngles) {
    Decoding decoding(Sensor::kVelodyne32);
    ASSERT_TRUE(decoding.Decode(VelodynePacket(Azimuths(36100, 20, true), 1000, 0, true)));
    const auto& frame = decoding.Loading();
    ASSERT_EQ(frame.GetPointCount(), 6u * 32);
    // 36100 is out of range and counts as 100.
    for (int i = 0; i < 32; ++i)
        EXPECT_NEAR(frame.GetAzimuthArray()[i], 100 * kRadiansPerHundredth, 1e-6);
    EXPECT_NEAR(frame.GetAzimuthArray()[32], 120 * kRadiansPerHundredth, 1e-6);
    EXPECT_NEAR(decoding.source.GetAnalyzer()->GetDeltaAzimuth(), 20 * kRadiansPerHundredth, 1e-12);
    // A wrapped stream closes the frame, which then carries its solid angles.
    const auto closed = decoding.source.GetCompletedFrameCount();
    ASSERT_TRUE(decoding.Decode(VelodynePacket(Azimuths(10, 20, true), 1000, 600, true)));
    EXPECT_EQ(decoding.source.GetCompletedFrameCount(), closed + 1);
    const auto current = decoding.source.ShareCurrentFrame();
    EXPECT_NEAR(current->GetSolidAngleForEachLaser()[0],
                decoding.source.GetAnalyzer()->GetLaserWidth()[0] *
                    decoding.source.GetAnalyzer()->GetCircleMagAtLaserPos()[0] * 20 * kRadiansPerHundredth,
                1e-15);
    EXPECT_GT(current->GetSolidAngleForEachLaser()[0], 0.0);
}

// With `first`, points before the azimuth wraps are skipped; a packet without a wrap gives none.
TEST(VelodyneDecoder, FirstPacketSkipsWhatPrecedesTheWrap) {
    Decoding rising(Sensor::kVelodyne32);
    ASSERT_TRUE(rising.Decode(VelodynePacket(Azimuths(1000, 20), 1000, 0), true));
    EXPECT_EQ(rising.Loading().GetPointCount(), 0u);
    Decoding wrapping(Sensor::kVelodyne32);
    ASSERT_TRUE(wrapping.Decode(VelodynePacket(Azimuths(35900, 20), 1000, 0), true));
    EXPECT_EQ(wrapping.Loading().GetPointCount(), 7u * 32); // from block 5, at azimuth 0
    Decoding zeros(Sensor::kVelodyne32);
    ASSERT_TRUE(zeros.Decode(VelodynePacket(Azimuths(1000, 20), 0, 0)));
    EXPECT_EQ(zeros.Loading().GetPointCount(), 0u);
    EXPECT_FALSE(zeros.Decode(std::string(1205, '\0')));
}

// A stream that never wraps still closes frames at the cap, and a frame a reader holds outlives the ring.
TEST(OnlineFrames, AreCappedAndKeptWhileHeld) {
    Decoding decoding(Sensor::kVelodyne32);
    const std::string still = VelodynePacket(Azimuths(500, 0), 1000, 0); // the same azimuth for ever
    const auto start = decoding.source.GetCompletedFrameCount();
    ASSERT_TRUE(decoding.Decode(VelodynePacket(Azimuths(0, 20), 1000, 0)));
    ASSERT_TRUE(decoding.Decode(VelodynePacket(Azimuths(10, 20), 1000, 0))); // wraps: closes a small frame
    const auto held = decoding.source.ShareCurrentFrame();
    const std::size_t heldPoints = held->GetPointCount();
    ASSERT_GT(heldPoints, 0u);
    const std::size_t packets = 2 * Online::kMaxPointsPerFrame / (12 * 32) + 10;
    for (std::size_t i = 0; i < packets; ++i)
        decoding.Decode(still);
    EXPECT_GE(decoding.source.GetCompletedFrameCount(), start + 3);
    EXPECT_EQ(decoding.source.ShareCurrentFrame()->GetPointCount(), Online::kMaxPointsPerFrame);
    EXPECT_LE(decoding.Loading().GetPointCount(), Online::kMaxPointsPerFrame);
    // Every firing wraps: the ring turns over many times while the held frame stays as it was.
    for (int i = 0; i < 40; ++i)
        decoding.Decode(VelodynePacket(Azimuths(35990 - 10 * (i % 2), 3000), 1000, i));
    EXPECT_EQ(held->GetPointCount(), heldPoints);
    EXPECT_EQ(held->GetDepthArray().size(), heldPoints);
}

// A stream across the top of the hour closes its frames with times that keep rising.
TEST(OnlineFrames, TimesRiseAcrossTheHour) {
    Decoding decoding(Sensor::kVelodyne32);
    std::vector<std::int64_t> times;
    for (const std::string& packet : VelodyneStream(3000, 10, 3'600'000'000 - 300'000)) {
        const auto before = decoding.source.GetCompletedFrameCount();
        decoding.Decode(packet);
        if (decoding.source.GetCompletedFrameCount() != before)
            times.push_back(decoding.source.ShareCurrentFrame()->GetFrameTimestamp().count());
    }
    ASSERT_GE(times.size(), 5u);
    for (std::size_t i = 2; i < times.size(); ++i)
        EXPECT_NEAR(times[i] - times[i - 1], 100'000, 1'000) << i;
    EXPECT_GT(times.back(), 3'600'000'000);
}

std::string Calibration(const std::string& json) {
    static int counter = 0;
    return testing_support::WriteFile(testing_support::Scratch(fmt::format("c{}.json", ++counter)), json).string();
}

std::string BeamsJson(int count, double start = 10, double step = -1) {
    std::string altitudes;
    std::string azimuths;
    for (int i = 0; i < count; ++i) {
        altitudes += fmt::format("{}{}", i ? "," : "", start + step * i);
        azimuths += fmt::format("{}{}", i ? "," : "", i % 2 ? 2 : -2);
    }
    return fmt::format(R"("beam_altitude_angles": [{}], "beam_azimuth_angles": [{}])", altitudes, azimuths);
}

// A calibration is taken only when it describes beams, a sane pixel count and readable members.
TEST(OusterDecoder, CalibrationFilesAreCheckedBeforeUse) {
    const auto accepts = [](const std::string& json) {
        OvmOusterDynamicSensorPacketAnalyzer analyzer;
        const bool ok = analyzer.InitializeForSensorCaptureData(platform::ToWide(Calibration(json)));
        return ok ? analyzer.GetPixelsPerColumn() : -1;
    };
    const std::string v2 = R"({"json_calibration_version": 2, "lidar_data_format": {"pixels_per_column": %P%,
                               "columns_per_frame": 1024}, "beam_intrinsics": {)" +
                           BeamsJson(16) + "}}";
    const auto withPixels = [&](const std::string& pixels) { return platform::ReplaceAll(v2, "%P%", pixels); };
    EXPECT_EQ(accepts(withPixels("16")), 16);
    EXPECT_EQ(accepts(withPixels("64")), 64); // more pixels than angles
    // A number beyond the range of double makes the whole file unreadable.
    for (const char* bad : {"0", "-1", "257", "1e12", "1e999"})
        EXPECT_EQ(accepts(withPixels(bad)), -1) << bad;
    EXPECT_EQ(accepts(withPixels("\"8\"")), 16);       // an unreadable data format leaves the count to the beams
    EXPECT_EQ(accepts("{" + BeamsJson(24) + "}"), 24); // version 1
    EXPECT_EQ(accepts(R"({"beam_intrinsics": {)" + BeamsJson(24) + "}}"), -1); // newer layout, no beams at the top
    EXPECT_EQ(accepts(R"({"json_calibration_version": 2, "lidar_data_format": {"pixels_per_column": 8}})"), -1);
    EXPECT_EQ(accepts(R"({"beam_altitude_angles": [1, "x"], "beam_azimuth_angles": [0, 0]})"), -1);
    EXPECT_EQ(accepts("[1, 2]"), -1);
    testing_support::LogCapture log;
    EXPECT_EQ(accepts(R"({"json_calibration_version": "2"})"), -1);
    EXPECT_FALSE(log.Messages().empty());
    EXPECT_EQ(accepts("{" + BeamsJson(4) + R"(, "beam_azimuth_angles": [-2e400, 0, 0, 0]})"), -1);
    EXPECT_TRUE(log.Contains("the calibration file is not usable JSON"));
    // Objects nested without end, which would overflow the stack, and a file of empty objects, which would take a
    // hundred times its size, are refused whole.
    constexpr std::size_t kDeep = 1 << 20;
    std::string deep;
    for (std::size_t i = 0; i < kDeep; ++i)
        deep += R"({"a":)";
    deep += "0" + std::string(kDeep, '}');
    EXPECT_EQ(accepts(deep), -1);
    EXPECT_TRUE(log.Contains("values nested deeper than"));
    std::string many = "{" + BeamsJson(4) + R"(, "padding": [)";
    for (std::size_t i = 0; i < kDeep; ++i)
        many += "{},";
    EXPECT_EQ(accepts(many + "{}]}"), -1);
    EXPECT_TRUE(log.Contains("more than"));
}

// Ranges are the low 20 bits of their word; beams without angles give no points; a rotation ends where the encoder
// count drops; without a column count the step comes from the encoder.
TEST(OusterDecoder, DecodesColumnsWithinTheirBeams) {
    Decoding decoding(Sensor::kOuster);
    auto* analyzer = static_cast<OvmOusterDynamicSensorPacketAnalyzer*>(decoding.source.ModifyAnalyzer());
    const std::string header = R"({"json_calibration_version": 2, "lidar_data_format": {"pixels_per_column": 8},
                                  "beam_intrinsics": {)";
    ASSERT_TRUE(analyzer->InitializeForSensorCaptureData(platform::ToWide(Calibration(header + BeamsJson(4) + "}}"))));
    EXPECT_EQ(analyzer->GetRequirePacketBufferSize(), 320u + 192 * 8);
    EXPECT_NEAR(analyzer->GetDeltaAzimuth(), 0.0, 1e-12);
    const std::string packet = OusterPacket(8, 90112 - 16 * 88, 88, 1'000'000, 0x8000'0000u | 12345);
    ASSERT_TRUE(decoding.Decode(packet));
    const auto& frame = decoding.Loading();
    ASSERT_EQ(frame.GetPointCount(), 16u * 4);
    EXPECT_EQ(frame.GetDepthArray()[5], 12345.0f);
    EXPECT_EQ(frame.GetTimeArray()[0], 1000u);
    EXPECT_NEAR(frame.GetAzimuthArray()[1], (90112 - 16 * 88) * 2 * kPi / 90112 + 2 * kPi / 180, 1e-5);
    EXPECT_NEAR(analyzer->GetDeltaAzimuth(), 2 * kPi / 1024, 1e-12);
    const auto closed = decoding.source.GetCompletedFrameCount();
    ASSERT_TRUE(decoding.Decode(OusterPacket(8, 0, 88, 2'000'000, 100)));
    EXPECT_EQ(decoding.source.GetCompletedFrameCount(), closed + 1);
    EXPECT_FALSE(decoding.Decode(packet.substr(0, packet.size() - 1)));
    // Columns before the first drop of the encoder are skipped with `first`.
    Decoding first(Sensor::kOuster);
    static_cast<OvmOusterDynamicSensorPacketAnalyzer*>(first.source.ModifyAnalyzer())
        ->InitializeForSensorCaptureData(platform::ToWide(Calibration(header + BeamsJson(4) + "}}")));
    ASSERT_TRUE(first.Decode(OusterPacket(8, 90112 - 4 * 88, 88, 0, 100), true));
    EXPECT_EQ(first.Loading().GetPointCount(), 12u * 4);
}

// Sources change decoders only when the kind changes, and one without a decoder fails with an entry in the log.
TEST(SensorKinds, TablesAndUnknownKinds) {
    const struct {
        int kind;
        std::uint16_t port;
        Sensor::DynamicSensorSettingInputItem on, off;
    } rows[] = {
        {0, 2368, {false, false, true}, {false, false, true}},
        {1, 2368, {false, false, true}, {false, false, true}},
        {2, 2368, {false, false, true}, {false, false, true}},
        {3, 7502, {true, false, false}, {false, true, true}},
        {4, 0, {}, {}},
    };
    for (const auto& row : rows) {
        const auto kind = static_cast<Sensor::DynamicSensorType>(row.kind);
        EXPECT_EQ(Sensor::GetDefaultLIDARPort(kind), row.port);
        for (const bool flag : {true, false}) {
            const auto want = flag ? row.on : row.off;
            const auto got = Sensor::GetSettingRequireInputItem(kind, flag);
            EXPECT_EQ(std::tie(got.first, got.second, got.third), std::tie(want.first, want.second, want.third));
        }
    }
    Online source(nullptr);
    const auto* velodyne = source.GetAnalyzer();
    source.SetDynamicSensorType(Sensor::kVelodyneByPacket);
    EXPECT_EQ(source.GetAnalyzer(), velodyne);
    source.SetDynamicSensorType(static_cast<Sensor::DynamicSensorType>(-1));
    EXPECT_EQ(source.GetAnalyzer(), nullptr);
    testing_support::LogCapture log;
    EXPECT_FALSE(source.ReadPacketData(nullptr, 0, false));
    EXPECT_EQ(source.GetRequirePacketBufferSize(), 0u);
    EXPECT_EQ(source.GetSensorTimestampRoundUnit().count(), 0);
    EXPECT_GE(log.Messages().size(), 3u);
    std::uint16_t port = 0;
    EXPECT_FALSE(Sensor::ReadPortNumFromCalibrationFile(Sensor::kVelodyne32, L"x", port));
    EXPECT_FALSE(Sensor::VerifySensorConnection(Sensor::kVelodyne16, L"127.0.0.1"));
}

// A sensor's replies, asked over its command channel in pieces, become a calibration file that reads back.
TEST(OusterCalibration, WrittenFromTheSensorAndReadBack) {
    auto replies = OusterReplies(16, 7777);
    FakeOuster fake(replies, 5);
    ASSERT_TRUE(fake.Listening());
    EXPECT_TRUE(Sensor::VerifySensorConnection(Sensor::kOuster, fake.Host()));
    const std::string nowhere = RandomLoopbackAddress();
    EXPECT_FALSE(Sensor::VerifySensorConnection(Sensor::kOuster, std::wstring(nowhere.begin(), nowhere.end())));
    const auto path = testing_support::Scratch("calibration.json");
    OvmOusterDynamicSensorPacketAnalyzer analyzer;
    ASSERT_TRUE(analyzer.WriteCalibrationFile(fake.Host(), path.wstring()));
    picojson::value file;
    ASSERT_TRUE(picojson::parse(file, *platform::ReadIfReadable(path)).empty());
    EXPECT_EQ(file.get("json_calibration_version").get<double>(), 2);
    EXPECT_TRUE(file.get("sensor_info").is<picojson::object>());
    std::uint16_t port = 0;
    ASSERT_TRUE(Sensor::ReadPortNumFromCalibrationFile(Sensor::kOuster, path.wstring(), port));
    EXPECT_EQ(port, 7777);
    OvmOusterDynamicSensorPacketAnalyzer reader;
    ASSERT_TRUE(reader.InitializeForSensorCaptureData(path.wstring()));
    EXPECT_EQ(reader.GetPixelsPerColumn(), 16);
    EXPECT_EQ(reader.GetColumnsPerFrame(), 1024);

    // Without the beams a recording could never be replayed, so no calibration is written.
    replies.erase("beam_intrinsics");
    FakeOuster partial(replies);
    ASSERT_TRUE(partial.Listening());
    EXPECT_FALSE(analyzer.WriteCalibrationFile(partial.Host(), testing_support::Scratch("none.json").wstring()));
    // A sensor that does not tell its port cannot be received.
    replies = OusterReplies(16, 7777);
    replies["config_txt"] = "{\"lidar_mode\": \"1024x10\"}\n";
    FakeOuster noPort(replies);
    ASSERT_TRUE(noPort.Listening());
    std::uint16_t online = 7502;
    EXPECT_FALSE(analyzer.InitializeForOnlineData(noPort.Host(), online));
}

} // namespace
