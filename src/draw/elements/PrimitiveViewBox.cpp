/*
 * Tells whether an element can be seen in the view volume and gives an eye-space depth for it. A
 * plane is tested as a convex polygon, other elements as a few line segments that stand for them;
 * points are taken to eye space by the model-view matrix first. In perspective, segments are
 * clipped in depth and projected onto the near plane, where the test becomes a segment against a
 * rectangle. Where no sound answer is possible, as with an empty volume or an unknown type, the
 * segment and element tests answer visible.
 */
#include "ovbase/draw/OvvDrawMethodManagerViewInfo.h"
#include "ovbase/draw/elements/OvvPrimitiveModelDrawMethod.h"
#include "ovbase/primitives/OvmPrimitiveElementBox.h"
#include "ovbase/primitives/OvmPrimitiveElementCylinder.h"
#include "ovbase/primitives/OvmPrimitiveElementDuctConnection.h"
#include "ovbase/primitives/OvmPrimitiveElementDuctElbow.h"
#include "ovbase/primitives/OvmPrimitiveElementDuctHopper.h"
#include "ovbase/primitives/OvmPrimitiveElementDuctScurve.h"
#include "ovbase/primitives/OvmPrimitiveElementDuctStraight.h"
#include "ovbase/primitives/OvmPrimitiveElementElbow.h"
#include "ovbase/primitives/OvmPrimitiveElementFlange.h"
#include "ovbase/primitives/OvmPrimitiveElementPlane.h"
#include "ovbase/primitives/OvmPrimitiveElementReducer.h"
#include "ovbase/primitives/OvmPrimitiveElementSteel.h"
#include "ovbase/primitives/OvmPrimitiveElementTee.h"
#include "ovbase/primitives/OvmPrimitiveElementValve.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace ovbase {
namespace {

using enum OvmPrimitiveElementData::ElementType;

// Below this, a difference between two coordinates or depths counts as zero and is not divided by.
constexpr double kFlat = 1e-6;
constexpr double kTiny = 1e-12;
/// The depth range of an orthographic plane test reaches this far beyond the plane's hull.
constexpr double kOrthoDepthMargin = 0.01;

/// The view volume as glFrustum or glOrtho take it; points are in eye space, looking along -z.
struct ViewVolume {
    bool orthographic;
    double left, right, bottom, top, zNear, zFar;

