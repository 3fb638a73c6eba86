#pragma once

#include "ovbase/foundation/Export.h"

#include <QFileDialog>

namespace ovbase {

/// The file open and save dialog, centred on the primary display like OvuDialog while its switch is on. It is Qt's
/// own widget dialog rather than the desktop's, so that it can be placed and driven like every other dialog.
///
/// One file dialog at a time is followed: the one initialised last. Another one that is shown meanwhile stays where
/// Qt puts it.
class OVBASE_API OvuFileDialog : public QFileDialog {
public:
    /// `filter` lists name filters separated by ";;", as in "Project files (*.qvprojx);;All files (*)".
    /// `defaultExtension` (without the period) is appended to a name typed without one when saving.
    OvuFileDialog(bool open, const QString& defaultExtension = {}, const QString& fileName = {},
                  const QString& filter = {}, QWidget* parent = nullptr);
    ~OvuFileDialog() override;

protected:
    /// Before the window is first shown: records it as the file dialog to follow. True.
    virtual bool OnInitDialog();
    void showEvent(QShowEvent* event) override;

private:
    bool m_initialised = false;
};

} // namespace ovbase
