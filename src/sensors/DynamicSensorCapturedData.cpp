/*
 * Plays a recorded capture file by jumping to the rotation that belongs to a given time.
 * SetCurrentFrame opens the recording when there is no reader, looks the time up in a frame index,
 * decodes packets from that position until the frame is complete, and wakes the detection thread.
 * The index comes from a cache file or from a scan of the whole recording; in both cases it holds
 * raw sensor times, which AdjustSeekPosData then turns into times since the first frame.
 * m_frameMutex guards the frame that the detection thread reads through TakeDetectionInput.
 */
#include "ovbase/sensors/DynamicSensorCapturedData.h"

#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/foundation/OvuLog.h"
#include "platform/Bytes.h"
#include "platform/File.h"
#include "platform/FileHints.h"
#include "sensors/FileName.h"
#include "sensors/PcapFileReader.h"
#include "sensors/SaturatingTime.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>

namespace ovbase {
namespace {

using Captured = OvmDynamicSensorInternal::DynamicSensorCapturedData;

// Stored first in the cache. Raise it when the layout or the meaning of the entries changes: an
// index with another version is refused and the recording is scanned again.
constexpr std::int32_t kIndexVersion = 1;
// Version, recording size, modification time, sensor kind and port, 28 bytes in the order in which
// WriteFrameIndexFile writes them.
constexpr std::size_t kIndexHeaderBytes = 4 + 8 + 8 + 4 + 4;
constexpr std::size_t kIndexEntryBytes = 16;

bool SameFile(const std::wstring& a, const std::wstring& b) {
    // A "no" only closes the recording, which is opened again when it is used.
    return platform::FoundSameFile(platform::SystemPath(a), platform::SystemPath(b));
}

} // namespace

Captured::DynamicSensorCapturedData(const OvmDynamicSensorInternal* owner) : DynamicSensorDataBase(owner) {
    Initialize();
}

Captured::~DynamicSensorCapturedData() {
    // The detection thread calls TakeDetectionInput and OnDetected of this class, so it has to be
    // over before this class's members go. The base destructor, which also ends the thread, runs
    // after that.
    StopDetectionForDestruction();
}

void Captured::Initialize() {
    const std::lock_guard lock(m_frameMutex);
    m_reader.reset();
    m_frame = FrameData();
    m_currentFrame = 0;
    m_frameForDetection = -1;
    m_frameIndex.clear();
}

void Captured::ClearData() {
    DynamicSensorDataBase::ClearData();
    Initialize();
}

void Captured::SetPcapFilePath(const std::wstring& path) {
    if (!SameFile(path, m_capturePath))
        ClosePcapFile();
    m_capturePath = path;
}

void Captured::SetCalibrationFilePath(const std::wstring& path) {
    // An empty path names no file to compare, so a change between empty and set is decided without
    // looking at the disk. Closing matters because the decoder gets its calibration in
    // OpenPcapFile, so a new one takes effect on the next opening.
    const bool oneEmpty = path.empty() != m_calibrationPath.empty();
    const bool bothOther = !path.empty() && !m_calibrationPath.empty() && !SameFile(path, m_calibrationPath);
    if (oneEmpty || bothOther)
        ClosePcapFile();
    m_calibrationPath = path;
}

std::wstring Captured::GetPcapFileName() const {
    return FileNameOf(m_capturePath);
}

std::wstring Captured::GetCalibrationFileName() const {
    return FileNameOf(m_calibrationPath);
}

void Captured::ClosePcapFile() {
    // Drops just the reader. The next SetCurrentFrame finds none and opens the recording again,
    // which also rebuilds the index.
    const std::lock_guard lock(m_frameMutex);
    m_reader.reset();
}

unsigned long long Captured::GetRecordTimeLength() const {
    // The start of the last frame, not its end, counted from the first frame, which
    // AdjustSeekPosData has put at 0.
    return m_frameIndex.empty()
               ? 0
               : static_cast<unsigned long long>(std::max<std::int64_t>(m_frameIndex.back().timestamp, 0));
}

bool Captured::InitializeAnalyzer() {
    if (!ModifyAnalyzer())
        return Fail("the source has no decoder for its kind of sensor");
    return ModifyAnalyzer()->InitializeForSensorCaptureData(m_calibrationPath);
}

// Success shows in m_reader: each failure leaves it null, which callers have to check. It starts
// from Initialize, so no frame or index of an earlier recording survives a failed opening.
void Captured::OpenPcapFile() {
    Initialize();
    if (!GetAnalyzer()) {
        LogError("the recording has no decoder");
        return;
    }
    if (!InitializeAnalyzer() || GetLIDARPort() == 0)
        return;
    platform::File file(platform::SystemPath(m_capturePath), platform::File::Mode::Read);
    if (!file) {
        LogError("cannot open the recording");
        return;
    }
    // A size that cannot be read is no empty recording.
    const std::optional<std::uint64_t> size = file.Size();
    if (!size) {
        LogError("cannot read the size of the recording: " + platform::ErrorText(errno));
        return;
    }
    auto reader = std::make_unique<PcapFileReader>(std::move(file), *size);
    {
        const std::lock_guard lock(m_frameMutex);
        m_reader = std::move(reader);
    }
    if (!ReadFrameIndexFile())
        ScanFrameIndex();
    // ScanFrameIndex closes the reader when the file header cannot be read.
    if (!m_reader)
        return;
    // Needed after a scan as well as after a cache hit, since both deliver raw times. It must run
    // once per opening; a second run would take the adjusted times for raw ones.
    AdjustSeekPosData();
    const std::lock_guard lock(m_frameMutex);
    // One past the last frame, a number no frame has. With the 0 left by Initialize,
    // SetCurrentFrame would take frame 0 for already loaded and skip it.
    m_currentFrame = m_frameIndex.size();
    m_frameForDetection = -1;
}

bool Captured::ReadFrameIndexFile() {
    // The index is a cache: without it the recording is scanned again.
    const auto capture = platform::FoundInfo(platform::SystemPath(m_capturePath));
    if (!capture)
        return false;
    // Two entries at most for each record of 16 bytes or more.
    const std::uint64_t maxBytes = kIndexHeaderBytes + (capture->size / 16 + 1) * 2 * kIndexEntryBytes;
    const auto bytes = platform::ReadIfReadable(platform::SystemPath(GetPcapFileIndexCacheFilePath()), maxBytes);
    if (!bytes)
        return false;
    platform::ByteReader reader(*bytes);
    const auto version = reader.Read<std::int32_t>();
    const auto size = reader.Read<std::int64_t>();
    const auto modified = reader.Read<std::int64_t>();
    reader.Read<std::int32_t>(); // the kind is written for people, not compared
    const auto port = reader.Read<std::int32_t>();
    // Size and time tie the index to this state of the recording. The port belongs to it too,
    // because the scan skips packets of other ports.
    if (!reader.Ok() || version != kIndexVersion || size != static_cast<std::int64_t>(capture->size) ||
        modified != static_cast<std::int64_t>(capture->modified) || port != GetLIDARPort())
        return false;
    std::vector<FrameIndexEntry> entries;
    entries.reserve(reader.Remaining() / kIndexEntryBytes);
    while (reader.Holds(1, kIndexEntryBytes)) {
        FrameIndexEntry entry;
        entry.timestamp = reader.Read<std::int64_t>();
        entry.position = reader.Read<std::int64_t>();
        // A position outside the records makes the whole index suspect.
        if (entry.position < static_cast<std::int64_t>(PcapFileReader::kFileHeaderBytes) || entry.position >= size)
            return false;
        entries.push_back(entry);
    }
    // Replaced when every entry has passed, so a refused index leaves nothing behind for the scan.
    // An index without entries is accepted and means a recording without frames.
    m_frameIndex = std::move(entries);
    return true;
}

// Finds where rotations begin by watching the azimuth fall back. With packets 340 to 350, 352 to
// 358 and 1 to 7, the third starts below the 358 before it, so the second packet becomes an entry:
// a frame starts one packet early and includes the packet before the turn. A packet that itself
// runs from 358 to 3 becomes an entry on its own.
void Captured::ScanFrameIndex() {
    bool magicOk = false;
    if (!m_reader->ReadFileHeader(magicOk)) {
        LogError(magicOk ? "the recording's header is cut" : "not a pcap recording");
        ClosePcapFile();
        return;
    }
    std::vector<FrameIndexEntry> entries;
    PcapFileReader::Record record;
    FrameIndexEntry previous;
    bool hasPrevious = false;
    // The largest value makes the first usable packet count as a fall, so the recording's
    // beginning is the first entry.
    double previousLast = std::numeric_limits<double>::max();
    while (m_reader->Next(record)) {
        PacketOverviewData overview;
        if (!SensorPacket::Is(record.data, GetLIDARPort()) ||
            !GetAnalyzer()->ReadPacketOverviewData(record.data.data() + SensorPacket::kPayloadOffset,
                                                   record.data.size() - SensorPacket::kPayloadOffset,
                                                   overview.firstAzimuth, overview.lastAzimuth, overview.timestamp))
            continue;
        const FrameIndexEntry current{static_cast<std::int64_t>(overview.timestamp),
                                      static_cast<std::int64_t>(record.position)};
        // The first packet has no predecessor and stands in for it.
        if (!hasPrevious)
            previous = current;
        hasPrevious = true;
        if (previousLast > overview.firstAzimuth)
            entries.push_back(previous);
        if (overview.firstAzimuth > overview.lastAzimuth)
            entries.push_back(current);
        previousLast = overview.lastAzimuth;
        previous = current;
    }
    // Written before the move below empties the list, and before AdjustSeekPosData changes the
    // times, so that the cache holds raw ones.
    WriteFrameIndexFile(entries);
    m_frameIndex = std::move(entries);
}

void Captured::WriteFrameIndexFile(const std::vector<FrameIndexEntry>& rawEntries) const {
    const platform::SystemPath indexPath(GetPcapFileIndexCacheFilePath());
    // Without the recording's size and time the index cannot be checked later, so the cache goes; it is made again.
    const auto capture = platform::FoundInfo(platform::SystemPath(m_capturePath));
    platform::ByteWriter writer;
    if (capture) {
        writer.Write<std::int32_t>(kIndexVersion);
        writer.Write<std::int64_t>(static_cast<std::int64_t>(capture->size));
        writer.Write<std::int64_t>(static_cast<std::int64_t>(capture->modified));
        writer.Write<std::int32_t>(GetDynamicSensorType());
        writer.Write<std::int32_t>(GetLIDARPort());
        for (const FrameIndexEntry& entry : rawEntries) {
            writer.Write<std::int64_t>(entry.timestamp);
            writer.Write<std::int64_t>(entry.position);
        }
    }
    // The index can always be made again, so it need not survive a power loss.
    if (!capture || !platform::ReplaceFile(indexPath, writer.Bytes(), {.temporaryFolder = {}, .sync = false}))
        platform::RemoveFile(indexPath);
}

// The sensor's clock starts again after each round unit, so a time smaller than the one before
// counts as one more wrap. With a unit of 3600, raw times 3590, 3599, 5 and 10 become 3590, 3599,
// 3605 and 3610, and after subtracting the first 0, 9, 15 and 20.
void Captured::AdjustSeekPosData() {
    if (m_frameIndex.empty())
        return;
    const std::int64_t roundUnit = GetSensorTimestampRoundUnit().count();
    std::int64_t wraps = 0;
    std::int64_t previousRaw = m_frameIndex.front().timestamp;
    for (std::size_t i = 1; i < m_frameIndex.size(); ++i) {
        const std::int64_t raw = m_frameIndex[i].timestamp;
        if (previousRaw > raw)
            ++wraps;
        // The comparison needs the raw value; the adjusted one would make each later time look
        // like another wrap.
        previousRaw = raw;
        m_frameIndex[i].timestamp = SaturatingAdd(raw, SaturatingMultiply(roundUnit, wraps));
    }
    const std::int64_t start = m_frameIndex.front().timestamp;
    // The smallest 64-bit value has no positive counterpart, so its negation would overflow; the
    // largest value takes its place.
    for (FrameIndexEntry& entry : m_frameIndex)
        entry.timestamp = SaturatingAdd(entry.timestamp, start == std::numeric_limits<std::int64_t>::min()
                                                             ? std::numeric_limits<std::int64_t>::max()
                                                             : -start);
}

std::uint64_t Captured::CalcFrameIndex(unsigned long long time, bool& atEnd) const {
    atEnd = true;
    const std::size_t count = m_frameIndex.size();
    if (count == 0)
        return std::numeric_limits<std::uint64_t>::max();
    // The index is sorted by time, so the frame playing at `time` is found by halving, in memory that grows with the
    // number of frames only.
    const std::int64_t t = time > static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max())
                               ? std::numeric_limits<std::int64_t>::max()
                               : static_cast<std::int64_t>(time);
    // Looks for the first later frame and steps back one. With frames at 0, 100 and 200, time 150
    // gives frame 1, and 250 gives frame 2 with atEnd set. Starting at the second entry keeps the
    // result at 0 or above, and of frames with equal times the last one wins.
    const auto after =
        std::upper_bound(m_frameIndex.begin() + 1, m_frameIndex.end(), t,
                         [](std::int64_t value, const FrameIndexEntry& entry) { return value < entry.timestamp; });
    atEnd = after == m_frameIndex.end();
    return static_cast<std::uint64_t>(after - m_frameIndex.begin()) - 1;
}

