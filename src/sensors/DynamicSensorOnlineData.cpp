#include "ovbase/sensors/DynamicSensorOnlineData.h"

#include "ovbase/foundation/OvuLog.h"
#include "sensors/SaturatingTime.h"

namespace ovbase {

using Online = OvmDynamicSensorInternal::DynamicSensorOnlineData;

Online::DynamicSensorOnlineData(const OvmDynamicSensorInternal* owner) : DynamicSensorDataBase(owner) {
    Initialize();
}

Online::~DynamicSensorOnlineData() {
    StopDetectionForDestruction();
}

void Online::Initialize() {
    const std::lock_guard lock(m_ringMutex);
    for (auto& frame : m_frames)
        frame = std::make_shared<FrameData>();
    m_loadingIndex = 0;
    m_previousClosingTime = 0;
    m_wrapCount = 0;
    m_detectedFrame = -1;
}

void Online::ClearData() {
    const std::lock_guard decoding(m_decodeMutex);
    DynamicSensorDataBase::ClearData();
    Initialize();
}

const OvmDynamicSensorInternal::FrameData& Online::GetCurrentFrame() const {
    return *ShareCurrentFrame();
}

std::shared_ptr<const OvmDynamicSensorInternal::FrameData> Online::ShareCurrentFrame() const {
    const std::lock_guard lock(m_ringMutex);
    return m_frames[(m_loadingIndex + kKeptFrames - 1) % kKeptFrames];
}

std::uint64_t Online::GetCompletedFrameCount() const {
    const std::lock_guard lock(m_ringMutex);
    return m_loadingIndex;
}

void Online::SetCurrentFrame(unsigned long long /*time*/, bool& atEnd) {
    atEnd = false;
}

bool Online::InitializeAnalyzer() {
    if (!ModifyAnalyzer())
        return Fail("the source has no decoder for its kind of sensor");
    std::uint16_t port = GetLIDARPort();
    const bool ok = ModifyAnalyzer()->InitializeForOnlineData(GetSensorHostName(), port);
    SetLIDARPort(port);
    return ok;
}

bool Online::WriteCalibrationFile(const std::wstring& path) const {
    if (!GetAnalyzer())
        return Fail("the source has no decoder for its kind of sensor");
    return GetAnalyzer()->WriteCalibrationFile(GetSensorHostName(), path);
}

bool Online::DecodeDatagram(const std::byte* payload, std::uint64_t length) {
    const std::lock_guard decoding(m_decodeMutex);
    ++m_receivedPackets;
    return ReadPacketData(payload, length, false);
}

OvmDynamicSensorInternal::FrameData* Online::GetLoadingFrame(Timestamp timestamp) {
    FrameData* loading = nullptr;
    {
        const std::lock_guard lock(m_ringMutex);
        loading = m_frames[m_loadingIndex % kKeptFrames].get();
    }
    // A stream that never wraps still closes its frames.
    if (loading->GetPointCount() >= kMaxPointsPerFrame)
        SetEndOfLoadingFrame();
    if (!IsEndOfLoadingFrame())
        return loading;

    SetupLaserAreaRatioData(*loading);
    std::int64_t time = timestamp.count();
    if (time < m_previousClosingTime)
        ++m_wrapCount;
    m_previousClosingTime = time;
    const std::int64_t roundUnit = GetSensorTimestampRoundUnit().count();
    loading->SetFrameTimestamp(Timestamp(SaturatingAdd(time, SaturatingMultiply(roundUnit, m_wrapCount))));
    std::shared_ptr<FrameData> leaving;
    {
        const std::lock_guard lock(m_ringMutex);
        leaving = std::move(m_frames[(m_loadingIndex + 1) % kKeptFrames]);
    }
    // The frame that leaves the ring is used again unless a reader still holds it, which then keeps it.
    std::shared_ptr<FrameData> next;
    if (leaving && leaving.use_count() == 1) {
        next = std::move(leaving);
        next->Clear();
    } else {
        next = std::make_shared<FrameData>();
    }
    FrameData* nextFrame = next.get();
    // Rotations are alike, so the next one gets the room that this one took, at once.
    nextFrame->Reserve(std::min(loading->GetPointCount(), kMaxPointsPerFrame));
    {
        const std::lock_guard lock(m_ringMutex);
        m_frames[(m_loadingIndex + 1) % kKeptFrames] = std::move(next);
        ++m_loadingIndex;
    }
    ClearEndOfLoadingFrame();
    if (const OvmDynamicSensorInternal* owner = GetOwner())
        owner->NotifyUpdatedCurrentFrame();
    NotifyDetection();
    return nextFrame;
}

bool Online::TakeDetectionInput(std::vector<std::vector<float>>& input, std::int64_t& frameNumber) {
    std::shared_ptr<const FrameData> frame;
    {
        const std::lock_guard lock(m_ringMutex);
        frameNumber = static_cast<std::int64_t>(m_loadingIndex);
        if (frameNumber == m_detectedFrame)
            return false;
        m_detectedFrame = frameNumber;
        frame = m_frames[(m_loadingIndex + kKeptFrames - 1) % kKeptFrames];
    }
    const std::lock_guard lock(m_frameMutex);
    frame->GetDetectObjectsInputArray(input);
    return true;
}

} // namespace ovbase
