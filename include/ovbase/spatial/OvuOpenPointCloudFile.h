#pragma once

#include "ovbase/foundation/Export.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <stop_token>
#include <thread>

namespace ovbase {

class DrawFrame;
class OvvDrawMethodManager;

/// The one background worker that opens grid tiles: ten times a second it opens one pending tile per grid manager of
/// one drawn project, the projects taking turns, or drops a tile marked for removal while drawing is idle. It holds
/// the project-data lock for one grid manager's step at a time, so that a frame never waits for a whole pass. The
/// draw-method manager that drew last starts it and the manager's end stops it.
class OVBASE_API OvuOpenPointCloudFile {
public:
    static OvuOpenPointCloudFile& GetInstance();
    OvuOpenPointCloudFile(const OvuOpenPointCloudFile&) = delete;
    OvuOpenPointCloudFile& operator=(const OvuOpenPointCloudFile&) = delete;
    virtual ~OvuOpenPointCloudFile();

    bool IsRunning() const;

private:
    friend class DrawFrame;
    friend class OvvDrawMethodManager;
    friend class OpenPointCloudFileTest;

    OvuOpenPointCloudFile() = default;

    /// Starts the worker unless it runs; either way it follows `manager` from now on.
    void StartOpenGridPocFileThread(OvvDrawMethodManager* manager);
    /// Stops and joins the worker, and forgets the manager. Call it without the project-data lock, which the worker's
    /// last pass may be waiting for.
    void EndOpenGridPocFileThread();

    /// One step of each grid manager of the project at `project` in the draw list, each under the project-data lock
    /// of its own; the lists are read again for every step, since they may change in between. True when a tile opened.
    static bool OpenGridPocFile(std::size_t project, const std::stop_token& quit);
    /// Each worker has its own quit request, so that one started after an end never meets the old one's.
    void OpenGridPocFileEntry(const std::stop_token& quit);
    static OvvDrawMethodManager* GetDrawMethodManager();

    mutable std::mutex m_mutex; ///< Guards the thread and the pause.
    std::condition_variable_any m_wake;
    std::jthread m_thread;
    static std::atomic<OvvDrawMethodManager*> s_manager;
};

} // namespace ovbase