    // A negative near distance is allowed in an orthographic view, and the plane test can produce
    // one.
    bool IsEmpty() const { return zNear > zFar || left > right || bottom > top || (!orthographic && zNear < 0); }
};

struct Point2 {
    double x, y;
};

/// Whether the segment between two near-plane points crosses the rectangle.
bool CrossesRectangle(const ViewVolume& v, Point2 n, Point2 f) {
    // Both ends beyond the same side cannot cross. The steps below depend on this rejection.
    if ((n.x < v.left && f.x < v.left) || (n.x > v.right && f.x > v.right) || (n.y < v.bottom && f.y < v.bottom) ||
        (n.y > v.top && f.y > v.top))
        return false;
    // An upright segment that passed the rejection overlaps the rectangle in both x and y.
    if (std::abs(f.x - n.x) < kFlat)
        return true;
    // Testing the endless line is enough, as a segment that stops short of the rectangle was
    // rejected above. In a rectangle from -1 to 1, the segment from (-2, 0) to (2, 1) meets x = -1
    // at y = 0.25 and crosses.
    for (const double x : {v.left, v.right}) {
        const double y = n.y + (f.y - n.y) * (x - n.x) / (f.x - n.x);
        if (y > v.bottom && y < v.top)
            return true;
    }
    if (std::abs(f.y - n.y) < kFlat)
        return true;
    for (const double y : {v.bottom, v.top}) {
        const double x = n.x + (f.x - n.x) * (y - n.y) / (f.y - n.y);
        if (x > v.left && x < v.right)
            return true;
    }
    return false;
}

bool IsSegmentInViewBox(const ViewVolume& v, const OvbCoord3& p1, const OvbCoord3& p2) {
    if (v.IsEmpty())
        return true;
    // The eye looks along -z, so the greater z is the nearer point.
    const bool firstNearer = p1.z() >= p2.z();
    OvbCoord3 n = firstNearer ? p1 : p2;
    OvbCoord3 f = firstNearer ? p2 : p1;
    // Depth plays no part in an orthographic view; x and y are compared as they are.
    if (v.orthographic)
        return CrossesRectangle(v, {n.x(), n.y()}, {f.x(), f.y()});

    const double dn = -n.z();
    const double df = -f.z();
    // From here on `df` is at least the near distance and `dn` at most the far one.
    if (dn > v.zFar || df < v.zNear)
        return false;
    Point2 nearPoint{};
    // Similar triangles: with a near distance of 1, a point at x = 4 and depth 8 lands at 0.5.
    if (dn >= v.zNear) {
        nearPoint = {n.x() * v.zNear / dn, n.y() * v.zNear / dn};
    } else {
        // The point lies before the near plane, perhaps behind the eye, where projecting would
        // flip it, so the segment is cut first. Depths -1 and 3 with a near distance of 1 give the
        // fraction 0.5.
        const OvbCoord3 cut = n + (f - n) * ((v.zNear - dn) / (df - dn));
        nearPoint = {cut.x(), cut.y()};
    }
    Point2 farPoint{};
    // With both ends at one depth a single divisor serves both, and the near point is replaced to
    // match.
    if (df - dn < kFlat) {
        nearPoint = {n.x() * v.zNear / df, n.y() * v.zNear / df};
        farPoint = {f.x() * v.zNear / df, f.y() * v.zNear / df};
    } else if (df > v.zFar) {
        // The share to go back from the far end: depths 6 and 10 with a far distance of 8 give
        // 0.5, the midpoint, which is then projected from depth 8.
        const double k = (df - v.zFar) / (df - dn);
        farPoint = {(f.x() * (1 - k) + n.x() * k) * v.zNear / v.zFar, (f.y() * (1 - k) + n.y() * k) * v.zNear / v.zFar};
    } else {
        farPoint = {f.x() * v.zNear / df, f.y() * v.zNear / df};
    }
    return CrossesRectangle(v, nearPoint, farPoint);
}

bool IsConvexPolygonInViewBox(const ViewVolume& v, const std::vector<OvbCoord3>& polygon, const OvbVector3& normal) {
    if (polygon.size() < 3)
        return true;
    // The far corners are found by dividing by the near distance, so nothing can be ruled out when
    // it is almost zero.
    if (!v.orthographic && v.zNear < kTiny)
        return true;
    // The rectangle grows with distance in perspective: near 1 and far 100 turn a left of -0.5
    // into -50.
    const double farScale = v.orthographic ? 1 : v.zFar / v.zNear;
    const OvbCoord3& first = polygon.front();
    int above = 0;
    for (const double x : {v.left, v.right}) {
        for (const double y : {v.bottom, v.top}) {
            above += normal % (OvbCoord3(x, y, -v.zNear) - first) > 0;
            above += normal % (OvbCoord3(x * farScale, y * farScale, -v.zFar) - first) > 0;
        }
    }
    // All eight corners on one side of the polygon's plane means that the volume does not reach
    // that plane.
    if (above == 0 || above == 8)
        return false;
    // What remains after this is a polygon that covers the whole view or one that misses it; the
    // corner rays below tell the two apart.
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        if (IsSegmentInViewBox(v, polygon[i], polygon[(i + 1) % polygon.size()]))
            return true;
    }
    const std::size_t last = polygon.size() - 1;
    const auto side = [&](std::size_t k, std::size_t next, const OvbCoord3& hit) {
        return normal % ((polygon[next] - polygon[k]) * (hit - polygon[k])) > 0;
    };
    const Point2 corners[4] = {{v.left, v.bottom}, {v.left, v.top}, {v.right, v.bottom}, {v.right, v.top}};
    for (const Point2 corner : corners) {
        const OvbCoord3 origin = v.orthographic ? OvbCoord3(corner.x, corner.y, 0) : OvbCoord3();
        const OvbVector3 direction = v.orthographic ? OvbVector3(0, 0, 1) : OvbVector3(corner.x, corner.y, -v.zNear);
        const double d = normal % direction;
        if (std::abs(d) < kTiny)
            return false;
        const OvbCoord3 hit = origin + direction * ((normal % (first - origin)) / d);
        // The polygon may wind either way, so the sides are compared with that of the closing edge
        // rather than with a fixed sign. This relies on the polygon being convex.
        const bool closing = side(last, 0, hit);
        bool inside = true;
        for (std::size_t k = 0; k < last && inside; ++k)
            inside = side(k, k + 1, hit) == closing;
        if (inside)
            return true;
    }
    return false;
}

