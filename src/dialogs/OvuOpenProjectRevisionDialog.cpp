// The frame of the open-project-revision dialog: its widgets and settings, the folder tree and path field, the
// toggles, the window state and OK. The lists are in OvuOpenProjectRevisionDialogLists.cpp.
#include "ovbase/dialogs/OvuOpenProjectRevisionDialog.h"
#include "OpenProjectRevisionParts.h"

#include "ovbase/datafolder/OvuDataFolder.h"
#include "ovbase/datafolder/OvuProjectRevisionManagerBase.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "platform/UserFolders.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <array>
#include <filesystem>

namespace ovbase {
namespace {

using namespace open_revision;
constexpr const wchar_t* SECTION = L"OpenProjectRevisionDialog";
constexpr const wchar_t* SETTINGS_SECTION = L"OpenRevisionDialog";
constexpr int MIN_TREE_WIDTH_PX = 110;
constexpr int MIN_LIST_WIDTH_PX = 120;
constexpr QSize MIN_WINDOW_SIZE_PX(300, 250);
constexpr QSize DEFAULT_WINDOW_SIZE_PX(820, 480);
constexpr int DEFAULT_TREE_WIDTH_PX = 280;
constexpr int TOGGLE_SIZE_PX = 33;
constexpr int TOGGLE_IMAGE_SIZE_PX = 20;

// The values are positions in the stacked widget, so BuildWidgets must insert the pages in this
// order.
enum Page { PAGE_REVISIONS, PAGE_OLD_TYPE, PAGE_MESSAGE };

QString PoolText(const wchar_t* section, const wchar_t* key) {
    return QString::fromWCharArray(OrvaneBaseEnv::LoadStringFromOVBasePool(section, key));
}
QString DialogText(const wchar_t* key) {
    return PoolText(SECTION, key);
}

// Empty when there is no folder for user settings; the readers and writers below then report
// failure instead of using a relative path.
std::wstring DialogSettingsFile() {
    const platform::SystemPath folder = platform::UserSettingsFolder();
    return folder.empty() ? std::wstring() : (folder / "STELLMARK/OrvaneBase/OrvaneBase.ini").wstring();
}

// Widths of the columns and the settings that keep them.
struct ColumnSetting {
    const wchar_t* key;
    int defaultWidthPx;
};
// A row's place is its column number, since the widths are read and stored by index. A new column
// needs its row at the same place as in RevisionColumn.
constexpr std::array<ColumnSetting, REVISION_COLUMN_COUNT> REVISION_COLUMNS = {{
    {L"RevisionNumWidth", 60},
    {L"RevisionTreeWidth", 45},
    {L"RevisionDateWidth", 140},
    {L"RevisionCommentWidth", 230},
}};
constexpr std::array<ColumnSetting, OLD_TYPE_COLUMN_COUNT> OLD_TYPE_COLUMNS = {
    {{L"OldProjectNameWidth", 230}, {L"OldProjectDateWidth", 140}}};

} // namespace

// The folders, with the project icon on those that hold a project file and the open session in bold.
class OvuOpenProjectRevisionDialog::SelectProjectTree::Folders : public QFileSystemModel {
public:
    Folders(QObject* parent, const OvuOpenProjectRevisionDialog& dialog)
        : QFileSystemModel(parent), m_dialog(dialog), m_projectIcon(ProjectFolderIcon()) {
        setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
        setRootPath(QDir::rootPath());
    }

    // Only the name column is changed: a project folder gets its own icon and the session folder
    // the bold font. Without a data folder no row is bold. Everything else, a plain folder's icon
    // included, comes from the base model.
    QVariant data(const QModelIndex& index, int role) const override {
        if (index.column() == 0 && role == Qt::DecorationRole && HoldsProjectFile(filePath(index)))
            return m_projectIcon;
        if (index.column() == 0 && role == Qt::FontRole && m_dialog.m_dataFolder &&
            m_dialog.m_dataFolder->IsSessionFolder(filePath(index).toStdWString()))
            return m_dialog.m_widgets->bold;
        return QFileSystemModel::data(index, role);
    }

