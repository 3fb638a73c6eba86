/*
 * Decides, without showing or storing anything itself, what an update check presents and what then
 * happens to the reminder.
 */
#include "ovbase/dialogs/OvuUpdateCheckOutcome.h"

#include "ovbase/online/OvuUpdateNoticePrepareDialog.h"

namespace ovbase {

using Check = OvuUpdateNoticePrepareDialog;

// The second value asks for the stored reminder to be deleted before the notice opens. An
// automatic check stays silent on a server error, an available update or an unlisted code, where a
// manual one shows something.
OvuUpdateCheckOutcome OvuUpdateCheckOutcome::Decide(int resultCode, bool automatic, bool reminderInForce) {
    switch (resultCode) {
    case Check::Result_NoInformation:
        return {automatic && reminderInForce ? Present_Nothing : Present_WarningNoInformation, false};
    case Check::Result_ServerError: return {automatic ? Present_Nothing : Present_WarningServerError, false};
    case Check::Result_NewerDistributed: return {Present_Notice, false};
    case Check::Result_Prohibited:
    case Check::Result_RemindedOther: return {Present_Notice, automatic};
    case Check::Result_Available:
    case Check::Result_RemindedSame: return {automatic ? Present_Nothing : Present_Notice, false};
    default: return {automatic ? Present_Nothing : Present_UsingLatest, false};
    }
}

// Sets reminderDays only together with Reminder_Write, for example 7 for Remind_NextWeek. After a
// download the remind choice is ignored and the reminder is deleted.
OvuUpdateCheckOutcome::ReminderAction OvuUpdateCheckOutcome::AfterNotice(bool automatic, bool downloaded,
                                                                         int remindChoice, int& reminderDays) {
    if (!automatic)
        return Reminder_Keep;
    constexpr int DAYS_TOMORROW = 1, DAYS_NEXT_WEEK = 7;
    if (!downloaded && (remindChoice == Remind_Tomorrow || remindChoice == Remind_NextWeek)) {
        reminderDays = remindChoice == Remind_Tomorrow ? DAYS_TOMORROW : DAYS_NEXT_WEEK;
        return Reminder_Write;
    }
    return Reminder_Delete;
}

} // namespace ovbase
