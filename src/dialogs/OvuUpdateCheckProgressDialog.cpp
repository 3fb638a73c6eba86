/*
 * Runs an update check on a worker thread behind a progress window and then presents its outcome.
 * The first show prepares the check and starts the worker and a timer. The timer polls a flag on
 * the UI thread, and once the flag is set the window joins the worker, hides, shows a message or
 * notice and closes. A table of open windows, filled by the constructor and emptied by the
 * destructor, lets others ask whether a check is running or end it. A modal window stands for a
 * check the user asked for, a modeless one for an automatic check.
 */
#include "ovbase/dialogs/OvuUpdateCheckProgressDialog.h"

#include "TemplateFont.h"
#include "UpdateNoticeTexts.h"
#include "online/UpdateReminder.h"
#include "ovbase/dialogs/LC_UpdateNoticeDialog.h"
#include "ovbase/dialogs/OvuUpdateCheckOutcome.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/online/OvuUpdateNoticePrepareDialog.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <ctime>
#include <map>
#include <mutex>
#include <system_error>

namespace ovbase {
namespace {

// The checks whose window is open, with that window; only the application's thread touches it.
std::map<const OvuUpdateNoticePrepareDialog*, OvuUpdateCheckProgressDialog*>& OpenChecks() {
    static std::map<const OvuUpdateNoticePrepareDialog*, OvuUpdateCheckProgressDialog*> checks;
    return checks;
}

constexpr int PROGRESS_WIDTH_PX = 360;

} // namespace

OvuUpdateCheckProgressDialog::OvuUpdateCheckProgressDialog(OvuUpdateNoticePrepareDialog& check, bool modalCheck,
                                                           QWidget* parent)
    : QDialog(parent), m_check(check), m_modalCheck(modalCheck) {
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) & ~Qt::WindowCloseButtonHint);
    setFont(dialogs::TemplateFont());
    auto* layout = new QVBoxLayout(this);
    auto* message = new QLabel(dialogs::UpdateNoticeText(L"PrepareMessage"));
    message->setWordWrap(true);
    layout->addWidget(message);
    auto* progress = new QProgressBar;
    progress->setRange(0, 0); // runs without an end, as the fetch tells nothing of its progress
    progress->setTextVisible(false);
    layout->addWidget(progress);
    setMinimumWidth(PROGRESS_WIDTH_PX);
    m_timer = new QTimer(this);
    m_timer->setInterval(POLL_INTERVAL_MS);
    connect(m_timer, &QTimer::timeout, this, &OvuUpdateCheckProgressDialog::OnPoll);
    // emplace leaves an existing entry alone and the destructor erases by check, so a check may
    // have only one window at a time. RunUpdateCheck asks IsOpenFor before it creates one.
    OpenChecks().emplace(&m_check, this);
}

OvuUpdateCheckProgressDialog::~OvuUpdateCheckProgressDialog() {
    m_timer->stop();
    // The worker uses m_check and writes m_workerEnded, so it has to finish before any member
    // goes. Joining before the erase also keeps the check listed as open for as long as the worker
    // can touch it.
    if (m_worker.joinable())
        m_worker.join();
    OpenChecks().erase(&m_check);
}

bool OvuUpdateCheckProgressDialog::IsOpenFor(const OvuUpdateNoticePrepareDialog& check) {
    return OpenChecks().contains(&check);
}

// Does nothing when no window is open for the check. A modal window belongs to the caller that
// runs it, and a presenting one is still inside OnPoll with a nested event loop, so neither may be
// deleted from here.
void OvuUpdateCheckProgressDialog::EndFor(const OvuUpdateNoticePrepareDialog& check) {
    const auto open = OpenChecks().find(&check);
    if (open == OpenChecks().end() || open->second->m_modalCheck || open->second->m_presenting)
        return;
    delete open->second; // waits for the fetch
}

void OvuUpdateCheckProgressDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A window can be shown more than once, but the check must start only once.
    if (m_started)
        return;
    m_started = true;
    OnInitDialog();
}

bool OvuUpdateCheckProgressDialog::OnInitDialog() {
    // The overrides come first, so that the title, the reminder and the address fetched from are
    // all read after they were applied. All this is done before the worker starts, while no other
    // thread uses the check.
    m_check.ApplyEnvironmentOverrides();
    setWindowTitle(dialogs::UpdateNoticeTitle(m_check.GetProductName()));
    m_check.LoadReminder();
    // The worker alone touches the check until it has ended; this thread looks only after that.
    try {
        m_worker = std::jthread([this] {
            m_check.FetchReleaseInformation(m_check.GetReleaseInformationURI());
            m_workerEnded = true;
        });
    } catch (const std::system_error&) {
        // The check then ends at once, as one that received no information.
        LogError("the update check cannot start");
        // With the flag set and no thread to join, the first poll goes straight on to the outcome.
        m_workerEnded = true;
    }
    m_timer->start();
    return true;
}

void OvuUpdateCheckProgressDialog::closeEvent(QCloseEvent* event) {
    event->ignore(); // it closes itself once the check has ended
}

