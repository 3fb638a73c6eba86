// Targets for what a lidar leaves behind: recordings, their index files, calibrations, depth maps and single packets.
#include "FuzzTargets.h"

#include "SensorFixtures.h"
#include "ovbase/sensors/DynamicSensorCapturedData.h"
#include "ovbase/sensors/DynamicSensorDepthData.h"
#include "ovbase/sensors/DynamicSensorOnlineData.h"
#include "ovbase/sensors/OvmDynamicSensorInternal.h"
#include "ovbase/sensors/OvmOusterDynamicSensorPacketAnalyzer.h"
#include "platform/Bytes.h"
#include "platform/File.h"
#include "platform/FileHints.h"

#include <fmt/format.h>

#include <cstdlib>
#include <stdexcept>
#include <utime.h>

namespace ovbase_fuzz {
namespace {

using Sensor = ovbase::OvmDynamicSensorInternal;
using Captured = Sensor::DynamicSensorCapturedData;
using Online = Sensor::DynamicSensorOnlineData;
using DepthData = Sensor::DynamicSensorDepthData;

volatile double g_sink = 0;

// A capture's packets and its replay must use the same port. The Ouster port also goes into the
// calibration text.
constexpr std::uint16_t kVelodynePort = 2368;
constexpr std::uint16_t kOusterPort = 7502;
constexpr int kOusterPixels = 16;
// The frame index may come straight from the input, so its length can't be trusted to keep a run
// short.
constexpr std::size_t kMaxReplayedFrames = 64;
/// Of a real recording, as a seed: enough for a few turns, and small enough to mutate quickly.
constexpr std::uint64_t kRealRecordingBytes = 96 * 1024;

// Altitudes fall by 2 from 15 and azimuths alternate: 3 pixels give 15,13,11 and -1.5,1.5,-1.5,
// while 16 pixels end at an altitude of -15. In the format string below, doubled braces stand for
// the single ones of the JSON.
std::string OusterCalibration(int pixels) {
    std::string altitudes;
    std::string azimuths;
    for (int i = 0; i < pixels; ++i) {
        altitudes += fmt::format("{}{}", i ? "," : "", 15 - 2 * i);
        azimuths += fmt::format("{}{}", i ? "," : "", i % 2 ? 1.5 : -1.5);
    }
    return fmt::format(R"({{"json_calibration_version": 2, "config_txt": {{"udp_port_lidar": {}}},
"lidar_data_format": {{"pixels_per_column": {}, "columns_per_frame": 512}},
"beam_intrinsics": {{"beam_altitude_angles": [{}], "beam_azimuth_angles": [{}]}}}})",
                       kOusterPort, pixels, altitudes, azimuths);
}

/// Reads the frames of a capture as replay does: the index first, then every frame in it.
void Replay(const platform::SystemPath& capture, const std::wstring& calibration, Sensor::DynamicSensorType kind,
            std::uint16_t port) {
    Sensor sensor;
    sensor.AddPcapFile(capture.wstring(), calibration, kind, port);
    sensor.SetCurrentUseData(ovbase::OvmDynamicSensor::kCapturedData, 0);
    bool atEnd = false;
    sensor.SetCurrentFrame(0, atEnd);
    const Captured& source = *sensor.GetCapturedDataArray().at(0);
    // This is a copy, so the seeks in the loop can't change the entries it walks over.
    const std::vector<Captured::FrameIndexEntry> index = source.GetFrameIndex();
    for (std::size_t i = 0; i < std::min(index.size(), kMaxReplayedFrames); ++i) {
        // A timestamp from the index may be negative. Without the clamp, -1 would turn into the
        // largest unsigned value, 2^64 - 1, instead of the start.
        sensor.SetCurrentFrame(static_cast<unsigned long long>(std::max<std::int64_t>(index[i].timestamp, 0)), atEnd);
        if (const auto* frame = sensor.GetCurrentFrameData())
            g_sink = g_sink + static_cast<double>(frame->GetPointCount());
    }
    // The largest timestamp there is asks for a place past the last frame.
    sensor.SetCurrentFrame(~0ull, atEnd);
}

std::wstring CalibrationFile() {
    // Written once per process and then shared, so no target may overwrite this name;
    // RunCalibration puts its input in calibration.json instead.
    static const std::wstring path = WriteScratch("calibration16.json", OusterCalibration(kOusterPixels)).wstring();
    return path;
}

/// A recording of a few turns of a 32-laser sensor, always with the same bytes and time of modification, so that
/// an index file made in one run fits it in every other.
platform::SystemPath IndexedCapture() {
    const auto path = ScratchPath("indexed/capture.pcap");
    if (!platform::FoundThere(path)) {
        WriteScratch("indexed/capture.pcap",
                     sensor_fixtures::MakeCapture(sensor_fixtures::VelodyneStream(60, 150, 1000), kVelodynePort));
        // The times are set after the file is written, since writing would set the modification
        // time to the present again.
        const utimbuf times{1'700'000'000, 1'700'000'000};
        utime(path.c_str(), &times);
    }
    return path;
}