    void Forget() { m_holdsProjectFile.clear(); }

private:
    // Asked each time a row is painted, so the answer is kept until the dialog reloads.
    bool HoldsProjectFile(const QString& folder) const {
        // The answer is stored for folders without a project file too, as they would otherwise be
        // searched at each paint. A project file that appears later shows only after Forget.
        const auto known = m_holdsProjectFile.find(folder);
        if (known != m_holdsProjectFile.end())
            return known->second;
        std::vector<std::wstring> files;
        const bool holds =
            OvuDataFolder::GetAllProjectFilePath(folder.toStdWString(), files, OvuDataFolder::FindProjectType::Native);
        m_holdsProjectFile.emplace(folder, holds);
        return holds;
    }

    const OvuOpenProjectRevisionDialog& m_dialog;
    QIcon m_projectIcon;
    mutable std::map<QString, bool> m_holdsProjectFile;
};

OvuOpenProjectRevisionDialog::SelectProjectTree::SelectProjectTree(OvuOpenProjectRevisionDialog& dialog)
    : m_folders(new Folders(this, dialog)) {
    setModel(m_folders);
    setHeaderHidden(true);
    for (int column = 1; column < m_folders->columnCount(); ++column)
        hideColumn(column);
    setRootIndex(m_folders->index(QDir::rootPath()));
    // Folders load and sort in the background, which moves the chosen one; the view follows it.
    connect(m_folders, &QFileSystemModel::directoryLoaded, this, &SelectProjectTree::FollowSelection);
    connect(m_folders, &QAbstractItemModel::layoutChanged, this, &SelectProjectTree::FollowSelection);
    connect(m_folders, &QAbstractItemModel::rowsInserted, this, &SelectProjectTree::FollowSelection);
    // Dragging the scroll bar counts as the user taking over, like the mouse, wheel and key
    // handlers below; the next background load would otherwise pull the view back.
    connect(verticalScrollBar(), &QScrollBar::sliderPressed, this, [this] { m_following = false; });
}

// A folder the model does not know leaves the selection as it was. Setting the current index
// raises currentChanged, which the dialog ignores while m_updating is above zero, so the caller
// must hold that counter. The first scroll may miss while folders are still loading, so
// m_following stays on for later model signals.
void OvuOpenProjectRevisionDialog::SelectProjectTree::SelectPath(const std::wstring& folder) {
    const QModelIndex index = m_folders->index(QString::fromStdWString(folder));
    if (!index.isValid())
        return;
    setCurrentIndex(index);
    expand(index);
    m_following = true;
    FollowSelection();
}

void OvuOpenProjectRevisionDialog::SelectProjectTree::FollowSelection() {
    if (m_following && currentIndex().isValid())
        scrollTo(currentIndex());
}

// Following ends before the base handles the press, because that can expand a folder and so bring
// in rows, whose signal would scroll away from where the user clicked.
void OvuOpenProjectRevisionDialog::SelectProjectTree::mousePressEvent(QMouseEvent* event) {
    m_following = false;
    QTreeView::mousePressEvent(event);
}

void OvuOpenProjectRevisionDialog::SelectProjectTree::wheelEvent(QWheelEvent* event) {
    m_following = false;
    QTreeView::wheelEvent(event);
}

void OvuOpenProjectRevisionDialog::SelectProjectTree::keyPressEvent(QKeyEvent* event) {
    m_following = false;
    QTreeView::keyPressEvent(event);
}

std::wstring OvuOpenProjectRevisionDialog::SelectProjectTree::GetPath(const QModelIndex& index) const {
    return m_folders->filePath(index).toStdWString();
}

void OvuOpenProjectRevisionDialog::SelectProjectTree::ForgetProjectFolders() {
    m_folders->Forget();
    viewport()->update();
}

// The folder stored by an earlier OK is the starting value; SetProjectFolder replaces it. If
// nothing can be read, m_projectFolder stays as it was. The texts are filled in later, by
// OnInitDialog.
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
// A counter and not a flag, since updates nest: OnPathEntered raises it and ChangeFolder raises it
// again, and the inner end must not let the signals through while the outer update is still
// running.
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
// While this is false, a project folder without revisions shows the former-version warning and no
// migrate button.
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

// Reads from the user configuration if its path is set and from the dialog's own settings file
// otherwise, without falling back from one to the other. On failure false is returned and value
// keeps what it held.
bool OvuOpenProjectRevisionDialog::DoReadUserConfig(const wchar_t* section, const wchar_t* key, std::wstring& value) {
    if (OrvaneBaseEnv::IsSetUserConfigPath()) {
        std::wstring buffer(OrvaneBaseEnv::ConfigValueLengthMax, L'\0');
        if (!OrvaneBaseEnv::ReadUserConfig(section, key, buffer.data(), nullptr, true))
            return false;
        // The buffer has the full maximum length; without the cut the string would carry its
        // trailing zeros and compare unequal to the same path typed by the user.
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

// Creates the widgets without their texts and connects them. The bold font comes before the tree,
// whose model hands it out for the session folder's row.
void OvuOpenProjectRevisionDialog::BuildWidgets() {
    Widgets& w = *m_widgets;
    w.bold = font();
    w.bold.setBold(true);
    setSizeGripEnabled(true);
    setMinimumSize(MIN_WINDOW_SIZE_PX);

    auto* folderSide = new QWidget;
    auto* folderLayout = new QVBoxLayout(folderSide);
    folderLayout->setContentsMargins(0, 0, 0, 0);
    w.folderLabel = new QLabel;
    folderLayout->addWidget(w.folderLabel);
    w.path = new QLineEdit;
    w.path->installEventFilter(this);
    folderLayout->addWidget(w.path);
    w.tree = new SelectProjectTree(*this);
    folderLayout->addWidget(w.tree, 1);
    // The false tells ChangeFolder that the tree already shows the folder and the path field has
    // to follow. The guard keeps SelectPath from starting a second change from inside the first.
    connect(w.tree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& index) {
        if (!IsNowUpdating())
            ChangeFolder(m_widgets->tree->GetPath(index), false);
    });

    w.revisions = new ProjectRevisionList(*this);
    w.oldType = new OldTypeProjectList(*this);
    // Selection changes during an update are skipped, because the updates below call
    // UpdateWindowState themselves once the data is in place.
    for (QTreeWidget* list : {static_cast<QTreeWidget*>(w.revisions), static_cast<QTreeWidget*>(w.oldType)})
        connect(list, &QTreeWidget::itemSelectionChanged, this, [this] {
            if (!IsNowUpdating())
                UpdateWindowState();
        });

    auto* messagePage = new QWidget;
    auto* messageLayout = new QVBoxLayout(messagePage);
    w.message = new QLabel;
    w.message->setWordWrap(true);
    w.message->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    messageLayout->addWidget(w.message);
    auto* messageButtons = new QHBoxLayout;
    messageButtons->addStretch();
    w.migrate = new QPushButton;
    w.restore = new QPushButton;
    messageButtons->addWidget(w.migrate);
    messageButtons->addWidget(w.restore);
    messageLayout->addLayout(messageButtons);
    messageLayout->addStretch();
    connect(w.migrate, &QPushButton::clicked, this, [this] { DoMigrateSelectProject(m_projectFolder); });
    connect(w.restore, &QPushButton::clicked, this, [this] { DoRestoreSeletProjectBackupFile(m_projectFolder); });

    w.pages = new QStackedWidget;
    w.pages->insertWidget(PAGE_REVISIONS, w.revisions);
    w.pages->insertWidget(PAGE_OLD_TYPE, w.oldType);
    w.pages->insertWidget(PAGE_MESSAGE, messagePage);

    w.latest = new QToolButton;
    w.relation = new QToolButton;
    w.latest->setIcon(ToggleIcon(":/ovbase/dialogs/show-latest-on.png", ":/ovbase/dialogs/show-latest-off.png"));
    w.relation->setIcon(ToggleIcon(":/ovbase/dialogs/show-related-on.png", ":/ovbase/dialogs/show-related-off.png"));
    for (QToolButton* toggle : {w.latest, w.relation}) {
        toggle->setCheckable(true);
        toggle->setFixedSize(TOGGLE_SIZE_PX, TOGGLE_SIZE_PX);
        toggle->setIconSize({TOGGLE_IMAGE_SIZE_PX, TOGGLE_IMAGE_SIZE_PX});
    }
    // The clicked signal, unlike toggled, is not sent by setChecked, so OnToggle and
    // ResetRevisionListFilter can switch the buttons without starting OnToggle again.
    connect(w.latest, &QToolButton::clicked, this, [this] { OnToggle(true); });
    connect(w.relation, &QToolButton::clicked, this, [this] { OnToggle(false); });
    w.ok = new QPushButton;
    w.ok->setDefault(true);
    w.cancel = new QPushButton;
    connect(w.ok, &QPushButton::clicked, this, &OvuOpenProjectRevisionDialog::accept);
    connect(w.cancel, &QPushButton::clicked, this, &OvuOpenProjectRevisionDialog::reject);
    w.savePath = new QCheckBox;
    connect(w.savePath, &QCheckBox::toggled, this, [this](bool on) { m_saveProjectPath = on; });

    // The toggles lie under the list, the buttons at its right, the check box under them.
    auto* listSide = new QWidget;
    listSide->setMinimumWidth(MIN_LIST_WIDTH_PX);
    auto* listLayout = new QVBoxLayout(listSide);
    listLayout->setContentsMargins(0, 0, 0, 0);
    w.revisionLabel = new QLabel;
    listLayout->addWidget(w.revisionLabel);
    listLayout->addWidget(w.pages, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(w.latest);
    buttons->addWidget(w.relation);
    buttons->addStretch();
    buttons->addWidget(w.ok);
    buttons->addWidget(w.cancel);
    listLayout->addLayout(buttons);
    auto* saveRow = new QHBoxLayout;
    saveRow->addStretch();
    saveRow->addWidget(w.savePath);
    listLayout->addLayout(saveRow);

    w.splitter = new QSplitter(Qt::Horizontal);
    w.splitter->addWidget(folderSide);
    w.splitter->addWidget(listSide);
    w.splitter->setChildrenCollapsible(false);
    folderSide->setMinimumWidth(MIN_TREE_WIDTH_PX);
    w.splitter->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(w.splitter);
}

// The set-up waits for the first show so that it sees what the setters were given, and it runs
// before the base handler, which may centre the window by its size.
void OvuOpenProjectRevisionDialog::showEvent(QShowEvent* event) {
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    OvuDialog::showEvent(event);
}

bool OvuOpenProjectRevisionDialog::OnInitDialog() {
    Widgets& w = *m_widgets;
    setWindowTitle(DialogText(L"Title"));
    w.folderLabel->setText(DialogText(L"ProjectFolder"));
    w.revisionLabel->setText(DialogText(L"ProjectRevision"));
    w.ok->setText(PoolText(L"Dialog", L"Open"));
    w.cancel->setText(PoolText(L"Dialog", L"Cancel"));
    w.savePath->setText(PoolText(L"File", L"SavePathButton"));
    w.migrate->setText(DialogText(L"MigrateBtn"));
    w.restore->setText(DialogText(L"RestoreBtn"));
    w.latest->setToolTip(DialogText(L"ShowLatestRevisionTooltip"));
    w.relation->setToolTip(DialogText(L"ShowParentRelationRevisionTooltip"));
    w.savePath->setChecked(m_saveProjectPath);
    ApplyColumnWidths();

    // The order matters: the folder is loaded first, then the default revision is selected in the
    // filled list, and the window state comes last because OK depends on that selection.
    ++m_updating;
    w.path->setText(QString::fromStdWString(m_projectFolder));
    ChangeFolder(m_projectFolder, true);
    if (m_defaultSelectedRevision >= 0)
        SelectRevisionList(m_defaultSelectedRevision);
    // SelectPath has expanded the folder; one that holds a project is closed again, so its inner
    // folders do not fill the tree.
    if (m_hasProjectFiles)
        w.tree->collapse(w.tree->currentIndex());
    ApplyWindowSize();
    UpdateWindowState();
    --m_updating;
    return true;
}

// The stored size is the outer one, as the user sees it; the window's own size leaves out the frame.
void OvuOpenProjectRevisionDialog::ApplyWindowSize() {
    // With the default 820 by 480 and a frame of 8 pixels at each side, 32 on top and 8 below, the
    // inside becomes 804 by 440. A stored size that is too small ends at the 300 by 250 minimum.
    int width = DEFAULT_WINDOW_SIZE_PX.width(), height = DEFAULT_WINDOW_SIZE_PX.height();
    int treeWidth = DEFAULT_TREE_WIDTH_PX;
    DoReadUserConfig(SETTINGS_SECTION, L"WindowWidth", width);
    DoReadUserConfig(SETTINGS_SECTION, L"WindowHeight", height);
    DoReadUserConfig(SETTINGS_SECTION, L"ProjectTreeWidth", treeWidth);
    treeWidth = std::max(treeWidth, MIN_TREE_WIDTH_PX);
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    resize(std::max(width - frame.left() - frame.right(), MIN_WINDOW_SIZE_PX.width()),
           std::max(height - frame.top() - frame.bottom(), MIN_WINDOW_SIZE_PX.height()));
    // The two sizes are shares that the splitter fits to its real width: 820 with a tree of 280
    // gives 280 to 540. The lower bound of 1 matters when the stored tree is wider than the
    // window.
    m_widgets->splitter->setSizes({treeWidth, std::max(width - treeWidth, 1)});
}

void OvuOpenProjectRevisionDialog::ApplyColumnWidths() {
    const auto applyColumns = [this](QTreeWidget* list, const auto& columns) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            int columnWidth = columns[i].defaultWidthPx;
            // The read stands first in the condition so that it runs for each column and fills
            // columnWidth. The rest holds only for the revision list's date column, index 2 of
            // four columns; the old-type table has two columns and never sets the flag.
            if (!DoReadUserConfig(SETTINGS_SECTION, columns[i].key, columnWidth) && i == COLUMN_DATE &&
                columns.size() == REVISION_COLUMN_COUNT)
                m_fitDateColumn = true; // the locale's date may be longer than the default width
            list->setColumnWidth(static_cast<int>(i), std::max(columnWidth, 1));
        }
    };
    applyColumns(m_widgets->revisions, REVISION_COLUMNS);
    applyColumns(m_widgets->oldType, OLD_TYPE_COLUMNS);
}

// Stores the outer size, the counterpart of ApplyWindowSize, which takes the frame off again;
// storing the inner size would shrink the window by its frame at each opening. Failed writes are
// ignored, so the dialog closes all the same.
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

// OK, Cancel, Escape and the close button end here, so the layout is kept whichever way the dialog
// closes. A dialog that was never shown has no sizes worth keeping and would overwrite the stored
// ones. The sizes are taken before the base hides the window.
void OvuOpenProjectRevisionDialog::done(int result) {
    if (m_initialised)
        StoreSettings();
    OvuDialog::done(result);
}

bool OvuOpenProjectRevisionDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_widgets->path) {
        // Returning true consumes the key, so it never reaches the default button OK. A loss of
        // focus is handled and then passed on, as the field needs it for its own state.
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
    // Dots and links are resolved even if the end of the path does not exist: /data/a/../b becomes
    // /data/b when no link is involved. On an error or an empty field the text is taken as typed.
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(typed, error);
    const std::wstring folder = error || typed.empty() ? typed : canonical.wstring();
    // The field keeps the text as typed, so leaving it again must not reload the folder already shown.
    if (folder == m_projectFolder)
        return;
    ++m_updating;
    ChangeFolder(folder, true);
    --m_updating;
}

