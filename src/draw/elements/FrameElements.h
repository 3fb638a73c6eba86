#pragma once

#include <vector>

namespace ovbase {

class OvmFiles;
class OvvDrawMethodManager;

/// Before a view's elements are drawn: opens the texture index of each project that shows textures for the first
/// time, and prepares the texture manager for the frame; `operated`: the view is moved, or the mouse in quick-response
/// mode.
void PrepareFrameTextures(OvvDrawMethodManager& manager, int viewId, const std::vector<OvmFiles*>& projects,
                          bool operated);

} // namespace ovbase
