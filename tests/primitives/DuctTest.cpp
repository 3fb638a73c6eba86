/*
 * Builds ducts of several shapes, recalculates their triangle strips and checks the resulting
 * surface by geometry instead of by stored coordinates. Rectangular shapes go through a search for
 * open edges, which must lie at the two ends and add up to the length of the rims. Round shapes
 * are compared with the ideal cylinder, cone or torus, including their normals. The expected
 * positions are derived from the shared constants below and the axes kX, kY and kZ. The last test
 * uses a model, since a connection has to look up the ducts that it names.
 */
#include "PrimitiveFixture.h"
#include "ovbase/primitives/OvmPrimitiveElementDuctConnection.h"
#include "ovbase/primitives/OvmPrimitiveElementDuctElbow.h"
#include "ovbase/primitives/OvmPrimitiveElementDuctHopper.h"
#include "ovbase/primitives/OvmPrimitiveElementDuctScurve.h"
#include "ovbase/primitives/OvmPrimitiveElementDuctStraight.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace ovbase {
namespace {

constexpr double kHalfWidth = 60;
constexpr double kHalfHeight = 40;
// Width and height are given as half sizes, so the section is 120 by 80 and its rim 2 * (120 + 80)
// = 400 long.
constexpr double kPerimeter = 4 * (kHalfWidth + kHalfHeight);
constexpr double kBendRadius = 300;
constexpr double kAngle = 1.1;
// The distance from the start of a bend to the corner where its two tangents meet: 300 *
// tan(0.55), about 184. With legs of this length the arc begins exactly at the reference point.
const double kLeg = kBendRadius * std::tan(kAngle / 2);
const OvbVector3 kTurned = kX * std::cos(kAngle) + kY * std::sin(kAngle);

Mesh MeshOf(const OvmPrimitiveElementDuctData& duct) {
    Mesh mesh(Mesh::Strips, duct.GetDrawPointArray(), duct.GetDrawNormalArray());
    mesh.ExpectSound(duct);
    return mesh;
}

struct Edge {
    OvbCoord3 from;
    OvbVector3 direction;
    double length;
};

/// The edges that no edge of the opposite direction runs along. It need not have the same end points.
std::vector<Edge> FindOpenEdges(const Mesh& mesh) {
    // Neighbouring walls may be split at different points, so edges are compared by the line they
    // run along. In a consistently wound mesh two neighbours pass their common edge in opposite
    // directions; a wall wound the wrong way therefore shows up as open. The search compares edges
    // pairwise, so its cost grows with the square of their number.
    std::vector<Edge> edges;
    for (const Mesh::Triangle& triangle : mesh.triangles) {
        for (int i = 0; i < 3; ++i) {
            OvbVector3 span = triangle[(i + 1) % 3].point - triangle[i].point;
            // Collapsed triangles have edges of almost no length, whose direction would be
            // meaningless.
            if (const double length = span.Length(); length > 0.01)
                edges.push_back({triangle[i].point, span.Normalize(), length});
        }
    }
    std::vector<Edge> open;
    for (const Edge& edge : edges) {
        // One point stands for the whole edge. The odd fraction keeps it off the halves and thirds
        // where a more finely divided neighbour is likely to have a vertex.
        const OvbCoord3 probe = edge.from + edge.direction * (edge.length * 0.377);
        const auto covers = [&](const Edge& other) {
            // Only directions within about 0.8 degrees of opposite pass. This also stops an edge
            // from covering itself, as its product with itself is 1.
            if (other.direction % edge.direction > -0.9999)
                return false;
            // The nearest point of the other edge to the probe; the clamp keeps it between that
            // edge's end points instead of on the endless line.
            const double along = std::clamp((probe - other.from) % other.direction, 0.0, other.length);
            return (other.from + other.direction * along - probe).Length() < 0.01;
        };
        if (std::ranges::none_of(edges, covers))
            open.push_back(edge);
    }
    return open;
}

/// The open edges lie in the two end planes and are together as long as the two rims.
void ExpectOpenOnlyAtTheEnds(const OvmPrimitiveElementDuctData& duct, const OvbCoord3& end,
                             const OvbVector3& endDirection, double rims = 2 * kPerimeter) {
    // The plane test alone would accept a mesh with a missing rim, and the length alone would
    // accept a gap elsewhere, so both are needed.
    double length = 0;
    for (const Edge& edge : FindOpenEdges(MeshOf(duct))) {
        const OvbCoord3 middle = edge.from + edge.direction * (edge.length / 2);
        EXPECT_LT(std::min(std::abs((middle - kStart) % kX), std::abs((middle - end) % endDirection)), 0.01);
        length += edge.length;
    }
    EXPECT_NEAR(length, rims, 0.05);
}

// Half the width lies along kY, in the plane of the bends, and half the height along kZ, across
// it.
template <class Duct>
Duct MakeDuct() {
    Duct duct;
    duct.SetRefPoint(kStart);
    duct.SetVecW(kY * kHalfWidth);
    duct.SetVecH(kZ * kHalfHeight);
    return duct;
}

// An elbow takes kLeg as the second leg. An S-curve takes twice that, because its middle leg holds
// one tangent of each bend.
template <class Duct>
Duct MakeBentDuct(double secondLeg) {
    auto duct = MakeDuct<Duct>();
    duct.SetAxis1(kX * kLeg);
    duct.SetAxis2(kTurned * secondLeg);
    return duct;
}

TEST(DuctTest, StraightDuctIsFourWallsOrACylinder) {
    auto duct = MakeDuct<OvmPrimitiveElementDuctStraightData>();
    duct.SetAxis(kX * 700);
    duct.RecalcDrawPointArray(false, 36, {});
    ExpectOpenOnlyAtTheEnds(duct, kStart + kX * 700, kX);

    // A null height makes the rectangular duct impossible, and 37 segments are refused for the
    // round one, so the four strips of the first calculation are still there after both calls.
    duct.SetVecH({});
    duct.RecalcDrawPointArray(true, 36, {});
    duct.SetRectangular(false);
    duct.RecalcDrawPointArray(true, 37, {});
    EXPECT_EQ(duct.GetDrawPointArray().size(), 4U);
    duct.RecalcDrawPointArray(true, 36, {});
    // The round duct takes its radius from the width vector alone; the height is still null here.
    ExpectOnCone(MeshOf(duct).vertices, kStart, kX * 700, kHalfWidth, kHalfWidth);
}

TEST(DuctTest, RectangularElbowIsOpenOnlyAtItsEndsInEveryShape) {
    auto elbow = MakeBentDuct<OvmPrimitiveElementDuctElbowData>(kLeg);
    // Strip counts by inner shape, then outer shape. Whatever the count, the surface must close
    // everywhere but at the ends.
    const std::size_t stripCounts[3][3] = {{4, 5, 4}, {5, 6, 6}, {4, 5, 5}};
    for (int inner = 0; inner < 3; ++inner) {
        for (int outer = 0; outer < 3; ++outer) {
            SCOPED_TRACE(testing::Message() << "inner " << inner << ", outer " << outer);
            elbow.SetInnerShape(inner);
            elbow.SetOuterShape(outer);
            elbow.RecalcDrawPointArray(true, 36, 7, {});
            EXPECT_EQ(elbow.GetDrawPointArray().size(), stripCounts[inner][outer]);
            ExpectOpenOnlyAtTheEnds(elbow, kStart + (kX + kTurned) * kLeg, kTurned);
        }
    }
}

TEST(DuctTest, RoundElbowLiesOnTheTorus) {
    auto elbow = MakeBentDuct<OvmPrimitiveElementDuctElbowData>(kLeg);
    elbow.SetRectangular(false);
    elbow.RecalcDrawPointArray(false, 36, 7, {});
    const Mesh mesh = MeshOf(elbow);
    // One strip per segment round the tube, with two vertices on each of 9 rings. That makes 8
    // steps along the bend, one more than the 7 asked for.
    EXPECT_EQ(mesh.vertices.size(), 36U * 2 * 9);
    // The offset from the centre line must equal the normal times the radius, which checks
    // position and normal at once.
    for (const Vertex& vertex : mesh.vertices)
        ASSERT_TRUE(IsNear(OffsetFromCircle(vertex.point, kStart + kY * kBendRadius, kBendRadius),
                           vertex.normal * kHalfWidth, 0.01));

    const OvmDrawArrayList before = elbow.GetDrawPointArray();
    // Three forced calls that must leave the arrays untouched: no segments, a step count far too
    // large, and then a half width of 301 that exceeds the bend radius of 300.
    elbow.RecalcDrawPointArray(true, 0, 18, {});
    elbow.RecalcDrawPointArray(true, 36, INT_MAX, {});
    elbow.SetVecW(kY * (kBendRadius + 1));
    elbow.RecalcDrawPointArray(true, 36, 18, {});
    EXPECT_EQ(elbow.GetDrawPointArray(), before);
}

TEST(DuctTest, ScurveFollowsTwoOppositeBends) {
    auto curve = MakeBentDuct<OvmPrimitiveElementDuctScurveData>(2 * kLeg);
    curve.SetAxis3(kX * kLeg);
    // The legs add up to kX * kLeg + kTurned * 2 * kLeg + kX * kLeg, and the last one points along
    // kX again.
    const OvbCoord3 end = kStart + (kX + kTurned) * (2 * kLeg);
    EXPECT_NEAR(curve.GetHeight(), 2 * kBendRadius * std::sin(kAngle), 1e-3);
    EXPECT_NEAR(curve.GetDeviationLength(), 2 * kBendRadius * (1 - std::cos(kAngle)), 1e-3);
    for (const int shape : {0, 1}) {
        curve.SetShape(shape);
        curve.RecalcDrawPointArray(true, 36, 6, {});
        EXPECT_EQ(curve.GetDrawPointArray().size(), shape == 0 ? 4U : 8U);
        ExpectOpenOnlyAtTheEnds(curve, end, kX);
    }

    curve.SetRectangular(false);
    curve.RecalcDrawPointArray(true, 36, 18, {});
    const Mesh mesh = MeshOf(curve);
    ASSERT_EQ(mesh.vertices.size(), 36U * 74);
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
        // A strip holds 37 rings of two vertices. The first 19 rings, 38 vertices, belong to the
        // first bend including the joint; the other 18 turn round a centre on the opposite side.
        const OvbCoord3 centre = i % 74 < 38 ? kStart + kY * kBendRadius : end - kY * kBendRadius;
        ASSERT_TRUE(IsNear(OffsetFromCircle(mesh.vertices[i].point, centre, kBendRadius),
                           mesh.vertices[i].normal * kHalfWidth, 0.01));
    }
}

