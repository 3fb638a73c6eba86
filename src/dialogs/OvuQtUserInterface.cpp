#include "ovbase/dialogs/OvuQtUserInterface.h"

#include "UiThread.h"
#include "ovbase/dialogs/OvuDialog.h"
#include "ovbase/dialogs/OvuOpenProjectRevisionDialog.h"
#include "ovbase/dialogs/OvuSharedDataLogViewerDialog.h"
#include "ovbase/shared/OvuCommitLogViewerRequest.h"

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

bool OvuQtUserInterface::ShowOpenProjectRevisionDialog(OpenProjectRevisionRequest& request) {
    bool chosen = false;
    dialogs::RunOnUiThread([&] {
        OvuOpenProjectRevisionDialog dialog;
        dialog.SetFindXmlProjectMode(true);
        dialog.SetEnableSelectOldTypeProject(request.enableSelectOldTypeProject);
        if (!request.path.empty()) {
            dialog.SetProjectFolder(request.path);
            if (request.revision >= 1)
                dialog.SetDefaultSelectedRevision(request.revision);
        }
        if (request.revisionManager) {
            dialog.SetRevisionManager(request.revisionManager);
            dialog.SetDataFolder(request.dataFolder);
        }
        if (dialog.DoModal() != QDialog::Accepted)
            return;
        chosen = true;
        if (dialog.IsSelectOldTypeProject()) {
            request.path = dialog.GetProjectFilePath();
            request.revision = -1;
        } else {
            request.path = dialog.GetProjectFolder();
            request.revision = dialog.GetProjectRevisionNumber();
        }
    });
    return chosen;
}

void OvuQtUserInterface::ShowCommitLogViewer(OvuCommitLogViewerRequest& request) {
    dialogs::RunOnUiThread([&] {
        OvuSharedDataLogViewerDialog dialog;
        if (request.elementMode)
            dialog.SetViewerModeAsElement(request.files, request.type, request.elementUuid);
        else
            dialog.SetViewerModeAsProjectDataType(request.files, request.type);
        dialog.SetOptionalFuncs(std::move(request.funcs));
        dialog.DoModal();
    });
}

} // namespace ovbase
