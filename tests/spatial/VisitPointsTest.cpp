/*
 * Runs a collecting visitor over point clouds and checks which points and attributes reach it. A
 * cloud is announced first, then boxes of nodes are judged, single points only where a box is
 * undecided, and the accepted points are delivered. The visitor can end the walk through its abort
 * check.
 */
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmPointCloudInternal.h"
#include "ovbase/spatial/OvuVisitPoints.h"
#include "support/TestCloud.h"
#include "support/basic/Sandbox.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace {

using namespace ovbase;
using namespace testing_support;

/// Copies the points whose x is below `maxX`, with whatever attributes come with them.
struct Collector : OvuVisitPoints {
    // The default limit is the largest size, so a visit ends early only in a test that lowers it.
    bool CheckAborted() override { return seen.positions.size() >= limit; }
    void OnPointCloudChanged(const OvmPointCloud* cloud) override { clouds.push_back(cloud); }

    // Row 0 is the minimum and row 1 the maximum. With maxX = 650, a box from 700 is skipped, one
    // up to 600 is taken whole, and one from 600 to 700 has its points tested. The bound is
    // exclusive, as in CheckPointPosition; if the two differed, the result would depend on how the
    // nodes are cut.
    int CheckNodeBox(const OvmPointCloud*, const float box[2][3]) override {
        if (box[0][0] >= maxX)
            return kSkip;
        return box[1][0] < maxX ? kTake : kTestEachPoint;
    }

    int CheckPointPosition(const OvmPointCloud*, const float position[3]) override {
        ++tested;
        return position[0] < maxX ? kTake : kSkip;
    }

    // An attribute that the cloud lacks arrives as a null pointer, hence the test before each
    // copy.
    void VisitPoint(const OvmPointCloud* cloud, const float position[3], const float normal[3],
                    const unsigned char color[4], const unsigned char* layer, const std::uint16_t* intensity) override {
        EXPECT_EQ(cloud, clouds.back());
        EXPECT_FALSE(IsValidPointUniqueIndex());
        seen.positions.push_back({position[0], position[1], position[2]});
        if (normal)
            seen.normals.push_back({normal[0], normal[1], normal[2]});
        if (color)
            seen.colors.push_back({color[0], color[1], color[2], color[3]});
        if (layer)
            seen.layers.push_back(*layer);
        if (intensity)
            seen.intensities.push_back(*intensity);
    }

    float maxX = std::numeric_limits<float>::max();
    std::size_t limit = std::numeric_limits<std::size_t>::max();
    std::size_t tested = 0;
    std::vector<const OvmPointCloud*> clouds;
    TestCloud seen;
};

TEST(VisitPoints, PruningFindsWhatBruteForceFinds) {
    const TestCloud file{.positions = Lattice(12, 100), .leafCapacity = 64};
    OvmFiles project;
    auto& cloud = AddCloud(project, file.Write(Scratch("a.poc")));
    // The visitor gets positions as they are in the file, without this matrix; with it every x
    // would be at least 5000 and nothing would be found.
    cloud.SetMatrix(OvbMatrix4().Translate({5000, 0, 0}));
    Collector visitor;
    visitor.maxX = 650;
    ASSERT_TRUE(cloud.Accept(&visitor));

    std::vector<wql::Float3> expected = file.positions;
    std::erase_if(expected, [](const wql::Float3& point) { return point[0] >= 650; });
    // Points arrive node by node, not in file order, so both sides are sorted.
    std::ranges::sort(expected);
    std::ranges::sort(visitor.seen.positions);
    EXPECT_EQ(visitor.seen.positions, expected);
    // Of the 1728 points, 7 * 144 = 1008 are below 650. Testing fewer than that proves that some
    // nodes were taken whole.
    EXPECT_LT(visitor.tested, expected.size());
}

TEST(VisitPoints, AttributesArriveOnlyFromCloudsThatHaveThem) {
    const TestCloud full{{{1, 2, 3}}, {{0, 0, 1}}, {{10, 20, 30, 255}}, {40'000}, {7}};
    OvmFiles project;
    AddCloud(project, TestCloud{.positions = {{4, 5, 6}}}.Write(Scratch("bare.poc")));
    AddCloud(project, full.Write(Scratch("full.poc")));
    Collector visitor;
    ASSERT_TRUE(project.Accept(&visitor));
    // Both points arrive, but each attribute only once, from the second cloud.
    EXPECT_EQ(visitor.seen.positions.size(), 2u);
    EXPECT_EQ(visitor.seen.normals, full.normals);
    EXPECT_EQ(visitor.seen.colors, full.colors);
    EXPECT_EQ(visitor.seen.intensities, full.intensities);
    EXPECT_EQ(visitor.seen.layers, full.layers);
}

TEST(VisitPoints, AbortEndsTheVisitWithinTheCloudAndIsNoFailure) {
    const auto path = TestCloud{.positions = Lattice(12, 100), .leafCapacity = 64}.Write(Scratch("a.poc"));
    OvmFiles project;
    auto& first = AddCloud(project, path);
    AddCloud(project, path);
    Collector visitor;
    visitor.limit = 1;
    EXPECT_TRUE(project.Accept(&visitor));
    EXPECT_THAT(visitor.clouds, testing::ElementsAre(&first));
    // The visit may run past the limit a little; it only has to stop before the cloud is through.
    EXPECT_LT(visitor.seen.positions.size(), first.GetPointNum());

    // Unlike an abort, a missing visitor or an emptied cloud is a failure.
    EXPECT_FALSE(first.Accept(nullptr));
    first.ClearPointCloud();
    EXPECT_FALSE(first.Accept(&visitor));
}

} // namespace
