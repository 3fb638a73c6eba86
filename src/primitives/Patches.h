#pragma once

#include "ovbase/primitives/OvmPrimitiveElementSolid.h"
#include "primitives/Float3.h"

#include <initializer_list>
#include <optional>
#include <vector>

namespace ovbase {

void AddPoint(OvmDrawArray& array, const Float3& point);
void AddVertex(OvmDrawPatch& patch, const Float3& point, const Float3& normal);
void AddPatch(OvmDrawPatchList& list, OvmDrawPatch patch);
/// Empty, with exactly the room it needs: large models keep many of these.
OvmDrawPatch ReservePatch(std::size_t vertices);
OvmDrawPatch MakeFlatPatch(const Float3& normal, std::initializer_list<Float3> points);

/// Unit vectors u and v = axis x u across a unit axis. Every circle around that axis starts at u.
bool CalcPerpendicularUnitVectors(const Float3& axis, Float3& u, Float3& v);

/// The direction at 10 degrees times `index` (0 to 36) from u towards v.
Float3 CircleDirection(const Float3& u, const Float3& v, int index);

/// Logs a count that is out of range.
bool CheckSegments(int segments, int minimum);

/// The outward directions around an axis, counter-clockwise; one more than there are segments.
struct Ring {
    Float3 axis;
    std::vector<Float3> directions;
};

/// Empty for a zero axis or a count outside `minSegments` to 36.
std::optional<Ring> MakeRing(const OvbVector3& axis, int segments, int minSegments = 0);

struct Circle {
    Float3 centre;
    float radius;

    Float3 At(const Float3& direction) const { return centre + radius * direction; }
};

/// The outward normal of a cone along its line `slant`, which lies on the side `direction` of the axis.
Float3 SlantNormal(const Float3& slant, const Float3& direction);

/// Strips whose vertex pairs have the end before the start.
OvmDrawPatch MakeCylinderStrip(const Ring& ring, const Float3& start, const Float3& end, float radius);
OvmDrawPatch MakeConeStrip(const Ring& ring, const Circle& start, const Circle& end);

enum class Facing { AlongAxis, AgainstAxis };

/// A fan of the rim alone, wound to be seen from the side it faces.
OvmDrawPatch MakeDiscFan(const Ring& ring, const Circle& rim, Facing facing);

/// The rectangle centre ± w ± h.
struct Rectangle {
    Float3 centre;
    Float3 w;
    Float3 h;

    /// Counter-clockwise from +w +h; the index wraps.
    Float3 Corner(int index) const;
};

/// The wall from corner `side` to the next one, as a strip with the end before the start.
OvmDrawPatch MakeWallStrip(const Rectangle& start, const Rectangle& end, int side, const Float3& normal);

} // namespace ovbase
