/*
 * Checks a plane primitive built from loops of points: its areas, connection records,
 * tessellation, convex hull, texture layout, drawing and its link to the model's octree. Most
 * tests build a plane with Rectangle and MakePlane on the tilted frame kX, kY, kZ, change it, then
 * call RecalcDrawPointArray and compare the arrays it leaves behind. That call's first argument
 * forces a rebuild and its second asks for points relative to the draw origin, so the order of
 * changes and rebuilds is what many tests are about. PlaneDrawing renders into a small offscreen
 * view instead, and the last test goes through PrimitiveFixture to see a change arrive in the
 * model.
 */
#include "ovbase/primitives/OvmPrimitiveElementPlane.h"

#include "PrimitiveFixture.h"
#include "ovbase/foundation/OvbMatrix4.h"
#include "ovbase/spatial/OvuPrimitiveModelOctreeCreator.h"
#include "support/LogCapture.h"
#include "support/basic/OffscreenGl.h"

#include <gmock/gmock.h>

#include <limits>
#include <random>
#include <tuple>

namespace ovbase {
namespace {

using testing_support::Rgba;
using Loop = OvmPrimitiveElementPlaneData::Loop;
using Record = OvmPrimitiveElementPlaneData::ConnectionEdge;

/// A rectangle in the plane of kX and kY around `centre`, counter-clockwise about kZ unless `clockwise`.
Loop Rectangle(double width, double height, bool clockwise = false, const OvbCoord3& centre = kStart) {
    // The order of the corners matters to callers: it starts at the corner low in both kX and kY,
    // and edge i runs from corner i to the next. Reversing for a clockwise loop also moves the
    // start, to the corner low in kX and high in kY.
    Loop loop;
    for (const auto& [u, v] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}})
        loop.push_back(centre + kX * (u * width / 2) + kY * (v * height / 2));
    if (clockwise)
        std::reverse(loop.begin(), loop.end());
    return loop;
}

// The first loop is the outline and later ones are holes. Each edge gets a record of -1, -1, -1,
// so the plane starts out unconnected.
OvmPrimitiveElementPlaneData MakePlane(const std::vector<Loop>& loops) {
    OvmPrimitiveElementPlaneData plane;
    plane.SetAllPointArrayWithNoConnectionEdge(loops);
    plane.SetNormal(kZ);
    return plane;
}

// Returns the total area first and the outline's own area second. The -1 start values cannot pass
// for an area, so a call that fails without writing shows in the caller's comparison too.
std::pair<float, float> Areas(const OvmPrimitiveElementPlaneData& plane) {
    float total = -1;
    float outer = -1;
    EXPECT_TRUE(plane.GetArea(total, outer));
    return {total, outer};
}

/// The points of a polyline, in model coordinates.
std::vector<OvbCoord3> Points(const OvmDrawArray& line, const OvbCoord3& origin = {}) {
    // The array is flat, three floats to a point. Points drawn relative to an origin come back to
    // model coordinates only when that same origin is passed in.
    std::vector<OvbCoord3> points;
    for (std::size_t i = 0; i < line.size(); i += 3)
        points.push_back(origin + OvbVector3(&line[i]));
    return points;
}

// The sign of each loop's area comes from its winding: 1000 x 1000 less a 500 x 500 hole is
// 750000, but a second loop wound like the outline adds its 250000 and gives 1250000. The
// outline's area stays 1000000 in both cases.
TEST(Plane, HolesSubtractOnlyWhenWoundAgainstTheOutline) {
    struct Case {
        bool clockwiseHole;
        double total;
    };
    for (const Case& c : {Case{true, 750000}, Case{false, 1250000}}) {
        const auto plane = MakePlane({Rectangle(1000, 1000), Rectangle(500, 500, c.clockwiseHole)});
        const auto [total, outer] = Areas(plane);
        EXPECT_NEAR(total, c.total, 0.5);
        EXPECT_NEAR(outer, 1000000, 0.5);
    }

    // No loops at all is a failure, whereas a loop of two points is a valid answer of zero.
    OvmPrimitiveElementPlaneData empty;
    float total = 0;
    float outer = 0;
    EXPECT_FALSE(empty.GetArea(total, outer));
    EXPECT_EQ(Areas(MakePlane({{kStart, kStart + kX}})), std::pair(0.0F, 0.0F));
}

