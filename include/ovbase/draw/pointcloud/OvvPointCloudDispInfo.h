#pragma once

namespace ovbase {

class OvvDrawMethodManager;

/// One draw of one cloud into one view.
struct OvvPointCloudDispInfo {
    OvvDrawMethodManager* manager = nullptr;
    int threadId = -1; ///< The background worker's id; negative on the thread that draws the frames.
    int viewId = 0;
    float pixelLength = 1; ///< Model length of one pixel at the near plane; in panorama views an angle-based length.
    int viewport[4] = {};  ///< Left, top, right, bottom, with y growing downwards.

    int Width() const { return viewport[2] - viewport[0]; }
    int Height() const { return viewport[3] - viewport[1]; }
};

} // namespace ovbase
