/*
 * Writes a small project folder with two synthetic captures, a depth file and a project XML, reads
 * it through OvuProjectFile and checks the sensors that result. The first sensor covers the stored
 * state of recorded data, the second a live sensor that starts receiving as part of the reading.
 * The data files must exist before the project is read, because the XML refers to them by name.
 */
#include "SensorFixtures.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/projectfile/OvuProjectFile.h"
#include "ovbase/sensors/DynamicSensorCapturedData.h"
#include "ovbase/sensors/DynamicSensorDepthData.h"
#include "ovbase/sensors/OvmDynamicSensorInternal.h"
#include "platform/Bytes.h"
#include "support/basic/Sandbox.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace {

using namespace ovbase;
using namespace sensor_fixtures;
using Sensor = OvmDynamicSensorInternal;

// A project file's sensors come back with their recordings, the one in use, their reference depths and their state.
TEST(ProjectSensors, AreReadFromTheProjectFile) {
    const auto folder = testing_support::Scratch("site");
    // The captures and the depth file go into the DynamicSensor subfolder, while the XML gives
    // bare file names, so the reader has to add that folder itself.
    testing_support::WriteFile(folder / "DynamicSensor/a.pcap", MakeCapture(VelodyneStream(300, 10, 0), 2368));
    testing_support::WriteFile(folder / "DynamicSensor/b.pcap", MakeCapture(VelodyneStream(300, 10, 0), 2368));
    Sensor::DynamicSensorDepthData depth(4, 2, 0, 1000, OvbMatrix4(), 1, false, 1);
    // One value for each cell of the 4 by 2 grid, hence 8.
    depth.ModifyDepthDataArray().assign(8, 500);
    ASSERT_TRUE(depth.WriteData((folder / "DynamicSensor/room.dsdp").wstring()));
    const std::uint16_t port = FreeUdpPort();
    // The text is a fmt format string: doubled braces come out as single ones, giving {s-0}, and
    // the lone pair takes the port.
    const std::string xml = fmt::format(R"(<?xml version="1.0" encoding="UTF-8"?>
<orvane_project><dynamicsensors>
  <dynamicsensor id="0" visible="false">
    <body_uuid>{{s-0}}</body_uuid><name>gate</name><online_sensor>disable</online_sensor>
    <capturedfiles>
      <capturedfile id="3"><filename>a.pcap</filename><sensor_type>2</sensor_type><lidar_port>2368</lidar_port></capturedfile>
      <capturedfile id="7"><filename>b.pcap</filename><sensor_type>1</sensor_type><lidar_port>2368</lidar_port></capturedfile>
    </capturedfiles>
    <current_data_type>captured</current_data_type><current_captured_data_index>7</current_captured_data_index>
    <max_measure_distance>-50000</max_measure_distance><depth_data_file>room.dsdp</depth_data_file>
    <transformation_matrix>1 0 0 0 0 1 0 0 0 0 1 0 10 20 30 1</transformation_matrix>
  </dynamicsensor>
  <dynamicsensor id="1">
    <online_sensor>enable</online_sensor><online_sensor_type>1</online_sensor_type>
    <online_lidar_port>{}</online_lidar_port><current_data_type>online</current_data_type>
    <receive_online_data>true</receive_online_data>
  </dynamicsensor>
</dynamicsensors></orvane_project>
)",
                                        port);
    const auto file = testing_support::WriteFile(folder / "Top.qvprojx", xml);
    OvmFiles project;
    ASSERT_TRUE(OvuProjectFile::ReadFiles(file.wstring(), project, false));
    ASSERT_EQ(project.GetDynamicSensorArray().size(), 2u);

    auto* gate = dynamic_cast<Sensor*>(project.GetDynamicSensorArray()[0]);
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(gate->GetUUID(), L"{s-0}");
    EXPECT_EQ(gate->GetName(), L"gate");
    EXPECT_FALSE(gate->IsShow());
    EXPECT_FALSE(gate->IsEnableOnline());
    // The file stores -50000, and the sensor must report the distance without its sign.
    EXPECT_EQ(gate->GetAssumptionMaxDistance(), 50000.0);
    // The last four of the 16 values are 10 20 30 1, so index 13 is the translation along y.
    EXPECT_EQ(gate->GetMatrix().Data()[13], 20.0);
    ASSERT_EQ(gate->GetCapturedDataArray().size(), 2u);
    // The stored index 7 is the id of a captured file, not a position: it selects b.pcap, the
    // second of two entries.
    EXPECT_EQ(gate->GetCurrentDynamicSensorData(), gate->GetCapturedDataArray()[1].get());
    EXPECT_EQ(gate->GetCapturedDataArray()[0]->GetDynamicSensorType(), Sensor::kVelodyne16);
    EXPECT_EQ(gate->GetCapturedDataArray()[1]->GetPcapFileName(), L"b.pcap");
    EXPECT_TRUE(gate->GetDepthData().IsReady());
    EXPECT_EQ(gate->GetDepthDataFileName(), L"room.dsdp");
    bool atEnd = false;
    gate->SetCurrentFrame(0, atEnd);
    EXPECT_GT(gate->GetRecordTimeLength(), 0u);

    auto* live = dynamic_cast<Sensor*>(project.GetDynamicSensorArray()[1]);
    ASSERT_NE(live, nullptr);
    // No call here starts reception; receive_online_data in the XML does so during reading.
    EXPECT_TRUE(live->IsReceiveOnlineData());
    EXPECT_EQ(live->GetCurrentDataType(), OvmDynamicSensor::kOnlineData);
    EXPECT_TRUE(project.ExistsCurrentOnlineReceiveSensor(true));
}

} // namespace
