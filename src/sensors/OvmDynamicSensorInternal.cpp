/*
 * Keeps one online source and a list of capture files, and passes requests for frames on to
 * whichever of them is current. m_current points into these sources without owning them and may be
 * null, so it has to be cleared before its source is destroyed. Settings for the live sensor go to
 * the online source, which takes them only while nothing is being received. A count of living
 * sensors decides when the shared detection module is unloaded.
 */
#include "ovbase/sensors/OvmDynamicSensorInternal.h"

#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/sensors/DynamicSensorCapturedData.h"
#include "ovbase/sensors/DynamicSensorDepthData.h"
#include "ovbase/sensors/DynamicSensorOnlineData.h"
#include "ovbase/sensors/OvmOusterDynamicSensorPacketAnalyzer.h"
#include "ovbase/sensors/OvmVelodyneDynamicSensorPacketAnalyzer.h"
#include "platform/Socket.h"
#include "sensors/CaptureJob.h"
#include "sensors/CaptureRing.h"
#include "sensors/DetectionModule.h"
#include "sensors/FileName.h"

namespace ovbase {

// Static, so the count and both detection thresholds are shared by all sensors of the process.
std::atomic<unsigned> OvmDynamicSensorInternal::s_nSensors{0};
std::atomic<float> OvmDynamicSensorInternal::s_fDetectionScoreThreshold{0.05f};
std::atomic<float> OvmDynamicSensorInternal::s_fDetectionNMSIoUThreshold{0.5f};

OvmDynamicSensorInternal::OvmDynamicSensorInternal()
    : m_online(std::make_unique<DynamicSensorOnlineData>(this)),
      m_receiveWake(std::make_unique<platform::WakeSignal>()),
      m_captureRing(std::make_unique<CaptureRing>()),
      m_depthData(std::make_unique<DynamicSensorDepthData>()) {
    ++s_nSensors;
}

OvmDynamicSensorInternal::~OvmDynamicSensorInternal() {
    // The writer and the receiver use this object, so they end before anything of it goes.
    EndCaptureOnlineData();
    EndOnlineDataReceive();
    EndDetection();
    m_current = nullptr;
    m_captured.clear();
    m_online.reset();
    // The decrement yields the new count atomically, so only one destructor can see 0 even if
    // several run at once. Detection has ended and this sensor's sources are gone by then, so none
    // of them can still use the module.
    if (--s_nSensors == 0)
        DetectionModule::Unload();
}

const std::wstring& OvmDynamicSensorInternal::GetDepthDataFileExtension() {
    static const std::wstring extension = L".dsdp";
    return extension;
}

std::uint16_t OvmDynamicSensorInternal::GetDefaultLIDARPort(DynamicSensorType kind) {
    switch (kind) {
    case kVelodyneByPacket:
    case kVelodyne32:
    case kVelodyne16: return OvmVelodyneDynamicSensorPacketAnalyzer::GetDefaultLIDARPort();
    case kOuster: return OvmOusterDynamicSensorPacketAnalyzer::GetDefaultLIDARPort();
    }
    // Reached only by a value outside the listed kinds, such as an integer cast to the enum; the
    // port is then 0.
    LogError("unknown sensor kind");
    return 0;
}

bool OvmDynamicSensorInternal::ReadPortNumFromCalibrationFile(DynamicSensorType kind, const std::wstring& path,
                                                              std::uint16_t& port) {
    if (kind != kOuster)
        return Fail("this kind of sensor has no calibration file");
    return OvmOusterDynamicSensorPacketAnalyzer::ReadPortNumFromCalibrationFile(path, port);
}

OvmDynamicSensorInternal::DynamicSensorSettingInputItem
OvmDynamicSensorInternal::GetSettingRequireInputItem(DynamicSensorType kind, bool flag) {
    switch (kind) {
    case kVelodyneByPacket:
    case kVelodyne32:
    case kVelodyne16: return OvmVelodyneDynamicSensorPacketAnalyzer::GetSettingRequireInputItem(flag);
    case kOuster: return OvmOusterDynamicSensorPacketAnalyzer::GetSettingRequireInputItem(flag);
    }
    LogError("unknown sensor kind");
    return {};
}

bool OvmDynamicSensorInternal::VerifySensorConnection(DynamicSensorType kind, const std::wstring& host) {
    if (kind != kOuster)
        return Fail("this kind of sensor has no command channel");
    return OvmOusterDynamicSensorPacketAnalyzer::VerifySensorConnection(host);
}

void OvmDynamicSensorInternal::SetDirtyOwnerReceiveState() const {
    if (OvmFiles* owner = GetOwner())
        owner->SetDirtyExistsCurrentOnlineReceiveSensor();
}

// Reception ends before the flag is cleared. The current source isn't changed here;
// SetCurrentUseData reads the flag the next time a source is chosen.
void OvmDynamicSensorInternal::SetEnableOnline(bool enable) {
    if (!enable)
        EndOnlineDataReceive();
    m_enableOnline = enable;
}

bool OvmDynamicSensorInternal::SetOnlineDynamicSensorInfo(const std::wstring& host, DynamicSensorType kind,
                                                          std::uint16_t port) {
    if (IsReceiveOnlineData())
        return Fail("the sensor is receiving");
    m_online->SetSensorHostName(host);
    m_online->SetDynamicSensorType(kind);
    m_online->SetLIDARPort(port);
    return true;
}

void OvmDynamicSensorInternal::GetOnlineDynamicSensorInfo(std::wstring& host, DynamicSensorType& kind,
                                                          std::uint16_t& port) const {
    host = m_online->GetSensorHostName();
    kind = m_online->GetDynamicSensorType();
    port = m_online->GetLIDARPort();
}

// Returns the index of the new last entry, so the third file gets 2. RemovePcapFile moves later
// entries down by one, which makes indexes kept elsewhere point at another file.
std::int32_t OvmDynamicSensorInternal::AddPcapFile(const std::wstring& capturePath, const std::wstring& calibrationPath,
                                                   DynamicSensorType kind, std::uint16_t port) {
    auto source = std::make_unique<DynamicSensorCapturedData>(this);
    source->SetPcapFilePath(capturePath);
    source->SetCalibrationFilePath(calibrationPath);
    source->SetDynamicSensorType(kind);
    source->SetLIDARPort(port);
    m_captured.push_back(std::move(source));
    return static_cast<std::int32_t>(m_captured.size()) - 1;
}

void OvmDynamicSensorInternal::RemovePcapFile(std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= m_captured.size())
        return;
    // Compared before the erase, which destroys the source and would leave m_current dangling.
    if (m_current == m_captured[index].get())
        m_current = nullptr;
    m_captured.erase(m_captured.begin() + index);
}

