#include "TestApplication.h"

#include "online/UpdateReminder.h"
#include "ovbase/dialogs/LC_UpdateNoticeDialog.h"
#include "ovbase/dialogs/OvuQtUserInterface.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/online/OvuUpdateNotice.h"
#include "ovbase/online/OvuUpdateNoticePrepareDialog.h"
#include "platform/Crypto.h"
#include "support/basic/Sandbox.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <functional>

namespace ovbase {
namespace {

using namespace testing_support;

// A zip archive of (name, contents) entries.
std::string MakeZip(const std::vector<std::pair<std::string, std::string>>& entries) {
    const platform::SystemPath path = Scratch("pages.zip");
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    for (const auto& [name, contents] : entries) {
        zipOpenNewFileInZip64(zip, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              Z_DEFAULT_COMPRESSION, 0);
        zipWriteInFileInZip(zip, contents.data(), static_cast<unsigned>(contents.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
    return Contents(path);
}

// Release information in a file: version 2.0 distributed, 1.5 still offered, 1.0 prohibited, with its pages.
std::wstring ReleaseInformationFile(bool withPages) {
    const std::string archive =
        withPages ? MakeZip({{"any/release.html", "<html><body><h1>Version 2.0</h1><a href=\"file:///etc/passwd\">x</a>"
                                                  "<script>document.write('ran')</script></body></html>"},
                             {"en/version.htm", "<html><body><p>What is new</p></body></html>"}})
                  : std::string();
    const std::string text = fmt::format(R"(<?xml version="1.0" encoding="UTF-8"?>
<ProductUpdateInfo>
  <Product target_app_id="viewer">
    <DistributeVersion><Version internal_version="2.0" product_version="Two"/></DistributeVersion>
    <AvailableVersion><Version internal_version="1.5"/></AvailableVersion>
    <ProhibitedVersion><Version internal_version="1.0"/></ProhibitedVersion>
    <VersionInfoData><Data>{}</Data>
      <ReleaseInfoPath>any/release.html</ReleaseInfoPath>
      <VersionInfoPath>en/version.htm</VersionInfoPath>
    </VersionInfoData>
    <DownloadUrl>https://example.invalid/en</DownloadUrl>
  </Product>
</ProductUpdateInfo>)",
                                         platform::EncodeBase64(archive));
    return WriteFile(Scratch("info.xml"), text).wstring();
}

// Calls `act` with the first shown top-level widget of type T, from the event loop.
template <class T>
void WhenShown(std::function<void(T&)> act) {
    auto* timer = new QTimer(&TestApplication());
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* found = dynamic_cast<T*>(widget); found && found->isVisible()) {
                timer->stop();
                timer->deleteLater();
                act(*found);
                return;
            }
    });
    timer->start(10);
}

QPushButton* Button(QWidget& window, const QString& text) {
    for (QPushButton* button : window.findChildren<QPushButton*>())
        if (button->text().startsWith(text))
            return button;
    return nullptr;
}

TEST(UpdateNoticeDialog, AManualCheckShowsThePagesWithoutScriptsAndCancelStoresNoReminder) {
    TestApplication();
    const OvuQtUserInterface userInterface;
    OrvaneBaseEnv::SetAutoUpdateCheckEnableState(OrvaneBaseEnv::AutoUpdateCheck_Enabled);
    OvuUpdateNotice notice;
    notice.SetReleaseInformationURI(ReleaseInformationFile(true));
    QString release, title;
    bool outsideLinkOpened = true;
    WhenShown<LC_UpdateNoticeDialog>([&](LC_UpdateNoticeDialog& dialog) {
        title = dialog.windowTitle();
        ASSERT_NE(dialog.GetReleasePage(), nullptr);
        ASSERT_NE(dialog.GetVersionInfoPage(), nullptr);
        release = dialog.GetReleasePage()->toPlainText();
        outsideLinkOpened = dialog.OpenLink(QUrl("file:///etc/passwd"));
        QTest::mouseClick(Button(dialog, "Cancel"), Qt::LeftButton);
    });
    EXPECT_TRUE(notice.DoModalPrepareNoticeDialog(L"viewer", L"1.5", L"1.5", L"Viewer", nullptr));
    EXPECT_EQ(title, "Update Notice - Viewer");
    EXPECT_TRUE(release.contains("Version 2.0"));
    EXPECT_FALSE(release.contains("ran")) << "no script may run";
    EXPECT_FALSE(outsideLinkOpened);
    EXPECT_FALSE(update_reminder::Read(L"viewer"));
}

TEST(UpdateNoticeDialog, AProhibitedVersionCanOnlyBeRemindedNextTime) {
    TestApplication();
    OvuUpdateNoticePrepareDialog check;
    check.SetCheckSubject(L"viewer", L"1.0", L"", L"");
    ASSERT_TRUE(check.FetchReleaseInformation(ReleaseInformationFile(false)));
    ASSERT_EQ(check.GetResultCode(), OvuUpdateNoticePrepareDialog::Result_Prohibited);
    LC_UpdateNoticeDialog dialog(check, true, false);
    dialog.show();
    QApplication::processEvents();
    QString text;
    for (QLabel* label : dialog.findChildren<QLabel*>())
        text += label->text();
    EXPECT_TRUE(text.contains("Version Two is available.")) << text.toStdString();
    EXPECT_TRUE(text.contains("You are using version 1.0.")) << text.toStdString();
    std::vector<bool> enabled;
    QTimer::singleShot(50, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions())
            enabled.push_back(action->isEnabled());
        menu->close(); // dismissed: the notice stays
    });
    QTest::keyClick(&dialog, Qt::Key_Escape); // opens the menu rather than closing
    EXPECT_EQ(enabled, (std::vector<bool>{true, false, false}));
    EXPECT_TRUE(dialog.isVisible());
}

TEST(UpdateNoticeDialog, TheFirstAutomaticCheckAsksOnceAndDisableIsKept) {
    TestApplication();
    const OvuQtUserInterface userInterface;
    OrvaneBaseEnv::SetAutoUpdateCheckEnableState(OrvaneBaseEnv::AutoUpdateCheck_NotDecided);
    OvuUpdateNotice notice;
    notice.SetReleaseInformationURI(ReleaseInformationFile(false));
    int asked = 0;
    WhenModalOpens([&](QWidget& modal) {
        ++asked;
        QTest::mouseClick(Button(modal, "Do not look"), Qt::LeftButton);
    });
    EXPECT_FALSE(notice.DelayShowUpdateNoticeDialogIfNeed(L"viewer", L"1.0", L"", L"", nullptr));
    EXPECT_FALSE(notice.DelayShowUpdateNoticeDialogIfNeed(L"viewer", L"1.0", L"", L"", nullptr));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(OrvaneBaseEnv::GetAutoUpdateCheckEnableState(), OrvaneBaseEnv::AutoUpdateCheck_Disabled);
}

} // namespace
} // namespace ovbase
