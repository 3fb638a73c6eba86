#include "SensorFixtures.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/sensors/DynamicSensorCapturedData.h"
#include "ovbase/sensors/DynamicSensorOnlineData.h"
#include "ovbase/sensors/OvmDynamicSensorInternal.h"
#include "support/LogCapture.h"
#include "support/basic/Sandbox.h"

#include "platform/Socket.h"

#include <fmt/xchar.h>
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

using namespace ovbase;
using namespace sensor_fixtures;
using Sensor = OvmDynamicSensorInternal;

struct UseCounter : OvmDynamicSensor::OvmDynamicSensorEventListener {
    int changes = 0;
    void OnChangedCurrentUseData(const OvmDynamicSensor*) override { ++changes; }
};

// Sources in use, as the host picks them, and their recordings as they come and go.
TEST(Sensor, ChoosesTheSourceInUse) {
    Sensor sensor;
    UseCounter counter;
    sensor.AddListener(&counter);
    EXPECT_EQ(sensor.GetCurrentDataType(), OvmDynamicSensor::kCapturedData);
    EXPECT_EQ(sensor.GetCurrentFrameData(), nullptr);
    EXPECT_EQ(sensor.GetRecordTimeLength(), 0u);
    bool atEnd = true;
    sensor.SetCurrentFrame(5, atEnd);
    EXPECT_TRUE(atEnd); // nothing to play: left alone

    sensor.SetCurrentUseData(OvmDynamicSensor::kOnlineData, 0); // online is off
    EXPECT_EQ(sensor.GetCurrentDynamicSensorData(), nullptr);
    EXPECT_EQ(counter.changes, 0);
    sensor.SetEnableOnline(true);
    sensor.SetCurrentUseData(OvmDynamicSensor::kOnlineData, 0);
    EXPECT_EQ(sensor.GetCurrentDataType(), OvmDynamicSensor::kOnlineData);
    EXPECT_EQ(counter.changes, 1);
    sensor.SetCurrentFrame(5, atEnd);
    EXPECT_FALSE(atEnd);
    EXPECT_EQ(sensor.GetCurrentFrameData()->GetPointCount(), 0u);

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(sensor.AddPcapFile(fmt::format(L"/none/{}.pcap", i), L"", Sensor::kVelodyne16, 2368), i);
    sensor.SetCurrentUseData(OvmDynamicSensor::kCapturedData, 2);
    EXPECT_EQ(counter.changes, 2);
    sensor.RemovePcapFile(0);
    EXPECT_EQ(sensor.GetCapturedDataArray()[1]->GetPcapFileName(), L"2.pcap");
    sensor.RemovePcapFile(1); // the one in use
    EXPECT_EQ(sensor.GetCurrentDynamicSensorData(), nullptr);
    EXPECT_EQ(counter.changes, 2);
    sensor.RemovePcapFile(7);
    EXPECT_EQ(sensor.GetCapturedDataArray().size(), 1u);
    sensor.SetCurrentUseData(OvmDynamicSensor::kCapturedData, 0);
    sensor.SetCurrentFrame(0, atEnd); // the file is missing: an error, no frame
    EXPECT_EQ(sensor.GetCurrentFrameData()->GetPointCount(), 0u);
    sensor.RemoveAllPcapFile();
    EXPECT_EQ(sensor.GetCurrentDynamicSensorData(), nullptr);
    sensor.RemoveListener(&counter);
}

// A project makes sensors of this kind and knows while one of them receives.
TEST(Sensor, ProjectMakesSensorsAndSeesThemReceive) {
    OvmFiles project;
    const int index = project.CreateDynamicSensor();
    ASSERT_EQ(index, 0);
    auto* sensor = dynamic_cast<Sensor*>(project.GetDynamicSensorArray()[index]);
    ASSERT_NE(sensor, nullptr);
    EXPECT_EQ(sensor->GetAssumptionMaxDistance(), 100000.0);
    const std::uint16_t port = FreeUdpPort();
    sensor->SetEnableOnline(true);
    sensor->SetOnlineDynamicSensorInfo(L"", Sensor::kVelodyne32, port);
    sensor->SetCurrentUseData(OvmDynamicSensor::kOnlineData, 0);
    EXPECT_FALSE(project.ExistsCurrentOnlineReceiveSensor(false));
    sensor->BeginOnlineDataReceive(false);
    EXPECT_TRUE(project.ExistsCurrentOnlineReceiveSensor(false));
    sensor->SetEnableOnline(false); // ends reception
    EXPECT_FALSE(sensor->IsReceiveOnlineData());
    EXPECT_FALSE(project.ExistsCurrentOnlineReceiveSensor(false));
    project.RemoveDynamicSensor(index);
    EXPECT_EQ(Sensor::GetSensorCount(), 0u);
}

