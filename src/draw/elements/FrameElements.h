#pragma once

#include <vector>

namespace ovbase {

class OvmFiles;
class OvvDrawMethodManager;
struct FrameView;

/// Before a view's elements are drawn: opens the texture index of each project that shows textures for the first
/// time, and prepares the texture manager and the primitive draw method for the frame.
void PrepareFrameTextures(OvvDrawMethodManager& manager, int viewId, const std::vector<OvmFiles*>& projects,
                          bool viewOperating);

/// Draws the current frame of every shown live sensor of the frame's projects, at the manager's sensor time, and ends
/// the playing of a recording whose captured sensors are all at their end. False without a draw method.
bool DrawFrameSensors(FrameView& view);

} // namespace ovbase
