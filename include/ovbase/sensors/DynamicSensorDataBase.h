#pragma once

#include "ovbase/sensors/FrameData.h"
#include "ovbase/sensors/OvmDynamicSensorPacketAnalyzerInterface.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace ovbase {

/// A source of frames: the sensor's stream or one recording. It decodes through the analyser of its sensor kind.
class OVBASE_API OvmDynamicSensorInternal::DynamicSensorDataBase {
public:
    using Timestamp = FrameData::Timestamp;

    struct PacketOverviewData {
        double firstAzimuth = 0.0; ///< Radians.
        double lastAzimuth = 0.0;
        std::uint64_t timestamp = 0; ///< µs.
    };

    explicit DynamicSensorDataBase(const OvmDynamicSensorInternal* owner);
    DynamicSensorDataBase(const DynamicSensorDataBase&) = delete;
    DynamicSensorDataBase& operator=(const DynamicSensorDataBase&) = delete;
    /// A derived source ends its detection thread in its own destructor.
    virtual ~DynamicSensorDataBase();

    /// µs; 0 for the stream.
    virtual unsigned long long GetRecordTimeLength() const = 0;
    /// The frame that readers see. See the derived classes for how long it stays valid.
    virtual const FrameData& GetCurrentFrame() const = 0;
    virtual void SetCurrentFrame(unsigned long long time, bool& atEnd) = 0;
    virtual void ClearData();
    /// The frame that the decoder fills, or null when it must stop.
    virtual FrameData* GetLoadingFrame(Timestamp timestamp) = 0;

    /// Same kind: nothing happens. Another: a new analyser, or none for an unknown kind.
    void SetDynamicSensorType(DynamicSensorType kind);
    DynamicSensorType GetDynamicSensorType() const { return m_kind; }
    void SetLIDARPort(std::uint16_t port) { m_port = port; }
    std::uint16_t GetLIDARPort() const { return m_port; }
    /// Decoders call it at the end of a rotation.
    void SetEndOfLoadingFrame() { m_endOfLoadingFrame = true; }
    bool IsEndOfLoadingFrame() const { return m_endOfLoadingFrame; }
    const OvmDynamicSensorPacketAnalyzerInterface* GetAnalyzer() const { return m_analyzer.get(); }
    OvmDynamicSensorPacketAnalyzerInterface* ModifyAnalyzer() { return m_analyzer.get(); }
    const OvmDynamicSensorInternal* GetOwner() const { return m_owner; }

    /// These log an error and fail when there is no analyser.
    Timestamp GetSensorTimestampRoundUnit() const;
    std::uint64_t GetRequirePacketBufferSize() const;
    bool ReadPacketOverviewData(const std::byte* payload, std::uint64_t length, PacketOverviewData& overview) const;
    bool ReadPacketData(const std::byte* payload, std::uint64_t length, bool first);

    /// Adds a view to repaint when detection finds something, and takes the manager's thresholds. Any thread.
    void AddView(OvvDrawMethodManager* manager, int viewId);
    void RemoveViewsOf(const OvvDrawMethodManager* manager);
    void InvalidateView() const;

    /// Held while the boxes are read or replaced; the views set has its own lock inside it.
    std::mutex& GetMutexAfterDetection() const { return m_afterDetectionMutex; }
    /// Eight floats a box, metres, sensor coordinates: base centre x, y, z, length, width, height, heading, score.
    const std::vector<float>& GetDetectedBoxes() const { return m_detectedBoxes; }
    /// Nothing happens unless a detector is loaded and this source belongs to a sensor.
    void BeginDetectObjectThread();
    void EndDetectObjectThread();
    bool IsDetectingObjects() const { return m_detecting.load(); }
    /// Wakes the detection thread: a new frame or new thresholds.
    void NotifyDetection();

protected:
    /// Fills the solid angles from the analyser's laser bands.
    void SetupLaserAreaRatioData(FrameData& frame) const;
    void ClearEndOfLoadingFrame() { m_endOfLoadingFrame = false; }
    /// Copies what detection needs from the current frame; empty when there is nothing new. Called under no lock.
    virtual bool TakeDetectionInput(std::vector<std::vector<float>>& input, std::int64_t& frameNumber) = 0;
    /// After a detection, with the after-detection mutex held.
    virtual void OnDetected(std::int64_t /*frameNumber*/) {}
    void SetDetectedBoxes(std::vector<float> boxes, std::int64_t frameNumber);

    std::mutex m_frameMutex; ///< Guards the frame that detection copies.

private:
    void DetectObjectsThreadFunc();

    std::atomic<bool> m_endOfLoadingFrame{true};
    DynamicSensorType m_kind = kVelodyneByPacket;
    std::atomic<std::uint16_t> m_port{2368}; ///< The reception thread may take it from the sensor.
    std::unique_ptr<OvmDynamicSensorPacketAnalyzerInterface> m_analyzer;
    const OvmDynamicSensorInternal* m_owner;

    mutable std::mutex m_viewsMutex;
    std::set<std::pair<OvvDrawMethodManager*, int>> m_views;

    std::atomic<bool> m_stopDetecting{true};
    std::atomic<bool> m_detecting{false};
    std::mutex m_detectionWakeMutex;
    std::condition_variable m_detectionWake;
    std::uint64_t m_detectionWakeCount = 0;
    std::jthread m_detector;
    mutable std::mutex m_afterDetectionMutex;
    std::vector<float> m_detectedBoxes;

protected:
    /// Derived destructors call it first, so the thread never sees a half-destroyed source.
    void StopDetectionForDestruction() { EndDetectObjectThread(); }
};

} // namespace ovbase