void OvmDynamicSensorInternal::RemoveAllPcapFile() {
    // A current source that isn't the online one is a capture about to be destroyed, or already
    // null, so one comparison is enough.
    if (m_current != m_online.get())
        m_current = nullptr;
    m_captured.clear();
}

// A choice that can't be met, such as an index out of range or online data while it is disabled,
// leaves no current source rather than the previous one.
void OvmDynamicSensorInternal::SetCurrentUseData(DataType type, int index) {
    DynamicSensorDataBase* next = nullptr;
    if (type == kCapturedData && index >= 0 && static_cast<std::size_t>(index) < m_captured.size())
        next = m_captured[index].get();
    else if (type == kOnlineData && m_enableOnline)
        next = m_online.get();
    // exchange returns the old pointer, so listeners hear only of a real change, and m_current
    // already holds the new source when they run. The owner's state is marked dirty in either
    // case.
    if (std::exchange(m_current, next) != next)
        NotifyChangedCurrentUseData();
    SetDirtyOwnerReceiveState();
}

// Captured data is also the answer when there is no current source.
OvmDynamicSensor::DataType OvmDynamicSensorInternal::GetCurrentDataType() const {
    return m_current && m_current == m_online.get() ? kOnlineData : kCapturedData;
}

// Without a current source atEnd keeps the value that the caller gave it.
void OvmDynamicSensorInternal::SetCurrentFrame(unsigned long long time, bool& atEnd) {
    if (m_current)
        m_current->SetCurrentFrame(time, atEnd);
}

// Null without a current source. A frame of the online source is sure to stay whole only until the
// next call, as the source then lets go of the one it handed out before.
const OvmDynamicSensorInternal::FrameData* OvmDynamicSensorInternal::GetCurrentFrameData() const {
    return m_current ? &m_current->GetCurrentFrame() : nullptr;
}

unsigned long long OvmDynamicSensorInternal::GetRecordTimeLength() const {
    return m_current ? m_current->GetRecordTimeLength() : 0;
}

// Covers the captures in the list at this moment; AddPcapFile doesn't call it for a file added
// later.
void OvmDynamicSensorInternal::BeginDetection() {
    m_online->BeginDetectObjectThread();
    for (const auto& source : m_captured)
        source->BeginDetectObjectThread();
}

void OvmDynamicSensorInternal::EndDetection() {
    m_online->EndDetectObjectThread();
    for (const auto& source : m_captured)
        source->EndDetectObjectThread();
}

std::wstring OvmDynamicSensorInternal::GetDepthDataFileName() const {
    return FileNameOf(m_depthPath);
}

bool OvmDynamicSensorInternal::LoadDepthData() {
    if (m_depthData->ReadData(m_depthPath))
        return true;
    // ReadData may have stored the new header before failing, so the size is zeroed to keep it
    // from being used with cells that don't belong to it.
    m_depthData->InvalidateDepthData();
    return false;
}

} // namespace ovbase
