#include "ovbase/dialogs/OvuOpenProjectRevisionDialog.h"

#include "ovbase/datafolder/OvuDataFolder.h"
#include "ovbase/datafolder/OvuProjectRevisionManagerBase.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "platform/UserFolders.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <set>

namespace ovbase {
namespace {

constexpr const wchar_t* SECTION = L"OpenProjectRevisionDialog";
constexpr const wchar_t* SETTINGS_SECTION = L"OpenRevisionDialog";
constexpr int MIN_TREE_WIDTH_PX = 110;
constexpr QSize MIN_WINDOW_SIZE_PX(300, 250);
constexpr int REVISION_INDEX_ROLE = Qt::UserRole + 1;
constexpr int SORT_KEY_ROLE = Qt::UserRole + 2;

enum RevisionColumn { COLUMN_REVISION, COLUMN_GRAPH, COLUMN_DATE, COLUMN_COMMENT, REVISION_COLUMN_COUNT };
enum OldTypeColumn { COLUMN_NAME, COLUMN_MODIFIED };
enum Page { PAGE_REVISIONS, PAGE_OLD_TYPE, PAGE_MESSAGE };

QString PoolText(const wchar_t* section, const wchar_t* key) {
    return QString::fromWCharArray(OrvaneBaseEnv::LoadStringFromOVBasePool(section, key));
}
QString DialogText(const wchar_t* key) {
    return PoolText(SECTION, key);
}

// The current locale's date and time, or nothing when it does not fit.
QString FormatTime(std::time_t time) {
    std::tm local{};
    if (!localtime_r(&time, &local))
        return {};
    std::array<char, 128> buffer{};
    const std::size_t length = std::strftime(buffer.data(), buffer.size(), "%c", &local);
    return QString::fromLocal8Bit(buffer.data(), static_cast<qsizetype>(length));
}

// Rows sort by the key stored with each cell: numbers as numbers, texts in the user's locale. Equal keys keep their
// order. The selection stays with its rows.
void SortRows(QTreeWidget& list, int column, Qt::SortOrder order) {
    QList<QTreeWidgetItem*> rows;
    QList<QTreeWidgetItem*> selected = list.selectedItems();
    QTreeWidgetItem* current = list.currentItem();
    while (list.topLevelItemCount() > 0)
        rows.push_back(list.takeTopLevelItem(0));
    const auto less = [column](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
        const QVariant left = a->data(column, SORT_KEY_ROLE), right = b->data(column, SORT_KEY_ROLE);
        if (left.typeId() == QMetaType::QString)
            return QString::localeAwareCompare(left.toString(), right.toString()) < 0;
        return left.toLongLong() < right.toLongLong();
    };
    if (order == Qt::AscendingOrder)
        std::stable_sort(rows.begin(), rows.end(), less);
    else
        std::stable_sort(rows.begin(), rows.end(), [&](auto* a, auto* b) { return less(b, a); });
    list.addTopLevelItems(rows);
    if (current)
        list.setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
    for (QTreeWidgetItem* row : selected)
        row->setSelected(true);
}

// Draws the revision graph into its column while the list is sorted by revision.
class GraphDelegate : public QStyledItemDelegate {
public:
    GraphDelegate(QObject* parent, std::function<void(QPainter*, const QStyleOptionViewItem&, const QModelIndex&)> draw)
        : QStyledItemDelegate(parent), m_draw(std::move(draw)) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        m_draw(painter, option, index);
    }

private:
    std::function<void(QPainter*, const QStyleOptionViewItem&, const QModelIndex&)> m_draw;
};

std::wstring DialogSettingsFile() {
    const platform::SystemPath folder = platform::UserSettingsFolder();
    return folder.empty() ? std::wstring() : (folder / "STELLMARK/OrvaneBase/OrvaneBase.ini").wstring();
}

// Widths of the columns and the settings that keep them.
struct ColumnSetting {
    const wchar_t* key;
    int defaultWidthPx;
};
constexpr std::array<ColumnSetting, REVISION_COLUMN_COUNT> REVISION_COLUMNS = {{
    {L"RevisionNumWidth", 60},
    {L"RevisionTreeWidth", 45},
    {L"RevisionDateWidth", 140},
    {L"RevisionCommentWidth", 230},
}};
constexpr std::array<ColumnSetting, 2> OLD_TYPE_COLUMNS = {
    {{L"OldProjectNameWidth", 230}, {L"OldProjectDateWidth", 140}}};

} // namespace

