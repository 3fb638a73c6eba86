/*
 * Draws plant and duct primitives as simple line figures: centre lines, end circles, outlines and
 * box edges. Each overload first calls SetPrimitiveElementDispAttrAxisMode, which sets line width
 * and colour and may say that nothing is to be drawn. It then builds points in model coordinates
 * from the element's reference point and axis vectors, and passes them to the line helpers at the
 * top. The axis vectors carry lengths as well as directions, so adding one to a point gives the
 * far end. The helpers use immediate mode in part, so they need a context that still supports it.
 */
#include "draw/elements/PrimitiveDrawer.h"

#include "ovbase/draw/OvvDrawMethodManager.h"
#include "ovbase/primitives/OvmPrimitiveElementBox.h"
#include "ovbase/primitives/OvmPrimitiveElementCylinder.h"
#include "ovbase/primitives/OvmPrimitiveElementDuctConnection.h"
#include "ovbase/primitives/OvmPrimitiveElementDuctElbow.h"
#include "ovbase/primitives/OvmPrimitiveElementDuctHopper.h"
#include "ovbase/primitives/OvmPrimitiveElementDuctScurve.h"
#include "ovbase/primitives/OvmPrimitiveElementDuctStraight.h"
#include "ovbase/primitives/OvmPrimitiveElementElbow.h"
#include "ovbase/primitives/OvmPrimitiveElementFlange.h"
#include "ovbase/primitives/OvmPrimitiveElementReducer.h"
#include "ovbase/primitives/OvmPrimitiveElementSteel.h"
#include "ovbase/primitives/OvmPrimitiveElementTee.h"
#include "ovbase/primitives/OvmPrimitiveElementValve.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace ovbase {
namespace {

// The points run from i = 0 to 36, and 36 times 10 degrees is the full 360, which closes the line
// strip.
constexpr int kCirclePoints = 37; ///< Every 10 degrees, the first point repeated.
// The number of segments; the arc has one point more, 19.
constexpr int kArcSteps = 18;

using Polyline = std::vector<OvbCoord3>;

/// As float vertices, in model coordinates.
void DrawPolyline(const Polyline& points) {
    // Model coordinates are narrowed to float only here and in Vertex, after all sums have been
    // done in the coordinates' own precision.
    std::vector<float> vertices;
    vertices.reserve(points.size() * 3);
    for (const OvbCoord3& p : points) {
        for (int axis = 0; axis < 3; ++axis)
            vertices.push_back(static_cast<float>(p[axis]));
    }
    DrawLineStrip(static_cast<int>(points.size()), vertices.data());
}

void Vertex(const OvbCoord3& p) {
    glVertex3f(static_cast<float>(p.x()), static_cast<float>(p.y()), static_cast<float>(p.z()));
}

// Each pair is a separate segment. Nothing but vertices may be issued between glBegin and glEnd,
// so colour and width must be set beforehand.
void DrawLines(std::initializer_list<std::pair<OvbCoord3, OvbCoord3>> lines) {
    glBegin(GL_LINES);
    for (const auto& [from, to] : lines) {
        Vertex(from);
        Vertex(to);
    }
    glEnd();
}

/// Two unit directions across `axis`.
void PerpendicularFrame(const OvbVector3& axis, OvbVector3& u, OvbVector3& v) {
    // Leaving out the smaller of x and y keeps the larger one in u, so u is zero only for a zero
    // axis. For the axis (3, 4, 0), u becomes (0, 0, 1) and v, the cross product, (0.8, -0.6, 0).
    u = std::abs(axis.x()) <= std::abs(axis.y()) ? OvbVector3(0, -axis.z(), axis.y())
                                                 : OvbVector3(axis.z(), 0, -axis.x());
    v = axis * u;
    // A zero axis leaves both directions zero instead of being normalised, and a circle drawn with
    // them shrinks to its centre.
    if (u.Length() != 0)
        u.Normalize();
    if (v.Length() != 0)
        v.Normalize();
}

// Only the direction of the axis matters, since the frame is normalised; the size comes from the
// radius alone.
void DrawCircle(const OvbCoord3& centre, const OvbVector3& axis, double radius) {
    OvbVector3 u;
    OvbVector3 v;
    PerpendicularFrame(axis, u, v);
    Polyline points;
    for (int i = 0; i < kCirclePoints; ++i) {
        const double angle = i * 10.0 * std::numbers::pi / 180.0;
        points.push_back(centre + (u * std::cos(angle) + v * std::sin(angle)) * radius);
    }
    DrawPolyline(points);
}

/// The twelve edges of the box spanned at `p` by three axes.
void DrawBoxEdges(const OvbCoord3& p, const OvbVector3& a, const OvbVector3& b, const OvbVector3& c) {
    glBegin(GL_LINES);
    const OvbVector3 axes[3] = {a, b, c};
    // For each axis, the four edges parallel to it start at the corners spanned by the other two:
    // along a, these are p, p + b, p + c and p + b + c. Three times four gives each edge once.
    for (int along = 0; along < 3; ++along) {
        const OvbVector3& first = axes[(along + 1) % 3];
        const OvbVector3& second = axes[(along + 2) % 3];
        for (const OvbCoord3& start : {p, p + first, p + second, p + first + second}) {
            Vertex(start);
            Vertex(start + axes[along]);
        }
    }
    glEnd();
}

} // namespace

