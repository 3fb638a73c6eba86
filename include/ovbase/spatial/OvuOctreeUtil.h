#pragma once

#include "ovbase/foundation/Export.h"
#include "ovbase/foundation/OvbBox.h"
#include "ovbase/foundation/OvbCoord3.h"
#include "ovbase/foundation/OvbMatrix4.h"
#include "ovbase/foundation/OvbPlane.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace ovbase {

class OvvClipPlanes;

/// The geometry that octrees cull with. A culling plane has a unit normal and keeps the points whose signed distance
/// is at least 0. Octants and box corners are numbered 4 for upper x, 2 for upper y and 1 for upper z.
class OVBASE_API OvuOctreeUtil {
public:
    enum InterferenceResult : int { kInside = 0, kOutside = 1, kCrossing = 2 };

    /// While one made with true lives, orthographic view volumes run from -far to -near. Guards nest.
    class OVBASE_API OvuOctreeNearFarSwapModeDuringOrthoSetter {
    public:
        explicit OvuOctreeNearFarSwapModeDuringOrthoSetter(bool swap);
        OvuOctreeNearFarSwapModeDuringOrthoSetter(const OvuOctreeNearFarSwapModeDuringOrthoSetter&) = default;
        OvuOctreeNearFarSwapModeDuringOrthoSetter&
        operator=(const OvuOctreeNearFarSwapModeDuringOrthoSetter&) = default;
        ~OvuOctreeNearFarSwapModeDuringOrthoSetter();

    private:
        bool m_switchedOn;
    };

    /// In milliseconds. Tick stamps further apart than this count as stale.
    static constexpr unsigned long ONE_DAY = 86'400'000;

    OvuOctreeUtil() = delete;

    /// Appends the left, right, bottom, top, near and far planes in model coordinates. `eyePoint` is where nearness is
    /// measured from: the middle of an orthographic volume, or just beyond the near plane of a perspective one.
    static void CalcCullingPlaneFromViewVolume(const OvbMatrix4& eyeToModel, double left, double right, double bottom,
                                               double top, double zNear, double zFar, bool orthographic,
                                               std::vector<OvbPlane>& planes, OvbCoord3& eyePoint);

    /// Appends the enabled clip planes, carried through `matrix`.
    static void CalcCullingPlaneFromClipPlanes(const OvbMatrix4& matrix, const OvvClipPlanes& clipPlanes,
                                               std::vector<OvbPlane>& planes);

    /// The same for one equation (a, b, c, d). One without a normal is logged and left out.
    static void CalcCullingPlaneFromClipPlane(const OvbMatrix4& matrix, const double equation[4],
                                              std::vector<OvbPlane>& planes);

    /// The normal is (p1 - p0) x (p2 - p0).
    static OvbPlane CalcPlaneFrom3Point(const OvbCoord3& p0, const OvbCoord3& p1, const OvbCoord3& p2);

    /// Conservative: a box beside an edge of the volume may be `kCrossing` although it lies outside.
    static InterferenceResult CheckInterferenceCullingPlaneAndBox(const std::vector<OvbPlane>& planes,
                                                                  const OvbBox& box);

    /// True for each axis on whose minimum side the octant lies. Writes nothing for an octant above 7.
    static void GetMinMaxSide(std::uint64_t octant, bool& minX, bool& minY, bool& minZ);

    /// Projected area of one face across each axis. Their sum is the box's screen area.
    static void CalcAreaOnScreen(const OvbBox& box, const OvbMatrix4& modelToScreen, double& areaX, double& areaY,
                                 double& areaZ);

    static bool IsNearFarSwapModeDuringOrtho();

private:
    static std::atomic<unsigned> s_iNearFarSwapModeDuringOrtho;
};

} // namespace ovbase
