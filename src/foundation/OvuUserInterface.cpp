#include "ovbase/foundation/OvuUserInterface.h"

#include "ovbase/foundation/OvuLog.h"

#include <atomic>

namespace ovbase {
namespace {

std::atomic<OvuUserInterface*> g_installed = nullptr;

} // namespace

OvuUserInterface::~OvuUserInterface() {
    OvuUserInterface* self = this;
    g_installed.compare_exchange_strong(self, nullptr);
}

void OvuUserInterface::Install(OvuUserInterface* userInterface) {
    g_installed = userInterface;
}

OvuUserInterface* OvuUserInterface::GetInstalled() {
    return g_installed;
}

bool OvuUserInterface::ShowOpenProjectRevisionDialog(OpenProjectRevisionRequest& /*request*/) {
    return Fail("this user interface has no open-project-revision dialog");
}

void OvuUserInterface::ShowCommitLogViewer(OvuCommitLogViewerRequest& /*request*/) {
    LogError("this user interface has no commit-log viewer");
}

int OvuUserInterface::AskEnableAutoUpdateCheck(const std::wstring& /*productName*/) {
    LogError("this user interface cannot ask about the update check");
    return -1;
}

bool OvuUserInterface::AskUpdateCheckQuestion(const std::wstring& /*text*/, const std::wstring& /*productName*/) {
    return Fail("this user interface cannot ask about the update check");
}

bool OvuUserInterface::RunUpdateCheck(OvuUpdateNoticePrepareDialog& /*check*/, bool /*modal*/) {
    return Fail("this user interface has no update check window");
}

bool OvuUserInterface::IsUpdateCheckRunning(const OvuUpdateNoticePrepareDialog& /*check*/) {
    return false;
}

void OvuUserInterface::EndUpdateCheck(const OvuUpdateNoticePrepareDialog& /*check*/) {}

} // namespace ovbase
