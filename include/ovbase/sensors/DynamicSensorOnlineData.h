#pragma once

#include "ovbase/sensors/DynamicSensorDataBase.h"

#include <array>
#include <memory>
#include <mutex>
#include <string>

namespace ovbase {

/// The frames of the sensor's stream, filled by the reception thread.
///
/// The current frame is the last completed one. A reference to it stays valid while fewer than kKeptFrames further
/// frames close; ShareCurrentFrame keeps one alive for as long as it is held.
class OVBASE_API OvmDynamicSensorInternal::DynamicSensorOnlineData : public DynamicSensorDataBase {
public:
    static constexpr std::size_t kKeptFrames = 8;
    /// A rotation that never ends closes when it holds this many points.
    static constexpr std::size_t kMaxPointsPerFrame = std::size_t{1} << 20;

    explicit DynamicSensorOnlineData(const OvmDynamicSensorInternal* owner);
    ~DynamicSensorOnlineData() override;

    void SetSensorHostName(const std::wstring& host) { m_host = host; }
    const std::wstring& GetSensorHostName() const { return m_host; }

    unsigned long long GetRecordTimeLength() const override { return 0; }
    const FrameData& GetCurrentFrame() const override;
    std::shared_ptr<const FrameData> ShareCurrentFrame() const;
    /// Frames closed since construction or ClearData.
    std::uint64_t GetCompletedFrameCount() const;
    /// Reports that the end was not reached, and changes nothing.
    void SetCurrentFrame(unsigned long long time, bool& atEnd) override;
    void ClearData() override;
    FrameData* GetLoadingFrame(Timestamp timestamp) override;

    bool InitializeAnalyzer();
    bool WriteCalibrationFile(const std::wstring& path) const;

    /// Decodes one datagram with the reception lock held, so that ClearData waits for it.
    bool DecodeDatagram(const std::byte* payload, std::uint64_t length);
    /// Datagrams of the sensor received since construction.
    std::uint64_t GetReceivedPacketCount() const { return m_receivedPackets.load(); }

protected:
    bool TakeDetectionInput(std::vector<std::vector<float>>& input, std::int64_t& frameNumber) override;

private:
    struct FramePool;

    void Initialize();
    /// A frame from the pool when one is spare, else a new one.
    std::shared_ptr<FrameData> MakeFrame();

    std::wstring m_host;
    /// Frames come back to it when their last holder lets go, so their room is used again; shared with the frames.
    std::shared_ptr<FramePool> m_pool;
    mutable std::mutex m_ringMutex;     ///< Guards the slots' pointers, not the loading frame's content.
    std::recursive_mutex m_decodeMutex; ///< Held while a datagram is decoded; a frame notice may clear the frames.
    std::array<std::shared_ptr<FrameData>, kKeptFrames> m_frames;
    std::uint64_t m_loadingIndex = 0; ///< Counts up; the slot is this modulo kKeptFrames.
    std::int64_t m_previousClosingTime = 0;
    std::int64_t m_wrapCount = 0;
    std::atomic<std::uint64_t> m_receivedPackets{0};
};

} // namespace ovbase
