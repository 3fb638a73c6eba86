// The two lists of the open-project-revision dialog: filling, sorting, selecting, drawing, and the commands of the
// revision list's context menu.
#include "LocalTime.h"
#include "OpenProjectRevisionParts.h"

#include "ovbase/datafolder/OvuDataFolder.h"
#include "ovbase/datafolder/OvuProjectRevisionManagerBase.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "platform/File.h"

#include <QContextMenuEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolButton>

#include <algorithm>
#include <set>

namespace ovbase {
namespace {

using namespace open_revision;
constexpr const wchar_t* SECTION = L"OpenProjectRevisionDialog";
// Floor for the comment column when a widened date column takes room from it in
// UpdateProjectRevisionList.
constexpr int MIN_COMMENT_WIDTH_PX = 100;

// All texts of both lists come through here, looked up by key within the one section;
// fromWCharArray makes a copy, so the returned string does not depend on the pool's buffer.
QString DialogText(const wchar_t* key) {
    return QString::fromWCharArray(OrvaneBaseEnv::LoadStringFromOVBasePool(SECTION, key));
}

// Compares with operator< alone and answers in the order "largest first": a positive result puts a
// after b. Descending(3, 7) gives 1, so 7 stands before 3; equal values give 0.
template <class T>
int Descending(const T& a, const T& b) {
    return a < b ? 1 : (b < a ? -1 : 0);
}

// Texts in the user's locale, as the lists show them.
int DescendingText(const std::wstring& a, const std::wstring& b) {
    // The sign is turned here so that the result follows the same convention as Descending: a text
    // that sorts earlier in the locale gives 1, because it comes later in a descending list.
    const int order = QString::localeAwareCompare(QString::fromStdWString(a), QString::fromStdWString(b));
    return order < 0 ? 1 : (order > 0 ? -1 : 0);
}

// Draws the slice of the revision graph of each row into the graph column while the rows are in revision order.
class GraphDelegate : public QStyledItemDelegate {
public:
    // The delegate keeps references, not copies, so it goes on working when the dialog refills the
    // revisions or rebuilds the graph. The list is passed as its Qt parent and thereby deletes it.
    GraphDelegate(OvuOpenProjectRevisionDialog::ProjectRevisionList& list,
                  const OvuProjectRevisionDialogUtil::RevisionTreeDrawer& graph,
                  const std::vector<OvuProjectRevision>& revisions)
        : QStyledItemDelegate(&list), m_list(list), m_graph(graph), m_revisions(revisions) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        // Lines of the graph join from one row to the next, which only works while neighbouring
        // rows follow the revision order. In any other order the cell keeps just its normal
        // background.
        if (!m_list.IsSortedByRevision())
            return;
        // The graph cell holds no data of its own, so the index is read from the revision cell of
        // the same row. Filling stores it in column 0, so COLUMN_REVISION has to stay that column.
        const std::size_t entry = index.siblingAtColumn(COLUMN_REVISION).data(ENTRY_ROLE).toULongLong();
        if (entry < m_revisions.size())
            m_graph.DrawTreeToSubItem(m_revisions[entry].GetRevisionNumber(), option.rect, painter,
                                      m_list.IsAscending());
    }

private:
    OvuOpenProjectRevisionDialog::ProjectRevisionList& m_list;
    const OvuProjectRevisionDialogUtil::RevisionTreeDrawer& m_graph;
    const std::vector<OvuProjectRevision>& m_revisions;
};

} // namespace

QIcon open_revision::RevisionIcon() {
    QIcon icon;
    // Each size is added to the same icon, and Qt picks the best match for the size at which it is
    // drawn.
    for (const char* file : {":/ovbase/dialogs/revision-16.png", ":/ovbase/dialogs/revision-32.png"})
        icon.addFile(QString::fromLatin1(file));
    return icon;
}