/// Those that are there.
std::vector<platform::SystemPath> RealVelodyneRecordings() {
    std::vector<platform::SystemPath> recordings;
    if (const char* data = std::getenv("OVBASE_TEST_DATA"))
        for (const char* name : {"velodyne/hdl32.pcap", "velodyne/vlp16.pcap", "velodyne/vlp16_dual.pcap"})
            if (platform::FoundThere(platform::SystemPath(data) / name))
                recordings.push_back(platform::SystemPath(data) / name);
    return recordings;
}

} // namespace

void RunDsdp(Bytes bytes) {
    const auto path = WriteScratch("depth.dsdp", bytes);
    DepthData depth;
    if (depth.ReadData(path.wstring()) && depth.IsReady())
        g_sink = g_sink + depth.GetDepthArray().back() + depth.GetInnerProductArray().size();
    // The header is read once more into the same object, also when the full read above failed.
    depth.ModifyHeaderData().ReadHeader(path.wstring());
}

std::vector<std::string> DsdpSeeds() {
    std::vector<std::string> seeds;
    // The oldest version, field by field, and the newest as the library writes it after reading that.
    platform::ByteWriter oldest;
    // The depths at the end must number the product of the second and third fields, 4 × 3 = 12.
    // The whole comes to 12 + 16 + 128 + 96 = 252 bytes.
    oldest.Write<std::uint32_t>(1);
    oldest.Write<std::uint32_t>(4);
    oldest.Write<std::uint32_t>(3);
    oldest.Write<double>(100);
    oldest.Write<double>(5000);
    // Indexes 0, 5, 10 and 15 get 1, which makes a 4 by 4 identity matrix.
    for (int i = 0; i < 16; ++i)
        oldest.Write<double>(i % 5 == 0 ? 1 : 0);
    for (int i = 0; i < 12; ++i)
        oldest.Write<double>(1000.0 + i);
    seeds.push_back(oldest.Bytes());
    DepthData depth;
    if (depth.ReadData(WriteScratch("seed-v1.dsdp", oldest.Bytes()).wstring())) {
        // The oldest layout above has no inner products, so they are filled in here, one for each
        // depth, to give the newer file some to carry.
        depth.ModifyInnerProductDataArray().assign(depth.GetDepthArray().size(), 0.5);
        const auto newest = ScratchPath("seed-v3.dsdp");
        if (depth.WriteData(newest.wstring()))
            seeds.push_back(platform::ReadIfReadable(newest).value_or(""));
    }
    return seeds;
}

void RunIndexDat(Bytes bytes) {
    const auto capture = IndexedCapture();
    WriteScratch("indexed/capture.pcap.index_dat", bytes);
    Replay(capture, L"", Sensor::kVelodyneByPacket, kVelodynePort);
}

std::vector<std::string> IndexDatSeeds() {
    const auto capture = IndexedCapture();
    const auto index = platform::SystemPath(capture.string() + ".index_dat");
    // An index left by an earlier run could be taken as it is; with it gone, the seed comes from
    // this replay.
    platform::RemoveFile(index);
    Replay(capture, L"", Sensor::kVelodyneByPacket, kVelodynePort);
    return {platform::ReadIfReadable(index).value_or("")};
}

void RunPcap(Bytes bytes) {
    const auto capture = WriteScratch("replay/capture.pcap", bytes);
    const auto index = platform::SystemPath(capture.string() + ".index_dat");
    // The capture has the same name for each input, so an index left by the one before would
    // describe other bytes.
    platform::RemoveFile(index);
    Replay(capture, L"", Sensor::kVelodyneByPacket, kVelodynePort);
    // The first replay may have left an index of its own, which must not serve the second, made
    // for another kind of sensor.
    platform::RemoveFile(index);
    Replay(capture, CalibrationFile(), Sensor::kOuster, kOusterPort);
}

