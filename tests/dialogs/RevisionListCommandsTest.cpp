/*
 * Drives the revision dialog with real Qt events and checks the rows, menus and message boxes a
 * user would meet. The fixture saves a five-revision history, opens revision 3 and shows a
 * HostDialog, which records the commands that reach it; the expected rows rest on that history.
 * RunContextMenu takes a MenuSession with the entry to pick and the answers to give, and fills in
 * what the menu offered and the boxes said. A timer plays the user, so it has to be running before
 * the event that opens a menu is sent. The old-type project tests do without the fixture and build
 * their own folder.
 */
#include "TestApplication.h"

#include "datafolder/RevisionFixture.h"
#include "ovbase/dialogs/OvuOpenProjectRevisionDialog.h"
#include "ovbase/dialogs/OvuQtUserInterface.h"
#include "ovbase/model/OvmFiles.h"

#include <QContextMenuEvent>
#include <QFileSystemModel>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <deque>

namespace ovbase {
namespace {

using testing_support::TestApplication;

/// A host that switches on the three commands and notes what they were asked for.
class HostDialog : public OvuOpenProjectRevisionDialog {
public:
    // The manager is held by reference and must outlive the dialog; the folder is copied.
    HostDialog(OvuProjectRevisionManagerBase& manager, const std::wstring& folder)
        : m_manager(manager), m_folder(folder) {}

    bool IsEnableEditRevisionCommentMenu() override { return true; }
    bool IsEnableDeleteRevisionMenu() override { return true; }
    bool IsEnableShowRevisionPropertyMenu() override { return true; }
    // The request is noted before the change is tried, so it is recorded even if the manager
    // refuses. Nothing here touches the list: the new comment appears in a row only after a
    // reload.
    bool DoEditSelectRevisionComment(OvuProjectRevision* revision) override {
        edited.push_back(revision->GetRevisionNumber());
        return m_manager.ChangeProjectRevisionComment(m_folder, revision->GetRevisionNumber(), L"checked on site");
    }
    void DoShowSelectRevisionProperty(OvuProjectRevision* revision) override {
        shown.push_back(revision->GetRevisionNumber());
    }

    std::vector<int> edited, shown;

private:
    OvuProjectRevisionManagerBase& m_manager;
    std::wstring m_folder;
};

/// What a user does once the context menu is open: the entry to pick (none closes the menu) and the button for each
/// message box in turn. Notes what the menu offered and what the boxes said.
struct MenuSession {
    // Compared with the full text of each action, so a text that matches none closes the menu as
    // an empty one does.
    QString pick;
    // Used up from the front; once it is empty, further boxes are answered with Ok.
    std::deque<QMessageBox::StandardButton> answers;
    std::vector<std::pair<QString, bool>> entries; ///< text and whether enabled
    // In global coordinates, as taken from the menu's own position.
    QPoint menuAt;
    std::vector<QString> messages;
};

// Opens the revision list's context menu, by the mouse over `row` or, without one, from the keyboard, and plays the
// session while it is open.
void RunContextMenu(QTreeWidget& list, const QTreeWidgetItem* row, MenuSession& session) {
    QTimer driver;
    bool menuSeen = false;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            // The menu can still be the active popup on later ticks, before the click arrives.
            // Without this flag its entries would be noted twice and the click sent again.
            if (menuSeen)
                return;
            menuSeen = true;
            session.menuAt = menu->pos();
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions()) {
                if (action->isSeparator())
                    continue;
                session.entries.emplace_back(action->text(), action->isEnabled());
                if (action->text() == session.pick)
                    chosen = action;
            }
            // A disabled entry is never clicked; the menu is closed instead, so a test can pick
            // one and check that nothing ran.
            if (!chosen || !chosen->isEnabled()) {
                menu->close();
                return;
            }
            // Clicked from a timer of its own, so that this one goes on to answer what the command asks.
            QTimer::singleShot(0, menu, [menu, chosen] {
                // The menu is also the context object of this single shot, so the click is dropped
                // if the menu is destroyed first.
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
            });
        } else if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            session.messages.push_back(box->text());
            const QMessageBox::StandardButton answer =
                session.answers.empty() ? QMessageBox::Ok : session.answers.front();
            if (!session.answers.empty())
                session.answers.pop_front();
            // An answer for which the box has no button closes the box, so that it does not stay
            // open and hold up the test.
            if (QAbstractButton* button = box->button(answer))
                button->click();
            else
                box->close();
        }
    });
    // Started before the event is sent: if the menu runs its own event loop inside sendEvent,
    // nothing after that call happens until the timer has closed the menu.
    driver.start(10);
    if (row) {
        // visualItemRect gives viewport coordinates, so the event goes to the viewport and not to
        // the list. No mouse press comes before it, which could have changed the selection the
        // test made.
        const QPoint at = list.visualItemRect(row).center();
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, list.viewport()->mapToGlobal(at));
        QApplication::sendEvent(list.viewport(), &request);
    } else {
        // The point (-1, -1) lies on no row, so the dialog has to find the menu's place from the
        // row that has the focus.
        QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(-1, -1), QPoint(-1, -1));
        QApplication::sendEvent(list.viewport(), &request);
    }
    // Messages come after the menu has closed, from the command it ran.
    QTest::qWait(50);
}

