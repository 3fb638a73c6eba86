#include "draw/SectionLines.h"

#include <array>
#include <cmath>
#include <optional>

namespace ovbase {
namespace {

constexpr double kMinNormalSq = 1e-10;
constexpr double kParallel = 1e-10;
constexpr double kLineOffset = 0.01; ///< Off the plane, so that the cut face does not hide the line.
constexpr int kFrustumRows = 6;      ///< Rows from here on are the far and the near plane.

/// Corner pairs, by the numbers of OvbBox::GetCorner.
constexpr int kEdges[12][2] = {{0, 4}, {4, 6}, {6, 2}, {2, 0}, {1, 5}, {5, 7},
                               {7, 3}, {3, 1}, {0, 1}, {2, 3}, {4, 5}, {6, 7}};
/// The edges of each face, in the order their crossings are looked for.
constexpr int kFaceEdges[6][4] = {{3, 8, 7, 9},  {1, 10, 5, 11}, {0, 10, 4, 8},
                                  {2, 11, 6, 9}, {0, 1, 2, 3},   {4, 5, 6, 7}};

struct Plane {
    OvbVector3 normal; ///< Of unit length, pointing to the kept side.
    double d = 0;
    bool frustum = false;

    OvbCoord3 Point() const { return OvbCoord3() + normal * -d; }
    double Distance(const OvbCoord3& p) const { return normal % (p - OvbCoord3()) + d; }
};

/// The planes that cut the box's bounding sphere, in the box's coordinates; none when one removes all of it.
std::optional<std::vector<Plane>> CuttingPlanes(const OvbBox& box, const double equations[8][4],
                                                const OvbMatrix4& toBox) {
    const OvbCoord3 centre = box.GetCenter();
    const double radiusSq = (centre - box.GetMin()).LengthSQ();
    std::vector<Plane> planes;
    for (int row = 0; row < 8; ++row) {
        const OvbVector3 n(equations[row][0], equations[row][1], equations[row][2]);
        if (n.LengthSQ() < kMinNormalSq)
            continue;
        // The plane's point nearest the origin, for a normal of any length.
        const OvbCoord3 point = OvbCoord3() + n * (-equations[row][3] / n.LengthSQ());
        Plane plane{.normal = n * toBox, .frustum = row >= kFrustumRows};
        if (plane.normal.Length() > 0)
            plane.normal.Normalize();
        plane.d = -(plane.normal % ((point * toBox) - OvbCoord3()));
        const double s = plane.Distance(centre);
        if (s * s >= radiusSq) {
            if (s < 0)
                return std::nullopt;
            continue;
        }
        planes.push_back(plane);
    }
    return planes;
}

/// Keeps the part of a segment on the kept side of `other`; false when nothing is left.
bool Clip(const Plane& other, const OvbCoord3& a, const OvbCoord3& b, double& start, double& end) {
    const double f = other.Distance(a);
    const double g = other.Distance(b);
    const double q = f - g;
    if (std::abs(q) < kParallel && f < 0)
        return false;
    if (q != 0) {
        const double t = f / q;
        if (q >= 0)
            end = std::min(end, t);
        else
            start = std::max(start, t);
    }
    return !(start > 1 || end < 0 || start > end);
}

void AppendPoint(std::vector<float>& lines, const OvbCoord3& p) {
    lines.insert(lines.end(), {static_cast<float>(p.x()), static_cast<float>(p.y()), static_cast<float>(p.z())});
}

} // namespace

std::vector<float> BoxSectionLines(const OvbBox& box, const double equations[8][4], const OvbMatrix4& toBox) {
    std::vector<float> lines;
    const std::optional<std::vector<Plane>> planes = CuttingPlanes(box, equations, toBox);
    if (!planes)
        return lines;
    for (const Plane& plane : *planes) {
        std::array<std::optional<OvbCoord3>, 12> crossings;
        for (int e = 0; e < 12; ++e) {
            const OvbCoord3 a = box.GetCorner(static_cast<char>(kEdges[e][0]));
            const OvbVector3 along = box.GetCorner(static_cast<char>(kEdges[e][1])) - a;
            const double denominator = plane.normal % along;
            if (std::abs(denominator) < kParallel)
                continue;
            const double t = (plane.normal % (plane.Point() - a)) / denominator;
            if (t >= 0 && t <= 1)
                crossings[e] = a + along * t + plane.normal * kLineOffset;
        }
        for (const auto& face : kFaceEdges) {
            std::vector<OvbCoord3> ends;
            for (const int e : face) {
                if (crossings[e] && ends.size() < 2)
                    ends.push_back(*crossings[e]);
            }
            if (ends.size() < 2)
                continue;
            double start = 0, end = 1;
            bool kept = true;
            for (const Plane& other : *planes) {
                if (!plane.frustum && !other.frustum && &other != &plane)
                    kept = kept && Clip(other, ends[0], ends[1], start, end);
            }
            if (!kept)
                continue;
            const OvbVector3 along = ends[1] - ends[0];
            AppendPoint(lines, ends[0] + along * start);
            AppendPoint(lines, ends[0] + along * end);
        }
    }
    return lines;
}

} // namespace ovbase
