#pragma once

#include "ovbase/foundation/Export.h"

#include <QFileDialog>

namespace ovbase {

/// The file open and save dialog, centred on the primary display like OvuDialog while its switch is on. It is Qt's
/// own widget dialog rather than the desktop's, so that it can be placed and driven like every other dialog.
class OVBASE_API OvuFileDialog : public QFileDialog {
public:
    /// `filter` lists name filters separated by ";;", as in "Project files (*.qvprojx);;All files (*)".
    /// `defaultExtension` (without the period) is appended to a name typed without one when saving.
    OvuFileDialog(bool open, const QString& defaultExtension = {}, const QString& fileName = {},
                  const QString& filter = {}, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace ovbase
