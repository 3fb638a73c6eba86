#pragma once

#include "ovbase/foundation/Export.h"

#include <string>

namespace ovbase {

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
};

} // namespace ovbase