// Revision numbers from column 0, top row first, so comparisons check the sort order as well as
// the content.
std::vector<int> ListedRows(QTreeWidget& list) {
    std::vector<int> numbers;
    for (int row = 0; row < list.topLevelItemCount(); ++row)
        numbers.push_back(list.topLevelItem(row)->text(0).toInt());
    return numbers;
}

// Gives null for a revision that is not listed, such as 4 once it is deleted. The tree owns the
// item and a reload may replace it, so look the row up again after a command.
QTreeWidgetItem* Row(QTreeWidget& list, int revision) {
    for (int row = 0; row < list.topLevelItemCount(); ++row)
        if (list.topLevelItem(row)->text(0).toInt() == revision)
            return list.topLevelItem(row);
    return nullptr;
}

// Replaces the selection and leaves the last revision given as the current row: {4, 2} selects
// both and makes 2 current. A failed assertion leaves only this helper, not the test that called
// it.
void Select(QTreeWidget& list, const std::vector<int>& revisions) {
    list.clearSelection();
    for (const int revision : revisions) {
        QTreeWidgetItem* row = Row(list, revision);
        ASSERT_NE(row, nullptr) << revision;
        row->setSelected(true);
        // NoUpdate moves the focus without touching the selection; a plain setCurrentItem could
        // drop the rows selected so far.
        list.setCurrentItem(row, 0, QItemSelectionModel::NoUpdate);
    }
}

// Widgets need the application first.
struct WithApplication {
    // As the first base of the fixture this runs before RevisionFixture and before the dialog
    // member, and no QWidget can be constructed without an application.
    WithApplication() { TestApplication(); }
};

/// The session holds the history 1 <- 2 <- 3, 2 <- 4, 1 <- 5, saved by the store itself; revision 3 is open.
class RevisionListCommands : private WithApplication, public RevisionFixture {
protected:
    void SetUp() override {
        RevisionFixture::SetUp();
        // Each pair is the revision to open and the comment to save on top of it; 0 opens nothing,
        // which makes the first one the root. {2, valves} opens 2 and saves 3 below it, then {2,
        // flanges} opens 2 again, so 4 becomes a sibling of 3.
        for (const auto& [open, comment] : std::vector<std::pair<int, std::wstring>>{
                 {0, L"walls"}, {1, L"pipes"}, {2, L"valves"}, {2, L"flanges"}, {1, L"roof"}}) {
            if (open > 0) {
                ASSERT_TRUE(manager.OpenProjectRevision(project, open));
            }
            ASSERT_GT(manager.SaveProjectRevision(comment, controller), 0);
        }
        ASSERT_TRUE(manager.OpenProjectRevision(project, 3));
        // Maps each revision to its parent, with 0 for the root.
        ASSERT_EQ(Listed(), (std::map<int, int>{{1, 0}, {2, 1}, {3, 2}, {4, 2}, {5, 1}}));
        dialog.SetRevisionManager(&manager);
        dialog.SetDataFolder(&folder);
        dialog.SetProjectFolder(project);
        dialog.show();
        // Lets the pending show and layout events run, since the tests use row rectangles and
        // visibility straight away.
        QApplication::processEvents();
    }

    // Constructed with the fixture, before SetUp runs, so project must have its value by then: the
    // dialog keeps a copy.
    HostDialog dialog{manager, project};
};

