#pragma once

#include <string>

namespace wql {

/// The folders that out-of-core storage works in. Paths are UTF-8; every call is thread-safe.
class WqmGpOutOfCoreManager {
public:
    WqmGpOutOfCoreManager() = delete;

    /// Folder for scratch files, such as those the writer spills to. Empty until set.
    static void SetOutOfCoreFileBase(const std::string& folder);
    static std::string GetOutOfCoreFileBase();

    /// Folder in which WqmPointCloud::ReOpenOutOfCoreFile can look for a relative path. Each thread has its own, so
    /// that threads which set it, reopen and put it back cannot disturb each other.
    static bool SetOutOfCoreFileKeepedBase(const std::string& folder);
    static std::string GetOutOfCoreFileKeepedBase();

    /// Folder of the cloud files that link files stand for. Empty until set.
    static void SetOutOfCoreFileVaultBase(const std::string& folder);
    static std::string GetOutOfCoreFileVaultBase();

    /// Raised whenever a cloud cannot be opened or stored, until it is cleared.
    static bool IsFailed();
    static void SetFailedFlag();
    static void ClearFailedFlag();
};

} // namespace wql
