#pragma once

#include "ovbase/foundation/Export.h"
#include "ovbase/shared/OvuSharedDataManager.h"

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

class QPushButton;
class QTreeWidget;

namespace ovbase {

class OvmFiles;

/// The commit log of shared data, 50 entries a page: of one kind of shared data of a project, or of one element.
/// With hooks that support it, two selected entries can be compared. Runs modal or modeless.
class OVBASE_API OvuSharedDataLogViewerDialog : public QDialog {
public:
    static constexpr unsigned int PAGE_SIZE = 50;

    class SharedDataLogList; ///< the entries, each row with its own copy of its log

    explicit OvuSharedDataLogViewerDialog(QWidget* parent = nullptr);
    ~OvuSharedDataLogViewerDialog() override;

    void SetViewerModeAsProjectDataType(const OvmFiles* files, OvuSharedDataManager::ShareDataType type);
    void SetViewerModeAsElement(const OvmFiles* files, OvuSharedDataManager::ShareDataType type,
                                const std::wstring& uuid);
    void SetOptionalFuncs(std::unique_ptr<OvuSharedDataManager::CommitLogViewerOptionalFuncsBase> funcs);

    int DoModal();
    /// Shows the window, or brings it forward when it is shown already. Returns 1.
    virtual int DoModeless();

    /// Loads the next page below the rows shown.
    void LoadNextPage();
    /// Compares the two selected entries through the hooks.
    void ShowDiff();
    /// The highest revision that the next page may hold.
    int GetNextRevision() const { return m_nextRevision; }
    QTreeWidget& GetLogList();

    /// Descending order of two entries by a column: 1 when `a`'s key is smaller, -1 when larger, 0 when equal.
    /// Texts compare by UTF-16 code units.
    static int CompareDescending(const OvuSharedDataManager::CommitLog& a, const OvuSharedDataManager::CommitLog& b,
                                 int column);

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void Restart();
    /// At `where` on the screen.
    void ShowContextMenu(const QPoint& where);
    std::vector<int> GetSelectedRevisions() const;

    std::unique_ptr<OvuSharedDataManager::CommitLogViewerOptionalFuncsBase> m_funcs;
    SharedDataLogList* m_list = nullptr;
    QPushButton* m_next = nullptr;
    int m_viewerMode = 0; ///< 0 a kind of data of a project, 1 one element
    const OvmFiles* m_files = nullptr;
    OvuSharedDataManager::ShareDataType m_type = OvuSharedDataManager::Box;
    std::wstring m_elementUuid;
    int m_nextRevision = OvuSharedDataManager::kNewestRevision;
    bool m_modeless = false;
};

} // namespace ovbase