struct OvuOpenProjectRevisionDialog::Widgets {
    QLineEdit* path = nullptr;
    QFileSystemModel* folders = nullptr;
    QTreeView* tree = nullptr;
    QSplitter* splitter = nullptr;
    QStackedWidget* pages = nullptr;
    QTreeWidget* revisions = nullptr;
    QTreeWidget* oldType = nullptr;
    QLabel* message = nullptr;
    QPushButton* migrate = nullptr;
    QPushButton* restore = nullptr;
    QToolButton* latest = nullptr;
    QToolButton* relation = nullptr;
    QPushButton* ok = nullptr;
    QCheckBox* savePath = nullptr;
    int revisionSortColumn = -1; // -1 while no header shows an arrow
    Qt::SortOrder revisionSortOrder = Qt::DescendingOrder;
    int oldTypeSortColumn = -1;
    Qt::SortOrder oldTypeSortOrder = Qt::AscendingOrder;
};

OvuOpenProjectRevisionDialog::OvuOpenProjectRevisionDialog(QWidget* parent)
    : OvuDialog(parent), m_widgets(std::make_unique<Widgets>()) {
    DoReadUserConfig(L"OrvaneBase", L"OpenProjectPath", m_projectFolder);
    BuildWidgets();
}

OvuOpenProjectRevisionDialog::~OvuOpenProjectRevisionDialog() = default;

void OvuOpenProjectRevisionDialog::SetRevisionManager(OvuProjectRevisionManagerBase* manager) {
    m_revisionManager = manager;
}
void OvuOpenProjectRevisionDialog::SetDataFolder(OvuDataFolder* dataFolder) {
    m_dataFolder = dataFolder;
}
void OvuOpenProjectRevisionDialog::SetProjectFolder(const std::wstring& folder) {
    m_projectFolder = folder;
}
void OvuOpenProjectRevisionDialog::SetSaveProjectPath(bool save) {
    m_saveProjectPath = save;
}
void OvuOpenProjectRevisionDialog::SetEnableEditProjectPath(int enable) {
    m_enableEditProjectPath = enable;
}
void OvuOpenProjectRevisionDialog::SetFindXmlProjectMode(bool findXml) {
    m_findXmlMode = findXml;
}
void OvuOpenProjectRevisionDialog::SetEnableSelectOldTypeProject(bool enable) {
    m_enableSelectOldType = enable;
}
void OvuOpenProjectRevisionDialog::SetDefaultSelectedRevision(int revision) {
    m_defaultSelectedRevision = revision;
}

const std::wstring& OvuOpenProjectRevisionDialog::GetProjectFolder() const {
    return m_projectFolder;
}
int OvuOpenProjectRevisionDialog::GetProjectRevisionNumber() const {
    return m_chosenRevision;
}
const std::wstring& OvuOpenProjectRevisionDialog::GetProjectFilePath() const {
    return m_projectFilePath;
}
bool OvuOpenProjectRevisionDialog::IsSelectOldTypeProject() const {
    return m_oldType && IsEnableSelectOldTypeProject();
}
bool OvuOpenProjectRevisionDialog::IsSaveProjectPath() const {
    return m_saveProjectPath;
}
bool OvuOpenProjectRevisionDialog::IsNowUpdating() const {
    return m_updating > 0;
}
QTreeWidget& OvuOpenProjectRevisionDialog::GetRevisionList() {
    return *m_widgets->revisions;
}
QTreeWidget& OvuOpenProjectRevisionDialog::GetOldTypeProjectList() {
    return *m_widgets->oldType;
}

std::wstring OvuOpenProjectRevisionDialog::GetViewerFileWarningMessage() {
    return OrvaneBaseEnv::LoadStringFromOVBasePool(SECTION, L"ReadViewerModelError");
}
bool OvuOpenProjectRevisionDialog::IsEnableEditRevisionCommentMenu() {
    return false;
}
bool OvuOpenProjectRevisionDialog::IsEnableDeleteRevisionMenu() {
    return false;
}
bool OvuOpenProjectRevisionDialog::IsEnableShowRevisionPropertyMenu() {
    return false;
}
bool OvuOpenProjectRevisionDialog::IsEnableMigrateProject() {
    return false;
}
bool OvuOpenProjectRevisionDialog::IsEnableOpenRevisionWithBackup() {
    return true;
}
bool OvuOpenProjectRevisionDialog::IsEnableSelectOldTypeProject() const {
    return m_enableSelectOldType;
}
bool OvuOpenProjectRevisionDialog::DoEditSelectRevisionComment(OvuProjectRevision* /*revision*/) {
    return false;
}
void OvuOpenProjectRevisionDialog::DoShowSelectRevisionProperty(OvuProjectRevision* /*revision*/) {}
void OvuOpenProjectRevisionDialog::DoMigrateSelectProject(const std::wstring& /*folder*/) {}
void OvuOpenProjectRevisionDialog::DoRestoreSeletProjectBackupFile(const std::wstring& /*folder*/) {}