// The area is cached, and ModifyPointArray does not drop it. A forced tessellation renews it, and
// so does SetValidArea(false), after which the next GetArea measures the current points without
// any tessellation.
TEST(Plane, AreasStayUntilTheTessellationOrTheHostRenewsThem) {
    auto plane = MakePlane({Rectangle(1000, 1000)});
    EXPECT_NEAR(Areas(plane).first, 1e6, 0.5);
    plane.ModifyPointArray(0, Rectangle(2000, 1000));
    EXPECT_NEAR(Areas(plane).first, 1e6, 0.5);
    plane.RecalcDrawPointArray(true, false);
    EXPECT_NEAR(Areas(plane).first, 2e6, 1);
    plane.ModifyPointArray(0, Rectangle(3000, 1000));
    plane.SetValidArea(false);
    EXPECT_NEAR(Areas(plane).first, 3e6, 1);
}

TEST(Plane, LoopAndEdgeIndicesOutsideThePlaneChangeNothing) {
    auto plane = MakePlane({Rectangle(1000, 1000)});
    const auto records = plane.GetAllConnectionEdgeArray();
    constexpr int kMax = std::numeric_limits<int>::max();
    // The plane has one loop with edges 0 to 3, so 4 is just past the end for an edge and well
    // past it for a loop. The extreme values catch index arithmetic that would overflow before the
    // range check.
    for (const int index : {-1, 4, 2'000'000, kMax, std::numeric_limits<int>::min()}) {
        Loop points;
        EXPECT_FALSE(plane.ModifyPointArray(index, Rectangle(5, 5))) << index;
        EXPECT_FALSE(plane.GetPointArray(index, points)) << index;
        EXPECT_EQ(plane.GetPointNum(index), 0) << index;
        EXPECT_FALSE(plane.ModifyConnectionEdgeArray(index, {})) << index;
        EXPECT_EQ(plane.IsLoopFree(index), false) << index;
        // Puts the bad index once in the loop's place and once in the edge's, with the other one
        // valid, so that neither check can stand in for the other.
        for (const auto& [loop, edge] : {std::pair{index, 0}, {0, index}}) {
            plane.SetConnectionEdge(loop, edge, 1, 2, 3);
            std::int32_t a = 0, b = 0, c = 0;
            plane.GetConnectionEdge(loop, edge, a, b, c);
            EXPECT_EQ(std::tuple(a, b, c), std::tuple(-1, -1, -1)) << loop << " " << edge;
        }
    }
    // Compares every record with the copy taken at the start, since a write through a bad index
    // could land in a valid record without any call reporting it.
    EXPECT_EQ(plane.GetAllConnectionEdgeArray(), records);
    EXPECT_EQ(plane.GetPointNum(0), 4);
}

TEST(Plane, LoopsAndRecordsAreSetOnlyOnAnEmptyPlane) {
    OvmPrimitiveElementPlaneData plane;
    // A hole needs an outline first, even when the crossing check is turned off.
    EXPECT_FALSE(plane.AddInnerPointArrayWithNoConnectionEdge(Rectangle(10, 10), false));
    plane.SetOuterPointArrayWithNoConnectionEdge(Rectangle(1000, 1000));
    plane.SetNormal(kZ);
    ASSERT_EQ(plane.GetAllConnectionEdgeArray(), std::vector(1, std::vector(4, Record{-1, -1, -1})));
    EXPECT_TRUE(plane.IsLoopFree(0));
    EXPECT_FALSE(plane.IsLoopFree(1));
    EXPECT_FALSE(plane.IsExistConnection());

    // The second outline is ignored without a report. The width shows it: along x the 1000 x 1000
    // square spans 1000 * (2/3 + 2/3), about 1333, where the refused one would span about 67.
    plane.SetOuterPointArrayWithNoConnectionEdge(Rectangle(50, 50));
    EXPECT_EQ(plane.GetPointNum(0), 4);
    EXPECT_NEAR(RoughBox(plane).Width(), 1000 * (std::abs(kX.x()) + std::abs(kY.x())), 1e-6);

    // A hole that crosses the outline is refused when checked, and taken when not.
    const Loop crossing = Rectangle(400, 400, true, kStart + kX * 500);
    // This hole is centred on the outline's edge at 500 along kX, so it runs from 300 to 700 and
    // lies half outside. The refusal must also leave the loop count as it was.
    EXPECT_FALSE(plane.AddInnerPointArrayWithNoConnectionEdge(crossing, true));
    EXPECT_EQ(plane.GetLoopNum(), 1);
    EXPECT_TRUE(plane.AddInnerPointArrayWithNoConnectionEdge(Rectangle(400, 400, true), true));
    EXPECT_TRUE(plane.AddInnerPointArrayWithNoConnectionEdge(crossing, false));
    EXPECT_EQ(plane.GetLoopNum(), 3);
    EXPECT_TRUE(plane.IsLoopFree(2));
}

