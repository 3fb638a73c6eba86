#include "ovbase/spatial/OvuOpenPointCloudFile.h"

#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmFilesManager.h"
#include "ovbase/spatial/OvuGridPointCloudInfoManager.h"

#include "platform/Thread.h"

#include <chrono>
#include <cstddef>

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
    m_thread = std::jthread([this](const std::stop_token& quit) { OpenGridPocFileEntry(quit); });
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

bool OvuOpenPointCloudFile::OpenGridPocFile(OvmFiles* files) {
    if (!files)
        return false;
    bool opened = false;
    for (OvuGridPointCloudInfoManager* grid : files->GetGridPocInfoManagerArray())
        if (grid)
            opened |= grid->OpenGridPoc(GetDrawMethodManager());
    return opened;
}

void OvuOpenPointCloudFile::OpenGridPocFileEntry(const std::stop_token& quit) {
    platform::MarkAsLowPriorityThread("ovbase-tiles");
    std::size_t start = 0;
    while (!quit.stop_requested()) {
        {
            const OvmFiles::CriticalSectionForFiles lock;
            const std::vector<OvmFiles*>& projects = OvmFilesManager::GetInstance().GetFilesArrayForDraw();
            for (std::size_t i = 0; i < projects.size(); ++i) {
                const std::size_t k = (start + i) % projects.size();
                if (OpenGridPocFile(projects[k])) {
                    start = (k + 1) % projects.size();
                    break;
                }
            }
        }
        std::unique_lock lock(m_mutex);
        m_wake.wait_for(lock, quit, kPause, [] { return false; });
    }
}

} // namespace ovbase
