/*
 * Runs update checks from a release document on disk to the windows they open, and looks at pages,
 * texts, menus and the stored reminder. A manual check returns only after its window is answered,
 * so the helpers arm a timer first and act from inside the event loop; an automatic check returns
 * at once and goes on while events are processed. The automatic check setting and the reminder for
 * "viewer" are shared by the tests, so a test sets up what it depends on before it starts a check.
 */
#include "TestApplication.h"

#include "online/UpdateReminder.h"
#include "ovbase/dialogs/LC_UpdateNoticeDialog.h"
#include "ovbase/dialogs/OvuQtUserInterface.h"
#include "ovbase/dialogs/OvuUpdateCheckProgressDialog.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/online/OvuUpdateNotice.h"
#include "ovbase/online/OvuUpdateNoticePrepareDialog.h"
#include "platform/Crypto.h"
#include "platform/Text.h"
#include "support/LogCapture.h"
#include "support/TestZip.h"
#include "support/basic/NoRoomForThreads.h"
#include "support/basic/Sandbox.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>

namespace ovbase {
namespace {

using namespace testing_support;

// Release information in a file: version 2.0 distributed, 1.5 still offered, 1.0 prohibited, with its pages.
std::wstring ReleaseInformationFile(bool withPages, std::string_view releasePage = "any/release.html") {
    // The release page carries a link to a file outside the archive and a script that would write
    // "ran", which the first test looks for. Without pages the data element is empty, though both
    // page paths are still named.
    const std::string archive =
        withPages ? MakeZip({{"any/release.html", "<html><body><h1>Version 2.0</h1><a href=\"file:///etc/passwd\">x</a>"
                                                  "<script>document.write('ran')</script></body></html>"},
                             {"en/version.htm", "<html><body><p>What is new</p></body></html>"}})
                  : std::string();
    // Base64 text needs no escaping in XML, but `releasePage` is inserted as it stands, so a
    // caller must pass text that is valid there.
    const std::string text = fmt::format(R"(<?xml version="1.0" encoding="UTF-8"?>
<ProductUpdateInfo>
  <Product target_app_id="viewer">
    <DistributeVersion><Version internal_version="2.0" product_version="Two"/></DistributeVersion>
    <AvailableVersion><Version internal_version="1.5"/></AvailableVersion>
    <ProhibitedVersion><Version internal_version="1.0"/></ProhibitedVersion>
    <VersionInfoData><Data>{}</Data>
      <ReleaseInfoPath>{}</ReleaseInfoPath>
      <VersionInfoPath>en/version.htm</VersionInfoPath>
    </VersionInfoData>
    <DownloadUrl>https://example.invalid/en</DownloadUrl>
  </Product>
</ProductUpdateInfo>)",
                                         platform::EncodeBase64(archive), releasePage);
    return WriteFile(Scratch("info.xml"), text).wstring();
}

// Calls `act` with the first shown top-level widget of type T, from the event loop.
template <class T>
void WhenShown(std::function<void(T&)> act) {
    // Unlike WhenModalOpens, this has no deadline: the timer keeps polling until such a window is
    // shown. Whatever `act` captures by reference must live until then.
    auto* timer = new QTimer(&TestApplication());
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* found = dynamic_cast<T*>(widget); found && found->isVisible()) {
                // Stopped before `act`, which may run a nested event loop; another tick there
                // would act on the window a second time.
                timer->stop();
                timer->deleteLater();
                act(*found);
                return;
            }
    });
    timer->start(10);
}

// Finds a button by the start of its caption, so "Do not look" is enough for a longer text. The
// comparison uses the stored caption, including an ampersand that marks a shortcut key. Gives null
// when none matches.
QPushButton* Button(QWidget& window, const QString& text) {
    for (QPushButton* button : window.findChildren<QPushButton*>())
        if (button->text().startsWith(text))
            return button;
    return nullptr;
}

