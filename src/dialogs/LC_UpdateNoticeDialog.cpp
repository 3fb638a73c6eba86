#include "ovbase/dialogs/LC_UpdateNoticeDialog.h"

#include "TemplateFont.h"
#include "UpdateNoticeTexts.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/online/OvuUpdateNoticePrepareDialog.h"

#include <QContextMenuEvent>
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

// The notice is as wide as the release page was drawn for; the pages keep these heights, and the notice loses the
// second one when there is no version information.
constexpr int NOTICE_WIDTH_PX = 640;
constexpr int RELEASE_AREA_HEIGHT_PX = 120;
constexpr int VERSION_INFO_AREA_HEIGHT_PX = 256;
constexpr int TEXT_MARGIN_PX = 20;

/// A page of the release information. It runs no scripts and follows no link itself; the notice decides. Only
/// selected text has a context menu, the view's own.
class LC_CustomHtmlView : public QTextBrowser {
public:
    static constexpr unsigned HOST_NO_SCROLL = 8;    ///< host flag: no scroll bars
    static constexpr int CONTEXT_TEXT_SELECTION = 4; ///< context of a menu asked for over selected text
    static constexpr int CONTEXT_DEFAULT = 0;

    LC_CustomHtmlView(QWidget* parent, bool scroll) : QTextBrowser(parent), m_scroll(scroll) {
        setOpenLinks(false);
        setFrameShape(QFrame::NoFrame);
        if (OnGetHostInfo() & HOST_NO_SCROLL) {
            setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        }
    }

    /// Shows `page`, a local file with its query, read anew rather than from what the document kept.
    void Navigate(const QUrl& page) {
        document()->clear();
        setSearchPaths({QFileInfo(page.toLocalFile()).absolutePath()});
        setSource(page, QTextDocument::HtmlResource);
    }

    /// True when the view handles the menu of `context` itself, by showing none.
    bool OnShowContextMenu(int context) const { return context != CONTEXT_TEXT_SELECTION; }
    /// The host flags the view asks for.
    unsigned OnGetHostInfo() const { return m_scroll ? 0 : HOST_NO_SCROLL; }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override {
        const QTextCursor selection = textCursor();
        const int at = cursorForPosition(viewport()->mapFrom(this, event->pos())).position();
        const bool overSelection =
            selection.hasSelection() && at >= selection.selectionStart() && at <= selection.selectionEnd();
        if (OnShowContextMenu(overSelection ? CONTEXT_TEXT_SELECTION : CONTEXT_DEFAULT)) {
            event->accept();
            return;
        }
        QTextBrowser::contextMenuEvent(event);
    }

private:
    bool m_scroll;
};

// A page path from the document, written with doubled or single backslashes, as a local path.
QString PagePath(const std::wstring& path) {
    QString page = QString::fromStdWString(path);
    return page.replace(QStringLiteral("\\\\"), QStringLiteral("\\")).replace('\\', '/');
}

// The release page with the two versions in its query, each percent-encoded so that a version text cannot add keys.
QUrl ReleasePageUrl(const QString& page, const QString& newVersion, const QString& oldVersion) {
    const QString target = QUrl::fromLocalFile(page).toString(QUrl::FullyEncoded) + QStringLiteral("?newVersion=") +
                           QString::fromLatin1(QUrl::toPercentEncoding(newVersion)) + QStringLiteral("&oldVersion=") +
                           QString::fromLatin1(QUrl::toPercentEncoding(oldVersion));
    return QUrl(target, QUrl::StrictMode);
}

} // namespace

