/*
 * Shows commit log entries page by page, newest first, and offers a diff between two selected
 * ones. The viewer mode decides whether the log and the diff concern a whole project data type or
 * one element, so it has to be set before the dialog is shown, because showing it loads the first
 * page. Each later page starts below the lowest revision received so far. The list keeps copies of
 * the entries, which sorting, selection and diffing reach through an index stored in each row.
 * Closing the dialog empties the list.
 */
#include "ovbase/dialogs/OvuSharedDataLogViewerDialog.h"
#include "LocalTime.h"

#include "ovbase/model/OvmFiles.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <ctime>

namespace ovbase {
namespace {

// Item data role under which a row stores the index of its entry in m_logs.
constexpr int LOG_INDEX_ROLE = Qt::UserRole + 1;
enum Column { COLUMN_REVISION, COLUMN_AUTHOR, COLUMN_DATE, COLUMN_COMMENT, COLUMN_COUNT };

struct ColumnLook {
    const char* header;
    int widthPx;
};
// Indexed by Column, so the order here must follow the enum.
constexpr std::array<ColumnLook, COLUMN_COUNT> COLUMNS = {{
    {"[D]Rev.", 60},
    {"[D]Author", 100},
    {"[D]Date", 140},
    {"[D]Comment", 230},
}};

// Returns 1 if a is the smaller, -1 if it is the larger and 0 if they are equal: Descending(3, 5)
// is 1. It needs only operator<.
template <class T>
int Descending(const T& a, const T& b) {
    return a < b ? 1 : (b < a ? -1 : 0);
}

} // namespace

/// The report list of the log entries. Each row keeps a copy of its entry; a column click sorts by that column,
/// ascending at the first click.
class OvuSharedDataLogViewerDialog::SharedDataLogList : public QTreeWidget {
public:
    explicit SharedDataLogList(OvuSharedDataLogViewerDialog& dialog) : m_dialog(dialog) {
        setColumnCount(COLUMN_COUNT);
        QStringList headers;
        for (const ColumnLook& column : COLUMNS)
            headers << column.header;
        setHeaderLabels(headers);
        for (int column = 0; column < COLUMN_COUNT; ++column)
            setColumnWidth(column, COLUMNS[static_cast<std::size_t>(column)].widthPx);
        headerItem()->setTextAlignment(COLUMN_REVISION, Qt::AlignRight | Qt::AlignVCenter);
        setRootIsDecorated(false);
        setUniformRowHeights(true);
        setAllColumnsShowFocus(true);
        setSelectionMode(QAbstractItemView::ExtendedSelection);
        header()->setSectionsMovable(true);
        header()->setSectionsClickable(true);
        header()->setStretchLastSection(true);
        connect(header(), &QHeaderView::sectionClicked, this, &SharedDataLogList::OnColumnClick);
    }

    /// Appends a row below the others.
    void AppendLog(const OvuSharedDataManager::CommitLog& log) {
        auto* row = new QTreeWidgetItem(this);
        row->setText(COLUMN_REVISION, QString::number(log.GetRevisionNumber()));
        row->setTextAlignment(COLUMN_REVISION, Qt::AlignRight | Qt::AlignVCenter);
        row->setText(COLUMN_AUTHOR, QString::fromStdWString(log.GetAuthor()));
        row->setText(COLUMN_DATE, dialogs::FormatLocalTime(log.GetCommitDate()));
        row->setText(COLUMN_COMMENT, QString::fromStdWString(log.GetComment()));
        // The size before the push is the index the entry is about to get. It stays valid while
        // rows are reordered, because m_logs is only appended to or cleared as a whole.
        row->setData(COLUMN_REVISION, LOG_INDEX_ROLE, static_cast<qulonglong>(m_logs.size()));
        m_logs.push_back(log);
    }

    /// Deletes every row with its entry. The rows that come next are in the order loaded, so no column shows an
    /// arrow and the next click on any column sorts it ascending.
    void ClearLogs() {
        clear();
        m_logs.clear();
        m_sortColumn = -1;
        m_sortOrder = Qt::AscendingOrder;
        header()->setSortIndicatorShown(false);
    }

    // The reference points into m_logs, so a later AppendLog or ClearLogs can invalidate it.
    const OvuSharedDataManager::CommitLog& LogOf(const QTreeWidgetItem& row) const {
        return m_logs[row.data(COLUMN_REVISION, LOG_INDEX_ROLE).toULongLong()];
    }