// The first number of a record decides whether its edge is free, so edges 0 and 1 are free,
// although the rest of their records differ, and edges 2 and 3 both belong to 5. Neighbouring
// edges of one connection share a polyline.
TEST(Plane, OutlinesSplitWhereTheConnectionChanges) {
    const Loop loop = Rectangle(1000, 1000);
    auto plane = MakePlane({loop});
    plane.ModifyConnectionEdgeArray(0, {{-1, -1, -1}, {-1, 0, 0}, {5, 0, 0}, {5, 1, 2}});
    EXPECT_TRUE(plane.IsExistConnection());
    plane.RecalcDrawPointArray(false, true);
    const OvbCoord3 origin = plane.GetDrawOrigin();
    // Relative points are measured from the outline's first point, which keeps the stored floats
    // small for a plane far from the model's origin.
    EXPECT_TRUE(IsNear(origin, loop[0]));
    ASSERT_EQ(plane.GetDrawProfilePointArrayFree().size(), 1U);
    ASSERT_EQ(plane.GetDrawProfilePointArrayConnect().size(), 1U);
    const auto free = Points(plane.GetDrawProfilePointArrayFree()[0], origin);
    const auto connected = Points(plane.GetDrawProfilePointArrayConnect()[0], origin);
    ASSERT_EQ(free.size(), 3U);
    ASSERT_EQ(connected.size(), 3U);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(IsNear(free[i], loop[i], 1e-2));
        // Two edges make three points. The free line visits corners 0, 1, 2 and the connected one
        // 2, 3, 0, so (i + 2) % 4 wraps back to the first corner.
        EXPECT_TRUE(IsNear(connected[i], loop[(i + 2) % 4], 1e-2));
    }
}

// A record needs three numbers to count. Shorter ones read as -1, -1, -1, are not filled in by
// SetConnectionEdge, and leave their edges free, so the whole outline becomes one free polyline.
TEST(Plane, ShortRecordsMeanNoConnection) {
    auto plane = MakePlane({Rectangle(1000, 1000)});
    plane.ModifyConnectionEdgeArray(0, {{7}, {7, 7}, {}, {-1, 3, 3}});
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::int32_t c = 0;
    plane.GetConnectionEdge(0, 0, a, b, c);
    EXPECT_EQ(std::tuple(a, b, c), std::tuple(-1, -1, -1));
    plane.SetConnectionEdge(0, 1, 9, 9, 9);
    EXPECT_EQ(plane.GetAllConnectionEdgeArray()[0][1], (Record{7, 7}));
    EXPECT_FALSE(plane.IsExistConnection());
    EXPECT_TRUE(plane.IsLoopFree(0));
    plane.RecalcDrawPointArray(false, false);
    EXPECT_EQ(plane.GetDrawProfilePointArrayFree().size(), 1U);
    EXPECT_TRUE(plane.GetDrawProfilePointArrayConnect().empty());
}

TEST(Plane, FansCoverTheFaceBetweenItsHoles) {
    auto plane = MakePlane({Rectangle(1000, 800), Rectangle(300, 200, true, kStart + kX * 200),
                            Rectangle(100, 100, true, kStart - kX * 250 - kY * 200)});
    // Neither pass forces a rebuild; the second one tessellates again because it asks for the
    // other origin.
    for (const bool relative : {false, true}) {
        plane.RecalcDrawPointArray(false, relative);
        ASSERT_TRUE(plane.IsValidVertexNormal());
        const Mesh mesh(Mesh::Fans, plane.GetDrawPointArray(), plane.GetDrawNormalArray());
        double area = 0;
        for (const Mesh::Triangle& triangle : mesh.triangles) {
            const OvbVector3 vector = Mesh::AreaVector(triangle);
            // Checked for each triangle before the sum is used: one that was turned over would
            // count negatively and could hide an overlap elsewhere in the total.
            EXPECT_GT(vector % kZ, -1e-6);
            area += vector % kZ;
        }
        // Both holes lie inside the outline and apart from each other, so their 60000 and 10000
        // come off the 800000 in full, leaving 730000.
        EXPECT_NEAR(area, 800000 - 60000 - 10000, 0.5);
        for (const Vertex& vertex : mesh.vertices) {
            EXPECT_TRUE(IsNear(vertex.normal, kZ, 1e-6));
            // The draw origin is added in both passes, so for absolute points it must not move
            // them off the plane. Only the distance along kZ is measured, as that is what flatness
            // means here.
            EXPECT_NEAR((plane.GetDrawOrigin() + (vertex.point - OvbCoord3()) - kStart) % kZ, 0, 1e-3);
        }
    }
}

