#pragma once

#include "ovbase/foundation/Export.h"

namespace ovbase {

class OvmFiles;
class OvuGridPointCloudInfoManager;

/// Hears of changes to the loaded projects, at once and on the thread that makes them. A handler may call back into
/// the registry, and may add and remove listeners.
class OVBASE_API OvmFilesManagerEventListener {
public:
    OvmFilesManagerEventListener(const OvmFilesManagerEventListener&) = default;
    OvmFilesManagerEventListener& operator=(const OvmFilesManagerEventListener&) = default;

protected:
    friend class OvmFilesManager;

    OvmFilesManagerEventListener() = default;
    virtual ~OvmFilesManagerEventListener() = default;

    /// A project came or went, or their order or the choice of those to draw changed. Background drawing is stopped
    /// and the project-data lock is held.
    virtual void OnChangedFilesStructure() {}
    /// The project still has all its objects.
    virtual void OnPreClearAll(OvmFiles* /*files*/) {}
    virtual void OnChangedGridPocInfoManager() {}
    /// Under the project-data lock, unless a draw worker made the removal.
    virtual void OnRemovedPointCloud(OvmFiles* /*files*/) {}
    virtual void OnRemovedGridPointCloud(OvuGridPointCloudInfoManager* /*grid*/) {}
};

} // namespace ovbase
