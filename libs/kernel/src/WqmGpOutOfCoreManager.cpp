/*
 * Holds the folders and the failure flag that out-of-core code shares. Two folders are common to
 * all threads and guarded by a mutex, while the kept base belongs to the calling thread.
 */
#include "wql/WqmGpOutOfCoreManager.h"

#include <atomic>
#include <mutex>

namespace wql {
namespace {

class SharedFolder {
public:
    void Set(const std::string& folder) {
        const std::scoped_lock lock(m_mutex);
        m_folder = folder;
    }

    // Returns a copy made under the lock, since a reference would be read after the lock is gone.
    std::string Get() const {
        const std::scoped_lock lock(m_mutex);
        return m_folder;
    }

private:
    mutable std::mutex m_mutex;
    std::string m_folder;
};

SharedFolder g_fileBase;
SharedFolder g_vaultBase;
// A folder set on one thread is not seen by another, which starts with an empty one.
thread_local std::string g_keptBase;
std::atomic<bool> g_failed = false;

} // namespace

void WqmGpOutOfCoreManager::SetOutOfCoreFileBase(const std::string& folder) {
    g_fileBase.Set(folder);
}

std::string WqmGpOutOfCoreManager::GetOutOfCoreFileBase() {
    return g_fileBase.Get();
}

bool WqmGpOutOfCoreManager::SetOutOfCoreFileKeepedBase(const std::string& folder) {
    g_keptBase = folder;
    return true;
}

std::string WqmGpOutOfCoreManager::GetOutOfCoreFileKeepedBase() {
    return g_keptBase;
}

void WqmGpOutOfCoreManager::SetOutOfCoreFileVaultBase(const std::string& folder) {
    g_vaultBase.Set(folder);
}

std::string WqmGpOutOfCoreManager::GetOutOfCoreFileVaultBase() {
    return g_vaultBase.Get();
}

bool WqmGpOutOfCoreManager::IsFailed() {
    return g_failed;
}

// The flag stays up through later successes until ClearFailedFlag is called.
void WqmGpOutOfCoreManager::SetFailedFlag() {
    g_failed = true;
}

void WqmGpOutOfCoreManager::ClearFailedFlag() {
    g_failed = false;
}

} // namespace wql
