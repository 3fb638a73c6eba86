#pragma once

#include "ovbase/datafolder/OvuProjectRevision.h"
#include "ovbase/dialogs/OvuDialog.h"
#include "ovbase/dialogs/OvuProjectRevisionDialogUtil.h"

#include <ctime>
#include <memory>
#include <string>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

namespace ovbase {

class OvuDataFolder;
class OvuProjectRevisionManagerBase;

/// The modal dialog in which the user picks a project folder and then one of its revisions, or, for a folder of the
/// old type, one of its project files. A host enables the comment, delete and property commands and the migrate and
/// restore buttons by overriding the hooks.
class OVBASE_API OvuOpenProjectRevisionDialog : public OvuDialog {
public:
    class SelectProjectTree;   ///< the folders
    class ProjectListBase;     ///< what both lists share
    class ProjectRevisionList; ///< the revisions of the folder
    class OldTypeProjectList;  ///< the project files of a folder of the old type

    explicit OvuOpenProjectRevisionDialog(QWidget* parent = nullptr);
    ~OvuOpenProjectRevisionDialog() override;

    /// Not owned.
    void SetRevisionManager(OvuProjectRevisionManagerBase* manager);
    void SetDataFolder(OvuDataFolder* dataFolder);
    void SetProjectFolder(const std::wstring& folder);
    void SetSaveProjectPath(bool save);
    void SetEnableEditProjectPath(int enable);
    void SetFindXmlProjectMode(bool findXml);
    void SetEnableSelectOldTypeProject(bool enable);
    void SetDefaultSelectedRevision(int revision);

    int DoModal();

    const std::wstring& GetProjectFolder() const;
    /// -1 after an old-type pick.
    int GetProjectRevisionNumber() const;
    const std::wstring& GetProjectFilePath() const;
    bool IsSelectOldTypeProject() const;
    bool IsSaveProjectPath() const;
    bool IsNowUpdating() const;

    /// The lists and the window state, for hosts and tests that drive the dialog.
    void UpdateProjectRevisionList(bool refilterOnly);
    void SelectRevisionList(int revision);
    void UpdateWindowState();
    void ResetRevisionListFilter();
    QTreeWidget& GetRevisionList();
    QTreeWidget& GetOldTypeProjectList();

    virtual std::wstring GetViewerFileWarningMessage();
    virtual bool IsEnableEditRevisionCommentMenu();
    virtual bool IsEnableDeleteRevisionMenu();
    virtual bool IsEnableShowRevisionPropertyMenu();
    virtual bool IsEnableMigrateProject();
    virtual bool IsEnableOpenRevisionWithBackup();
    virtual bool IsEnableSelectOldTypeProject() const;
    /// True makes the dialog reload its lists.
    virtual bool DoEditSelectRevisionComment(OvuProjectRevision* revision);
    virtual void DoShowSelectRevisionProperty(OvuProjectRevision* revision);
    virtual void DoMigrateSelectProject(const std::wstring& folder);
    virtual void DoRestoreSeletProjectBackupFile(const std::wstring& folder);

protected:
    /// When first shown: texts, column widths, the start folder and its lists, the window's size and state. True.
    virtual bool OnInitDialog();

    bool DoReadUserConfig(const wchar_t* section, const wchar_t* key, std::wstring& value);
    bool DoReadUserConfig(const wchar_t* section, const wchar_t* key, int& value);
    bool DoWriteUserConfig(const wchar_t* section, const wchar_t* key, const std::wstring& value);
    bool DoWriteUserConfig(const wchar_t* section, const wchar_t* key, int value);

    void accept() override;
    void done(int result) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Widgets;
    struct OldTypeEntry {
        std::wstring path;
        std::time_t modified = 0;
    };

    void BuildWidgets();
    void ApplyWindowSize();
    void ApplyColumnWidths();
    void StoreSettings();
    void ChangeFolder(const std::wstring& folder, bool selectInTree);
    void OnPathEntered();
    void OnToggle(bool latestClicked);
    void UpdateProjectRevisionListUseOldTypeProject();
    /// At `where` on the screen.
    void ShowContextMenu(const QPoint& where);
    void OnEditRevisionComment();
    void OnDeleteRevision();
    void OnShowRevisionProperty();
    bool IsOpenable(const OvuProjectRevision& revision) const;
    bool HasXmlProjectFile(const OvuProjectRevision& revision) const;
    OvuProjectRevision* GetSelectedRevision() const;

    std::unique_ptr<Widgets> m_widgets;
    int m_updating = 0;
    bool m_saveProjectPath = true;
    int m_enableEditProjectPath = 1;
    bool m_findXmlMode = false;
    bool m_enableSelectOldType = false;
    std::wstring m_projectFolder;
    bool m_hasProjectFiles = false;
    bool m_isSessionFolder = false;
    int m_chosenRevision = 0;
    bool m_backupExists = false;
    bool m_viewerFile = false;
    bool m_oldType = false;
    bool m_revisionsUnreadable = false; ///< The revision store is there, or may be, but could not be listed.
    int m_defaultSelectedRevision = -1;
    bool m_initialised = false;
    std::wstring m_projectFilePath;
    OvuProjectRevisionManagerBase* m_revisionManager = nullptr;
    OvuDataFolder* m_dataFolder = nullptr;
    std::vector<OvuProjectRevision> m_revisions;
    std::vector<OldTypeEntry> m_oldTypeEntries;
    OvuProjectRevisionDialogUtil::RevisionTreeDrawer m_revisionTree;
    bool m_fitDateColumn = false;
};

} // namespace ovbase
