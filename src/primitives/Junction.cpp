/*
 * Works out the geometry of a parallelepiped: its bounds, unit edges, face strips and the point
 * where a line meets it. MakeFaces and Intersect go through the edges in the same way: edge k
 * leads from the near to the far face, and the two edges that follow it cyclically span both.
 */
#include "primitives/Junction.h"

#include "primitives/Boxes.h"

#include <cmath>

namespace ovbase {
namespace {

/// A line whose direction times a face's area vector is smaller than this runs along the face.
constexpr double kMinIncidence = 1e-6;
/// As a fraction of an edge; it keeps a line through an edge from slipping between two faces.
constexpr double kEdgeTolerance = 1e-9;

std::optional<OvbCoord3> IntersectFace(const OvbCoord3& corner, const OvbVector3& edge1, const OvbVector3& edge2,
                                       const OvbCoord3& origin, const OvbVector3& direction) {
    const OvbVector3 normal = edge1 * edge2;
    const double incidence = normal % direction;
    if (std::abs(incidence) < kMinIncidence)
        return std::nullopt;
    // The factor may be negative, so faces behind `origin` are hit as well. The incidence test has
    // already turned away a face of zero area, for which the division by LengthSQ() below would be
    // undefined.
    const OvbCoord3 point = origin + direction * (((corner - origin) % normal) / incidence);
    const auto isWithinEdge = [&](const OvbVector3& area) {
        // The area over one edge, measured against the whole face, is the point's share of the
        // other edge: for corner + 0.25 edge1 + 0.5 edge2 the two calls give 0.25 and 0.5.
        const double fraction = (area % normal) / normal.LengthSQ();
        return fraction >= -kEdgeTolerance && fraction <= 1 + kEdgeTolerance;
    };
    if (!isWithinEdge((point - corner) * edge2) || !isWithinEdge(edge1 * (point - corner)))
        return std::nullopt;
    return point;
}

} // namespace

OvbBox Parallelepiped::Box() const {
    OvbBox box(corner, corner);
    for (const OvbVector3& edge : edges)
        box = Sweep(box, edge);
    return box;
}

void Parallelepiped::GetUnitEdges(float units[3][3]) const {
    for (int k = 0; k < 3; ++k)
        Float3(OvbVector3(edges[k]).Normalize()).CopyTo(units[k]);
}

std::optional<OvmDrawPatchList> Parallelepiped::MakeFaces() const {
    OvmDrawPatchList faces;
    const Float3 near(corner);
    for (int k = 0; k < 3; ++k) {
        const std::optional<Float3> normal = Unit(Float3(edges[k]));
        if (!normal)
            return std::nullopt;
        const Float3 far = near + Float3(edges[k]);
        const Float3 b(edges[(k + 1) % 3]);
        const Float3 c(edges[(k + 2) % 3]);
        // b and c change places against the far face, so that the strip winds the other way to
        // suit the opposite normal.
        AddPatch(faces, MakeFlatPatch(-*normal, {near, near + c, near + b, near + b + c}));
        AddPatch(faces, MakeFlatPatch(*normal, {far, far + b, far + c, far + b + c}));
    }
    return faces;
}

std::optional<OvbCoord3> Parallelepiped::Intersect(const OvbCoord3& origin, const OvbVector3& direction) const {
    std::optional<OvbCoord3> nearest;
    for (int k = 0; k < 3; ++k) {
        for (const OvbCoord3& faceCorner : {corner, corner + edges[k]}) {
            const auto hit = IntersectFace(faceCorner, edges[(k + 1) % 3], edges[(k + 2) % 3], origin, direction);
            // Of two hits at equal distance the one found first stays.
            if (hit && (!nearest || (*hit - origin).LengthSQ() < (*nearest - origin).LengthSQ()))
                nearest = hit;
        }
    }
    return nearest;
}

} // namespace ovbase
