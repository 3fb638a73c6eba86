#pragma once

#include "ovbase/dialogs/OvuUpdateCheckOutcome.h"
#include "ovbase/foundation/Export.h"

#include <QDialog>

#include <string>

class QPushButton;
class QTextBrowser;

namespace ovbase {

class OvuUpdateNoticePrepareDialog;

/// Announces a distributed release: its release page and version information page from the unpacked release
/// information, a Download button and, in an automatic check, a Remind button with its choices. The pages are shown
/// without scripts; a link is followed only to an http(s) address or to an HTML page inside the unpacked folder.
class OVBASE_API LC_UpdateNoticeDialog : public QDialog {
public:
    /// `check` holds the release information and outlives the dialog. `forced`: the current version is prohibited.
    LC_UpdateNoticeDialog(const OvuUpdateNoticePrepareDialog& check, bool forced, bool modalCheck,
                          QWidget* parent = nullptr);

    int GetRemindChoice() const { return m_remindChoice; }
    /// The new version as shown: the distributed product version, else its internal version.
    QString GetNewVersion() const;
    /// Whether the link was handed to the browser.
    bool OpenLink(const QUrl& link);
    QTextBrowser* GetReleasePage() const { return m_releasePage; }
    QTextBrowser* GetVersionInfoPage() const { return m_versionInfoPage; }

protected:
    void accept() override;
    void reject() override;

private:
    const OvuUpdateNoticePrepareDialog& m_check;
    bool m_forced;
    bool m_modalCheck;
    int m_remindChoice = OvuUpdateCheckOutcome::Remind_NextTime;
    QTextBrowser* m_releasePage = nullptr;
    QTextBrowser* m_versionInfoPage = nullptr;
    QPushButton* m_remind = nullptr;
};

} // namespace ovbase
