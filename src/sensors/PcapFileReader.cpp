/*
 * Steps through the records of a pcap file by a position that moves on only after a record was
 * read whole, and recognises the sensor's datagrams among them.
 */
#include "sensors/PcapFileReader.h"

#include "platform/Bytes.h"

#include <array>

namespace ovbase {

bool PcapFileReader::ReadFileHeader(bool& magicOk) {
    magicOk = false;
    std::uint32_t magic = 0;
    if (!m_file.ReadAt(0, &magic, sizeof magic))
        return false;
    // Compared in host byte order, so a file written in the other order is refused. A file with
    // the magic but under 24 bytes sets magicOk and still returns false.
    magicOk = magic == kMagic;
    if (m_size < kFileHeaderBytes)
        return false;
    m_position = kFileHeaderBytes;
    return magicOk;
}

bool PcapFileReader::Next(Record& record) {
    std::array<std::byte, kRecordHeaderBytes> header;
    // The first test keeps the unsigned subtraction from wrapping after a seek past the end.
    if (m_position > m_size || m_size - m_position < kRecordHeaderBytes ||
        !m_file.ReadAt(m_position, header.data(), header.size()))
        return false;
    platform::ByteReader reader(header.data(), header.size());
    record.position = m_position;
    record.seconds = reader.Read<std::uint32_t>();
    record.microseconds = reader.Read<std::uint32_t>();
    const auto included = reader.Read<std::uint32_t>();
    if (included > kMaxRecordBytes || m_size - m_position - kRecordHeaderBytes < included)
        return false;
    record.data.resize(included);
    if (!m_file.ReadAt(m_position + kRecordHeaderBytes, record.data.data(), included))
        return false;
    m_position += kRecordHeaderBytes + included;
    return true;
}

bool SensorPacket::Is(const std::vector<std::byte>& data, std::uint16_t port) {
    constexpr std::size_t kProtocolOffset = 23;
    constexpr std::size_t kDestinationPortOffset = 36;
    constexpr std::uint8_t kUdp = 17;
    if (data.size() < kPayloadOffset || static_cast<std::uint8_t>(data[kProtocolOffset]) != kUdp)
        return false;
    // The port is big-endian: bytes 0x09 and 0x40 give 0x0940, port 2368.
    const auto destination = static_cast<std::uint16_t>((static_cast<unsigned>(data[kDestinationPortOffset]) << 8) |
                                                        static_cast<unsigned>(data[kDestinationPortOffset + 1]));
    return destination == port;
}

} // namespace ovbase
