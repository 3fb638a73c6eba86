#pragma once

#include "ovbase/foundation/Export.h"
#include "ovbase/model/OvmDynamicSensor.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {
class WakeSignal;
}

namespace ovbase {

class OvvDrawMethodManager;

/// A live lidar of a project: its UDP stream, its recordings and a reference depth map.
///
/// Everything but the frame notices is called on the host's thread. The stream is received on a thread of its own,
/// which also feeds a recording; each data source may run a detection thread. Every thread is joined by the call that
/// ends it and by the destructor.
class OVBASE_API OvmDynamicSensorInternal : public OvmDynamicSensor {
public:
    /// Stored in project files.
    enum DynamicSensorType : std::int32_t {
        kVelodyneByPacket = 0, ///< 32 or 16 lasers, as each packet says.
        kVelodyne32 = 1,
        kVelodyne16 = 2,
        kOuster = 3,
    };

    /// Which inputs a settings form needs for a kind of sensor.
    struct DynamicSensorSettingInputItem {
        bool first = false;
        bool second = false;
        bool third = false;
    };

    class FrameData;
    class OvmDynamicSensorPacketAnalyzerInterface;
    class DynamicSensorDataBase;
    class DynamicSensorOnlineData;
    class DynamicSensorCapturedData;
    class DynamicSensorDepthData;
    class CaptureRing;
    using CapturedDataArray = std::vector<std::unique_ptr<DynamicSensorCapturedData>>;
    using CutBoxArray = OvmDynamicSensor::CutBoxArray;

    OvmDynamicSensorInternal();
    /// Ends reception, recording and detection, and unloads the detection module after the last sensor.
    ~OvmDynamicSensorInternal() override;

    static const std::wstring& GetDepthDataFileExtension();
    /// 0, with an error logged, for an unknown kind.
    static std::uint16_t GetDefaultLIDARPort(DynamicSensorType kind);
    static bool ReadPortNumFromCalibrationFile(DynamicSensorType kind, const std::wstring& path, std::uint16_t& port);
    static DynamicSensorSettingInputItem GetSettingRequireInputItem(DynamicSensorType kind, bool flag);
    static bool VerifySensorConnection(DynamicSensorType kind, const std::wstring& host);
    /// Sensor objects alive.
    static unsigned GetSensorCount() { return s_nSensors.load(); }

    // The online source

    /// Switching it off ends reception.
    void SetEnableOnline(bool enable);
    bool IsEnableOnline() const { return m_enableOnline.load(); }
    /// Refused while the stream is received.
    bool SetOnlineDynamicSensorInfo(const std::wstring& host, DynamicSensorType kind, std::uint16_t port);
    void GetOnlineDynamicSensorInfo(std::wstring& host, DynamicSensorType& kind, std::uint16_t& port) const;
    DynamicSensorOnlineData& GetOnlineData() { return *m_online; }
    const DynamicSensorOnlineData& GetOnlineData() const { return *m_online; }

    // Recordings, opened when first replayed

    /// The new source's index.
    std::int32_t AddPcapFile(const std::wstring& capturePath, const std::wstring& calibrationPath,
                             DynamicSensorType kind, std::uint16_t port);
    void RemovePcapFile(std::int32_t index);
    void RemoveAllPcapFile();
    /// Changes only on the host's thread.
    const CapturedDataArray& GetCapturedDataArray() const { return m_captured; }

    // The source in use

    void SetCurrentUseData(DataType type, int index);
    DynamicSensorDataBase* GetCurrentDynamicSensorData() const { return m_current; }
    DataType GetCurrentDataType() const override;
    /// `time` is microseconds from the start of a recording; the stream ignores it.
    void SetCurrentFrame(unsigned long long time, bool& atEnd);
    /// Null without a source in use.
    const FrameData* GetCurrentFrameData() const;
    unsigned long long GetRecordTimeLength() const override;

    // Threads

