#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

std::array<std::uint8_t, 16> Md5(std::string_view bytes);
std::array<std::uint8_t, 20> Sha1(std::string_view bytes);
std::array<std::uint8_t, 32> Sha256(std::string_view bytes);

/// Two lower-case digits a byte.
std::string ToHex(std::span<const std::uint8_t> bytes);

/// Lines of 64 characters, each ended by CR LF.
std::string EncodeBase64(std::string_view bytes);

/// White space is skipped. Empty when the text is not Base64.
std::optional<std::string> DecodeBase64(std::string_view text);

/// Unpredictable bytes.
void FillRandom(std::span<std::uint8_t> bytes);

/// The lower-case 8-4-4-4-12 form, with the bytes in their order.
std::string FormatUuid(std::span<const std::uint8_t, 16> bytes);

/// A new version 4 UUID.
std::string RandomUuid();

} // namespace platform
