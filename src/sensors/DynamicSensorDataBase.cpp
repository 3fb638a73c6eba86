/*
 * Provides what every sensor source shares: a packet decoder chosen by the kind of sensor, the
 * views to repaint, and a thread that detects objects. NotifyDetection wakes that thread, which
 * fetches a frame through TakeDetectionInput, runs the detection module, and passes the boxes to
 * SetDetectedBoxes, which asks the views to repaint. A registry of the living sources lets changed
 * thresholds reach all of them and lets a manager be removed from all. Locks are nested in one
 * order, the registry's before a source's own.
 */
#include "ovbase/sensors/DynamicSensorDataBase.h"

#include "foundation/OutsideCode.h"
#include "ovbase/draw/OvvDrawMethodManager.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/sensors/OvmOusterDynamicSensorPacketAnalyzer.h"
#include "ovbase/sensors/OvmVelodyneDynamicSensorPacketAnalyzer.h"
#include "platform/Thread.h"
#include "sensors/DetectionModule.h"

#include <chrono>
#include <system_error>
#include <unordered_set>

namespace ovbase {
namespace {

using DataBase = OvmDynamicSensorInternal::DynamicSensorDataBase;

constexpr const char* kNoDecoder = "the source has no decoder for its kind of sensor";

/// Every source alive, so that a draw-method manager that goes can be forgotten by all.
struct SourceRegistry {
    // Held during a whole walk over the sources, so a source being destroyed waits in its
    // destructor until the walk has finished with it.
    std::mutex mutex;
    std::unordered_set<DataBase*> sources;
};

SourceRegistry& Sources() {
    // Made on first use, so it exists before the first source registers, whatever the order of
    // static initialization.
    static SourceRegistry registry;
    return registry;
}

std::unique_ptr<OvmDynamicSensorInternal::OvmDynamicSensorPacketAnalyzerInterface>
MakeAnalyzer(OvmDynamicSensorInternal::DynamicSensorType kind) {
    switch (kind) {
    case OvmDynamicSensorInternal::kVelodyneByPacket:
    case OvmDynamicSensorInternal::kVelodyne32:
    case OvmDynamicSensorInternal::kVelodyne16: return std::make_unique<OvmVelodyneDynamicSensorPacketAnalyzer>();
    case OvmDynamicSensorInternal::kOuster: return std::make_unique<OvmOusterDynamicSensorPacketAnalyzer>();
    }
    // A value outside the listed kinds gives no decoder; the methods that need one then log this
    // and return zero or false.
    return nullptr;
}

} // namespace

DataBase::DynamicSensorDataBase(const OvmDynamicSensorInternal* owner)
    : m_analyzer(std::make_unique<OvmVelodyneDynamicSensorPacketAnalyzer>()), m_owner(owner) {
    SourceRegistry& registry = Sources();
    const std::lock_guard lock(registry.mutex);
    registry.sources.insert(this);
}

DataBase::~DynamicSensorDataBase() {
    // The thread uses members of this object, so it ends before they are destroyed.
    EndDetectObjectThread();
    SourceRegistry& registry = Sources();
    const std::lock_guard lock(registry.mutex);
    registry.sources.erase(this);
}

void DataBase::ClearData() {
    SetEndOfLoadingFrame();
}

void DataBase::SetDynamicSensorType(DynamicSensorType kind) {
    // Setting the same kind again keeps the decoder, together with what it has been set up with.
    if (m_analyzer && kind == m_kind)
        return;
    m_kind = kind;
    m_analyzer = MakeAnalyzer(kind);
}

DataBase::Timestamp DataBase::GetSensorTimestampRoundUnit() const {
    if (!m_analyzer) {
        LogError(kNoDecoder);
        return Timestamp(0);
    }
    return m_analyzer->GetSensorTimestampRoundUnit();
}

std::uint64_t DataBase::GetRequirePacketBufferSize() const {
    if (!m_analyzer) {
        LogError(kNoDecoder);
        return 0;
    }
    return m_analyzer->GetRequirePacketBufferSize();
}

bool DataBase::ReadPacketOverviewData(const std::byte* payload, std::uint64_t length,
                                      PacketOverviewData& overview) const {
    if (!m_analyzer)
        return Fail(kNoDecoder);
    return m_analyzer->ReadPacketOverviewData(payload, length, overview.firstAzimuth, overview.lastAzimuth,
                                              overview.timestamp);
}

bool DataBase::ReadPacketData(const std::byte* payload, std::uint64_t length, bool first) {
    if (!m_analyzer)
        return Fail(kNoDecoder);
    return m_analyzer->ReadPacketData(payload, length, this, first);
}

void DataBase::SetupLaserAreaRatioData(FrameData& frame) const {
    if (!m_analyzer) {
        LogError(kNoDecoder);
        return;
    }
    // Both tables need at least as many entries as the frame has lasers. A width of 0.01, a
    // magnification of 2 and a step of 0.1 give 0.002.
    const auto& width = m_analyzer->GetLaserWidth();
    const auto& magnification = m_analyzer->GetCircleMagAtLaserPos();
    const double step = m_analyzer->GetDeltaAzimuth();
    auto& solidAngles = frame.ModifySolidAngleForEachLaser();
    for (std::size_t k = 0; k < solidAngles.size(); ++k)
        solidAngles[k] = width[k] * magnification[k] * step;
}

void DataBase::AddView(OvvDrawMethodManager* manager, int viewId) {
    // Done before m_viewsMutex is taken: SetDetectionThresholds locks the registry, and
    // ForgetDrawMethodManager locks the registry first and then the views. The opposite order here
    // could deadlock.
    if (manager)
        OvmDynamicSensorInternal::SetDetectionThresholds(manager->GetDetectionScoreThreshold(),
                                                         manager->GetDetectionNMSIoUThreshold());
    {
        const std::lock_guard lock(m_viewsMutex);
        m_views.emplace(manager, viewId);
    }
    NotifyDetection();
}

void DataBase::RemoveViewsOf(const OvvDrawMethodManager* manager) {
    const std::lock_guard lock(m_viewsMutex);
    std::erase_if(m_views, [manager](const auto& view) { return view.first == manager; });
}

void DataBase::InvalidateView() const {
    // Held during the host's calls, so RemoveViewsOf cannot return while a manager is still in
    // use. A repaint handler must therefore not add or remove views of this source on the same
    // thread.
    const std::lock_guard lock(m_viewsMutex);
    // On the detection thread: the host's repaint request must not end the process, nor keep the other views from
    // theirs.
    for (const auto& [manager, viewId] : m_views) {
        if (manager)
            RunOutsideCode("the host failed to take a repaint request", [&] { manager->InvalidateView(viewId); });
    }
}

// Once this returns, no source has the manager in its list or is inside a call to it, so it has to
// come before the manager is destroyed.
void OvmDynamicSensorInternal::ForgetDrawMethodManager(const OvvDrawMethodManager* manager) {
    SourceRegistry& registry = Sources();
    const std::lock_guard lock(registry.mutex);
    for (DataBase* source : registry.sources)
        source->RemoveViewsOf(manager);
}

// The count remembers a wake that comes while the thread is busy, which a bare notification would
// not.
void DataBase::NotifyDetection() {
    {
        const std::lock_guard lock(m_detectionWakeMutex);
        ++m_detectionWakeCount;
    }
    m_detectionWake.notify_all();
}

void DataBase::SetDetectedBoxes(std::vector<float> boxes, std::int64_t frameNumber) {
    // Boxes and frame number change under one lock, and the repaint is requested last, when the
    // new boxes are in place.
    const std::lock_guard lock(m_afterDetectionMutex);
    m_detectedBoxes = std::move(boxes);
    OnDetected(frameNumber);
    InvalidateView();
}

void DataBase::BeginDetectObjectThread() {
    SECOND::PredictFunction* predict = DetectionModule::Load();
    if (!m_owner || !predict || m_detecting.load())
        return;
    // A thread that has run to its end still has to be joined. As m_detecting is already false, it
    // has nothing left to do and the wait is short.
    if (m_detector.joinable())
        m_detector.join();
    m_stopDetecting = false;
    m_detecting = true; // before the thread can end and clear it
    try {
        m_detector = std::jthread([this] { DetectObjectsThreadFunc(); });
    } catch (const std::system_error&) {
        m_detecting = false;
        LogError("the object detection thread cannot start");
    }
}

void DataBase::EndDetectObjectThread() {
    // Set before the wake, so that the woken thread finds it. On the detection thread itself the
    // join is left out, since a thread cannot wait for its own end.
    m_stopDetecting = true;
    NotifyDetection();
    if (m_detector.joinable() && m_detector.get_id() != std::this_thread::get_id())
        m_detector.join();
}

void DataBase::DetectObjectsThreadFunc() {
    platform::MarkAsBackgroundThread("sensor detect");
    std::vector<std::vector<float>> input;
    while (!m_stopDetecting.load()) {
        // Read before looking for work. If the count is 7 here and a frame arrives during the
        // look, it becomes 8 and the wait below returns at once instead of sleeping past the
        // frame.
        std::uint64_t seen = 0;
        {
            const std::lock_guard lock(m_detectionWakeMutex);
            seen = m_detectionWakeCount;
        }
        std::int64_t frameNumber = -1;
        SECOND::PredictFunction* predict = DetectionModule::GetPredict();
        if (predict && TakeDetectionInput(input, frameNumber) && !input.empty()) {
            std::vector<float> boxes;
            // The module is outside the library, and an exception on this thread would end the host's process: a
            // frame that it fails on counts as looked at, with nothing found.
            if (!RunOutsideCode("the detection module failed on a frame", [&] {
                    predict(input, boxes, OvmDynamicSensorInternal::GetDetectionScoreThreshold(),
                            OvmDynamicSensorInternal::GetDetectionNMSIoUThreshold());
                }))
                boxes.clear();
            SetDetectedBoxes(std::move(boxes), frameNumber);
            // Looks again without waiting, because a newer frame may have come during the
            // prediction.
            continue;
        }
        // Nothing new: wait for a frame, new thresholds or the stop.
        std::unique_lock lock(m_detectionWakeMutex);
        m_detectionWake.wait_for(lock, std::chrono::milliseconds(500),
                                 [&] { return m_detectionWakeCount != seen || m_stopDetecting.load(); });
    }
    // Removes the boxes from the views. The number -1 also makes a recording forget which frame
    // was looked at, so a restarted thread examines the current frame again.
    SetDetectedBoxes({}, -1);
    m_detecting = false;
}

} // namespace ovbase

namespace ovbase {

void OvmDynamicSensorInternal::SetDetectionThresholds(float score, float overlap) {
    // Both are stored whatever the other did.
    const bool scoreChanged = s_fDetectionScoreThreshold.exchange(score) != score;
    const bool overlapChanged = s_fDetectionNMSIoUThreshold.exchange(overlap) != overlap;
    if (!scoreChanged && !overlapChanged)
        return;
    SourceRegistry& registry = Sources();
    const std::lock_guard lock(registry.mutex);
    // The frame has not changed, but its result may: a recording's TakeDetectionInput compares the
    // thresholds and hands the same frame out again.
    for (DataBase* source : registry.sources)
        source->NotifyDetection();
}

} // namespace ovbase
