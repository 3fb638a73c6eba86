#pragma once

#include "ovbase/shared/OvuSharedDataManager.h"

#include <memory>
#include <string>

namespace ovbase {

class OvmFiles;

/// What the commit-log viewer lists: one kind of shared data of a project, or one element when `elementUuid` is set.
struct OvuCommitLogViewerRequest {
    const OvmFiles* files = nullptr;
    OvuSharedDataManager::ShareDataType type = OvuSharedDataManager::Box;
    std::wstring elementUuid;
    bool elementMode = false;
    std::unique_ptr<OvuSharedDataManager::CommitLogViewerOptionalFuncsBase> funcs;
};

} // namespace ovbase
