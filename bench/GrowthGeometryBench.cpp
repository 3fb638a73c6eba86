/*
 * Generates polygons, point sets and a sphere in memory and runs the polygon, hull, section, plane
 * and octree code on them. Each case gives `ReportGrowth` a function that builds its input for a
 * scale, calls the library and says whether the answer was right. Well-formed outlines must be
 * divided, tessellated or capped, and outlines that cross themselves must be refused, so both
 * paths are timed. The generators use fixed seeds, which gives the repeated runs of a scale the
 * same input.
 */
#include "bench/Ratio.h"
#include "jtns/JtOctree.h"
#include "jtns/JtPolygon.h"
#include "ovbase/primitives/OvmPrimitiveElementPlane.h"
#include "ovbase/primitives/OvmPrimitiveElementSteelCustom.h"
#include "support/PeakMemory.h"
#include "wql/WqmTriangleSet.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <random>

// Geometry that comes from a file, at 1, 2, 4 and 8 times a size, through the operations whose cost depends on its
// shape. The yardstick of each is its own time at 1x, so `ratio` is the growth from 1x to 8x: about 8 where the cost
// is linear, some 9 to 10 for n log n, 64 for the square.
namespace bench {
namespace {

using namespace ovbase;
using jtns::JtLoop;
using Loops = std::vector<JtLoop>;
using std::numbers::pi;

// The outlines are generated in the xy plane, so this is their normal.
constexpr float kUp[3] = {0, 0, 1};
// `ReportGrowth` keeps four times and divides the last by the first, so its array and index 3 must
// change along with this list.
constexpr int kScales[] = {1, 2, 4, 8};

/// Times `work` at each scale, fastest of three, and reports time and peak memory of each. `work` answers whether
/// the library's answer was right; `target` is the ratio 8x / 1x that the operation should stay below.
void ReportGrowth(benchmark::State& state, const std::function<bool(int scale)>& work, double target) {
    double seconds[4] = {};
    for (std::size_t i = 0; i < std::size(kScales); ++i) {
        // Infinity lets the first run win the minimum below.
        seconds[i] = std::numeric_limits<double>::infinity();
        for (int run = 0; run < 3; ++run) {
            bool right = false;
            // `work` builds its input inside the timing, so the cost of generating it is part of
            // the time at every scale.
            const testing_support::Cost cost = testing_support::CostOf([&] { right = work(kScales[i]); });
            if (!right) {
                state.SkipWithError(fmt::format("wrong answer at {}x", kScales[i]).c_str());
                return;
            }
            seconds[i] = std::min(seconds[i], cost.seconds);
            // Only the first run reports memory, because later runs can reuse what it has freed
            // and would show less.
            if (run == 0 && cost.peakBytes)
                state.counters[fmt::format("MiB_{}x", kScales[i])] = static_cast<double>(*cost.peakBytes) / (1 << 20);
        }
        state.counters[fmt::format("ms_{}x", kScales[i])] = seconds[i] * 1000;
    }
    // With 10 ms at 1x and 100 ms at 8x the ratio is 10, below the usual target of 12; quadratic
    // growth would give 64.
    ReportRatio(state, seconds[3], seconds[0], target);
}

/// Simple: its angles only grow.
JtLoop RoundLoop(int pointNum, unsigned seed, double radius = 1000) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> spread(0.3, 1);
    JtLoop loop;
    for (int i = 0; i < pointNum; ++i) {
        const double angle = 2 * pi * i / pointNum;
        // The distance from the centre varies between 0.3 and 1 times the radius, which makes the
        // outline jagged. The closing edge from the last point to the first is implied.
        const double reach = radius * spread(random);
        loop.push_back({reach * std::cos(angle), reach * std::sin(angle), 0});
    }
    return loop;
}

/// Simple, with pointNum / 4 long teeth side by side, so that a sweep across it meets them all at once.
JtLoop CombLoop(int pointNum) {
    // For pointNum = 8 there are two teeth: (-10, 0), (0, 0.5), (1000, 0.5), (1000, 1.5), (0,
    // 1.5), (0, 2.5), (1000, 2.5), (1000, 3.5), (-10, 4). That is 4 * teeth + 1 = 9 points,
    // counter-clockwise.
    JtLoop loop{{-10, 0, 0}};
    const int teeth = pointNum / 4;
    for (int i = 0; i < teeth; ++i) {
        for (const auto& [x, y] : {std::pair{0.0, 2 * i + 0.5}, {1000.0, 2 * i + 0.5}, {1000.0, 2 * i + 1.5}})
            loop.push_back({x, y, 0});
        // The last tooth has no point back at x = 0: its outline runs straight to the closing
        // corner at x = -10.
        if (i + 1 < teeth)
            loop.push_back({0, 2 * i + 1.5, 0});
    }
    loop.push_back({-10, 2.0 * teeth, 0});
    return loop;
}

/// A square with pointNum / 4 small square holes on a grid.
Loops Perforated(int pointNum) {
    // Rounded down to a whole grid: 2,000 points give 500 holes, a side of 22 and so 484 holes.
    // `pointNum` must be at least 4, or the side becomes zero.
    const int side = static_cast<int>(std::sqrt(pointNum / 4));
    Loops loops{{{0, 0, 0}, {1000, 0, 0}, {1000, 1000, 0}, {0, 1000, 0}}};
    // Leaves a margin of 1 at the border. Holes are half a pitch wide, so they touch neither one
    // another nor the outer square.
    const double pitch = 998.0 / side;
    for (int i = 0; i < side; ++i) {
        for (int j = 0; j < side; ++j) {
            const double x = 1 + i * pitch;
            const double y = 1 + j * pitch;
            const double size = pitch / 2;
            // Clockwise, opposite to the outer square.
            loops.push_back({{x, y, 0}, {x, y + size, 0}, {x + size, y + size, 0}, {x + size, y, 0}});
        }
    }
    return loops;
}

// Joined in random order, these points form an outline that crosses itself, which the validity
// cases need. The hull case uses them merely as a cloud of points.
JtLoop Scattered(int pointNum, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> spread(-1000, 1000);
    JtLoop loop(pointNum);
    for (auto& point : loop)
        point = {spread(random), spread(random), 0};
    return loop;
}

// Splits each fan into triangles around its first point, so a fan of 5 points gives 3. The areas
// are signed: a triangle turned the wrong way is subtracted and shows up as missing area.
double CoveredArea(const std::vector<jtns::JtFan>& fans, const Loops& loops) {
    double area = 0;
    for (const jtns::JtFan& fan : fans) {
        // A fan stores no coordinates, only the number of a loop and of a point in it, so it must
        // be read against the same loops that were divided.
        const auto at = [&](std::size_t i) { return loops[fan[i].loop][fan[i].point]; };
        for (std::size_t i = 2; i < fan.size(); ++i) {
            const auto a = at(0), b = at(i - 1), c = at(i);
            area += ((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])) / 2;
        }
    }
    return area;
}

