/*
 * Builds culling planes from a view volume or from clip planes and sorts a box against them as
 * inside, outside or crossing. The builders append to the caller's vector, so planes from several
 * sources add up to one region, and the box test takes the positive side of each plane as inside.
 * Corners and octants share one bit code: 4 for x, 2 for y, 1 for z. The only shared state is an
 * atomic count that, while above zero, mirrors the depth range of orthographic volumes.
 */
#include "ovbase/spatial/OvuOctreeUtil.h"

#include "ovbase/draw/OvvClipPlanes.h"
#include "ovbase/foundation/OvuLog.h"

#include <array>
#include <cmath>
#include <utility>

namespace ovbase {
namespace {

using Corners = std::array<OvbCoord3, OvbBox::kCornerCount>;

/// Twice the signed area of the triangle in the screen plane.
double Cross(const OvbCoord3& origin, const OvbCoord3& u, const OvbCoord3& v) {
    return (u.x() - origin.x()) * (v.y() - origin.y()) - (u.y() - origin.y()) * (v.x() - origin.x());
}

/// One of the two faces across an axis, chosen by the winding of the minimum face on screen. `across` is the corner
/// bit of that axis; `first` and `second` are those of the axes that span the face.
double FaceArea(const Corners& corners, int across, int first, int second) {
    const int diagonal = first + second;
    // An edge-on minimum face gives zero and so yields to the maximum face, which perspective may
    // still show.
    const int base = Cross(corners[first], corners[diagonal], corners[0]) > 0 ? 0 : across;
    const auto half = [&](int side) {
        // The two triangles share the face diagonal: with across 4, first 2, second 1 and base 4
        // they are 4-6-7 and 4-5-7.
        return 0.5 * std::abs(Cross(corners[base], corners[base + side], corners[base + diagonal]));
    };
    return half(first) + half(second);
}

} // namespace

// A count rather than a flag, so overlapping setters keep the mode on until the last one ends. It
// applies to every thread.
std::atomic<unsigned> OvuOctreeUtil::s_iNearFarSwapModeDuringOrtho = 0;

OvuOctreeUtil::OvuOctreeNearFarSwapModeDuringOrthoSetter::OvuOctreeNearFarSwapModeDuringOrthoSetter(bool swap)
    : m_switchedOn(swap) {
    if (swap)
        ++s_iNearFarSwapModeDuringOrtho;
}

OvuOctreeUtil::OvuOctreeNearFarSwapModeDuringOrthoSetter::~OvuOctreeNearFarSwapModeDuringOrthoSetter() {
    // A setter built with false added nothing and must take nothing away; the zero test keeps the
    // unsigned count from wrapping.
    if (m_switchedOn && IsNearFarSwapModeDuringOrtho())
        --s_iNearFarSwapModeDuringOrtho;
}

bool OvuOctreeUtil::IsNearFarSwapModeDuringOrtho() {
    return s_iNearFarSwapModeDuringOrtho != 0;
}

void OvuOctreeUtil::CalcCullingPlaneFromViewVolume(const OvbMatrix4& eyeToModel, double left, double right,
                                                   double bottom, double top, double zNear, double zFar,
                                                   bool orthographic, std::vector<OvbPlane>& planes,
                                                   OvbCoord3& eyePoint) {
    // Mirrors the range through the eye plane and keeps near below far: 1 and 10 become -10 and
    // -1.
    if (orthographic && IsNearFarSwapModeDuringOrtho())
        zNear = -std::exchange(zFar, -zNear);

    // By similar triangles, near 1 and far 10 widen a left of -2 to -20 on the far plane. Parallel
    // sides, or a near distance too small to divide by, keep 1.
    const double spread = orthographic || std::abs(zNear) < 1e-10 ? 1.0 : zFar / zNear;
    const auto onNear = [&](double x, double y) { return OvbCoord3(x, y, -zNear) * eyeToModel; };
    const auto onFar = [&](double x, double y) { return OvbCoord3(x * spread, y * spread, -zFar) * eyeToModel; };

    // The point order of all six calls turns the normals into the volume, given a matrix that does
    // not mirror; swapping two points would cull what is visible.
    planes.push_back(CalcPlaneFrom3Point(onNear(left, bottom), onFar(left, top), onNear(left, top)));
    planes.push_back(CalcPlaneFrom3Point(onNear(right, top), onFar(right, top), onNear(right, bottom)));
    planes.push_back(CalcPlaneFrom3Point(onNear(right, bottom), onFar(left, bottom), onNear(left, bottom)));
    planes.push_back(CalcPlaneFrom3Point(onNear(left, top), onFar(right, top), onNear(right, top)));
    planes.push_back(CalcPlaneFrom3Point(onNear(left, top), onNear(right, top), onNear(left, bottom)));
    planes.push_back(CalcPlaneFrom3Point(onFar(left, bottom), onFar(right, top), onFar(left, top)));

    // The perspective point lies just past the near plane, at 1.01 for near 1 and far 11; the
    // orthographic one is the middle of the volume.
    const double depth = orthographic ? (zNear + zFar) / 2 : zNear + 0.001 * (zFar - zNear);
    eyePoint = OvbCoord3((left + right) / 2, (bottom + top) / 2, -depth) * eyeToModel;
}

void OvuOctreeUtil::CalcCullingPlaneFromClipPlanes(const OvbMatrix4& matrix, const OvvClipPlanes& clipPlanes,
                                                   std::vector<OvbPlane>& planes) {
    for (int i = 0; i < OvvClipPlanes::kPlaneCount; ++i) {
        if (!clipPlanes.IsEnabledPlane(i))
            continue;
        double equation[4];
        clipPlanes.GetPlane(i, equation);
        CalcCullingPlaneFromClipPlane(matrix, equation, planes);
    }
}

void OvuOctreeUtil::CalcCullingPlaneFromClipPlane(const OvbMatrix4& matrix, const double equation[4],
                                                  std::vector<OvbPlane>& planes) {
    const double length = OvbVector3(equation).Length();
    // Without a direction the division below would be meaningless, so the plane is logged and left
    // out, and culls nothing.
    if (length < 1e-12) {
        // Hosts know this entry by its source and line, which stay as they are when the code moves.
        constexpr int kNoNormalLine = 109;
        g_OvWriteLog(OV_LOG_ERROR, nullptr, 0, false, "OvuOctree", kNoNormalLine);
        return;
    }
    const OvbVector3 unitNormal = OvbVector3(equation) / length;
    // The foot of the perpendicular from the origin: (0, 0, 2, -6) has length 2 and gives (0, 0,
    // 3).
    const OvbCoord3 point = (OvbCoord3() + unitNormal * (-equation[3] / length)) * matrix;
    const OvbVector3 normal = unitNormal * matrix;
    planes.emplace_back(normal, normal % (OvbCoord3() - point));
}

OvbPlane OvuOctreeUtil::CalcPlaneFrom3Point(const OvbCoord3& p0, const OvbCoord3& p1, const OvbCoord3& p2) {
    // The normal's length is twice the triangle's area, so it is not a unit vector here.
    const OvbVector3 normal = (p1 - p0) * (p2 - p0);
    return {normal, normal % (OvbCoord3() - p0)};
}

OvuOctreeUtil::InterferenceResult
OvuOctreeUtil::CheckInterferenceCullingPlaneAndBox(const std::vector<OvbPlane>& planes, const OvbBox& box) {
    InterferenceResult result = kInside;
    for (const OvbPlane& plane : planes) {
        const OvbVector3& normal = plane.GetNormal();
        // The corner farthest along the normal: (1, -1, 0) picks 4, and its opposite is 7 - 4 = 3.
        // If even this one is behind the plane, the whole box is.
        const int innermost = (normal.x() > 0 ? 4 : 0) + (normal.y() > 0 ? 2 : 0) + (normal.z() > 0 ? 1 : 0);
        if (plane.CalcDistanceSigned(box.GetCorner(static_cast<char>(innermost))) < 0)
            return kOutside;
        // No early return, since a later plane may still exclude the box. A box beyond an edge of
        // the region can stay crossing without touching it.
        if (plane.CalcDistanceSigned(box.GetCorner(static_cast<char>(7 - innermost))) < 0)
            result = kCrossing;
    }
    return result;
}

void OvuOctreeUtil::GetMinMaxSide(std::uint64_t octant, bool& minX, bool& minY, bool& minZ) {
    // The outputs stay untouched here, so callers need to set them beforehand.
    if (octant > 7)
        return;
    minX = (octant & 4) == 0;
    minY = (octant & 2) == 0;
    minZ = (octant & 1) == 0;
}

void OvuOctreeUtil::CalcAreaOnScreen(const OvbBox& box, const OvbMatrix4& modelToScreen, double& areaX, double& areaY,
                                     double& areaZ) {
    Corners corners;
    for (int corner = 0; corner < OvbBox::kCornerCount; ++corner)
        corners[corner] = box.GetCorner(static_cast<char>(corner)) * modelToScreen;
    // The spanning axes go in cyclic order, which keeps the winding test the same for all three
    // faces.
    areaX = FaceArea(corners, 4, 2, 1);
    areaY = FaceArea(corners, 2, 1, 4);
    areaZ = FaceArea(corners, 1, 4, 2);
}

} // namespace ovbase