TEST_F(RevisionListCommands, DeleteAsksFirstAndExplainsWhatItCouldNotDelete) {
    QTreeWidget& list = dialog.GetRevisionList();
    ASSERT_EQ(ListedRows(list), (std::vector<int>{5, 4, 3, 2, 1}));
    ASSERT_EQ(list.selectedItems().size(), 1);
    EXPECT_EQ(list.selectedItems().front()->text(0), "3") << "the open revision is selected at first";
    EXPECT_TRUE(list.selectedItems().front()->font(0).bold());

    struct Step {
        std::vector<int> selected;
        std::deque<QMessageBox::StandardButton> answers;
        std::vector<QString> messages;
        std::vector<int> listedAfter;
    };
    const QString confirm = "Delete the selected revisions? This cannot be undone.";
    // Selecting everything is refused without the question being asked. For {3, 5} the question
    // gets Yes, 5 goes, and the open revision 3 stays and is named in a second box, which takes
    // the default Ok.
    const Step steps[] = {
        {{5, 4, 3, 2, 1},
         {},
         {"At least one revision must remain; not all revisions can be deleted."},
         {5, 4, 3, 2, 1}},
        {{4}, {QMessageBox::No}, {confirm}, {5, 4, 3, 2, 1}},
        {{4}, {QMessageBox::Yes}, {confirm}, {5, 3, 2, 1}},
        {{3, 5}, {QMessageBox::Yes}, {confirm, "These revisions are open and were not deleted: 3\n"}, {3, 2, 1}},
    };
    // The steps share one list and one store, so their order matters: each starts from the rows
    // the step before it left.
    for (const Step& step : steps) {
        Select(list, step.selected);
        MenuSession session{"Delete revisions", step.answers, {}, {}, {}};
        RunContextMenu(list, Row(list, step.selected.front()), session);
        EXPECT_EQ(session.messages, step.messages) << step.selected.front();
        EXPECT_EQ(ListedRows(list), step.listedAfter) << step.selected.front();
    }
    // Asks the store itself, so rows that merely vanished from the list would not pass.
    EXPECT_EQ(Listed(), (std::map<int, int>{{1, 0}, {2, 1}, {3, 2}}));
}

// The toggles show no text, so they are found by a part of their tooltip; null if no tooltip
// contains it.
QToolButton* Toggle(QWidget& dialog, const char* tip) {
    for (QToolButton* toggle : dialog.findChildren<QToolButton*>())
        if (toggle->toolTip().contains(tip))
            return toggle;
    return nullptr;
}

// Whether the picture holds a strongly red pixel, as the checked toggles' marked revisions are.
bool HasStrongRed(const QIcon& icon, QIcon::State state) {
    // The alpha limit skips faint edge pixels, and the green limit keeps white and yellow from
    // counting as red.
    const QImage image = icon.pixmap(20, QIcon::Normal, state).toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (const QColor c = image.pixelColor(x, y); c.alpha() > 200 && c.red() > 190 && c.green() < 60)
                return true;
    return false;
}

TEST_F(RevisionListCommands, TheRelationFilterFollowsTheOpenRevisionAndTheTogglesExcludeEachOther) {
    QTreeWidget& list = dialog.GetRevisionList();
    QToolButton* latest = Toggle(dialog, "latest");
    QToolButton* related = Toggle(dialog, "related");
    ASSERT_TRUE(latest && related);
    EXPECT_TRUE(related->isVisible()) << "the folder is the open session";
    for (QToolButton* toggle : {latest, related}) {
        EXPECT_TRUE(toggle->text().isEmpty());
        EXPECT_TRUE(HasStrongRed(toggle->icon(), QIcon::On));
        EXPECT_FALSE(HasStrongRed(toggle->icon(), QIcon::Off));
    }
    QTest::mouseClick(related, Qt::LeftButton);
    // From 3 the parents lead to 2 and 1; 4 and 5 lie on other branches and are hidden.
    EXPECT_EQ(ListedRows(list), (std::vector<int>{3, 2, 1})) << "the open revision and its ancestors";
    QTest::mouseClick(latest, Qt::LeftButton);
    EXPECT_FALSE(related->isChecked());
    // Only revisions that are nobody's parent: 1 has the children 2 and 5, and 2 has 3 and 4.
    EXPECT_EQ(ListedRows(list), (std::vector<int>{5, 4, 3}));
    QTest::mouseClick(related, Qt::LeftButton);
    EXPECT_FALSE(latest->isChecked());
    EXPECT_EQ(ListedRows(list), (std::vector<int>{3, 2, 1}));
}

