/*
 * Compares steel sections with areas worked out independently, from the flat outline through its
 * division into triangle fans to the extruded solid, its volume and its weight. The signed area
 * function ties these stages together: outline and fans must give the same sum, and holes subtract
 * by their direction. Further tests cover flange taper, cardinal points, and custom sections whose
 * loops come from the caller. The custom tests also pin down which setters leave the stored solid
 * as it was and which make it be built again.
 */
#include "PrimitiveFixture.h"
#include "ovbase/primitives/OvmPrimitiveElementSteelCustom.h"
#include "ovbase/primitives/OvmPrimitiveElementSteelSections.h"
#include "support/LogCapture.h"

#include <cmath>
#include <numbers>
#include <random>
#include <tuple>

namespace ovbase {
namespace {

using Steel = OvmPrimitiveElementSteelData;

// Sums the signed area of the loops: counterclockwise loops add and clockwise ones subtract. It
// serves for triangle fans too, because a fan's points in order go round the area it covers.
double ShoelaceArea(const Steel::UVLoops& loops) {
    double area = 0;
    for (const Steel::UVLoop& loop : loops) {
        for (std::size_t i = 0; i < loop.size(); ++i) {
            // The modulo joins the last point to the first, so loops need not repeat their first
            // point.
            const Steel::UVPoint& next = loop[(i + 1) % loop.size()];
            area += (double(loop[i].first) * next.second - double(next.first) * loop[i].second) / 2;
        }
    }
    return area;
}

// The outline runs counterclockwise (10 * 10 = 100) and the hole clockwise (-4 * 4 = -16), so
// together they give 84.
const Steel::UVLoop kOutline = {{-5, -5}, {5, -5}, {5, 5}, {-5, 5}};
const Steel::UVLoop kHole = {{-2, -2}, {-2, 2}, {2, 2}, {2, -2}};

using SteelTest = PrimitiveFixture;

TEST_F(SteelTest, OutlineFansAndSolidAgreeWithTheArea) {
    // The areas are plain sums of rectangles. The H row, for instance, is what flanges of 9 and a
    // web of 6 give: 2 * 150 * 9 + (194 - 2 * 9) * 6 = 3756.
    const struct {
        Steel::ElementType type;
        double area;
        float width, height, minWidth, minHeight;
    } cases[] = {
        {PRIMITIVE_STEEL_CUSTOM, 84, 10, 10, 0, 0},      {PRIMITIVE_STEEL_H, 3756, 150, 194, 18, 27},
        {PRIMITIVE_STEEL_I, 6312, 150, 200, 27, 48},     {PRIMITIVE_STEEL_T, 3480, 200, 147, 24, 36},
        {PRIMITIVE_STEEL_ANGLE, 3456, 150, 150, 36, 36}, {PRIMITIVE_STEEL_CHANNEL, 5112, 150, 150, 36, 36},
        {PRIMITIVE_STEEL_FLAT, 5000, 200, 25, 1, 1},     {PRIMITIVE_STEEL_SQUARE_PIPE, 1719, 75, 125, 13.5F, 13.5F},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto& member = Add<OvmPrimitiveElementSteel>(c.type);
        // The custom section alone needs loops from outside; the other types are tested with the
        // dimensions they start with. Its width and height of 10 follow from the outline.
        if (auto* custom = dynamic_cast<OvmPrimitiveElementSteelCustom*>(&member))
            custom->SetUVLoop({kOutline, kHole});
        member.SetRefPoint(kStart);
        member.SetDirU(kX);
        member.SetDirV(kY);
        const Steel& data = member.GetOvmPrimitiveElementData();
        EXPECT_EQ(std::tuple(data.GetSectionWidth(), data.GetSectionHeight(), data.GetSectionMinWidth(),
                             data.GetSectionMinHeight()),
                  std::tuple(c.width, c.height, c.minWidth, c.minHeight));

        Steel::UVLoops loops;
        member.GetUVLoop(loops);
        EXPECT_NEAR(ShoelaceArea(loops), c.area, 0.01);
        data.GetUVTriangleFan(loops);
        EXPECT_NEAR(ShoelaceArea(loops), c.area, 0.01);
        // 7.85e-3 is the usual density of steel applied to one unit of area over a length of 1000,
        // so the H section weighs 3756 * 7.85e-3 = 29.48.
        EXPECT_NEAR(data.GetWeight(), c.area * 7.85e-3, 1e-9);

        const Mesh mesh(Mesh::Fans, data.GetPointArray(), data.GetNormalArray());
        mesh.ExpectSound(data);
        // Compared as a ratio, since the mesh volume is summed from rounded points and the
        // sections differ greatly in size.
        EXPECT_NEAR(mesh.Volume() / data.GetVolume(), 1, 1e-4);
    }
}

TEST_F(SteelTest, FlangesTaperAboutTheirNominalThickness) {
    // Takes points 2 and 3 as the tip and root of the lower flange's inner face. The slope must
    // match the angle, and the middle of the face must lie at the nominal thickness: with height
    // 200 and thickness 16 that is -100 + 16 = -84. At 5 degrees the face rises by about 0.0875
    // per unit towards the root.
    const auto expectTaper = [](const Steel::UVLoop& outline, double degrees) {
        const auto [tipU, tipV] = outline[2];
        const auto [rootU, rootV] = outline[3];
        EXPECT_NEAR((rootV - tipV) / (tipU - rootU), std::tan(degrees * std::numbers::pi / 180), 1e-6);
        EXPECT_NEAR((rootV + tipV) / 2, -100 + 16, 1e-4);
    };
    Steel::UVLoops loops;
    OvmPrimitiveElementSteelChannelData::GetStaticUVLoop(200, 80, 9, 16, loops);
    expectTaper(loops.at(0), 5);
    OvmPrimitiveElementSteelISectionData::GetStaticUVLoop(200, 80, 9, 16, loops);
    expectTaper(loops.at(0), 8);
    OvmPrimitiveElementSteelHSectionData::GetStaticUVLoop(200, 80, 9, 16, loops);
    expectTaper(loops.at(0), 0);
}

TEST_F(SteelTest, CardinalPointsTurnWithTheTSection) {
    auto& h = Add<OvmPrimitiveElementSteel>(PRIMITIVE_STEEL_H).ModifyOvmPrimitiveElementData();
    auto& t = Add<OvmPrimitiveElementSteel>(PRIMITIVE_STEEL_T).ModifyOvmPrimitiveElementData();
    // Rows hold the type and the expected signs of u and v. Type 5 is the centre, and 0, 11 and -3
    // must end up at the centre as well.
    const int cases[][3] = {{1, -1, -1}, {2, 0, -1}, {6, 1, 0},  {7, -1, 1},
                            {5, 0, 0},   {0, 0, 0},  {11, 0, 0}, {-3, 0, 0}};
    for (const auto& [type, u, v] : cases) {
        h.SetCardinalPointType(static_cast<Steel::CardinalPointType>(type));
        // Passes on the value h reports after its own setter, so t receives what h made of an odd
        // type.
        t.SetCardinalPointType(h.GetCardinalPointType());
        EXPECT_EQ(h.GetCardinalPointUV(), Steel::UVPoint(75.0 * u, 97.0 * v)) << type;
        // The T section's point has both signs reversed. Type 1 lies at (-75, -97) on the H but at
        // (100, 73.5) on the T, half of 200 and 147.
        EXPECT_EQ(t.GetCardinalPointUV(), Steel::UVPoint(-100.0 * u, -73.5 * v)) << type;
    }
}

TEST_F(SteelTest, CustomSectionFollowsItsLoopsButKeepsItsSolidUntilInvalidated) {
    OvmPrimitiveElementSteelCustomData custom;
    custom.SetDirU(kX);
    custom.SetDirV(kY);
    EXPECT_EQ(custom.GetSectionArea(), 200 * 150);
    custom.SetSectionWidth(300);
    EXPECT_EQ(custom.GetSectionArea(), 300 * 150);
    // With the hole reversed both loops run counterclockwise, so the area becomes 100 + 16 = 116:
    // the direction decides, not the nesting.
    custom.SetUVLoop({kOutline, {kHole.rbegin(), kHole.rend()}});
    EXPECT_EQ(custom.GetSectionArea(), 116);
    // Setting a dimension replaces the loops by a rectangle. It keeps the width of 10 that came
    // from the loops and takes the new height of 20.
    custom.SetSectionHeight(20);
    EXPECT_EQ(custom.GetVolume(), 10 * 20 * 1000);

    const OvmPrimitiveElementSteelCustomData withoutLoops;
    EXPECT_EQ(withoutLoops.GetPointArray().size(), 4U);

    const OvmDrawArrayList before = custom.GetPointArray();
    // A new length alone does not drop the stored solid. Changing the vertex normal setting does,
    // and the mesh then shows the length of 500.
    custom.SetLength(500);
    EXPECT_EQ(custom.GetPointArray(), before);
    custom.SetValidVertexNormal(false);
    EXPECT_NEAR(Mesh(Mesh::Fans, custom.GetPointArray(), custom.GetNormalArray()).Volume(), 10 * 20 * 500, 2);
}

// A host may give any outline: one of more points than a file may hold, or one that crosses itself, has no caps and
// says so once; one that is set again is worked out again.
TEST_F(SteelTest, ACustomSectionThatCannotBeDividedHasNoCapsAndSaysSoOnce) {
    // Makes a regular polygon of radius 500, which can be divided whatever its number of points.
    const auto round = [](std::size_t pointNum) {
        Steel::UVLoop outline;
        for (std::size_t i = 0; i < pointNum; ++i) {
            const double angle = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(pointNum);
            outline.emplace_back(static_cast<float>(500 * std::cos(angle)), static_cast<float>(500 * std::sin(angle)));
        }
        return outline;
    };
    constexpr std::size_t kBound = OvmPrimitiveElementSteelCustomData::kMaxPointNum;
    std::mt19937 random(11);
    std::uniform_real_distribution<float> spread(-500, 500);
    // With 400 random points the outline is bound to cross itself, and the fixed seed keeps it the
    // same on each run.
    Steel::UVLoop crossing(400);
    for (auto& [u, v] : crossing)
        u = spread(random), v = spread(random);
    const struct {
        const char* name;
        Steel::UVLoop outline;
        const char* logged;
    } cases[] = {
        {"at the bound", round(kBound), nullptr},
        {"over the bound", round(kBound + 1), "more than 8192"},
        {"crossing", crossing, "crosses or touches itself"},
    };
    for (const auto& [name, outline, logged] : cases) {
        OvmPrimitiveElementSteelCustomData custom;
        const testing_support::LogCapture log;
        custom.SetUVLoop({outline});
        Steel::UVLoops fans;
        custom.GetUVTriangleFan(fans);
        EXPECT_EQ(fans.empty(), logged != nullptr) << name;
        // When no message is expected, the search is for the general words, so that any complaint
        // about a custom section fails the case.
        EXPECT_EQ(log.Contains(logged ? logged : "custom section"), logged != nullptr) << name;
        // The second call must not repeat the work and its message, so the count stays at one.
        custom.GetUVTriangleFan(fans);
        EXPECT_EQ(log.Messages().size(), logged ? 1u : 0u) << name;
        // The cache of fans stays as it was until it is invalidated, unless it had none.
        if (logged) {
            custom.SetUVLoop({kOutline});
            custom.GetUVTriangleFan(fans);
            EXPECT_NEAR(ShoelaceArea(fans), 100, 1e-3) << name;
        }
    }
}

} // namespace
} // namespace ovbase