bool OvuOpenProjectRevisionDialog::DoReadUserConfig(const wchar_t* section, const wchar_t* key, std::wstring& value) {
    if (OrvaneBaseEnv::IsSetUserConfigPath()) {
        std::wstring buffer(OrvaneBaseEnv::ConfigValueLengthMax, L'\0');
        if (!OrvaneBaseEnv::ReadUserConfig(section, key, buffer.data(), nullptr, true))
            return false;
        buffer.resize(std::wcslen(buffer.c_str()));
        value = buffer;
        return true;
    }
    std::wstring read;
    const std::wstring file = DialogSettingsFile();
    if (file.empty() || !OrvaneBaseEnv::ReadConfig(section, key, read, file.c_str()))
        return false;
    value = read;
    return true;
}

// A setting that is not there keeps the value's default.
bool OvuOpenProjectRevisionDialog::DoReadUserConfig(const wchar_t* section, const wchar_t* key, int& value) {
    int read = value;
    if (OrvaneBaseEnv::IsSetUserConfigPath()) {
        if (!OrvaneBaseEnv::ReadUserConfig(section, key, read, nullptr, true))
            return false;
    } else {
        const std::wstring file = DialogSettingsFile();
        if (file.empty() || !OrvaneBaseEnv::ReadConfig(section, key, read, file.c_str()))
            return false;
    }
    value = read;
    return true;
}

bool OvuOpenProjectRevisionDialog::DoWriteUserConfig(const wchar_t* section, const wchar_t* key,
                                                     const std::wstring& value) {
    if (OrvaneBaseEnv::IsSetUserConfigPath())
        return OrvaneBaseEnv::WriteUserConfig(section, key, value.c_str());
    const std::wstring file = DialogSettingsFile();
    return !file.empty() && OrvaneBaseEnv::WriteConfig(section, key, value.c_str(), file.c_str());
}

bool OvuOpenProjectRevisionDialog::DoWriteUserConfig(const wchar_t* section, const wchar_t* key, int value) {
    if (OrvaneBaseEnv::IsSetUserConfigPath())
        return OrvaneBaseEnv::WriteUserConfig(section, key, value);
    const std::wstring file = DialogSettingsFile();
    return !file.empty() && OrvaneBaseEnv::WriteConfig(section, key, value, file.c_str());
}

int OvuOpenProjectRevisionDialog::DoModal() {
    return exec();
}

