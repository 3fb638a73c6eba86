/*
 * Checks the octree and its culling helpers against results worked out independently: brute force
 * over the same elements, known visiting orders and depths, and plain inequalities for the view
 * volume. The tests own a vector of elements, build a tree of pointers into it and drain an
 * enumerator, turning the pointers back into indices by subtraction. That vector must therefore
 * stay alive and unmoved for as long as its tree is used.
 */
#include "ovbase/spatial/OvuOctree.h"

#include "LogLines.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>

#include <map>
#include <random>

namespace ovbase {
namespace {

using testing::ElementsAre;
using testing_support::LogEntriesOf;
using testing_support::RunLogging;

struct Element {
    OvbBox box;
    bool visible = true;
    bool hasBox = true;

    bool IsVisibleElement() const { return visible; }
    // Both rows, minimum then maximum, are filled even when the answer is false, so only the
    // return value tells that there is no box.
    bool GetRoughMMBoxForOctree(double rows[2][3]) const {
        box.GetMin().GetComponents(rows[0]);
        box.GetMax().GetComponents(rows[1]);
        return hasBox;
    }
};

using Tree = OvuOctree<const Element*>;
using Util = OvuOctreeUtil;

OvbBox Cube(double x, double y, double z, double side) {
    return {{x, y, z}, {x + side, y + side, z + side}};
}

// Puts a null pointer ahead of the real elements, so the tests that build their tree here also
// rely on Rebuild passing over null entries.
Tree TreeOver(const std::vector<Element>& elements) {
    std::vector<const Element*> pointers{nullptr};
    for (const Element& element : elements)
        pointers.push_back(&element);
    Tree tree;
    tree.Rebuild(pointers);
    return tree;
}

/// Index and screen area of what is yielded, in order.
std::vector<std::pair<long, double>> Drain(Tree::NodeDataEnumerator walk, const std::vector<Element>& elements) {
    std::vector<std::pair<long, double>> found;
    const Tree::NodeData* datum = nullptr;
    for (double area = 0; walk.GetNext(datum, area);)
        found.emplace_back(datum->element - elements.data(), area);
    return found;
}

// Empty child slots count as 0, so a root with one childless child gives 1.
int Depth(const Tree::Node& node) {
    int depth = 0;
    for (const auto& child : node.children)
        depth = std::max(depth, child ? 1 + Depth(*child) : 0);
    return depth;
}

// The normals point into the volume. A point on a plane counts as inside, and an empty list holds
// every point.
bool IsInside(const std::vector<OvbPlane>& planes, const OvbCoord3& point) {
    return std::ranges::all_of(planes, [&](const OvbPlane& plane) { return plane.CalcDistanceSigned(point) >= 0; });
}

TEST(Octree, YieldsWhatBruteForceFinds) {
    std::mt19937 random(1);
    std::uniform_real_distribution<double> position(-500, 500);
    std::uniform_real_distribution<double> side(0, 40);
    std::vector<Element> elements(2000);
    for (Element& element : elements) {
        const OvbCoord3 corner{position(random), position(random), position(random)};
        element = {{corner, corner + OvbVector3{side(random), side(random), side(random)}}, random() % 5 != 0};
    }
    const Tree tree = TreeOver(elements);

    const OvbMatrix4 eyeToModel = OvbMatrix4().RotateX(0.7).RotateZ(2).Translate({30, -80, 100});
    const OvbMatrix4 toScreen = OvbMatrix4() / eyeToModel;
    std::vector<OvbPlane> planes;
    OvbCoord3 eye;
    Util::CalcCullingPlaneFromViewVolume(eyeToModel, -10, 8, -6, 9, 10, 500, false, planes, eye);

    constexpr double kMinArea = 400;
    std::map<long, double> expected;
    for (const Element& element : elements) {
        // A box is culled only when all eight corners lie behind one and the same plane. One that
        // is outside the volume but straddles its planes stays in the expected set.
        const bool culled = std::ranges::any_of(planes, [&](const OvbPlane& plane) {
            return std::ranges::all_of(std::array<char, 8>{0, 1, 2, 3, 4, 5, 6, 7}, [&](char corner) {
                return plane.CalcDistanceSigned(element.box.GetCorner(corner)) < 0;
            });
        });
        // In a parallel projection a face shrinks by the cosine between its normal and the line of sight.
        const OvbBox& b = element.box;
        // The matrix only turns and moves, so Value(i, 2) is the cosine for the faces across axis
        // i, and one face of each opposite pair is seen. Looking straight along z leaves width
        // times height.
        const double area = b.Height() * b.Depth() * std::abs(toScreen.Value(0, 2)) +
                            b.Width() * b.Depth() * std::abs(toScreen.Value(1, 2)) +
                            b.Width() * b.Height() * std::abs(toScreen.Value(2, 2));
        if (element.visible && !culled && area >= kMinArea)
            expected[&element - elements.data()] = area;
    }
    ASSERT_GT(expected.size(), 50u);

    for (bool approximate : {false, true}) {
        Tree::NodeDataEnumerator walk(&tree, toScreen, planes, eye, approximate);
        walk.EnableVisibleCheck();
        walk.EnableCullingCheckForData();
        walk.SetMinArea(kMinArea);
        const auto found = Drain(walk, elements);
        EXPECT_EQ(found.size(), expected.size());
        // Areas are matched by index, so the two modes may yield in different orders. An index
        // that brute force left out reads as 0 here.
        for (const auto& [index, area] : found)
            EXPECT_NEAR(area, expected[index], 1e-6);
    }
}

TEST(Octree, OwnElementsComeFirstAndThenTheNearestOctants) {
    std::vector<Element> elements;
    // In the octant number, 4 selects the far side in x, 2 in y and 1 in z: octant 5 puts its cube
    // at (9, 0, 9). Together the cubes span 0 to 10, with the centre at 5.
    for (int octant = 0; octant < 8; ++octant)
        elements.push_back({Cube(octant & 4 ? 9 : 0, octant & 2 ? 9 : 0, octant & 1 ? 9 : 0, 1)});
    elements.push_back({Cube(5, 6, 6, 1)}); // Touches a centre plane of the root.
    const Tree tree = TreeOver(elements);
    const auto orderFrom = [&](const OvbCoord3& eye) {
        std::vector<long> order;
        for (const auto& [index, area] : Drain({&tree, {}, {}, eye, true}, elements))
            order.push_back(index);
        return order;
    };
    EXPECT_THAT(orderFrom({5, 5, 5}), ElementsAre(8, 0, 1, 2, 3, 4, 5, 6, 7));
    // The eye is off the centre by 4, 2 and 1. As 4 exceeds 2 + 1, the near side in x outweighs y
    // and z together, and the order runs exactly backwards.
    EXPECT_THAT(orderFrom({9, 7, 6}), ElementsAre(8, 7, 6, 5, 4, 3, 2, 1, 0));
}

TEST(Octree, CachedAreasFollowEveryChangeOfTheMatrix) {
    const std::vector<Element> elements{{Cube(0, 0, 0, 2)}};
    const Tree tree = TreeOver(elements);
    // One tree serves all the walks, so an area kept from an earlier matrix would show. A scale of
    // 3 turns the 2 by 2 face into 36.
    for (double scale : {1.0, 3.0, 3.0, 1.0, 5.0})
        EXPECT_EQ(Drain({&tree, OvbMatrix4() * scale, {}, {}, false}, elements).at(0).second, 4 * scale * scale);
}

TEST(Octree, CoincidentElementsStopAtTheDepthLimit) {
    const Element point{Cube(0.3, 0.3, 0.3, 0)};
    for (const auto& [count, limit] : {std::pair(0, 20), {50'000, 20}, {75'000, 13}, {5'000'000, 10}}) {
        Tree tree;
        // The count is only announced and sets the depth limit. Ten inserts suffice, because
        // points at one place can never be split apart.
        tree.Initialize(Cube(0, 0, 0, 1), count);
        for (int i = 0; i < 10; ++i)
            tree.Insert(&point);
        EXPECT_EQ(Depth(tree.GetRoot()), limit);
    }
}

TEST(Octree, ElementWithoutBoxIsLoggedAndLeftOut) {
    const testing_support::LogCapture log;
    const std::vector<Element> elements{{Cube(0, 0, 0, 1), true, false}, {Cube(4, 4, 4, 1)}};
    const Tree tree = TreeOver(elements);
    EXPECT_THAT(Drain({&tree, {}, {}, {}, false}, elements), ElementsAre(std::pair(1, 1.0)));
    EXPECT_TRUE(log.Contains("without a box"));
    EXPECT_TRUE(Drain({nullptr, {}, {}, {}, false}, elements).empty());
}

TEST(OctreeUtil, ViewVolumePlanesHoldExactlyTheVolume) {
    const OvbMatrix4 eyeToModel = OvbMatrix4().RotateY(1).Translate({5, 6, 7});
    std::mt19937 random(2);
    std::uniform_real_distribution<double> coordinate(-12, 12);
    for (const auto& [orthographic, swap] : {std::pair(false, false), {false, true}, {true, false}, {true, true}}) {
        const Util::OvuOctreeNearFarSwapModeDuringOrthoSetter guard(swap);
        std::vector<OvbPlane> planes;
        OvbCoord3 eye;
        Util::CalcCullingPlaneFromViewVolume(eyeToModel, -3, 5, -4, 2, 2, 10, orthographic, planes, eye);
        const double towardsVolume = orthographic && swap ? 1 : -1;
        // In parallel mode the eye is the middle of the volume: x (-3 + 5) / 2 = 1, y (-4 + 2) / 2
        // = -1, depth (2 + 10) / 2 = 6. In perspective it sits just beyond the near plane at 2.
        EXPECT_TRUE(eye.IsEqualCoord(OvbCoord3(1, -1, towardsVolume * (orthographic ? 6 : 2.008)) * eyeToModel, 1e-9));
        for (int i = 0; i < 1000; ++i) {
            const OvbCoord3 p{coordinate(random), coordinate(random), coordinate(random)};
            const double depth = towardsVolume * p.z();
            // The window is given at the near distance 2 and widens with depth: at depth 4, x runs
            // from -6 to 10.
            const double spread = orthographic ? 1 : depth / 2;
            const bool inside = depth >= 2 && depth <= 10 && p.x() >= -3 * spread && p.x() <= 5 * spread &&
                                p.y() >= -4 * spread && p.y() <= 2 * spread;
            ASSERT_EQ(IsInside(planes, p * eyeToModel), inside);
        }
    }
    EXPECT_FALSE(Util::IsNearFarSwapModeDuringOrtho());
}

TEST(OctreeUtil, ClipPlaneKeepsItsSideThroughTheMatrix) {
    std::vector<OvbPlane> planes;
    // 4x - 8 >= 0 means x >= 2; doubled and moved by 10 that becomes x >= 14. A cube that touches
    // this plane from within still counts as inside, one that touches it from without as crossing.
    const double xAtLeast2[] = {4, 0, 0, -8};
    const double noNormal[] = {0, 0, 0, 1};
    Util::CalcCullingPlaneFromClipPlane(OvbMatrix4().Scale(2).Translate({10, 0, 0}), xAtLeast2, planes);
    RunLogging([&] {
        std::vector<OvbPlane> none;
        Util::CalcCullingPlaneFromClipPlane({}, noNormal, none);
        EXPECT_TRUE(none.empty());
        // The number is the source line named in the log entry, so it changes when that line
        // moves.
        EXPECT_EQ(LogEntriesOf("OvuOctree"), std::vector<std::string>{"ERROR 109"});
    });
    ASSERT_EQ(planes.size(), 1u);
    EXPECT_EQ(Util::CheckInterferenceCullingPlaneAndBox(planes, Cube(14, 0, 0, 1)), Util::kInside);
    EXPECT_EQ(Util::CheckInterferenceCullingPlaneAndBox(planes, Cube(13, 0, 0, 1)), Util::kCrossing);
    EXPECT_EQ(Util::CheckInterferenceCullingPlaneAndBox(planes, Cube(12.9, 0, 0, 1)), Util::kOutside);
}

} // namespace
} // namespace ovbase
