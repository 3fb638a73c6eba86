#include "ovbase/dialogs/LC_UpdateNoticeDialog.h"

#include "UpdateNoticeTexts.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/online/OvuUpdateNoticePrepareDialog.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace ovbase {
namespace {

constexpr QSize NOTICE_SIZE_PX(640, 460);

QString PagePath(const std::wstring& path) {
    QString page = QString::fromStdWString(path);
    return page.replace(QStringLiteral("\\\\"), QStringLiteral("\\")).replace('\\', '/');
}

} // namespace

LC_UpdateNoticeDialog::LC_UpdateNoticeDialog(const OvuUpdateNoticePrepareDialog& check, bool forced, bool modalCheck,
                                             QWidget* parent)
    : QDialog(parent), m_check(check), m_forced(forced), m_modalCheck(modalCheck) {
    using dialogs::SubstituteText;
    using dialogs::UpdateNoticeText;
    setWindowTitle(dialogs::UpdateNoticeTitle(check.GetProductName()));
    const QString current = QString::fromStdWString(
        check.GetCurrentVersion().empty() ? check.GetCurrentInternalVersion() : check.GetCurrentVersion());
    auto* layout = new QVBoxLayout(this);

    const auto makePage = [this](const QString& path) {
        auto* page = new QTextBrowser;
        page->setOpenLinks(false); // every link goes through OpenLink
        page->setContextMenuPolicy(Qt::NoContextMenu);
        connect(page, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) { OpenLink(link); });
        page->setSearchPaths({QFileInfo(path).absolutePath()});
        page->setSource(QUrl::fromLocalFile(path), QTextDocument::HtmlResource);
        return page;
    };
    const QString releasePage = PagePath(check.GetReleasePagePath());
    if (!releasePage.isEmpty() && QFileInfo(releasePage).isFile()) {
        m_releasePage = makePage(releasePage);
        layout->addWidget(m_releasePage, 1);
    } else {
        auto* text = new QLabel(SubstituteText(UpdateNoticeText(L"UpdateInstructMessage1"), GetNewVersion()) + "\n\n" +
                                SubstituteText(UpdateNoticeText(L"UpdateInstructMessage2"), current));
        text->setWordWrap(true);
        text->setMargin(20);
        layout->addWidget(text);
    }
    const QString versionInfoPage = PagePath(check.GetVersionInfoPagePath());
    if (!versionInfoPage.isEmpty() && QFileInfo(versionInfoPage).isFile()) {
        m_versionInfoPage = makePage(versionInfoPage);
        layout->addWidget(m_versionInfoPage, 2);
    }

    auto* download = new QPushButton(UpdateNoticeText(L"DownloadBtn"));
    download->setDefault(true);
    download->setVisible(!check.GetDownloadURL().empty());
    connect(download, &QPushButton::clicked, this, &QDialog::accept);
    m_remind = new QPushButton(
        modalCheck ? QString::fromWCharArray(OrvaneBaseEnv::LoadStringFromOVBasePool(L"Dialog", L"Cancel"))
                   : UpdateNoticeText(L"RemindBtn") + QStringLiteral(" \u25BE"));
    connect(m_remind, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(download);
    buttons->addWidget(m_remind);
    layout->addLayout(buttons);
    if (!modalCheck) // an automatic notice closes only through its buttons
        setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) & ~Qt::WindowCloseButtonHint);
    resize(m_versionInfoPage || m_releasePage ? NOTICE_SIZE_PX : sizeHint());
}

QString LC_UpdateNoticeDialog::GetNewVersion() const {
    const auto& release = m_check.GetReleaseInformation();
    return QString::fromStdWString(release.distributedProductVersion.empty() ? release.distributedInternalVersion
                                                                             : release.distributedProductVersion);
}

bool LC_UpdateNoticeDialog::OpenLink(const QUrl& link) {
    const QString text = link.isLocalFile() ? link.toLocalFile() : link.toString();
    if (!m_check.IsOpenableLink(text.toStdWString())) {
        LogWarning("a link of the release pages is neither a web address nor a page of the release information");
        return false;
    }
    // The browser may read the unpacked pages after this check has ended.
    const_cast<OvuUpdateNoticePrepareDialog&>(m_check).ModifyReleaseInformation().deleteOnReset = false;
    return QDesktopServices::openUrl(link.isLocalFile() ? QUrl::fromLocalFile(text) : link);
}

void LC_UpdateNoticeDialog::accept() {
    using dialogs::UpdateNoticeText;
    const QString url = QString::fromStdWString(m_check.GetDownloadURL());
    const QUrl download(url);
    if (url.isEmpty()) {
        LogError();
        dialogs::ShowUpdateWarning(this, UpdateNoticeText(L"WarningFailedToOpenDownloadPage1"), windowTitle());
    } else if ((download.scheme() != "http" && download.scheme() != "https") || !QDesktopServices::openUrl(download)) {
        dialogs::ShowUpdateWarning(
            this,
            UpdateNoticeText(L"WarningFailedToOpenDownloadPage1") + "\n" +
                dialogs::SubstituteText(UpdateNoticeText(L"WarningFailedToOpenDownloadPage2"), url),
            windowTitle());
    }
    QDialog::accept();
}

// Escape and the Remind button: a manual notice just closes; an automatic one asks when to remind again.
void LC_UpdateNoticeDialog::reject() {
    using dialogs::UpdateNoticeText;
    if (m_modalCheck) {
        QDialog::reject();
        return;
    }
    QMenu menu(this);
    const std::pair<const wchar_t*, int> items[] = {{L"RemindNextTime", OvuUpdateCheckOutcome::Remind_NextTime},
                                                    {L"RemindTomorrow", OvuUpdateCheckOutcome::Remind_Tomorrow},
                                                    {L"RemindNextWeek", OvuUpdateCheckOutcome::Remind_NextWeek}};
    for (const auto& [key, choice] : items) {
        QAction* action = menu.addAction(UpdateNoticeText(key));
        action->setData(choice);
        action->setEnabled(!m_forced || choice == OvuUpdateCheckOutcome::Remind_NextTime);
    }
    const QAction* chosen = menu.exec(m_remind->mapToGlobal(m_remind->rect().bottomLeft()));
    if (!chosen)
        return;
    m_remindChoice = chosen->data().toInt();
    QDialog::reject();
}

} // namespace ovbase
