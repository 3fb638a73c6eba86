/*
 * Stores one postponed update notice per application as two values in a section of the user
 * settings. Read, Write and Delete all get the section name from SectionOf, so they address the
 * same entry for the same id. Changes are made inside a callback passed to
 * OvuUserRegistry::Update.
 */
#include "online/UpdateReminder.h"

#include "ovbase/foundation/OvuLog.h"
#include "ovbase/foundation/OvuUserRegistry.h"
#include "platform/Number.h"
#include "platform/Text.h"

namespace ovbase::update_reminder {
namespace {

constexpr const char* kVersionValue = "DistributeVersion";
constexpr const char* kExpireValue = "HideSettingExpireTime";

std::string SectionOf(const std::wstring& appId) {
    return std::string(OvuUserRegistry::kUpdateNoticeKey) + "\\" + platform::ToUtf8(appId);
}

} // namespace

std::optional<Reminder> Read(const std::wstring& appId) {
    const OvuIniFile values = OvuUserRegistry::Read();
    const std::string section = SectionOf(appId);
    const std::optional<std::string> version = values.FindText(section, kVersionValue);
    const std::optional<std::int64_t> expire =
        platform::ParseNumber<std::int64_t>(values.GetText(section, kExpireValue));
    if (!version || !expire)
        return std::nullopt;
    return Reminder{platform::ToWide(*version), *expire};
}

bool Write(const std::wstring& appId, const Reminder& reminder) {
    const std::string section = SectionOf(appId);
    const bool stored = OvuUserRegistry::Update([&](OvuIniFile& values) {
        // If the version cannot be set, the expiry is not tried and the callback returns false.
        return values.SetText(section, kVersionValue, platform::ToUtf8(reminder.distributeVersion)) &&
               values.SetInt(section, kExpireValue, reminder.expireTime);
    });
    return stored || Fail("cannot store the update reminder");
}

bool Delete(const std::wstring& appId) {
    const std::string section = SectionOf(appId);
    const bool stored = OvuUserRegistry::Update([&](OvuIniFile& values) {
        // The callback returns true whether or not the section existed, so it does not itself
        // treat an absent reminder as an error.
        values.RemoveSection(section);
        return true;
    });
    return stored || Fail("cannot remove the update reminder");
}

std::int64_t ExpireTimeAfterDays(std::time_t now, int days) {
    std::tm local{};
    localtime_r(&now, &local);
    // May run past the end of the month; mktime carries it over. 30 January plus 3 days is day 33,
    // which becomes 2 February.
    local.tm_mday += days;
    local.tm_isdst = -1; // The clock time stays, across a change of summer time too.
    return static_cast<std::int64_t>(std::mktime(&local));
}

} // namespace ovbase::update_reminder