TEST(UpdateNoticeDialog, AManualCheckShowsThePagesWithoutScriptsAndCancelStoresNoReminder) {
    TestApplication();
    const OvuQtUserInterface userInterface;
    OrvaneBaseEnv::SetAutoUpdateCheckEnableState(OrvaneBaseEnv::AutoUpdateCheck_Enabled);
    OvuUpdateNotice notice;
    notice.SetReleaseInformationURI(ReleaseInformationFile(true));
    QString release, title, query;
    // Starts as true so that the expectation below fails if the dialog never appeared and the link
    // was never tried.
    bool outsideLinkOpened = true;
    // Armed before the check, because the call that opens the dialog does not return until the
    // dialog is closed. The results are copied out here, while the dialog and its pages still
    // exist.
    WhenShown<LC_UpdateNoticeDialog>([&](LC_UpdateNoticeDialog& dialog) {
        title = dialog.windowTitle();
        ASSERT_NE(dialog.GetReleasePage(), nullptr);
        ASSERT_NE(dialog.GetVersionInfoPage(), nullptr);
        release = dialog.GetReleasePage()->toPlainText();
        query = dialog.GetReleasePage()->source().query(QUrl::FullyEncoded);
        outsideLinkOpened = dialog.OpenLink(QUrl("file:///etc/passwd"));
        QTest::mouseClick(Button(dialog, "Cancel"), Qt::LeftButton);
    });
    // The second version is the one shown to the user, and it holds characters with a meaning in a
    // query. The space becomes %20, the beta its two UTF-8 bytes %CE%B2, the ampersand %26 and the
    // equals sign %3D, so "x" stays part of the oldVersion value instead of becoming a key.
    EXPECT_TRUE(notice.DoModalPrepareNoticeDialog(L"viewer", L"1.5", L"1.5 \u03B2&x=1", L"Viewer", nullptr));
    EXPECT_EQ(title, "Update Notice - Viewer");
    EXPECT_EQ(query, "newVersion=Two&oldVersion=1.5%20%CE%B2%26x%3D1") << "a version cannot add keys";
    EXPECT_TRUE(release.contains("Version 2.0"));
    EXPECT_FALSE(release.contains("ran")) << "no script may run";
    EXPECT_FALSE(outsideLinkOpened);
    EXPECT_FALSE(update_reminder::Read(L"viewer"));
}

TEST(UpdateNoticeDialog, AProhibitedVersionCanOnlyBeRemindedNextTime) {
    TestApplication();
    OvuUpdateNoticePrepareDialog check;
    // The product version is left empty, so the dialog falls back on the internal one and says
    // 1.0. The new version does have a product version, which is why the text says "Two" and not
    // 2.0.
    check.SetCheckSubject(L"viewer", L"1.0", L"", L"");
    ASSERT_TRUE(check.FetchReleaseInformation(ReleaseInformationFile(false)));
    ASSERT_EQ(check.GetResultCode(), OvuUpdateNoticePrepareDialog::Result_Prohibited);
    LC_UpdateNoticeDialog dialog(check, true, false);
    dialog.show();
    QApplication::processEvents();
    QString text;
    for (QLabel* label : dialog.findChildren<QLabel*>())
        text += label->text();
    EXPECT_TRUE(text.contains("Version Two is available.")) << text.toStdString();
    EXPECT_TRUE(text.contains("You are using version 1.0.")) << text.toStdString();
    std::vector<bool> enabled;
    // Scheduled before the key press, which returns only when the menu has closed again; by then
    // there would be no popup to inspect.
    QTimer::singleShot(50, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions())
            enabled.push_back(action->isEnabled());
        menu->close(); // dismissed: the notice stays
    });
    QTest::keyClick(&dialog, Qt::Key_Escape); // opens the menu rather than closing
    // Only the first of the three entries can be chosen for a prohibited version. An empty list
    // here would mean that the menu never opened.
    EXPECT_EQ(enabled, (std::vector<bool>{true, false, false}));
    EXPECT_TRUE(dialog.isVisible());
}