// Callers must draw nothing when this returns false. In a pick pass the colour stands for the
// element's id, so the axis colours must not replace it; the thick line there also gives a wider
// target.
bool PrimitiveDrawer::SetPrimitiveElementDispAttrAxisMode(std::int32_t id, bool straight) const {
    SetLineWidth(m_call.pick || m_call.selected ? LineWeight::Thick : LineWeight::Normal);
    if (m_call.pick)
        return SetPickColor(id);
    glColor4ubv(straight ? m_method.m_straightAxisColor : m_method.m_otherAxisColor);
    return true;
}

void PrimitiveDrawer::DrawPrimitiveElementAxisMode(const OvmPrimitiveElementCylinderData& data) const {
    // Validity is tested first, so an invalid element changes neither line width nor colour.
    if (data.IsValidVertexNormal() && SetPrimitiveElementDispAttrAxisMode(data.GetElementID(), true))
        DrawPolyline({data.GetStartPointForDraw(), data.GetEndPointForDraw()});
}

// The two end circles are switched separately, and without either flag nothing is drawn.
void PrimitiveDrawer::DrawPrimitiveElementAxisMode(const OvmPrimitiveElementFlangeData& data) const {
    if (!SetPrimitiveElementDispAttrAxisMode(data.GetElementID(), false))
        return;
    const OvbCoord3& p = data.GetRefPoint();
    if (data.IsDraw1())
        DrawCircle(p, data.GetAxis(), data.GetRadius());
    if (data.IsDraw2())
        DrawCircle(p + data.GetAxis(), data.GetAxis(), data.GetRadius());
}

void PrimitiveDrawer::DrawPrimitiveElementAxisMode(const OvmPrimitiveElementElbowData& data) const {
    float centre[3] = {};
    float bendRadius = 0;
    float normal[3] = {};
    if (!data.GetTorusInfo(centre, bendRadius, normal) ||
        !SetPrimitiveElementDispAttrAxisMode(data.GetElementID(), false))
        return;
    const OvbCoord3 c(centre[0], centre[1], centre[2]);
    // The vectors are copied before Normalize, which changes the object it is called on; the
    // element's own data must keep its lengths.
    const OvbVector3 u = OvbVector3(data.GetRefPoint() - c).Normalize();
    const OvbVector3 w = OvbVector3(data.GetAxis1()).Normalize();
    const double angle = data.GetAngle();
    Polyline arc;
    for (int i = 0; i <= kArcSteps; ++i) {
        // The arc starts in the direction of the reference point and turns towards the first axis.
        // With an angle of pi / 2 each step is 5 degrees, and the last point is c + w *
        // bendRadius.
        const double theta = i * angle / kArcSteps;
        arc.push_back(c + (u * std::cos(theta) + w * std::sin(theta)) * bendRadius);
    }
    DrawPolyline(arc);
}

// Draws the closed outline of a T in the plane of the two axes. With a1 = (2, 0, 0), a3 = (0, 3,
// 0), radii 1 and 0.5 and a ratio of 1, it runs (2, 1), (0.5, 1), (0.5, 3), (-0.5, 3), (-0.5, 1),
// (-2, 1), (-2, -1), (2, -1) and back to (2, 1).
void PrimitiveDrawer::DrawPrimitiveElementAxisMode(const OvmPrimitiveElementTeeData& data) const {
    if (!SetPrimitiveElementDispAttrAxisMode(data.GetElementID(), false))
        return;
    const OvbCoord3& p = data.GetRefPoint();
    const OvbVector3& a1 = data.GetAxis1();
    const OvbVector3& a3 = data.GetAxis3();
    const OvbVector3 l = OvbVector3(a3).Normalize() * data.GetRadius1();
    const OvbVector3 v = OvbVector3(a1).Normalize() * data.GetRadius3();
    // Scales the run on the side opposite a1, so its two halves may differ in length.
    const double f = data.GetAxisRatio();
    DrawPolyline({p + a1 + l, p + v + l, p + v + a3, p - v + a3, p - v + l, p - a1 * f + l, p - a1 * f - l, p + a1 - l,
                  p + a1 + l});
}

void PrimitiveDrawer::DrawPrimitiveElementAxisMode(const OvmPrimitiveElementBoxData& data) const {
    if (SetPrimitiveElementDispAttrAxisMode(data.GetElementID(), false))
        DrawBoxEdges(data.GetRefPoint(), data.GetAxis1(), data.GetAxis2(), data.GetAxis3());
}

