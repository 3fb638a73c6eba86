/*
 * Tests dividing faces into triangle fans, validating their loops and building convex hulls. A
 * face is a list of loops, the outline first and holes after it. Fans come back as loop and point
 * indices, so CoveredArea can look the points up again, check how their triangles turn and add up
 * their area, which is compared with the shoelace area of the outline less that of the holes.
 * BruteForceValidity is a slow, independent yardstick for g_IsValidLoops, and the random division
 * tests use g_IsValidLoops to pick faces whose result can be foretold.
 */
#include "jtns/JtPolygon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>

namespace jtns {
namespace {

using Loops = std::vector<JtLoop>;
using Point = JtRealDef<double>;

constexpr float kUp[3] = {0, 0, 1};
constexpr float kDown[3] = {0, 0, -1};
constexpr float kTilted[3] = {2, -2, 1};
constexpr float kZero[3] = {0, 0, 0};

JtLoop Rectangle(double x0, double y0, double x1, double y1) {
    return {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
}

JtLoop Reversed(JtLoop loop) {
    std::ranges::reverse(loop);
    return loop;
}

/// Moves the x-y plane rigidly to survey coordinates, with kTilted as its normal.
JtLoop Tilted(JtLoop loop) {
    // The images of the x and y axes, (2, 1, -2) / 3 and (1, 2, 2) / 3, are perpendicular and of
    // length 1, so lengths and areas are kept. Their cross product is (2, -2, 1) / 3, so a loop
    // that is counter-clockwise about kUp is so about kTilted.
    for (Point& p : loop)
        p = {5e7 + (2 * p[0] + p[1]) / 3, -3e7 + (p[0] + 2 * p[1]) / 3, 900 + (2 * p[1] - 2 * p[0]) / 3};
    return loop;
}

double SignedArea(const Point& a, const Point& b, const Point& c) {
    return ((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])) / 2;
}

double ShoelaceArea(const JtLoop& loop) {
    double area = 0;
    // Adds signed triangles from the origin; parts outside the loop cancel. The closing edge comes
    // from the remainder, and an empty loop gives 0 without reaching it.
    for (std::size_t i = 0; i < loop.size(); ++i)
        area += SignedArea({}, loop[i], loop[(i + 1) % loop.size()]);
    return std::abs(area);
}

/// The area of the fans in the x-y plane; every triangle must turn the way of `sign`.
double CoveredArea(const std::vector<JtFan>& fans, const Loops& loops, double sign = 1) {
    double total = 0;
    for (const JtFan& fan : fans) {
        const auto at = [&](std::size_t i) { return loops.at(fan.at(i).loop).at(fan.at(i).point); };
        EXPECT_GE(fan.size(), 3u);
        // Point 0 belongs to each triangle: points 0, 1, 2, 3 stand for (0, 1, 2) and (0, 2, 3).
        // Zero area is allowed, as points in line may share a fan.
        for (std::size_t i = 2; i < fan.size(); ++i) {
            const double area = sign * SignedArea(at(0), at(i - 1), at(i));
            EXPECT_GE(area, 0);
            total += area;
        }
    }
    return total;
}

JtLoop Star(int pointNum) {
    JtLoop star;
    for (int i = 0; i < pointNum; ++i) {
        const double angle = 2 * std::numbers::pi * i / pointNum;
        // With 38 points, the spikes at even points grow from 1000 to 1252 while the dents stay at
        // 600. An even pointNum is needed for them to alternate across the closing edge too.
        const double radius = i % 2 ? 600 : 1000 + 7 * i;
        star.push_back({radius * std::cos(angle), radius * std::sin(angle), 0});
    }
    return star;
}

TEST(PolygonDivision, CoversAConcaveTiltedFaceWithHolesInAnyWinding) {
    const double expected = ShoelaceArea(Star(38)) - 200 * 300 - 150 * 100;
    for (const JtLoop& outline : {Star(38), Reversed(Star(38))}) {
        const Loops flat{outline, Rectangle(-300, -100, -100, 200), Reversed(Rectangle(50, 0, 200, 100))};
        const Loops tilted{Tilted(flat[0]), Tilted(flat[1]), Tilted(flat[2])};
        // Only indices come back, so fans found on the tilted loops can be measured on the flat
        // ones.
        EXPECT_NEAR(CoveredArea(g_DivideToSemiConvexPolygon(kTilted, tilted), flat), expected, 1e-6);
        EXPECT_NEAR(CoveredArea(g_DivideToSemiConvexPolygon(kDown, flat), flat, -1), expected, 1e-6);
    }
}

TEST(PolygonDivision, MakesOneFanOfARectangleEvenWithRepeatedPointsOrNoNormal) {
    // The outline repeats (4, 0) and its first point; the other two loops are empty and a single
    // point, and must add nothing. With the zero normal, the triangles still have to turn as the
    // outline does.
    const Loops loops{{{0, 0, 0}, {4, 0, 0}, {4, 0, 0}, {4, 3, 0}, {0, 3, 0}, {0, 0, 0}}, {}, {{1, 1, 0}}};
    for (const float* normal : {kUp, kZero}) {
        const std::vector<JtFan> fans = g_DivideToSemiConvexPolygon(normal, loops);
        EXPECT_EQ(fans.size(), 1u);
        EXPECT_EQ(CoveredArea(fans, loops), 12);
    }
}

TEST(PolygonDivision, GivesNothingForAFaceWithoutArea) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    for (const Loops& loops : {Loops{}, Loops{JtLoop{}}, Loops{Rectangle(0, 0, 5, 0)}, Loops{Rectangle(0, 0, nan, 1)},
                               Loops{Rectangle(0, 0, 9, 9), Rectangle(1, 1, 2, infinity)}}) {
        EXPECT_TRUE(g_DivideToSemiConvexPolygon(kUp, loops).empty());
        EXPECT_TRUE(g_DivideToSemiConvexPolygon(kZero, loops).empty());
        EXPECT_FALSE(g_IsValidLoops(kUp, loops));
    }
}

// On a small grid, random loops cross, overlap and repeat in every possible way.
TEST(PolygonDivision, StaysInRangeOnAnyLoopsAndIsExactOnValidOnes) {
    std::mt19937 random(1);
    int validNum = 0;
    for (int round = 0; round < 3000; ++round) {
        Loops loops(1 + random() % 2);
        for (JtLoop& loop : loops) {
            loop.resize(random() % 10);
            for (Point& point : loop)
                point = {double(random() % 7), double(random() % 7), 0};
        }
        const double area = CoveredArea(g_DivideToSemiConvexPolygon(kUp, loops), loops);
        if (g_IsValidLoops(kUp, loops)) {
            ++validNum;
            // Whole coordinates give areas in halves, which double holds exactly, so equality is
            // tested without a tolerance.
            ASSERT_EQ(area, ShoelaceArea(loops[0]) - (loops.size() > 1 ? ShoelaceArea(loops[1]) : 0)) << round;
        }
    }
    EXPECT_GT(validNum, 100);
}

TEST(LoopValidation, AcceptsOnlySeparateHolesInsideASimpleOutline) {
    const JtLoop square = Rectangle(0, 0, 10, 10);
    const JtLoop ell{{0, 0, 0}, {5, 0, 0}, {10, 0, 0}, {10, 4, 0}, {4, 4, 0}, {4, 10, 0}, {0, 10, 0}, {0, 0, 0}};
    // In "hole whose edge cuts the notch" the three corners are inside the outline, but the edge
    // from (9, 3) to (3, 9) passes (6, 6), which is outside. In "crossing holes" neither rectangle
    // has a corner in the other. Testing corners alone would accept both.
    const struct {
        const char* name;
        Loops loops;
        bool valid;
    } cases[] = {
        {"two holes in line", {square, Rectangle(1, 1, 4, 4), Reversed(Rectangle(5, 1, 9, 4))}, true},
        {"concave, closed explicitly", {ell, Rectangle(1, 1, 3, 8)}, true},
        {"hole in the notch", {ell, Rectangle(6, 6, 8, 8)}, false},
        {"hole whose edge cuts the notch", {ell, {{1, 1, 0}, {9, 3, 0}, {3, 9, 0}}}, false},
        {"hole touching the outline", {square, {{5, 0, 0}, {6, 2, 0}, {4, 2, 0}}}, false},
        {"hole around the outline", {square, Rectangle(-1, -1, 11, 11)}, false},
        {"crossing holes", {square, Rectangle(1, 4, 9, 6), Rectangle(4, 1, 6, 9)}, false},
        {"hole in a hole", {square, Rectangle(4, 4, 6, 6), Rectangle(2, 2, 8, 8)}, false},
        {"the same hole twice", {square, Rectangle(4, 4, 6, 6), Rectangle(4, 4, 6, 6)}, false},
        {"hole without area", {square, {{1, 1, 0}, {2, 2, 0}, {3, 3, 0}}}, false},
        {"bow tie", {{{0, 0, 0}, {4, 4, 0}, {4, 0, 0}, {0, 3, 0}}}, false},
    };
    for (auto [name, loops, valid] : cases) {
        EXPECT_EQ(g_IsValidLoops(kUp, loops), valid) << name;
        // Near 5e7 neighbouring doubles are about 7e-9 apart, so after tilting, touching or
        // lined-up points are so only to within rounding. Scaling by 100 keeps the real gaps far
        // larger than that.
        std::ranges::transform(loops, loops.begin(), [](JtLoop loop) {
            for (Point& point : loop)
                point = {point[0] * 100, point[1] * 100, 0};
            return Tilted(loop);
        });
        EXPECT_EQ(g_IsValidLoops(kTilted, loops), valid) << name << ", tilted";
    }
}

/// Even-odd.
bool Encloses(const JtLoop& loop, const Point& point) {
    bool inside = false;
    for (std::size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++) {
        const Point& a = loop[j];
        const Point& b = loop[i];
        // Counts edges crossed by a ray towards growing x. An end level with the point counts as
        // below, so a corner where the loop passes through the ray counts once, and a level edge
        // fails the first test before its zero height is divided by.
        if ((a[1] > point[1]) != (b[1] > point[1]) &&
            point[0] < a[0] + (point[1] - a[1]) * (b[0] - a[0]) / (b[1] - a[1]))
            inside = !inside;
    }
    return inside;
}

/// Validity worked out pair by pair, exactly, for loops on a grid of whole numbers.
class BruteForceValidity {
public:
    static bool Of(Loops loops) {
        for (JtLoop& loop : loops) {
            // The loops are a copy, so stripping them leaves the caller's alone. Repeated
            // neighbours and an explicit closing point would make edges of no length, which the
            // neighbour rule in Conflict cannot judge.
            loop.erase(std::ranges::unique(loop).begin(), loop.end());
            while (loop.size() > 1 && loop.front() == loop.back())
                loop.pop_back();
            if (loop.size() < 3)
                return false;
        }
        if (loops.empty())
            return false;
        std::vector<Segment> edges;
        for (std::size_t l = 0; l < loops.size(); ++l) {
            for (std::size_t i = 0; i < loops[l].size(); ++i)
                edges.push_back({loops[l][i], loops[l][(i + 1) % loops[l].size()], l, i, loops[l].size()});
        }
        for (std::size_t a = 0; a < edges.size(); ++a) {
            for (std::size_t b = a + 1; b < edges.size(); ++b) {
                if (Conflict(edges[a], edges[b]))
                    return false;
            }
        }
        // No edges conflict by now, so a loop lies wholly inside or outside another and its first
        // corner speaks for it. A hole must be enclosed by loop 0 and by no other hole. This has
        // to follow the edge check, as Encloses is not dependable for a point on an edge.
        for (std::size_t hole = 1; hole < loops.size(); ++hole) {
            for (std::size_t other = 0; other < loops.size(); ++other) {
                if (other != hole && Encloses(loops[other], loops[hole][0]) != (other == 0))
                    return false;
            }
        }
        return true;
    }

private:
    struct Segment {
        Point from, to;
        std::size_t loop, index, loopSize;
    };

