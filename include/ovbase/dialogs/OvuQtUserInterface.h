#pragma once

#include "ovbase/foundation/OvuUserInterface.h"

namespace ovbase {

/// The user interface on Qt Widgets. A host that has made its QApplication installs it with one call:
///
///     ovbase::OvuQtUserInterface userInterface; // installs itself; uninstalls when destroyed
///
/// Requests from other threads are carried out on the application's thread, and the calling thread waits for them.
class OVBASE_API OvuQtUserInterface : public OvuUserInterface {
public:
    OvuQtUserInterface();
    OvuQtUserInterface(const OvuQtUserInterface&) = delete;
    OvuQtUserInterface& operator=(const OvuQtUserInterface&) = delete;
    ~OvuQtUserInterface() override;

    void ShowMessageBox(const std::wstring& text, const std::wstring& caption) override;
    bool ShowOpenProjectRevisionDialog(OpenProjectRevisionRequest& request) override;
    void ShowCommitLogViewer(OvuCommitLogViewerRequest& request) override;
    int AskEnableAutoUpdateCheck(const std::wstring& productName) override;
    bool AskUpdateCheckQuestion(const std::wstring& text, const std::wstring& productName) override;
    bool RunUpdateCheck(OvuUpdateNoticePrepareDialog& check, bool modal) override;
    bool IsUpdateCheckRunning(const OvuUpdateNoticePrepareDialog& check) override;
    void EndUpdateCheck(const OvuUpdateNoticePrepareDialog& check) override;
};

} // namespace ovbase
