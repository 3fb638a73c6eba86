#pragma once

#include "platform/FileLock.h"
#include "platform/Path.h"

#include <mutex>
#include <string>

namespace ovbase {

/// This process's temporary folder, "STM_TMP_FOLDER<process id>", under a root that it shares with other processes.
class WorkFolder {
public:
    /// Never destroyed: finalisation at unload still needs it.
    static WorkFolder& GetInstance();

    /// Falls back to the default root when `root` is empty or unusable. False when a root is already set.
    bool SetRoot(const std::wstring& root);

    /// Sets the default root when there is none yet. The folder is made again should it have vanished, unless this
    /// process erased it on purpose.
    platform::SystemPath Get();

    /// Undoes the erasure of this process's folder.
    void Restore();

    bool EraseUnused(bool own);

private:
    bool UseRoot(const platform::SystemPath& root);
    bool UseDefaultRoot();
    void MakeAgain();

    std::mutex m_mutex;
    platform::SystemPath m_folder;
    /// Held while this process uses the folder, so that others can tell that it runs.
    platform::LifeMark m_mark;
    std::string m_markName;
    bool m_hasDefaultRoot = false;
    bool m_erased = false;
};

} // namespace ovbase
