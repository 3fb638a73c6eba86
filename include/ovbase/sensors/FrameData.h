#pragma once

#include "ovbase/sensors/OvmDynamicSensorInternal.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

namespace ovbase {

/// One rotation of a sensor. The decoders append to every per-point array together; readers still check lengths,
/// since a host may build frames itself.
class OVBASE_API OvmDynamicSensorInternal::FrameData {
public:
    using Timestamp = std::chrono::duration<std::int64_t, std::micro>;
    static constexpr std::size_t kLaserCount = 256;

    Timestamp GetFrameTimestamp() const { return m_timestamp; }
    void SetFrameTimestamp(Timestamp timestamp) { m_timestamp = timestamp; }

    /// x, y, z in mm, sensor coordinates.
    const std::vector<float>& GetPointsArray() const { return m_points; }
    std::vector<float>& ModifyPointsArray() { return m_points; }
    /// Firing time in µs of the sensor's clock.
    const std::vector<std::uint32_t>& GetTimeArray() const { return m_time; }
    std::vector<std::uint32_t>& ModifyTimeArray() { return m_time; }
    /// 0 to 1.
    const std::vector<float>& GetIntensityArray() const { return m_intensity; }
    std::vector<float>& ModifyIntensityArray() { return m_intensity; }
    /// Radians.
    const std::vector<float>& GetAzimuthArray() const { return m_azimuth; }
    std::vector<float>& ModifyAzimuthArray() { return m_azimuth; }
    const std::vector<float>& GetElevationAngleArray() const { return m_elevation; }
    std::vector<float>& ModifyElevationAngleArray() { return m_elevation; }
    /// Measured range in mm.
    const std::vector<float>& GetDepthArray() const { return m_depth; }
    std::vector<float>& ModifyDepthArray() { return m_depth; }
    const std::vector<std::uint8_t>& GetLaserIDArray() const { return m_laserId; }
    std::vector<std::uint8_t>& ModifyLaserIDArray() { return m_laserId; }
    /// Steradians that one azimuth step of each laser covers.
    const std::array<double, kLaserCount>& GetSolidAngleForEachLaser() const { return m_solidAngles; }
    std::array<double, kLaserCount>& ModifySolidAngleForEachLaser() { return m_solidAngles; }

    std::size_t GetPointCount() const { return m_points.size() / 3; }

    /// Appends one point to every array.
    void AddPoint(float x, float y, float z, std::uint32_t time, float intensity, float azimuth, float elevation,
                  float depth, std::uint8_t laser) {
        m_points.insert(m_points.end(), {x, y, z});
        m_time.push_back(time);
        m_intensity.push_back(intensity);
        m_azimuth.push_back(azimuth);
        m_elevation.push_back(elevation);
        m_depth.push_back(depth);
        m_laserId.push_back(laser);
    }

    /// Empty, keeping the room of its arrays.
    void Clear() {
        m_timestamp = Timestamp(0);
        m_points.clear();
        m_time.clear();
        m_intensity.clear();
        m_azimuth.clear();
        m_elevation.clear();
        m_depth.clear();
        m_laserId.clear();
        m_solidAngles.fill(0.0);
    }

    /// Room for `count` points in every array; a larger frame grows without moving the points again.
    void Reserve(std::size_t count) {
        if (count <= m_time.capacity())
            return;
        const std::size_t room = std::max(count, 2 * m_time.capacity());
        m_points.reserve(3 * room);
        m_time.reserve(room);
        m_intensity.reserve(room);
        m_azimuth.reserve(room);
        m_elevation.reserve(room);
        m_depth.reserve(room);
        m_laserId.reserve(room);
    }

    /// What a detector takes: x, y, z in metres and the intensity (0.5 when the frame has none per point).
    void GetDetectObjectsInputArray(std::vector<std::vector<float>>& input) const;

private:
    Timestamp m_timestamp{0};
    std::vector<float> m_points;
    std::vector<std::uint32_t> m_time;
    std::vector<float> m_intensity;
    std::vector<float> m_azimuth;
    std::vector<float> m_elevation;
    std::vector<float> m_depth;
    std::vector<std::uint8_t> m_laserId;
    std::array<double, kLaserCount> m_solidAngles{};
};

} // namespace ovbase
