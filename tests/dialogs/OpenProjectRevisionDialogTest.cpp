/*
 * Exercises the dialog that picks a project revision, on small project folders written to disk for
 * the purpose. Most tests share one branching history of five revisions and act as a user would,
 * with clicks on rows, headers and buttons, then read back the rows, the state of the Open button,
 * the pixels of the graph or the settings file. Two go through the project model, where the dialog
 * is modal and a handler registered beforehand has to close it; the others show the dialog
 * directly and process events before they look at it.
 */
#include "TestApplication.h"

#include "ovbase/datafolder/OvuProjectRevisionManagerBase.h"
#include "ovbase/dialogs/OvuOpenProjectRevisionDialog.h"
#include "ovbase/dialogs/OvuQtUserInterface.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/foundation/OvuIniFile.h"
#include "ovbase/model/OvmFiles.h"
#include "platform/File.h"
#include "platform/Text.h"
#include "support/basic/Sandbox.h"

#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cerrno>
#include <functional>
#include <utility>

namespace ovbase {
namespace {

using testing_support::ClickHeaderSection;
using testing_support::Scratch;
using testing_support::TestApplication;
using testing_support::WhenModalOpens;
using testing_support::WriteFile;

// A project folder whose store holds the branching history 1 <- 2 <- 3, 2 <- 4, 1 <- 5.
std::wstring BranchingProject() {
    // Every call writes all the files again, so a file that one case has removed is back for the
    // next.
    const platform::SystemPath folder = Scratch("survey");
    WriteFile(folder / "survey.qvproj", "native");
    // Pairs of revision and parent, where parent 0 marks the root. Revisions 3, 4 and 5 are
    // nobody's parent, which is what the filter for the latest revisions depends on.
    for (const auto& [revision, parent] : std::vector<std::pair<int, int>>{{1, 0}, {2, 1}, {3, 2}, {4, 2}, {5, 1}}) {
        const platform::SystemPath store = folder / "Revision/project" / std::to_string(revision);
        // The comments differ in one digit only, so sorting by comment gives the same order as
        // sorting by number.
        WriteFile(store / "RevInfo.dat",
                  fmt::format("[Information]\nParentRevision={}\nComment=scan day {}\n", parent, revision));
        WriteFile(store / "Top.qvrev", "native");
        WriteFile(store / "Top.xml", "<orvane_project/>");
    }
    return folder.wstring();
}

/// Shows the dialog on the branching project; its revision list.
QTreeWidget& ShowBranchingProject(OvuOpenProjectRevisionDialog& dialog) {
    dialog.SetProjectFolder(BranchingProject());
    dialog.show();
    // Lets the window be laid out; clicks and pixel checks need the real positions of the rows.
    QApplication::processEvents();
    // The list belongs to the dialog, so the reference is good only as long as the dialog lives.
    return dialog.GetRevisionList();
}

std::vector<int> ListedRevisions(QTreeWidget& list) {
    std::vector<int> numbers;
    for (int row = 0; row < list.topLevelItemCount(); ++row)
        numbers.push_back(list.topLevelItem(row)->text(0).toInt());
    return numbers;
}

// Searches by the number shown, since a revision's row changes with sorting and filtering. Gives
// null when the revision is not listed, for instance when it is filtered out.
QTreeWidgetItem* RowOf(QTreeWidget& list, int revision) {
    for (int row = 0; row < list.topLevelItemCount(); ++row)
        if (list.topLevelItem(row)->text(0).toInt() == revision)
            return list.topLevelItem(row);
    return nullptr;
}

// Sends a mouse click to the middle of the row instead of setting the selection, so the list's own
// handling of modifiers takes part: a plain click replaces the selection, Control adds to it.
void ClickRow(QTreeWidget& list, int revision, Qt::KeyboardModifiers modifiers = {}) {
    QTreeWidgetItem* item = RowOf(list, revision);
    ASSERT_NE(item, nullptr) << revision;
    QTest::mouseClick(list.viewport(), Qt::LeftButton, modifiers, list.visualItemRect(item).center());
}

// Gives the first button whose text matches exactly, or null. Several callers use the result
// unchecked, so a changed label shows up as a crash there, not as a failed comparison.
QPushButton* Button(QWidget& dialog, const QString& text) {
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

TEST(OpenProjectRevisionDialog, PicksARevisionOfABranchingHistoryThroughTheProjectModel) {
    TestApplication();
    const OvuQtUserInterface userInterface;
    std::wstring path = BranchingProject();
    const std::wstring folder = path;
    // Zero names no revision, so the dialog begins with the newest one, 5, selected.
    int revision = 0;
    std::vector<int> listed;
    // Each starts as the opposite of what is expected, so the test cannot pass if the handler
    // never runs.
    bool openEnabledBeforeClick = true, openEnabledAfterClick = false;
    WhenModalOpens([&](QWidget& modal) {
        auto* dialog = dynamic_cast<OvuOpenProjectRevisionDialog*>(&modal);
        ASSERT_NE(dialog, nullptr);
        QTreeWidget& list = dialog->GetRevisionList();
        listed = ListedRevisions(list);
        QPushButton* open = Button(modal, "Open");
        ASSERT_NE(open, nullptr);
        ClickRow(list, 2, Qt::ControlModifier); // 5 is selected first; two rows cannot be opened
        openEnabledBeforeClick = open->isEnabled();
        // Without a modifier the click drops 5 and 2 from the selection; one row is left and can
        // be opened.
        ClickRow(list, 3);
        openEnabledAfterClick = open->isEnabled();
        QTest::mouseClick(open, Qt::LeftButton);
    });
    // Path and revision are passed in and out. The call returns after the handler has clicked
    // Open, and true means that the choice was taken.
    ASSERT_TRUE(OvmFiles::ShowOpenProjectRevisionDialog(path, revision, nullptr, 0));
    EXPECT_EQ(listed, (std::vector<int>{5, 4, 3, 2, 1}));
    EXPECT_FALSE(openEnabledBeforeClick);
    EXPECT_TRUE(openEnabledAfterClick);
    EXPECT_EQ(path, folder);
    EXPECT_EQ(revision, 3);
}

TEST(OpenProjectRevisionDialog, CancelLeavesPathAndRevisionAlone) {
    TestApplication();
    const OvuQtUserInterface userInterface;
    std::wstring path = BranchingProject();
    const std::wstring folder = path;
    int revision = 4;
    int selected = 0;
    WhenModalOpens([&](QWidget& modal) {
        auto& dialog = dynamic_cast<OvuOpenProjectRevisionDialog&>(modal);
        const QList<QTreeWidgetItem*> rows = dialog.GetRevisionList().selectedItems();
        // Becomes -1 unless exactly one row is selected, so an additional selected row fails the
        // comparison with 4 too.
        selected = rows.size() == 1 ? rows.front()->text(0).toInt() : -1;
        QTest::mouseClick(Button(modal, "Cancel"), Qt::LeftButton);
    });
    EXPECT_FALSE(OvmFiles::ShowOpenProjectRevisionDialog(path, revision, nullptr, 0));
    EXPECT_EQ(selected, 4); // the revision handed in is selected at first
    EXPECT_EQ(path, folder);
    EXPECT_EQ(revision, 4);
}

TEST(OpenProjectRevisionDialog, FiltersTheLatestRevisionsAndSortsByHeaderClicks) {
    TestApplication();
    OvuOpenProjectRevisionDialog dialog;
    QTreeWidget& list = ShowBranchingProject(dialog);
    QToolButton* latest = nullptr;
    QToolButton* relation = nullptr;
    // A tool button whose tooltip does not mention "latest" is taken for the relation button,
    // which relies on the dialog having just these two.
    for (QToolButton* button : dialog.findChildren<QToolButton*>())
        (button->toolTip().contains("latest") ? latest : relation) = button;
    ASSERT_TRUE(latest && relation);
    EXPECT_FALSE(relation->isVisible()); // the folder is not the open project
    QTest::mouseClick(latest, Qt::LeftButton);
    // Revisions 1 and 2 go because others were made from them; the ends of the three branches
    // stay. The button is a toggle, so the second click brings all five back.
    EXPECT_EQ(ListedRevisions(list), (std::vector<int>{5, 4, 3}));
    QTest::mouseClick(latest, Qt::LeftButton);
    EXPECT_EQ(ListedRevisions(list), (std::vector<int>{5, 4, 3, 2, 1}));

    QHeaderView* header = list.header();
    const auto clickHeader = [&](int column) { ClickHeaderSection(*header, column); };
    clickHeader(0); // keeps newest first, now with an arrow
    EXPECT_EQ(ListedRevisions(list), (std::vector<int>{5, 4, 3, 2, 1}));
    clickHeader(0);
    EXPECT_EQ(ListedRevisions(list), (std::vector<int>{1, 2, 3, 4, 5}));
    // Clicked while the order is ascending: had it sorted or reset the list, the newest would be
    // on top again.
    clickHeader(1); // the graph column does not sort
    EXPECT_EQ(ListedRevisions(list), (std::vector<int>{1, 2, 3, 4, 5}));
    // This first click leaves the rows as they were, since the comments rise with the numbers. It
    // takes the second click, which reverses them, to show that the column sorts at all.
    clickHeader(3); // comments, first ascending
    EXPECT_EQ(ListedRevisions(list), (std::vector<int>{1, 2, 3, 4, 5}));
    clickHeader(3);
    EXPECT_EQ(ListedRevisions(list), (std::vector<int>{5, 4, 3, 2, 1}));
}

// A typed folder is taken on Enter; leaving the field afterwards, with the same folder written another way, keeps the
// rows and the user's pick.
TEST(OpenProjectRevisionDialog, TakesATypedFolderOnceHoweverItIsWritten) {
    TestApplication();
    OvuOpenProjectRevisionDialog dialog;
    // Begins without a folder, so the rows seen later can only come from what is typed.
    dialog.SetProjectFolder(L"");
    dialog.show();
    QApplication::processEvents();
    auto* path = dialog.findChild<QLineEdit*>();
    ASSERT_NE(path, nullptr);
    const std::wstring folder = BranchingProject();
    // The added "/./" names the same folder in another spelling. The dialog reports the folder in
    // its plain form, while the field keeps the typed text.
    QTest::keyClicks(path, QString::fromStdWString(folder) + "/./");
    QTest::keyClick(path, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible()) << "Enter takes the folder and opens nothing";
    EXPECT_EQ(dialog.GetProjectFolder(), folder);
    QTreeWidget& list = dialog.GetRevisionList();
    EXPECT_EQ(ListedRevisions(list), (std::vector<int>{5, 4, 3, 2, 1}));
    // Picks a row other than 5, which a freshly loaded list would select. If leaving the field
    // loaded the folder again, this pick would be lost.
    ClickRow(list, 3);
    // Sent straight to the field, so the test does not depend on the window system really moving
    // the focus.
    QFocusEvent leave(QEvent::FocusOut);
    QApplication::sendEvent(path, &leave);
    const QList<QTreeWidgetItem*> selected = list.selectedItems();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.front()->text(0), "3");
    EXPECT_EQ(path->text(), QString::fromStdWString(folder) + "/./") << "the field keeps what was typed";
}

TEST(OpenProjectRevisionDialog, AFolderWithoutProjectCannotBeOpened) {
    TestApplication();
    OvuOpenProjectRevisionDialog dialog;
    dialog.SetProjectFolder(Scratch("empty").wstring());
    dialog.show();
    QApplication::processEvents();
    EXPECT_EQ(dialog.GetRevisionList().topLevelItemCount(), 0);
    EXPECT_FALSE(Button(dialog, "Open")->isEnabled());
}

// The graph column, drawn by the list as the user sees it: row 2 of the history newest first has lane 2 passing at
// x = 25 and lane 0 running through at x = 5; row 1 starts lane 0 at its mark; row 5 ends lane 2 at its mark. Oldest
// first, lanes run towards the bottom edge; sorted by another column there is no graph.
TEST(OpenProjectRevisionDialog, DrawsTheRevisionGraphOfEachRowInItsColumn) {
    TestApplication();
    OvuOpenProjectRevisionDialog dialog;
    QTreeWidget& list = ShowBranchingProject(dialog);
    using Drawer = OvuProjectRevisionDialogUtil::RevisionTreeDrawer;
    // Colours are taken from the drawer itself by lane number, so the test follows a changed
    // palette, though the two names would then no longer fit.
    const QColor black = Drawer::GetColumnColor(0), green = Drawer::GetColumnColor(2);
    // The colour at (x, y) of the graph cell of a revision's row, y counted from the top of the row; negative from
    // its bottom.
    const auto pixel = [&](int revision, int x, int y) {
        // Grabs the list anew for each pixel, so a change of order or selection since the last
        // look is in the picture.
        const QImage view = list.viewport()->grab().toImage();
        QTreeWidgetItem* item = RowOf(list, revision);
        const QRect cell = list.visualRect(list.model()->index(list.indexOfTopLevelItem(item), 1));
        return view.pixelColor(cell.left() + x, y >= 0 ? cell.top() + y : cell.bottom() + 1 + y);
    };
    // Revision 5 would otherwise remain selected, and the highlight behind its cell could change
    // the colours that are compared.
    ClickRow(list, 3); // the rows looked at are neither selected nor current
    EXPECT_EQ(pixel(2, 25, 1), green);
    EXPECT_EQ(pixel(2, 25, -2), green);
    EXPECT_EQ(pixel(2, 5, 1), black);
    EXPECT_EQ(pixel(2, 5, -2), black);
    // Revision 1 has its children above and no parent below, so the line reaches the top edge of
    // its cell but not the bottom one.
    EXPECT_EQ(pixel(1, 5, 1), black);
    EXPECT_NE(pixel(1, 5, -2), black);
    // Nothing was made from revision 5, so its lane begins at its mark and leaves downwards,
    // towards its parent 1.
    EXPECT_EQ(pixel(5, 25, -2), green);
    EXPECT_NE(pixel(5, 25, 1), green);

    ClickHeaderSection(*list.header(), 0); // newest first, now with an arrow
    ClickHeaderSection(*list.header(), 0);
    ASSERT_EQ(ListedRevisions(list), (std::vector<int>{1, 2, 3, 4, 5}));
    // The same checks with the edges swapped: the children of revision 1 are now below it, and the
    // parent of revision 5 is above.
    EXPECT_EQ(pixel(1, 5, -2), black);
    EXPECT_NE(pixel(1, 5, 1), black);
    EXPECT_EQ(pixel(5, 25, 1), green);
    EXPECT_NE(pixel(5, 25, -2), green);

    // Sorting by comment leaves the rows in the very order they had, 1 to 5, so it is the sort
    // column and not the order that removes the graph.
    ClickHeaderSection(*list.header(), 3);
    EXPECT_NE(pixel(2, 25, 1), green);
    EXPECT_NE(pixel(2, 5, 1), black);
}

// A host that may let projects be migrated and backups block the list, and words the viewer warning its own way.
class HostDialog : public OvuOpenProjectRevisionDialog {
public:
    std::wstring GetViewerFileWarningMessage() override { return L"made for the viewer"; }
    bool IsEnableMigrateProject() override { return migrate; }
    // Inverted on purpose: a backup blocks the list exactly when opening with a backup is not
    // enabled.
    bool IsEnableOpenRevisionWithBackup() override { return !backupBlocks; }
    bool migrate = false;
    bool backupBlocks = false;
};

// Opens every revision but 4.
class PickyManager : public OvuProjectRevisionManagerBase {
public:
    OvuDataFolder* GetDataFolder() override { return nullptr; }
    bool IsOpenableProjectRevision(const OvuProjectRevision& revision) override {
        // Refuses a revision that the folder holds and the list shows, so the effect is seen in
        // the Open button and not in the rows.
        return revision.GetRevisionNumber() != 4;
    }

protected:
    void ShowMessage(const wchar_t*, const wchar_t*) override {}
    bool ActualOpenProject(const std::wstring&, const std::wstring&) override { return false; }
};

TEST(OpenProjectRevisionDialog, WindowStateShowsWhatTheFolderHolds) {
    TestApplication();
    // Takes the texts from the same string pool under the dialog's section, so the test compares
    // which message is shown and not how it is worded.
    const auto text = [](const wchar_t* key) {
        return QString::fromWCharArray(OrvaneBaseEnv::LoadStringFromOVBasePool(L"OpenProjectRevisionDialog", key));
    };
    // A project file without a revision store next to it, which the dialog treats as a project of
    // the old type.
    const auto oldTypeFolder = [] {
        WriteFile(Scratch("old") / "survey.qvproj", "native");
        return Scratch("old").wstring();
    };
    // The window shows one of these at a time; the checks below expect the other two to be hidden.
    enum class Shown { Revisions, OldType, Message };
    PickyManager picky;
    const struct Case {
        const char* what;
        // A function, so the files are written when the case runs and not when the table is built.
        // Cases that use the same folder and change its files would otherwise disturb each other
        // before the first one is checked.
        std::function<std::wstring()> folder;
        bool oldTypeSelection, migrate, findXml;
        OvuProjectRevisionManagerBase* manager;
        Shown shown;
        QString message;
        bool restore, migrateButton;
        int select; ///< the revision to click; 0 for the first row of either list, -1 for none
        bool ok;
    } cases[] = {
        {"no project", [] { return Scratch("empty").wstring(); }, false, false, false, nullptr, Shown::Revisions, "",
         false, false, -1, false},
        {"viewer project",
         [] {
             // The native file alone would make this an old type project; the viewer_model entry
             // in the second file has to be noticed first.
             WriteFile(Scratch("viewer") / "survey.qvproj", "native");
             WriteFile(Scratch("viewer") / "survey.qvprojx",
                       "<orvane_project><env><viewer_model>yes</viewer_model></env></orvane_project>");
             return Scratch("viewer").wstring();
         },
         false, false, false, nullptr, Shown::Message, "made for the viewer", false, false, -1, false},
        {"backup that blocks the list",
         [] {
             const std::wstring folder = BranchingProject();
             // A folder named after revision 2 with "~1" added is what counts as a backup here.
             // HostDialog decides whether it blocks the list.
             WriteFile(platform::SystemPath(folder) / "Revision/project/2~1/Top.qvrev", "native");
             return folder;
         },
         false, false, false, nullptr, Shown::Message, text(L"RestoreBackupMessage"), true, false, -1, false},
        {"old type, picked", oldTypeFolder, true, false, false, nullptr, Shown::OldType, "", false, false, 0, true},
        {"old type", oldTypeFolder, false, false, false, nullptr, Shown::Message, text(L"WarningFormerVersion"), false,
         false, -1, false},
        {"old type, migrated", oldTypeFolder, false, true, false, nullptr, Shown::Message, text(L"MigrateMessage"),
         false, true, -1, false},
        {"revisions", BranchingProject, false, false, false, nullptr, Shown::Revisions, "", false, false, 3, true},
        {"revision the manager refuses", BranchingProject, false, false, false, &picky, Shown::Revisions, "", false,
         false, 4, false},
        {"revision without its XML file",
         [] {
             const std::wstring folder = BranchingProject();
             // Takes the XML file from revision 3 alone. The row is still listed and can be
             // clicked, but in the mode that looks for XML files it cannot be opened; the next
             // case clicks revision 2, whose file is there.
             platform::RemoveFile(platform::SystemPath(folder) / "Revision/project/3/Top.xml");
             return folder;
         },
         false, false, true, nullptr, Shown::Revisions, "", false, false, 3, false},
        {"revision with its XML file", BranchingProject, false, false, true, nullptr, Shown::Revisions, "", false,
         false, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostDialog dialog;
        dialog.migrate = c.migrate;
        dialog.backupBlocks = c.restore; // the only case that shows the restore button
        // All options are set before the folder is handed over and the window is shown, so the
        // folder is judged with them in place.
        dialog.SetEnableSelectOldTypeProject(c.oldTypeSelection);
        dialog.SetFindXmlProjectMode(c.findXml);
        dialog.SetRevisionManager(c.manager);
        dialog.SetProjectFolder(c.folder());
        dialog.show();
        QApplication::processEvents();
        EXPECT_EQ(dialog.GetRevisionList().isVisible(), c.shown == Shown::Revisions);
        EXPECT_EQ(dialog.GetOldTypeProjectList().isVisible(), c.shown == Shown::OldType);
        QString shownMessage;
        // The message is recognised as the visible label with word wrap. A second label of that
        // kind would replace the first, and without one the text stays empty, as the cases with a
        // list expect.
        for (const QLabel* label : dialog.findChildren<QLabel*>())
            if (label->isVisible() && label->wordWrap())
                shownMessage = label->text();
        EXPECT_EQ(shownMessage, c.shown == Shown::Message ? c.message : QString());
        EXPECT_EQ(Button(dialog, text(L"RestoreBtn"))->isVisible(), c.restore);
        EXPECT_EQ(Button(dialog, text(L"MigrateBtn"))->isVisible(), c.migrateButton);
        // A case with -1 clicks nothing, so the check of Open below applies to the state the
        // window comes up in.
        if (c.select > 0) {
            ClickRow(dialog.GetRevisionList(), c.select);
        } else if (c.select == 0) {
            QTreeWidget& list = dialog.GetOldTypeProjectList();
            ASSERT_GT(list.topLevelItemCount(), 0);
            QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.topLevelItem(0)).center());
        }
        // Checked last, after the click, since it depends on the selected row as well as on the
        // folder.
        EXPECT_EQ(Button(dialog, "Open")->isEnabled(), c.ok);
        dialog.reject();
    }
}

TEST(OpenProjectRevisionDialog, RevisionsThatCannotBeListedAreNeitherOfTheOldTypeNorToBeMigrated) {
    TestApplication();
    const std::wstring folder = BranchingProject();
    const QString unreadable = QString::fromWCharArray(
        OrvaneBaseEnv::LoadStringFromOVBasePool(L"OpenProjectRevisionDialog", L"RevisionsUnreadableMessage"));
    // Set up after the project has been written, and in force until the test ends. The error is
    // one of reading, not of a missing file, so the dialog must not conclude that the folder has
    // no revisions.
    const testing_support::FailingLooks failing("Revision/project/2/RevInfo.dat", EIO);
    // With the option on, an old type folder would show its own list; with it off, and migration
    // allowed, it would offer the button to migrate. Both wrong answers are therefore within
    // reach, and neither may appear.
    for (const bool oldTypeSelection : {false, true}) {
        SCOPED_TRACE(oldTypeSelection);
        HostDialog dialog;
        dialog.migrate = true;
        dialog.SetEnableSelectOldTypeProject(oldTypeSelection);
        dialog.SetProjectFolder(folder);
        dialog.show();
        QApplication::processEvents();
        EXPECT_FALSE(dialog.GetRevisionList().isVisible());
        EXPECT_FALSE(dialog.GetOldTypeProjectList().isVisible());
        EXPECT_FALSE(Button(dialog, "Migrate...")->isVisible());
        // Any visible label with the text will do; the loop only has to find one.
        bool explained = false;
        for (const QLabel* label : dialog.findChildren<QLabel*>())
            explained = explained || (label->isVisible() && label->text() == unreadable);
        EXPECT_TRUE(explained);
        EXPECT_FALSE(Button(dialog, "Open")->isEnabled());
        dialog.reject();
    }
}

// The window's size, the tree's width and the column widths come back; Cancel keeps them but not the folder, which
// OK keeps while the box to save it is checked.
TEST(OpenProjectRevisionDialog, SettingsComeBackAndOnlyOkKeepsTheFolder) {
    TestApplication();
    const platform::SystemPath settings =
        platform::SystemPath(qEnvironmentVariable("APPDATA").toStdString()) / "STELLMARK/OrvaneBase/OrvaneBase.ini";
    // The tree width of 50 lies below the least width, and RevisionTreeWidth is left out, so one
    // start covers stored, corrected and default values.
    WriteFile(settings, "[OpenRevisionDialog]\nWindowWidth=900\nWindowHeight=520\nProjectTreeWidth=50\n"
                        "RevisionNumWidth=77\n");
    // Reads the file afresh on each call. The text for an unreadable file differs from an empty
    // value, so a check for "" cannot pass just because there is no file.
    const auto read = [&](const char* section, const char* key) {
        const auto file = OvuIniFile::Read(settings.wstring());
        return file ? file->GetText(section, key) : std::string("<unreadable>");
    };
    const std::wstring folder = BranchingProject();
    {
        // In a scope of its own, so the dialog is closed and destroyed before the settings file is
        // read.
        OvuOpenProjectRevisionDialog dialog;
        dialog.SetProjectFolder(folder);
        dialog.show();
        QApplication::processEvents();
        EXPECT_EQ(dialog.frameGeometry().size(), QSize(900, 520));
        auto* splitter = dialog.findChild<QSplitter*>();
        ASSERT_NE(splitter, nullptr);
        EXPECT_EQ(splitter->sizes().value(0), 110); // raised to the least width
        QTreeWidget& list = dialog.GetRevisionList();
        EXPECT_EQ(list.columnWidth(0), 77);
        // No width was stored for this column, so this is the default. The new width set next is
        // what Cancel has to keep.
        EXPECT_EQ(list.columnWidth(1), 45);
        list.setColumnWidth(1, 64);
        QTest::mouseClick(Button(dialog, "Cancel"), Qt::LeftButton);
    }
    EXPECT_EQ(read("OpenRevisionDialog", "WindowWidth"), "900");
    // The corrected width is written back, not the 50 that was read.
    EXPECT_EQ(read("OpenRevisionDialog", "ProjectTreeWidth"), "110");
    EXPECT_EQ(read("OpenRevisionDialog", "RevisionTreeWidth"), "64");
    EXPECT_EQ(read("OpenRevisionDialog", "RevisionNumWidth"), "77");
    // The folder was given to the dialog, yet Cancel does not store it.
    EXPECT_EQ(read("OrvaneBase", "OpenProjectPath"), "");
    {
        OvuOpenProjectRevisionDialog dialog;
        dialog.SetProjectFolder(folder);
        dialog.show();
        QApplication::processEvents();
        // The width set in the cancelled dialog comes back in a new one, which shows that it is
        // read again and not just written.
        EXPECT_EQ(dialog.GetRevisionList().columnWidth(1), 64);
        ClickRow(dialog.GetRevisionList(), 3);
        QTest::mouseClick(Button(dialog, "Open"), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    // The settings hold the path as UTF-8, so the wide string is converted before the comparison.
    EXPECT_EQ(read("OrvaneBase", "OpenProjectPath"), platform::ToUtf8(folder));
    // A new dialog that is given no folder begins with the stored one.
    EXPECT_EQ(OvuOpenProjectRevisionDialog().GetProjectFolder(), folder);
}

} // namespace
} // namespace ovbase
