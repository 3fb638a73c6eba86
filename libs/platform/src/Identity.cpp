/*
 * Asks the system for the host name and for the login name of the effective user; failure or an
 * empty host name gives nullopt.
 */
#include "platform/Identity.h"

#include <pwd.h>
#include <unistd.h>

#include <array>

namespace platform {

std::optional<std::string> ComputerName() {
    std::array<char, 256> name{};
    // The last byte is held back, so a name cut short still ends in zero.
    if (gethostname(name.data(), name.size() - 1) != 0 || name[0] == '\0')
        return std::nullopt;
    return name.data();
}

std::optional<std::string> UserName() {
    std::array<char, 16384> buffer{};
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return std::nullopt;
    return found->pw_name;
}

} // namespace platform
