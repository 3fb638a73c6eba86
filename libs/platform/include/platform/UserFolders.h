#pragma once

#include "platform/Path.h"

#include <optional>
#include <string>

namespace platform {

/// Where per-user settings go: APPDATA, or USERPROFILE or WINDIR with "Application Data", when one is set; otherwise
/// XDG_CONFIG_HOME, then ~/.config. The folder need not exist.
SystemPath UserSettingsFolder();

/// TMPDIR, or /tmp. Other users may write there.
SystemPath SystemTemporaryFolder();

/// The private folder `name` in the system's temporary folder, made when missing. When another user has taken that
/// name, this user's id is added to it. Nothing on failure.
std::optional<SystemPath> MakeUserTemporaryFolder(const std::string& name);

/// Makes a folder that only this user can enter. One that exists is accepted, and closed to others, only when it is
/// this user's own and not a link.
bool MakePrivateFolder(const SystemPath& folder);

/// A new private folder in `parent`, named `prefix` and a random ending; nothing on failure.
std::optional<SystemPath> MakeUniqueFolder(const SystemPath& parent, const std::string& prefix);

} // namespace platform