void OvuOpenProjectRevisionDialog::BuildWidgets() {
    Widgets& w = *m_widgets;
    setWindowTitle(DialogText(L"Title"));
    setSizeGripEnabled(true);
    setMinimumSize(MIN_WINDOW_SIZE_PX);

    auto* folderSide = new QWidget;
    auto* folderLayout = new QVBoxLayout(folderSide);
    folderLayout->setContentsMargins(0, 0, 0, 0);
    folderLayout->addWidget(new QLabel(DialogText(L"ProjectFolder")));
    w.path = new QLineEdit;
    w.path->installEventFilter(this);
    folderLayout->addWidget(w.path);
    w.folders = new QFileSystemModel(this);
    w.folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    w.folders->setRootPath(QDir::rootPath());
    w.tree = new QTreeView;
    w.tree->setModel(w.folders);
    w.tree->setHeaderHidden(true);
    for (int column = 1; column < w.folders->columnCount(); ++column)
        w.tree->hideColumn(column);
    w.tree->setRootIndex(w.folders->index(QDir::rootPath()));
    folderLayout->addWidget(w.tree, 1);

    auto* listSide = new QWidget;
    auto* listLayout = new QVBoxLayout(listSide);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->addWidget(new QLabel(DialogText(L"ProjectRevision")));
    w.pages = new QStackedWidget;
    w.revisions = new QTreeWidget;
    w.revisions->setColumnCount(REVISION_COLUMN_COUNT);
    w.revisions->setHeaderLabels({DialogText(L"RevisionColumn"), DialogText(L"RevisionGraphColumn"),
                                  DialogText(L"SaveDateColumn"), DialogText(L"CommentColumn")});
    w.revisions->headerItem()->setTextAlignment(COLUMN_REVISION, Qt::AlignRight | Qt::AlignVCenter);
    w.oldType = new QTreeWidget;
    w.oldType->setColumnCount(2);
    w.oldType->setHeaderLabels({DialogText(L"ProjectNameColumn"), DialogText(L"SaveDateColumn")});
    for (QTreeWidget* list : {w.revisions, w.oldType}) {
        list->setRootIsDecorated(false);
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        list->setAllColumnsShowFocus(true);
        list->setUniformRowHeights(true);
        list->header()->setSectionsClickable(true);
        list->header()->setSectionsMovable(true);
        list->header()->setStretchLastSection(true);
        connect(list, &QTreeWidget::itemSelectionChanged, this, [this] {
            if (!IsNowUpdating())
                UpdateWindowState();
        });
        // A double click opens what it hits, even a revision that the open button would refuse.
        connect(list, &QTreeWidget::itemDoubleClicked, this, [this] { accept(); });
    }
    w.revisions->setItemDelegateForColumn(
        COLUMN_GRAPH, new GraphDelegate(w.revisions, [this](QPainter* painter, const QStyleOptionViewItem& option,
                                                            const QModelIndex& index) {
            if (m_sortedByRevision)
                m_revisionTree.DrawTreeToSubItem(index.siblingAtColumn(COLUMN_REVISION).data(SORT_KEY_ROLE).toInt(),
                                                 option.rect, painter, m_ascending);
        }));
    w.revisions->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(w.revisions, &QWidget::customContextMenuRequested, this, &OvuOpenProjectRevisionDialog::ShowContextMenu);
    connect(w.revisions->header(), &QHeaderView::sectionClicked, this,
            &OvuOpenProjectRevisionDialog::OnRevisionHeaderClicked);
    connect(w.oldType->header(), &QHeaderView::sectionClicked, this,
            &OvuOpenProjectRevisionDialog::OnOldTypeHeaderClicked);

    auto* messagePage = new QWidget;
    auto* messageLayout = new QVBoxLayout(messagePage);
    w.message = new QLabel;
    w.message->setWordWrap(true);
    w.message->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    messageLayout->addWidget(w.message);
    auto* messageButtons = new QHBoxLayout;
    messageButtons->addStretch();
    w.migrate = new QPushButton(DialogText(L"MigrateBtn"));
    w.restore = new QPushButton(DialogText(L"RestoreBtn"));
    messageButtons->addWidget(w.migrate);
    messageButtons->addWidget(w.restore);
    messageLayout->addLayout(messageButtons);
    messageLayout->addStretch();
    connect(w.migrate, &QPushButton::clicked, this, [this] { DoMigrateSelectProject(m_projectFolder); });
    connect(w.restore, &QPushButton::clicked, this, [this] { DoRestoreSeletProjectBackupFile(m_projectFolder); });

    w.pages->insertWidget(PAGE_REVISIONS, w.revisions);
    w.pages->insertWidget(PAGE_OLD_TYPE, w.oldType);
    w.pages->insertWidget(PAGE_MESSAGE, messagePage);
    listLayout->addWidget(w.pages, 1);

    w.splitter = new QSplitter(Qt::Horizontal);
    w.splitter->addWidget(folderSide);
    w.splitter->addWidget(listSide);
    w.splitter->setChildrenCollapsible(false);
    folderSide->setMinimumWidth(MIN_TREE_WIDTH_PX);
    w.splitter->setStretchFactor(1, 1);

    w.latest = new QToolButton;
    w.relation = new QToolButton;
    const std::pair<QToolButton*, const wchar_t*> toggles[] = {{w.latest, L"ShowLatestRevision"},
                                                               {w.relation, L"ShowParentRelationRevision"}};
    for (const auto& [button, key] : toggles) {
        button->setCheckable(true);
        button->setText(DialogText((std::wstring(key) + L"Button").c_str()));
        button->setToolTip(DialogText((std::wstring(key) + L"Tooltip").c_str()));
    }
    connect(w.latest, &QToolButton::clicked, this, [this] { OnToggle(true); });
    connect(w.relation, &QToolButton::clicked, this, [this] { OnToggle(false); });
    w.ok = new QPushButton(PoolText(L"Dialog", L"Open"));
    w.ok->setDefault(true);
    auto* cancel = new QPushButton(PoolText(L"Dialog", L"Cancel"));
    connect(w.ok, &QPushButton::clicked, this, &OvuOpenProjectRevisionDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &OvuOpenProjectRevisionDialog::reject);
    w.savePath = new QCheckBox(PoolText(L"File", L"SavePathButton"));
    connect(w.savePath, &QCheckBox::toggled, this, [this](bool on) { m_saveProjectPath = on; });

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(w.latest);
    bottom->addWidget(w.relation);
    bottom->addStretch();
    bottom->addWidget(w.savePath);
    bottom->addWidget(w.ok);
    bottom->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(w.splitter, 1);
    layout->addLayout(bottom);

    // Folders load in the background, so the chosen one is brought into view once its parent has loaded.
    connect(w.folders, &QFileSystemModel::directoryLoaded, this, [this] {
        const QModelIndex current = m_widgets->tree->currentIndex();
        if (current.isValid())
            m_widgets->tree->scrollTo(current);
    });
    connect(w.tree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& index) {
        if (IsNowUpdating())
            return;
        ChangeFolder(m_widgets->folders->filePath(index).toStdWString(), false);
    });
}

void OvuOpenProjectRevisionDialog::showEvent(QShowEvent* event) {
    if (!m_initialised) {
        m_initialised = true;
        ++m_updating;
        ApplySettings();
        m_widgets->savePath->setChecked(m_saveProjectPath);
        m_widgets->path->setText(QString::fromStdWString(m_projectFolder));
        ChangeFolder(m_projectFolder, true);
        if (m_defaultSelectedRevision >= 0)
            SelectRevisionList(m_defaultSelectedRevision);
        UpdateWindowState();
        --m_updating;
    }
    OvuDialog::showEvent(event);
}

