#pragma once

#include "ovbase/dialogs/OvuOpenProjectRevisionDialog.h"

#include <QFileSystemModel>
#include <QFont>
#include <QIcon>
#include <QTreeView>
#include <QTreeWidget>

#include <cstddef>
#include <map>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QToolButton;

namespace ovbase {

namespace open_revision {

/// Where a row's data lives: its position in the dialog's revisions or old-type entries.
constexpr int ENTRY_ROLE = Qt::UserRole + 1;

enum RevisionColumn { COLUMN_REVISION, COLUMN_GRAPH, COLUMN_DATE, COLUMN_COMMENT, REVISION_COLUMN_COUNT };
enum OldTypeColumn { COLUMN_NAME, COLUMN_MODIFIED, OLD_TYPE_COLUMN_COUNT };

/// The pictures of the dialog, from the library's resources.
QIcon RevisionIcon();
QIcon ProjectFolderIcon();
/// Shows `checked` while the button is checked and `unchecked` otherwise.
QIcon ToggleIcon(const char* checked, const char* unchecked);

} // namespace open_revision

/// A report list whose data lies in the dialog. A double click opens what is selected once the button is released,
/// through the dialog's OK handling; the rows sort through a comparison of their data, with an arrow in the header.
class OvuOpenProjectRevisionDialog::ProjectListBase : public QTreeWidget {
public:
    explicit ProjectListBase(OvuOpenProjectRevisionDialog& dialog);

    /// The column whose header shows an arrow, -1 for none.
    int GetSortColumn() const { return m_sortColumn; }
    Qt::SortOrder GetSortOrder() const { return m_sortOrder; }
    /// Shows the arrow on `column` alone; -1 shows none.
    void SetSortArrow(int column, Qt::SortOrder order);
    /// Sorts the rows by `column`, equal rows keeping their order; the selection stays with its rows.
    void SortRows(int column, bool ascending);
    /// Position of the row's data in the dialog's storage.
    static std::size_t EntryOf(const QTreeWidgetItem& row);

protected:
    /// 1 when `a`'s key in `column` is smaller than `b`'s (so `a` goes below `b`), -1 when larger, 0 when equal.
    virtual int CompareDescending(const QTreeWidgetItem& a, const QTreeWidgetItem& b, int column) const = 0;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    OvuOpenProjectRevisionDialog& m_dialog;

private:
    bool m_doubleClicked = false;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::DescendingOrder;
};

/// The revisions of the folder, with the revision graph in its second column while sorted by revision.
class OvuOpenProjectRevisionDialog::ProjectRevisionList : public ProjectListBase {
public:
    explicit ProjectRevisionList(OvuOpenProjectRevisionDialog& dialog);

    /// The graph is drawn only while the rows are in revision order.
    bool IsSortedByRevision() const { return m_sortedByRevision; }
    /// Older revisions above newer ones.
    bool IsAscending() const { return m_ascending; }
    /// After a fill: the column with an arrow decides; with none, newest first with the graph.
    void SortAfterFill();
    void OnColumnClick(int column);

protected:
    int CompareDescending(const QTreeWidgetItem& a, const QTreeWidgetItem& b, int column) const override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool m_sortedByRevision = false;
    bool m_ascending = false;
};

/// The project files of a folder of the old type.
class OvuOpenProjectRevisionDialog::OldTypeProjectList : public ProjectListBase {
public:
    explicit OldTypeProjectList(OvuOpenProjectRevisionDialog& dialog);

    /// After a fill: the column with an arrow decides; with none, by name ascending.
    void SortAfterFill();
    void OnColumnClick(int column);

protected:
    int CompareDescending(const QTreeWidgetItem& a, const QTreeWidgetItem& b, int column) const override;
};

/// The folders of the file system. A folder that holds a project file shows the project icon; the folder that is the
/// open session is in bold.
class OvuOpenProjectRevisionDialog::SelectProjectTree : public QTreeView {
public:
    explicit SelectProjectTree(OvuOpenProjectRevisionDialog& dialog);

    /// Selects `folder`, opening its parents, and brings it into view. Folders load in the background, so the view
    /// follows once they are there.
    void SelectPath(const std::wstring& folder);
    /// The file-system path of `index`; empty for an item without one.
    std::wstring GetPath(const QModelIndex& index) const;
    /// Looks again which folders hold project files.
    void ForgetProjectFolders();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    class Folders;
    void FollowSelection();

    Folders* m_folders;
    bool m_following = false; ///< from a selection in code until the user moves the tree
};

/// The widgets of the dialog, which its parts reach through the dialog.
struct OvuOpenProjectRevisionDialog::Widgets {
    QLabel* folderLabel = nullptr;
    QLabel* revisionLabel = nullptr;
    QLineEdit* path = nullptr;
    SelectProjectTree* tree = nullptr;
    QSplitter* splitter = nullptr;
    QStackedWidget* pages = nullptr;
    ProjectRevisionList* revisions = nullptr;
    OldTypeProjectList* oldType = nullptr;
    QLabel* message = nullptr;
    QPushButton* migrate = nullptr;
    QPushButton* restore = nullptr;
    QToolButton* latest = nullptr;
    QToolButton* relation = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    QCheckBox* savePath = nullptr;
    QFont bold; ///< the dialog's font at weight 700
};

} // namespace ovbase
