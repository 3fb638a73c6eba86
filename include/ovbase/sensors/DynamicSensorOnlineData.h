#pragma once

#include "ovbase/sensors/DynamicSensorDataBase.h"

#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace ovbase {

/// The frames of the sensor's stream, filled by the reception thread.
///
/// The current frame is the last completed one. The ring keeps the last kMaxKeptFrames completed frames, or fewer
/// when their room would pass kKeptFramesBytes: 200 frames of the largest sensors (128 beams at 2048 columns, about
/// 8.3 MiB a frame) would take over 1.6 GiB. The frame that GetCurrentFrame last returned is never cleared or refilled
/// until GetCurrentFrame is called again on this source, however far the ring turns meanwhile; ShareCurrentFrame keeps
/// a frame whole for as long as it is held.
class OVBASE_API OvmDynamicSensorInternal::DynamicSensorOnlineData : public DynamicSensorDataBase {
public:
    static constexpr std::size_t kMaxKeptFrames = 200;
    /// Room of the kept frames, in bytes; at least kMinKeptFrames are kept whatever their size.
    static constexpr std::size_t kKeptFramesBytes = std::size_t{512} << 20;
    static constexpr std::size_t kMinKeptFrames = 8;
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
    /// The completed frames, oldest first, then the loading frame; never fewer than two.
    std::deque<std::shared_ptr<FrameData>> m_frames;
    /// What GetCurrentFrame last handed out, kept whole for its caller.
    mutable std::shared_ptr<const FrameData> m_handedOut;
    std::uint64_t m_loadingIndex = 0; ///< Frames closed.
    std::int64_t m_previousClosingTime = 0;
    std::int64_t m_wrapCount = 0;
    std::atomic<std::uint64_t> m_receivedPackets{0};
};

} // namespace ovbase
