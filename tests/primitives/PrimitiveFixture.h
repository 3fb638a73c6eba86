/*
 * Supplies the shared ground for tests of primitives: a tilted coordinate frame, comparisons with
 * a tolerance, checks on drawn geometry, and a project to put elements in. Mesh turns the flat
 * point and normal arrays of an element into triangles, from which area, volume and winding are
 * measured. PrimitiveFixture builds a project with a model and a group, and its Add and AddRun
 * hang new elements into that group.
 */
#pragma once

#include "ovbase/foundation/OvbBox.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/primitives/OvmPrimitiveElementSteel.h"
#include "ovbase/primitives/OvmPrimitiveModel.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ovbase {

/// A right-handed frame that is aligned with no coordinate axis, and a point away from the origin.
inline constexpr OvbVector3 kX{2.0 / 3, 2.0 / 3, 1.0 / 3};
inline constexpr OvbVector3 kY{-2.0 / 3, 1.0 / 3, 2.0 / 3};
// This is kX * kY, the operator being the cross product, while % is the dot product. All three
// have length 1, as (4 + 4 + 1) / 9 = 1, so a dot product with one of them is a coordinate in this
// frame.
inline constexpr OvbVector3 kZ{1.0 / 3, -2.0 / 3, 2.0 / 3};
inline constexpr OvbCoord3 kStart{500, -300, 200};

template <class Triple>
testing::AssertionResult IsNear(const Triple& actual, const Triple& expected, double tolerance = 1e-3) {
    // The limit itself passes, so a tolerance of 0 asks for exact equality. A NaN fails, because
    // its comparison is false.
    if ((actual - expected).Length() <= tolerance)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << actual.x() << ", " << actual.y() << ", " << actual.z() << " is not "
                                       << expected.x() << ", " << expected.y() << ", " << expected.z();
}

inline OvbBox RoughBox(const OvmPrimitiveElementData& data) {
    // Zeroed so that a failed call, which EXPECT_TRUE reports without stopping, still yields a
    // defined box.
    double rows[2][3] = {};
    EXPECT_TRUE(data.GetRoughMMBox(rows));
    return {OvbCoord3(rows[0]), OvbCoord3(rows[1])};
}

struct Vertex {
    OvbCoord3 point;
    OvbVector3 normal;
};

inline std::vector<Vertex> Vertices(const OvmDrawArray& points, const OvmDrawArray& normals) {
    // A mismatch in size does not end the function, which is why the normals below are read
    // through at() and not by plain indexing.
    EXPECT_EQ(points.size(), normals.size());
    std::vector<Vertex> vertices;
    for (std::size_t i = 0; i < points.size(); i += 3)
        vertices.push_back({OvbCoord3(&points[i]), OvbVector3(&normals.at(i))});
    return vertices;
}

/// Triangles as OpenGL would draw them.
struct Mesh {
    enum Topology { Strips, Fans };
    using Triangle = std::array<Vertex, 3>;

    Mesh(Topology topology, const OvmDrawArrayList& points, const OvmDrawArrayList& normals) {
        for (std::size_t patch = 0; patch < points.size(); ++patch) {
            const std::vector<Vertex> v = Vertices(points[patch], normals.at(patch));
            vertices.insert(vertices.end(), v.begin(), v.end());
            // The last corner of each triangle is vertex i in both topologies. In a strip the
            // first two swap on odd i to keep the winding: vertices 0, 1, 2 are followed by 2, 1,
            // 3. A patch with fewer than three vertices adds nothing.
            for (std::size_t i = 2; i < v.size(); ++i) {
                if (topology == Fans)
                    triangles.push_back({v[0], v[i - 1], v[i]});
                else
                    triangles.push_back({v[i - 2 + i % 2], v[i - 1 - i % 2], v[i]});
            }
        }
    }

    // The length is the triangle's area, and the direction is the side from which its corners run
    // counter-clockwise.
    static OvbVector3 AreaVector(const Triangle& t) {
        return (t[1].point - t[0].point) * (t[2].point - t[0].point) * 0.5;
    }

    /// Of a closed surface; negative when it faces inwards.
    double Volume() const {
        // Sums the signed volumes of the tetrahedra between kStart and each triangle. On a closed
        // surface the parts outside cancel, so the choice of reference point does not affect the
        // result.
        double volume = 0;
        for (const Triangle& triangle : triangles)
            volume += (triangle[0].point - kStart) % AreaVector(triangle) / 3;
        return volume;
    }

    /// Inside the rough box, with unit normals that agree with the winding.
    void ExpectSound(const OvmPrimitiveElementData& data) const {
        ASSERT_FALSE(triangles.empty());
        OvbBox box = RoughBox(data);
        // Leaves room for the rounding of coordinates stored as floats.
        box.Expand(1e-3);
        for (const Vertex& vertex : vertices) {
            ASSERT_TRUE(box.IsInterference(vertex.point));
            ASSERT_NEAR(vertex.normal.Length(), 1, 1e-5);
        }
        for (const Triangle& triangle : triangles) {
            OvbVector3 area = AreaVector(triangle);
            // Slivers are passed over, since rounding can turn their direction. For the rest, 0.9
            // allows about 25 degrees between the flat triangle and the normal at its last corner,
            // as needed on curved surfaces.
            if (area.Length() > 0.1) {
                ASSERT_GT(area.Normalize() % triangle[2].normal, 0.9);
            }
        }
    }