std::vector<std::string> PcapSeeds() {
    std::vector<std::string> seeds = {
        sensor_fixtures::MakeCapture(sensor_fixtures::VelodyneStream(40, 150, 3'599'990'000), kVelodynePort),
    };
    std::vector<std::string> ouster;
    // Each packet starts 16 × 176 = 2,816 further on, so 40 packets cover 112,640. A turn of 512
    // columns, as the calibration gives, is 512 × 176 = 90,112, so the recording runs for a turn
    // and a quarter.
    for (int packet = 0; packet < 40; ++packet)
        ouster.push_back(sensor_fixtures::OusterPacket(kOusterPixels, packet * 16 * 176, 176,
                                                       1'000'000'000ull + packet * 1'000'000ull, 3000 + packet));
    seeds.push_back(sensor_fixtures::MakeCapture(ouster, kOusterPort));
    // The start of each real recording of a 32- or 16-laser sensor, where they are at hand.
    for (const platform::SystemPath& recording : RealVelodyneRecordings()) {
        const platform::File file(recording, platform::File::Mode::Read);
        const std::optional<std::uint64_t> size = file.Size();
        // A file shorter than the limit is taken whole. A longer one is cut at 96 KiB, which may
        // fall in the middle of a packet. An unknown size gives no seed.
        std::string start(std::min(size.value_or(0), kRealRecordingBytes), '\0');
        if (size && file.ReadAt(0, start.data(), start.size()))
            seeds.push_back(std::move(start));
    }
    return seeds;
}

void RunPackets(Bytes bytes) {
    // Without this, bytes[0] would read past the end and the length below would wrap around. A
    // single byte is allowed and gives a payload of length 0.
    if (bytes.empty())
        return;
    // The first byte picks the kind of sensor; the rest is one datagram's payload, decoded twice.
    const bool ouster = bytes[0] & 1;
    const auto* payload = reinterpret_cast<const std::byte*>(bytes.data() + 1);
    const std::size_t length = bytes.size() - 1;
    Online source(nullptr);
    // The type is set first because the cast below holds only for the analyzer of an Ouster
    // source.
    source.SetDynamicSensorType(ouster ? Sensor::kOuster : Sensor::kVelodyneByPacket);
    if (ouster)
        static_cast<ovbase::OvmOusterDynamicSensorPacketAnalyzer*>(source.ModifyAnalyzer())
            ->InitializeForSensorCaptureData(CalibrationFile());
    source.GetLoadingFrame(Online::Timestamp(0));
    double firstAzimuth = 0;
    double lastAzimuth = 0;
    std::uint64_t timestamp = 0;
    source.GetAnalyzer()->ReadPacketOverviewData(payload, length, firstAzimuth, lastAzimuth, timestamp);
    // Both passes feed the same source, so the second, with the flag off, meets the state that the
    // first left.
    source.ReadPacketData(payload, length, true);
    source.ReadPacketData(payload, length, false);
    g_sink = g_sink + static_cast<double>(source.GetLoadingFrame(Online::Timestamp(0))->GetPointCount());
}

std::vector<std::string> PacketSeeds() {
    // The leading character is the selector that RunPackets strips: 0 for Velodyne, 1 for Ouster.
    // It must stay a char, since a string literal "\0" would add nothing. The Ouster packet starts
    // at 90,112 - 8 × 176 = 88,704, eight columns before the end of a turn, so its 16 columns run
    // across it.
    std::vector<std::string> seeds = {
        '\0' + sensor_fixtures::VelodyneStream(1, 10, 5000)[0],
        '\0' + sensor_fixtures::VelodynePacket(std::vector<std::uint32_t>(12, 35990), 100, 7, true, 0x22),
        '\1' + sensor_fixtures::OusterPacket(kOusterPixels, 90112 - 8 * 176, 176, 2'000'000, 0x8000'0000u | 777),
    };
    // One payload from each recording is enough here; a recording with none on this port is passed
    // over.
    for (const platform::SystemPath& recording : RealVelodyneRecordings()) {
        const auto payloads = sensor_fixtures::ReadPayloads(recording, kVelodynePort);
        if (!payloads.empty())
            seeds.push_back('\0' + payloads.front());
    }
    return seeds;
}

void RunCalibration(Bytes bytes) {
    const auto path = WriteScratch("calibration.json", bytes).wstring();
    std::uint16_t port = 0;
    // The outcome is not looked at: a file without a usable port still goes on to the analyzer.
    Sensor::ReadPortNumFromCalibrationFile(Sensor::kOuster, path, port);
    Online source(nullptr);
    source.SetDynamicSensorType(Sensor::kOuster);
    auto* analyzer = static_cast<ovbase::OvmOusterDynamicSensorPacketAnalyzer*>(source.ModifyAnalyzer());
    if (!analyzer->InitializeForSensorCaptureData(path))
        return;
    // A packet of the pixel count that the calibration gives.
    const std::string packet = sensor_fixtures::OusterPacket(analyzer->GetPixelsPerColumn(), 100, 176, 5'000'000, 1234);
    source.GetLoadingFrame(Online::Timestamp(0));
    source.ReadPacketData(reinterpret_cast<const std::byte*>(packet.data()), packet.size(), true);
    g_sink = g_sink + analyzer->GetDeltaAzimuth();
}

// The two made by hand are there in any case, one with 16 pixels and one with just 3. Real files
// are added if the variable is set and they can be read.
std::vector<std::string> CalibrationSeeds() {
    std::vector<std::string> seeds = {OusterCalibration(kOusterPixels), OusterCalibration(3)};
    // The sensors' own files, where the real recordings are at hand.
    if (const char* data = std::getenv("OVBASE_TEST_DATA"))
        for (const char* name : {"ouster/beams32.v1.json", "ouster/beams64.v2.json", "unusable/nested_metadata.json"})
            if (auto bytes = platform::ReadIfReadable(platform::SystemPath(data) / name))
                seeds.push_back(std::move(*bytes));
    return seeds;
}

} // namespace ovbase_fuzz