TEST(DuctTest, HopperJoinsTwoSections) {
    OvmPrimitiveElementDuctHopperData hopper;
    // A hopper with nothing set can still be calculated, and the first normal of its fourth strip
    // is then (0, 0, 1).
    hopper.RecalcDrawPointArray(false, 36, {});
    EXPECT_EQ(OvbVector3(hopper.GetDrawNormalArray().at(3).data()), OvbVector3(0, 0, 1));

    hopper.SetRefPoint(kStart);
    hopper.SetAxis(kX * 500);
    hopper.SetVecDeviation(kY * 100 - kZ * 30);
    hopper.SetVecW1(kY * kHalfWidth);
    hopper.SetVecH1(kZ * kHalfHeight);
    hopper.SetVecW2(kY * 20);
    hopper.SetVecH2(kZ * 70);
    EXPECT_FLOAT_EQ(hopper.GetDeviationW(), 100);
    EXPECT_FLOAT_EQ(hopper.GetDeviationH(), -30);
    hopper.RecalcDrawPointArray(true, 36, {});
    // The ends differ in size: 400 for the first rim plus 4 * (20 + 70) = 360 for the second. The
    // deviation is perpendicular to kX and so does not move the end plane.
    ExpectOpenOnlyAtTheEnds(hopper, kStart + kX * 500, kX, kPerimeter + 4 * (20 + 70));

    // Without a deviation the round hopper is a straight cone from radius 60 to 20, the two half
    // widths; the heights play no part.
    hopper.SetVecDeviation({});
    hopper.SetRectangular(false);
    hopper.RecalcDrawPointArray(true, 36, {});
    ExpectOnCone(MeshOf(hopper).vertices, kStart, kX * 500, kHalfWidth, 20);
}

