/*
 * Draws points under each colouring rule and compares the pixel shown with a colour computed here
 * independently. The rules in the table run twice, through the programs and by the walk, and the
 * count of points drawn by buffer tells which path was taken. A scene is built, its cloud added,
 * the rule set, and then the frame drawn; the rules rely on that order. Further tests call the
 * colouring object without any view, to reach limits, refused indexes and empty ranges that a
 * picture would not show.
 */
#include "CloudScene.h"

#include "ovbase/draw/pointcloud/OvvPointColorOverrideMethod.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>

#include <cmath>
#include <functional>
#include <limits>

namespace pointcloud_test {
namespace {

using Colouring = OvvPointColorOverrideMethod;
using Rgb = std::array<int, 3>;

// Own colours that RGB565 keeps: red and blue 8k + 4, green 4k + 2.
constexpr wql::Rgba kOwn = {124, 130, 60, 255};
constexpr std::uint16_t kIntensity = 32768;
constexpr double kPointZ = 250; // of the drawn point, in the world

/// The ramp of the colouring rules from green (0) to yellow (300), in closed form.
Rgb Hue(double h) {
    // One channel over the hue circle: it rises from 0 to 60, stays at 255 up to 180 and falls to
    // 0 at 240. One subtraction of 360 is enough, as h is at most 300 and h + 240 at most 540.
    // Hue(210) takes f(90), f(330) and f(210), which gives {255, 0, 127}.
    const auto f = [](double t) {
        if (t > 360)
            t -= 360;
        return t < 60 ? int(std::floor(4.25 * t)) : t < 180 ? 255 : t < 240 ? int(std::floor(4.25 * (240 - t))) : 0;
    };
    return {f(h + 240), f(h + 120), f(h)};
}

int Contrast7(int level) {
    // A logistic curve centred on level 127, truncated to an integer: level 0 gives 255 / (e^2.49
    // + 1) = 19 and level 255 gives 235, the values that GetContrastValue must return for
    // coefficient 7 further down.
    return int(255 / (std::exp(-(level - 127) * 5.0 / 255) + 1));
}

Rgb Average(Rgb a, Rgb b) {
    return {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
}

struct Rule {
    const char* name;
    // Runs once the cloud is in the project, as some rules change the cloud or its layer.
    std::function<void(Colouring&, OvmFiles&, OvvDrawMethodManager&)> set;
    Rgb expected;
    bool withColours = true;
};

const Rgb kOwnRgb = {kOwn[0], kOwn[1], kOwn[2]};
// The product fits an int and divides to 127, the centre of the curve, where 255 / 2 truncates to
// 127 again.
const int kGreyOfIntensity = Contrast7(255 * kIntensity / 65535);

const Rule kRules[] = {
    {"cloud without colours", [](Colouring&, OvmFiles&, OvvDrawMethodManager&) {}, {64, 64, 64}, false},
    {"own colour", [](Colouring&, OvmFiles&, OvvDrawMethodManager&) {}, kOwnRgb},
    {"one colour",
     [](Colouring& c, OvmFiles&, OvvDrawMethodManager&) {
         const unsigned char yellow[4] = {255, 255, 0, 255};
         c.SetColorOne(yellow);
         c.SetUseColorOne(true);
     },
     {255, 255, 0}},
    {"select box around the point",
     [](Colouring& c, OvmFiles&, OvvDrawMethodManager&) {
         // The point is at z = 0 in its cloud and enters this box only once the matrix lifts it to
         // 250, so boxes are tested in world space.
         c.SetSelectBox(1, {{-10, -10, 200}, {10, 10, 300}}, {}, {});
         c.SetUseColorInSelectBox(1, true);
     },
     {255, 140, 0}},
    {"select box beside the point",
     [](Colouring& c, OvmFiles&, OvvDrawMethodManager&) {
         c.SetSelectBox(0, {{50, 50, 200}, {60, 60, 300}}, {}, {});
         c.SetUseColorInSelectBox(0, true);
     },
     kOwnRgb},
    {"intensity grey",
     [](Colouring& c, OvmFiles&, OvvDrawMethodManager&) {
         c.SetUseColorByOriginal(false);
         c.SetUseColorByIntensity(true);
     },
     {kGreyOfIntensity, kGreyOfIntensity, kGreyOfIntensity}},
    {"intensity grey and own colour",
     [](Colouring& c, OvmFiles&, OvvDrawMethodManager&) { c.SetUseColorByIntensity(true); },
     Average(kOwnRgb, {kGreyOfIntensity, kGreyOfIntensity, kGreyOfIntensity})},
    {"height grey",
     [](Colouring& c, OvmFiles&, OvvDrawMethodManager&) {
         c.SetUseColorByOriginal(false);
         c.SetUseColorByHeight(true);
         c.SetUseColorHeightRepeatType(Colouring::kNoRepeat);
     },
     {63, 63, 63}},
    {"height hue repeating",
     [](Colouring& c, OvmFiles&, OvvDrawMethodManager&) {
         c.SetUseColorByOriginal(false);
         c.SetUseColorByHeight(true);
         c.SetUseColorHeightColors(Colouring::kHue);
         // The point is (250 + 100) / 500 = 0.7 of the way up the range, which maps to hue 210.
         c.SetUseColorHeightTop(400);
         c.SetUseColorHeightBottom(-100);
     },
     Hue(300.0 * (kPointZ + 100) / 500)},
    {"height out of range, nothing else",
     [](Colouring& c, OvmFiles&, OvvDrawMethodManager&) {
         c.SetUseColorByOriginal(false);
         c.SetUseColorByHeight(true);
         c.SetUseColorHeightRepeatType(Colouring::kInRangeOnly);
         c.SetUseColorHeightTop(100);
     },
     {255, 255, 255}},
    {"each cloud's colour pair",
     [](Colouring& c, OvmFiles& project, OvvDrawMethodManager&) {
         // The expected colour is this one scaled by the point's brightness, (124 + 130 + 60) /
         // 765: 200 becomes 82, 100 becomes 41 and 50 becomes 20.
         const unsigned char high[4] = {200, 100, 50, 255};
         project.GetPointCloudArray()[0]->SetPointCloudColorH(high);
         c.SetUseColorByEachPointCloud(true);
     },
     {200 * (124 + 130 + 60) / 765, 100 * (124 + 130 + 60) / 765, 50 * (124 + 130 + 60) / 765}},
    {"layer colour",
     [](Colouring&, OvmFiles& project, OvvDrawMethodManager&) {
         const unsigned char green[4] = {0, 200, 0, 255};
         project.ChangePointCloudLayerColorHRGBA(3, green);
     },
     {0, 200, 0}},
    {"clip-plane colour",
     [](Colouring& c, OvmFiles&, OvvDrawMethodManager& manager) {
         OvvClipPlanes planes;
         planes.SetEnabledPlane(0, true);
         planes.SetPlane(0, 0, 0, 1, 0); // keeps z >= 0
         // The planes go to the manager and to the colouring separately, and the point at z = 250
         // is on the kept side.
         manager.SetClipPlanes(0, planes);
         c.SetClipPlanes(planes);
         const unsigned char cyan[4] = {0, 255, 255, 255};
         c.SetColorInClipPlanes(cyan);
         c.SetUseColorInClipPlanes(true);
     },
     {0, 255, 255}},
};

class ColouringRules : public testing::TestWithParam<std::tuple<Rule, bool>> {};

TEST_P(ColouringRules, ThePointTakesTheColourOfTheClosedForm) {
    const auto& [rule, programs] = GetParam();
    CloudScene scene;
    scene.view->SetEnabledPointCloudSimpleDraw(programs);
    TestCloud cloud{.positions = {{0, 0, 0}}, .intensities = {kIntensity}, .layers = {3}};
    if (rule.withColours)
        cloud.colors = {kOwn};
    scene.Add(cloud, OvbMatrix4().Translate({0, 0, kPointZ}));
    rule.set(scene.Colouring(), *scene.project, scene.view.GetManager());

    const Frame frame = scene.Settled();
    const ScreenPoint pixel = scene.view.PixelOf({0, 0, kPointZ});
    const Rgba shown = frame.Color(pixel.x, pixel.y);
    const Rgba expected{static_cast<std::uint8_t>(rule.expected[0]), static_cast<std::uint8_t>(rule.expected[1]),
                        static_cast<std::uint8_t>(rule.expected[2])};
    EXPECT_TRUE(shown.IsNear(expected, 3)) << rule.name << ": " << shown << " in place of " << expected;
    // Without this, a silent fall back to the other path would pass, since both must give the same
    // colour.
    EXPECT_EQ(scene.view->GetViewStatus(0).GetNumDrawnPointByBuffer() > 0, programs) << rule.name;
}

INSTANTIATE_TEST_SUITE_P(, ColouringRules, testing::Combine(testing::ValuesIn(kRules), testing::Bool()),
                         [](const auto& param) {
                             // GoogleTest accepts only letters, digits and underscores here, and
                             // refuses duplicates, so rule names must still differ once their
                             // spaces, commas and apostrophes have become underscores.
                             std::string name = std::get<0>(param.param).name;
                             std::ranges::replace_if(
                                 name, [](char c) { return !std::isalnum(c); }, '_');
                             return name + (std::get<1>(param.param) ? "_programs" : "_walk");
                         });

TEST(Colouring, AHiddenLayerDrawsNothingOnEitherPath) {
    for (const bool programs : {true, false}) {
        CloudScene scene;
        scene.view->SetEnabledPointCloudSimpleDraw(programs);
        scene.Add({.positions = {{0, 0, 0}, {100, 0, 0}}, .colors = {kOwn, kOwn}, .layers = {3, 4}});
        scene.project->ChangePointCloudLayerVisible(3, 0);
        // One of the two points is left, drawn as a square of 3 by 3 pixels, the point size that
        // the scene sets.
        EXPECT_EQ(scene.Settled().CountOtherThan({}), 9) << programs;
    }
}

TEST(Colouring, AColourChangerForbidsThePrograms) {
    struct Blue : Colouring::ColorChanger {
        bool ChangeColor(const unsigned char*, const std::uint16_t*) override {
            GetColorPtr()[2] = GetColorPtr()[3] = 255;
            return true;
        }
    } blue;
    // Built after the changer and so destroyed before it, which keeps the pointer given to the
    // colouring valid for the scene's whole life.
    CloudScene scene;
    scene.Add({.positions = {{0, 0, 0}}, .colors = {kOwn}});
    scene.Colouring().SetColorChanger(&blue);
    const Frame frame = scene.Settled();
    EXPECT_EQ(frame.Count({0, 0, 255}), 9);
    EXPECT_EQ(scene.view->GetViewStatus(0).GetNumDrawnPointByBuffer(), 0u);
}

TEST(Colouring, EdgeCasesOfTheRulesWithoutADrawing) {
    Colouring colouring(nullptr, 0);
    EXPECT_TRUE(colouring.IsUseOnlyOriginalColor());
    colouring.SetUseColorIntensityContrastCoef(16);
    EXPECT_EQ(colouring.GetUseColorIntensityContrastCoef(), 7);
    EXPECT_EQ(int(colouring.GetContrastValue(0, 7)), 19);
    EXPECT_EQ(int(colouring.GetContrastValue(255, 7)), 235);

    // An empty intensity range gives no colour, and writes none.
    const std::uint16_t intensity = 5;
    unsigned char rgba[4] = {1, 2, 3, 4};
    colouring.SetUseColorByIntensity(true);
    colouring.SetIntensityRangeMax(0);
    // OverridePointColor is not given the point itself, so its attributes are handed over here
    // first, null for those not in use.
    colouring.SetupForOverridePointColor(nullptr, nullptr, nullptr, nullptr, &intensity);
    const long states[3] = {1, 1, 1};
    EXPECT_FALSE(colouring.OverridePointColor(states, 1, 0, rgba));
    EXPECT_THAT(rgba, testing::ElementsAre(1, 2, 3, 4));

    // A point on the face of a select box lies inside it on this path.
    const float onFace[3] = {10, 0, 0};
    Colouring boxes(nullptr, 0);
    boxes.SetSelectBox(0, {{-10, -10, -10}, {10, 10, 10}}, {}, {});
    boxes.SetUseColorInSelectBox(0, true);
    boxes.SetupForOverridePointColor(onFace, nullptr, nullptr, nullptr, nullptr);
    const long test[3] = {0, -1, -1};
    // rgba still holds 1, 2, 3, 4 from above, so the match shows that all four bytes, alpha
    // included, are written.
    EXPECT_TRUE(boxes.OverridePointColor(test, 1, 0, rgba));
    EXPECT_THAT(rgba, testing::ElementsAre(255, 140, 0, 255));
}

TEST(Colouring, NumbersOutsideTheBoxesAndTheContrastTableAreRefusedAndLogged) {
    Colouring colouring(nullptr, 0);
    const unsigned char orange[4] = {255, 140, 0, 255};
    const unsigned char blue[4] = {0, 0, 255, 255};
    const OvbBox box{{-10, -10, -10}, {10, 10, 10}};
    // -1 and 3 are the nearest numbers outside the boxes 0 to 2; the extremes would also overflow
    // an offset multiplied from them.
    for (const int bad : {-1, 3, 2'000'000, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}) {
        SCOPED_TRACE(bad);
        const LogCapture log;
        colouring.SetUseColorInSelectBox(bad, true);
        EXPECT_FALSE(colouring.GetUseColorInSelectBox(bad));
        colouring.SetColorInSelectBox(bad, blue);
        unsigned char read[4] = {1, 2, 3, 4};
        colouring.GetColorInSelectBox(bad, read);
        EXPECT_THAT(read, testing::ElementsAre(1, 2, 3, 4));
        colouring.SetSelectBox(bad, box, {}, {});
        // Five calls were made with the bad number, getters included, and each logs once; the
        // capture is new in each round, so nothing carries over.
        EXPECT_EQ(log.Messages().size(), 5u);
    }
    const int kMax = std::numeric_limits<int>::max();
    for (const auto& [level, coefficient] : {std::pair{-1, 7}, {256, 7}, {kMax, 7}, {0, -1}, {0, 16}, {0, kMax}}) {
        SCOPED_TRACE(testing::Message() << level << ", " << coefficient);
        const LogCapture log;
        EXPECT_EQ(colouring.GetContrastValue(level, coefficient), 0);
        EXPECT_EQ(log.Messages().size(), 1u);
    }
    // The three boxes are as they were.
    OvbBox boxes[3];
    colouring.GetSelectBoxAll(boxes, nullptr, nullptr);
    unsigned char colours[3][4];
    colouring.GetColorInSelectBoxAll(colours);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(colouring.GetUseColorInSelectBox(i));
        EXPECT_THAT(colours[i], testing::ElementsAreArray(orange));
        // Equality with a default box at a tolerance of 0 shows that no refused write reached a
        // neighbouring slot.
        EXPECT_TRUE(boxes[i].IsEqualBox(OvbBox(), 0));
    }
}

} // namespace
} // namespace pointcloud_test

namespace pointcloud_test {
namespace {

// The mode alone must neither hide the point nor move it off the buffer path, so both the 9 pixels
// and the buffer count are checked.
TEST(RestrictedArea, ACloudOfNormalLoadTypeIsNeverMasked) {
    CloudScene scene;
    scene.view->SetRestrictDrawAreaMode(true);
    scene.Add({.positions = {{0, 0, 0}}, .colors = {kOwn}});
    const Frame frame = scene.Settled();
    EXPECT_EQ(frame.Count({kOwn[0], kOwn[1], kOwn[2]}, 3), 9);
    EXPECT_GT(scene.view->GetViewStatus(0).GetNumDrawnPointByBuffer(), 0u);
}

} // namespace
} // namespace pointcloud_test
