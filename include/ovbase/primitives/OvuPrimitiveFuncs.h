#pragma once

#include "ovbase/foundation/Export.h"

namespace ovbase {

class OvbCoord3;
class OvmPrimitiveElementCylinderData;

class OVBASE_API OvuPrimitiveFuncs {
public:
    /// The ends of a cylinder's centre line, moved onto its fittings so that the lines of a run meet: the corner of an
    /// elbow, the centre of a tee or valve, the middle of a flange or reducer, the crossing of the pipes in a box.
    /// Unless forced, an end moves only to a point within `tolerance` (mm) of the axis.
    /// False when a connected id is not in the model; `start` may have moved by then.
    static bool CalcFittedCylinderAxis(const OvmPrimitiveElementCylinderData& cylinder, bool force, double tolerance,
                                       OvbCoord3& start, OvbCoord3& end, bool skipValve);
};

} // namespace ovbase
