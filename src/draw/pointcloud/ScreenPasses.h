#pragma once

#include "ovbase/draw/pointcloud/PointCloudShaderAdditionalInfo.h"

#include <GL/glew.h>

namespace ovbase {

/// The read-back images of the screen passes, as buffers of the additional info.
enum ScreenImage : int {
    kSceneColor = 0, ///< Before the point clouds of this draw.
    kSceneDepth = 1,
    kCleanDepth = 2, ///< After the last finished level.
    kLatestDepth = 3,
    kImageColor = 4, ///< Of an image pass, or the finished picture.
    kImageDepth = 5,
};

/// Reads the viewport's colour or depth into one of the image buffers.
void ReadImage(PointCloudShaderAdditionalInfo& info, ScreenImage image, int width, int height);

/// Restores pixels that only a coarser level wrote. Runs after the nodes of `level`.
void RunCleanPass(PointCloudShaderAdditionalInfo& info, int level, int coarsestLevel, int width, int height);
/// The last finished picture, carried into the moved view.
void RunPrevImagePass(PointCloudShaderAdditionalInfo& info, int width, int height);
/// Fills holes twice, then removes lone pixels.
void RunImagePasses(PointCloudShaderAdditionalInfo& info, int width, int height);

} // namespace ovbase
