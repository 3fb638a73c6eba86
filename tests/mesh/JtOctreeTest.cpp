/*
 * Builds octrees around triangle meshes and compares which leaves are free with the exact distance
 * to a sphere or torus. The calls go in a fixed order: level limit, BuildOctree, ClassifyNodeType,
 * then DilateFullNodes where the tolerance is wider than a cell, and
 * ReduceNodesForInterferenceTest last. Other tests check that a deep tree stays small and that
 * unusable input leaves no tree behind.
 */
#include "jtns/JtOctree.h"

#include "wql/WqmTriangleSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace jtns {
namespace {

using Point = JtRealDef<double>;
using std::numbers::pi;
using std::numbers::sqrt3;

constexpr Point kCenter{5000, -300, 40};

/// A torus about kCenter; with a ring radius of 0, a sphere that is covered twice, once in each winding.
struct Torus {
    double ringRadius, tubeRadius;

    static constexpr int kSegments = 24;

    // Negative inside the solid. At kCenter it is 600 for ring 800 and tube 200, but -1000 for a
    // sphere of radius 1000.
    double SignedDistance(const Point& p) const {
        return std::hypot(std::hypot(p[0] - kCenter[0], p[1] - kCenter[1]) - ringRadius, p[2] - kCenter[2]) -
               tubeRadius;
    }

    /// How far the flat triangles may lie from the true surface.
    double Sag() const { return (ringRadius + 2 * tubeRadius) * (1 - std::cos(pi / kSegments)); }

