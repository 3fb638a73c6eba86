/*
 * Records the online stream to a pcap file: the start creates file and header, opens the ring for
 * datagrams and launches a writer thread, which drains the ring into the file. The end stops and
 * joins that thread and passes the finished file to AddPcapFile unless an error was noted. Both
 * sides meet in the capture job, which holds the file, the stop flag and the exit code, and which
 * stays after the end so that the code can still be asked for.
 */
#include "ovbase/sensors/OvmDynamicSensorInternal.h"

#include "ovbase/foundation/OvuLog.h"
#include "ovbase/sensors/DynamicSensorCapturedData.h"
#include "ovbase/sensors/DynamicSensorOnlineData.h"
#include "platform/Bytes.h"
#include "platform/File.h"
#include "platform/Thread.h"
#include "sensors/CaptureJob.h"
#include "sensors/CaptureRing.h"

#include <system_error>

// Recording: the capture writer turns the ring's datagrams into pcap records with made-up link, IPv4 and UDP headers.
namespace ovbase {
namespace {

enum CaptureExit : int {
    kCaptured = 0,
    kNotCreated = 1891,
    kNoHeader = 1910,
    kRecordFailed = 1991,
};

constexpr std::uint32_t kPcapMagic = 0xA1B2C3D4;
constexpr std::uint32_t kSnapshotBytes = 65535;
constexpr std::uint32_t kLinkEthernet = 1;
constexpr std::size_t kHeadersBytes = 14 + 20 + 8;
constexpr auto kDrainWait = std::chrono::milliseconds(50);

std::string FileHeader() {
    platform::ByteWriter writer;
    writer.Write<std::uint32_t>(kPcapMagic);
    writer.Write<std::uint16_t>(2);
    writer.Write<std::uint16_t>(4);
    writer.Write<std::int32_t>(0);
    writer.Write<std::uint32_t>(0);
    writer.Write<std::uint32_t>(kSnapshotBytes);
    writer.Write<std::uint32_t>(kLinkEthernet);
    return writer.Bytes();
}

/// One record: the slot's time, then the packet with its headers in network order. Lengths wrap at 16 bits.
std::string Record(const OvmDynamicSensorInternal::CaptureRing::Slot& slot) {
    // For a payload of 1206 bytes the record holds 1248, the IPv4 length says 1234 and the UDP
    // length 1214.
    const auto length = static_cast<std::uint32_t>(slot.length);
    platform::ByteWriter writer;
    writer.Write<std::uint32_t>(slot.seconds);
    writer.Write<std::uint32_t>(slot.microseconds);
    writer.Write<std::uint32_t>(length + kHeadersBytes);
    writer.Write<std::uint32_t>(length + kHeadersBytes);
    constexpr std::uint8_t kBroadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    writer.WriteBytes(kBroadcast, 6);
    writer.WriteBytes(kBroadcast, 6);
    writer.WriteBigEndian<std::uint16_t>(0x0800);
    // Version 4 with a header of five words, 20 bytes; SensorPacket counts on that size for its
    // offsets.
    writer.Write<std::uint8_t>(0x45);
    writer.Write<std::uint8_t>(0);
    writer.WriteBigEndian<std::uint16_t>(static_cast<std::uint16_t>(length + 28));
    writer.WriteBigEndian<std::uint16_t>(0);
    writer.WriteBigEndian<std::uint16_t>(0x4000); // do not fragment
    writer.Write<std::uint8_t>(255);
    writer.Write<std::uint8_t>(17);
    writer.WriteBigEndian<std::uint16_t>(0xFFFF);
    constexpr std::uint8_t kSource[4] = {0xC0, 0xA8, 0x00, 0xC8};
    writer.WriteBytes(kSource, 4);
    writer.WriteBytes(kBroadcast, 4);
    writer.WriteBigEndian<std::uint16_t>(slot.sourcePort);
    writer.WriteBigEndian<std::uint16_t>(slot.destinationPort);
    writer.WriteBigEndian<std::uint16_t>(static_cast<std::uint16_t>(length + 8));
    writer.WriteBigEndian<std::uint16_t>(0);
    writer.WriteBytes(slot.bytes.data(), static_cast<std::size_t>(slot.length));
    return writer.Bytes();
}

} // namespace

int OvmDynamicSensorInternal::GetLastCaptureExitCode() const {
    return m_captureJob ? m_captureJob->exitCode.load() : kCaptured;
}

bool OvmDynamicSensorInternal::BeginCaptureOnlineData(const std::wstring& capturePath,
                                                      const std::wstring& calibrationPath) {
    if (capturePath.empty() || !IsReceiveOnlineData() || m_captureRunning.load())
        return false;
    // Comes before the new job, so a failure here leaves the last capture's exit code in place.
    if (!m_online->WriteCalibrationFile(calibrationPath))
        return false;
    auto job = std::make_unique<CaptureJob>();
    job->capturePath = capturePath;
    job->calibrationPath = calibrationPath;
    job->kind = m_online->GetDynamicSensorType();
    job->port = m_online->GetLIDARPort();
    // The file is made here, so that the caller learns at once when it cannot be.
    job->file = platform::File(platform::SystemPath(capturePath), platform::File::Mode::Create);
    // A failed start still leaves a job behind: it carries the exit code, and its finished flag
    // makes EndCaptureOnlineData return at once.
    if (!job->file) {
        job->exitCode = kNotCreated;
        job->finished = true;
        m_captureJob = std::move(job);
        return Fail("cannot create the capture file");
    }
    if (!job->file.Append(FileHeader())) {
        job->file.Close();
        job->exitCode = kNoHeader;
        job->finished = true;
        m_captureJob = std::move(job);
        return Fail("cannot write the capture file");
    }
    m_captureRing->Reset(CaptureRing::kCapturingSlots);
    // From here on every datagram is recorded, also those that arrive before the writer runs.
    m_captureRing->SetCapturing(true);
    // The thread reads this member, so the job has to be in it before the thread starts.
    m_captureJob = std::move(job);
    m_captureRunning = true; // before the thread runs, so that it is cleared however the thread ends
    try {
        m_captureWriter = std::jthread([this] {
            CaptureOnlineDataThreadFunc(*m_captureJob, *m_captureRing);
            // Last step of the thread: from here on a new capture may replace the job.
            m_captureRunning = false;
        });
    } catch (const std::system_error&) {
        // Nothing is recorded; the file keeps its header alone.
        m_captureRing->SetCapturing(false);
        m_captureRunning = false;
        m_captureJob->file.Close();
        m_captureJob->exitCode = kRecordFailed;
        m_captureJob->finished = true;
        return Fail("the capture writer cannot start");
    }
    return true;
}

void OvmDynamicSensorInternal::CaptureOnlineDataThreadFunc(CaptureJob& job, CaptureRing& ring) {
    platform::MarkAsBackgroundThread("sensor capture");
    for (;;) {
        // Closing the ring before looking into it lets a stopped loop end only once the ring is
        // empty. With three slots left at the stop, three passes write them, and the fourth finds
        // none and leaves.
        if (job.stop.load())
            ring.SetCapturing(false); // nothing is added after this
        const CaptureRing::Slot* slot = ring.Front();
        if (!slot) {
            if (!ring.IsCapturing())
                break;
            ring.WaitForData(kDrainWait);
            continue;
        }
        // The slot is read in place, so it is popped only after the file took it. A failed write
        // ends the recording and leaves the rest of the ring unwritten.
        if (!job.file.Append(Record(*slot))) {
            job.exitCode = kRecordFailed;
            break;
        }
        ring.Pop();
    }
    ring.SetCapturing(false);
    if (!job.file.Close() && job.exitCode == kCaptured)
        job.exitCode = kRecordFailed;
    if (job.exitCode != kCaptured)
        LogWithCode(OV_LOG_ERROR, job.exitCode, "the capture file could not be written");
}

void OvmDynamicSensorInternal::EndCaptureOnlineData() {
    // The writer does not set finished, so one that stopped by itself on an error is still joined
    // here. A second call does nothing.
    if (!m_captureJob || m_captureJob->finished)
        return;
    m_captureJob->stop = true;
    // Comes after the flag, so that a woken writer finds it set.
    m_captureRing->Wake();
    if (m_captureWriter.joinable())
        m_captureWriter.join();
    m_captureJob->finished = true;
    // Only after the join is the exit code final and the file closed.
    if (m_captureJob->exitCode == kCaptured)
        AddPcapFile(m_captureJob->capturePath, m_captureJob->calibrationPath, m_captureJob->kind, m_captureJob->port);
    if (!IsReceiveOnlineData())
        m_captureRing->Reset(CaptureRing::kIdleSlots);
}

} // namespace ovbase