// Drawing tessellates a plane from a file on its thread: loops that cross thousands of times must not hold it up.
TEST(Plane, AFaceWhoseLoopsCrossIsDrawnAsItsOutlineAlone) {
    // The seed is fixed so that a failing set of points comes back on the next run.
    std::mt19937 random(8);
    std::uniform_real_distribution<double> spread(-1000, 1000);
    Loop scattered(1500);
    for (OvbCoord3& point : scattered)
        point = kStart + kX * spread(random) + kY * spread(random);
    const struct {
        const char* name;
        std::vector<Loop> loops;
        // A crossing does not always cost the face: the 5000 long hole sticks out of the 3000
        // square by 1000 at both ends, yet a face is still expected and nothing is logged. Only
        // the scattered outline, which crosses itself, loses it.
        bool hasFace;
    } cases[] = {
        {"simple", {Rectangle(3000, 3000), Rectangle(100, 100, true)}, true},
        {"scattered", {scattered}, false},
        {"hole across the outline", {Rectangle(3000, 3000), Rectangle(100, 5000, true)}, true},
    };
    for (const auto& [name, loops, hasFace] : cases) {
        // One capture per case, opened before the plane exists, so the message count below belongs
        // to this plane alone.
        const testing_support::LogCapture log;
        auto plane = MakePlane(loops);
        plane.RecalcDrawPointArray(false, true);
        // The draw data counts as valid even without a face; otherwise the outlines would not be
        // usable either. There is one free polyline per loop, because no edge is connected.
        EXPECT_TRUE(plane.IsValidVertexNormal()) << name;
        EXPECT_EQ(!plane.GetDrawPointArray().empty(), hasFace) << name;
        EXPECT_EQ(plane.GetDrawProfilePointArrayFree().size(), loops.size()) << name;
        EXPECT_EQ(log.Contains("drawn without its face"), !hasFace) << name;
        // Each draw asks again, but the log says it once.
        plane.RecalcDrawPointArray(false, true);
        EXPECT_EQ(log.Messages().size(), hasFace ? 0u : 1u) << name;
    }
}

// The first rebuild after the change is neither forced nor for another origin, so it keeps the old
// arrays although the outline has shrunk from 1000 to 10. Whoever changes points must therefore
// force a rebuild to see them.
TEST(Plane, TessellatesAgainOnlyWhenAskedForTheOtherOrigin) {
    auto plane = MakePlane({Rectangle(1000, 1000)});
    plane.RecalcDrawPointArray(false, false);
    const OvmDrawArrayList absolute = plane.GetDrawPointArray();
    plane.ModifyPointArray(0, Rectangle(10, 10));
    plane.RecalcDrawPointArray(false, false);
    EXPECT_EQ(plane.GetDrawPointArray(), absolute);
    plane.RecalcDrawPointArray(false, true);
    EXPECT_NE(plane.GetDrawPointArray(), absolute);

    // A plane that cannot be tessellated keeps what it had.
    plane.ModifyConnectionEdgeArray(0, {{-1, -1, -1}});
    const OvmDrawArrayList kept = plane.GetDrawPointArray();
    // One record for four points does not match the outline, so even a forced rebuild gives up.
    // The arrays are compared as a whole to show that it does so before overwriting them.
    plane.RecalcDrawPointArray(true, false);
    EXPECT_EQ(plane.GetDrawPointArray(), kept);
}

