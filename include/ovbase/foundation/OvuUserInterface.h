#pragma once

#include "ovbase/foundation/Export.h"

#include <string>

namespace ovbase {

class OvuDataFolder;
class OvuProjectRevisionManagerBase;
struct OvuCommitLogViewerRequest;
class OvuUpdateNoticePrepareDialog;

/// Everything the core asks of a windowing toolkit. While none is installed, messages go to the message stream and
/// dialogs count as cancelled, so nothing ever blocks.
class OVBASE_API OvuUserInterface {
public:
    virtual ~OvuUserInterface();

    /// Not owned; null uninstalls. An interface that is destroyed uninstalls itself.
    static void Install(OvuUserInterface* userInterface);
    static OvuUserInterface* GetInstalled();

    /// Modal, with an OK button and no owner window. Called on whichever thread has something to say.
    virtual void ShowMessageBox(const std::wstring& text, const std::wstring& caption) = 0;

    /// What to open, asked of the user in the open-project-revision dialog. The manager and the data folder are not
    /// owned and may be null.
    struct OpenProjectRevisionRequest {
        std::wstring path; ///< start folder in; the chosen folder, or the old-type project file, out
        int revision = -1; ///< revision to select in (when 1 or more); the chosen one out, -1 for an old-type file
        bool enableSelectOldTypeProject = false;
        OvuProjectRevisionManagerBase* revisionManager = nullptr;
        OvuDataFolder* dataFolder = nullptr;
    };
    /// Modal. True on OK with the request's outputs set; false on Cancel, and without a dialog to show.
    virtual bool ShowOpenProjectRevisionDialog(OpenProjectRevisionRequest& request);

    /// Modal. Without a viewer to show, an ERROR entry.
    virtual void ShowCommitLogViewer(OvuCommitLogViewerRequest& request);

    /// Modal. The first-run question whether the update check may run by itself: 1 enable, 0 disable, and -1 (with an
    /// ERROR entry) when there is no dialog to ask with, so that nothing is decided.
    virtual int AskEnableAutoUpdateCheck(const std::wstring& productName);
    /// Modal yes/no question of the update check. False without a dialog.
    virtual bool AskUpdateCheckQuestion(const std::wstring& text, const std::wstring& productName);
    /// Runs the progress window of an update check on `check`, modal or not, and shows the outcome. False, at once,
    /// when a window for `check` is open already, and without a dialog. The modeless window returns at once; `check`
    /// must outlive it.
    virtual bool RunUpdateCheck(OvuUpdateNoticePrepareDialog& check, bool modal);
    /// Whether the progress window of a check on `check` is open. False without a dialog.
    virtual bool IsUpdateCheckRunning(const OvuUpdateNoticePrepareDialog& check);
    /// Called before `check` goes away: closes the modeless progress window of a check on it, after its fetch has
    /// ended, without showing the outcome. Nothing without a dialog.
    virtual void EndUpdateCheck(const OvuUpdateNoticePrepareDialog& check);
};

} // namespace ovbase
