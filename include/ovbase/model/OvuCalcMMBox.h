#pragma once

#include "ovbase/foundation/Export.h"

#include <vector>

namespace ovbase {

class OvbMatrix4;
class OvmPointCloud;

/// Operations on boxes given as a minimum and a maximum row.
class OVBASE_API OvuCalcMMBox {
public:
    OvuCalcMMBox() = default;
    OvuCalcMMBox(const OvuCalcMMBox&) = default;
    OvuCalcMMBox& operator=(const OvuCalcMMBox&) = default;
    virtual ~OvuCalcMMBox() = default;

    /// The box around the eight transformed corners. `result` may be `box`. False when either is null.
    static bool CalcMMBoxTransformedWithMatrix(const double box[2][3], const OvbMatrix4& matrix, double result[2][3]);

    /// Unite the transformed boxes of the clouds, computed afresh or taken from their caches. Null entries and clouds
    /// without a box are passed over; false, with `box` untouched, when nothing is left.
    static bool CalcPocFilesMMB(const std::vector<OvmPointCloud*>& clouds, double box[2][3], bool trimmed);
    static bool GetPocFilesMMB(const std::vector<OvmPointCloud*>& clouds, double box[2][3], bool trimmed);
};

} // namespace ovbase
