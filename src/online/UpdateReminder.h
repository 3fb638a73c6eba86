#pragma once

#include "ovbase/foundation/Export.h"
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

// The user's choice to be reminded of a distribution later, per application id, in the per-user settings.
namespace ovbase::update_reminder {

struct Reminder {
    std::wstring distributeVersion; ///< The distributed internal version it holds back.
    std::int64_t expireTime = 0;    ///< Seconds since 1970 UTC.
};

/// Empty when either value is missing or unreadable.
OVBASE_API std::optional<Reminder> Read(const std::wstring& appId);
/// Both log an error entry when the settings cannot be written.
OVBASE_API bool Write(const std::wstring& appId, const Reminder& reminder);
OVBASE_API bool Delete(const std::wstring& appId);

/// Whether `reminder` is still in force at `now`.
inline bool IsInForce(const std::optional<Reminder>& reminder, std::time_t now) {
    return reminder && reminder->expireTime > now;
}

/// The same local clock time `days` calendar days after `now`.
OVBASE_API std::int64_t ExpireTimeAfterDays(std::time_t now, int days);

} // namespace ovbase::update_reminder