TEST(Plane, HullAndMinimumAreaDirection) {
    Loop outline = Rectangle(5000, 3000);
    // This point is the middle of the first side, 1500 below the centre along kY. The hull must
    // drop it, or an edge would be split in two.
    outline.insert(outline.begin() + 1, kStart - kY * 1500); // on an edge, not a corner
    const auto plane = MakePlane({outline});
    const Loop& hull = plane.GetConvexHullArray();
    ASSERT_EQ(hull.size(), 4U);
    for (const OvbCoord3& corner : hull)
        EXPECT_TRUE(std::ranges::any_of(Rectangle(5000, 3000), [&](auto& p) { return IsNear(p, corner, 1e-6); }));

    const OvbVector3 direction = OvmPrimitiveElementPlaneData::CalcMinimumAreaRectangleDirection(hull, kZ);
    EXPECT_NEAR(direction.Length(), 1, 1e-12);
    // Either side of the rectangle is a right answer, with either sign. For a unit vector in the
    // plane the sum is 1 along kX or kY and larger in between, up to about 1.41 at 45 degrees.
    EXPECT_NEAR(std::abs(direction % kX) + std::abs(direction % kY), 1, 1e-9);

    // A skewed hull: the best rectangle lies along its long diagonal edge.
    const Loop diamond = {kStart, kStart + kX * 4000 + kY * 4000, kStart + kX * 4000 + kY * 5000, kStart + kY * 1000};
    // Along the diagonal the shape is about 6364 long and 707 wide, an area of 4.5 million. A
    // rectangle along kX and kY would need 4000 x 5000, or 20 million.
    const OvbVector3 along = OvmPrimitiveElementPlaneData::CalcMinimumAreaRectangleDirection(diamond, kZ);
    EXPECT_NEAR(std::abs(along % (kX + kY).Normalize()), 1, 1e-9);
    // One point has no edge to take a direction from, which is answered with a zero vector.
    EXPECT_TRUE(OvmPrimitiveElementPlaneData::CalcMinimumAreaRectangleDirection({kStart}, kZ).LengthSQ() == 0);
}

/// The smallest rectangle through each edge, every point measured against every edge.
OvbVector3 MinimumAreaDirectionByEveryPoint(const Loop& hull, const OvbVector3& normal) {
    double bestArea = std::numeric_limits<double>::max();
    OvbVector3 best;
    for (std::size_t i = 0; i < hull.size(); ++i) {
        // The edge that ends at point i. Adding the size before subtracting 1 keeps the unsigned
        // index from wrapping at i = 0, where the previous point is the last one.
        const OvbVector3 edge = (hull[i] - hull[(i + hull.size() - 1) % hull.size()]).Normalize();
        const OvbVector3 side = (normal * edge).Normalize();
        double low[2] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
        // Projections are often negative, so the maximum has to start from lowest(); min() of a
        // double is the smallest positive value.
        double high[2] = {std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest()};
        for (const OvbCoord3& point : hull) {
            const double along[2] = {(point - OvbCoord3()) % side, (point - OvbCoord3()) % edge};
            for (int axis = 0; axis < 2; ++axis) {
                low[axis] = std::min(low[axis], along[axis]);
                high[axis] = std::max(high[axis], along[axis]);
            }
        }
        // Strictly less, so the first of several equal edges wins. The caller compares without
        // tolerance, which makes this choice part of the expected answer.
        if (const double area = (high[0] - low[0]) * (high[1] - low[1]); area < bestArea) {
            bestArea = area;
            best = edge;
        }
    }
    return best;
}

// The texture layout of a plane from a file turns a rectangle through every edge of its hull, which may have tens of
// thousands: each edge must not measure every point again, and the answer must stay that of measuring them all.
TEST(Plane, MinimumAreaDirectionOfAnyHullIsThatOfMeasuringEveryPoint) {
    std::mt19937 random(10);
    std::uniform_real_distribution<double> spread(-3000, 3000);
    // The rounds vary what rounding and shape can upset: every other centre is millions of units
    // away, point counts run from 3 to 202, and the spread along kY shrinks to as little as a
    // fifth of that along kX.
    for (int round = 0; round < 300; ++round) {
        const OvbCoord3 centre = round % 2 ? kStart : kStart + OvbVector3(5e6, -3e6, 100);
        Loop points(3 + random() % 200);
        for (OvbCoord3& point : points)
            point = centre + kX * spread(random) + kY * (spread(random) * (round % 5 + 1) / 5);
        const Loop hull = MakePlane({points}).GetConvexHullArray();
        const Loop backwards(hull.rbegin(), hull.rend());
        // The raw points are scattered and not convex, and the reversed hull is wound the other
        // way, so the method may rely neither on convexity nor on winding to get its answer.
        for (const Loop& loop : {hull, backwards, points}) {
            const OvbVector3 expected = MinimumAreaDirectionByEveryPoint(loop, kZ);
            const OvbVector3 direction = OvmPrimitiveElementPlaneData::CalcMinimumAreaRectangleDirection(loop, kZ);
            // A tolerance of 0 demands the very same vector, not merely an equally good edge.
            ASSERT_TRUE(IsNear(direction, expected, 0))
                << round << ", " << loop.size() << " points of " << points.size();
        }
    }
}