void OvuOpenProjectRevisionDialog::ApplySettings() {
    int width = 820, height = 480, treeWidth = 280;
    DoReadUserConfig(SETTINGS_SECTION, L"WindowWidth", width);
    DoReadUserConfig(SETTINGS_SECTION, L"WindowHeight", height);
    DoReadUserConfig(SETTINGS_SECTION, L"ProjectTreeWidth", treeWidth);
    treeWidth = std::max(treeWidth, MIN_TREE_WIDTH_PX);
    resize(std::max(width, MIN_WINDOW_SIZE_PX.width()), std::max(height, MIN_WINDOW_SIZE_PX.height()));
    m_widgets->splitter->setSizes({treeWidth, std::max(width - treeWidth, 1)});
    const auto applyColumns = [this](QTreeWidget* list, const auto& columns) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            int columnWidth = columns[i].defaultWidthPx;
            if (!DoReadUserConfig(SETTINGS_SECTION, columns[i].key, columnWidth) && i == COLUMN_DATE)
                m_fitDateColumn = true; // the locale's date may be longer than the default width
            list->setColumnWidth(static_cast<int>(i), std::max(columnWidth, 1));
        }
    };
    applyColumns(m_widgets->revisions, REVISION_COLUMNS);
    applyColumns(m_widgets->oldType, OLD_TYPE_COLUMNS);
}

void OvuOpenProjectRevisionDialog::StoreSettings() {
    DoWriteUserConfig(SETTINGS_SECTION, L"WindowWidth", frameGeometry().width());
    DoWriteUserConfig(SETTINGS_SECTION, L"WindowHeight", frameGeometry().height());
    DoWriteUserConfig(SETTINGS_SECTION, L"ProjectTreeWidth", m_widgets->splitter->sizes().value(0));
    const auto storeColumns = [this](QTreeWidget* list, const auto& columns) {
        for (std::size_t i = 0; i < columns.size(); ++i)
            DoWriteUserConfig(SETTINGS_SECTION, columns[i].key, list->columnWidth(static_cast<int>(i)));
    };
    storeColumns(m_widgets->revisions, REVISION_COLUMNS);
    storeColumns(m_widgets->oldType, OLD_TYPE_COLUMNS);
}

void OvuOpenProjectRevisionDialog::done(int result) {
    if (m_initialised)
        StoreSettings();
    OvuDialog::done(result);
}

bool OvuOpenProjectRevisionDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_widgets->path) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                OnPathEntered(); // Enter takes the folder; it does not open anything
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            OnPathEntered();
        }
    }
    return OvuDialog::eventFilter(watched, event);
}

void OvuOpenProjectRevisionDialog::OnPathEntered() {
    if (IsNowUpdating())
        return;
    const std::wstring typed = m_widgets->path->text().toStdWString();
    if (typed == m_projectFolder)
        return;
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(typed, error);
    ++m_updating;
    ChangeFolder(error || typed.empty() ? typed : canonical.wstring(), true);
    --m_updating;
}

void OvuOpenProjectRevisionDialog::ChangeFolder(const std::wstring& folder, bool selectInTree) {
    ++m_updating;
    m_projectFolder = folder;
    if (!selectInTree)
        m_widgets->path->setText(QString::fromStdWString(folder));
    else if (!folder.empty() && !QFileInfo(QString::fromStdWString(folder)).isFile()) {
        const QModelIndex index = m_widgets->folders->index(QString::fromStdWString(folder));
        if (index.isValid()) {
            m_widgets->tree->setCurrentIndex(index);
            m_widgets->tree->scrollTo(index);
        }
    }
    ResetRevisionListFilter();
    UpdateProjectRevisionList(false);
    UpdateWindowState();
    --m_updating;
}

void OvuOpenProjectRevisionDialog::ResetRevisionListFilter() {
    m_widgets->latest->setChecked(false);
    m_widgets->relation->setChecked(false);
}

void OvuOpenProjectRevisionDialog::OnToggle(bool latestClicked) {
    Widgets& w = *m_widgets;
    if (!latestClicked && !m_isSessionFolder)
        w.relation->setChecked(false);
    if (w.latest->isChecked() && w.relation->isChecked())
        (latestClicked ? w.relation : w.latest)->setChecked(false);
    ++m_updating;
    UpdateProjectRevisionList(true);
    UpdateWindowState();
    --m_updating;
}

bool OvuOpenProjectRevisionDialog::HasXmlProjectFile(const OvuProjectRevision& revision) const {
    return OrvaneBaseEnv::IsFileExist(revision.GetRevisionProjectXmlFilePathW().c_str());
}

bool OvuOpenProjectRevisionDialog::IsOpenable(const OvuProjectRevision& revision) const {
    if (m_revisionManager && !m_revisionManager->IsOpenableProjectRevision(revision))
        return false;
    return !m_findXmlMode || HasXmlProjectFile(revision);
}

