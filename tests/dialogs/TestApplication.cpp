/*
 * Gives the dialog tests their shared application and two ways to act like a user: a polling timer
 * that hands over an open modal dialog, and a paced click on a header. The timer belongs to the
 * application, so arming it also creates the application, and it fires only while an event loop
 * runs.
 */
#include "TestApplication.h"

#include <QGuiApplication>
#include <QStyleHints>
#include <QTest>
#include <QTimer>

#include <chrono>

namespace testing_support {

QApplication& TestApplication() {
    // QApplication keeps references to these, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "dialogs-tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt's input devices do not survive a QApplication that ends among the static destructors.
    static QApplication* const application = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *application;
}

void WhenModalOpens(const std::function<void(QWidget&)>& act, int timeoutMs) {
    auto* timer = new QTimer(&TestApplication());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    QObject::connect(timer, &QTimer::timeout, [timer, act, deadline] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            timer->deleteLater();
            // Stopped before `act`, which may run a nested event loop where another tick would
            // call it again.
            timer->stop();
            act(*modal);
        } else if (std::chrono::steady_clock::now() > deadline) {
            timer->deleteLater();
            timer->stop();
        }
    });
    timer->start(10);
}

void ClickHeaderSection(QHeaderView& header, int column) {
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 20);
    QTest::mouseClick(
        header.viewport(), Qt::LeftButton, {},
        QPoint(header.sectionViewportPosition(column) + header.sectionSize(column) / 2, header.height() / 2));
}

} // namespace testing_support