TEST(UpdateNoticeDialog, APagePathWithDoubledBackslashesStillResolves) {
    TestApplication();
    OvuUpdateNoticePrepareDialog check;
    check.SetCheckSubject(L"viewer", L"1.2", L"", L"");
    check.SetModal(true);
    // The C++ literal stands for two backslashes in the document, while the archive entry is
    // "any/release.html". The path must therefore be brought to single forward slashes before the
    // page is found.
    ASSERT_TRUE(check.FetchReleaseInformation(ReleaseInformationFile(true, "any\\\\release.html")));
    LC_UpdateNoticeDialog dialog(check, false, true);
    dialog.show();
    QApplication::processEvents();
    ASSERT_NE(dialog.GetReleasePage(), nullptr);
    EXPECT_TRUE(dialog.GetReleasePage()->source().toLocalFile().endsWith("/any/release.html"));
    EXPECT_TRUE(dialog.GetReleasePage()->toPlainText().contains("Version 2.0"));
}

TEST(UpdateNoticeDialog, TheFirstAutomaticCheckAsksOnceAndDisableIsKept) {
    TestApplication();
    const OvuQtUserInterface userInterface;
    // Not decided is the state in which an automatic check asks the user before it does anything
    // else.
    OrvaneBaseEnv::SetAutoUpdateCheckEnableState(OrvaneBaseEnv::AutoUpdateCheck_NotDecided);
    OvuUpdateNotice notice;
    notice.SetReleaseInformationURI(ReleaseInformationFile(false));
    int asked = 0;
    WhenModalOpens([&](QWidget& modal) {
        ++asked;
        QTest::mouseClick(Button(modal, "Do not look"), Qt::LeftButton);
    });
    // The answer turns the setting to disabled, so this call starts no check, and the second
    // returns false without a question. Version 1.0 is prohibited, so a check that did run would
    // have a notice to show.
    EXPECT_FALSE(notice.DelayShowUpdateNoticeDialogIfNeed(L"viewer", L"1.0", L"", L"", nullptr));
    EXPECT_FALSE(notice.DelayShowUpdateNoticeDialogIfNeed(L"viewer", L"1.0", L"", L"", nullptr));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(OrvaneBaseEnv::GetAutoUpdateCheckEnableState(), OrvaneBaseEnv::AutoUpdateCheck_Disabled);
}

// Runs a check that `start` begins and notes what it shows, closing each window as it opens: "box: " and the text
// (and " | " and the further text, if any) of a message box, "notice" for the notice. Returns once the check's window
// is gone.
std::vector<QString> Presented(const std::function<void()>& start) {
    std::vector<QString> shown;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        // Hidden windows are skipped, so a window that was answered but not yet destroyed is not
        // noted again on the next tick.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (!widget->isVisible())
                continue;
            if (auto* box = qobject_cast<QMessageBox*>(widget)) {
                // The text is taken before the click, since the box may be gone once its button
                // was pressed.
                shown.push_back("box: " + box->text() +
                                (box->informativeText().isEmpty() ? QString() : " | " + box->informativeText()));
                box->buttons().front()->click();
            } else if (auto* notice = dynamic_cast<LC_UpdateNoticeDialog*>(widget)) {
                shown.push_back("notice");
                // Ends the dialog directly: an Escape key press would open the reminder menu
                // instead of closing it.
                notice->done(QDialog::Rejected); // as if reminded next time
            }
        }
    });
    // Must run before `start`, as a manual check waits inside that call for its windows to be
    // closed.
    watcher.start(10);
    start();
    // Visibility is left out on purpose: a progress window that is hidden but still exists counts
    // as a running check.
    const auto checkWindowOpen = [] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (dynamic_cast<OvuUpdateCheckProgressDialog*>(widget))
                return true;
        return false;
    };
    // An automatic check has only begun when `start` returns, so events are processed here until
    // its window is gone. For a manual check the loop usually has little left to do.
    EXPECT_TRUE(WaitUntil([&] {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        return !checkWindowOpen();
    }));
    // One more pass for events that were still queued when the window went.
    QApplication::processEvents();
    return shown;
}

