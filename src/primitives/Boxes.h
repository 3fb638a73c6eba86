#pragma once

#include "model/BoxUnion.h"
#include "ovbase/foundation/OvbBox.h"

#include <initializer_list>

namespace ovbase {

/// False, writing nothing, without rows to write to.
inline bool ToRows(const OvbBox& box, double rows[2][3]) {
    if (!rows)
        return false;
    box.GetMin().GetComponents(rows[0]);
    box.GetMax().GetComponents(rows[1]);
    return true;
}

/// The box of one or more points, grown by `margin` on every side.
inline OvbBox BoxAround(std::initializer_list<OvbCoord3> points, double margin = 0) {
    OvbBox box(*points.begin(), *points.begin());
    for (const OvbCoord3& point : points)
        box += OvbBox(point, point);
    box.Expand(margin);
    return box;
}

/// The box that `box` covers while it moves by `path`.
inline OvbBox Sweep(OvbBox box, const OvbVector3& path) {
    return box += OvbBox(box.GetMin() + path, box.GetMax() + path);
}

/// The box of the rectangle centre ± w ± h.
inline OvbBox BoxOfRectangle(const OvbCoord3& centre, const OvbVector3& w, const OvbVector3& h) {
    return BoxAround({centre + w + h, centre + w - h, centre - w + h, centre - w - h});
}

} // namespace ovbase
