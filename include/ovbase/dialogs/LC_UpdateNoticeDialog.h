#pragma once

#include "ovbase/dialogs/OvuUpdateCheckOutcome.h"
#include "ovbase/foundation/Export.h"

#include <QDialog>

#include <string>

class QLabel;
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
    /// The current version as shown: the display form, else the internal version.
    QString GetCurrentVersion() const;
    /// Whether the link was handed to the browser.
    bool OpenLink(const QUrl& link);
    /// Null until the dialog has been shown, and while the page is missing.
    QTextBrowser* GetReleasePage() const { return m_releasePage; }
    QTextBrowser* GetVersionInfoPage() const { return m_versionInfoPage; }

protected:
    /// Fills the window from the release information when it is first shown. True.
    virtual bool OnInitDialog();
    /// Download: opens the download page in the browser, or says why not; ends with OK in every case.
    virtual void OnOK();
    /// Remind: a manual notice just closes; an automatic one asks when to remind again.
    virtual void OnCancel();

    void showEvent(QShowEvent* event) override;
    void accept() override;
    void reject() override;

private:
    const OvuUpdateNoticePrepareDialog& m_check;
    bool m_forced;
    bool m_modalCheck;
    bool m_initialised = false;
    int m_remindChoice = OvuUpdateCheckOutcome::Remind_NextTime;
    QWidget* m_releaseArea = nullptr;
    QWidget* m_versionInfoArea = nullptr;
    QLabel* m_releaseText = nullptr;
    QTextBrowser* m_releasePage = nullptr;
    QTextBrowser* m_versionInfoPage = nullptr;
    QPushButton* m_download = nullptr;
    QPushButton* m_remind = nullptr;
};

} // namespace ovbase