bool IsPlaneInViewBox(const OvmPrimitiveElementPlaneData& plane, ViewVolume v, const OvbMatrix4& modelView) {
    const auto& hull = plane.GetConvexHullArray();
    const auto& loops = plane.GetAllPointArray();
    if (hull.size() <= 2 || loops.empty() || loops.front().size() <= 2)
        return false;
    std::vector<OvbCoord3> eye;
    eye.reserve(hull.size());
    double lowest = std::numeric_limits<double>::max();
    double highest = std::numeric_limits<double>::lowest();
    for (const OvbCoord3& point : hull) {
        eye.push_back(point * modelView);
        lowest = std::min(lowest, eye.back().z());
        highest = std::max(highest, eye.back().z());
    }
    // Even the farthest hull point lies before the near plane: near 1 and a lowest z of -0.5 are
    // rejected.
    if (!v.orthographic && -v.zNear < lowest)
        return false;
    const OvbVector3& n = plane.GetNormal();
    const OvbVector3 normal =
        OvbVector3(static_cast<float>(n.x()), static_cast<float>(n.y()), static_cast<float>(n.z())) * modelView;
    // The hull's own depths replace near and far, so depth does not hide a plane: z from -5 to -2
    // gives 1.99 to 5.01. Without the margin, a plane facing the viewer would coincide with both
    // ends and fail the corner count.
    if (v.orthographic) {
        v.zNear = -highest - kOrthoDepthMargin;
        v.zFar = kOrthoDepthMargin - lowest;
    }
    return IsConvexPolygonInViewBox(v, eye, normal);
}

/// The segments that stand for an element, any of which makes it visible, and its depth point; all in model space.
struct Representation {
    std::vector<std::pair<OvbCoord3, OvbCoord3>> segments;
    OvbCoord3 depthPoint;
};

std::optional<Representation> Represent(const OvmPrimitiveElementData& data) {
    // The depth point is the middle of the line here, and the corner between the axes for a bend.
    const auto line = [](const OvbCoord3& p, const OvbVector3& a) { return Representation{{{p, p + a}}, p + a * 0.5}; };
    const auto bend = [](const OvbCoord3& p, const OvbVector3& a1, const OvbVector3& a2) {
        return Representation{{{p, p + a1}, {p + a1, p + a1 + a2}}, p + a1};
    };
    const auto type = data.GetType();
    // Asked before the switch, since one data class serves all the steel types.
    if (OvmPrimitiveElementData::IsSteelType(type)) {
        const auto& steel = static_cast<const OvmPrimitiveElementSteelData&>(data);
        return line(steel.GetRefPoint(), steel.GetAxis());
    }
    switch (type) {
    case PRIMITIVE_CYLINDER: {
        const auto& d = static_cast<const OvmPrimitiveElementCylinderData&>(data);
        return line(d.GetRefPoint(), d.GetAxis());
    }
    case PRIMITIVE_FLANGE: {
        const auto& d = static_cast<const OvmPrimitiveElementFlangeData&>(data);
        return line(d.GetRefPoint(), d.GetAxis());
    }
    case PRIMITIVE_ELBOW: {
        const auto& d = static_cast<const OvmPrimitiveElementElbowData&>(data);
        return bend(d.GetRefPoint(), d.GetAxis1(), d.GetAxis2());
    }
    case PRIMITIVE_TEE: {
        const auto& d = static_cast<const OvmPrimitiveElementTeeData&>(data);
        const OvbCoord3& p = d.GetRefPoint();
        // The run reaches back past the reference point by the ratio: an axis of length 2 and a
        // ratio of 0.5 give 2 one way and 1 the other. The branch starts at the reference point.
        return Representation{{{p + d.GetAxis1(), p - d.GetAxis1() * d.GetAxisRatio()}, {p, p + d.GetAxis3()}}, p};
    }
    case PRIMITIVE_BOX: {
        const auto& d = static_cast<const OvmPrimitiveElementBoxData&>(data);
        // The diagonal stands for the box, which puts the depth point at its centre.
        return line(d.GetRefPoint(), d.GetAxis1() + d.GetAxis2() + d.GetAxis3());
    }
    case PRIMITIVE_REDUCER: {
        const auto& d = static_cast<const OvmPrimitiveElementReducerData&>(data);
        // An eccentric end is moved by the difference of the radii: 5 and 3 move it by 2
        // deviations.
        const OvbVector3 shift = d.IsConcentric() ? OvbVector3() : d.GetDeviation() * (d.GetRadius1() - d.GetRadius2());
        return line(d.GetRefPoint(), d.GetAxis() + shift);
    }
    case PRIMITIVE_VALVE: {
        const auto& d = static_cast<const OvmPrimitiveElementValveData&>(data);
        const OvbCoord3& p = d.GetRefPoint();
        const OvbVector3& a1 = d.GetAxis1();
        const OvbVector3& a2 = d.GetAxis2();
        const OvbVector3& h = d.GetAxisHandle();
        // In an angle valve the handle carries on from the first axis and the second axis branches
        // off at the corner. Otherwise the two axes form one run and the handle branches off.
        if (d.IsAngle())
            return Representation{{{p, p + a1 + h}, {p + a1, p + a1 + a2}}, p + a1};
        return Representation{{{p, p + a1 + a2}, {p + a1, p + a1 + h}}, p + a1};
    }
    case PRIMITIVE_DUCT_STRAIGHT: {
        const auto& d = static_cast<const OvmPrimitiveElementDuctStraightData&>(data);
        return line(d.GetRefPoint(), d.GetAxis());
    }
    case PRIMITIVE_DUCT_ELBOW: {
        const auto& d = static_cast<const OvmPrimitiveElementDuctElbowData&>(data);
        return bend(d.GetRefPoint(), d.GetAxis1(), d.GetAxis2());
    }
    case PRIMITIVE_DUCT_HOPPER: {
        const auto& d = static_cast<const OvmPrimitiveElementDuctHopperData&>(data);
        return line(d.GetRefPoint(), d.GetAxis() + d.GetVecDeviation());
    }
    case PRIMITIVE_DUCT_SCURVE: {
        const auto& d = static_cast<const OvmPrimitiveElementDuctScurveData&>(data);
        const OvbCoord3& p = d.GetRefPoint();
        const OvbCoord3 first = p + d.GetAxis1();
        const OvbCoord3 second = first + d.GetAxis2();
        return Representation{{{p, first}, {first, second}, {second, second + d.GetAxis3()}},
                              first + d.GetAxis2() * 0.5};
    }
    case PRIMITIVE_DUCT_CONNECTION: {
        const auto& d = static_cast<const OvmPrimitiveElementDuctConnectionData&>(data);
        return line(d.GetRefPoint(), d.GetAxis1() + d.GetAxis2() + d.GetAxis3());
    }
    default: return std::nullopt;
    }
}

} // namespace

