#pragma once

#include "ovbase/sensors/OvmDynamicSensorPacketAnalyzerInterface.h"

namespace ovbase {

/// Data packets of 32- and 16-laser spinning sensors: 1206 bytes, twelve blocks of 32 channel records. They need no
/// calibration, so the initialisations and the calibration writer succeed at once.
class OVBASE_API OvmVelodyneDynamicSensorPacketAnalyzer
    : public OvmDynamicSensorInternal::OvmDynamicSensorPacketAnalyzerInterface {
public:
    static constexpr std::uint64_t kPacketBytes = 1206;

    static std::uint16_t GetDefaultLIDARPort() { return 2368; }
    static OvmDynamicSensorInternal::DynamicSensorSettingInputItem GetSettingRequireInputItem(bool flag);

    Timestamp GetSensorTimestampRoundUnit() const override;
    std::uint64_t GetRequirePacketBufferSize() const override { return kPacketBytes; }
    bool InitializeForOnlineData(const std::wstring&, std::uint16_t&) override { return true; }
    bool InitializeForSensorCaptureData(const std::wstring&) override { return true; }
    bool WriteCalibrationFile(const std::wstring&, const std::wstring&) const override { return true; }
    bool ReadPacketOverviewData(const std::byte* payload, std::uint64_t length, double& firstAzimuth,
                                double& lastAzimuth, std::uint64_t& timestamp) const override;
    bool ReadPacketData(const std::byte* payload, std::uint64_t length,
                        OvmDynamicSensorInternal::DynamicSensorDataBase* source, bool first) override;
    const LaserTable& GetLaserWidth() const override;
    const LaserTable& GetCircleMagAtLaserPos() const override;
    double GetDeltaAzimuth() const override { return m_deltaAzimuth; }

    /// 1 (32 lasers) or 2 (16 lasers) after a packet; 0 before.
    int GetModelKind() const { return m_modelKind; }

private:
    int m_modelKind = 0;
    double m_deltaAzimuth = 0.0;
};

} // namespace ovbase
