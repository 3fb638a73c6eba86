/*
 * Checks what the dialogs have in common: centring on the primary display, which a static switch
 * turns on, and messages shown through the installed Qt user interface. Position tests show a real
 * window, let the event loop run and compare its frame with the centre worked out from the screen.
 * Message tests register a handler first, because showing a message blocks until its box is
 * closed. The switch, the message mode and the installed interface are shared by the whole
 * process, so the tests set what they depend on.
 */
#include "TestApplication.h"

#include "ovbase/dialogs/OvuDialog.h"
#include "ovbase/dialogs/OvuFileDialog.h"
#include "ovbase/dialogs/OvuQtUserInterface.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <thread>

namespace ovbase {
namespace {

using testing_support::TestApplication;
using testing_support::WhenModalOpens;

// Turns the switch off at the end of the scope, even when an assertion leaves the test early. It
// does not restore an earlier value, so nested use would end with the switch off.
struct PrimaryDisplaySwitch {
    explicit PrimaryDisplaySwitch(bool on) { OvuDialog::SetDialogOnPrimaryDisplay(on); }
    ~PrimaryDisplaySwitch() { OvuDialog::SetDialogOnPrimaryDisplay(false); }
};

TEST(DialogBase, CentresBySizeOnTheDisplayRoundingDown) {
    struct Case {
        QSize size;
        QRect display;
        QPoint expected;
    };
    // Half of the free space, added to the display's corner: (1920 - 401) / 2 is 759.5 and becomes
    // 759. On a display that starts at -1920, 760 turns into -1160. For a window of 2000 the free
    // space is -80, hence -40.
    const Case cases[] = {
        {{400, 300}, {0, 0, 1920, 1080}, {760, 390}},
        {{401, 301}, {0, 0, 1920, 1080}, {759, 389}},
        {{400, 300}, {-1920, 100, 1920, 1080}, {-1160, 490}},
        {{2000, 1200}, {0, 0, 1920, 1080}, {-40, -60}}, // larger than the display: it overhangs evenly
    };
    for (const Case& c : cases)
        EXPECT_EQ(OvuDialog::CentredPosition(c.size, c.display), c.expected)
            << c.size.width() << "x" << c.size.height();
}

TEST(DialogBase, MovesItselfOnlyWhileTheSwitchIsOn) {
    TestApplication();
    const QRect display = QGuiApplication::primaryScreen()->geometry();
    for (const bool on : {false, true}) {
        const PrimaryDisplaySwitch primary(on);
        EXPECT_EQ(OvuDialog::IsDialogOnPrimaryDisplay(), on);
        OvuDialog dialog;
        dialog.resize(200, 100);
        // An off-centre place, so that a dialog which stays put can be told from one that moves
        // itself.
        dialog.move(display.left() + 7, display.top() + 9);
        dialog.show();
        QApplication::processEvents();
        // The frame with its title bar is centred, not the client area, so its size is read after
        // the window has been shown.
        const QPoint expected = on ? QPoint(display.left() + (display.width() - dialog.frameGeometry().width()) / 2,
                                            display.top() + (display.height() - dialog.frameGeometry().height()) / 2)
                                   : QPoint(display.left() + 7, display.top() + 9);
        EXPECT_EQ(dialog.frameGeometry().topLeft(), expected) << "switch " << on;
        EXPECT_EQ(dialog.size(), QSize(200, 100));
    }
}

TEST(DialogBase, FileDialogCentresAndAppendsTheDefaultExtension) {
    TestApplication();
    const PrimaryDisplaySwitch primary(true);
    const QRect display = QGuiApplication::primaryScreen()->geometry();
    // The first argument, false, asks for a dialog to save; the suffix is given without its dot.
    OvuFileDialog dialog(false, "qvprojx", "survey", "Projects (*.qvprojx)");
    EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog.defaultSuffix(), "qvprojx");
    dialog.show();
    QApplication::processEvents();
    const QRect frame = dialog.frameGeometry();
    EXPECT_EQ(frame.topLeft(), QPoint(display.left() + (display.width() - frame.width()) / 2,
                                      display.top() + (display.height() - frame.height()) / 2));
}

// Clicks OK in the message box once it opens, having noted what it says.
void AcceptMessageBox(QString& text, QString& caption) {
    // The handler runs after this function has returned. It writes through the references, so the
    // caller's strings have to live until the box is closed.
    WhenModalOpens([&](QWidget& modal) {
        auto* box = qobject_cast<QMessageBox*>(&modal);
        ASSERT_NE(box, nullptr);
        text = box->text();
        caption = box->windowTitle();
        ASSERT_EQ(box->buttons().size(), 1);
        QTest::mouseClick(box->buttons().front(), Qt::LeftButton);
    });
}

TEST(DialogBase, ShowMessageOpensAMessageBoxWithOneOkButton) {
    TestApplication();
    const OvuQtUserInterface userInterface;
    ASSERT_EQ(OvuUserInterface::GetInstalled(), &userInterface);
    OrvaneBaseEnv::SetShowMessageMode(OrvaneBaseEnv::ShowMessageMode_MessageBox);
    QString text, caption;
    AcceptMessageBox(text, caption);
    // Blocks until the handler has clicked OK, so both strings are filled in when it returns.
    OrvaneBaseEnv::ShowMessage(L"Revision 3 is in use.", L"Survey Ü");
    EXPECT_EQ(text, "Revision 3 is in use.");
    EXPECT_EQ(caption, "Survey Ü");
}

TEST(DialogBase, AMessageFromAWorkerIsShownOnTheApplicationThread) {
    TestApplication();
    const OvuQtUserInterface userInterface;
    OrvaneBaseEnv::SetShowMessageMode(OrvaneBaseEnv::ShowMessageMode_MessageBox);
    QString text, caption;
    AcceptMessageBox(text, caption);
    // Needs no atomic: the worker writes it and this thread reads it after join. The text is set
    // by the handler on this thread.
    bool returned = false;
    std::thread worker([&] {
        OrvaneBaseEnv::ShowMessage(L"from a worker", L"Worker");
        returned = true;
    });
    // The worker waits for the box, which this thread's event loop shows and closes.
    while (text.isEmpty())
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    // Joining before the box is closed would hang: the worker waits for the box, and the box needs
    // this thread's event loop.
    worker.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(text, "from a worker");
}

TEST(DialogBase, UninstallsWhenDestroyed) {
    {
        const OvuQtUserInterface userInterface;
        EXPECT_EQ(OvuUserInterface::GetInstalled(), &userInterface);
    }
    // The pointer is cleared, not left on the destroyed object, so later code can see that no
    // interface is installed.
    EXPECT_EQ(OvuUserInterface::GetInstalled(), nullptr);
}

} // namespace
} // namespace ovbase