QIcon open_revision::ProjectFolderIcon() {
    QIcon icon;
    for (const char* file : {":/ovbase/dialogs/project-16.png", ":/ovbase/dialogs/project-32.png",
                             ":/ovbase/dialogs/project-48.png", ":/ovbase/dialogs/project-256.png"})
        icon.addFile(QString::fromLatin1(file));
    return icon;
}

// One icon carries both pictures, so a checkable button changes its picture with its state and
// needs no code on each toggle. The empty size leaves it to Qt to take the size from the file.
QIcon open_revision::ToggleIcon(const char* checked, const char* unchecked) {
    QIcon icon;
    icon.addFile(QString::fromLatin1(checked), {}, QIcon::Normal, QIcon::On);
    icon.addFile(QString::fromLatin1(unchecked), {}, QIcon::Normal, QIcon::Off);
    return icon;
}

// What both lists share.

OvuOpenProjectRevisionDialog::ProjectListBase::ProjectListBase(OvuOpenProjectRevisionDialog& dialog)
    : m_dialog(dialog) {
    setRootIsDecorated(false);
    // Several rows can be selected at once, which deleting makes use of. Whatever needs exactly
    // one revision has to check the count, as GetSelectedRevision does.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAllColumnsShowFocus(true);
    setUniformRowHeights(true);
    // Without clickable sections the header never emits sectionClicked, and the OnColumnClick
    // handlers of both lists would not run. Qt's own sorting is not switched on; SortRows does
    // that work.
    header()->setSectionsClickable(true);
    header()->setSectionsMovable(true);
    // The columns keep the widths they were given. A last column that filled the list would take its width from the
    // size a list has before it is first shown, and keep that.
    header()->setStretchLastSection(false);
}

// Records the chosen column and order and shows them in the header, but moves no rows; callers
// sort with SortRows. A negative column means that no order has been chosen, and hides the arrow.
void OvuOpenProjectRevisionDialog::ProjectListBase::SetSortArrow(int column, Qt::SortOrder order) {
    m_sortColumn = column;
    m_sortOrder = order;
    header()->setSortIndicatorShown(column >= 0);
    if (column >= 0)
        header()->setSortIndicator(column, order);
}

// Takes every row out of the list, sorts the pointers and puts the same items back, so their
// texts, tips and entry indices survive. Taking a row out loses its selection and the current row,
// which is why both are noted first and restored at the end.
void OvuOpenProjectRevisionDialog::ProjectListBase::SortRows(int column, bool ascending) {
    const QList<QTreeWidgetItem*> selected = selectedItems();
    QTreeWidgetItem* current = currentItem();
    QList<QTreeWidgetItem*> rows;
    while (topLevelItemCount() > 0)
        rows.push_back(takeTopLevelItem(0));
    // CompareDescending is negative when a belongs first in descending order, and the sign turns
    // that for ascending. For revisions 3 and 7 it gives 1; ascending makes it -1, so 3 goes
    // first, while descending leaves 1, so 3 does not precede 7.
    const int sign = ascending ? -1 : 1;
    // Rows that compare equal keep their previous order. Sorting by revision and then by comment
    // therefore leaves revisions with the same comment in revision order.
    std::stable_sort(rows.begin(), rows.end(), [&](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
        return sign * CompareDescending(*a, *b, column) < 0;
    });
    addTopLevelItems(rows);
    // NoUpdate moves only the focus. Without it, setting the current row would also change the
    // selection, which is restored separately below.
    if (current)
        setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
    for (QTreeWidgetItem* row : selected)
        row->setSelected(true);
}

// The number is a position in m_revisions or m_oldTypeEntries, depending on the list, and not the
// row's place on screen, so sorting does not affect it. It loses its meaning once the vector is
// refilled; callers check it against the vector's size.
std::size_t OvuOpenProjectRevisionDialog::ProjectListBase::EntryOf(const QTreeWidgetItem& row) {
    return row.data(0, ENTRY_ROLE).toULongLong();
}