void PrimitiveDrawer::DrawPrimitiveElementAxisMode(const OvmPrimitiveElementReducerData& data) const {
    if (!SetPrimitiveElementDispAttrAxisMode(data.GetElementID(), false))
        return;
    const OvbCoord3& p = data.GetRefPoint();
    DrawCircle(p, data.GetAxis(), data.GetRadius1());
    OvbCoord3 far = p + data.GetAxis();
    // The far centre moves by the difference of the radii. With radii 100 and 60 and a deviation
    // of length 1 across the axis, it moves 40, and 40 + 60 = 100 brings the two circles level on
    // that side.
    if (!data.IsConcentric())
        far += data.GetDeviation() * (data.GetRadius1() - data.GetRadius2());
    DrawCircle(far, data.GetAxis(), data.GetRadius2());
}

// The body bends or branches at p + a1, from where a2 leads to the second end and h to the handle.
// Each of the three ends gets a circle across its own axis.
void PrimitiveDrawer::DrawPrimitiveElementAxisMode(const OvmPrimitiveElementValveData& data) const {
    if (!SetPrimitiveElementDispAttrAxisMode(data.GetElementID(), false))
        return;
    const OvbCoord3& p = data.GetRefPoint();
    const OvbVector3& a1 = data.GetAxis1();
    const OvbVector3& a2 = data.GetAxis2();
    const OvbVector3& h = data.GetAxisHandle();
    DrawCircle(p, a1, data.GetRadius());
    DrawCircle(p + a1 + a2, a2, data.GetRadius());
    DrawCircle(p + a1 + h, h, data.GetRadiusHandle());
    // For an angle valve the long line runs from the first end to the handle and the second end
    // branches off; otherwise it joins both ends and the handle branches off.
    if (data.IsAngle())
        DrawLines({{p, p + a1 + h}, {p + a1, p + a1 + a2}});
    else
        DrawLines({{p, p + a1 + a2}, {p + a1, p + a1 + h}});
}

void PrimitiveDrawer::DrawPrimitiveElementAxisMode(const OvmPrimitiveElementSteelData& data) const {
    if (!SetPrimitiveElementDispAttrAxisMode(data.GetElementID(), true))
        return;
    const OvbCoord3 start = data.GetCardinalPoint();
    // Under lighting the plain colour set above would normally not decide the line's colour. The
    // former state is remembered so that lighting is switched back on only if it was on.
    const bool lit = glIsEnabled(GL_LIGHTING);
    glDisable(GL_LIGHTING);
    DrawLines({{start, start + data.GetAxis()}});
    if (lit)
        glEnable(GL_LIGHTING);
}

void PrimitiveDrawer::DrawPrimitiveElementAxisMode(const OvmPrimitiveElementDuctStraightData& data) const {
    if (data.IsValidVertexNormal() && SetPrimitiveElementDispAttrAxisMode(data.GetElementID(), true))
        DrawPolyline({data.GetRefPoint(), data.GetRefPoint() + data.GetAxis()});
}

// The bend is shown as two straight legs meeting at p + axis 1, not as an arc.
void PrimitiveDrawer::DrawPrimitiveElementAxisMode(const OvmPrimitiveElementDuctElbowData& data) const {
    if (!SetPrimitiveElementDispAttrAxisMode(data.GetElementID(), false))
        return;
    const OvbCoord3& p = data.GetRefPoint();
    DrawPolyline({p, p + data.GetAxis1(), p + data.GetAxis1() + data.GetAxis2()});
}

// One straight line to the shifted far end: an axis of (0, 0, 5) with a deviation of (1, 0, 0)
// ends at (1, 0, 5) from the reference point.
void PrimitiveDrawer::DrawPrimitiveElementAxisMode(const OvmPrimitiveElementDuctHopperData& data) const {
    if (SetPrimitiveElementDispAttrAxisMode(data.GetElementID(), false))
        DrawPolyline({data.GetRefPoint(), data.GetRefPoint() + data.GetAxis() + data.GetVecDeviation()});
}

void PrimitiveDrawer::DrawPrimitiveElementAxisMode(const OvmPrimitiveElementDuctScurveData& data) const {
    if (!SetPrimitiveElementDispAttrAxisMode(data.GetElementID(), false))
        return;
    // Each leg starts where the one before it ended, so the three axes are steps along the path
    // and not offsets from p.
    const OvbCoord3& p = data.GetRefPoint();
    const OvbCoord3 first = p + data.GetAxis1();
    const OvbCoord3 second = first + data.GetAxis2();
    DrawPolyline({p, first, second, second + data.GetAxis3()});
}

// Has no centre line: like a box, it is shown by the twelve edges its axes span.
void PrimitiveDrawer::DrawPrimitiveElementAxisMode(const OvmPrimitiveElementDuctConnectionData& data) const {
    if (SetPrimitiveElementDispAttrAxisMode(data.GetElementID(), false))
        DrawBoxEdges(data.GetRefPoint(), data.GetAxis1(), data.GetAxis2(), data.GetAxis3());
}

} // namespace ovbase