// What each outcome of an automatic and of a manual check shows, and what it does to the reminder.
TEST(UpdateCheck, EachOutcomeShowsItsMessageOrTheNotice) {
    TestApplication();
    const OvuQtUserInterface userInterface;
    OrvaneBaseEnv::SetAutoUpdateCheckEnableState(OrvaneBaseEnv::AutoUpdateCheck_Enabled);
    const std::wstring document = ReleaseInformationFile(true);
    // Cut off inside a tag, so the document arrives but cannot be parsed. That counts as a server
    // error, which only a manual check reports.
    const std::wstring unreadable = WriteFile(Scratch("broken.xml"), "<ProductUpdateInfo><Product").wstring();
    // A port of the local machine on which no server is expected, so the request fails without
    // leaving the machine. This is the case of no information, as opposed to an unreadable
    // document.
    const std::wstring unreachable = L"http://127.0.0.1:1/Orvane/VersionInfo/Orvane_version_info.xml";
    // An hour ahead, so that a stored reminder stays in force for the whole table.
    const std::int64_t later = std::time(nullptr) + 3600;
    const QString noInformation = "box: The information on updates could not be received.";
    struct Case {
        std::wstring uri, current, remindedOf; // remindedOf: the version a reminder holds back, if any
        bool automatic;
        std::vector<QString> shown;
        // Whether a reminder is still stored after the check, whatever became of the windows.
        bool reminderAfter;
    };
    // In the document 2.0 is the latest, 1.5 is still offered, 1.0 is prohibited and 1.2 is not
    // listed. For 1.2, a reminder of 2.0 silences the automatic check and is kept, also when a
    // manual check shows the notice. A reminder of 1.9 is about another version than the one now
    // distributed, so it is deleted and the notice shown. The prohibited 1.0 gets its notice even
    // with a reminder of 2.0, which is deleted too.
    const Case cases[] = {
        {unreachable, L"1.2", L"", true, {noInformation}, false},
        {unreachable, L"1.2", L"2.0", true, {}, true},
        {unreachable, L"1.2", L"", false, {noInformation}, false},
        {unreadable, L"1.2", L"", true, {}, false},
        {unreadable, L"1.2", L"", false, {"box: The update server reported an error."}, false},
        {document, L"2.0", L"", true, {}, false},
        {document, L"2.0", L"", false, {"box: You are using the latest version (2.0). | Version information: "}, false},
        {document, L"1.5", L"", true, {}, false},
        {document, L"1.5", L"", false, {"notice"}, false},
        {document, L"1.2", L"2.0", true, {}, true},
        {document, L"1.2", L"2.0", false, {"notice"}, true},
        {document, L"1.2", L"", true, {"notice"}, false},
        {document, L"1.2", L"1.9", true, {"notice"}, false},
        {document, L"1.0", L"2.0", true, {"notice"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} {} {}", platform::ToUtf8(c.uri), platform::ToUtf8(c.current),
                                 c.automatic ? "automatic" : "manual"));
        // The reminder is stored outside the notice and would otherwise carry over from the row
        // before.
        update_reminder::Delete(L"viewer");
        if (!c.remindedOf.empty()) {
            ASSERT_TRUE(update_reminder::Write(L"viewer", {c.remindedOf, later}));
        }
        OvuUpdateNotice notice;
        notice.SetReleaseInformationURI(c.uri);
        std::vector<QString> shown = Presented([&] {
            if (c.automatic) {
                // True means that the check was started, not that it showed something: rows that
                // expect no window expect true as well.
                EXPECT_TRUE(notice.DelayShowUpdateNoticeDialogIfNeed(L"viewer", c.current, L"", L"", nullptr));
            } else {
                EXPECT_TRUE(notice.DoModalPrepareNoticeDialog(L"viewer", c.current, L"", L"", nullptr));
            }
        });
        // The footer names the unpacked page, whose folder differs from run to run.
        for (QString& text : shown)
            if (const qsizetype at = text.indexOf("Version information: "); at >= 0)
                text.truncate(at + qsizetype(std::strlen("Version information: ")));
        // Compares the order and the number of windows too, so a second message or an additional
        // notice fails the row.
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(update_reminder::Read(L"viewer").has_value(), c.reminderAfter);
    }
    // Leaves no reminder behind for the tests that follow.
    update_reminder::Delete(L"viewer");
}

