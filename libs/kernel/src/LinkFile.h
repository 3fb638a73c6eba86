#pragma once

#include <optional>
#include <string>

// A link file stands where a cloud file lay before it was moved into the vault, and names it by a UUID.
namespace wql::detail {

/// Empty when the file is not a link file.
std::optional<std::string> ReadLinkUuid(const std::string& path);

/// Empty without a vault, or when the UUID could lead out of it.
std::string PathInVault(const std::string& uuid);

} // namespace wql::detail
