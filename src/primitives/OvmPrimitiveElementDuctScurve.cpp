/*
 * Bounds, measures and tessellates an S-shaped duct whose centre line follows three axes placed
 * end to end. For round and arc ducts only the first bend is constructed, up to the middle of the
 * span, and the second comes from turning its points about that middle. Sharp ducts are built from
 * mitred corners instead. RecalcDrawPointArray picks the builder, and stores nothing if the bend
 * or a check before the builder fails.
 */
#include "ovbase/primitives/OvmPrimitiveElementDuctScurve.h"

#include "primitives/Boxes.h"
#include "primitives/DuctBend.h"

#include <array>

namespace ovbase {
namespace {

/// The second bend is the first one turned half way round the middle of the curve.
struct Scurve {
    Bend bend;
    Float3 end;

    // Reflects through the midpoint of start and end, so the two ends change places. With start
    // (0, 0, 0) and end (10, 4, 0), the point (3, 0, 0) goes to (7, 4, 0).
    Float3 Turned(const Float3& point) const { return bend.start + end - point; }
};

// The radial direction keeps to the same side of the duct through both bends; else the strips would cross over in
// the middle.
OvmDrawPatchList MakeRoundStrips(const Scurve& curve, float radius, int segments) {
    std::vector<TubeStation> stations = curve.bend.Stations();
    // The station at index `steps` is the middle of the curve and its own image, so the loop
    // starts one below it to avoid a doubled station. Running backwards keeps the stations in
    // order towards the end.
    for (int i = curve.bend.steps - 1; i >= 0; --i)
        stations.push_back({curve.Turned(stations[i].centre), stations[i].radial});
    return MakeTubeStrips(stations, curve.bend.normal, radius, segments);
}

OvmDrawPatchList MakeArcStrips(const Scurve& curve, float halfWidth, const OvbVector3& h) {
    WallOutline inner = MakeArcOutline(curve.bend, Wall::Inner, halfWidth);
    WallOutline outer = MakeArcOutline(curve.bend, Wall::Outer, halfWidth);
    // The half turn makes the first bend's outer points continue the inner wall, and its inner
    // points the outer wall. The normals do not change over, so each wall keeps facing its own
    // side. Both lines read indices below `steps`, which the appended points never touch.
    for (int i = curve.bend.steps - 1; i >= 0; --i) {
        inner.push_back({curve.Turned(outer[i].point), inner[i].normal});
        outer.push_back({curve.Turned(inner[i].point), outer[i].normal});
    }
    RectangularDuctBuilder builder(h);
    builder.AddBottomAndTop(inner, outer);
    builder.AddCurvedWall(Wall::Inner, inner);
    builder.AddCurvedWall(Wall::Outer, outer);
    return builder.TakeStrips();
}

OvmDrawPatchList MakeSharpStrips(const Scurve& curve, const OvmPrimitiveElementDuctScurveData& duct,
                                 const Float3& mitre, const Float3& middleNormal) {
    const Float3 w(duct.GetVecW());
    const Float3 endNormal = 1 / duct.GetW() * w;
    const std::array normals = {endNormal, middleNormal, endNormal};
    // Both corners take the same mitre offset, so the middle wall runs parallel to the second
    // axis.
    const auto makeOutline = [&](float side) {
        return WallOutline{{curve.bend.start + side * w, {}},
                           {curve.bend.corner + side * mitre, {}},
                           {curve.bend.corner + duct.GetAxis2() + side * mitre, {}},
                           {curve.end + side * w, {}}};
    };
    const WallOutline inner = makeOutline(1);
    const WallOutline outer = makeOutline(-1);

    RectangularDuctBuilder builder(duct.GetVecH());
    builder.AddBottomAndTop(inner, outer);
    for (std::size_t i = 0; i < normals.size(); ++i)
        builder.AddFlatWall(Wall::Inner, inner[i].point, inner[i + 1].point, normals[i]);
    for (std::size_t i = 0; i < normals.size(); ++i)
        builder.AddFlatWall(Wall::Outer, outer[i].point, outer[i + 1].point, -normals[i]);
    return builder.TakeStrips();
}

} // namespace

bool OvmPrimitiveElementDuctScurveData::UpdateRoughMMBox() const {
    const OvbCoord3 corner1 = GetRefPoint() + GetAxis1();
    const OvbCoord3 corner2 = corner1 + GetAxis2();
    return StoreRoughMMBox(BoxAround({GetRefPoint(), corner1, corner2, corner2 + m_axis3}, CalcRoughMargin(m_shape)));
}

// Removes from the second axis its part along the first. For axes (10, 0, 0) and (3, 4, 0) that
// part is 3 long, which leaves (0, 4, 0) and a deviation length of 4.
void OvmPrimitiveElementDuctScurveData::GetVecDeviation(OvbVector3& deviation) const {
    const OvbVector3 along = OvbVector3(GetAxis1()).Normalize();
    deviation = GetAxis2() - along * static_cast<float>(GetAxis2() % along);
}

float OvmPrimitiveElementDuctScurveData::GetDeviationLength() const {
    OvbVector3 deviation;
    GetVecDeviation(deviation);
    return static_cast<float>(deviation.Length());
}

float OvmPrimitiveElementDuctScurveData::GetHeight() const {
    return static_cast<float>((GetAxis1() + GetAxis2() + m_axis3) % OvbVector3(GetAxis1()).Normalize());
}

void OvmPrimitiveElementDuctScurveData::RecalcDrawPointArray(bool force, int segments, int steps,
                                                             const OvbVector3&) const {
    if (IsTessellationCurrent(force))
        return;
    const OvbVector3 span = GetAxis1() + GetAxis2() + m_axis3;
    // The bend ends at half the span. Its turned copy meets the real second corner when m_axis3
    // equals the first axis.
    const std::optional<Bend> bend = MakeDuctBend(*this, Float3(GetRefPoint() + span * 0.5), steps);
    if (!bend)
        return;
    const Scurve curve{*bend, Float3(GetRefPoint() + span)};
    if (!IsRectangular()) {
        if (CheckSegments(segments, 1))
            StoreStrips(MakeRoundStrips(curve, GetW(), segments));
        return;
    }

    const std::optional<Float3> mitre = bend->MitreOffset(GetW());
    // Points from the second bend's centre to the first one's. Only the sharp shape uses it, yet
    // an arc is not drawn either when this or the mitre cannot be found.
    const std::optional<Float3> middleNormal = Unit(bend->centre - curve.Turned(bend->centre), kMinMitreLength);
    if (mitre && middleNormal)
        StoreStrips(m_shape == kShapeArc ? MakeArcStrips(curve, GetW(), GetVecH())
                                         : MakeSharpStrips(curve, *this, *mitre, *middleNormal));
}

} // namespace ovbase
