#pragma once

#include "ovbase/foundation/Export.h"
#include "ovbase/foundation/OvbCoord3.h"
#include "ovbase/foundation/OvbVector3.h"

#include <vector>

namespace ovbase {

/// Where a body thrown from a position lands: the first point cloud or plane element that the throw parabola meets on
/// its way down, or where it reaches the floor. The speed is the one that would carry a vertical throw exactly up to
/// the maximum height. Millimetres and seconds; gravity points down the z axis of the first drawn project.
///
/// Searches read the drawn projects through the registry: one at a time, while the projects stay unchanged.
class OVBASE_API OvuParabolaPick {
public:
    enum CollisionType : int {
        kNone = 0,
        kFloor = 1, ///< The floor height was reached without a hit.
        kHit = 3    ///< A point cloud or a plane.
    };

    OvuParabolaPick() = default;

    /// World coordinates; the direction has unit length.
    void SetInitialPos(const OvbCoord3& position) { m_initialPos = position; }
    void SetInitialDir(const OvbVector3& direction) { m_initialDir = direction; }
    void SetParabolaMaxHeight(double height) { m_maxHeight = height; }
    /// In the coordinates of the first drawn project.
    void SetFloorHeight(double height) { m_floorHeight = height; }
    double GetParabolaMaxHeight() const { return m_maxHeight; }
    double GetLimitSearch() const { return m_limitSearch; }
    double GetInterval() const { return m_interval; }

    /// Also keeps the time and point of the result for GetLinePoints.
    CollisionType SearchPickPoint(OvbCoord3& point);
    const OvbCoord3& GetCollisionPoint() const { return m_collisionPoint; }

    /// The arc up to the last result, one point for each interval, or in `steps` equal steps (none below 1).
    const std::vector<OvbCoord3>& GetLinePoints();
    const std::vector<OvbCoord3>& GetLinePoints(int steps);

    static OvbCoord3 MovePointCalc(const OvbCoord3& position, const OvbVector3& velocity, double time,
                                   const OvbVector3& gravity);

private:
    struct Result {
        CollisionType type = kNone;
        double time = 0;
        OvbCoord3 point;
    };

    double GetInitialVelocity() const;
    void GetLinePointsImpl(double step);
    Result SearchPickPointImpl(const OvbCoord3& start, const OvbVector3& direction, const OvbVector3& gravity);
    Result SearchPickPointForPointCloud(const OvbCoord3& start, const OvbVector3& velocity,
                                        const OvbVector3& gravity) const;
    Result SearchPickPointForPrimitive(const OvbCoord3& start, const OvbVector3& direction,
                                       const OvbVector3& gravity) const;

    OvbCoord3 m_initialPos;
    OvbVector3 m_initialDir;
    double m_maxHeight = 3000;
    double m_floorHeight = 0;
    double m_limitSearch = 4000;
    double m_interval = 0.01;
    double m_collisionTime = 0;
    OvbCoord3 m_collisionPoint;
    std::vector<OvbCoord3> m_linePoints;
    int m_maxCellSize = 650;
};

} // namespace ovbase
