/*
 * Tessellates a duct elbow, a round one as a tube along the bend and a rectangular one as bottom,
 * top and two side walls. RecalcDrawPointArray needs the bend first and, for a rectangular
 * section, the offset to the mitred corners as well; RectangularElbow then combines the shapes
 * chosen for the inner and outer side. The outlines built here have steps + 1 points each, because
 * bottom and top are made from two outlines of equal length.
 */
#include "ovbase/primitives/OvmPrimitiveElementDuctElbow.h"

#include "primitives/Boxes.h"
#include "primitives/DuctBend.h"

namespace ovbase {
namespace {

using Elbow = OvmPrimitiveElementDuctElbowData;

/// One side of a rectangular elbow as it is with a sharp corner.
struct SharpWall {
    Wall wall;
    WallPoint start;
    // Has no normal of its own, since each leg brings the one of its end.
    Float3 corner;
    WallPoint end;
};

/// Only the points of the next two outlines are used: their walls are drawn as whole quads.
WallOutline MakeSharpOutline(const SharpWall& side, int steps) {
    // `steps` is even, so the corner falls exactly on a point of the outline: with 8 steps, i = 4
    // is the corner and i = 6 the middle of the second leg.
    const int half = steps / 2;
    WallOutline outline(steps + 1);
    for (int i = 0; i <= steps; ++i)
        outline[i].point = i <= half ? Lerp(side.start.point, side.corner, i, half)
                                     : Lerp(side.corner, side.end.point, i - half, half);
    return outline;
}

// Two points would describe the straight line; the others are there to match the number on the
// opposite outline.
WallOutline MakeChordOutline(const SharpWall& side, int steps) {
    WallOutline outline(steps + 1);
    for (int i = 0; i <= steps; ++i)
        outline[i].point = Lerp(side.start.point, side.end.point, i, steps);
    return outline;
}

/// An outer wall that keeps the duct's width from the sharp inner corner: straight, an arc about it, straight again.
WallOutline MakeRoundedOutline(const Bend& bend, const SharpWall& inner, const SharpWall& outer, float width) {
    WallOutline outline{{outer.start.point, bend.radial}};
    for (int i = 1; i < bend.steps; ++i) {
        // The points next to the ends take the radials of the ends, which makes the first and last
        // stretch straight. With 8 steps the radials used here are 0, 2 to 6 and 8, while 1 and 7
        // are passed over.
        const Float3 radial = bend.RadialAt(i == 1 ? 0 : i == bend.steps - 1 ? bend.steps : i);
        outline.push_back({inner.corner + width * radial, radial});
    }
    outline.push_back({outer.end.point, bend.RadialAt(bend.steps)});
    return outline;
}

// The constructor lays out both walls with sharp corners, and the shapes are applied later.
// MakeStrips() is meant for one call per object, since TakeStrips() moves the strips out of the
// builder.
class RectangularElbow {
public:
    /// `end` is the centre of the end section; `mitre` leads from the corner of the centre line to the inner one.
    RectangularElbow(const Elbow& elbow, const Bend& bend, const Float3& end, const Float3& mitre)
        : m_bend(bend),
          m_halfWidth(elbow.GetW()),
          m_innerShape(elbow.GetInnerShape()),
          m_outerShape(elbow.GetOuterShape()),
          m_builder(elbow.GetVecH()) {
        OvbVector3 endW;
        elbow.GetVecW2(endW);
        const Float3 w1(elbow.GetVecW());
        const Float3 w2(endW);
        const Float3 unit1 = 1 / m_halfWidth * w1;
        const Float3 unit2 = 1 / m_halfWidth * w2;
        // The outer wall is the inner one mirrored through the centre line, so it uses the same
        // offsets and normals with opposite signs.
        m_inner = {Wall::Inner, {bend.start + w1, unit1}, bend.corner + mitre, {end + w2, unit2}};
        m_outer = {Wall::Outer, {bend.start - w1, -unit1}, bend.corner - mitre, {end - w2, -unit2}};
    }

    OvmDrawPatchList MakeStrips() {
        // Without an arc on either side, a few corner points describe bottom and top, and the
        // outer wall is drawn with a sharp corner whatever its shape value is.
        const bool angular = m_innerShape != Elbow::kShapeArc && m_outerShape != Elbow::kShapeArc;
        if (angular)
            AddAngularBottomAndTop();
        else
            m_builder.AddBottomAndTop(MakeInnerOutline(), MakeOuterOutline());

        AddInnerWall();
        if (angular || m_outerShape == Elbow::kShapeSharp)
            AddSharpWall(m_outer);
        else
            m_builder.AddCurvedWall(Wall::Outer, MakeOuterOutline());
        return m_builder.TakeStrips();
    }

private:
    WallOutline MakeInnerOutline() const {
        switch (m_innerShape) {
        case Elbow::kShapeArc: return MakeArcOutline(m_bend, Wall::Inner, m_halfWidth);
        case Elbow::kShapeSharp: return MakeSharpOutline(m_inner, m_bend.steps);
        default: return MakeChordOutline(m_inner, m_bend.steps);
        }
    }

