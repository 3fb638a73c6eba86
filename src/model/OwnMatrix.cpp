/*
 * Derives an object's own matrix by undoing the project's matrix, the right-hand factor of the
 * total, on a copy that Inverse() changes in place.
 */
#include "model/OwnMatrix.h"

#include "ovbase/foundation/OvuLog.h"

namespace ovbase {

std::optional<OvbMatrix4> OwnMatrixFromTotal(const OvbMatrix4& total, const OvbMatrix4& project,
                                             std::source_location site) {
    OvbMatrix4 inverse = project;
    if (!inverse.Inverse()) {
        LogError("the project's matrix has no inverse, so an object's own matrix cannot be derived", site);
        return std::nullopt;
    }
    return total * inverse;
}

} // namespace ovbase