void OvuOpenProjectRevisionDialog::UpdateProjectRevisionList(bool refilterOnly) {
    Widgets& w = *m_widgets;
    w.revisions->clear();
    w.oldType->clear();
    m_revisionTree.DeleteRevisionTree();
    if (!refilterOnly) {
        m_revisions.clear();
        m_oldTypeEntries.clear();
        m_isSessionFolder = m_backupExists = m_viewerFile = m_oldType = false;
        std::vector<std::wstring> projectFiles;
        m_hasProjectFiles =
            !m_projectFolder.empty() &&
            OvuDataFolder::GetAllProjectFilePath(m_projectFolder, projectFiles, OvuDataFolder::FindProjectType::Native);
        if (!m_hasProjectFiles)
            return;
        m_viewerFile = OvuDataFolder::IsViewerFile(m_projectFolder);
        if (m_viewerFile)
            return;
        if (m_dataFolder)
            m_isSessionFolder = m_dataFolder->IsSessionFolder(m_projectFolder);
        if (!IsEnableOpenRevisionWithBackup() && !m_isSessionFolder &&
            OvuProjectRevisionManagerBase::IsExistBackupRevision(m_projectFolder)) {
            m_backupExists = true;
            return;
        }
        if (!OvuProjectRevisionManagerBase::GetProjectRevisionList(m_projectFolder, m_revisions))
            m_oldType = true;
    }
    if (m_oldType && IsEnableSelectOldTypeProject()) {
        FillOldTypeList();
        return;
    }
    if (m_backupExists || m_revisions.empty())
        return;
    const bool latest = w.latest->isChecked();
    const bool relation = m_isSessionFolder && w.relation->isChecked();
    const int current =
        m_isSessionFolder && m_revisionManager ? m_revisionManager->GetCurrentProjectRevisionNumber() : -1;
    const std::vector<std::size_t> picked =
        OvuProjectRevisionDialogUtil::FilterRevisions(m_revisions, latest, relation, current);
    if (picked.empty())
        return;
    m_revisionTree.CreateRevisionTree(m_revisions, picked);
    const QIcon openable = style()->standardIcon(QStyle::SP_FileIcon);
    const QIcon warning = style()->standardIcon(QStyle::SP_MessageBoxWarning);
    int highest = -1;
    bool currentListed = false;
    for (const std::size_t position : picked) {
        const OvuProjectRevision& revision = m_revisions[position];
        const int number = revision.GetRevisionNumber();
        auto* item = new QTreeWidgetItem(w.revisions);
        const bool canOpen = IsOpenable(revision);
        item->setIcon(COLUMN_REVISION, canOpen ? openable : warning);
        item->setText(COLUMN_REVISION, QString::number(number));
        item->setTextAlignment(COLUMN_REVISION, Qt::AlignRight | Qt::AlignVCenter);
        item->setData(COLUMN_REVISION, SORT_KEY_ROLE, number);
        item->setData(COLUMN_REVISION, REVISION_INDEX_ROLE, static_cast<qulonglong>(position));
        item->setText(COLUMN_DATE, FormatTime(revision.GetRevisionSaveDate()));
        item->setData(COLUMN_DATE, SORT_KEY_ROLE, static_cast<qlonglong>(revision.GetRevisionSaveDate()));
        item->setText(COLUMN_COMMENT, QString::fromStdWString(revision.GetRevisionCommentW()));
        item->setData(COLUMN_COMMENT, SORT_KEY_ROLE, QString::fromStdWString(revision.GetRevisionCommentW()));
        QString tip;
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
            if (isCurrent) {
                QFont bold = font();
                bold.setBold(true);
                item->setFont(column, bold);
            }
        }
        highest = std::max(highest, number);
        currentListed = currentListed || isCurrent;
    }
    SortRevisionList();
    if (m_fitDateColumn) {
        const int width = w.revisions->columnWidth(COLUMN_DATE);
        w.revisions->resizeColumnToContents(COLUMN_DATE);
        w.revisions->setColumnWidth(COLUMN_DATE, std::max(width, w.revisions->columnWidth(COLUMN_DATE)));
    }
    SelectRevisionList(currentListed ? m_revisionManager->GetCurrentProjectRevisionNumber() : highest);
}

void OvuOpenProjectRevisionDialog::SortRevisionList() {
    Widgets& w = *m_widgets;
    QHeaderView* header = w.revisions->header();
    if (w.revisionSortColumn < 0) {
        header->setSortIndicatorShown(false);
        SortRows(*w.revisions, COLUMN_REVISION, Qt::DescendingOrder);
        m_sortedByRevision = true;
        m_ascending = false;
        return;
    }
    header->setSortIndicatorShown(true);
    SortRows(*w.revisions, w.revisionSortColumn, w.revisionSortOrder);
}