TEST(Plane, LayoutFromTheShape) {
    auto plane = MakePlane({Rectangle(5000, 3000)});
    plane.SetTextureImageID(4);
    plane.UpdateTextureManageInfo();
    ASSERT_TRUE(plane.IsValidTextureManageInfo());
    // Laying out the texture anew discards the image ID set before, as -1 shows.
    EXPECT_EQ(plane.GetTextureImageID(), -1);
    EXPECT_NEAR(plane.CalcTextureTileWidth(), 2000, 1e-9);

    OvbMatrix4 frame;
    double du = 0;
    double dv = 0;
    ASSERT_TRUE(plane.CalcTextureBaseCoordTransformationInfo(frame, du, dv));
    int tilesX = 0;
    int tilesY = 0;
    ASSERT_TRUE(plane.GetDetailTileTextureNum(tilesX, tilesY));
    // Part of a tile counts as a whole one: 5000 / 2000 gives 3 and 3000 / 2000 gives 2. The
    // layout may run along either side of the rectangle, so the counts are derived from du and dv
    // and not written out.
    EXPECT_EQ(std::pair(tilesX, tilesY),
              std::pair(static_cast<int>(std::ceil(du / 2000)), static_cast<int>(std::ceil(dv / 2000))));
    EXPECT_EQ(std::minmax(du, dv), std::minmax(5000.0, 3000.0));
    for (const OvbCoord3& corner : Rectangle(5000, 3000)) {
        const OvbCoord3 base = corner * frame;
        // The frame maps the face onto the unit square, so each corner must land on 0 or 1 in x
        // and y, whichever corner became the base.
        EXPECT_NEAR(std::min(std::abs(base.x()), std::abs(base.x() - 1)), 0, 1e-9);
        EXPECT_NEAR(std::min(std::abs(base.y()), std::abs(base.y() - 1)), 0, 1e-9);
        EXPECT_NEAR(base.z(), 0, 1e-9);
    }

    // The tiles cover the face; the last column and row end at its edge.
    OvbBox all;
    for (int row = 0; row < tilesY; ++row) {
        for (int column = 0; column < tilesX; ++column) {
            OvbBox tile;
            ASSERT_TRUE(plane.CalcTilePlaneRoughMMBox(column, row, tile));
            // The first tile starts the union, so that the result does not depend on what an empty
            // box contains. Three whole tiles would reach 6000, so the equality below holds only
            // if the last ones are cut off at 5000 and 3000.
            all = row + column == 0 ? tile : all += tile;
        }
    }
    EXPECT_TRUE(all.IsEqualBox(RoughBox(plane), 1e-6));
    OvbBox box;
    EXPECT_FALSE(plane.CalcTilePlaneRoughMMBox(tilesX, 0, box));

    plane.RecalcDrawPointArray(false, true);
    for (const OvmDrawArray& coords : plane.GetDrawTextureArray()) {
        for (const float value : coords) {
            EXPECT_GE(value, 0);
            EXPECT_LE(value, 1);
        }
    }
}