// The shoelace sum, positive for a counter-clockwise loop. The remainder joins the last point to
// the first: the unit square gives 0 + 0.5 + 0.5 + 0 = 1.
double LoopArea(const JtLoop& loop) {
    double area = 0;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const auto& a = loop[i];
        const auto& b = loop[(i + 1) % loop.size()];
        area += (a[0] * b[1] - a[1] * b[0]) / 2;
    }
    return area;
}

// The first loop is the outer one and must exist; the others are holes. Absolute values make the
// direction of the loops irrelevant. `Perforated(16)` has four holes of 249.5 by 249.5, so its
// area is 1,000,000 - 249,001 = 750,999.
double FaceArea(const Loops& loops) {
    double area = std::abs(LoopArea(loops[0]));
    for (std::size_t i = 1; i < loops.size(); ++i)
        area -= std::abs(LoopArea(loops[i]));
    return area;
}

// The tolerance is relative to `b`, so the expected value goes second: for an area of 1,000,000 it
// is 1.
bool IsNear(double a, double b) {
    return std::abs(a - b) <= 1e-6 * std::abs(b);
}

void Validation(benchmark::State& state) {
    ReportGrowth(
        state,
        [](int scale) {
            const int n = 4'000 * scale;
            // The scattered outline must be rejected, so a check that accepted everything would
            // fail here.
            return jtns::g_IsValidLoops(kUp, {CombLoop(n)}) && jtns::g_IsValidLoops(kUp, Perforated(n)) &&
                   !jtns::g_IsValidLoops(kUp, {Scattered(n, 1)});
        },
        12);
}

/// The fans of a valid face must cover its area.
void ReportDivision(benchmark::State& state, Loops (*face)(int scale)) {
    ReportGrowth(
        state,
        [face](int scale) {
            const Loops loops = face(scale);
            // A division that returned no fans would cover an area of 0 and fail, since the faces
            // used here have a positive area.
            return IsNear(CoveredArea(jtns::g_DivideToSemiConvexPolygon(kUp, loops), loops), FaceArea(loops));
        },
        12);
}

