#pragma once

#include "ovbase/foundation/OvbBox.h"
#include "primitives/Patches.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace ovbase {

/// The set corner + s1 edge1 + s2 edge2 + s3 edge3 with every s from 0 to 1.
struct Parallelepiped {
    OvbCoord3 corner;
    std::array<OvbVector3, 3> edges;

    OvbCoord3 Centre() const { return corner + (edges[0] + edges[1] + edges[2]) * 0.5; }
    OvbBox Box() const;
    void GetUnitEdges(float units[3][3]) const;
    /// The near and the far face across each edge, as strips. Empty when an edge is zero.
    std::optional<OvmDrawPatchList> MakeFaces() const;
    /// Where the whole line meets the surface, nearest to `origin`.
    std::optional<OvbCoord3> Intersect(const OvbCoord3& origin, const OvbVector3& direction) const;
};

/// For the data of a piping box or a duct connection.
template <class Data>
Parallelepiped ShapeOf(const Data& junction) {
    return {junction.GetRefPoint(), {junction.GetAxis1(), junction.GetAxis2(), junction.GetAxis3()}};
}

/// The element that a connection id of `data` names. Null for -1, which an id map can hold as a key.
inline const OvmPrimitiveElementData* FindNeighbour(const OvmPrimitiveElementData& data, std::int32_t id) {
    if (id < 0)
        return nullptr;
    const OvmPrimitiveElementDataMap& elements = data.GetMapIDToElementData();
    const auto found = elements.find(id);
    return found == elements.end() ? nullptr : found->second;
}

/// The end at which a straight piece touches a junction, and the way from there to its other end.
struct JoinedEnd {
    OvbCoord3 point;
    OvbVector3 away;
};

/// The pieces of the class `Straight` that `junction` lists and that name it in return, in list order.
template <class Straight, class Data>
std::vector<JoinedEnd> FindJoinedEnds(const Data& junction) {
    std::vector<JoinedEnd> ends;
    const std::int32_t ownID = junction.GetElementID();
    for (const std::int32_t id : junction.GetConnectionArray()) {
        const auto* piece = dynamic_cast<const Straight*>(FindNeighbour(junction, id));
        if (!piece || ownID < 0)
            continue;
        if (piece->GetConnection1() == ownID)
            ends.push_back({piece->GetRefPoint(), piece->GetAxis()});
        else if (piece->GetConnection2() == ownID)
            ends.push_back({piece->GetRefPoint() + piece->GetAxis(), -piece->GetAxis()});
    }
    return ends;
}

} // namespace ovbase
