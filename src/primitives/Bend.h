#pragma once

#include "primitives/Patches.h"

#include <optional>
#include <span>
#include <vector>

namespace ovbase {

/// Below this length the directions that place the walls of a rectangular duct are not trusted.
inline constexpr float kMinMitreLength = 1e-6F;

/// The angle between two legs in radians; 0 when one has no length.
float CalcBendAngle(const OvbVector3& leg1, const OvbVector3& leg2);

/// The circle that touches two equally long legs at their far ends. False when they are in line or folded back;
/// only `normal` is written then.
bool CalcBendTorus(const OvbCoord3& start, const OvbVector3& leg1, const OvbVector3& leg2, float centre[3],
                   float& radius, float normal[3]);

/// `vector` divided by the single-precision length of `measure`; unchanged when that is 0.
OvbVector3 DivideByLengthOf(const OvbVector3& vector, const OvbVector3& measure);

/// A station of a centre line, with the direction from which the tube's segments are counted there.
struct TubeStation {
    Float3 centre;
    Float3 radial;
};

/// The circular arc that replaces a corner of a centre line, divided into equal steps.
struct Bend {
    Float3 start;
    Float3 corner;
    Float3 centre;
    Float3 normal;  ///< Of its plane; it turns counter-clockwise about this.
    Float3 radial;  ///< From the centre to the start.
    Float3 tangent; ///< At the start.
    float radius = 0;
    float angle = 0;
    int steps = 0;

    Float3 RadialAtAngle(float phi) const;
    Float3 RadialAt(int step) const {
        return RadialAtAngle(static_cast<float>(step) * angle / static_cast<float>(steps));
    }
    /// `offset` is measured outwards from the centre line.
    Float3 PointAt(int step, float offset = 0) const { return centre + (radius + offset) * RadialAt(step); }
    std::vector<TubeStation> Stations() const;
    /// From the corner to where two straight walls meet that run `offset` inside the legs.
    std::optional<Float3> MitreOffset(float offset) const;
};

/// The arc from `start` along `leg1` to `end`, where it has the direction of `leg2`.
/// Empty when the legs are in line or folded back, or `steps` is out of range.
std::optional<Bend> MakeBend(const Float3& start, const Float3& end, const OvbVector3& leg1, const OvbVector3& leg2,
                             int steps);

/// One strip along the stations for each segment: strip k lies between the positions k and k - 1 around the tube.
OvmDrawPatchList MakeTubeStrips(std::span<const TubeStation> stations, const Float3& normal, float radius,
                                int segments);

} // namespace ovbase
