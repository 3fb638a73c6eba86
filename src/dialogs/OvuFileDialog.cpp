#include "ovbase/dialogs/OvuFileDialog.h"

#include "ovbase/dialogs/OvuDialog.h"

namespace ovbase {

OvuFileDialog::OvuFileDialog(bool open, const QString& defaultExtension, const QString& fileName, const QString& filter,
                             QWidget* parent)
    : QFileDialog(parent) {
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    setDefaultSuffix(defaultExtension);
    if (!filter.isEmpty())
        setNameFilter(filter);
    if (!fileName.isEmpty())
        selectFile(fileName);
}

void OvuFileDialog::showEvent(QShowEvent* event) {
    QFileDialog::showEvent(event);
    if (OvuDialog::IsDialogOnPrimaryDisplay())
        OvuDialog::CentreOnPrimaryDisplay(*this);
}

} // namespace ovbase
