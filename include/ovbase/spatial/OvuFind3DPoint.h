#pragma once

#include "ovbase/draw/ScreenGeometry.h"
#include "ovbase/foundation/Export.h"
#include "ovbase/foundation/OvbCoord3.h"

#include <vector>

namespace ovbase {

class OvmFiles;
class OvvDrawMethodManager;

/// Searches over the points of loaded clouds, each for one project, for the projects that are drawn, or for a list of
/// project ids: the point under a pixel, the nearest point straight above or below a position, and the heights of the
/// clouds or points inside a ground rectangle. Positions in millimetres; true when something was found.
///
/// Outputs are written only on success, except that the pick first copies the input position to its output.
class OVBASE_API OvuFind3DPoint {
public:
    enum FindVertical_SearchDirection : int { kUpwards = 0, kDownwards = 1 };

    OvuFind3DPoint() = default;
    OvuFind3DPoint(const OvuFind3DPoint&) = default;
    OvuFind3DPoint& operator=(const OvuFind3DPoint&) = default;
    virtual ~OvuFind3DPoint();

    /// The point that the view shows in `pixel` (viewport pixels from the top left) near the depth of `input`;
    /// found within 1 pixel, else within 5 pixels and a looser depth. In double precision, also far from the origin.
    static bool DoFind(OvmFiles* files, int viewId, OvvDrawMethodManager* manager, const double input[3],
                       ScreenPoint pixel, double output[3]);
    static bool DoFindFilesManager(int viewId, OvvDrawMethodManager* manager, const double input[3], ScreenPoint pixel,
                                   double output[3]);
    static bool DoFindFilesManager(const std::vector<int>& ids, int viewId, OvvDrawMethodManager* manager,
                                   const double input[3], ScreenPoint pixel, double output[3]);

    /// Inside the square of side `side` around `input`, the lowest point more than `gap` above it (upwards) or the
    /// highest more than `gap` below it (downwards).
    static bool DoFindVerticalNearestPoint(OvmFiles* files, int viewId, OvvDrawMethodManager* manager,
                                           const double input[3], FindVertical_SearchDirection direction, double side,
                                           double gap, double output[3]);
    static bool DoFindVerticalNearestPointFilesManager(int viewId, OvvDrawMethodManager* manager, const double input[3],
                                                       FindVertical_SearchDirection direction, double side, double gap,
                                                       double output[3]);
    static bool DoFindVerticalNearestPointFilesManager(const std::vector<int>& ids, int viewId,
                                                       OvvDrawMethodManager* manager, const double input[3],
                                                       FindVertical_SearchDirection direction, double side, double gap,
                                                       double output[3]);

    /// The lowest and highest z of the boxes of the clouds (grid tiles too) that meet the rectangle.
    static bool DoFindMinMaxRoughHeightInRect(OvmFiles* files, OvvDrawMethodManager* manager, double minX, double minY,
                                              double maxX, double maxY, double& lowest, double& highest);
    static bool DoFindMinMaxRoughHeightInRectFilesManager(OvvDrawMethodManager* manager, double minX, double minY,
                                                          double maxX, double maxY, double& lowest, double& highest);
    static bool DoFindMinMaxRoughHeightInRectFilesManager(const std::vector<int>& ids, OvvDrawMethodManager* manager,
                                                          double minX, double minY, double maxX, double maxY,
                                                          double& lowest, double& highest);

    /// Inside the rectangle, the lowest point above `floor` and the highest point below `ceiling`.
    static bool DoFindMinMaxHeightPointInRect(OvmFiles* files, OvvDrawMethodManager* manager, double minX, double minY,
                                              double maxX, double maxY, double floor, double ceiling, OvbCoord3& lowest,
                                              OvbCoord3& highest);
    static bool DoFindMinMaxHeightPointInRectFilesManager(OvvDrawMethodManager* manager, double minX, double minY,
                                                          double maxX, double maxY, double floor, double ceiling,
                                                          OvbCoord3& lowest, OvbCoord3& highest);
    static bool DoFindMinMaxHeightPointInRectFilesManager(const std::vector<int>& ids, OvvDrawMethodManager* manager,
                                                          double minX, double minY, double maxX, double maxY,
                                                          double floor, double ceiling, OvbCoord3& lowest,
                                                          OvbCoord3& highest);
};

} // namespace ovbase
