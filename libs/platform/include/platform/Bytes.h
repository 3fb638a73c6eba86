/*
 * Reads and writes binary data in memory, copying numbers as the little-endian host holds them and
 * reversing bytes only for the big-endian calls. The reader keeps a view, a position and a failure
 * flag, and its reads go through ReadBytes, which checks the length before moving on. The view
 * owns nothing, so the source must outlive the reader and the spans and texts it returns. The
 * writer appends to a string of its own and adds no lengths or padding.
 */
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace platform {

static_assert(std::endian::native == std::endian::little, "stored numbers are copied as they lie in memory");

// Bool is left out because a stored byte other than 0 or 1 would not make a valid bool.
template <class T>
concept StoredNumber = std::is_arithmetic_v<T> && !std::is_same_v<T, bool>;

template <StoredNumber T>
T SwapBytes(T value) {
    auto bytes = std::bit_cast<std::array<std::byte, sizeof(T)>>(value);
    std::reverse(bytes.begin(), bytes.end());
    return std::bit_cast<T>(bytes);
}

/// Reads little-endian fields from untrusted bytes. A read past the end gives zero or nothing and fails the reader
/// for good, so a run of reads needs one test of Ok() at its end.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::byte> bytes) : m_bytes(bytes) {}
    explicit ByteReader(std::string_view bytes) : ByteReader(bytes.data(), bytes.size()) {}
    ByteReader(const void* data, std::size_t size) : m_bytes(static_cast<const std::byte*>(data), size) {}

    bool Ok() const { return m_ok; }
    std::size_t Position() const { return m_position; }
    std::size_t Remaining() const { return m_bytes.size() - m_position; }

    /// Whether `count` items of `itemSize` bytes are still there: ask before allocating for a count from outside.
    bool Holds(std::uint64_t count, std::size_t itemSize) const { return m_ok && count <= Remaining() / itemSize; }

    std::span<const std::byte> ReadBytes(std::uint64_t size) {
        // Holds also tests m_ok, so an earlier failure stays, and a refused read leaves the
        // position where it was.
        m_ok = Holds(size, 1);
        if (!m_ok)
            return {};
        m_position += size;
        return m_bytes.subspan(m_position - size, size);
    }

    std::string_view ReadText(std::uint64_t size) {
        const auto bytes = ReadBytes(size);
        return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
    }

    template <StoredNumber T>
    T Read() {
        T value{};
        if (const auto bytes = ReadBytes(sizeof(T)); m_ok)
            std::memcpy(&value, bytes.data(), sizeof(T));
        return value;
    }

    template <StoredNumber T>
    T ReadBigEndian() {
        return SwapBytes(Read<T>());
    }

    template <StoredNumber T>
    std::vector<T> ReadArray(std::uint64_t count) {
        // Holds divides the bytes left instead of multiplying: with 10 left and 4-byte items, 10 /
        // 4 = 2, so a count of 3 fails before anything is allocated, and count * sizeof(T) below
        // cannot overflow.
        m_ok = Holds(count, sizeof(T));
        std::vector<T> values(m_ok ? count : 0);
        if (!values.empty())
            std::memcpy(values.data(), ReadBytes(count * sizeof(T)).data(), count * sizeof(T));
        return values;
    }

    void Skip(std::uint64_t size) { ReadBytes(size); }

    // May go backwards or to the very end, but cannot revive a failed reader; a refused position
    // leaves the old one.
    void Seek(std::uint64_t position) {
        m_ok = m_ok && position <= m_bytes.size();
        if (m_ok)
            m_position = position;
    }

private:
    std::span<const std::byte> m_bytes;
    std::size_t m_position = 0;
    bool m_ok = true;
};

/// Builds what a ByteReader reads. Name the width at each call: `writer.Write<std::int32_t>(count)`.
class ByteWriter {
public:
    // std::type_identity_t keeps T from being deduced, so a call that does not name the width
    // fails to compile.
    template <StoredNumber T>
    void Write(std::type_identity_t<T> value) {
        WriteBytes(&value, sizeof(T));
    }

    template <StoredNumber T>
    void WriteBigEndian(std::type_identity_t<T> value) {
        Write<T>(SwapBytes(value));
    }

    template <StoredNumber T>
    void WriteArray(std::span<const std::type_identity_t<T>> values) {
        WriteBytes(values.data(), values.size_bytes());
    }

    void WriteBytes(const void* data, std::size_t size) { m_bytes.append(static_cast<const char*>(data), size); }
    void WriteText(std::string_view text) { m_bytes += text; }
    void WriteZeros(std::size_t size) { m_bytes.append(size, '\0'); }

    const std::string& Bytes() const { return m_bytes; }

private:
    std::string m_bytes;
};

} // namespace platform