LC_UpdateNoticeDialog::LC_UpdateNoticeDialog(const OvuUpdateNoticePrepareDialog& check, bool forced, bool modalCheck,
                                             QWidget* parent)
    : QDialog(parent), m_check(check), m_forced(forced), m_modalCheck(modalCheck) {
    setFont(dialogs::TemplateFont());
    m_releaseArea = new QWidget;
    m_releaseArea->setFixedSize(NOTICE_WIDTH_PX, RELEASE_AREA_HEIGHT_PX);
    auto* releaseLayout = new QVBoxLayout(m_releaseArea);
    releaseLayout->setContentsMargins(0, 0, 0, 0);
    m_releaseText = new QLabel;
    m_releaseText->setWordWrap(true);
    m_releaseText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_releaseText->setMargin(TEXT_MARGIN_PX);
    m_releaseText->setTextFormat(Qt::PlainText);
    releaseLayout->addWidget(m_releaseText);
    m_versionInfoArea = new QWidget;
    m_versionInfoArea->setFixedSize(NOTICE_WIDTH_PX, VERSION_INFO_AREA_HEIGHT_PX);
    auto* versionInfoLayout = new QVBoxLayout(m_versionInfoArea);
    versionInfoLayout->setContentsMargins(0, 0, 0, 0);

    m_download = new QPushButton;
    m_download->setDefault(true);
    connect(m_download, &QPushButton::clicked, this, &QDialog::accept);
    m_remind = new QPushButton;
    connect(m_remind, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(9, 9, 9, 9);
    buttons->addStretch();
    buttons->addWidget(m_download);
    buttons->addWidget(m_remind);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_releaseArea);
    layout->addWidget(m_versionInfoArea);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize); // a fixed frame that shrinks with a missing page
    if (!modalCheck)                                  // an automatic notice closes only through its buttons
        setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) & ~Qt::WindowCloseButtonHint &
                       ~Qt::WindowSystemMenuHint);
}

QString LC_UpdateNoticeDialog::GetNewVersion() const {
    const auto& release = m_check.GetReleaseInformation();
    return QString::fromStdWString(release.distributedProductVersion.empty() ? release.distributedInternalVersion
                                                                             : release.distributedProductVersion);
}

QString LC_UpdateNoticeDialog::GetCurrentVersion() const {
    return QString::fromStdWString(m_check.GetCurrentVersion().empty() ? m_check.GetCurrentInternalVersion()
                                                                       : m_check.GetCurrentVersion());
}

void LC_UpdateNoticeDialog::showEvent(QShowEvent* event) {
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

bool LC_UpdateNoticeDialog::OnInitDialog() {
    using dialogs::SubstituteText;
    using dialogs::UpdateNoticeText;
    setWindowTitle(dialogs::UpdateNoticeTitle(m_check.GetProductName()));
    m_download->setText(UpdateNoticeText(L"DownloadBtn"));
    if (m_modalCheck) {
        m_remind->setText(QString::fromWCharArray(OrvaneBaseEnv::LoadStringFromOVBasePool(L"Dialog", L"Cancel")));
    } else {
        // The arrow tells that the button opens the choices.
        m_remind->setText(UpdateNoticeText(L"RemindBtn") + QStringLiteral(" \u25BE"));
    }
    m_download->setVisible(!m_check.GetDownloadURL().empty());

    const QString newVersion = GetNewVersion();
    const QString releasePage = PagePath(m_check.GetReleasePagePath());
    if (!releasePage.isEmpty() && QFileInfo(releasePage).isFile()) {
        auto* view = new LC_CustomHtmlView(m_releaseArea, false);
        connect(view, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) { OpenLink(link); });
        m_releaseArea->layout()->addWidget(view);
        m_releaseText->hide();
        view->Navigate(ReleasePageUrl(releasePage, newVersion, GetCurrentVersion()));
        m_releasePage = view;
    } else {
        m_releaseText->setText(SubstituteText(UpdateNoticeText(L"UpdateInstructMessage1"), newVersion) + "\n\n" +
                               SubstituteText(UpdateNoticeText(L"UpdateInstructMessage2"), GetCurrentVersion()));
    }
    const QString versionInfoPage = PagePath(m_check.GetVersionInfoPagePath());
    if (!versionInfoPage.isEmpty() && QFileInfo(versionInfoPage).isFile()) {
        auto* view = new LC_CustomHtmlView(m_versionInfoArea, true);
        connect(view, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) { OpenLink(link); });
        m_versionInfoArea->layout()->addWidget(view);
        view->Navigate(QUrl::fromLocalFile(versionInfoPage));
        m_versionInfoPage = view;
    } else {
        m_versionInfoArea->hide();
    }
    return true;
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
    OnOK();
}

void LC_UpdateNoticeDialog::reject() {
    OnCancel();
}

void LC_UpdateNoticeDialog::OnOK() {
    using dialogs::UpdateNoticeText;
    const QString url = QString::fromStdWString(m_check.GetDownloadURL());
    const QUrl download(url);
    if (url.isEmpty()) {
        LogError(); // Enter reaches here even with the button hidden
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

// Escape comes here too, so an automatic notice never just closes.
void LC_UpdateNoticeDialog::OnCancel() {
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