TEST(Plane, LayoutFromAFileIsCheckedAgainstItsIDs) {
    OvmPrimitiveElementPlaneData plane = MakePlane({Rectangle(5000, 3000)});
    // A tile width of 0.0005 is refused although the count and the ID fit together. Without a
    // layout each tile answers -2, the value for no detail image.
    plane.SetTextureManageInfo(kX * 0.0005, 1, 1, {3});
    EXPECT_FALSE(plane.IsValidTextureManageInfo());
    EXPECT_EQ(plane.GetTileTextureImageID(0, 0), -2);

    // A count of 0 has no tiles, but its grid still has a corner per tile of the other count.
    constexpr int kMax = std::numeric_limits<int>::max();
    // The products 65536 * 65536 and (1 << 30) * 4 are both 2^32, whose low 32 bits are 0, so a
    // check on a 32-bit product would take them for small grids. The face must still tessellate
    // after each refusal.
    for (const auto& [across, down] : {std::pair{65536, 65536}, {-1, 2}, {1 << 30, 4}, {0, kMax}, {kMax, 0}}) {
        plane.SetTextureManageInfo(kX * 2000, across, down, {1, 2});
        EXPECT_FALSE(plane.IsValidTextureManageInfo());
        plane.RecalcDrawPointArray(true, false);
        EXPECT_TRUE(plane.IsValidVertexNormal());
    }

    plane.SetTextureManageInfo(kX * 2000, 3, 2, {5, -2, 7});
    ASSERT_TRUE(plane.IsValidTextureManageInfo());
    std::vector<std::int32_t> ids;
    OvbVector3 u;
    int tilesX = 0;
    int tilesY = 0;
    plane.GetTextureManageInfo(u, tilesX, tilesY, ids);
    // A grid of 3 x 2 needs six IDs, and the three that are absent become -2. They are stored row
    // by row: tile (2, 0) is entry 2, the 7, and tile (2, 1) is entry 5.
    EXPECT_EQ(ids, (std::vector<std::int32_t>{5, -2, 7, -2, -2, -2}));
    EXPECT_EQ(plane.GetTileTextureImageID(2, 1), -2);
    EXPECT_EQ(plane.GetTileTextureImageID(2, 0), 7);
    // Column 3 is outside the grid and must not run on into the next row.
    EXPECT_EQ(plane.GetTileTextureImageID(3, 0), -2);
    EXPECT_FALSE(plane.SetTileTextureImageID(0, 2, 1));
}

// Three equal points still receive a layout, but its frame cannot be inverted. The failure is not
// remembered, so the frame message appears twice, while the message about the loops appears once.
TEST(Plane, SingularTextureFrameIsLoggedAndTriedAgain) {
    auto plane = MakePlane({{kStart, kStart, kStart}});
    plane.UpdateTextureManageInfo();
    ASSERT_TRUE(plane.IsValidTextureManageInfo());
    // Opened after the layout is made, so only messages from the rebuild and the tile box are
    // counted.
    const testing_support::LogCapture log;
    plane.RecalcDrawPointArray(true, false);
    EXPECT_FALSE(plane.IsValidVertexNormal());
    OvbBox box;
    EXPECT_FALSE(plane.CalcTilePlaneRoughMMBox(0, 0, box));
    // The face has no area, which is said once.
    EXPECT_EQ(log.Messages(),
              (std::vector<std::string>{"the loops of a plane, 1 with 3 points in the outline, cross or "
                                        "touch or have no area, so it is drawn without its face",
                                        "the texture frame is singular", "the texture frame is singular"}));
}

/// A plane of 4000 x 2000 in the x-y plane, with two tiles, drawn flat into an orthographic view of it.
class PlaneDrawing : public testing::Test {
protected:
    PlaneDrawing() {
        // Absolute coordinates are used, so the projection below can be given in model units: 4000
        // x 2000 onto 64 x 32 pixels is 62.5 units to a pixel, and each tile is 32 pixels wide.
        m_plane.SetOuterPointArrayWithNoConnectionEdge(
            {OvbCoord3(0, 0, 0), OvbCoord3(4000, 0, 0), OvbCoord3(4000, 2000, 0), OvbCoord3(0, 2000, 0)});
        m_plane.SetNormal({0, 0, 1});
        m_plane.SetTextureManageInfo({2000, 0, 0}, 2, 1, {10, 11});
        m_plane.RecalcDrawPointArray(false, false);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, 4000, 0, 2000, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glColor3ub(255, 255, 255);
    }

    /// Whether the left and the right half are drawn.
    std::pair<bool, bool> DrawnHalves() {
        // Pixels 16 and 48 are the middles of the two tiles, well away from the shared edge, where
        // rasterization could go either way.
        const testing_support::Frame frame = m_gl.Read();
        return {frame.Color(16, 16) == Rgba{255, 255, 255}, frame.Color(48, 16) == Rgba{255, 255, 255}};
    }

    // Declared before the plane so that the context exists when the constructor body calls OpenGL,
    // and is destroyed after the plane.
    testing_support::OffscreenGl m_gl{64, 32};
    OvmPrimitiveElementPlaneData m_plane;
};