    wql::WqmTriangleSet Mesh() const {
        // Wraps round in both directions, so that the last row joins the first: (24, 3) is vertex
        // 3.
        const auto vertex = [](int i, int j) { return i % kSegments * kSegments + j % kSegments; };
        wql::WqmGpMultiTriangleCreator creator;
        creator.SetSize(kSegments * kSegments, 2 * kSegments * kSegments);
        for (int k = 0; k < kSegments * kSegments; ++k) {
            const int i = k / kSegments, j = k % kSegments;
            const double around = 2 * pi * i / kSegments, across = 2 * pi * j / kSegments;
            const double radius = ringRadius + tubeRadius * std::cos(across);
            creator.SetPoint(k, kCenter[0] + radius * std::cos(around), kCenter[1] + radius * std::sin(around),
                             kCenter[2] + tubeRadius * std::sin(across));
            // Each quad is split along the diagonal from vertex k. With a ring radius of 0 the
            // vertices for j = 6 fall together, as do those for j = 18, so the mesh then also has
            // triangles without area.
            creator.SetTriangle(2 * k, k, vertex(i + 1, j), vertex(i + 1, j + 1));
            creator.SetTriangle(2 * k + 1, k, vertex(i + 1, j + 1), vertex(i, j + 1));
        }
        wql::WqmTriangleSet mesh;
        EXPECT_TRUE(creator.Create(mesh));
        return mesh;
    }
};

// A width of 0 narrows the triangle to a segment along the cube's diagonal, and 0 for both leaves
// a single point.
wql::WqmTriangleSet OneTriangle(float length, float width) {
    wql::WqmGpMultiTriangleCreator creator;
    creator.SetSize(3, 1);
    creator.SetPoint(0, 0, 0, 0);
    creator.SetPoint(1, length, length, length);
    creator.SetPoint(2, width, 0, 0);
    creator.SetTriangle(0, 0, 1, 2);
    wql::WqmTriangleSet mesh;
    EXPECT_TRUE(creator.Create(mesh));
    return mesh;
}

void ForLeaves(const JtOctreeNode& node, const std::function<void(const JtOctreeNode&)>& visit) {
    if (!node.HasChildren())
        return visit(node);
    for (int octant = 0; octant < JtOctreeNode::kChildNum; ++octant)
        ForLeaves(node.GetChild(octant), visit);
}

int LeafNum(const JtOctree& tree) {
    int count = 0;
    // Level 1 is the root whatever the coordinate, even one outside the cube. The tree must have
    // been built, since a refused build gives null here.
    ForLeaves(*tree.GetNodeFromCoord({}, 1), [&count](const JtOctreeNode&) { ++count; });
    return count;
}

bool IsFree(const JtOctree& tree, const Point& point) {
    return tree.GetNodeFromCoord(point, JtOctree::kMaxLevel)->GetType() == JT_OCTREE_OUTSIDE;
}

/// No corner or centre of a free leaf is within `tolerance` of the solid, nor one of an occupied leaf `slack` beyond.
void ExpectAgreement(const JtOctree& tree, const Torus& solid, double tolerance, double slack) {
    int wrongNum = 0;
    ForLeaves(*tree.GetNodeFromCoord({}, 1), [&](const JtOctreeNode& leaf) {
        // Bit n of `corner` picks the side on axis n, so 5 is +x, -y, +z; 8 stands for the centre.
        for (int corner = 0; corner <= 8; ++corner) {
            Point point = leaf.GetCenter();
            for (int axis = 0; axis < 3 && corner < 8; ++axis)
                point[axis] += (corner >> axis & 1 ? 1 : -1) * leaf.GetHalfSize();
            const double beyond = solid.SignedDistance(point) - tolerance;
            // The sag is granted in both directions, because the tree is built from the flat
            // triangles and not from the true surface.
            wrongNum += leaf.GetType() == JT_OCTREE_OUTSIDE ? beyond < -solid.Sag() : beyond > slack + solid.Sag();
        }
    });
    EXPECT_EQ(wrongNum, 0);
}

TEST(JtOctree, AgreesWithTheSignedDistanceOfASphereAndATorus) {
    const struct {
        Torus solid;
        double tolerance;
        int level;
    } cases[] = {{{0, 1000}, 0, 7}, {{800, 200}, 0, 7}, {{800, 200}, 45, 7}, {{800, 200}, 250, 6}};

    for (const auto& [solid, tolerance, level] : cases) {
        SCOPED_TRACE(testing::Message() << "ring " << solid.ringRadius << ", tolerance " << tolerance);
        const wql::WqmTriangleSet mesh = solid.Mesh();
        JtOctree tree{JtwMultiTriangle(&mesh)};
        tree.SetLevelLimit(level);
        ASSERT_TRUE(tree.BuildOctree(tolerance) && tree.ClassifyNodeType());

        const double side = 1.732 * 2000 + 2 * tolerance;
        // The root is level 1, so level 7 has 64 cells a side: with tolerance 0, 3464 / 64 is
        // about 54.
        const double cell = side / (1 << (level - 1));
        EXPECT_NEAR(tree.GetNodeFromCoord({}, 1)->GetHalfSize(), side / 2, 1e-3);
        // At tolerance 45 a cell is about 55.5 wide, so nothing is dilated. At 250 and level 6 it
        // is about 123.9, and dilation has to run before the nodes are reduced.
        const bool dilates = tolerance > cell;
        ASSERT_TRUE(!dilates || tree.DilateFullNodes(tolerance));

        const int leafNum = LeafNum(tree);
        tree.ReduceNodesForInterferenceTest();
        EXPECT_LT(LeafNum(tree), leafNum);
        // The tree is compared after the reduction, so merging leaves must not change what is
        // free. Without dilation, tolerance 45 allows a slack of about 96.2 + 32.9 = 129.1.
        ExpectAgreement(tree, solid, tolerance, sqrt3 * cell + (dilates ? 0 : (sqrt3 - 1) * tolerance));
        EXPECT_EQ(IsFree(tree, kCenter), solid.ringRadius > 0);
    }
}

TEST(JtOctree, StaysSparseAtDeepLevels) {
    const wql::WqmTriangleSet needle = OneTriangle(1000, 0);
    JtOctree tree{JtwMultiTriangle(&needle)};
    tree.SetLevelLimit(12);
    ASSERT_TRUE(tree.BuildOctree(0) && tree.ClassifyNodeType());

    // Level 99 lies beyond the limit, so the leaf at level 12 comes back.
    EXPECT_EQ(tree.GetNodeFromCoord({333, 333, 333}, 99)->GetLevel(), 12);
    EXPECT_FALSE(IsFree(tree, {333, 333, 333}));
    // This point is about 2.4 away from the needle, nearly three cells of about 0.85.
    EXPECT_TRUE(IsFree(tree, {333, 333, 336}));
    // A full grid at level 12 would have 2048^3 cells, more than 8 billion.
    EXPECT_LT(LeafNum(tree), 100'000);
}

TEST(JtOctree, RefusesWhatItCannotBuild) {
    const wql::WqmTriangleSet triangle = OneTriangle(10, 10);
    const wql::WqmTriangleSet point = OneTriangle(0, 0);
    const struct {
        const wql::WqmTriangleSet* mesh;
        double tolerance;
        int level;
    } cases[] = {{nullptr, 1, 4},   {&point, 0, 4},    {&triangle, -1, 4}, {&triangle, std::nan(""), 4},
                 {&triangle, 0, 0}, {&triangle, 0, 25}};
    for (const auto& [mesh, tolerance, level] : cases) {
        JtOctree tree{JtwMultiTriangle(mesh)};
        tree.SetLevelLimit(level);
        EXPECT_FALSE(tree.BuildOctree(tolerance));
        // After a refused build the later steps fail too, and there is no root to ask for.
        EXPECT_FALSE(tree.ClassifyNodeType());
        EXPECT_FALSE(tree.GetNodeFromCoord({}, 1));
    }
}

} // namespace
} // namespace jtns
