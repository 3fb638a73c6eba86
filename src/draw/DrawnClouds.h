#pragma once

#include "ovbase/foundation/Export.h"

#include <cstddef>
#include <vector>

namespace ovbase {

class OvmFiles;
class OvvDrawMethodManager;
struct DrawnCloud;

/// The entries of the projects' point-cloud arrays; grid tiles are not among them.
std::size_t CountClouds(const std::vector<OvmFiles*>& projects);

/// The highlighted clouds first, then from near to far; of clouds as far as the first of them, within 0.001 mm², the
/// larger first.
OVBASE_API void SortForDrawing(std::vector<DrawnCloud>& clouds);

/// Makes a view's list of drawn clouds anew: the highlighted ones first, then from near to far, then the larger first.
void ListDrawnClouds(OvvDrawMethodManager& manager, const std::vector<OvmFiles*>& projects, int threadId, int viewId);

} // namespace ovbase
