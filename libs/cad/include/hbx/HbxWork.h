#pragma once

#include <string>

namespace hbx {

/// Models opened from now on keep their triangles in a file in `folder` until they are first needed. The folder is
/// made on demand. With an empty text, the initial state, or a folder that cannot be written, all stays in memory.
void HbxSetWork(const std::wstring& folder);
std::wstring HbxGetWork();

} // namespace hbx