// The tree, the path field and the first show meet here. selectInTree names the side that has to
// follow: true moves the tree to the folder, false writes the path into the field. An empty path
// or one that names a file leaves the tree where it is, though the list is still updated.
void OvuOpenProjectRevisionDialog::ChangeFolder(const std::wstring& folder, bool selectInTree) {
    ++m_updating;
    m_projectFolder = folder;
    if (!selectInTree)
        m_widgets->path->setText(QString::fromStdWString(folder));
    else if (!folder.empty() && !QFileInfo(QString::fromStdWString(folder)).isFile())
        m_widgets->tree->SelectPath(folder);
    // The filters are dropped before the list is updated, so a new folder does not start out
    // filtered by a choice made for the old one. The window state is worked out last, from the
    // updated data.
    ResetRevisionListFilter();
    UpdateProjectRevisionList(false);
    UpdateWindowState();
    --m_updating;
}

void OvuOpenProjectRevisionDialog::ResetRevisionListFilter() {
    m_widgets->latest->setChecked(false);
    m_widgets->relation->setChecked(false);
}

// At most one of the two filters stays on. If latest is on and relation is clicked in the session
// folder, both are checked for a moment and latest is switched off; a click on the active one
// leaves none. Outside the session folder a click on relation is undone at once.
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