void OvuOpenProjectRevisionDialog::OnRevisionHeaderClicked(int column) {
    Widgets& w = *m_widgets;
    if (column == COLUMN_GRAPH) {
        // The graph column does not sort; put the arrow back where it was.
        SortRevisionList();
        if (w.revisionSortColumn >= 0)
            w.revisions->header()->setSortIndicator(w.revisionSortColumn, w.revisionSortOrder);
        return;
    }
    if (w.revisionSortColumn == column)
        w.revisionSortOrder = w.revisionSortOrder == Qt::DescendingOrder ? Qt::AscendingOrder : Qt::DescendingOrder;
    else {
        w.revisionSortColumn = column;
        w.revisionSortOrder = column == COLUMN_COMMENT ? Qt::AscendingOrder : Qt::DescendingOrder;
        m_sortedByRevision = column == COLUMN_REVISION;
    }
    m_ascending = w.revisionSortOrder == Qt::AscendingOrder;
    w.revisions->header()->setSortIndicator(w.revisionSortColumn, w.revisionSortOrder);
    SortRevisionList();
    w.revisions->viewport()->update();
}

void OvuOpenProjectRevisionDialog::OnOldTypeHeaderClicked(int column) {
    Widgets& w = *m_widgets;
    const bool showedDown = w.oldTypeSortColumn == column && w.oldTypeSortOrder == Qt::DescendingOrder;
    const bool showedNone = w.oldTypeSortColumn != column;
    w.oldTypeSortOrder =
        showedDown || (showedNone && column != COLUMN_MODIFIED) ? Qt::AscendingOrder : Qt::DescendingOrder;
    w.oldTypeSortColumn = column;
    w.oldType->header()->setSortIndicatorShown(true);
    w.oldType->header()->setSortIndicator(column, w.oldTypeSortOrder);
    SortRows(*w.oldType, column, w.oldTypeSortOrder);
}

void OvuOpenProjectRevisionDialog::FillOldTypeList() {
    Widgets& w = *m_widgets;
    m_isSessionFolder = false;
    std::vector<std::wstring> paths;
    OvuDataFolder::GetAllProjectFilePath(m_projectFolder, paths,
                                         m_findXmlMode ? OvuDataFolder::FindProjectType::Xml
                                                       : OvuDataFolder::FindProjectType::Native);
    for (const std::wstring& path : paths) {
        const QFileInfo file(QString::fromStdWString(path));
        if (file.exists())
            m_oldTypeEntries.push_back({path, static_cast<std::time_t>(file.lastModified().toSecsSinceEpoch())});
    }
    for (std::size_t i = 0; i < m_oldTypeEntries.size(); ++i) {
        const OldTypeEntry& entry = m_oldTypeEntries[i];
        auto* item = new QTreeWidgetItem(w.oldType);
        item->setText(COLUMN_NAME, QFileInfo(QString::fromStdWString(entry.path)).fileName());
        item->setData(COLUMN_NAME, SORT_KEY_ROLE, QString::fromStdWString(entry.path));
        item->setData(COLUMN_NAME, REVISION_INDEX_ROLE, static_cast<qulonglong>(i));
        item->setText(COLUMN_MODIFIED, FormatTime(entry.modified));
        item->setData(COLUMN_MODIFIED, SORT_KEY_ROLE, static_cast<qlonglong>(entry.modified));
    }
    if (w.oldTypeSortColumn < 0)
        SortRows(*w.oldType, COLUMN_NAME, Qt::AscendingOrder);
    else
        SortRows(*w.oldType, w.oldTypeSortColumn, w.oldTypeSortOrder);
}

