/*
 * Computes the circular arc that rounds the corner between two legs, and the strips of a tube
 * along such an arc. MakeBend validates the legs and fills a Bend, Stations samples it, and
 * MakeTubeStrips joins the samples into surfaces. CalcBendTorus derives centre and radius
 * separately, from the legs alone.
 */
#include "primitives/Bend.h"

#include "ovbase/foundation/OvuLog.h"

#include <algorithm>
#include <cmath>

namespace ovbase {
namespace {

/// Far finer than single precision can show; it keeps a wild count from exhausting memory.
constexpr int kMaxSteps = 3600;

} // namespace

float CalcBendAngle(const OvbVector3& leg1, const OvbVector3& leg2) {
    const auto squares = static_cast<float>(leg1.LengthSQ() * leg2.LengthSQ());
    // Compares the product of both lengths with kMinLength, in squared form. Written as a negated
    // >=, it also catches NaN.
    if (!(squares >= kMinLength * kMinLength))
        return 0;
    const auto cosine = static_cast<float>((leg1 % leg2) / std::sqrt(static_cast<double>(squares)));
    // Rounding can push the cosine just past 1, where acos would give NaN.
    return std::acos(std::clamp(cosine, -1.0F, 1.0F));
}

bool CalcBendTorus(const OvbCoord3& start, const OvbVector3& leg1, const OvbVector3& leg2, float centre[3],
                   float& radius, float normal[3]) {
    const Float3 first(leg1);
    const Float3 second(leg2);
    const Float3 product = Cross(first, second);
    const std::optional<Float3> planeNormal = Unit(product);
    // Written before any test can fail. For parallel legs it is the raw cross product, not a unit
    // vector.
    planeNormal.value_or(product).CopyTo(normal);
    const std::optional<Float3> tangent = Unit(first);
    if (!planeNormal || !tangent)
        return false;

    // Dividing by the first length alone gives the cosine only because the legs are equally long.
    const float cosine = Dot(*tangent, second) / Length(first);
    if (!(std::abs(cosine) < 1))
        return false;
    // This is the leg length times cot(angle / 2): a 90° turn has cosine 0 and a radius of one leg
    // length, a 60° turn has cosine 0.5 and √3 leg lengths.
    radius = std::sqrt((1 + cosine) / (1 - cosine)) * Length(first);
    const Float3 across = Cross(*planeNormal, *tangent);
    (Float3(start) + radius * (Dot(across, second) < 0 ? -across : across)).CopyTo(centre);
    return true;
}

OvbVector3 DivideByLengthOf(const OvbVector3& vector, const OvbVector3& measure) {
    const auto length = static_cast<float>(measure.Length());
    return length > 0 ? vector / length : vector;
}

Float3 Bend::RadialAtAngle(float phi) const {
    return std::cos(phi) * radial + std::sin(phi) * tangent;
}

std::vector<TubeStation> Bend::Stations() const {
    std::vector<TubeStation> stations;
    // Both ends are included, so 4 steps give 5 stations.
    for (int step = 0; step <= steps; ++step)
        stations.push_back({PointAt(step), RadialAt(step)});
    return stations;
}

std::optional<Float3> Bend::MitreOffset(float offset) const {
    const std::optional<Float3> inwards = Unit(centre - corner, kMinMitreLength);
    if (!inwards)
        return std::nullopt;
    // Walls meet at offset / cos(angle / 2) along the bisector: at a 90° turn an offset of 1 gives
    // about 1.414. The lower bound keeps the divisor from reaching zero.
    return offset / std::max(std::cos(angle / 2), kMinMitreLength) * *inwards;
}

std::optional<Bend> MakeBend(const Float3& start, const Float3& end, const OvbVector3& leg1, const OvbVector3& leg2,
                             int steps) {
    if (steps < 1 || steps > kMaxSteps) {
        LogError("the step count is out of range");
        return std::nullopt;
    }
    const std::optional<Float3> normal = Unit(Cross(Float3(leg1), Float3(leg2)));
    const float angle = CalcBendAngle(leg1, leg2);
    if (!normal || !(angle > 0) || std::cos(angle / 2) < kMinLength)
        return std::nullopt;

    // The centre lies on the line from the corner through the middle of the chord, 1 / sin²(angle / 2) times as far.
    const float sine = std::sin(angle / 2);
    const Float3 corner = start + leg1;
    // With start (0,0), corner (1,0) and end (1,1), the chord's middle is (0.5,0.5), sin² is 0.5,
    // and twice the way from the corner gives the centre (0,1). This relies on equally long legs.
    const Float3 centre = corner + 1 / (sine * sine) * (0.5F * (start + end) - corner);
    const std::optional<Float3> radial = Unit(start - centre);
    if (!radial)
        return std::nullopt;
    // Normal × radial, in this order, points along leg1 at the start, so growing angles run
    // towards the end.
    return Bend{start, corner, centre, *normal, *radial, Cross(*normal, *radial), Length(start - centre), angle, steps};
}

OvmDrawPatchList MakeTubeStrips(std::span<const TubeStation> stations, const Float3& normal, float radius,
                                int segments) {
    OvmDrawPatchList strips;
    for (int segment = 0; segment < segments; ++segment) {
        OvmDrawPatch strip = ReservePatch(2 * stations.size());
        for (const TubeStation& station : stations) {
            // Adding `segments` before the remainder keeps it from going negative: with 8
            // segments, strip 0 joins positions 0 and 7 and closes the tube.
            for (const int position : {segment, (segment + segments - 1) % segments}) {
                const Float3 direction = CircleDirection(station.radial, normal, position);
                AddVertex(strip, station.centre + radius * direction, direction);
            }
        }
        AddPatch(strips, std::move(strip));
    }
    return strips;
}

} // namespace ovbase
