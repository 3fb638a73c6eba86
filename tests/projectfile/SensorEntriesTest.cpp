/*
 * Writes a project whose sensor entries are out of order, incomplete or odd in their values, and
 * checks the sensors that the reader makes of them. The same file goes through
 * OvuProjectFile::ReadFiles twice into one OvmFiles, first opening the recordings and then only
 * reading their entries. The first pass looks at the refused path and its log message, the second
 * at the values of both sensors.
 */
#include "ProjectFileFixture.h"

#include "ovbase/model/OvmFiles.h"
#include "ovbase/projectfile/OvuProjectFile.h"
#include "ovbase/sensors/DynamicSensorCapturedData.h"
#include "ovbase/sensors/OvmDynamicSensorInternal.h"
#include "support/LogCapture.h"

namespace ovbase {
namespace {

class SensorEntriesTest : public ProjectFileFixture {};

TEST_F(SensorEntriesTest, SensorsAreMadeInIdOrderWithTheirRecordings) {
    // Sensor 4 stands before sensor 2, and recording 3 before recording 1, so the checks below
    // fail if the reader keeps the order of the file.
    const std::wstring path = WriteProject(R"(<dynamicsensors>
<dynamicsensor id="4" visible="false"><name>roof</name><online_sensor>Enable</online_sensor>
  <current_data_type>captured</current_data_type><current_captured_data_index>9</current_captured_data_index>
  <capturedfiles><capturedfile id="1"><filename>a.pcap</filename></capturedfile></capturedfiles></dynamicsensor>
<dynamicsensor id="2"><name>gate</name><online_sensor>enable</online_sensor>
  <online_sensor_host_name>  10.0.0.7 rest</online_sensor_host_name><online_lidar_port>70000</online_lidar_port>
  <max_measure_distance>-250.5</max_measure_distance>
  <current_data_type>captured</current_data_type><current_captured_data_index>3</current_captured_data_index>
  <capturedfiles>
    <capturedfile id="3"><filename>late.pcap</filename><calibration_filename>cal.json</calibration_filename>
      <sensor_type>1</sensor_type><lidar_port>7502</lidar_port></capturedfile>
    <capturedfile id="1"><filename>..\..\escape.pcap</filename></capturedfile>
    <capturedfile><filename>no id.pcap</filename></capturedfile>
  </capturedfiles>
  <capturedfiles><capturedfile id="0"><filename>second list.pcap</filename></capturedfile></capturedfiles>
  <depth_data_file>missing.dsdp</depth_data_file>
</dynamicsensor></dynamicsensors>)");
    // Both reads fill this one object. Two sensors after the second read, not four, show that
    // reading replaces what an earlier read left there.
    OvmFiles files;
    {
        // Opened, a recording whose name leads out of the sensor folder keeps no path, and that is logged.
        const testing_support::LogCapture log;
        // With false as the last argument the recordings are opened, and with true their entries
        // are only read. The refused recording does not fail the read and keeps its place in the
        // array.
        ASSERT_TRUE(OvuProjectFile::ReadFiles(path, files, false));
        const auto& opened = dynamic_cast<const OvmDynamicSensorInternal&>(*files.GetDynamicSensorArray().at(0));
        // Of the four recordings written for this sensor two remain: the one without an id and the
        // one in the second list are dropped.
        ASSERT_EQ(opened.GetCapturedDataArray().size(), 2u);
        EXPECT_EQ(opened.GetCapturedDataArray()[0]->GetPcapFilePath(), L"");
        EXPECT_TRUE(log.Contains("escape.pcap: the name leads out of its folder"));
    }
    ASSERT_TRUE(OvuProjectFile::ReadFiles(path, files, true));
    ASSERT_EQ(files.GetDynamicSensorArray().size(), 2u);

    const auto& gate = dynamic_cast<const OvmDynamicSensorInternal&>(*files.GetDynamicSensorArray()[0]);
    EXPECT_EQ(gate.GetName(), L"gate");
    EXPECT_TRUE(gate.IsEnableOnline());
    std::wstring host;
    OvmDynamicSensorInternal::DynamicSensorType kind{};
    std::uint16_t port = 0;
    gate.GetOnlineDynamicSensorInfo(host, kind, port);
    // Blanks before the host are skipped and the text ends at the next blank, so "rest" is lost.
    EXPECT_EQ(host, L"10.0.0.7");
    // A port beyond 16 bits is cut, not refused: 70000 - 65536 gives 4464.
    EXPECT_EQ(port, 70000 & 0xFFFF);
    // The distance is written as -250.5, and its sign is dropped.
    EXPECT_DOUBLE_EQ(gate.GetAssumptionMaxDistance(), 250.5);
    // In id order; read without opening, a name that leaves the sensor folder stands as written; the second list is
    // not read.
    ASSERT_EQ(gate.GetCapturedDataArray().size(), 2u);
    EXPECT_EQ(gate.GetCapturedDataArray()[0]->GetPcapFilePath(), folder + L"\\DynamicSensor\\..\\..\\escape.pcap");
    EXPECT_EQ(gate.GetCapturedDataArray()[1]->GetPcapFilePath(), folder + L"\\DynamicSensor\\late.pcap");
    EXPECT_EQ(gate.GetCapturedDataArray()[1]->GetCalibrationFilePath(), folder + L"\\DynamicSensor\\cal.json");
    EXPECT_EQ(gate.GetCapturedDataArray()[1]->GetLIDARPort(), 7502);
    EXPECT_EQ(gate.GetCurrentDataType(), OvmDynamicSensor::kCapturedData);
    // The index is matched with the recording's id, not its position: 3 picks the recording with
    // id 3, which is at position 1.
    EXPECT_EQ(gate.GetCurrentDynamicSensorData(), gate.GetCapturedDataArray()[1].get());

    const auto& roof = dynamic_cast<const OvmDynamicSensorInternal&>(*files.GetDynamicSensorArray()[1]);
    // The word is compared with its case: "Enable" leaves this sensor offline, while "enable"
    // turned the other one on.
    EXPECT_FALSE(roof.IsEnableOnline());
    EXPECT_FALSE(roof.IsShow());
    // The index names no recording: nothing is in use.
    EXPECT_EQ(roof.GetCurrentDynamicSensorData(), nullptr);
}

} // namespace
} // namespace ovbase
