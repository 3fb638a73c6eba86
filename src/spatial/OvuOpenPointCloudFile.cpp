#include "ovbase/spatial/OvuOpenPointCloudFile.h"

#include "model/ProjectDataLock.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmFilesManager.h"
#include "ovbase/model/OvmPointCloudInternal.h"
#include "ovbase/spatial/OvuGridPointCloudInfoManager.h"

#include "platform/Thread.h"
#include "wql/WqmPointCloud.h"

#include <chrono>
#include <cstddef>
#include <system_error>

namespace ovbase {

std::atomic<OvvDrawMethodManager*> OvuOpenPointCloudFile::s_manager{nullptr};

namespace {
constexpr std::chrono::milliseconds kPause{100};
}

OvuOpenPointCloudFile& OvuOpenPointCloudFile::GetInstance() {
    static OvuOpenPointCloudFile instance;
    return instance;
}

OvuOpenPointCloudFile::~OvuOpenPointCloudFile() {
    EndOpenGridPocFileThread();
}

bool OvuOpenPointCloudFile::IsRunning() const {
    const std::scoped_lock lock(m_mutex);
    return m_thread.joinable();
}

OvvDrawMethodManager* OvuOpenPointCloudFile::GetDrawMethodManager() {
    return s_manager.load();
}

void OvuOpenPointCloudFile::StartOpenGridPocFileThread(OvvDrawMethodManager* manager) {
    const std::scoped_lock lock(m_mutex);
    s_manager = manager;
    if (m_thread.joinable())
        return;
    try {
        m_thread = std::jthread([this](const std::stop_token& quit) { OpenGridPocFileEntry(quit); });
    } catch (const std::system_error&) {
        // Tiles then open only when a frame needs them; the next frame tries the worker again.
        LogError("the grid tile opener cannot start");
        return;
    }
    LogInfo("OpenGridPocFileThread start.");
}

void OvuOpenPointCloudFile::EndOpenGridPocFileThread() {
    std::jthread worker;
    {
        const std::scoped_lock lock(m_mutex);
        worker = std::move(m_thread);
    }
    if (worker.joinable()) {
        worker.request_stop();
        // Joined, not waited for a while: a pass must not outlive the registry or the manager it reads.
        worker.join();
        LogInfo("OpenGridPocFileThread end.");
    }
    s_manager = nullptr;
}

namespace {

/// The grid manager at `grid` of the project at `project` in the draw list, or null. Call under the project-data lock.
OvuGridPointCloudInfoManager* GridAt(std::size_t project, std::size_t grid, bool& beyond) {
    const std::vector<OvmFiles*>& projects = OvmFilesManager::GetInstance().GetFilesArrayForDraw();
    beyond = project >= projects.size() || !projects[project] ||
             grid >= projects[project]->GetGridPocInfoManagerArray().size();
    return beyond ? nullptr : projects[project]->GetGridPocInfoManagerArray()[grid];
}

} // namespace

bool OvuOpenPointCloudFile::OpenGridPocFile(std::size_t project, const std::stop_token& quit) {
    bool opened = false;
    for (std::size_t grid = 0; !quit.stop_requested(); ++grid) {
        bool beyond = false;
        std::optional<OvuGridPointCloudInfoManager::TileToOpen> tile;
        {
            const OvmFiles::CriticalSectionForFiles lock;
            if (OvuGridPointCloudInfoManager* found = GridAt(project, grid, beyond))
                tile = found->FindTileToOpen(GetDrawMethodManager());
        }
        if (beyond)
            break;
        // A frame that waited for this step goes before the next.
        LetProjectDataLockWaitersIn(quit, kPause);
        if (!tile)
            continue;
        // Reading the file needs no lock: the tile is found again by its place and file afterwards.
        std::unique_ptr<wql::WqmPointCloud> cloud = OvmPointCloudInternal::OpenPocFileApart(tile->path);
        {
            const OvmFiles::CriticalSectionForFiles lock;
            if (OvuGridPointCloudInfoManager* found = GridAt(project, grid, beyond))
                opened |= found->AdoptOpenedTile(*tile, std::move(cloud));
        }
        LetProjectDataLockWaitersIn(quit, kPause);
    }
    return opened;
}

void OvuOpenPointCloudFile::OpenGridPocFileEntry(const std::stop_token& quit) {
    platform::MarkAsLowPriorityThread("ovbase-tiles");
    std::size_t start = 0;
    while (!quit.stop_requested()) {
        std::size_t count = 0;
        {
            const OvmFiles::CriticalSectionForFiles lock;
            count = OvmFilesManager::GetInstance().GetFilesArrayForDraw().size();
        }
        for (std::size_t i = 0; i < count && !quit.stop_requested(); ++i) {
            const std::size_t k = (start + i) % count;
            if (OpenGridPocFile(k, quit)) {
                start = (k + 1) % count;
                break;
            }
        }
        std::unique_lock lock(m_mutex);
        m_wake.wait_for(lock, quit, kPause, [] { return false; });
    }
}

} // namespace ovbase
