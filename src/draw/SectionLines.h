#pragma once

#include "ovbase/foundation/Export.h"
#include "ovbase/foundation/OvbBox.h"
#include "ovbase/foundation/OvbMatrix4.h"

#include <vector>

namespace ovbase {

/// Where section planes cut a box, as line segments in the box's own coordinates (x, y, z floats, two points a
/// segment), each 0.01 units off its plane on the kept side and kept to what the other section planes keep.
/// `planes` are a·x + b·y + c·z + d >= 0 in model coordinates: six section planes, then the far and the near plane,
/// which cut but keep nothing back. `toBox` takes model points into the box. Rows of zeros are not planes. Nothing
/// when the box lies wholly on the removed side of a plane.
OVBASE_API std::vector<float> BoxSectionLines(const OvbBox& box, const double planes[8][4], const OvbMatrix4& toBox);

} // namespace ovbase
