/*
 * Decides whether an update check may run, asks the user where consent is needed, and hands the
 * check to the installed user interface. The automatic check reuses one long-lived dialog object,
 * and neither entry point starts anything while that object's check is running. The manual check
 * builds a dialog of its own. CheckVersion bypasses the interface and compares versions through
 * the long-lived object.
 */
#include "ovbase/online/OvuUpdateNotice.h"

#include "ovbase/foundation/OvuLog.h"
#include "ovbase/foundation/OvuUserInterface.h"
#include "ovbase/online/OvuUpdateNoticePrepareDialog.h"

namespace ovbase {
namespace {

OvuUserInterface* UserInterface() {
    OvuUserInterface* userInterface = OvuUserInterface::GetInstalled();
    if (!userInterface)
        LogError("no user interface is installed, so the update check counts as cancelled");
    return userInterface;
}

} // namespace

OvuUpdateNotice::OvuUpdateNotice() : m_prepareDialog(std::make_unique<OvuUpdateNoticePrepareDialog>()) {}

// The automatic check's window works on the check this object owns, so it must not outlive it.
OvuUpdateNotice::~OvuUpdateNotice() {
    // Asks for the interface directly instead of through UserInterface(), so destruction without
    // an interface logs no error.
    if (OvuUserInterface* userInterface = OvuUserInterface::GetInstalled(); userInterface && m_prepareDialog)
        userInterface->EndUpdateCheck(*m_prepareDialog);
}

bool OvuUpdateNotice::DelayShowUpdateNoticeDialogIfNeed(const std::wstring& appId,
                                                        const std::wstring& currentInternalVersion,
                                                        const std::wstring& currentVersion,
                                                        const std::wstring& productName, void*) {
    OvuUserInterface* userInterface = UserInterface();
    // A running check is left alone: its worker reads the check's subject, so nothing is asked or changed.
    if (!m_prepareDialog || !userInterface || userInterface->IsUpdateCheckRunning(*m_prepareDialog))
        return false;
    OrvaneBaseEnv::AutoUpdateCheckEnableState state = OrvaneBaseEnv::GetAutoUpdateCheckEnableState();
    if (state == OrvaneBaseEnv::AutoUpdateCheck_NotDecided) {
        const int answer = userInterface->AskEnableAutoUpdateCheck(productName);
        if (answer < 0)
            return false; // nothing could be asked, so nothing is decided
        // Only 1 enables the check; another non-negative answer, such as 0, is stored as Disabled
        // and ends the call just below.
        state = answer == 1 ? OrvaneBaseEnv::AutoUpdateCheck_Enabled : OrvaneBaseEnv::AutoUpdateCheck_Disabled;
        OrvaneBaseEnv::SetAutoUpdateCheckEnableState(state);
    }
    if (state == OrvaneBaseEnv::AutoUpdateCheck_Disabled)
        return false;
    // NotDecided has been replaced and Disabled has returned by now, so a value other than Enabled
    // is unexpected.
    if (state != OrvaneBaseEnv::AutoUpdateCheck_Enabled)
        return Fail();
    // Tested after the question, so the user's answer is stored even when there is no application
    // id to check.
    if (appId.empty())
        return false;
    m_prepareDialog->SetCheckSubject(appId, currentInternalVersion, currentVersion, productName);
    m_prepareDialog->SetModal(false);
    return userInterface->RunUpdateCheck(*m_prepareDialog, false);
}

bool OvuUpdateNotice::DoModalPrepareNoticeDialog(const std::wstring& appId, const std::wstring& currentInternalVersion,
                                                 const std::wstring& currentVersion, const std::wstring& productName,
                                                 void*) {
    OvuUserInterface* userInterface = UserInterface();
    // No manual check, and no question, while the automatic one runs.
    if (!m_prepareDialog || !userInterface || userInterface->IsUpdateCheckRunning(*m_prepareDialog))
        return false;
    // With automatic checks enabled the question is skipped. Otherwise a yes covers this call
    // alone: the stored state does not change.
    if (OrvaneBaseEnv::GetAutoUpdateCheckEnableState() != OrvaneBaseEnv::AutoUpdateCheck_Enabled &&
        !userInterface->AskUpdateCheckQuestion(
            OrvaneBaseEnv::LoadStringFromOVBasePool(L"UpdateNoticeDialog", L"ConfirmAccessInternetForUpdateCheck"),
            productName))
        return false;
    if (!appId.empty()) {
        // A separate object keeps the manual check's subject and result out of m_prepareDialog, so
        // a later CheckVersion does not see them. Only the address is carried over.
        OvuUpdateNoticePrepareDialog check;
        check.SetModal(true);
        check.SetReleaseInformationURI(m_prepareDialog->GetReleaseInformationURI());
        check.SetCheckSubject(appId, currentInternalVersion, currentVersion, productName);
        userInterface->RunUpdateCheck(check, true);
    }
    // True means the user did not decline; it is returned for an empty id too, and whatever
    // RunUpdateCheck reports.
    return true;
}

OrvaneBaseEnv::CheckVersionResult OvuUpdateNotice::CheckVersion(const std::wstring& appId,
                                                                const std::wstring& currentInternalVersion,
                                                                const std::wstring& currentVersion,
                                                                const std::wstring& productName) {
    if (!m_prepareDialog)
        return OrvaneBaseEnv::CheckVersion_Unknown;
    // Working on the long-lived object lets a result it already holds answer later calls without
    // another fetch.
    return m_prepareDialog->CheckVersionImpl(appId, currentInternalVersion, currentVersion, productName);
}

void OvuUpdateNotice::SetReleaseInformationURI(const std::wstring& uri) {
    if (m_prepareDialog)
        m_prepareDialog->SetReleaseInformationURI(uri);
}

} // namespace ovbase
