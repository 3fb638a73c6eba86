#include "ovbase/sensors/DynamicSensorOnlineData.h"

#include "foundation/OutsideCode.h"
#include "ovbase/foundation/OvuLog.h"
#include "sensors/SaturatingTime.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace ovbase {

using Online = OvmDynamicSensorInternal::DynamicSensorOnlineData;

/// Frames that left the ring and that nobody holds any more. A frame comes back here from whichever thread lets go
/// of it last, so the reception thread never clears a frame that another thread still reads.
struct Online::FramePool {
    static constexpr std::size_t kSpareFrames = 2;

    FramePool() { spare.reserve(kSpareFrames); }

    std::mutex mutex;
    std::vector<std::unique_ptr<FrameData>> spare; ///< Never beyond its first room, so returning a frame cannot throw.
};

namespace {

/// The room that a frame's arrays take.
std::size_t FrameBytes(const OvmDynamicSensorInternal::FrameData& frame) {
    return sizeof(frame) + frame.GetPointsArray().capacity() * sizeof(float) +
           frame.GetTimeArray().capacity() * sizeof(std::uint32_t) +
           (frame.GetIntensityArray().capacity() + frame.GetAzimuthArray().capacity() +
            frame.GetElevationAngleArray().capacity() + frame.GetDepthArray().capacity()) *
               sizeof(float) +
           frame.GetLaserIDArray().capacity();
}

} // namespace

Online::DynamicSensorOnlineData(const OvmDynamicSensorInternal* owner)
    : DynamicSensorDataBase(owner), m_pool(std::make_shared<FramePool>()) {
    Initialize();
}

std::shared_ptr<OvmDynamicSensorInternal::FrameData> Online::MakeFrame() {
    std::unique_ptr<FrameData> frame;
    {
        const std::lock_guard lock(m_pool->mutex);
        if (!m_pool->spare.empty()) {
            frame = std::move(m_pool->spare.back());
            m_pool->spare.pop_back();
        }
    }
    if (frame)
        frame->Clear();
    else
        frame = std::make_unique<FrameData>();
    return {frame.release(), [pool = m_pool](FrameData* done) {
                std::unique_ptr<FrameData> owned(done);
                const std::lock_guard lock(pool->mutex);
                if (pool->spare.size() < FramePool::kSpareFrames)
                    pool->spare.push_back(std::move(owned));
            }};
}

Online::~DynamicSensorOnlineData() {
    StopDetectionForDestruction();
}

void Online::Initialize() {
    // An empty frame stands for the current one until the first frame closes.
    std::deque<std::shared_ptr<FrameData>> frames;
    frames.push_back(MakeFrame());
    frames.push_back(MakeFrame());
    const std::lock_guard lock(m_ringMutex);
    m_frames.swap(frames);
    m_loadingIndex = 0;
    m_previousClosingTime = 0;
    m_wrapCount = 0;
}

void Online::ClearData() {
    const std::lock_guard decoding(m_decodeMutex);
    DynamicSensorDataBase::ClearData();
    Initialize();
}

const OvmDynamicSensorInternal::FrameData& Online::GetCurrentFrame() const {
    // The caller gets a plain reference: the frame stays whole until the next call, and the one handed out before
    // goes back to the pool once nobody else holds it, after the lock.
    std::shared_ptr<const FrameData> previous;
    const std::lock_guard lock(m_ringMutex);
    previous = std::exchange(m_handedOut, m_frames[m_frames.size() - 2]);
    return *m_handedOut;
}

std::shared_ptr<const OvmDynamicSensorInternal::FrameData> Online::ShareCurrentFrame() const {
    const std::lock_guard lock(m_ringMutex);
    return m_frames[m_frames.size() - 2];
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
        loading = m_frames.back().get();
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
    // Rotations are alike: as many frames of this size are kept as their room allows.
    const std::size_t kept =
        std::clamp(kKeptFramesBytes / std::max<std::size_t>(FrameBytes(*loading), 1), kMinKeptFrames, kMaxKeptFrames);
    {
        // The frames that leave the ring go back to the pool, now or when their last reader lets go of them.
        std::vector<std::shared_ptr<FrameData>> leaving;
        const std::lock_guard lock(m_ringMutex);
        // Every frame here is completed now; the next loading one joins below.
        while (m_frames.size() > kept) {
            leaving.push_back(std::move(m_frames.front()));
            m_frames.pop_front();
        }
    }
    std::shared_ptr<FrameData> next = MakeFrame();
    FrameData* nextFrame = next.get();
    // The next rotation gets the room that this one took, at once.
    nextFrame->Reserve(std::min(loading->GetPointCount(), kMaxPointsPerFrame));
    {
        const std::lock_guard lock(m_ringMutex);
        m_frames.push_back(std::move(next));
        ++m_loadingIndex;
    }
    ClearEndOfLoadingFrame();
    // The host's listeners run on the reception thread.
    if (const OvmDynamicSensorInternal* owner = GetOwner())
        RunOutsideCode("a listener failed on a frame of the stream", [&] { owner->NotifyUpdatedCurrentFrame(); });
    NotifyDetection();
    return nextFrame;
}

bool Online::TakeDetectionInput(std::vector<std::vector<float>>& input, std::int64_t& frameNumber) {
    // The current frame is looked at again and again, also while no new frame arrives, so that a paused stream
    // gets the boxes of thresholds changed meanwhile. Before the first frame closes the input is empty and the
    // thread waits for a frame.
    std::shared_ptr<const FrameData> frame;
    {
        const std::lock_guard lock(m_ringMutex);
        frameNumber = static_cast<std::int64_t>(m_loadingIndex);
        frame = m_frames[m_frames.size() - 2];
    }
    const std::lock_guard lock(m_frameMutex);
    frame->GetDetectObjectsInputArray(input);
    return true;
}

} // namespace ovbase