// Qt reports a double click as press, release, double click, release. The press clears the flag,
// so the first release does nothing; the double click sets it, and the second release accepts the
// dialog.
void OvuOpenProjectRevisionDialog::ProjectListBase::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        m_doubleClicked = false;
    QTreeWidget::mousePressEvent(event);
}

void OvuOpenProjectRevisionDialog::ProjectListBase::mouseDoubleClickEvent(QMouseEvent* event) {
    // The base handler runs first because it can pass the event on to mousePressEvent, which would
    // clear a flag set before it.
    QTreeWidget::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        m_doubleClicked = true;
}

// Opening waits for the release, so that the list has finished with the click before the dialog ends.
void OvuOpenProjectRevisionDialog::ProjectListBase::mouseReleaseEvent(QMouseEvent* event) {
    QTreeWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !m_doubleClicked)
        return;
    // Cleared before accept(), so that one double click accepts the dialog once.
    m_doubleClicked = false;
    m_dialog.accept();
}

// The revision list.

OvuOpenProjectRevisionDialog::ProjectRevisionList::ProjectRevisionList(OvuOpenProjectRevisionDialog& dialog)
    : ProjectListBase(dialog) {
    setColumnCount(REVISION_COLUMN_COUNT);
    // The labels are assigned by position and must stand in the order of the column constants.
    setHeaderLabels({DialogText(L"RevisionColumn"), DialogText(L"RevisionGraphColumn"), DialogText(L"SaveDateColumn"),
                     DialogText(L"CommentColumn")});
    headerItem()->setTextAlignment(COLUMN_REVISION, Qt::AlignRight | Qt::AlignVCenter);
    // A view does not take ownership of a column delegate; it is freed through the parent given in
    // its constructor.
    setItemDelegateForColumn(COLUMN_GRAPH, new GraphDelegate(*this, dialog.m_revisionTree, dialog.m_revisions));
    connect(header(), &QHeaderView::sectionClicked, this, &ProjectRevisionList::OnColumnClick);
}

// Looks the two rows up in the dialog's vector and compares the stored values, not the shown
// texts: as text, revision 10 would sort before 9. An index out of range, or a column without an
// order such as the graph, counts as equal and leaves the rows as they are.
int OvuOpenProjectRevisionDialog::ProjectRevisionList::CompareDescending(const QTreeWidgetItem& a,
                                                                         const QTreeWidgetItem& b, int column) const {
    const std::vector<OvuProjectRevision>& revisions = m_dialog.m_revisions;
    const std::size_t left = EntryOf(a), right = EntryOf(b);
    if (left >= revisions.size() || right >= revisions.size())
        return 0;
    const OvuProjectRevision &x = revisions[left], &y = revisions[right];
    switch (column) {
    case COLUMN_REVISION: return Descending(x.GetRevisionNumber(), y.GetRevisionNumber());
    case COLUMN_DATE: return Descending(x.GetRevisionSaveDate(), y.GetRevisionSaveDate());
    case COLUMN_COMMENT: return DescendingText(x.GetRevisionCommentW(), y.GetRevisionCommentW());
    default: return 0;
    }
}

// Puts freshly filled rows in order. As long as no column has been chosen, the highest revision
// comes first and no arrow is shown; the two flags are set along with it so that the graph is
// drawn in the matching direction.
void OvuOpenProjectRevisionDialog::ProjectRevisionList::SortAfterFill() {
    if (GetSortColumn() < 0) {
        SortRows(COLUMN_REVISION, false);
        m_sortedByRevision = true;
        m_ascending = false;
        return;
    }
    SortRows(GetSortColumn(), GetSortOrder() == Qt::AscendingOrder);
}

