#pragma once

#include "platform/File.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ovbase {

/// Reads the records of a pcap file one after the other from any position, through a buffer, so that neither
/// scanning nor replay holds more than a few records in memory.
class PcapFileReader {
public:
    static constexpr std::uint32_t kMagic = 0xA1B2C3D4;
    static constexpr std::uint64_t kFileHeaderBytes = 24;
    static constexpr std::uint64_t kRecordHeaderBytes = 16;
    /// A longer record is taken for damage, and ends the file. Every datagram fits.
    static constexpr std::uint32_t kMaxRecordBytes = 256 * 1024;

    /// `size` is the file's, as its opener read it.
    PcapFileReader(platform::File file, std::uint64_t size) : m_file(std::move(file)), m_size(size) {}

    std::uint64_t Size() const { return m_size; }
    /// Whether the file starts with the magic; reading then goes on behind the header.
    bool ReadFileHeader(bool& magicOk);

    struct Record {
        std::uint64_t position = 0;
        std::uint32_t seconds = 0;
        std::uint32_t microseconds = 0;
        std::vector<std::byte> data;
    };
    /// False at the end of the file, at a short record and at one too long.
    bool Next(Record& record);
    void Seek(std::uint64_t position) { m_position = position; }

private:
    platform::File m_file;
    std::uint64_t m_size = 0;
    std::uint64_t m_position = 0;
};

/// A UDP datagram of the given destination port in an Ethernet frame with an IPv4 header of 20 bytes.
struct SensorPacket {
    static constexpr std::size_t kPayloadOffset = 42;
    static bool Is(const std::vector<std::byte>& data, std::uint16_t port);
};

} // namespace ovbase
