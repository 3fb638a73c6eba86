/*
 * Drives the commit log viewer against a real Subversion repository. The fixture builds the
 * repository with command line tools, opens a project whose UUID names a folder in it, and
 * registers a connector with the shared data manager, which outlives the single test. The tests
 * then read the revision column of the list after clicks on buttons, header sections and a context
 * menu, and compare it with descending runs of numbers. A last test needs no repository and checks
 * the comparison behind the sorting directly.
 */
#include "TestApplication.h"

#include "ovbase/datafolder/OvuDataFolder.h"
#include "ovbase/dialogs/OvuQtUserInterface.h"
#include "ovbase/dialogs/OvuSharedDataLogViewerDialog.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/shared/OvuSvnConnector.h"
#include "platform/File.h"
#include "platform/Process.h"
#include "support/basic/Sandbox.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace ovbase {
namespace {

using Manager = OvuSharedDataManager;
using testing_support::ClickHeaderSection;
using testing_support::Scratch;
using testing_support::TestApplication;

// Used twice by the fixture: as the folder name in the repository and as the UUID in
// ProjectInfo.xml. Both have to agree, or the opened project would not belong to the folder that
// has the commits.
constexpr const wchar_t* PROJECT = L"6f0c3c1e-5d7a-4a7e-9d53-2a8e2b1f0c11";
// Two full pages of fifty and a last one of twenty. The tests write the resulting limits (120, 71,
// 70, 21) as plain numbers, so they change together with this value.
constexpr int COMMITS = 120;

// Returns void because ASSERT_TRUE needs it. A failed assertion leaves only this function: the
// test counts as failed, but the caller goes on with its next statement.
void RunTool(std::vector<std::string> arguments) {
    // With the locale of the library's own Subversion calls, whatever the caller's is.
    const auto result = platform::RunCommand(
        {.arguments = std::move(arguments), .environment = {{"LC_ALL", "C.UTF-8"}, {"LANGUAGE", std::nullopt}}});
    ASSERT_TRUE(result && result->exitCode == 0) << (result ? result->errors : "not started");
}

// A repository whose box folder has 120 commits, revisions 1 to 120, and a project that shares into it.
class CommitLogViewer : public testing::Test {
protected:
    // The steps depend on each other: the repository has to exist before svnmucc can commit into
    // it, and the project info is on disk before the session is changed to that folder.
    void SetUp() override {
        const platform::SystemPath repository = Scratch("repo");
        RunTool({"svnadmin", "create", repository.string()});
        url = "file://" + repository.string();
        const std::string box = url + "/" + OrvaneBaseEnv::ConvertStringUCS2IntoUTF8(PROJECT) + "/box";
        const platform::SystemPath record = testing_support::WriteFile(Scratch("record.json"), "{}");
        // Cutting the box path at its last slash gives the project folder, which has to be made
        // first. Both mkdir actions go into one commit, so together they are revision 1 and the
        // loop can begin at 2.
        RunTool({"svnmucc", "-m", "commit 1", "mkdir", box.substr(0, box.rfind('/')), "mkdir", box});
        // One svnmucc run is one commit, which keeps the number in the message equal to the
        // revision. Revision 2 adds the element, the later ones put the same file again.
        for (int revision = 2; revision <= COMMITS; ++revision)
            RunTool({"svnmucc", "-m", "commit " + std::to_string(revision), "put", record.string(), box + "/element"});
        const std::wstring folder = Scratch("site").wstring();
        testing_support::WriteFile(folder + L"/Revision/ProjectInfo.xml",
                                   "<orvane_project_info><env><project_uuid>" +
                                       OrvaneBaseEnv::ConvertStringUCS2IntoUTF8(PROJECT) +
                                       "</project_uuid></env></orvane_project_info>");
        ASSERT_TRUE(dataFolder.ChangeSession(folder));
        // The fixture keeps ownership; the manager is handed a bare pointer that is valid as long
        // as this member is.
        connector = std::make_unique<OvuSvnConnector>(L"svn", OrvaneBaseEnv::ConvertStringUTF8IntoUCS2(url),
                                                      Scratch("wc").wstring());
        Manager::GetInstance().RegisterDatasourceConnector(connector.get());
    }
    // Runs before the fixture's members are destroyed, so the manager's pointer is replaced while
    // the connector still exists. The manager is a singleton and would otherwise carry the old
    // pointer into the next test.
    void TearDown() override { Manager::GetInstance().RegisterDatasourceConnector(nullptr); }