// Reception that cannot start says why in the log: a port that another socket holds on every family, or no port.
TEST(Sensor, ReceptionThatCannotStartSaysWhy) {
    const std::uint16_t taken = FreeUdpPort();
    platform::UdpSocketSet holder;
    ASSERT_EQ(holder.Open(taken, 1 << 16), platform::UdpSocketSet::OpenResult::Ok);
    for (const std::uint16_t port : {taken, std::uint16_t{0}}) {
        SCOPED_TRACE(port);
        const testing_support::LogCapture log;
        Sensor sensor;
        sensor.SetEnableOnline(true);
        sensor.SetOnlineDynamicSensorInfo(L"", Sensor::kVelodyne32, port);
        sensor.BeginOnlineDataReceive(false);
        EXPECT_TRUE(testing_support::WaitUntil([&] { return !sensor.IsReceiveOnlineData(); }));
        sensor.EndOnlineDataReceive();
        EXPECT_TRUE(log.Contains(port ? "cannot receive on UDP port " + std::to_string(port) + ": it cannot be bound"
                                      : "no UDP port to receive on"));
    }
}

// Clearing the stream's frames while it is received waits for the packet being decoded.
TEST(Sensor, ClearingTheStreamDuringReception) {
    const std::uint16_t port = FreeUdpPort();
    Sensor sensor;
    sensor.SetEnableOnline(true);
    sensor.SetOnlineDynamicSensorInfo(L"", Sensor::kVelodyne32, port);
    sensor.BeginOnlineDataReceive(false);
    std::atomic<bool> sending{true};
    std::jthread sender([&] {
        platform::UdpSender socket;
        const auto packets = VelodyneStream(200, 50, 0);
        while (sending) {
            for (const auto& packet : packets)
                socket.SendTo("127.0.0.1", port, std::as_bytes(std::span(packet)));
        }
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < until) {
        sensor.GetOnlineData().ClearData();
        EXPECT_LE(sensor.GetOnlineData().ShareCurrentFrame()->GetPointCount(),
                  Sensor::DynamicSensorOnlineData::kMaxPointsPerFrame);
    }
    sending = false;
}

// A frame that the host holds through GetCurrentFrameData stays as it was while the ring turns past it many times
// over, until the host asks again; asking the sensor for the volume of a later frame meanwhile is no such asking.
TEST(Sensor, AHeldLiveFrameStaysWholeWhileTheRingTurns) {
    const std::uint16_t port = FreeUdpPort();
    Sensor sensor;
    sensor.SetEnableOnline(true);
    sensor.SetOnlineDynamicSensorInfo(L"", Sensor::kVelodyne32, port);
    sensor.SetCurrentUseData(OvmDynamicSensor::kOnlineData, 0);
    sensor.BeginOnlineDataReceive(false);
    auto& online = sensor.GetOnlineData();
    platform::UdpSender sender;
    // Twenty turns a pass, so that the ring turns over in a few passes even when most datagrams are lost.
    const auto packets = VelodyneStream(600, 60, 0);
    const auto streamUntil = [&](std::uint64_t frames) {
        return testing_support::WaitUntil(
            [&] {
                for (const auto& packet : packets)
                    sender.SendTo("127.0.0.1", port, std::as_bytes(std::span(packet)));
                return online.GetCompletedFrameCount() >= frames;
            },
            std::chrono::seconds(60));
    };
    ASSERT_TRUE(streamUntil(2));
    const Sensor::FrameData* held = sensor.GetCurrentFrameData();
    ASSERT_NE(held, nullptr);
    const auto stamp = held->GetFrameTimestamp();
    const std::vector<float> points = held->GetPointsArray();
    ASSERT_FALSE(points.empty());
    ASSERT_TRUE(streamUntil(online.GetCompletedFrameCount() + 1));
    double volume = 0, absoluteVolume = 0;
    sensor.CalcCurrentFrameDiffVolume({}, false, -1e9, 1e9, volume, absoluteVolume);

    // Each pass of the stream starts at the same sensor time, so every later frame has a later, wrapped stamp.
    ASSERT_TRUE(streamUntil(online.GetCompletedFrameCount() + Sensor::DynamicSensorOnlineData::kMaxKeptFrames + 10));
    EXPECT_EQ(held->GetFrameTimestamp(), stamp);
    EXPECT_EQ(held->GetPointsArray(), points);
    EXPECT_GT(sensor.GetCurrentFrameData()->GetFrameTimestamp(), stamp);
    sensor.EndOnlineDataReceive();
}

} // namespace