    void OnColumnClick(int column) {
        // Only a second click on the column already sorted ascending gives descending order.
        // Another column, or a third click, gives ascending. The order is worked out before
        // m_sortColumn is overwritten, as it depends on the previous column.
        m_sortOrder =
            m_sortColumn == column && m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        m_sortColumn = column;
        header()->setSortIndicatorShown(true);
        header()->setSortIndicator(column, m_sortOrder);
        // The rows are taken out of the tree, not deleted, so the same items with their stored
        // indexes go back in after the sort.
        QList<QTreeWidgetItem*> rows;
        while (topLevelItemCount() > 0)
            rows.push_back(takeTopLevelItem(0));
        const int sign = m_sortOrder == Qt::AscendingOrder ? -1 : 1;
        // A descending comparison of 1 puts the first row below the second.
        std::stable_sort(rows.begin(), rows.end(), [&](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
            // For revisions 3 and 5 the comparison gives 1. Ascending multiplies it by -1, and -1
            // < 0 puts 3 first; descending leaves 1, so 3 does not go first. Entries that compare
            // equal keep the order they had, so sorting by date and then by author leaves each
            // author's entries in date order.
            return sign * CompareDescending(LogOf(*a), LogOf(*b), column) < 0;
        });
        addTopLevelItems(rows);
    }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override {
        event->accept();
        m_dialog.ShowContextMenu(event->globalPos());
    }

private:
    OvuSharedDataLogViewerDialog& m_dialog;
    std::vector<OvuSharedDataManager::CommitLog> m_logs; ///< in the order loaded
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};

OvuSharedDataLogViewerDialog::OvuSharedDataLogViewerDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle("[D]Log Viewer");
    setSizeGripEnabled(true);
    // The list and the buttons are created without a parent; the layout installed on this dialog
    // makes them its children, and Qt deletes them with it.
    m_list = new SharedDataLogList(*this);

    m_next = new QPushButton("Next");
    connect(m_next, &QPushButton::clicked, this, &OvuSharedDataLogViewerDialog::LoadNextPage);
    auto* close = new QPushButton("[D]Close");
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_next);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    resize(600, 400);
}

OvuSharedDataLogViewerDialog::~OvuSharedDataLogViewerDialog() = default;

// Only the pointer to the files is kept, so they must stay alive while the dialog can load a page
// or run a diff. A window already open keeps its rows until it is shown anew.
void OvuSharedDataLogViewerDialog::SetViewerModeAsProjectDataType(const OvmFiles* files,
                                                                  OvuSharedDataManager::ShareDataType type) {
    m_viewerMode = 0;
    m_files = files;
    m_type = type;
    m_elementUuid.clear();
}

void OvuSharedDataLogViewerDialog::SetViewerModeAsElement(const OvmFiles* files,
                                                          OvuSharedDataManager::ShareDataType type,
                                                          const std::wstring& uuid) {
    m_viewerMode = 1;
    m_files = files;
    m_type = type;
    m_elementUuid = uuid;
}

// Takes ownership. Without functions the context menu does not appear and ShowDiff does nothing.
void OvuSharedDataLogViewerDialog::SetOptionalFuncs(
    std::unique_ptr<OvuSharedDataManager::CommitLogViewerOptionalFuncsBase> funcs) {
    m_funcs = std::move(funcs);
}

QTreeWidget& OvuSharedDataLogViewerDialog::GetLogList() {
    return *m_list;
}

int OvuSharedDataLogViewerDialog::DoModal() {
    m_modeless = false;
    return exec();
}

// A window that is already visible is only brought to the front and keeps its rows; a hidden one
// is shown, which reloads the list. The return value is 1 in both cases.
int OvuSharedDataLogViewerDialog::DoModeless() {
    m_modeless = true;
    if (!isVisible())
        show();
    raise();
    activateWindow();
    return 1;
}

// Each time the window opens it starts again from the newest entries. A window restored from the task bar shows
// again too, but keeps what it had loaded.
void OvuSharedDataLogViewerDialog::showEvent(QShowEvent* event) {
    if (!event->spontaneous())
        Restart();
    QDialog::showEvent(event);
}

// Clearing the list here frees the entries as soon as the dialog closes, even if the object lives
// on. GetSelectedRevisions is therefore empty afterwards and must be called while the dialog is
// open.
void OvuSharedDataLogViewerDialog::done(int result) {
    m_list->ClearLogs();
    QDialog::done(result);
}

void OvuSharedDataLogViewerDialog::Restart() {
    m_list->ClearLogs();
    m_nextRevision = OvuSharedDataManager::kNewestRevision;
    LoadNextPage();
}

