#pragma once

#include "ovbase/foundation/Export.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace ovbase {

class OvmFiles;
class OvvDrawMethodManager;
struct DrawnCloud;

/// How many cells from the camera's cell the drawing and the walks look at, on either side.
inline constexpr int kCameraCellReach = 2;

/// The grid cell of a camera that lies `widths` cell widths from the grid's origin. None for a camera that is not at
/// a number, or so far out that the cells within reach of its cell are past what an int numbers.
std::optional<int> CameraCell(double widths);

/// The entries of the projects' point-cloud arrays; grid tiles are not among them.
std::size_t CountClouds(const std::vector<OvmFiles*>& projects);

/// The highlighted clouds first, then from near to far; of clouds as far as the first of them, within 0.001 mm², the
/// larger first.
OVBASE_API void SortForDrawing(std::vector<DrawnCloud>& clouds);

/// Makes a view's list of drawn clouds anew: the highlighted ones first, then from near to far, then the larger first.
void ListDrawnClouds(OvvDrawMethodManager& manager, const std::vector<OvmFiles*>& projects, int threadId, int viewId);

} // namespace ovbase
