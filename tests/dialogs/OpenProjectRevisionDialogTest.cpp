#include "TestApplication.h"

#include "ovbase/dialogs/OvuOpenProjectRevisionDialog.h"
#include "ovbase/dialogs/OvuQtUserInterface.h"
#include "ovbase/model/OvmFiles.h"
#include "support/basic/Sandbox.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <fmt/format.h>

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
    const platform::SystemPath folder = Scratch("survey");
    WriteFile(folder / "survey.qvproj", "native");
    for (const auto& [revision, parent] : std::vector<std::pair<int, int>>{{1, 0}, {2, 1}, {3, 2}, {4, 2}, {5, 1}}) {
        const platform::SystemPath store = folder / "Revision/project" / std::to_string(revision);
        WriteFile(store / "RevInfo.dat",
                  fmt::format("[Information]\nParentRevision={}\nComment=scan day {}\n", parent, revision));
        WriteFile(store / "Top.qvrev", "native");
        WriteFile(store / "Top.xml", "<orvane_project/>");
    }
    return folder.wstring();
}

std::vector<int> ListedRevisions(QTreeWidget& list) {
    std::vector<int> numbers;
    for (int row = 0; row < list.topLevelItemCount(); ++row)
        numbers.push_back(list.topLevelItem(row)->text(0).toInt());
    return numbers;
}

QTreeWidgetItem* RowOf(QTreeWidget& list, int revision) {
    for (int row = 0; row < list.topLevelItemCount(); ++row)
        if (list.topLevelItem(row)->text(0).toInt() == revision)
            return list.topLevelItem(row);
    return nullptr;
}

void ClickRow(QTreeWidget& list, int revision, Qt::KeyboardModifiers modifiers = {}) {
    QTreeWidgetItem* item = RowOf(list, revision);
    ASSERT_NE(item, nullptr) << revision;
    QTest::mouseClick(list.viewport(), Qt::LeftButton, modifiers, list.visualItemRect(item).center());
}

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
    int revision = 0;
    std::vector<int> listed;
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
        ClickRow(list, 3);
        openEnabledAfterClick = open->isEnabled();
        QTest::mouseClick(open, Qt::LeftButton);
    });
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
    dialog.SetProjectFolder(BranchingProject());
    dialog.show();
    QApplication::processEvents();
    QTreeWidget& list = dialog.GetRevisionList();
    QToolButton* latest = nullptr;
    QToolButton* relation = nullptr;
    for (QToolButton* button : dialog.findChildren<QToolButton*>())
        (button->toolTip().contains("latest") ? latest : relation) = button;
    ASSERT_TRUE(latest && relation);
    EXPECT_FALSE(relation->isVisible()); // the folder is not the open project
    QTest::mouseClick(latest, Qt::LeftButton);
    EXPECT_EQ(ListedRevisions(list), (std::vector<int>{5, 4, 3}));
    QTest::mouseClick(latest, Qt::LeftButton);
    EXPECT_EQ(ListedRevisions(list), (std::vector<int>{5, 4, 3, 2, 1}));

    QHeaderView* header = list.header();
    const auto clickHeader = [&](int column) { ClickHeaderSection(*header, column); };
    clickHeader(0); // keeps newest first, now with an arrow
    EXPECT_EQ(ListedRevisions(list), (std::vector<int>{5, 4, 3, 2, 1}));
    clickHeader(0);
    EXPECT_EQ(ListedRevisions(list), (std::vector<int>{1, 2, 3, 4, 5}));
    clickHeader(1); // the graph column does not sort
    EXPECT_EQ(ListedRevisions(list), (std::vector<int>{1, 2, 3, 4, 5}));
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
    dialog.SetProjectFolder(L"");
    dialog.show();
    QApplication::processEvents();
    auto* path = dialog.findChild<QLineEdit*>();
    ASSERT_NE(path, nullptr);
    const std::wstring folder = BranchingProject();
    QTest::keyClicks(path, QString::fromStdWString(folder) + "/./");
    QTest::keyClick(path, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible()) << "Enter takes the folder and opens nothing";
    EXPECT_EQ(dialog.GetProjectFolder(), folder);
    QTreeWidget& list = dialog.GetRevisionList();
    EXPECT_EQ(ListedRevisions(list), (std::vector<int>{5, 4, 3, 2, 1}));
    ClickRow(list, 3);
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

} // namespace
} // namespace ovbase