    WallOutline MakeOuterOutline() const {
        if (m_outerShape == Elbow::kShapeSharp)
            return MakeSharpOutline(m_outer, m_bend.steps);
        if (m_outerShape == Elbow::kShapeArc && m_innerShape != Elbow::kShapeSharp)
            return MakeArcOutline(m_bend, Wall::Outer, m_halfWidth);
        // Left for two cases: an outer arc around a sharp inner corner, and an outer shape that is
        // neither arc nor sharp beside an inner arc.
        return MakeRoundedOutline(m_bend, m_inner, m_outer, 2 * m_halfWidth);
    }

    void AddAngularBottomAndTop() {
        // One strip alternates between the two sides. A sharp inner corner takes 6 points for 4
        // triangles; an inner side cut straight across has no corner point and takes 5 points for
        // 3 triangles.
        const auto zigzag = [this](const Float3& outer1, const Float3& inner1, const Float3& outer2,
                                   const Float3& inner2) {
            if (m_innerShape == Elbow::kShapeSharp)
                return std::vector{outer1, inner1, m_outer.corner, m_inner.corner, outer2, inner2};
            return std::vector{outer1, inner1, m_outer.corner, inner2, outer2};
        };
        m_builder.AddBottom(zigzag(m_outer.start.point, m_inner.start.point, m_outer.end.point, m_inner.end.point));
        // The same path is taken from the other end, which reverses the winding so that the top
        // faces away from the bottom.
        m_builder.AddTop(zigzag(m_outer.end.point, m_inner.end.point, m_outer.start.point, m_inner.start.point));
    }

    void AddInnerWall() {
        switch (m_innerShape) {
        case Elbow::kShapeArc: m_builder.AddCurvedWall(Wall::Inner, MakeInnerOutline()); break;
        case Elbow::kShapeSharp: AddSharpWall(m_inner); break;
        default:
            // The chord is flat and has a single normal, taken halfway round the bend and pointing
            // inwards: at 45 degrees for a bend of 90.
            m_builder.AddFlatWall(Wall::Inner, m_inner.start.point, m_inner.end.point,
                                  -m_bend.RadialAtAngle(m_bend.angle / 2));
        }
    }

    void AddSharpWall(const SharpWall& side) {
        // Each leg keeps its own normal up to the corner, so the edge between them is not smoothed
        // over.
        m_builder.AddFlatWall(side.wall, side.start.point, side.corner, side.start.normal);
        m_builder.AddFlatWall(side.wall, side.corner, side.end.point, side.end.normal);
    }

    Bend m_bend;
    float m_halfWidth;
    std::int32_t m_innerShape;
    std::int32_t m_outerShape;
    SharpWall m_inner{};
    SharpWall m_outer{};
    RectangularDuctBuilder m_builder;
};

} // namespace

bool OvmPrimitiveElementDuctElbowData::UpdateRoughMMBox() const {
    // The box encloses the start, corner and end of the centre line, widened by a margin that
    // depends on the outer shape.
    const OvbCoord3 corner = GetRefPoint() + GetAxis1();
    return StoreRoughMMBox(BoxAround({GetRefPoint(), corner, corner + GetAxis2()}, CalcRoughMargin(m_outerShape)));
}

void OvmPrimitiveElementDuctElbowData::GetVecW2(OvbVector3& vector) const {
    // The product lies in the plane of the bend at right angles to the second leg: H (0, 0, 1) and
    // axis (0, 3, 0) with a W of 2 give (-2, 0, 0). If it is too short to have a direction, the W
    // of the start is used.
    const std::optional<Float3> inwards = Unit(Cross(Float3(GetVecH()), Float3(GetAxis2())), kMinMitreLength);
    vector = inwards ? OvbVector3(inwards->xyz) * GetW() : GetVecW();
}

void OvmPrimitiveElementDuctElbowData::GetVecW2Unit(OvbVector3& unit) const {
    // `unit` holds the full W2 until the next line divides it, by the length of W and not by its
    // own.
    GetVecW2(unit);
    unit = DivideByLengthOf(unit, GetVecW());
}

bool OvmPrimitiveElementDuctElbowData::GetTorusInfo(float centre[3], float& radius, float normal[3]) const {
    return CalcBendTorus(GetRefPoint(), GetAxis1(), GetAxis2(), centre, radius, normal);
}

void OvmPrimitiveElementDuctElbowData::RecalcDrawPointArray(bool force, int segments, int steps,
                                                            const OvbVector3&) const {
    if (IsTessellationCurrent(force))
        return;
    const Float3 end(GetRefPoint() + GetAxis1() + GetAxis2());
    const std::optional<Bend> bend = MakeDuctBend(*this, end, steps);
    if (!bend)
        return;
    if (!IsRectangular()) {
        if (CheckSegments(segments, 1))
            StoreStrips(MakeTubeStrips(bend->Stations(), bend->normal, GetW(), segments));
    } else if (const std::optional<Float3> mitre = bend->MitreOffset(GetW())) {
        // Reached only with a mitre offset. Without one, as without a bend, nothing is stored and
        // the earlier strips remain.
        StoreStrips(RectangularElbow(*this, *bend, end, *mitre).MakeStrips());
    }
}

} // namespace ovbase