    static double Cross(const Point& a, const Point& b, const Point& c) {
        // Twice the signed area; exact for whole coordinates of this size, so zero truly means in
        // line.
        return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
    }

    static bool OnSegment(const Point& p, const Segment& s) {
        return Cross(s.from, s.to, p) == 0 && std::min(s.from[0], s.to[0]) <= p[0] &&
               p[0] <= std::max(s.from[0], s.to[0]) && std::min(s.from[1], s.to[1]) <= p[1] &&
               p[1] <= std::max(s.from[1], s.to[1]);
    }

    static bool Intersect(const Segment& a, const Segment& b) {
        const double d1 = Cross(a.from, a.to, b.from), d2 = Cross(a.from, a.to, b.to);
        const double d3 = Cross(b.from, b.to, a.from), d4 = Cross(b.from, b.to, a.to);
        // Strictly opposite sides both ways is a proper crossing. In the remaining contacts,
        // touches and overlaps in line, an end of one segment lies on the other.
        if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
            return true;
        return OnSegment(b.from, a) || OnSegment(b.to, a) || OnSegment(a.from, b) || OnSegment(a.to, b);
    }

    /// Neighbours in a loop may share only their common point.
    static bool Conflict(const Segment& a, const Segment& b) {
        // Here b follows a, so a.to equals b.from. Two segments from one point share more only
        // when one folds back over the other, as (0, 0) to (4, 0) to (2, 0) does: b.to is then on
        // a.
        if (a.loop == b.loop && (a.index + 1) % a.loopSize == b.index)
            return OnSegment(a.from, b) || OnSegment(b.to, a);
        if (a.loop == b.loop && (b.index + 1) % b.loopSize == a.index)
            return OnSegment(b.from, a) || OnSegment(a.to, b);
        return Intersect(a, b);
    }
};

// Small grids make every touch, overlap and nesting; larger loops make long sweeps with many edges in flight.
TEST(LoopValidation, AgreesWithAPairByPairCheck) {
    std::mt19937 random(3);
    const struct {
        int grid, maxPoints, maxLoops, rounds;
    } sizes[] = {{4, 6, 3, 20000}, {7, 10, 3, 20000}, {40, 30, 4, 3000}, {1000, 60, 6, 500}};
    for (const auto& [grid, maxPoints, maxLoops, rounds] : sizes) {
        int validNum = 0;
        for (int round = 0; round < rounds; ++round) {
            Loops loops(1 + random() % maxLoops);
            for (JtLoop& loop : loops) {
                loop.resize(random() % (maxPoints + 1));
                for (Point& point : loop)
                    point = {double(random() % grid), double(random() % grid), 0};
            }
            const bool expected = BruteForceValidity::Of(loops);
            validNum += expected;
            ASSERT_EQ(g_IsValidLoops(kUp, loops), expected) << "grid " << grid << ", round " << round;
        }
        // Without a valid face for this size, agreement on refusals alone would pass.
        EXPECT_GT(validNum, 0) << grid;
    }
}

/// Inside the outline and outside the holes.
bool InFace(const Loops& loops, const Point& point) {
    bool inside = false;
    // Each enclosing loop flips the answer: a point in a hole is in the outline too, flips twice
    // and ends up false.
    for (const JtLoop& loop : loops)
        inside = inside != Encloses(loop, point);
    return inside;
}

// Valid faces of every shape that random loops on a grid give, holes and level or upright edges included: the fans
// must cover each exactly once, so their areas add up to the face's and every triangle lies in it.
TEST(PolygonDivision, CoversEveryValidFaceExactlyOnce) {
    std::mt19937 random(9);
    int validNum = 0;
    int withHolesNum = 0;
    for (int round = 0; round < 60000 && withHolesNum < 2000; ++round) {
        const int grid = round % 2 ? 24 : 1000;
        const auto whole = [](double value) { return std::round(value); };
        // An outline about the middle at growing angles, which rounding to the grid may still make cross, and small
        // holes about points near the middle.
        Loops loops(1 + random() % 4);
        const int outlineNum = 3 + random() % (round % 3 ? 8 : 40);
        for (int i = 0; i < outlineNum; ++i) {
            const double angle = 2 * std::numbers::pi * i / outlineNum;
            // Between a half and nearly all of grid / 2, so on the grid of 24 the outline's points
            // are 6 to 12 from the middle before rounding.
            const double reach = grid / 2.0 * (0.5 + (random() % 1000) / 2000.0);
            loops[0].push_back(
                {whole(grid / 2.0 + reach * std::cos(angle)), whole(grid / 2.0 + reach * std::sin(angle)), 0});
        }
        for (std::size_t l = 1; l < loops.size(); ++l) {
            // On the grid of 24 this is 2, so offsets are -1 or 0 and a hole is at most a unit
            // square; on the grid of 1000 it is 100.
            const int spread = std::max(2, grid / 10);
            const double centreX = grid / 4.0 + random() % (grid / 2), centreY = grid / 4.0 + random() % (grid / 2);
            loops[l].resize(3 + random() % 4);
            for (Point& point : loops[l])
                point = {whole(centreX + int(random() % spread) - spread / 2),
                         whole(centreY + int(random() % spread) - spread / 2), 0};
        }
        if (!g_IsValidLoops(kUp, loops))
            continue;
        ++validNum;
        withHolesNum += loops.size() > 1;
        double expected = ShoelaceArea(loops[0]);
        for (std::size_t i = 1; i < loops.size(); ++i)
            expected -= ShoelaceArea(loops[i]);
        const std::vector<JtFan> fans = g_DivideToSemiConvexPolygon(kUp, loops);
        ASSERT_NEAR(CoveredArea(fans, loops), expected, 1e-9 * expected) << round;
        for (const JtFan& fan : fans) {
            const auto at = [&](std::size_t i) { return loops[fan[i].loop][fan[i].point]; };
            for (std::size_t i = 2; i < fan.size(); ++i) {
                const Point a = at(0), b = at(i - 1), c = at(i);
                // The total alone would miss an overlap that makes up for a gap. The centre is
                // strictly inside its triangle, away from edges where Encloses is undecided; a
                // triangle without area has no such point and is skipped.
                const Point centre{(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3, 0};
                ASSERT_TRUE(SignedArea(a, b, c) == 0 || InFace(loops, centre)) << round;
            }
        }
    }
    EXPECT_GE(validNum, 3000);
    EXPECT_GE(withHolesNum, 2000);
}

/// Simple, as its angles only grow; `seed` varies the radii.
JtLoop RandomSimpleLoop(int pointNum, unsigned seed, double radius = 1000) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> spread(0.3, 1);
    JtLoop loop;
    for (int i = 0; i < pointNum; ++i) {
        const double angle = 2 * std::numbers::pi * i / pointNum;
        const double reach = radius * spread(random);
        loop.push_back({reach * std::cos(angle), reach * std::sin(angle), 0});
    }
    return loop;
}

JtLoop RandomPoints(int pointNum, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> spread(-1000, 1000);
    JtLoop loop(pointNum);
    for (Point& point : loop)
        point = {spread(random), spread(random), 0};
    return loop;
}

// Dividing a face whose edges cross works at each crossing, and a large face can cross itself about n * n / 2 times.
TEST(PolygonDivision, DividesALargeFaceOnlyWhenItIsValid) {
    // The outline comes no nearer than about 300 to the middle and the hole's corners are 141
    // away, so they cannot touch.
    const Loops valid{RandomSimpleLoop(3000, 4), Reversed(Rectangle(-100, -100, 100, 100))};
    EXPECT_NEAR(CoveredArea(g_DivideToSemiConvexPolygon(kUp, valid), valid),
                ShoelaceArea(valid[0]) - ShoelaceArea(valid[1]), 1e-6 * ShoelaceArea(valid[0]));

    const Loops crossing{RandomPoints(1500, 5)};
    const Loops holeAcrossTheOutline{RandomSimpleLoop(3000, 6), Rectangle(-100, -100, 2000, 100)};
    for (const Loops& loops : {crossing, holeAcrossTheOutline}) {
        EXPECT_FALSE(g_IsValidLoops(kUp, loops));
        EXPECT_TRUE(g_DivideToSemiConvexPolygon(kUp, loops).empty());
    }
    // A small one is still covered as well as its crossings allow.
    EXPECT_FALSE(g_DivideToSemiConvexPolygon(kUp, {RandomPoints(64, 7)}).empty());
}

TEST(ConvexHull, KeepsOnlyTheCornersCounterClockwiseFromTheFirst) {
    JtLoop grid;
    for (int i = 0; i < 121; ++i)
        grid.push_back({100.0 * (i % 11), 70.0 * (i / 11), 0});
    std::shuffle(grid.begin(), grid.end(), std::mt19937(2));
    // The two repeats are put in after shuffling so that they stay in front: (500, 350) is inside
    // the hull, which makes (1000, 700) the first corner met and the expected start of the result.
    grid.insert(grid.begin(), {{500, 350, 0}, {1000, 700, 0}});

    const JtLoop corners{{1000, 700, 0}, {0, 700, 0}, {0, 0, 0}, {1000, 0, 0}};
    JtLoop hull;
    ASSERT_TRUE(g_ConstructConvexHull(Tilted(grid)[0], kTilted, Tilted(grid), hull));
    // Equality without tolerance: the hull must hand back the input points themselves, not points
    // rebuilt from a projection.
    EXPECT_EQ(hull, Tilted(corners));
    ASSERT_TRUE(g_ConstructConvexHull(grid[0], kDown, grid, hull));
    EXPECT_EQ(hull, (JtLoop{corners[0], corners[3], corners[2], corners[1]}));

    for (const JtLoop& thin : {JtLoop{}, Rectangle(1, 1, 1, 1), JtLoop{{0, 0, 0}, {100, 100, 0}, {700, 700, 0}}})
        EXPECT_FALSE(g_ConstructConvexHull(Tilted(grid)[0], kTilted, Tilted(thin), hull));
}

} // namespace
} // namespace jtns