// A check whose worker cannot start throws nothing into the host's event loop: it is logged, and a manual check says
// that no information could be received.
TEST(UpdateCheck, AWorkerThatCannotStartIsLoggedAndTellsOfNoInformation) {
    // In this style the child process runs the test program anew up to the statement, instead of
    // going on from a fork of a process that may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const NoStacksKeptInChildren noStacksKept;
    // The child does all the work, so the lack of room for threads does not reach the other tests.
    // It reports by exit code: 3 for a wrong message, 4 for a missing log entry, 0 for success or
    // where threads cannot be held back. The log is captured only after the first check, so just
    // the second one can supply the entry. _Exit ends the child without running destructors.
    EXPECT_EXIT(
        {
            TestApplication();
            const OvuQtUserInterface userInterface;
            OrvaneBaseEnv::SetAutoUpdateCheckEnableState(OrvaneBaseEnv::AutoUpdateCheck_Enabled);
            OvuUpdateNotice notice;
            // One check while threads still start, so that the windows' own set-up is done.
            notice.SetReleaseInformationURI(WriteFile(Scratch("broken.xml"), "<ProductUpdateInfo>").wstring());
            Presented([&] { notice.DoModalPrepareNoticeDialog(L"viewer", L"1.2", L"", L"", nullptr); });
            notice.SetReleaseInformationURI(ReleaseInformationFile(false));
            if (!LeaveNoRoomForAThread())
                std::_Exit(0); // nothing to show under a sanitizer
            const LogCapture log;
            const std::vector<QString> shown =
                Presented([&] { notice.DoModalPrepareNoticeDialog(L"viewer", L"1.2", L"", L"", nullptr); });
            const std::vector<QString> expected{"box: The information on updates could not be received."};
            std::_Exit(shown != expected ? 3 : !log.Contains("cannot start") ? 4 : 0);
        },
        testing::ExitedWithCode(0), "");
}

TEST(UpdateCheck, NothingElseStartsWhileTheAutomaticCheckRuns) {
    TestApplication();
    const OvuQtUserInterface userInterface;
    OrvaneBaseEnv::SetAutoUpdateCheckEnableState(OrvaneBaseEnv::AutoUpdateCheck_Enabled);
    OvuUpdateNotice notice;
    notice.SetReleaseInformationURI(ReleaseInformationFile(false));
    int questions = 0;
    const std::vector<QString> shown = Presented([&] {
        // Version 2.0 is the distributed one, so this check ends without a window, and whatever is
        // noted must come from the calls below. A failed ASSERT leaves only this lambda; Presented
        // then carries on.
        ASSERT_TRUE(notice.DelayShowUpdateNoticeDialogIfNeed(L"viewer", L"2.0", L"", L"", nullptr));
        // Neither another automatic check nor a manual one, and no question for either.
        OrvaneBaseEnv::SetAutoUpdateCheckEnableState(OrvaneBaseEnv::AutoUpdateCheck_NotDecided);
        // The undecided setting would normally bring up the question, which this would count and
        // close. The limit is short because no dialog is expected.
        WhenModalOpens(
            [&](QWidget& modal) {
                ++questions;
                modal.close();
            },
            200);
        // Version 1.0 is prohibited and would bring up a notice, so a check wrongly started here
        // would show in the list as well as in the return value.
        EXPECT_FALSE(notice.DelayShowUpdateNoticeDialogIfNeed(L"viewer", L"1.0", L"", L"", nullptr));
        EXPECT_FALSE(notice.DoModalPrepareNoticeDialog(L"viewer", L"1.0", L"", L"", nullptr));
        // Set back before events are processed again, so that the running check ends under the
        // setting it began with.
        OrvaneBaseEnv::SetAutoUpdateCheckEnableState(OrvaneBaseEnv::AutoUpdateCheck_Enabled);
    });
    EXPECT_EQ(questions, 0);
    EXPECT_TRUE(shown.empty()) << "the running check was about 2.0, the distributed version";
}