// Works out the page, the message and the buttons from the state of the folder. The first case
// that applies wins, so the order is a ranking: a backup, for example, comes before the old-type
// list and the revisions. It has to run after each change to the folder data or the selection.
void OvuOpenProjectRevisionDialog::UpdateWindowState() {
    Widgets& w = *m_widgets;
    QString message;
    Page page = PAGE_REVISIONS;
    bool okEnabled = false;
    bool migrate = false;
    // A folder without project files keeps the start values: the revision page, no message and OK
    // disabled.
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
    } else if (m_revisionsUnreadable) {
        // Asked before the empty list, so that revisions that could not be read are not reported
        // as a project of a former version.
        page = PAGE_MESSAGE;
        message = DialogText(L"RevisionsUnreadableMessage");
    } else if (m_revisions.empty()) {
        page = PAGE_MESSAGE;
        migrate = IsEnableMigrateProject();
        message = migrate ? DialogText(L"MigrateMessage") : DialogText(L"WarningFormerVersion");
    } else {
        const OvuProjectRevision* revision = GetSelectedRevision();
        okEnabled = revision && IsOpenable(*revision);
    }
    w.pages->setCurrentIndex(page);
    w.message->setText(message);
    w.migrate->setVisible(migrate);
    w.restore->setVisible(page == PAGE_MESSAGE && m_backupExists);
    w.ok->setEnabled(okEnabled);
    // A zero setting locks the tree together with the field, since either would change the folder,
    // and the save box too. The lists stay usable.
    const bool editable = m_enableEditProjectPath != 0;
    w.path->setEnabled(editable);
    w.tree->setEnabled(editable);
    w.savePath->setEnabled(editable);
    w.relation->setVisible(m_isSessionFolder);
    w.relation->setEnabled(m_isSessionFolder);
    w.latest->setVisible(page != PAGE_OLD_TYPE);
}