    std::vector<Vertex> vertices;
    std::vector<Triangle> triangles;
};

/// Every vertex is on one of the two end circles of a cone around `axis`, with the cone's normal.
inline void ExpectOnCone(const std::vector<Vertex>& vertices, const OvbCoord3& start, const OvbVector3& axis,
                         double startRadius, double endRadius) {
    // Normalizes a copy, because the full length of the axis is still needed below.
    const OvbVector3 along = OvbVector3(axis).Normalize();
    for (const Vertex& vertex : vertices) {
        // A vertex belongs to the circle it is nearer to along the axis; the next check then
        // requires it to lie exactly in that circle's plane.
        const bool atEnd = (vertex.point - start) % along > axis.Length() / 2;
        OvbVector3 radial = vertex.point - (atEnd ? start + axis : start);
        ASSERT_NEAR(radial % along, 0, 1e-3);
        ASSERT_NEAR(radial.Length(), atEnd ? endRadius : startRadius, 1e-3);
        // The normal leans towards the narrower end. With length 400 and radii 400 and 100 it is
        // 400 outwards and 300 along, or 0.8 and 0.6, which is perpendicular to a slope that goes
        // 400 along and 300 inwards.
        ASSERT_TRUE(
            IsNear(vertex.normal, (radial.Normalize(axis.Length()) + along * (startRadius - endRadius)).Normalize()));
    }
}

/// The way from the nearest point of a circle in a plane across kZ to `point`.
inline OvbVector3 OffsetFromCircle(const OvbCoord3& point, const OvbCoord3& centre, double radius) {
    // Drops the part along kZ, scales the rest to the radius to reach the nearest point of the
    // circle, and subtracts that. With radius 100, a point 130 out and 40 up gives 30 and 40, a
    // distance of 50. A point on the circle's axis has no single nearest point.
    const OvbVector3 offset = point - centre;
    return offset - (offset - kZ * (offset % kZ)).Normalize(radius);
}

/// A project with one primitive model that has one top-level group.
class PrimitiveFixture : public testing::Test {
protected:
    using enum OvmPrimitiveElementData::ElementType;

    PrimitiveFixture() {
        // Creating returns an index, not an object, so the pointer is looked up in the project's
        // array afterwards.
        const int index = m_project.CreatePrimitiveModel();
        m_model = m_project.GetPrimitiveModelArray().at(index);
        m_group = NewGroup();
        m_model->AddChildPrimitiveGroup(m_group);
    }

    // Without a parent the new group is attached to nothing; the caller has to place it, as the
    // constructor does.
    OvmPrimitiveGroup* NewGroup(OvmPrimitiveGroup* parent = nullptr) {
        const int index = m_model->CreatePrimitiveGroup();
        OvmPrimitiveGroup* group = m_model->GetPrimitiveGroupArray().at(index);
        if (parent)
            parent->AddChildPrimitiveGroup(group);
        return group;
    }

    /// A new element in the top-level group.
    template <class Element = OvmPrimitiveElement>
    Element& Add(OvmPrimitiveElement::ElementType type, std::int32_t id = -1) {
        // Steel elements are kept in an array of their own, so an index means something only
        // together with the type. That is why SetElementID is given both.
        const bool steel = OvmPrimitiveElement::IsSteelType(type);
        const int index = steel ? m_model->CreatePrimitiveElementSteel(type) : m_model->CreatePrimitiveElement(type);
        OvmPrimitiveElement* element =
            steel ? m_model->GetPrimitiveElementSteelArray().at(index) : m_model->GetPrimitiveElementArray().at(index);
        m_model->SetElementID(index, id, type);
        m_group->AddChildPrimitiveElement(element);
        // Throws std::bad_cast when the requested class does not match the type, which ends the
        // test instead of using a wrong object.
        return dynamic_cast<Element&>(*element);
    }

    /// A cylinder or a straight duct.
    template <class Element>
    Element& AddRun(OvmPrimitiveElement::ElementType type, std::int32_t id, const OvbCoord3& from, const OvbCoord3& to,
                    std::int32_t connection1 = -1, std::int32_t connection2 = -1) {
        auto& run = Add<Element>(type, id);
        run.SetRefPoint(from);
        // The axis carries the length as well as the direction, so the run ends exactly at `to`. A
        // connection of -1 means none.
        run.SetAxis(to - from);
        run.SetConnection1(connection1);
        run.SetConnection2(connection2);
        return run;
    }

    OvmFiles m_project;
    // These point to objects obtained from m_project and are not deleted here.
    OvmPrimitiveModel* m_model = nullptr;
    OvmPrimitiveGroup* m_group = nullptr;
};

} // namespace ovbase
