#include "platform/Crypto.h"

#include <openssl/evp.h>
#include <sys/random.h>

#include <cerrno>
#include <system_error>

namespace platform {
namespace {

constexpr std::size_t kBytesPerBase64Line = 48;
constexpr std::string_view kBase64Digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

template <std::size_t Size>
std::array<std::uint8_t, Size> Digest(std::string_view bytes, const EVP_MD* algorithm) {
    std::array<std::uint8_t, Size> digest{};
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), nullptr, algorithm, nullptr);
    return digest;
}

} // namespace

std::array<std::uint8_t, 16> Md5(std::string_view bytes) {
    return Digest<16>(bytes, EVP_md5());
}

std::array<std::uint8_t, 20> Sha1(std::string_view bytes) {
    return Digest<20>(bytes, EVP_sha1());
}

std::array<std::uint8_t, 32> Sha256(std::string_view bytes) {
    return Digest<32>(bytes, EVP_sha256());
}

std::string ToHex(std::span<const std::uint8_t> bytes) {
    constexpr std::string_view kDigits = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : bytes)
        text.append({kDigits[byte >> 4], kDigits[byte & 15]});
    return text;
}

std::string EncodeBase64(std::string_view bytes) {
    std::string text;
    std::array<unsigned char, 65> line{};
    for (std::size_t at = 0; at < bytes.size(); at += kBytesPerBase64Line) {
        const std::string_view block = bytes.substr(at, kBytesPerBase64Line);
        const int length = EVP_EncodeBlock(line.data(), reinterpret_cast<const unsigned char*>(block.data()),
                                           static_cast<int>(block.size()));
        text.append(line.begin(), line.begin() + length).append("\r\n");
    }
    return text;
}

// OpenSSL's decoder takes a '-' for the end of the text and reports success, so this one is ours.
std::optional<std::string> DecodeBase64(std::string_view text) {
    std::string bytes;
    std::uint32_t bits = 0;
    int bitCount = 0;
    bool padded = false;
    for (const char c : text) {
        padded = padded || c == '=';
        if (c == '=' || c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        const std::size_t digit = kBase64Digits.find(c);
        if (padded || digit == std::string_view::npos)
            return std::nullopt;
        bits = bits << 6 | static_cast<std::uint32_t>(digit);
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            bytes += static_cast<char>(bits >> bitCount);
        }
    }
    return bitCount == 6 ? std::nullopt : std::optional(std::move(bytes));
}

// Not OpenSSL's generator: that has shut down already when a destructor writes a file at exit.
void FillRandom(std::span<std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t filled = getrandom(bytes.data(), bytes.size(), 0);
        if (filled < 0 && errno != EINTR)
            throw std::system_error(errno, std::generic_category(), "getrandom");
        bytes = bytes.subspan(filled < 0 ? 0 : static_cast<std::size_t>(filled));
    }
}

std::string FormatUuid(std::span<const std::uint8_t, 16> bytes) {
    std::string text = ToHex(bytes);
    for (const std::size_t at : {8, 13, 18, 23})
        text.insert(at, 1, '-');
    return text;
}

std::string RandomUuid() {
    std::array<std::uint8_t, 16> bytes{};
    FillRandom(bytes);
    bytes[6] = (bytes[6] & 0x0F) | 0x40; // version
    bytes[8] = (bytes[8] & 0x3F) | 0x80; // variant
    return FormatUuid(bytes);
}

} // namespace platform