// Settles the results before the base closes the dialog: either a project file with revision -1 or
// a revision number. A double click also gets here, even with OK disabled, so the selection is
// checked again; with an empty folder path, or a selection other than one row, the dialog stays
// open.
void OvuOpenProjectRevisionDialog::accept() {
    if (m_projectFolder.empty())
        return;
    if (IsSelectOldTypeProject()) {
        const QList<QTreeWidgetItem*> selected = m_widgets->oldType->selectedItems();
        if (selected.size() != 1)
            return;
        // The row holds a position in the dialog's data and not its place on screen, which sorting
        // changes.
        const std::size_t entry = ProjectListBase::EntryOf(*selected.front());
        if (entry >= m_oldTypeEntries.size())
            return;
        m_projectFilePath = m_oldTypeEntries[entry].path;
        m_chosenRevision = -1;
    } else {
        const QList<QTreeWidgetItem*> selected = m_widgets->revisions->selectedItems();
        if (selected.size() != 1)
            return;
        // Openability is not asked again: a double click opens even what the button refuses.
        const std::size_t entry = ProjectListBase::EntryOf(*selected.front());
        m_chosenRevision = entry < m_revisions.size() ? m_revisions[entry].GetRevisionNumber() : 0;
    }
    // Written under the key that the constructor reads, so the next dialog starts in this folder.
    // Cancel leaves the stored path alone.
    if (m_saveProjectPath)
        DoWriteUserConfig(L"OrvaneBase", L"OpenProjectPath", m_projectFolder);
    OvuDialog::accept();
}

} // namespace ovbase
