/*
 * Turns requests for message boxes, project and log dialogs and update checks into Qt windows. The
 * request methods wrap their window work in a lambda given to RunOnUiThread. These lambdas capture
 * the caller's locals by reference, and the methods read the locals right afterwards, so the code
 * depends on RunOnUiThread not returning before the lambda has finished. The update check methods
 * share one piece of state, the table of open windows kept by OvuUpdateCheckProgressDialog.
 */
#include "ovbase/dialogs/OvuQtUserInterface.h"

#include "UiThread.h"
#include "UpdateNoticeTexts.h"
#include "ovbase/dialogs/OvuDialog.h"
#include "ovbase/dialogs/OvuOpenProjectRevisionDialog.h"
#include "ovbase/dialogs/OvuSharedDataLogViewerDialog.h"
#include "ovbase/dialogs/OvuUpdateCheckProgressDialog.h"
#include "ovbase/shared/OvuCommitLogViewerRequest.h"

#include <QMessageBox>
#include <QPushButton>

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
            // Sizes the box to its text before it is centred, since the position depends on the
            // size.
            box.adjustSize();
            OvuDialog::CentreOnPrimaryDisplay(box);
        }
        box.exec();
    });
}

// Reads the starting values from the request and writes the choice back into it. On cancel it
// returns false and leaves the request as it was.
bool OvuQtUserInterface::ShowOpenProjectRevisionDialog(OpenProjectRevisionRequest& request) {
    bool chosen = false;
    dialogs::RunOnUiThread([&] {
        OvuOpenProjectRevisionDialog dialog;
        dialog.SetFindXmlProjectMode(true);
        dialog.SetEnableSelectOldTypeProject(request.enableSelectOldTypeProject);
        if (!request.path.empty()) {
            dialog.SetProjectFolder(request.path);
            // Only numbers from 1 up are preselected. A request that came back with -1, as for an
            // old type project, can therefore be passed in again without selecting a revision.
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
        // The functions move into the dialog and end with it, so the request no longer holds them
        // after the viewer has closed.
        dialog.SetOptionalFuncs(std::move(request.funcs));
        dialog.DoModal();
    });
}

// Returns 1 for the enable button and 0 for every other way of leaving the box. The starting -1 is
// left only if the lambda did not run.
int OvuQtUserInterface::AskEnableAutoUpdateCheck(const std::wstring& productName) {
    int answer = -1;
    dialogs::RunOnUiThread([&] {
        using dialogs::UpdateNoticeText;
        QMessageBox box(QMessageBox::Question, dialogs::UpdateNoticeTitle(productName),
                        UpdateNoticeText(L"AutoCheckConfTaskDlgInstruction"), QMessageBox::NoButton);
        box.setInformativeText(UpdateNoticeText(L"AutoCheckConfTaskDlgContent") + "\n\n" +
                               UpdateNoticeText(L"AutoCheckConfTaskDlgFooter"));
        QPushButton* enable = box.addButton(UpdateNoticeText(L"AutoCheckConfTaskDlgEnable"), QMessageBox::YesRole);
        box.addButton(UpdateNoticeText(L"AutoCheckConfTaskDlgDisable"), QMessageBox::NoRole);
        box.exec();
        answer = box.clickedButton() == enable ? 1 : 0; // closing the question disables too
    });
    return answer;
}

bool OvuQtUserInterface::AskUpdateCheckQuestion(const std::wstring& text, const std::wstring& productName) {
    bool yes = false;
    dialogs::RunOnUiThread([&] {
        yes = QMessageBox::question(nullptr, dialogs::UpdateNoticeTitle(productName), QString::fromStdWString(text),
                                    QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    });
    return yes;
}

// Returns false, opening nothing, when this check already has a window. A modal call returns after
// the outcome has been presented. A modeless call returns once the window is shown, so the check
// must outlive that window, which holds a reference to it.
bool OvuQtUserInterface::RunUpdateCheck(OvuUpdateNoticePrepareDialog& check, bool modal) {
    bool ran = false;
    dialogs::RunOnUiThread([&] {
        if (OvuUpdateCheckProgressDialog::IsOpenFor(check))
            return;
        ran = true;
        if (modal) {
            OvuUpdateCheckProgressDialog dialog(check, true);
            dialog.exec();
        } else {
            (new OvuUpdateCheckProgressDialog(check, false))->show(); // deletes itself when the check has ended
        }
    });
    return ran;
}

bool OvuQtUserInterface::IsUpdateCheckRunning(const OvuUpdateNoticePrepareDialog& check) {
    bool running = false;
    dialogs::RunOnUiThread([&] { running = OvuUpdateCheckProgressDialog::IsOpenFor(check); });
    return running;
}

void OvuQtUserInterface::EndUpdateCheck(const OvuUpdateNoticePrepareDialog& check) {
    if (QCoreApplication::instance()) // without an application no window was ever opened
        dialogs::RunOnUiThread([&] { OvuUpdateCheckProgressDialog::EndFor(check); });
}

} // namespace ovbase
