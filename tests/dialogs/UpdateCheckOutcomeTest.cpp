/*
 * Checks, as tables of plain values, the two decisions around an update check: which presentation
 * a result code leads to, and what becomes of the reminder once the notice is answered. The first
 * feeds each row to Decide twice, as an automatic and as a manual check. The second feeds answers
 * to AfterNotice, which also reports a number of days.
 */
#include "ovbase/dialogs/OvuUpdateCheckOutcome.h"
#include "ovbase/online/OvuUpdateNoticePrepareDialog.h"

#include <gtest/gtest.h>

namespace ovbase {
namespace {

using Outcome = OvuUpdateCheckOutcome;
using Check = OvuUpdateNoticePrepareDialog;

TEST(UpdateCheckOutcome, EachResultCodeLeadsToItsPresentationInBothKindsOfCheck) {
    struct Case {
        int result;
        bool reminderInForce;
        Outcome::Presentation automatic, manual;
        // Only an automatic check may ask for this, and only for a prohibited version or a
        // reminder of another version; the manual half is expected to be false in each row.
        bool deleteFirstWhenAutomatic;
    };
    // The first two rows share a result code: without a reminder an automatic check warns, with
    // one in force it stays silent, while a manual check warns either way.
    const Case cases[] = {
        {Check::Result_NoInformation, false, Outcome::Present_WarningNoInformation,
         Outcome::Present_WarningNoInformation, false},
        {Check::Result_NoInformation, true, Outcome::Present_Nothing, Outcome::Present_WarningNoInformation, false},
        {Check::Result_ServerError, false, Outcome::Present_Nothing, Outcome::Present_WarningServerError, false},
        {Check::Result_NoProduct, false, Outcome::Present_Nothing, Outcome::Present_UsingLatest, false},
        {Check::Result_Distributed, false, Outcome::Present_Nothing, Outcome::Present_UsingLatest, false},
        {Check::Result_Available, false, Outcome::Present_Nothing, Outcome::Present_Notice, false},
        {Check::Result_RemindedSame, true, Outcome::Present_Nothing, Outcome::Present_Notice, false},
        {Check::Result_NewerDistributed, false, Outcome::Present_Notice, Outcome::Present_Notice, false},
        {Check::Result_Prohibited, false, Outcome::Present_Notice, Outcome::Present_Notice, true},
        {Check::Result_RemindedOther, false, Outcome::Present_Notice, Outcome::Present_Notice, true},
    };
    for (const Case& c : cases) {
        const Outcome automatic = Outcome::Decide(c.result, true, c.reminderInForce);
        const Outcome manual = Outcome::Decide(c.result, false, c.reminderInForce);
        EXPECT_EQ(automatic.presentation, c.automatic) << c.result;
        EXPECT_EQ(automatic.deleteReminderFirst, c.deleteFirstWhenAutomatic) << c.result;
        EXPECT_EQ(manual.presentation, c.manual) << c.result;
        EXPECT_FALSE(manual.deleteReminderFirst) << "a manual check never touches the reminder";
    }
}

TEST(UpdateCheckOutcome, OnlyALaterReminderAfterAnAutomaticNoticeIsStored) {
    struct Case {
        bool automatic, downloaded;
        int choice;
        Outcome::ReminderAction expected;
        int days;
    };
    const Case cases[] = {
        {true, false, Outcome::Remind_Tomorrow, Outcome::Reminder_Write, 1},
        {true, false, Outcome::Remind_NextWeek, Outcome::Reminder_Write, 7},
        {true, false, Outcome::Remind_NextTime, Outcome::Reminder_Delete, 0},
        {true, true, Outcome::Remind_NextWeek, Outcome::Reminder_Delete, 0},
        {false, false, Outcome::Remind_NextWeek, Outcome::Reminder_Keep, 0},
    };
    for (const Case& c : cases) {
        // Compared in each row, so an answer that is not stored must leave zero here: next week
        // gives 7 when nothing was downloaded, but a deleted reminder and 0 after a download.
        int days = 0;
        EXPECT_EQ(Outcome::AfterNotice(c.automatic, c.downloaded, c.choice, days), c.expected) << c.choice;
        EXPECT_EQ(days, c.days);
    }
}

} // namespace
} // namespace ovbase
