#pragma once

#include "ovbase/foundation/Export.h"

namespace ovbase {

/// What an ended update check leads to, and what the closed notice does to the user's reminder. A manual check is the
/// one the user asked for; an automatic one started by itself and stays quiet about most failures.
struct OVBASE_API OvuUpdateCheckOutcome {
    enum Presentation : int {
        Present_Nothing,
        Present_WarningNoInformation, ///< the release information could not be obtained
        Present_WarningServerError,
        Present_Notice,      ///< the notice with the release pages
        Present_UsingLatest, ///< the current version is the latest one
    };
    enum ReminderAction : int { Reminder_Keep, Reminder_Write, Reminder_Delete };
    enum RemindChoice : int { Remind_NextTime = 0, Remind_Tomorrow = 1, Remind_NextWeek = 2 };

    Presentation presentation = Present_Nothing;
    bool deleteReminderFirst = false; ///< before the notice, for a prohibited version or another distribution

    /// `resultCode` is the check's OvuUpdateNoticePrepareDialog::ResultCode.
    static OvuUpdateCheckOutcome Decide(int resultCode, bool automatic, bool reminderInForce);

    /// After the notice closed. `reminderDays` is set for Reminder_Write.
    static ReminderAction AfterNotice(bool automatic, bool downloaded, int remindChoice, int& reminderDays);
};

} // namespace ovbase