void OvuUpdateCheckProgressDialog::OnPoll() {
    if (!m_workerEnded)
        return;
    // The outcome boxes run their own event loops, in which a running timer would call OnPoll
    // again.
    m_timer->stop();
    if (m_worker.joinable())
        m_worker.join();
    hide();
    // Keeps EndFor from deleting this window while PresentOutcome is still on the stack.
    m_presenting = true;
    PresentOutcome();
    m_presenting = false;
    done(QDialog::Rejected);
    // A modal window lives on the stack of RunUpdateCheck. A modeless one was created with new,
    // and as this code runs inside its own timer slot, the deletion waits for the event loop.
    if (!m_modalCheck)
        deleteLater();
}

// The footer names the version information page as a link. The page is one of the unpacked release information, and
// the browser may read it after the check has ended, so the folder is kept once the link was followed.
void OvuUpdateCheckProgressDialog::ShowVersionInfoLink(QMessageBox& box, const QString& page) {
    const QUrl url = QUrl::fromLocalFile(page);
    const QString link =
        QStringLiteral("<a href=\"%1\">%2</a>").arg(url.toString(QUrl::FullyEncoded), page.toHtmlEscaped());
    const QString footer = dialogs::SubstituteText(dialogs::UpdateNoticeText(L"UseLatestApplication_Footer"), link);
    box.setInformativeText(footer);
    // The box creates the label for the informative text itself, so it is found by its text, and
    // only after that text has been set.
    for (QLabel* label : box.findChildren<QLabel*>()) {
        if (label->text() != footer)
            continue;
        label->setOpenExternalLinks(false); // every link goes through the check below
        connect(label, &QLabel::linkActivated, this, [this](const QString& target) {
            const QString path = QUrl(target).toLocalFile();
            if (!m_check.IsOpenableLink(path.toStdWString()))
                return;
            // Set before the browser is asked to open the page, so a later reset of the check
            // leaves the folder in place.
            m_check.ModifyReleaseInformation().deleteOnReset = false;
            QDesktopServices::openUrl(QUrl::fromLocalFile(path));
        });
    }
}

void OvuUpdateCheckProgressDialog::PresentOutcome() {
    using dialogs::UpdateNoticeText;
    const bool automatic = !m_modalCheck;
    const int result = m_check.GetResultCode();
    const OvuUpdateCheckOutcome outcome = OvuUpdateCheckOutcome::Decide(result, automatic, m_check.IsReminderActive());
    const QString title = windowTitle();
    QWidget* owner = parentWidget();
    // Falls back to the internal version when the check has no current version to display.
    const QString current = QString::fromStdWString(
        m_check.GetCurrentVersion().empty() ? m_check.GetCurrentInternalVersion() : m_check.GetCurrentVersion());
    switch (outcome.presentation) {
    case OvuUpdateCheckOutcome::Present_Nothing: return;
    case OvuUpdateCheckOutcome::Present_WarningNoInformation:
        dialogs::ShowUpdateWarning(owner, UpdateNoticeText(L"WarningFailedToReceiveUpdateInfo"), title);
        return;
    case OvuUpdateCheckOutcome::Present_WarningServerError:
        dialogs::ShowUpdateWarning(owner, UpdateNoticeText(L"WarningFailedToReceiveServerError"), title);
        return;
    case OvuUpdateCheckOutcome::Present_UsingLatest: {
        QMessageBox box(QMessageBox::Information, title,
                        dialogs::SubstituteText(UpdateNoticeText(L"UseLatestApplication_Content"), current),
                        QMessageBox::Ok, owner);
        // Markup characters in the version text are shown as they are.
        box.setTextFormat(Qt::PlainText);
        const QString page = QString::fromStdWString(m_check.GetVersionInfoPagePath());
        if (!page.isEmpty())
            ShowVersionInfoLink(box, page);
        box.exec();
        return;
    }
    case OvuUpdateCheckOutcome::Present_Notice: break;
    }
    if (outcome.deleteReminderFirst)
        update_reminder::Delete(m_check.GetAppId());
    LC_UpdateNoticeDialog notice(m_check, result == OvuUpdateNoticePrepareDialog::Result_Prohibited, m_modalCheck,
                                 owner);
    const bool downloaded = notice.exec() == QDialog::Accepted;
    int days = 0;
    // Days receives a value only for Reminder_Write. Remind_Tomorrow, for instance, stores the
    // distributed internal version with an expiry reckoned one day from now.
    switch (OvuUpdateCheckOutcome::AfterNotice(automatic, downloaded, notice.GetRemindChoice(), days)) {
    case OvuUpdateCheckOutcome::Reminder_Write:
        update_reminder::Write(m_check.GetAppId(), {m_check.GetReleaseInformation().distributedInternalVersion,
                                                    update_reminder::ExpireTimeAfterDays(std::time(nullptr), days)});
        break;
    case OvuUpdateCheckOutcome::Reminder_Delete: update_reminder::Delete(m_check.GetAppId()); break;
    case OvuUpdateCheckOutcome::Reminder_Keep: break;
    }
}

} // namespace ovbase
