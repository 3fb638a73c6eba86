#pragma once

#include <vector>

namespace ovbase {

class OvmFiles;
class OvvDrawMethodManager;

/// Before a view's elements are drawn: opens the texture index of each project that shows textures for the first
/// time, and prepares the texture manager and the primitive draw method for the frame.
void PrepareFrameTextures(OvvDrawMethodManager& manager, int viewId, const std::vector<OvmFiles*>& projects,
                          bool viewOperating);

} // namespace ovbase