    void BeginOnlineDataReceive(bool detectObjects) override;
    void EndOnlineDataReceive() override;
    bool IsReceiveOnlineData() const { return m_receiving.load(); }
    /// How the last reception ended: 0 stopped; at its start 10 online is off, 15 no decoder or the sensor did not
    /// describe itself, 16 no port, 30 no local address, 40 the port is taken; 100 a receive error.
    int GetLastReceiveExitCode() const { return m_receiveExitCode.load(); }
    /// Writes the calibration and opens the capture file before it returns true. Needs a running reception.
    bool BeginCaptureOnlineData(const std::wstring& capturePath, const std::wstring& calibrationPath) override;
    /// Drains the ring, closes the file and appends it as the last recording.
    void EndCaptureOnlineData() override;
    bool IsCapturingOnlineData() const { return m_captureRunning.load(); }
    /// How the last recording ended: 0 added as a recording, 1891 the file could not be made, 1910 nor its header
    /// written, 1991 a record or the close failed.
    int GetLastCaptureExitCode() const;
    void BeginDetection();
    void EndDetection();

    /// Forgets a draw-method manager in every sensor's list of views to repaint. Its destructor calls this.
    static void ForgetDrawMethodManager(const OvvDrawMethodManager* manager);

    // Reference depths

    void SetDepthDataFilePath(const std::wstring& path) { m_depthPath = path; }
    const std::wstring& GetDepthDataFilePath() const { return m_depthPath; }
    std::wstring GetDepthDataFileName() const;
    /// Invalidates the depth data when the file cannot be read.
    bool LoadDepthData();
    const DynamicSensorDepthData& GetDepthData() const { return *m_depthData; }
    DynamicSensorDepthData& ModifyDepthData() { return *m_depthData; }
    /// Volume (mm³) between the frame's points and the reference within their solid angles; see the depth data.
    bool CalcSpecifiedFrameDiffVolume(const FrameData* frame, const CutBoxArray& boxes, bool useInnerProducts,
                                      double minDiff, double maxDiff, double& volume, double& absoluteVolume) const;

    // Detection, shared by all sensors

    static void SetDetectionThresholds(float score, float overlap);
    static float GetDetectionScoreThreshold() { return s_fDetectionScoreThreshold.load(); }
    static float GetDetectionNMSIoUThreshold() { return s_fDetectionNMSIoUThreshold.load(); }

protected:
    bool OnCalcCurrentFrameDiffVolume(const CutBoxArray& boxes, bool useInnerProducts, double minDiff, double maxDiff,
                                      double& volume, double& absoluteVolume) const override;

private:
    struct CaptureJob;

    /// Exit codes as listed beside it.
    int ReceiveOnlineDataThreadFunc();
    static void CaptureOnlineDataThreadFunc(CaptureJob& job, CaptureRing& ring);
    void SetDirtyOwnerReceiveState() const;

    static std::atomic<unsigned> s_nSensors;
    static std::atomic<float> s_fDetectionScoreThreshold;
    static std::atomic<float> s_fDetectionNMSIoUThreshold;

    std::atomic<bool> m_enableOnline{false}; ///< Read by the reception thread as it starts.
    std::unique_ptr<DynamicSensorOnlineData> m_online;
    CapturedDataArray m_captured;
    DynamicSensorDataBase* m_current = nullptr;

    std::atomic<bool> m_stopReceiving{true};
    std::atomic<bool> m_receiving{false}; ///< Set before the thread starts, cleared as its last action.
    std::atomic<int> m_receiveExitCode{0};
    std::unique_ptr<platform::WakeSignal> m_receiveWake;
    std::jthread m_receiver;

    std::unique_ptr<CaptureRing> m_captureRing;
    std::atomic<bool> m_captureRunning{false};
    std::unique_ptr<CaptureJob> m_captureJob;
    std::jthread m_captureWriter;

    std::wstring m_depthPath;
    std::unique_ptr<DynamicSensorDepthData> m_depthData;
};

} // namespace ovbase