// A second click turns the order; a first click sorts numbers and dates newest first, comments from A.
void OvuOpenProjectRevisionDialog::ProjectRevisionList::OnColumnClick(int column) {
    if (column == COLUMN_GRAPH) {
        // The graph has no order of its own, so the rows and the flags stay untouched. If no
        // column was chosen before, the column is still negative and the arrow is hidden again.
        SetSortArrow(GetSortColumn(), GetSortOrder()); // the click moved Qt's arrow; put it back
        return;
    }
    Qt::SortOrder order = Qt::DescendingOrder;
    // After the default sort no column counts as chosen, so a first click on the revision column
    // sorts descending once more and merely brings up the arrow; the second click turns it to
    // ascending.
    if (GetSortColumn() == column) {
        order = GetSortOrder() == Qt::DescendingOrder ? Qt::AscendingOrder : Qt::DescendingOrder;
    } else {
        order = column == COLUMN_COMMENT ? Qt::AscendingOrder : Qt::DescendingOrder;
        // Needed only when the column changes: turning the order of the same column cannot alter
        // whether the rows are in revision order.
        m_sortedByRevision = column == COLUMN_REVISION;
    }
    m_ascending = order == Qt::AscendingOrder;
    SortRows(column, m_ascending);
    SetSortArrow(column, order);
    // The graph delegate reads the sort flags while painting, so the visible rows are redrawn
    // after the flags and the order have changed.
    viewport()->update();
}

// From the keyboard the menu opens at the focused row; from the mouse only over a row.
void OvuOpenProjectRevisionDialog::ProjectRevisionList::contextMenuEvent(QContextMenuEvent* event) {
    // Accepted in every case, also when no menu opens, so that Qt does not offer the event to the
    // parent widget.
    event->accept();
    if (event->reason() == QContextMenuEvent::Keyboard) {
        const QTreeWidgetItem* mark = currentItem();
        if (!mark)
            return;
        const QRect row = visualItemRect(mark);
        // The row's rectangle is in viewport coordinates, hence the mapping. The menu opens a
        // tenth of the row's width from its left edge, at half its height.
        m_dialog.ShowContextMenu(viewport()->mapToGlobal(QPoint(row.left() + row.width() / 10, row.center().y())));
        return;
    }
    if (itemAt(event->pos()))
        m_dialog.ShowContextMenu(event->globalPos());
}

// The old-type list.

OvuOpenProjectRevisionDialog::OldTypeProjectList::OldTypeProjectList(OvuOpenProjectRevisionDialog& dialog)
    : ProjectListBase(dialog) {
    setColumnCount(OLD_TYPE_COLUMN_COUNT);
    setHeaderLabels({DialogText(L"ProjectNameColumn"), DialogText(L"SaveDateColumn")});
    connect(header(), &QHeaderView::sectionClicked, this, &OldTypeProjectList::OnColumnClick);
}

// Works like the comparison of the revision list, on the entries read from the folder. Names are
// compared by the whole path, although the row shows only the file name.
int OvuOpenProjectRevisionDialog::OldTypeProjectList::CompareDescending(const QTreeWidgetItem& a,
                                                                        const QTreeWidgetItem& b, int column) const {
    const std::vector<OldTypeEntry>& entries = m_dialog.m_oldTypeEntries;
    const std::size_t left = EntryOf(a), right = EntryOf(b);
    if (left >= entries.size() || right >= entries.size())
        return 0;
    switch (column) {
    case COLUMN_NAME: return DescendingText(entries[left].path, entries[right].path);
    case COLUMN_MODIFIED: return Descending(entries[left].modified, entries[right].modified);
    default: return 0;
    }
}

// Without a chosen column the names run from A, again without an arrow; otherwise the chosen order
// is applied to the new rows.
void OvuOpenProjectRevisionDialog::OldTypeProjectList::SortAfterFill() {
    if (GetSortColumn() < 0)
        SortRows(COLUMN_NAME, true);
    else
        SortRows(GetSortColumn(), GetSortOrder() == Qt::AscendingOrder);
}