OvmDynamicSensorInternal::FrameData* Captured::GetLoadingFrame(Timestamp /*timestamp*/) {
    return IsEndOfLoadingFrame() ? nullptr : &m_frame;
}

void Captured::SetCurrentFrame(unsigned long long time, bool& atEnd) {
    if (!m_reader)
        OpenPcapFile();
    // Without a recording atEnd keeps the value that the caller gave it.
    if (!m_reader)
        return;
    const std::uint64_t frame = CalcFrameIndex(time, atEnd);
    // The second test also catches the largest value, which CalcFrameIndex returns for an empty
    // index.
    if (frame == m_currentFrame || frame >= m_frameIndex.size())
        return;
    const FrameIndexEntry& entry = m_frameIndex[frame];
    {
        const std::lock_guard lock(m_frameMutex);
        m_frame = FrameData();
        ClearEndOfLoadingFrame();
        m_reader->Seek(static_cast<std::uint64_t>(entry.position));
        // Stays true until a sensor packet has gone to the decoder; records of other ports do not
        // clear it.
        bool first = true;
        PcapFileReader::Record record;
        while (m_reader->Next(record)) {
            if (record.data.size() <= SensorPacket::kPayloadOffset || !SensorPacket::Is(record.data, GetLIDARPort()))
                continue;
            // The packet that ends the rotation is refused its next frame, which is logged once a frame.
            if (!ReadPacketData(record.data.data() + SensorPacket::kPayloadOffset,
                                record.data.size() - SensorPacket::kPayloadOffset, first))
                LogError();
            if (IsEndOfLoadingFrame())
                break;
            first = false;
        }
        SetupLaserAreaRatioData(m_frame);
        m_frame.SetFrameTimestamp(Timestamp(entry.timestamp));
        m_currentFrame = frame;
        m_frameForDetection = static_cast<std::int64_t>(frame);
        if (const OvmDynamicSensorInternal* owner = GetOwner())
            owner->NotifyUpdatedCurrentFrame();
    }
    // After the lock is released, because the woken thread takes m_frameMutex at once in
    // TakeDetectionInput.
    NotifyDetection();
}

bool Captured::TakeDetectionInput(std::vector<std::vector<float>>& input, std::int64_t& frameNumber) {
    const float score = OvmDynamicSensorInternal::GetDetectionScoreThreshold();
    const float overlap = OvmDynamicSensorInternal::GetDetectionNMSIoUThreshold();
    const std::lock_guard lock(m_frameMutex);
    frameNumber = m_frameForDetection;
    // The same frame is handed out again when a threshold has changed since it was last taken; -1
    // means that no frame is loaded.
    if (frameNumber == -1 ||
        (frameNumber == m_frameDetected.load() && score == m_scoreThresholdUsed && overlap == m_overlapThresholdUsed))
        return false;
    m_scoreThresholdUsed = score;
    m_overlapThresholdUsed = overlap;
    m_frame.GetDetectObjectsInputArray(input);
    // A frame without points is looked at once.
    if (input.empty())
        m_frameDetected = frameNumber;
    // True with an empty input is possible, so the caller has to test the input too.
    return true;
}

void Captured::OnDetected(std::int64_t frameNumber) {
    m_frameDetected = frameNumber;
}

} // namespace ovbase