void OvuOpenProjectRevisionDialog::SelectRevisionList(int revision) {
    QTreeWidget& list = *m_widgets->revisions;
    QTreeWidgetItem* target = nullptr;
    for (int row = 0; row < list.topLevelItemCount(); ++row)
        if (list.topLevelItem(row)->data(COLUMN_REVISION, SORT_KEY_ROLE).toInt() == revision)
            target = list.topLevelItem(row);
    if (!target)
        return;
    list.clearSelection();
    target->setSelected(true);
    list.setCurrentItem(target, COLUMN_REVISION, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    list.scrollToItem(target);
}

OvuProjectRevision* OvuOpenProjectRevisionDialog::GetSelectedRevision() const {
    const QList<QTreeWidgetItem*> selected = m_widgets->revisions->selectedItems();
    if (selected.size() != 1)
        return nullptr;
    const auto position = selected.front()->data(COLUMN_REVISION, REVISION_INDEX_ROLE).toULongLong();
    return position < m_revisions.size() ? const_cast<OvuProjectRevision*>(&m_revisions[position]) : nullptr;
}

void OvuOpenProjectRevisionDialog::UpdateWindowState() {
    Widgets& w = *m_widgets;
    QString message;
    Page page = PAGE_REVISIONS;
    bool okEnabled = false;
    bool migrate = false;
    if (!m_hasProjectFiles) {
    } else if (m_viewerFile) {
        page = PAGE_MESSAGE;
        message = QString::fromStdWString(GetViewerFileWarningMessage());
    } else if (m_backupExists) {
        page = PAGE_MESSAGE;
        message = DialogText(L"RestoreBackupMessage");
    } else if (m_oldType && IsEnableSelectOldTypeProject()) {
        page = PAGE_OLD_TYPE;
        okEnabled = w.oldType->selectedItems().size() == 1;
    } else if (m_revisions.empty()) {
        page = PAGE_MESSAGE;
        migrate = IsEnableMigrateProject();
        message = DialogText(migrate ? L"MigrateMessage" : L"WarningFormerVersion");
    } else {
        const OvuProjectRevision* revision = GetSelectedRevision();
        okEnabled = revision && IsOpenable(*revision);
    }
    w.pages->setCurrentIndex(page);
    w.message->setText(message);
    w.migrate->setVisible(migrate);
    w.restore->setVisible(page == PAGE_MESSAGE && m_backupExists);
    w.ok->setEnabled(okEnabled);
    const bool editable = m_enableEditProjectPath != 0;
    w.path->setEnabled(editable);
    w.tree->setEnabled(editable);
    w.savePath->setEnabled(editable);
    w.relation->setVisible(m_isSessionFolder);
    w.relation->setEnabled(m_isSessionFolder);
    w.latest->setVisible(page != PAGE_OLD_TYPE);
}

void OvuOpenProjectRevisionDialog::accept() {
    if (m_projectFolder.empty())
        return;
    if (IsSelectOldTypeProject()) {
        const QList<QTreeWidgetItem*> selected = m_widgets->oldType->selectedItems();
        if (selected.size() != 1)
            return;
        const auto entry = selected.front()->data(COLUMN_NAME, REVISION_INDEX_ROLE).toULongLong();
        if (entry >= m_oldTypeEntries.size())
            return;
        m_projectFilePath = m_oldTypeEntries[entry].path;
        m_chosenRevision = -1;
    } else {
        const QList<QTreeWidgetItem*> selected = m_widgets->revisions->selectedItems();
        if (selected.size() != 1)
            return;
        m_chosenRevision = selected.front()->data(COLUMN_REVISION, SORT_KEY_ROLE).toInt();
    }
    if (m_saveProjectPath)
        DoWriteUserConfig(L"OrvaneBase", L"OpenProjectPath", m_projectFolder);
    OvuDialog::accept();
}

void OvuOpenProjectRevisionDialog::ShowContextMenu(const QPoint& where) {
    QTreeWidget& list = *m_widgets->revisions;
    if (!list.itemAt(where))
        return;
    const bool single = list.selectedItems().size() == 1;
    QMenu menu(this);
    if (IsEnableEditRevisionCommentMenu()) {
        menu.addAction(DialogText(L"EditCommentCommand"), this, &OvuOpenProjectRevisionDialog::EditComment)
            ->setEnabled(single);
        menu.addSeparator();
    }
    if (IsEnableDeleteRevisionMenu()) {
        menu.addAction(DialogText(L"DeleteRevisionCommand"), this, &OvuOpenProjectRevisionDialog::DeleteRevisions);
        menu.addSeparator();
    }
    if (IsEnableShowRevisionPropertyMenu())
        menu.addAction(DialogText(L"ShowProperty"), this, &OvuOpenProjectRevisionDialog::ShowProperty)
            ->setEnabled(single);
    if (!menu.isEmpty())
        menu.exec(list.viewport()->mapToGlobal(where));
}

void OvuOpenProjectRevisionDialog::EditComment() {
    OvuProjectRevision* revision = GetSelectedRevision();
    if (!IsEnableEditRevisionCommentMenu() || !revision)
        return;
    if (DoEditSelectRevisionComment(revision)) {
        UpdateProjectRevisionList(false);
        UpdateWindowState();
    }
}

void OvuOpenProjectRevisionDialog::ShowProperty() {
    OvuProjectRevision* revision = GetSelectedRevision();
    if (IsEnableShowRevisionPropertyMenu() && !m_projectFolder.empty() && revision)
        DoShowSelectRevisionProperty(revision);
}

void OvuOpenProjectRevisionDialog::DeleteRevisions() {
    if (!IsEnableDeleteRevisionMenu() || !m_revisionManager)
        return;
    const QString caption = windowTitle();
    const QList<QTreeWidgetItem*> selected = m_widgets->revisions->selectedItems();
    if (static_cast<std::size_t>(selected.size()) >= m_revisions.size()) {
        QMessageBox::information(this, caption, DialogText(L"DeleteRevisionError_AllRevision"));
        return;
    }
    if (QMessageBox::question(this, caption, DialogText(L"ConfirmDeleteRevisionMessage")) != QMessageBox::Yes)
        return;
    std::set<int> numbers;
    for (const QTreeWidgetItem* item : selected)
        numbers.insert(item->data(COLUMN_REVISION, SORT_KEY_ROLE).toInt());
    OvuProjectRevisionManagerBase::DeleteResults results;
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