    std::string url;
    OvuDataFolder dataFolder;
    // Built from dataFolder, so it has to be declared after it: members are initialised in the
    // order of their declaration.
    OvmFiles files{dataFolder};
    std::unique_ptr<OvuSvnConnector> connector;
};

// Reads column 0 from the top row down, so the result shows both which revisions are loaded and
// how they are sorted. A text that is no number would come out as 0.
std::vector<int> Revisions(QTreeWidget& list) {
    std::vector<int> revisions;
    for (int row = 0; row < list.topLevelItemCount(); ++row)
        revisions.push_back(list.topLevelItem(row)->text(0).toInt());
    return revisions;
}

// Both ends are included: Descending(120, 71) has 50 entries. It is empty when from is less than
// to.
std::vector<int> Descending(int from, int to) {
    std::vector<int> revisions;
    for (int revision = from; revision >= to; --revision)
        revisions.push_back(revision);
    return revisions;
}

// Records what the diff hook was handed.
struct DiffHooks : Manager::CommitLogViewerOptionalFuncsBase {
    bool enabled = true;
    // Points to a counter of the test, since the dialog takes over the hooks object. It has to be
    // set before a diff is triggered, because the hook dereferences it unchecked.
    int* calls = nullptr;
    bool IsSupportProjectDataTypeDiff() override { return true; }
    bool IsEnableProjectDataTypeDiff() override { return enabled; }
    void DoOperateProjectDataTypeDiff(Manager::DiffResult, const std::vector<Manager::ElementDiffInfo>&) override {
        ++*calls;
    }
};

TEST_F(CommitLogViewer, PagesARealRepositoryFiftyAtATimeThroughTheManager) {
    TestApplication();
    // Not used by name, but needed: while it lives it is the installed user interface, through
    // which the manager's call can reach a Qt dialog.
    const OvuQtUserInterface userInterface;
    std::vector<std::vector<int>> pages;
    // Registered before the call that opens the dialog, because that call does not return until
    // the dialog is closed. The handler therefore does all the clicking and closes the dialog
    // itself; the results are checked afterwards.
    testing_support::WhenModalOpens([&](QWidget& modal) {
        auto& dialog = dynamic_cast<OvuSharedDataLogViewerDialog&>(modal);
        QPushButton* next = nullptr;
        QPushButton* close = nullptr;
        // A button that is not labelled Next is taken for the closing one, so a further push
        // button in the dialog would make this choice ambiguous.
        for (QPushButton* button : modal.findChildren<QPushButton*>())
            (button->text() == "Next" ? next : close) = button;
        pages.push_back(Revisions(dialog.GetLogList()));
        QTest::mouseClick(next, Qt::LeftButton);
        pages.push_back(Revisions(dialog.GetLogList()));
        QTest::mouseClick(next, Qt::LeftButton);
        pages.push_back(Revisions(dialog.GetLogList()));
        QTest::mouseClick(next, Qt::LeftButton); // nothing is left: the list stays
        pages.push_back(Revisions(dialog.GetLogList()));
        QTest::mouseClick(close, Qt::LeftButton);
    });
    Manager::GetInstance().DoModalProjectDataTypeCommitLogDialog(&files, Manager::Box, nullptr);
    // Fatal, because the lines below index the vector; it would be empty if the dialog had never
    // opened.
    ASSERT_EQ(pages.size(), 4u);
    // Next appends to the list instead of replacing it: 50 rows, then 100, then all 120, and a
    // further click changes nothing.
    EXPECT_EQ(pages[0], Descending(120, 71));
    EXPECT_EQ(pages[1], Descending(120, 21));
    EXPECT_EQ(pages[2], Descending(120, 1));
    EXPECT_EQ(pages[3], Descending(120, 1));
}

TEST_F(CommitLogViewer, SortsByClickedColumnsAndComparesTwoSelectedEntries) {
    TestApplication();
    OvuSharedDataLogViewerDialog dialog;
    dialog.SetViewerModeAsProjectDataType(&files, Manager::Box);
    int diffs = 0;
    auto hooks = std::make_unique<DiffHooks>();
    hooks->calls = &diffs;
    // Taken before the pointer is moved. Moving a unique_ptr leaves the object where it is, so the
    // test can still switch the hooks after the dialog owns them.
    DiffHooks& hookState = *hooks;
    dialog.SetOptionalFuncs(std::move(hooks));
    EXPECT_EQ(dialog.DoModeless(), 1);
    QTreeWidget& list = dialog.GetLogList();
    // The first page ends at revision 71, so the next one has to begin at 70.
    EXPECT_EQ(dialog.GetNextRevision(), 70);
    QHeaderView* header = list.header();
    const auto clickHeader = [&](int column) { ClickHeaderSection(*header, column); };
    clickHeader(0); // first ascending
    const std::vector<int> newestFirst = Descending(120, 71);
    EXPECT_EQ(Revisions(list), (std::vector<int>(newestFirst.rbegin(), newestFirst.rend())));
    clickHeader(0);
    EXPECT_EQ(Revisions(list), Descending(120, 71));
    clickHeader(3); // comments by code unit: "commit 100" < ... < "commit 120" < "commit 71" < ... < "commit 99"
    // Only the fifty loaded rows take part. With all 120 loaded, "commit 1" would come first
    // instead.
    EXPECT_EQ(Revisions(list).front(), 100);
    EXPECT_EQ(Revisions(list).back(), 99);

    // Two rows compared: the menu offers the diff, greyed while the hooks do not enable it.
    list.clearSelection();
    // In the order by comment, rows 0 to 20 are revisions 100 to 120 and row 21 is 71, so these
    // two rows are revisions 103 and 80.
    list.topLevelItem(3)->setSelected(true);
    list.topLevelItem(30)->setSelected(true);
    for (const bool enabled : {false, true}) {
        hookState.enabled = enabled;
        bool offered = false, enabledInMenu = false;
        // Armed before the event is sent, because the open menu is expected to hold sendEvent in
        // an event loop of its own. The timer fires in that loop, looks at the menu and closes it,
        // which lets sendEvent return.
        QTimer::singleShot(50, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                offered = menu->actions().size() == 1;
                enabledInMenu = offered && menu->actions().front()->isEnabled();
                if (enabled)
                    menu->actions().front()->trigger();
                menu->close();
            }
        });
        // Aimed at one of the two selected rows, in viewport coordinates, since the viewport is
        // the widget that gets the event. The global position goes with it.
        const QPoint at = list.visualItemRect(list.topLevelItem(3)).center();
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, list.viewport()->mapToGlobal(at));
        QApplication::sendEvent(list.viewport(), &request);
        EXPECT_TRUE(offered);
        EXPECT_EQ(enabledInMenu, enabled);
    }
    // Two menus were opened, but only the pass with the hooks enabled triggers the action.
    EXPECT_EQ(diffs, 1);
    dialog.reject();
}

