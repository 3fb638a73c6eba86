/*
 * Computes where the centre line of a pipe cylinder ends once it is joined to its neighbours.
 * CalcFittedCylinderAxis starts from the cylinder's own axis, looks up the neighbour at both
 * connections and asks FindMeetingPoint for the point that this kind of fitting offers. A box has
 * no such point of its own, so one is worked out from the cylinders joined to it. The elements are
 * read and not changed; the result goes out through the two coordinates.
 */
#include "ovbase/primitives/OvuPrimitiveFuncs.h"

#include "jtns/uvLLCros.h"
#include "ovbase/primitives/OvmPrimitiveElementBox.h"
#include "ovbase/primitives/OvmPrimitiveElementCylinder.h"
#include "ovbase/primitives/OvmPrimitiveElementElbow.h"
#include "ovbase/primitives/OvmPrimitiveElementFlange.h"
#include "ovbase/primitives/OvmPrimitiveElementReducer.h"
#include "ovbase/primitives/OvmPrimitiveElementTee.h"
#include "ovbase/primitives/OvmPrimitiveElementValve.h"
#include "primitives/Junction.h"

#include <algorithm>
#include <functional>

namespace ovbase {
namespace {

/// To the infinite line; to `origin` when the direction is zero.
double CalcPointLineDistance(const OvbCoord3& point, const OvbCoord3& origin, OvbVector3 direction) {
    // `direction` is a copy, so normalizing it leaves the caller's axis alone. Taking away the
    // part of the offset that runs along the line leaves the perpendicular part: for the offset
    // (3,4,0) and the direction (2,0,0) that is (0,4,0), a distance of 4.
    direction.Normalize();
    const OvbVector3 offset = point - origin;
    return (offset - direction * (offset % direction)).Length();
}

OvbCoord3 Midpoint(const OvbCoord3& a, const OvbCoord3& b) {
    return a + (b - a) * 0.5;
}

UvLine ToLine(const JoinedEnd& end) {
    UvLine line;
    end.point.GetComponents(line.point.data());
    OvbVector3(end.away).Normalize().GetComponents(line.direction.data());
    return line;
}

/// Nearly parallel axes cross far away; the middle between the two ends serves better then.
OvbCoord3 CalcAxisCrossingPoint(const JoinedEnd& a, const JoinedEnd& b) {
    const OvbCoord3 between = Midpoint(a.point, b.point);
    jtns::JtRealDef<double> onA{};
    jtns::JtRealDef<double> onB{};
    // A result other than 0 means there is no usable crossing. Otherwise there is one point for
    // each line, and the middle between them serves axes that pass close by without meeting.
    if (uvLLCros(ToLine(a), ToLine(b), onA, onB) != 0)
        return between;
    const OvbCoord3 crossing = Midpoint(OvbCoord3(onA.data()), OvbCoord3(onB.data()));
    const double gap = (b.point - a.point).Length();
    // With ends 10 apart, a crossing 7 from both is kept, while one 500 away gives way to the
    // midpoint. Axes that meet at a right angle pass this test, since neither leg is longer than
    // the gap.
    return (a.point - crossing).Length() > gap || (b.point - crossing).Length() > gap ? between : crossing;
}

/// The two longest pipes decide, as their directions were fitted best.
OvbCoord3 CalcBoxConnectionPoint(const OvmPrimitiveElementBoxData& box) {
    std::vector<JoinedEnd> ends = FindJoinedEnds<OvmPrimitiveElementCylinderData>(box);
    if (ends.empty())
        return ShapeOf(box).Centre();
    if (ends.size() == 1)
        return ends[0].point;
    // Being stable, the sort leaves ends of equal length in the order in which they were found, so
    // the choice is repeatable.
    std::ranges::stable_sort(ends, std::greater(), [](const JoinedEnd& end) { return end.away.Length(); });
    return CalcAxisCrossingPoint(ends[0], ends[1]);
}

OvbCoord3 CalcFlangePoint(const OvmPrimitiveElementFlangeData& flange) {
    // The point moves along the axis with the parts drawn: the reference point without part 2,
    // half the axis with both parts, the whole axis with part 2 alone.
    if (!flange.IsDraw2())
        return flange.GetRefPoint();
    return flange.GetRefPoint() + flange.GetAxis() * (flange.IsDraw1() ? 0.5 : 1.0);
}

OvbCoord3 CalcReducerPoint(const OvmPrimitiveElementReducerData& reducer, std::int32_t cylinderID) {
    OvbVector3 shift;
    // A concentric reducer offers the middle of its axis to both sides. An eccentric one adds its
    // deviation for a cylinder that is not at connection 1.
    if (!reducer.IsConcentric() && reducer.GetConnection1() != cylinderID)
        reducer.GetDeviationLen(shift);
    return reducer.GetRefPoint() + reducer.GetAxis() * 0.5 + shift;
}

/// Where the centre line of the cylinder `cylinderID` should end in `fitting`.
std::optional<OvbCoord3> FindMeetingPoint(const OvmPrimitiveElementData& fitting, std::int32_t cylinderID,
                                          bool skipValve) {
    if (const auto* flange = dynamic_cast<const OvmPrimitiveElementFlangeData*>(&fitting))
        return CalcFlangePoint(*flange);
    if (const auto* elbow = dynamic_cast<const OvmPrimitiveElementElbowData*>(&fitting))
        return elbow->GetRefPoint() + elbow->GetAxis1();
    if (const auto* tee = dynamic_cast<const OvmPrimitiveElementTeeData*>(&fitting))
        return tee->GetRefPoint();
    if (const auto* box = dynamic_cast<const OvmPrimitiveElementBoxData*>(&fitting))
        return CalcBoxConnectionPoint(*box);
    if (const auto* reducer = dynamic_cast<const OvmPrimitiveElementReducerData*>(&fitting))
        return CalcReducerPoint(*reducer, cylinderID);
    // A skipped valve falls through to the empty result, and the cylinder then keeps its own end
    // there.
    if (const auto* valve = dynamic_cast<const OvmPrimitiveElementValveData*>(&fitting); valve && !skipValve)
        return valve->GetRefPoint() + valve->GetAxis1();
    return std::nullopt;
}

} // namespace

bool OvuPrimitiveFuncs::CalcFittedCylinderAxis(const OvmPrimitiveElementCylinderData& cylinder, bool force,
                                               double tolerance, OvbCoord3& start, OvbCoord3& end, bool skipValve) {
    const auto moveOntoNeighbour = [&](std::int32_t id, OvbCoord3& point) {
        const OvmPrimitiveElementData* neighbour = FindNeighbour(cylinder, id);
        // A negative id means that nothing is connected, which is fine and leaves the end in
        // place. An id that leads to no element makes the whole calculation fail.
        if (!neighbour)
            return id < 0;
        const std::optional<OvbCoord3> target = FindMeetingPoint(*neighbour, cylinder.GetElementID(), skipValve);
        // The distance is taken to the infinite axis line, not to the cylinder's end, so a target
        // far along the axis still passes. With `force` the distance does not matter.
        if (target &&
            (force || CalcPointLineDistance(*target, cylinder.GetRefPoint(), cylinder.GetAxis()) <= tolerance))
            point = *target;
        return true;
    };
    start = cylinder.GetRefPoint();
    end = start + cylinder.GetAxis();
    // If the first connection fails, the second is not tried and both outputs hold the cylinder's
    // own ends. If the second fails, `start` may have moved already.
    return moveOntoNeighbour(cylinder.GetConnection1(), start) && moveOntoNeighbour(cylinder.GetConnection2(), end);
}

} // namespace ovbase
