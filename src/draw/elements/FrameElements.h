#pragma once

#include <vector>

namespace ovbase {

class OvmFiles;
class OvvDrawMethodManager;
struct FrameView;

/// Before a view's elements are drawn: opens the texture index of each project that shows textures for the first
/// time, and prepares the texture manager for the frame; `operated`: the view is moved, or the mouse in quick-response
/// mode.
void PrepareFrameTextures(OvvDrawMethodManager& manager, int viewId, const std::vector<OvmFiles*>& projects,
                          bool operated);

/// Draws the current frame of every shown live sensor of the frame's projects, at the manager's sensor time, and ends
/// the playing of a recording whose captured sensors are all at their end. False without a draw method.
bool DrawFrameSensors(FrameView& view);

} // namespace ovbase
