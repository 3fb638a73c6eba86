#pragma once

#include <string>

namespace hbx {

/// Makes a PLY file fit for Assimp, which would allocate, loop and read by the header's counts. False when the file
/// lacks something that its header announces, or a face names a missing vertex. Other formats pass unchanged.
bool PreparePly(std::string& content);

} // namespace hbx
