/*
 * Sets up a file dialog for opening or saving and, on its first show, records it as the one being
 * shown. The show event centres it after the base handling if the shared switch of OvuDialog is
 * on.
 */
#include "ovbase/dialogs/OvuFileDialog.h"

#include "ovbase/dialogs/OvuDialog.h"

namespace ovbase {
namespace {

// The file dialog being shown; only the application's thread touches it.
OvuFileDialog* g_shownFileDialog = nullptr;

} // namespace

OvuFileDialog::OvuFileDialog(bool open, const QString& defaultExtension, const QString& fileName, const QString& filter,
                             QWidget* parent)
    : QFileDialog(parent) {
    // Qt's own widget dialog is used because moving this widget would not move a native one.
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    setDefaultSuffix(defaultExtension);
    if (!filter.isEmpty())
        setNameFilter(filter);
    if (!fileName.isEmpty())
        selectFile(fileName);
}

OvuFileDialog::~OvuFileDialog() {
    // A newer dialog's record must survive this one's end.
    if (g_shownFileDialog == this)
        g_shownFileDialog = nullptr;
}

bool OvuFileDialog::OnInitDialog() {
    g_shownFileDialog = this;
    return true;
}

void OvuFileDialog::showEvent(QShowEvent* event) {
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    QFileDialog::showEvent(event);
    if (OvuDialog::IsDialogOnPrimaryDisplay() && g_shownFileDialog == this)
        OvuDialog::CentreOnPrimaryDisplay(*this);
}

} // namespace ovbase