// The notice owns the check that its progress window works on, so the window goes with it.
TEST(UpdateCheck, ANoticeThatGoesAwayEndsItsRunningCheck) {
    TestApplication();
    const OvuQtUserInterface userInterface;
    OrvaneBaseEnv::SetAutoUpdateCheckEnableState(OrvaneBaseEnv::AutoUpdateCheck_Enabled);
    // Held by pointer so that the test can end its life while the check is still running.
    auto notice = std::make_unique<OvuUpdateNotice>();
    notice->SetReleaseInformationURI(ReleaseInformationFile(false));
    ASSERT_TRUE(notice->DelayShowUpdateNoticeDialogIfNeed(L"viewer", L"2.0", L"", L"", nullptr));
    // No events were processed since the start, so the check cannot have finished by itself.
    notice.reset();
    // Longer than one polling interval, so a progress window left behind would get to poll the
    // check that was destroyed with the notice.
    QTest::qWait(OvuUpdateCheckProgressDialog::POLL_INTERVAL_MS + 200);
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_EQ(dynamic_cast<OvuUpdateCheckProgressDialog*>(window), nullptr);
}

TEST(UpdateCheck, TheLatestVersionLinksItsVersionPageAndKeepsItForTheBrowser) {
    TestApplication();
    const OvuQtUserInterface userInterface;
    OrvaneBaseEnv::SetAutoUpdateCheckEnableState(OrvaneBaseEnv::AutoUpdateCheck_Enabled);
    QTextBrowser browser; // stands in for the system's browser
    // Sends file links to the browser above in place of the system's, so the test can read back
    // which page was asked for.
    QDesktopServices::setUrlHandler("file", &browser, "setSource");
    OvuUpdateNotice notice;
    notice.SetReleaseInformationURI(ReleaseInformationFile(true));
    QString link;
    WhenShown<QMessageBox>([&](QMessageBox& box) {
        for (QLabel* label : box.findChildren<QLabel*>()) {
            const qsizetype at = label->text().indexOf("href=\"");
            if (at < 0)
                continue;
            // The offset 6 is the length of the text from "href" to its opening quote, and section
            // keeps what comes before the closing quote. What remains is the bare address of the
            // page.
            link = label->text().mid(at + 6).section('"', 0, 0);
            // Stands for the user's click on the link; the box stays open until its button is
            // pressed below.
            emit label->linkActivated(link);
        }
        box.buttons().front()->click();
    });
    EXPECT_TRUE(notice.DoModalPrepareNoticeDialog(L"viewer", L"2.0", L"", L"", nullptr));
    // Comes before the assertion, which may leave the test early: the handler must not outlast the
    // local browser it points to.
    QDesktopServices::unsetUrlHandler("file");
    ASSERT_FALSE(link.isEmpty());
    EXPECT_TRUE(QUrl(link).toLocalFile().endsWith("en/version.htm"));
    EXPECT_EQ(browser.source(), QUrl(link));
    // Looked up after the check has returned, so the unpacked page must outlive the message box
    // that linked to it.
    EXPECT_TRUE(QFileInfo::exists(QUrl(link).toLocalFile())) << "the browser may still read the page";
}

} // namespace
} // namespace ovbase