// The last argument ties the calls of one draw together: the plane remembers which tiles were
// drawn under that number, and the simple pass skips them. A new number starts with nothing drawn.
TEST_F(PlaneDrawing, SimpleTextureFillsWhatTheDetailTilesLeave) {
    EXPECT_TRUE(m_plane.IsNeedDrawSimpleTexturePlane(5));
    m_plane.DrawSimpleTexturePlane(5);
    EXPECT_EQ(m_gl.Read().Count({255, 255, 255}), 64 * 32);

    m_gl.Clear();
    m_plane.DrawDetailTextureTilePlane(0, 0, 5);
    EXPECT_EQ(DrawnHalves(), std::pair(true, false));
    EXPECT_TRUE(m_plane.IsNeedDrawSimpleTexturePlane(5));
    m_plane.DrawSimpleTexturePlane(5);
    EXPECT_EQ(DrawnHalves(), std::pair(true, true));

    m_gl.Clear();
    // Clearing the picture does not clear that memory. Tile 0 was drawn under 5 earlier, so with
    // tile 1 the set is complete and the simple pass adds nothing, leaving the left half empty.
    m_plane.DrawDetailTextureTilePlane(1, 0, 5);
    EXPECT_FALSE(m_plane.IsNeedDrawSimpleTexturePlane(5));
    m_plane.DrawSimpleTexturePlane(5);
    EXPECT_EQ(DrawnHalves(), std::pair(false, true));
    EXPECT_TRUE(m_plane.IsNeedDrawSimpleTexturePlane(6));

    // A tile without a detail image is not drawn tile by tile.
    m_plane.SetTileTextureImageID(1, 0, -2);
    m_gl.Clear();
    m_plane.DrawDetailTextureTilePlane(0, 0, 7);
    m_plane.DrawSimpleTexturePlane(7);
    // The simple pass under 7 leaves the tile marked -2 alone as well, so the right half stays
    // undrawn.
    EXPECT_EQ(DrawnHalves(), std::pair(true, false));
}

TEST_F(PlaneDrawing, NothingIsDrawnFromAFrameThatFailed) {
    // A U vector out of the plane has no frame: the face has no texture coordinates and no tiles.
    m_plane.SetTextureManageInfo({2000, 0, 1}, 2, 1, {10, 11});
    // This rebuild is not forced and keeps the origin, so setting the layout must itself be enough
    // to get rid of the old texture coordinates.
    m_plane.RecalcDrawPointArray(false, false);
    ASSERT_TRUE(m_plane.IsValidVertexNormal());
    EXPECT_TRUE(m_plane.GetDrawTextureArray().empty());
    m_plane.DrawDetailTextureTilePlane(0, 0, 1);
    EXPECT_EQ(DrawnHalves(), std::pair(false, false));
    // With no tiles to account for, the simple pass draws the entire face, so a failed frame costs
    // the detail but not the plane.
    m_plane.DrawSimpleTexturePlane(2);
    EXPECT_EQ(DrawnHalves(), std::pair(true, true));
}

TEST_F(PrimitiveFixture, PlaneChangesReachTheModel) {
    auto& plane = Add<OvmPrimitiveElementPlane>(PRIMITIVE_PLANE, 3);
    plane.SetOuterPointArrayWithNoConnectionEdge(Rectangle(1000, 1000));
    plane.SetNormal(kZ);
    plane.SetTextureManageInfo(kX * 2000, 1, 1, {0});
    // Starts a new walk of the octree on each call, so it counts what the model holds now and not
    // what it held when the lambda was made.
    const auto tiles = [&] {
        auto walk = m_model->GetOctreeEnumerator({}, {}, {}, true, true);
        const OvuPrimitiveModelOctreeCreator::Octree::NodeData* datum = nullptr;
        int count = 0;
        for (double area = 0; walk.GetNext(datum, area); ++count)
            EXPECT_EQ(datum->GetTileKey(), std::pair(0, 0));
        return count;
    };
    EXPECT_EQ(tiles(), 1);
    plane.SetAllPointArray({Rectangle(2000, 1000)});
    // Unlike SetOuterPointArrayWithNoConnectionEdge, this call replaces an existing outline. The
    // new extent along x is 2000 * 2/3 + 1000 * 2/3 = 2000.
    EXPECT_NEAR(RoughBox(plane.GetOvmPrimitiveElementData()).Width(), 2000, 1e-6);
    EXPECT_EQ(tiles(), 0); // the new outline has no layout yet
}

} // namespace
} // namespace ovbase