// Serves both the first page, through Restart, and the Next button. When loading fails,
// m_nextRevision stays unchanged, so another click asks for the same page again. An element log
// without files counts as not loaded.
void OvuSharedDataLogViewerDialog::LoadNextPage() {
    OvuSharedDataManager& manager = OvuSharedDataManager::GetInstance();
    std::vector<OvuSharedDataManager::CommitLog> page;
    bool loaded = false;
    if (m_viewerMode == 1)
        loaded =
            m_files && manager.GetElementCommitLog(m_files, m_type, m_elementUuid, m_nextRevision, PAGE_SIZE, page);
    else
        loaded = manager.GetProjectDataTypeCommitLog(m_files, m_type, m_nextRevision, PAGE_SIZE, page);
    if (!loaded)
        return;
    // Has to be read before the rows are appended, as it tells whether this page is the first to
    // fill the list.
    const bool first = m_list->topLevelItemCount() == 0;
    int lowest = m_nextRevision;
    for (const OvuSharedDataManager::CommitLog& log : page) {
        m_list->AppendLog(log);
        lowest = std::min(lowest, log.GetRevisionNumber());
    }
    // If the page held revisions 50, 48 and 45, the lowest is 45 and the next page starts at 44.
    // Taking the minimum makes this independent of the order within the page.
    m_nextRevision = lowest - 1;
    if (first) {
        // The locale's date may be longer than the column was made for.
        const int width = m_list->columnWidth(COLUMN_DATE);
        m_list->resizeColumnToContents(COLUMN_DATE);
        // The column can only grow here. Since this happens for the first page alone, a width the
        // user sets later survives the Next button.
        m_list->setColumnWidth(COLUMN_DATE, std::max(width, m_list->columnWidth(COLUMN_DATE)));
    }
}

// Follows the sign convention of Descending for every column. Revisions compare as numbers, so 9
// ranks below 10, which a comparison of the cell texts would reverse. An unknown column yields 0
// and so leaves the order as it is.
int OvuSharedDataLogViewerDialog::CompareDescending(const OvuSharedDataManager::CommitLog& a,
                                                    const OvuSharedDataManager::CommitLog& b, int column) {
    // QString holds UTF-16, and its case-sensitive comparison is by code unit.
    const auto text = [](const std::wstring& value) { return QString::fromStdWString(value); };
    switch (column) {
    case COLUMN_REVISION: return Descending(a.GetRevisionNumber(), b.GetRevisionNumber());
    case COLUMN_AUTHOR:
        // QString::compare promises only a sign, so the result is clamped to -1, 0 or 1 and then
        // negated. "Adam" against "Bob" compares negative and becomes 1. Upper case letters rank
        // before lower case ones.
        return -std::clamp(QString::compare(text(a.GetAuthor()), text(b.GetAuthor()), Qt::CaseSensitive), -1, 1);
    case COLUMN_DATE: return Descending(a.GetCommitDate(), b.GetCommitDate());
    case COLUMN_COMMENT:
        return -std::clamp(QString::compare(text(a.GetComment()), text(b.GetComment()), Qt::CaseSensitive), -1, 1);
    default: return 0;
    }
}

// The numbers come in the order of the selection, not sorted by revision.
std::vector<int> OvuSharedDataLogViewerDialog::GetSelectedRevisions() const {
    std::vector<int> revisions;
    for (const QTreeWidgetItem* row : m_list->selectedItems())
        revisions.push_back(m_list->LogOf(*row).GetRevisionNumber());
    return revisions;
}

// The menu appears only for exactly two selected rows and a kind of diff that the functions
// support. A diff that is supported but not enabled at the moment still shows, greyed out.
void OvuSharedDataLogViewerDialog::ShowContextMenu(const QPoint& where) {
    if (!m_funcs || m_list->selectedItems().size() != 2)
        return;
    const bool element = m_viewerMode == 1;
    if (!(element ? m_funcs->IsSupportElementDiff() : m_funcs->IsSupportProjectDataTypeDiff()))
        return;
    QMenu menu(this);
    menu.addAction("[D]Show Diff", this, &OvuSharedDataLogViewerDialog::ShowDiff)
        ->setEnabled(element ? m_funcs->IsEnableElementDiff() : m_funcs->IsEnableProjectDataTypeDiff());
    menu.exec(where);
}

void OvuSharedDataLogViewerDialog::ShowDiff() {
    const std::vector<int> revisions = GetSelectedRevisions();
    if (!m_funcs || revisions.size() != 2)
        return;
    // The selection order says nothing about age, so the numbers decide: rows 7 and 12 give newer
    // 12 and older 7, whichever was clicked first.
    const int newer = std::max(revisions[0], revisions[1]);
    const int older = std::min(revisions[0], revisions[1]);
    OvuSharedDataManager& manager = OvuSharedDataManager::GetInstance();
    if (m_viewerMode == 0) {
        if (!m_funcs->IsSupportProjectDataTypeDiff())
            return;
        std::vector<OvuSharedDataManager::ElementDiffInfo> diffs;
        // The result code is handed on together with the differences, whatever it is; reacting to
        // a failed diff is left to the functions.
        const auto result = manager.DiffProjectDataType(m_files, m_type, newer, older, diffs);
        m_funcs->DoOperateProjectDataTypeDiff(result, diffs);
    } else {
        if (!m_funcs->IsSupportElementDiff())
            return;
        OvuSharedDataManager::ElementDiffInfo diff;
        const auto result = manager.DiffElement(m_files, m_type, m_elementUuid, newer, older, diff);
        m_funcs->DoOperateElementDiff(result, diff);
    }
}

} // namespace ovbase
