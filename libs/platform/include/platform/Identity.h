#pragma once

#include <optional>
#include <string>

namespace platform {

std::optional<std::string> ComputerName();

/// The login name of the user that this process runs as.
std::optional<std::string> UserName();

} // namespace platform
