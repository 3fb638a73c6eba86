#pragma once

#include <vector>

// Moving colour and depth images between the current viewport and memory. An image that is too small for the viewport
// is not drawn. The drawing functions leave OpenGL's state as they found it.
namespace ovbase {

class OvvDrawMethodManagerViewStatus;

void ReadViewport(std::vector<unsigned char>& colors, std::vector<float>& depths);

/// Replaces every pixel.
void RestoreViewport(const std::vector<unsigned char>& colors, const std::vector<float>& depths);

/// Reads the viewport into a view's point-cloud images, under the read-back lock.
void ReadPointCloudImages(OvvDrawMethodManagerViewStatus& status);

/// Draws the pixels of a view's point-cloud images that pass the depth test, when the images are valid. It needs a
/// stencil buffer, and leaves it cleared.
void CompositePointCloudImages(const OvvDrawMethodManagerViewStatus& status);

/// The same two for the preview. False when the view has no pixel buffer objects.
bool ReadPreview(const OvvDrawMethodManagerViewStatus& status);
bool CompositePreview(const OvvDrawMethodManagerViewStatus& status);

} // namespace ovbase
