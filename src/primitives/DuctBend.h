#pragma once

#include "ovbase/primitives/OvmPrimitiveElementDuct.h"
#include "primitives/Bend.h"

#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace ovbase {

/// The first bend of a duct, which ends at `end`, in an even number of at least 4 steps.
/// Empty also when the section is degenerate or too wide to turn in it.
std::optional<Bend> MakeDuctBend(const OvmPrimitiveElementDuctBendData& duct, const Float3& end, int steps);

/// A point of a wall's outline in the plane of the bend.
struct WallPoint {
    Float3 point;
    Float3 normal;
};
using WallOutline = std::vector<WallPoint>;

/// The inner wall is the one that W points to at the start.
enum class Wall { Inner, Outer };

/// Collects the strips of a rectangular duct from outlines in the plane of its bend.
class RectangularDuctBuilder {
public:
    /// `h` is the half height, which must not be zero.
    explicit RectangularDuctBuilder(const OvbVector3& h) : m_h(h), m_up(OvbVector3(h).Normalize()) {}

    /// Flat strips through the given points, lowered or raised by the half height.
    void AddBottom(std::span<const Float3> points) { AddFlat(points, -m_h, -m_up); }
    void AddTop(std::span<const Float3> points) { AddFlat(points, m_h, m_up); }
    /// Between two outlines of equally many points.
    void AddBottomAndTop(const WallOutline& inner, const WallOutline& outer);

    void AddCurvedWall(Wall wall, const WallOutline& outline);
    void AddFlatWall(Wall wall, const Float3& from, const Float3& to, const Float3& normal) {
        AddCurvedWall(wall, {{from, normal}, {to, normal}});
    }

    OvmDrawPatchList TakeStrips() { return std::move(m_strips); }

private:
    void AddFlat(std::span<const Float3> points, const Float3& offset, const Float3& normal);

    Float3 m_h;
    Float3 m_up;
    OvmDrawPatchList m_strips;
};

/// The wall that runs `halfWidth` inside or outside the bend's centre line.
WallOutline MakeArcOutline(const Bend& bend, Wall wall, float halfWidth);

} // namespace ovbase
