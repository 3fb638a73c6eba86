#pragma once

#include "ovbase/foundation/Export.h"

#include <QDialog>

namespace ovbase {

/// Base of the library's modal dialogs and of the host's. While the process-wide switch is on, the dialog places
/// itself in the middle of the primary display each time it is shown, keeping its size, so that on several displays
/// it does not appear where the owner window happens to be.
class OVBASE_API OvuDialog : public QDialog {
public:
    explicit OvuDialog(QWidget* parent = nullptr);

    static void SetDialogOnPrimaryDisplay(bool onPrimaryDisplay);
    static bool IsDialogOnPrimaryDisplay();

    /// Top-left corner that puts a window of `size` in the middle of `display`, rounding towards the top left.
    static QPoint CentredPosition(QSize size, const QRect& display);

    /// Moves `window` to the middle of the whole primary display (not its work area).
    static void CentreOnPrimaryDisplay(QWidget& window);

    /// The switch; false until the host sets it, usually once at start-up. Both dialog bases share it.
    static inline bool s_bDialogOnPrimaryDisplay = false;

protected:
    /// Each time the window is shown or hidden, after Qt's own handling: centres it while the switch is on.
    virtual void OnShowWindow(bool show);
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

} // namespace ovbase
