#pragma once

#include "ovbase/sensors/OvmDynamicSensorPacketAnalyzerInterface.h"

#include <string>
#include <vector>

namespace ovbase {

/// Column packets of sensors that describe themselves: pixels per column, columns per rotation and the angles of
/// every beam, asked over the command channel (TCP port 7501) or read from a JSON calibration file.
class OVBASE_API OvmOusterDynamicSensorPacketAnalyzer
    : public OvmDynamicSensorInternal::OvmDynamicSensorPacketAnalyzerInterface {
public:
    static constexpr std::uint16_t kCommandPort = 7501;
    static constexpr int kMaxPixelsPerColumn = 256;
    static constexpr std::uint32_t kEncoderCountsPerTurn = 90112;
    static constexpr int kColumnsPerPacket = 16;

    static std::uint16_t GetDefaultLIDARPort() { return 7502; }
    static OvmDynamicSensorInternal::DynamicSensorSettingInputItem GetSettingRequireInputItem(bool flag);
    static bool VerifySensorConnection(const std::wstring& host);
    static bool ReadPortNumFromCalibrationFile(const std::wstring& path, std::uint16_t& port);

    Timestamp GetSensorTimestampRoundUnit() const override;
    std::uint64_t GetRequirePacketBufferSize() const override;
    bool InitializeForOnlineData(const std::wstring& host, std::uint16_t& port) override;
    bool InitializeForSensorCaptureData(const std::wstring& calibrationPath) override;
    bool WriteCalibrationFile(const std::wstring& host, const std::wstring& path) const override;
    bool ReadPacketOverviewData(const std::byte* payload, std::uint64_t length, double& firstAzimuth,
                                double& lastAzimuth, std::uint64_t& timestamp) const override;
    bool ReadPacketData(const std::byte* payload, std::uint64_t length,
                        OvmDynamicSensorInternal::DynamicSensorDataBase* source, bool first) override;
    const LaserTable& GetLaserWidth() const override { return m_laserWidth; }
    const LaserTable& GetCircleMagAtLaserPos() const override { return m_circleMag; }
    /// From the columns per rotation, or from the encoder counts of the last packet when that is unknown.
    double GetDeltaAzimuth() const override;

    int GetPixelsPerColumn() const { return m_pixelsPerColumn; }
    int GetColumnsPerFrame() const { return m_columnsPerFrame; }
    const std::vector<double>& GetBeamAltitudeAngles() const { return m_altitudes; }
    const std::vector<double>& GetBeamAzimuthAngles() const { return m_azimuths; }

private:
    struct Description;
    /// False, with nothing changed, for an unusable description.
    bool Apply(const Description& description);

    int m_pixelsPerColumn = 0;
    std::vector<double> m_altitudes;
    std::vector<double> m_azimuths;
    LaserTable m_laserWidth{};
    LaserTable m_circleMag{};
    int m_columnsPerFrame = 0;
    std::uint32_t m_encoderStep = 0; ///< Between neighbouring columns of the last packet.

    /// Of each beam's angles, so that a pixel needs no trigonometry.
    struct BeamDirection {
        double cosAltitude, sinAltitude, cosAzimuth, sinAzimuth;
    };
    std::vector<BeamDirection> m_directions;
};

} // namespace ovbase
