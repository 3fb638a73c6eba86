#pragma once

#include "ovbase/sensors/DynamicSensorDataBase.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ovbase {

class PcapFileReader;

/// One pcap recording, replayed by time. It is opened on the first replay; the start of every rotation is kept in an
/// index file beside the capture, trusted while the capture's size, time and the port stay the same.
class OVBASE_API OvmDynamicSensorInternal::DynamicSensorCapturedData : public DynamicSensorDataBase {
public:
    struct FrameIndexEntry {
        std::int64_t timestamp = 0; ///< µs from the first rotation, after opening.
        std::int64_t position = 0;  ///< Of its pcap record.
        bool operator==(const FrameIndexEntry&) const = default;
    };

    explicit DynamicSensorCapturedData(const OvmDynamicSensorInternal* owner);
    ~DynamicSensorCapturedData() override;

    /// Another spelling of the same file keeps it open.
    void SetPcapFilePath(const std::wstring& path);
    void SetCalibrationFilePath(const std::wstring& path);
    const std::wstring& GetPcapFilePath() const { return m_capturePath; }
    const std::wstring& GetCalibrationFilePath() const { return m_calibrationPath; }
    std::wstring GetPcapFileName() const;
    std::wstring GetCalibrationFileName() const;
    std::wstring GetPcapFileIndexCacheFilePath() const { return m_capturePath + L".index_dat"; }

    void OpenPcapFile();
    void ClosePcapFile();
    bool IsOpened() const { return m_reader != nullptr; }

    /// The start of the last rotation, µs from the first; 0 before opening.
    unsigned long long GetRecordTimeLength() const override;
    /// Valid until the next SetCurrentFrame or ClearData on this thread.
    const FrameData& GetCurrentFrame() const override { return m_frame; }
    /// The current frame's number (the count of frames before one is decoded).
    std::uint64_t GetCurrentFrameTime() const { return m_currentFrame; }
    /// The number of the frame whose boxes are held, or -1.
    std::int64_t GetTimeMicroSecDetected() const { return m_frameDetected.load(); }
    const std::vector<FrameIndexEntry>& GetFrameIndex() const { return m_frameIndex; }
    /// Decodes the rotation playing at `time` (µs from the first); `atEnd` when it is the last.
    void SetCurrentFrame(unsigned long long time, bool& atEnd) override;
    void ClearData() override;
    /// Null once a rotation has ended: a recording decodes one frame at a time.
    FrameData* GetLoadingFrame(Timestamp timestamp) override;

    /// The last frame that starts at or before `time`.
    std::uint64_t CalcFrameIndex(unsigned long long time, bool& atEnd) const;

protected:
    bool TakeDetectionInput(std::vector<std::vector<float>>& input, std::int64_t& frameNumber) override;
    void OnDetected(std::int64_t frameNumber) override;

private:
    void Initialize();
    bool InitializeAnalyzer();
    bool ReadFrameIndexFile();
    void ScanFrameIndex();
    void WriteFrameIndexFile(const std::vector<FrameIndexEntry>& rawEntries) const;
    void AdjustSeekPosData();

    std::wstring m_capturePath;
    std::wstring m_calibrationPath;
    FrameData m_frame;
    std::uint64_t m_currentFrame = 0;
    std::vector<FrameIndexEntry> m_frameIndex;
    std::unique_ptr<PcapFileReader> m_reader;
    std::int64_t m_frameForDetection = -1;
    std::atomic<std::int64_t> m_frameDetected{-1};
    float m_scoreThresholdUsed = 0.05f;
    float m_overlapThresholdUsed = 0.5f;
};

} // namespace ovbase
