#include "ovbase/dialogs/OvuQtUserInterface.h"

#include "UiThread.h"
#include "ovbase/dialogs/OvuDialog.h"

#include <QMessageBox>

namespace ovbase {

OvuQtUserInterface::OvuQtUserInterface() {
    Install(this);
}

OvuQtUserInterface::~OvuQtUserInterface() = default;

void OvuQtUserInterface::ShowMessageBox(const std::wstring& text, const std::wstring& caption) {
    dialogs::RunOnUiThread([&] {
        QMessageBox box(QMessageBox::NoIcon, QString::fromStdWString(caption), QString::fromStdWString(text),
                        QMessageBox::Ok);
        if (OvuDialog::IsDialogOnPrimaryDisplay()) {
            box.adjustSize();
            OvuDialog::CentreOnPrimaryDisplay(box);
        }
        box.exec();
    });
}

} // namespace ovbase