// Restoring a minimised window is not a new window: the pages loaded so far stay.
TEST_F(CommitLogViewer, AModelessViewerKeepsItsPagesWhenRestoredAndStartsAgainWhenReopened) {
    TestApplication();
    OvuSharedDataLogViewerDialog dialog;
    dialog.SetViewerModeAsProjectDataType(&files, Manager::Box);
    dialog.DoModeless();
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
        if (button->text() == "Next")
            QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(Revisions(dialog.GetLogList()), Descending(120, 21));
    dialog.setWindowState(Qt::WindowMinimized);
    // Gives the window events time to arrive; without the wait the state could change back before
    // the dialog had handled being minimised.
    QTest::qWait(50);
    dialog.setWindowState(Qt::WindowNoState);
    QTest::qWait(50);
    EXPECT_EQ(Revisions(dialog.GetLogList()), Descending(120, 21));
    // Sorted ascending when it closes: the new window shows no arrow, and its first click sorts ascending again.
    QHeaderView& header = *dialog.GetLogList().header();
    ClickHeaderSection(header, 0);
    ASSERT_EQ(Revisions(dialog.GetLogList()).front(), 21);
    dialog.reject();
    dialog.DoModeless();
    // Back to the first page in its original order: neither the second page nor the ascending sort
    // is carried over.
    EXPECT_EQ(Revisions(dialog.GetLogList()), Descending(120, 71));
    EXPECT_FALSE(header.isSortIndicatorShown());
    ClickHeaderSection(header, 0);
    EXPECT_EQ(Revisions(dialog.GetLogList()).front(), 71);
    EXPECT_TRUE(header.isSortIndicatorShown());
    EXPECT_EQ(header.sortIndicatorOrder(), Qt::AscendingOrder);
    dialog.reject();
}

TEST(CommitLogViewerOrder, ComparesTextsByUtf16CodeUnitsAndTimesBySeconds) {
    using Log = Manager::CommitLog;
    struct Case {
        Log a, b;
        int column, expected;
    };
    // A positive result puts a after b in a descending list, so revision 1 against 2 gives 1. The
    // authors in that first case would give the opposite answer, which shows that the column alone
    // decides. Column 7 does not exist and compares as equal.
    const Case cases[] = {
        {{1, L"b", 0, L""}, {2, L"a", 0, L""}, 0, 1},
        {{1, L"ab", 0, L""}, {1, L"a", 0, L""}, 1, -1},             // a prefix is smaller
        {{1, L"", 0, L"\U0001F600"}, {1, L"", 0, L"\uFFFF"}, 3, 1}, // a surrogate pair sorts below U+FFFF
        {{1, L"", 10, L""}, {1, L"", 10, L""}, 2, 0},
        {{1, L"", 9, L""}, {1, L"", 10, L""}, 2, 1},
        {{1, L"", 0, L""}, {2, L"", 0, L""}, 7, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OvuSharedDataLogViewerDialog::CompareDescending(c.a, c.b, c.column), c.expected) << c.column;
}

} // namespace
} // namespace ovbase