using DuctConnectionTest = PrimitiveFixture;

TEST_F(DuctConnectionTest, IsAClosedBoxThatKnowsItsStraightDucts) {
    auto& junction = Add<OvmPrimitiveElementDuctConnection>(PRIMITIVE_DUCT_CONNECTION, 10);
    junction.SetAxis1(kX * 100);
    junction.SetAxis2(kY * 200);
    junction.SetAxis3(kZ * 300);
    // This duct names the junction at both ends, yet it contributes one point, its start.
    AddRun<OvmPrimitiveElementDuctStraight>(PRIMITIVE_DUCT_STRAIGHT, 1, {1, 0, 0}, {2, 0, 0}, 10, 10);
    AddRun<OvmPrimitiveElementDuctStraight>(PRIMITIVE_DUCT_STRAIGHT, 2, {3, 0, 0}, {4, 0, 0}, -1, 10);
    Add<OvmPrimitiveElementDuctElbow>(PRIMITIVE_DUCT_ELBOW, 3).SetConnection1(10);
    // The points come out in the order of this array: the end of duct 2, then the start of duct 1.
    // The elbow is no straight duct and 99 does not exist, so neither adds a point.
    junction.SetConnectionArray({2, 3, 99, 1});

    const auto& data = junction.GetOvmPrimitiveElementData();
    data.RecalcDrawPointArray(false);
    EXPECT_TRUE(FindOpenEdges(MeshOf(data)).empty());
    EXPECT_THAT(data.GetDrawConnectPointArray(), testing::ElementsAre(OvbCoord3(4, 0, 0), OvbCoord3(1, 0, 0)));
}

} // namespace
} // namespace ovbase
