/*
 * Compares the end of a parabolic throw with values computed here from the equations of motion,
 * for the bare floor, for planes with and without holes and for a slab of points. A pick is given
 * a start and a direction, then searched, and only then asked for the points of its line. It is
 * never handed the model, so the fixture's model or the project has to exist while it searches.
 * Things below the floor can still be hit; the floor is the answer when nothing else is.
 */
#include "ovbase/spatial/OvuParabolaPick.h"

#include "ovbase/model/OvmFilesManager.h"
#include "ovbase/model/OvmPointCloudInternal.h"
#include "ovbase/primitives/OvmPrimitiveElementPlane.h"
#include "primitives/PrimitiveFixture.h"
#include "support/TestCloud.h"
#include "support/basic/Sandbox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ovbase {
namespace {

using namespace testing_support;

// Lengths are in millimetres and times in seconds.
constexpr double kHalfGravity = 9806.65 / 2;

/// The throw as the textbook has it, with the speed that lifts a vertical throw to `height`.
OvbCoord3 Throw(const OvbCoord3& start, const OvbVector3& direction, double height, double time) {
    // From v² = 2gh: a height of 3000 gives 7670.7 mm/s. The direction must have length 1, or it
    // would change the speed.
    const double speed = std::sqrt(2 * 9806.65 * height);
    return {start.x() + speed * time * direction.x(), start.y() + speed * time * direction.y(),
            start.z() + speed * time * direction.z() - kHalfGravity * time * time};
}

/// The last time at which the throw crosses the plane n·x + d = 0 on its way down, found by stepping and halving.
double CrossingTime(const OvbCoord3& start, const OvbVector3& direction, double height, const OvbVector3& n, double d) {
    // The % operator is the dot product; subtracting the origin turns the point into a vector.
    const auto side = [&](double t) { return n % (Throw(start, direction, height, t) - OvbCoord3()) + d; };
    double t = 0;
    // Steps by a millisecond until the sign changes, and steps on while the start lies on the
    // plane itself. Nothing else ends the loop, so the throw has to cross the plane. From a start
    // above it there is just one crossing.
    while (side(t) * side(t + 0.001) > 0 || side(t) == 0)
        t += 0.001;
    double low = t, high = t + 0.001;
    // Keeps the half in which the sign changes. Sixty halvings of a millisecond go beyond the
    // precision of a double.
    for (int i = 0; i < 60; ++i)
        (side(low) * side((low + high) / 2) <= 0 ? high : low) = (low + high) / 2;
    return (low + high) / 2;
}

TEST(ParabolaPick, ReachesTheFloorAtTheClosedFormTime) {
    OvuParabolaPick pick;
    pick.SetInitialPos({0, 0, 1000});
    pick.SetInitialDir({1, 0, 0});
    EXPECT_TRUE(pick.GetLinePoints(0).empty());
    OvbCoord3 point;
    ASSERT_EQ(pick.SearchPickPoint(point), OvuParabolaPick::kFloor);
    // A level throw falls 1000 mm in about 0.4516 s, which at 7670.717 mm/s gives x = 3464.1.
    // Height and floor are left at their defaults, which this result shows to be 3000 and 0.
    const double time = std::sqrt(1000 / kHalfGravity);
    EXPECT_NEAR(point.x(), 7670.717 * time, 0.01);
    EXPECT_NEAR(point.x(), 3464.1, 0.05);
    EXPECT_NEAR(point.z(), 0, 1e-9);
    EXPECT_EQ(pick.GetCollisionPoint().x(), point.x());

    const auto& quarters = pick.GetLinePoints(4);
    ASSERT_EQ(quarters.size(), 5u);
    for (int i = 1; i < 4; ++i) {
        const OvbCoord3 expected = Throw({0, 0, 1000}, {1, 0, 0}, 3000, time * i / 4);
        EXPECT_NEAR((quarters[i] - expected).Length(), 0, 1e-6);
    }
    EXPECT_EQ(quarters.back().x(), point.x());
    EXPECT_EQ(pick.GetLinePoints().size(), 47u); // 0.01 s apart up to 0.45 s, and both ends
}

TEST(ParabolaPick, ThrowsThatNeverComeDownEndAtOnce) {
    OvuParabolaPick pick;
    pick.SetInitialPos({0, 0, 0});
    // The apex is 0.8² * 3000 = 1920 above the start, so the floor at 10000 is out of reach. The
    // line then has two points, whatever number of parts is asked for.
    pick.SetInitialDir({0.6, 0, 0.8});
    pick.SetFloorHeight(10000); // above the apex
    OvbCoord3 point;
    EXPECT_EQ(pick.SearchPickPoint(point), OvuParabolaPick::kFloor);
    EXPECT_EQ(pick.GetLinePoints(1).size(), 2u);
    EXPECT_EQ(pick.GetLinePoints().size(), 2u);

    pick.SetFloorHeight(0);
    // NaN makes every ordered comparison false, so the flight time cannot be ruled out just by
    // testing whether it is too small.
    pick.SetParabolaMaxHeight(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(pick.SearchPickPoint(point), OvuParabolaPick::kFloor);
    EXPECT_EQ(pick.GetLinePoints(3).size(), 2u);
}

class ParabolaOnPlanes : public PrimitiveFixture {
protected:
    ParabolaOnPlanes() { m_model->SetSystemType(OvmPrimitiveModel::SYSTEM_PLANE); }

    /// A square of side `side` around `center`, in the plane of normal `n`.
    static OvmPrimitiveElementPlaneData::Loop Square(const OvbCoord3& center, const OvbVector3& n, double side) {
        // The * operator is the cross product, so `n` must not be parallel to y. For n = (0, 0,
        // 1), u points along x and v along y, and the corners run counterclockwise seen from the
        // tip of `n`.
        OvbVector3 u = OvbVector3(0, 1, 0) * n;
        u.Normalize(side / 2);
        OvbVector3 v = n * u;
        v.Normalize(side / 2);
        return {center - u - v, center + u - v, center + u + v, center - u + v};
    }

    // The first loop is the outline and a further one cuts a hole. The octree is marked dirty so
    // that the next search takes in the new plane; whoever changes the returned plane later has to
    // do the same.
    OvmPrimitiveElementPlane& AddPlane(const OvbVector3& n, const OvmPrimitiveElementPlaneData::LoopArray& loops) {
        auto& plane = Add<OvmPrimitiveElementPlane>(PRIMITIVE_PLANE, m_nextId++);
        plane.SetNormal(n);
        plane.SetAllPointArray(loops);
        m_model->SetDirtyElementOctree(true);
        return plane;
    }

    int m_nextId = 1;
};

TEST_F(ParabolaOnPlanes, LandsOnATiltedPlaneAndFallsThroughItsHole) {
    OvbVector3 n(0.3, 0.1, 1);
    n.Normalize();
    const OvbCoord3 center(3000, 0, -200);
    // Chosen so that n·x + d is 0 at the centre.
    const double d = -(n % (center - OvbCoord3()));
    const OvbCoord3 start(0, 0, 1000);
    OvbVector3 direction(1, 0.05, 0.2);
    direction.Normalize();
    const double time = CrossingTime(start, direction, 3000, n, d);
    const OvbCoord3 landing = Throw(start, direction, 3000, time);
    auto& plane = AddPlane(n, {Square(center, n, 12000)});
    // A wall across the way, a plane without loops and one far aside are never hit.
    AddPlane({1, 0, 0.005}, {Square({1000, 0, 0}, {1, 0, 0.005}, 5000)});
    AddPlane({0, 0, 1}, {});
    AddPlane({0, 0, 1}, {Square({0, 20000, 500}, {0, 0, 1}, 1000)});

    OvuParabolaPick pick;
    pick.SetInitialPos(start);
    pick.SetInitialDir(direction);
    OvbCoord3 point;
    // The landing point is well below the floor at 0, and yet the plane wins.
    ASSERT_EQ(pick.SearchPickPoint(point), OvuParabolaPick::kHit);
    EXPECT_NEAR((point - landing).Length(), 0, 1e-6);

    // The hole is centred on the earlier landing point, so the same throw now passes through and
    // the pick falls back to the floor.
    plane.SetAllPointArray({Square(center, n, 12000), Square(landing, n, 200)});
    m_model->SetDirtyElementOctree(true);
    EXPECT_EQ(pick.SearchPickPoint(point), OvuParabolaPick::kFloor);
    EXPECT_NEAR(point.z(), 0, 1e-9);
}

TEST_F(ParabolaOnPlanes, StraightDownLandsBelowTheStart) {
    AddPlane({0, 0, 1}, {Square({0, 0, -300}, {0, 0, 1}, 1000)});
    OvuParabolaPick pick;
    pick.SetInitialPos({10, 20, 1000});
    // The throw has no horizontal extent, so x and y must come back unchanged.
    pick.SetInitialDir({0, 0, -1});
    OvbCoord3 point;
    ASSERT_EQ(pick.SearchPickPoint(point), OvuParabolaPick::kHit);
    EXPECT_NEAR((point - OvbCoord3(10, 20, -300)).Length(), 0, 1e-6);
}

TEST(ParabolaPick, HitsASlabOfPointsNearWhereTheArcCrossesIt) {
    TestCloud slab{.leafCapacity = 64};
    // The points cover x from 0 to 7950 and y from -1000 to 950, which leaves room around the
    // expected crossing at x = 4243.
    for (int i = 0; i < 160; ++i)
        for (int j = -20; j < 20; ++j)
            slab.positions.push_back({i * 50.0f, j * 50.0f, -500});
    OvmFiles project;
    AddCloud(project, slab.Write(Scratch("slab.poc")));
    OvuParabolaPick pick;
    const OvbCoord3 start(0, 0, 1000);
    pick.SetInitialPos(start);
    pick.SetInitialDir({1, 0, 0});
    OvbCoord3 point;
    ASSERT_EQ(pick.SearchPickPoint(point), OvuParabolaPick::kHit);
    const OvbCoord3 crossing = Throw(start, {1, 0, 0}, 3000, std::sqrt(1500 / kHalfGravity));
    // The hit lies on the arc's chord within one occupancy cell (at most 650 mm) of the slab, just before it.
    EXPECT_LT((point - crossing).Length(), 650);
    EXPECT_GT(point.z(), -500 - 650);
    EXPECT_LT(point.x(), crossing.x() + 1);
}

} // namespace
} // namespace ovbase