TEST_F(RevisionListCommands, TheFolderTreeMarksProjectFoldersAndTheOpenSession) {
    Write(elsewhere + L"/notes.txt");
    QTreeView* tree = nullptr;
    // QTreeWidget is a QTreeView too, so the revision list is also among these views; only the
    // model's type tells the folder tree apart.
    for (QTreeView* view : dialog.findChildren<QTreeView*>())
        if (qobject_cast<QFileSystemModel*>(view->model()))
            tree = view;
    ASSERT_NE(tree, nullptr);
    const QAbstractItemModel& folders = *tree->model();
    // The loop above has already checked the model's type. The cast is needed for index(), which
    // takes a path only in QFileSystemModel.
    const auto& model = static_cast<const QFileSystemModel&>(folders);
    const QModelIndex session = model.index(QString::fromStdWString(project));
    const QModelIndex plain = model.index(QString::fromStdWString(elsewhere));
    ASSERT_TRUE(session.isValid() && plain.isValid());
    EXPECT_EQ(tree->currentIndex(), session);
    EXPECT_TRUE(folders.data(session, Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(folders.data(plain, Qt::FontRole).value<QFont>().bold());
    // QIcon has no comparison, so both icons are rendered at the same size and compared as images.
    const QImage projectIcon = folders.data(session, Qt::DecorationRole).value<QIcon>().pixmap(16).toImage();
    const QImage folderIcon = folders.data(plain, Qt::DecorationRole).value<QIcon>().pixmap(16).toImage();
    // A null image would also differ from the folder icon and let the next check pass.
    EXPECT_FALSE(projectIcon.isNull());
    EXPECT_NE(projectIcon, folderIcon);
}

TEST_F(RevisionListCommands, AllRowsOfAFilteredListMayStillBeDeleted) {
    QTreeWidget& list = dialog.GetRevisionList();
    QToolButton* latest = Toggle(dialog, "latest");
    ASSERT_NE(latest, nullptr);
    QTest::mouseClick(latest, Qt::LeftButton);
    ASSERT_EQ(ListedRows(list), (std::vector<int>{5, 4, 3}));
    list.selectAll();
    MenuSession session{"Delete revisions", {QMessageBox::No}, {}, {}, {}};
    RunContextMenu(list, Row(list, 5), session);
    // Three rows are selected but the project has five revisions, so the usual question appears
    // and not the refusal to delete them all. The answer No keeps the history as it was.
    EXPECT_EQ(session.messages, std::vector<QString>{"Delete the selected revisions? This cannot be undone."});
}

TEST_F(RevisionListCommands, CommentAndPropertiesNeedOneRowAndTheCommentReloadsTheList) {
    QTreeWidget& list = dialog.GetRevisionList();
    Select(list, {4, 2});
    MenuSession two{"Edit comment...", {}, {}, {}, {}};
    RunContextMenu(list, Row(list, 4), two);
    // With two rows selected only deleting is possible. The picked entry is disabled, so the menu
    // is closed and the host is not called.
    EXPECT_EQ(two.entries, (std::vector<std::pair<QString, bool>>{
                               {"Edit comment...", false}, {"Delete revisions", true}, {"Properties...", false}}));
    EXPECT_TRUE(dialog.edited.empty());

    Select(list, {4});
    MenuSession edit{"Edit comment...", {}, {}, {}, {}};
    RunContextMenu(list, Row(list, 4), edit);
    EXPECT_EQ(dialog.edited, std::vector<int>{4});
    // The row is looked up afresh because the items may have been replaced by the reload. Column 3
    // holds the comment.
    EXPECT_EQ(Row(list, 4)->text(3), "checked on site") << "the list was read again";

    // From the keyboard the menu opens at the focused row, a tenth into it.
    Select(list, {2});
    MenuSession properties{"Properties...", {}, {}, {}, {}};
    const QRect row = list.visualItemRect(Row(list, 2));
    RunContextMenu(list, nullptr, properties);
    EXPECT_EQ(dialog.shown, std::vector<int>{2});
    // A row 200 pixels wide that starts at 0 would open the menu at x = 20, at half the row's
    // height.
    EXPECT_EQ(properties.menuAt, list.viewport()->mapToGlobal(QPoint(row.left() + row.width() / 10, row.center().y())));
}

TEST_F(RevisionListCommands, AMenuNeedsARowUnderThePointer) {
    QTreeWidget& list = dialog.GetRevisionList();
    MenuSession session{"", {}, {}, {}, {}};
    const QPoint below(10, list.viewport()->height() - 2);
    // The point is two pixels above the viewport's lower edge; the test means something only while
    // the rows do not reach that far.
    ASSERT_EQ(list.itemAt(below), nullptr);
    QContextMenuEvent request(QContextMenuEvent::Mouse, below, list.viewport()->mapToGlobal(below));
    // Set before the event is sent, so that a menu opened by mistake is noted and closed rather
    // than left waiting for input.
    QTimer::singleShot(30, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            session.entries.emplace_back("opened", true);
            menu->close();
        }
    });
    QApplication::sendEvent(list.viewport(), &request);
    // Longer than the 30 ms above, so the single shot has run before the locals it refers to are
    // gone.
    QTest::qWait(50);
    EXPECT_TRUE(session.entries.empty());
}