bool OvvPrimitiveModelDrawMethod::IsElementInViewBox(const OvmPrimitiveElementData& data,
                                                     const OvvDrawMethodManagerViewInfo& view,
                                                     const OvbMatrix4& modelView, float& depth) {
    return IsElementInViewBox(data, view.GetProjection() == OvvDrawMethodManagerViewInfo::Projection::Parallel,
                              view.GetFrustumLeft(), view.GetFrustumRight(), view.GetFrustumBottom(),
                              view.GetFrustumTop(), view.GetFrustumNear(), view.GetFrustumFar(), modelView, depth);
}

bool OvvPrimitiveModelDrawMethod::IsElementInViewBox(const OvmPrimitiveElementData& data, bool orthographic,
                                                     double left, double right, double bottom, double top, double zNear,
                                                     double zFar, const OvbMatrix4& modelView, float& depth) {
    const ViewVolume volume{orthographic, left, right, bottom, top, zNear, zFar};
    if (data.GetType() == PRIMITIVE_PLANE) {
        const auto& plane = static_cast<const OvmPrimitiveElementPlaneData&>(data);
        if (!IsPlaneInViewBox(plane, volume, modelView))
            return false;
        const auto& loops = plane.GetAllPointArray();
        float nearest = std::numeric_limits<float>::max();
        if (!loops.empty()) {
            double lowest = std::numeric_limits<double>::max();
            // The lowest z belongs to the point of the outer loop farthest from the eye: points at
            // -2 and -9 give a depth of -9.
            for (const OvbCoord3& point : loops.front())
                lowest = std::min(lowest, (point * modelView).z());
            nearest = static_cast<float>(lowest);
        }
        depth = nearest;
        return true;
    }
    const std::optional<Representation> shape = Represent(data);
    // An unknown type counts as visible and `depth` keeps the caller's value.
    if (!shape)
        return true;
    // One visible segment is enough. The depth still comes from the shape's depth point, which may
    // itself lie outside the view.
    for (const auto& [from, to] : shape->segments) {
        if (IsSegmentInViewBox(volume, from * modelView, to * modelView)) {
            depth = static_cast<float>((shape->depthPoint * modelView).z());
            return true;
        }
    }
    return false;
}

} // namespace ovbase