void DivisionRound(benchmark::State& state) {
    ReportDivision(state, [](int scale) { return Loops{RoundLoop(8'000 * scale, 2)}; });
}

void DivisionComb(benchmark::State& state) {
    ReportDivision(state, [](int scale) { return Loops{CombLoop(2'000 * scale)}; });
}

void DivisionHoles(benchmark::State& state) {
    ReportDivision(state, [](int scale) { return Perforated(2'000 * scale); });
}

void DivisionCrossing(benchmark::State& state) {
    // No fans is the right answer for an outline that crosses itself; the case measures how long
    // it takes to find that out.
    ReportGrowth(
        state, [](int scale) { return jtns::g_DivideToSemiConvexPolygon(kUp, {Scattered(1'000 * scale, 3)}).empty(); },
        12);
}

void Hull(benchmark::State& state) {
    ReportGrowth(
        state,
        [](int scale) {
            const JtLoop points = Scattered(200'000 * scale, 4);
            JtLoop hull;
            // Only asks for success and a hull of at least three points; which points lie on it is
            // not compared.
            return jtns::g_ConstructConvexHull(points[0], kUp, points, hull) && hull.size() >= 3;
        },
        12);
}

// Drops z and narrows the coordinates to `float`. The result holds a single loop, with no holes.
OvmPrimitiveElementSteelData::UVLoops Section(const JtLoop& loop) {
    OvmPrimitiveElementSteelData::UVLoop section;
    for (const auto& point : loop)
        section.emplace_back(static_cast<float>(point[0]), static_cast<float>(point[1]));
    return {section};
}

/// The first draw of a custom section: its side walls and, where it can be divided, its caps.
bool DrawSection(const OvmPrimitiveElementSteelData::UVLoops& loops, bool caps) {
    // A new object for each call, so nothing computed for an earlier section can be reused.
    OvmPrimitiveElementSteelCustomData section;
    section.SetDirU(OvbVector3(1, 0, 0));
    section.SetDirV(OvbVector3(0, 1, 0));
    section.SetUVLoop(loops);
    // The number of points tells whether caps were made: more than the outline has means yes, and
    // the answer must match `caps`.
    return (section.GetPointArray().size() > loops[0].size()) == caps;
}

void SectionDraw(benchmark::State& state) {
    ReportGrowth(
        state,
        [](int scale) {
            const int n = 1'000 * scale;
            return DrawSection(Section(RoundLoop(n, 5)), true) && DrawSection(Section(CombLoop(n)), true);
        },
        12);
}

void CrossingSectionDraw(benchmark::State& state) {
    // The scattered outline cannot be divided, so its section is expected to come out without
    // caps.
    ReportGrowth(
        state, [](int scale) { return DrawSection(Section(Scattered(1'000 * scale, 6)), false); }, 12);
}

OvmPrimitiveElementPlaneData MakePlane(const Loops& loops) {
    OvmPrimitiveElementPlaneData plane;
    OvmPrimitiveElementPlaneData::LoopArray points;
    for (const JtLoop& loop : loops) {
        auto& target = points.emplace_back();
        // Moves the outline millions of units from the origin. The shape stays the same, but the
        // plane code has to work with large coordinates.
        for (const auto& [x, y, z] : loop)
            target.emplace_back(x + 3e6, y - 5e6, z + 100);
    }
    plane.SetAllPointArrayWithNoConnectionEdge(points);
    plane.SetNormal(OvbVector3(0, 0, 1));
    return plane;
}

void PlaneTessellation(benchmark::State& state) {
    ReportGrowth(
        state,
        [](int scale) {
            const OvmPrimitiveElementPlaneData round = MakePlane({RoundLoop(8'000 * scale, 7)});
            // Called on a const plane; the getter on the next line then reads what it computed.
            round.RecalcDrawPointArray(false, true);
            return !round.GetDrawPointArray().empty();
        },
        12);
}

void CrossingPlaneTessellation(benchmark::State& state) {
    ReportGrowth(
        state,
        [](int scale) {
            const OvmPrimitiveElementPlaneData crossing = MakePlane({Scattered(1'000 * scale, 8)});
            crossing.RecalcDrawPointArray(false, true);
            // An outline that crosses itself gets no filled area, yet its profile must still be
            // there as one loop.
            return crossing.GetDrawPointArray().empty() && crossing.GetDrawProfilePointArrayFree().size() == 1;
        },
        12);
}

/// The texture layout of a plane turns a rectangle through every edge of the outline's hull.
void PlaneTextureLayout(benchmark::State& state) {
    ReportGrowth(
        state,
        [](int scale) {
            JtLoop circle;
            const int n = 2'000 * scale;
            // The points of a circle are all corners of its hull, which gives the layout as many
            // edges to try as the outline has, and lets the check below expect a hull of exactly
            // that size.
            for (int i = 0; i < n; ++i)
                circle.push_back({1000 * std::cos(2 * pi * i / n), 1000 * std::sin(2 * pi * i / n), 0});
            OvmPrimitiveElementPlaneData plane = MakePlane({circle});
            plane.UpdateTextureManageInfo();
            return plane.IsValidTextureManageInfo() && plane.GetConvexHullArray().size() == circle.size();
        },
        12);
}

/// A closed sphere of about `triangleNum` triangles.
wql::WqmTriangleSet Sphere(int triangleNum) {
    // Solves 2 * rings * rings = triangleNum: for 20,000 that is 100 rings and 100 segments, hence
    // 9,902 points and 19,800 triangles. At least 4 rings keep a small request a solid.
    const int rings = std::max(4, static_cast<int>(std::sqrt(triangleNum / 2.0)));
    const int segments = rings;
    wql::WqmGpMultiTriangleCreator creator;
    const int pointNum = (rings - 1) * segments + 2;
    // The sizes must match what is filled in below: a segment has one triangle at each pole and
    // two for each of the rings - 2 bands between, so 2 * (rings - 1).
    creator.SetSize(pointNum, 2 * segments * (rings - 1));
    // The poles take the first and the last index; the rings between them start at index 1.
    creator.SetPoint(0, 0, 0, 1000);
    creator.SetPoint(pointNum - 1, 0, 0, -1000);
    for (int r = 1; r < rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            const double polar = pi * r / rings, around = 2 * pi * s / segments;
            creator.SetPoint(1 + (r - 1) * segments + s, 1000 * std::sin(polar) * std::cos(around),
                             1000 * std::sin(polar) * std::sin(around), 1000 * std::cos(polar));
        }
    }
    // The remainder wraps the last segment round to the first, so the seam shares its points: with
    // 100 segments at(1, 100) is at(1, 0), index 1. Duplicate points there would leave the surface
    // open.
    const auto at = [segments](int r, int s) { return 1 + (r - 1) * segments + s % segments; };
    int triangle = 0;
    for (int s = 0; s < segments; ++s) {
        // The corners run counter-clockwise seen from outside. At the other pole, s + 1 comes
        // before s to keep that direction.
        creator.SetTriangle(triangle++, 0, at(1, s), at(1, s + 1));
        creator.SetTriangle(triangle++, pointNum - 1, at(rings - 1, s + 1), at(rings - 1, s));
        for (int r = 1; r + 1 < rings; ++r) {
            creator.SetTriangle(triangle++, at(r, s), at(r + 1, s), at(r + 1, s + 1));
            creator.SetTriangle(triangle++, at(r, s), at(r + 1, s + 1), at(r, s + 1));
        }
    }
    wql::WqmTriangleSet mesh;
    creator.Create(mesh);
    return mesh;
}

/// The solid of a reference model's mesh, as collision and inclusion tests build it: the same sphere, finer.
void Octree(benchmark::State& state) {
    ReportGrowth(
        state,
        [](int scale) {
            const wql::WqmTriangleSet mesh = Sphere(20'000 * scale);
            // The tree is built on a pointer to `mesh`, which is declared first and so outlives
            // it.
            jtns::JtOctree tree{jtns::JtwMultiTriangle(&mesh)};
            // The limit is set before building, and the node types are classified only once the
            // nodes exist.
            tree.SetLevelLimit(8);
            if (!tree.BuildOctree(0) || !tree.ClassifyNodeType())
                return false;
            tree.ReduceNodesForInterferenceTest();
            // Tested after the reduction, so that must have kept the types right: the centre may
            // not be outside, while x = 1500, beyond the radius of 1000, must be.
            return tree.GetNodeFromCoord({0, 0, 0}, jtns::JtOctree::kMaxLevel)->GetType() != jtns::JT_OCTREE_OUTSIDE &&
                   tree.GetNodeFromCoord({1500, 0, 0}, jtns::JtOctree::kMaxLevel)->GetType() == jtns::JT_OCTREE_OUTSIDE;
        },
        12);
}

// As a constant at namespace scope this registers the cases during static initialisation, in the
// order written, as long as each call yields true.
const bool kRegistered =
    Register("GrowthGeometry/LoopValidation", Validation) && Register("GrowthGeometry/DivisionRound", DivisionRound) &&
    Register("GrowthGeometry/DivisionComb", DivisionComb) && Register("GrowthGeometry/DivisionHoles", DivisionHoles) &&
    Register("GrowthGeometry/DivisionCrossing", DivisionCrossing) && Register("GrowthGeometry/ConvexHull", Hull) &&
    Register("GrowthGeometry/SectionFirstDraw", SectionDraw) &&
    Register("GrowthGeometry/CrossingSectionFirstDraw", CrossingSectionDraw) &&
    Register("GrowthGeometry/PlaneTessellation", PlaneTessellation) &&
    Register("GrowthGeometry/CrossingPlaneTessellation", CrossingPlaneTessellation) &&
    Register("GrowthGeometry/PlaneTextureLayout", PlaneTextureLayout) && Register("GrowthGeometry/Octree", Octree);

} // namespace
} // namespace bench