// A folder of the old type: project files, no revisions.
std::wstring OldTypeProject() {
    const platform::SystemPath folder = testing_support::Scratch("legacy");
    // tank exists in both formats but may be listed only once, as XML. pump is written last and
    // yet expected first, which shows the sorting by name.
    testing_support::WriteFile(folder / "tank.qvproj", "native");
    testing_support::WriteFile(folder / "tank.qvprojx", "<orvane_project/>");
    testing_support::WriteFile(folder / "pump.qvprojx", "<orvane_project/>");
    return folder.wstring();
}

TEST(OldTypeProjectList, ListsTheXmlProjectFilesByNameAndADoubleClickOpensOne) {
    TestApplication();
    const OvuQtUserInterface userInterface;
    std::wstring path = OldTypeProject();
    // path goes in as the folder and comes back as the chosen file, so the folder is kept for the
    // comparison.
    const std::wstring folder = path;
    int revision = 0;
    std::vector<QString> names;
    // Starts as true so that the check also fails if no Open button is found.
    bool openEnabledAtFirst = true;
    // Registered before the dialog is shown, because the call that shows it returns only when the
    // dialog has closed.
    testing_support::WhenModalOpens([&](QWidget& modal) {
        QTreeWidget& list = dynamic_cast<OvuOpenProjectRevisionDialog&>(modal).GetOldTypeProjectList();
        for (int row = 0; row < list.topLevelItemCount(); ++row)
            names.push_back(list.topLevelItem(row)->text(0));
        for (QPushButton* button : modal.findChildren<QPushButton*>())
            if (button->text() == "Open")
                openEnabledAtFirst = button->isEnabled();
        ASSERT_EQ(list.topLevelItemCount(), 2);
        const QPoint at = list.visualItemRect(list.topLevelItem(1)).center();
        // Ends the test with a failure instead of a hang if the double click does not close the
        // dialog. Tied to the dialog, it is dropped when that is destroyed.
        QTimer::singleShot(2000, &modal, [&modal] { static_cast<QDialog&>(modal).reject(); }); // should it stay
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, at);
    });
    ASSERT_TRUE(OvmFiles::ShowOpenProjectRevisionDialog(path, revision, nullptr, 1));
    EXPECT_EQ(names, (std::vector<QString>{"pump.qvprojx", "tank.qvprojx"}));
    EXPECT_FALSE(openEnabledAtFirst) << "nothing is selected at first";
    // An old-type file has no revision number, so the 0 passed in is replaced by -1.
    EXPECT_EQ(revision, -1);
    EXPECT_EQ(path, folder + L"/tank.qvprojx");
}

TEST(OldTypeProjectList, WithoutOldTypeSelectionTheFolderIsExplained) {
    TestApplication();
    OvuOpenProjectRevisionDialog dialog;
    dialog.SetProjectFolder(OldTypeProject());
    dialog.show();
    QApplication::processEvents();
    bool explained = false;
    // A hidden label does not count, so the dialog has to be shown before this loop.
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        explained = explained || (label->isVisible() && label->text().contains("saved by an earlier version"));
    EXPECT_TRUE(explained);
    EXPECT_FALSE(dialog.GetOldTypeProjectList().isVisible());
    EXPECT_FALSE(dialog.GetRevisionList().isVisible());
}

} // namespace
} // namespace ovbase
