/*
 * Centres a dialog on the primary screen whenever it is shown or hidden, provided that a switch
 * shared by all dialogs is on. The show and hide events run the base handling first and then meet
 * in one handler, which reads the switch.
 */
#include "ovbase/dialogs/OvuDialog.h"

#include <QGuiApplication>
#include <QScreen>

namespace ovbase {

OvuDialog::OvuDialog(QWidget* parent) : QDialog(parent) {}

void OvuDialog::SetDialogOnPrimaryDisplay(bool onPrimaryDisplay) {
    s_bDialogOnPrimaryDisplay = onPrimaryDisplay;
}

bool OvuDialog::IsDialogOnPrimaryDisplay() {
    return s_bDialogOnPrimaryDisplay;
}

// A 300 by 200 window on a 1920 by 1080 display at the origin goes to (810, 440).
QPoint OvuDialog::CentredPosition(QSize size, const QRect& display) {
    return {display.left() + (display.width() - size.width()) / 2,
            display.top() + (display.height() - size.height()) / 2};
}

void OvuDialog::CentreOnPrimaryDisplay(QWidget& window) {
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return;
    // A top-level window moves by its frame, which is what the user sees.
    window.move(CentredPosition(window.frameGeometry().size(), primary->geometry()));
}

void OvuDialog::OnShowWindow(bool /*show*/) {
    if (s_bDialogOnPrimaryDisplay)
        CentreOnPrimaryDisplay(*this);
}

void OvuDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    OnShowWindow(true);
}

void OvuDialog::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    OnShowWindow(false);
}

} // namespace ovbase