// Names sort from A at the first click, times from the newest.
void OvuOpenProjectRevisionDialog::OldTypeProjectList::OnColumnClick(int column) {
    // Both values must be read before SetSortArrow overwrites them. For the time column the first
    // click finds another column and gives descending, the second finds descending and gives
    // ascending, the third gives descending again. For names the first click already gives
    // ascending.
    const bool showedDown = GetSortColumn() == column && GetSortOrder() == Qt::DescendingOrder;
    const bool showedNone = GetSortColumn() != column;
    const bool ascending = showedDown || (showedNone && column != COLUMN_MODIFIED);
    SortRows(column, ascending);
    SetSortArrow(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

// Filling.

bool OvuOpenProjectRevisionDialog::HasXmlProjectFile(const OvuProjectRevision& revision) const {
    // Only greys the row out and explains why; the revision stays listed.
    return OrvaneBaseEnv::IsFileExist(revision.GetRevisionProjectXmlFilePathW().c_str());
}

// Without a revision manager the version test is skipped and counts as passed. The XML file is
// demanded only in the mode that looks for XML. The tip in UpdateProjectRevisionList repeats both
// tests, so a new condition here needs its explanation there.
bool OvuOpenProjectRevisionDialog::IsOpenable(const OvuProjectRevision& revision) const {
    if (m_revisionManager && !m_revisionManager->IsOpenableProjectRevision(revision))
        return false;
    return !m_findXmlMode || HasXmlProjectFile(revision);
}

// With refilterOnly the revisions and flags of the last reading are kept, and just the rows and
// the graph are rebuilt, as after a change of filter. Otherwise the folder is read anew. Each
// early return leaves the revision list empty, and the flags tell which case was met.
void OvuOpenProjectRevisionDialog::UpdateProjectRevisionList(bool refilterOnly) {
    Widgets& w = *m_widgets;
    // The rows go first, because their stored indices point into the vectors that may be cleared
    // next.
    w.revisions->clear();
    w.oldType->clear();
    m_revisionTree.DeleteRevisionTree();
    if (!refilterOnly) {
        m_revisions.clear();
        m_oldTypeEntries.clear();
        // All flags are reset together, so that an early return below cannot leave a state of the
        // previous folder behind.
        m_isSessionFolder = m_backupExists = m_viewerFile = m_oldType = m_revisionsUnreadable = false;
        w.tree->ForgetProjectFolders();
        std::vector<std::wstring> projectFiles;
        // Only the success of the search matters here; the paths found are not used. An empty
        // folder name counts as having no project files and is not searched.
        m_hasProjectFiles =
            !m_projectFolder.empty() &&
            OvuDataFolder::GetAllProjectFilePath(m_projectFolder, projectFiles, OvuDataFolder::FindProjectType::Native);
        if (!m_hasProjectFiles)
            return;
        m_viewerFile = OvuDataFolder::IsViewerFile(m_projectFolder);
        if (m_viewerFile)
            return;
        // Has to be known before the backup test, which does not stop at a session folder.
        if (m_dataFolder)
            m_isSessionFolder = m_dataFolder->IsSessionFolder(m_projectFolder);
        if (!IsEnableOpenRevisionWithBackup() && !m_isSessionFolder &&
            OvuProjectRevisionManagerBase::IsExistBackupRevision(m_projectFolder)) {
            m_backupExists = true;
            return;
        }
        // Only a folder without a revision store is of the old type: one whose store cannot be listed has revisions
        // that are not known, and is neither offered for migration nor opened as a project file of its own.
        if (!OvuProjectRevisionManagerBase::GetProjectRevisionList(m_projectFolder, m_revisions)) {
            const std::wstring store = m_projectFolder + L'/' +
                                       OvuDataFolder::GetFolderNameW(OvuDataFolder::FolderClassifyType::Revision) +
                                       L"/project";
            // When listing fails, exactly one of the two flags becomes true: a store that is
            // absent makes the folder old-type, any other finding makes its revisions unreadable.
            m_oldType = platform::Look(store).Absent();
            m_revisionsUnreadable = !m_oldType;
        }
    }
    if (m_oldType && IsEnableSelectOldTypeProject()) {
        UpdateProjectRevisionListUseOldTypeProject();
        return;
    }
    if (m_backupExists || m_revisions.empty())
        return;
    const bool latest = w.latest->isChecked();
    // The relation filter has an effect only in a session folder, whatever the state of its
    // button. Likewise the current number stays -1 unless there are both a session folder and a
    // manager.
    const bool relation = m_isSessionFolder && w.relation->isChecked();
    const int current =
        m_isSessionFolder && m_revisionManager ? m_revisionManager->GetCurrentProjectRevisionNumber() : -1;
    // The result holds positions in m_revisions, not revision numbers. If revision 12 stands at
    // position 3, the value is 3, and that is what its row stores.
    const std::vector<std::size_t> picked =
        OvuProjectRevisionDialogUtil::FilterRevisions(m_revisions, latest, relation, current);
    if (picked.empty())
        return;
    // The graph is built from the picked revisions alone, so that it matches the rows that are
    // listed.
    m_revisionTree.CreateRevisionTree(m_revisions, picked);
    const QIcon openable = RevisionIcon();
    const QIcon warning = style()->standardIcon(QStyle::SP_MessageBoxWarning);
    int highest = -1;
    bool currentListed = false;
    for (const std::size_t position : picked) {
        const OvuProjectRevision& revision = m_revisions[position];
        const int number = revision.GetRevisionNumber();
        auto* item = new QTreeWidgetItem(w.revisions);
        const bool canOpen = IsOpenable(revision);
        item->setData(0, ENTRY_ROLE, static_cast<qulonglong>(position));
        item->setIcon(COLUMN_REVISION, canOpen ? openable : warning);
        item->setText(COLUMN_REVISION, QString::number(number));
        item->setTextAlignment(COLUMN_REVISION, Qt::AlignRight | Qt::AlignVCenter);
        item->setText(COLUMN_DATE, dialogs::FormatLocalTime(revision.GetRevisionSaveDate()));
        item->setText(COLUMN_COMMENT, QString::fromStdWString(revision.GetRevisionCommentW()));
        // The tip explains why a revision cannot be opened.
        QString tip;
        // The same tests as in IsOpenable, in the same order, so a revision failing both is
        // explained by its version. The tip stays empty for a revision that can be opened.
        if (m_revisionManager && !m_revisionManager->IsOpenableProjectRevision(revision))
            tip = QString::fromStdWString(OvuProjectRevisionDialogUtil::Substitute(
                DialogText(L"ErrorCannotOpenVersion").toStdWString(), revision.GetAboutBoxVersionW()));
        else if (m_findXmlMode && !HasXmlProjectFile(revision))
            tip = DialogText(L"ErrorNotFoundOpenableFormat");
        const bool isCurrent =
            m_revisionManager && m_isSessionFolder && number == m_revisionManager->GetCurrentProjectRevisionNumber();
        for (int column = 0; column < REVISION_COLUMN_COUNT; ++column) {
            if (!tip.isEmpty())
                item->setToolTip(column, tip);
            if (!canOpen)
                item->setForeground(column, palette().brush(QPalette::Disabled, QPalette::Text));
            if (isCurrent)
                item->setFont(column, w.bold);
        }
        // The picked list is not empty at this point, so the highest number always belongs to a
        // listed row and can serve as the selection below.
        highest = std::max(highest, number);
        currentListed = currentListed || isCurrent;
    }
    w.revisions->SortAfterFill();
    // Done once, at the first filling that has rows. If the date column grows from 120 to 150
    // pixels, a comment column of 300 shrinks to 270; one of 110 would fall to 80 and stops at
    // 100.
    if (m_fitDateColumn) {
        // Until the user sets the widths, a longer date takes its room from the comment, so that all columns show.
        m_fitDateColumn = false;
        const int width = w.revisions->columnWidth(COLUMN_DATE);
        w.revisions->resizeColumnToContents(COLUMN_DATE);
        // Fitting to the contents can also make the column narrower; the larger of the two widths
        // is kept.
        const int fitted = std::max(width, w.revisions->columnWidth(COLUMN_DATE));
        w.revisions->setColumnWidth(COLUMN_DATE, fitted);
        const int comment = w.revisions->columnWidth(COLUMN_COMMENT);
        w.revisions->setColumnWidth(COLUMN_COMMENT, std::max(comment - (fitted - width), MIN_COMMENT_WIDTH_PX));
    }
    // The current revision can be hidden by the filter, and then the highest listed one is
    // selected. currentListed becomes true only when a manager exists, so the pointer may be used
    // here.
    SelectRevisionList(currentListed ? m_revisionManager->GetCurrentProjectRevisionNumber() : highest);
}

// Lists the project files themselves, in place of revisions. The mode decides whether XML or
// native files are searched for.
void OvuOpenProjectRevisionDialog::UpdateProjectRevisionListUseOldTypeProject() {
    Widgets& w = *m_widgets;
    m_isSessionFolder = false;
    std::vector<std::wstring> paths;
    OvuDataFolder::GetAllProjectFilePath(m_projectFolder, paths,
                                         m_findXmlMode ? OvuDataFolder::FindProjectType::Xml
                                                       : OvuDataFolder::FindProjectType::Native);
    for (const std::wstring& path : paths) {
        const QFileInfo file(QString::fromStdWString(path));
        // A file that is gone by now has no usable time and gets no entry.
        if (file.exists())
            m_oldTypeEntries.push_back({path, static_cast<std::time_t>(file.lastModified().toSecsSinceEpoch())});
    }
    for (std::size_t i = 0; i < m_oldTypeEntries.size(); ++i) {
        const OldTypeEntry& entry = m_oldTypeEntries[i];
        auto* item = new QTreeWidgetItem(w.oldType);
        // The index refers to m_oldTypeEntries, where the full path is kept; the row shows only
        // the file name.
        item->setData(0, ENTRY_ROLE, static_cast<qulonglong>(i));
        item->setText(COLUMN_NAME, QFileInfo(QString::fromStdWString(entry.path)).fileName());
        item->setText(COLUMN_MODIFIED, dialogs::FormatLocalTime(entry.modified));
    }
    w.oldType->SortAfterFill();
}

// Finds the row by revision number through its stored entry, so the current sort order does not
// matter. If no listed row has the number, the selection and the scroll position stay as they are.
void OvuOpenProjectRevisionDialog::SelectRevisionList(int revision) {
    ProjectRevisionList& list = *m_widgets->revisions;
    QTreeWidgetItem* target = nullptr;
    for (int row = 0; row < list.topLevelItemCount(); ++row) {
        const std::size_t entry = ProjectListBase::EntryOf(*list.topLevelItem(row));
        if (entry < m_revisions.size() && m_revisions[entry].GetRevisionNumber() == revision)
            target = list.topLevelItem(row);
    }
    if (!target)
        return;
    // setSelected only adds to a selection, so the old one is cleared first to leave a single row,
    // as GetSelectedRevision requires.
    list.clearSelection();
    target->setSelected(true);
    list.setCurrentItem(target, COLUMN_REVISION, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    list.scrollToItem(target);
}

// Gives null unless exactly one row is selected. The pointer leads into m_revisions and is valid
// only until the folder is read again; the cast lets this const method hand out a revision that
// the comment command can change.
OvuProjectRevision* OvuOpenProjectRevisionDialog::GetSelectedRevision() const {
    const QList<QTreeWidgetItem*> selected = m_widgets->revisions->selectedItems();
    if (selected.size() != 1)
        return nullptr;
    const std::size_t position = ProjectListBase::EntryOf(*selected.front());
    return position < m_revisions.size() ? const_cast<OvuProjectRevision*>(&m_revisions[position]) : nullptr;
}

// The context menu and its commands.

void OvuOpenProjectRevisionDialog::ShowContextMenu(const QPoint& where) {
    // Editing a comment and showing properties work on one revision and are greyed out otherwise,
    // while deleting stays available for several rows.
    const bool single = m_widgets->revisions->selectedItems().size() == 1;
    QMenu menu(this);
    if (IsEnableEditRevisionCommentMenu()) {
        menu.addAction(DialogText(L"EditCommentCommand"), this, &OvuOpenProjectRevisionDialog::OnEditRevisionComment)
            ->setEnabled(single);
        menu.addSeparator();
    }
    if (IsEnableDeleteRevisionMenu()) {
        menu.addAction(DialogText(L"DeleteRevisionCommand"), this, &OvuOpenProjectRevisionDialog::OnDeleteRevision);
        menu.addSeparator();
    }
    if (IsEnableShowRevisionPropertyMenu())
        menu.addAction(DialogText(L"ShowProperty"), this, &OvuOpenProjectRevisionDialog::OnShowRevisionProperty)
            ->setEnabled(single);
    // When all three commands are turned off the menu has no entries and is not opened. exec
    // returns after the menu has closed, so the local object lives long enough.
    if (!menu.isEmpty())
        menu.exec(where);
}

void OvuOpenProjectRevisionDialog::OnEditRevisionComment() {
    OvuProjectRevision* revision = GetSelectedRevision();
    if (!IsEnableEditRevisionCommentMenu() || !revision)
        return;
    if (DoEditSelectRevisionComment(revision)) {
        // Reads the folder again, after which the revision pointer above is no longer valid and
        // must not be used.
        UpdateProjectRevisionList(false);
        UpdateWindowState();
    }
}

void OvuOpenProjectRevisionDialog::OnShowRevisionProperty() {
    OvuProjectRevision* revision = GetSelectedRevision();
    if (IsEnableShowRevisionPropertyMenu() && !m_projectFolder.empty() && revision)
        DoShowSelectRevisionProperty(revision);
}

void OvuOpenProjectRevisionDialog::OnDeleteRevision() {
    if (!IsEnableDeleteRevisionMenu() || !m_revisionManager)
        return;
    const QString caption = windowTitle();
    const QList<QTreeWidgetItem*> selected = m_widgets->revisions->selectedItems();
    // Counted against every revision of the folder, also those the filter hides.
    if (static_cast<std::size_t>(selected.size()) >= m_revisions.size()) {
        QMessageBox::information(this, caption, DialogText(L"DeleteRevisionError_AllRevision"));
        return;
    }
    if (QMessageBox::question(this, caption, DialogText(L"ConfirmDeleteRevisionMessage")) != QMessageBox::Yes)
        return;
    // The numbers are collected before anything is deleted, since reloading destroys the selected
    // items and refills the vector they refer to.
    std::set<int> numbers;
    for (const QTreeWidgetItem* item : selected)
        if (const std::size_t entry = ProjectListBase::EntryOf(*item); entry < m_revisions.size())
            numbers.insert(m_revisions[entry].GetRevisionNumber());
    OvuProjectRevisionManagerBase::DeleteResults results;
    // The starting value stands for success: no message, but a reload. Only a failed deletion
    // replaces it, and then the results decide on the message and on whether the list is read
    // again.
    OvuProjectRevisionDialogUtil::DeleteOutcome outcome{{}, true};
    if (!m_revisionManager->DeleteProjectRevision(m_projectFolder, numbers, results))
        outcome = OvuProjectRevisionDialogUtil::GetDeleteFailureOutcome(results);
    if (!outcome.message.empty())
        QMessageBox::information(this, caption, QString::fromStdWString(outcome.message));
    if (outcome.reload) {
        UpdateProjectRevisionList(false);
        UpdateWindowState();
    }
}

} // namespace ovbase
