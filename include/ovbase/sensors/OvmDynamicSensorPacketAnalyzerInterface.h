#pragma once

#include "ovbase/sensors/FrameData.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace ovbase {

/// Decodes one kind of sensor's data packets into the loading frame of a data source.
class OVBASE_API OvmDynamicSensorInternal::OvmDynamicSensorPacketAnalyzerInterface {
public:
    using Timestamp = FrameData::Timestamp;
    using LaserTable = std::array<double, FrameData::kLaserCount>;

    OvmDynamicSensorPacketAnalyzerInterface() = default;
    OvmDynamicSensorPacketAnalyzerInterface(const OvmDynamicSensorPacketAnalyzerInterface&) = delete;
    OvmDynamicSensorPacketAnalyzerInterface& operator=(const OvmDynamicSensorPacketAnalyzerInterface&) = delete;
    virtual ~OvmDynamicSensorPacketAnalyzerInterface() = default;

    /// After this the sensor's clock starts again at 0.
    virtual Timestamp GetSensorTimestampRoundUnit() const = 0;
    /// Bytes of one data packet.
    virtual std::uint64_t GetRequirePacketBufferSize() const = 0;
    /// May ask the sensor, and then replace the port by the one it sends to.
    virtual bool InitializeForOnlineData(const std::wstring& host, std::uint16_t& port) = 0;
    virtual bool InitializeForSensorCaptureData(const std::wstring& calibrationPath) = 0;
    virtual bool WriteCalibrationFile(const std::wstring& host, const std::wstring& path) const = 0;
    /// Azimuths in radians, the timestamp in µs.
    virtual bool ReadPacketOverviewData(const std::byte* payload, std::uint64_t length, double& firstAzimuth,
                                        double& lastAzimuth, std::uint64_t& timestamp) const = 0;
    /// With `first`, what lies before the first wrap of the azimuth is skipped.
    virtual bool ReadPacketData(const std::byte* payload, std::uint64_t length, DynamicSensorDataBase* source,
                                bool first) = 0;
    /// Angular height of each laser's band, in radians.
    virtual const LaserTable& GetLaserWidth() const = 0;
    /// Radius of each laser's circle on the unit sphere.
    virtual const LaserTable& GetCircleMagAtLaserPos() const = 0;
    /// Radians between two firings.
    virtual double GetDeltaAzimuth() const = 0;

    /// Width and magnification of laser bands at the given elevations (radians), each laser reaching halfway to its
    /// neighbours in polar angle.
    static void CalcLaserBands(const std::vector<double>& elevations, LaserTable& width, LaserTable& magnification);
};

} // namespace ovbase
