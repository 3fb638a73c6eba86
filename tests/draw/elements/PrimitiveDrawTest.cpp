/*
 * Draws primitive elements of many kinds into an offscreen OpenGL frame and judges the draw method
 * by the pixels read back. Kinds() supplies a table of small sample elements with their expected
 * silhouette areas; the fixture sets up a projection in which areas in model units equal pixel
 * counts. Most tests take an element from the table, pass it through the fixture's Draw, which
 * clears, draws and reads, and then count or sample colours. Several tests pick kinds by their
 * position in the table, so its order is part of the contract.
 */
#include "ovbase/draw/elements/OvvPrimitiveModelDrawMethod.h"

#include "ovbase/primitives/OvmPrimitiveElementBox.h"
#include "ovbase/primitives/OvmPrimitiveElementCylinder.h"
#include "ovbase/primitives/OvmPrimitiveElementDuctConnection.h"
#include "ovbase/primitives/OvmPrimitiveElementDuctElbow.h"
#include "ovbase/primitives/OvmPrimitiveElementDuctHopper.h"
#include "ovbase/primitives/OvmPrimitiveElementDuctScurve.h"
#include "ovbase/primitives/OvmPrimitiveElementDuctStraight.h"
#include "ovbase/primitives/OvmPrimitiveElementElbow.h"
#include "ovbase/primitives/OvmPrimitiveElementFlange.h"
#include "ovbase/primitives/OvmPrimitiveElementPlane.h"
#include "ovbase/primitives/OvmPrimitiveElementReducer.h"
#include "ovbase/primitives/OvmPrimitiveElementSteelCustom.h"
#include "ovbase/primitives/OvmPrimitiveElementSteelSections.h"
#include "ovbase/primitives/OvmPrimitiveElementTee.h"
#include "ovbase/primitives/OvmPrimitiveElementValve.h"
#include "support/basic/OffscreenGl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <numbers>

namespace ovbase {
namespace {

using namespace testing_support;
using Data = std::unique_ptr<OvmPrimitiveElementData>;

// Frame width and height in pixels. With the origin in the middle, samples have to stay within -64
// to 64 in x and y to be seen whole.
constexpr int kSize = 128;
/// One model unit is one pixel; the camera looks down the z axis.
constexpr double kHalf = kSize / 2.0;

// Builds an element of the concrete type T, so the setup callables can use its own setters, and
// hands it back as a pointer to the base. The fold over the comma operator runs the callables from
// left to right, after the id is set.
template <class T, class... Setup>
Data Make(std::int32_t id, Setup... setup) {
    auto data = std::make_unique<T>();
    data->SetElementID(id);
    (setup(*data), ...);
    return data;
}

// Places a steel member 60 long along x, centred on the origin, with its section's U direction
// along y and V along the line of sight. Seen from above, a section 20 wide in U therefore covers
// 60 * 20 = 1200 pixels, whatever its height. Steel must be named by the caller, since it can't be
// deduced from a lambda.
template <class Steel>
Data MakeSteel(std::int32_t id, const std::function<void(Steel&)>& section) {
    // Capturing the section by reference is enough, because Make runs this lambda before it
    // returns.
    return Make<Steel>(id, [&](Steel& s) {
        s.SetRefPoint({-30, 0, 0});
        s.SetDirU({0, 1, 0});
        s.SetDirV({0, 0, 1});
        s.SetLength(60);
        s.SetCardinalPointType(OvmPrimitiveElementSteelData::CARDINAL_CENTER);
        section(s);
    });
}

// One row of the table: a label for failure messages, a factory and the expected area.
struct KindCase {
    const char* name;
    // Creates a new element with the given id on each call, so a test may move, hide or rename its
    // copy without touching another's.
    std::function<Data(std::int32_t)> make;
    double area; ///< Of the silhouette seen from above, in pixels; 0 where it has no simple closed form.
};

const double kPi = std::numbers::pi;

// Tests address rows by index: 0 plane, 1 cylinder, 2 flange, 5 box, 9 steel H, 16 straight duct,
// 20 duct connection. Add new kinds at the end, and adapt the expected count of 21 as well as the
// 5 by 5 grid of the picture test when it overflows.
std::vector<KindCase> Kinds() {
    return {
        {"plane",
         [](std::int32_t id) {
             return Make<OvmPrimitiveElementPlaneData>(id, [](OvmPrimitiveElementPlaneData& p) {
                 // The loop runs counterclockwise seen from above, which agrees with the normal
                 // towards the viewer. Its area is 40 * 40.
                 p.SetOuterPointArrayWithNoConnectionEdge({{-20, -20, 0}, {20, -20, 0}, {20, 20, 0}, {-20, 20, 0}});
                 p.SetNormal({0, 0, 1});
             });
         },
         1600},
        {"cylinder",
         [](std::int32_t id) {
             // Seen from the side, a cylinder is a rectangle of length by diameter: 60 * 20.
             return Make<OvmPrimitiveElementCylinderData>(id, [](OvmPrimitiveElementCylinderData& c) {
                 c.SetRefPoint({-30, 0, 0});
                 c.SetAxis({60, 0, 0});
                 c.SetRadius(10);
             });
         },
         1200},
        {"flange",
         [](std::int32_t id) {
             // Length 10 times diameter 40 gives 400; the width of 5 does not enter the
             // silhouette.
             return Make<OvmPrimitiveElementFlangeData>(id, [](OvmPrimitiveElementFlangeData& f) {
                 f.SetRefPoint({-5, 0, 0});
                 f.SetAxis({10, 0, 0});
                 f.SetRadius(20);
                 f.SetWidth(5);
             });
         },
         400},
        {"elbow",
         [](std::int32_t id) {
             // A quarter bend whose centre line has radius 30 is 15 pi long. Times the tube's
             // diameter of 10 that makes 150 pi, about 471 pixels.
             return Make<OvmPrimitiveElementElbowData>(id, [](OvmPrimitiveElementElbowData& e) {
                 e.SetRefPoint({-30, -30, 0});
                 e.SetAxis1({30, 0, 0});
                 e.SetAxis2({0, 30, 0});
                 e.SetRadius(5);
             });
         },
         kPi * 30 * 5},
        {"tee",
         [](std::int32_t id) {
             // The axis ratio of 1 makes both arms of the run 30 long, so the run covers 60 * 16.
             // The branch is 30 long, but its first 8 lie within the run's radius, which leaves 22
             // * 10. Together they cover 1180 pixels.
             return Make<OvmPrimitiveElementTeeData>(id, [](OvmPrimitiveElementTeeData& t) {
                 t.SetRefPoint({0, -10, 0});
                 t.SetAxis1({30, 0, 0});
                 t.SetAxisRatio(1);
                 t.SetAxis3({0, 30, 0});
                 t.SetRadius1(8);
                 t.SetRadius3(5);
             });
         },
         60 * 16 + 22 * 10},
        {"box",
         [](std::int32_t id) {
             // The reference point is a corner and the axes are full edges, so the box is centred
             // on the origin and covers 40 * 20.
             return Make<OvmPrimitiveElementBoxData>(id, [](OvmPrimitiveElementBoxData& b) {
                 b.SetRefPoint({-20, -10, -5});
                 b.SetAxis1({40, 0, 0});
                 b.SetAxis2({0, 20, 0});
                 b.SetAxis3({0, 0, 10});
             });
         },
         800},
        {"reducer",
         [](std::int32_t id) {
             // A trapezoid between diameters 20 and 10 over a length of 40: 15 * 40 = 600.
             return Make<OvmPrimitiveElementReducerData>(id, [](OvmPrimitiveElementReducerData& r) {
                 r.SetRefPoint({-20, 0, 0});
                 r.SetAxis({40, 0, 0});
                 r.SetRadius1(10);
                 r.SetRadius2(5);
                 r.SetConcentric(true);
             });
         },
         600},
        {"valve",
         [](std::int32_t id) {
             // With the area left at 0, the silhouette test asks merely for more than 100 pixels.
             // The same holds for the custom steel, the duct elbow and the s-curve.
             return Make<OvmPrimitiveElementValveData>(id, [](OvmPrimitiveElementValveData& v) {
                 v.SetRefPoint({-30, 0, 0});
                 v.SetAxis1({30, 0, 0});
                 v.SetAxis2({30, 0, 0});
                 v.SetAxisHandle({0, 20, 0});
                 v.SetRadius(10);
                 v.SetRadiusHandle(8);
             });
         },
         0},
        {"steel custom",
         [](std::int32_t id) {
             return MakeSteel<OvmPrimitiveElementSteelCustomData>(id, [](auto& s) {
                 s.SetSectionWidth(20);
                 s.SetSectionHeight(20);
             });
         },
         0},
        {"steel H",
         [](std::int32_t id) {
             // B = 20 lies across the view and H = 30 along it, so the area is 60 * 20 and the two
             // values of 3 have no influence on it.
             return MakeSteel<OvmPrimitiveElementSteelHSectionData>(
                 id, [](auto& s) { s.SetH(30), s.SetB(20), s.SetT1(3), s.SetT2(3); });
         },
         1200},
        {"steel I",
         [](std::int32_t id) {
             return MakeSteel<OvmPrimitiveElementSteelISectionData>(
                 id, [](auto& s) { s.SetH(30), s.SetB(20), s.SetT1(3), s.SetT2(3); });
         },
         1200},
        {"steel T",
         [](std::int32_t id) {
             return MakeSteel<OvmPrimitiveElementSteelTSectionData>(
                 id, [](auto& s) { s.SetH(30), s.SetB(20), s.SetT1(3), s.SetT2(3); });
         },
         1200},
        {"steel angle",
         [](std::int32_t id) {
             return MakeSteel<OvmPrimitiveElementSteelAngleData>(
                 id, [](auto& s) { s.SetA(30), s.SetB(20), s.SetT1(3), s.SetT2(3); });
         },
         1200},
        {"steel channel",
         [](std::int32_t id) {
             return MakeSteel<OvmPrimitiveElementSteelChannelData>(
                 id, [](auto& s) { s.SetH(30), s.SetB(20), s.SetT1(3), s.SetT2(3); });
         },
         1200},
        {"steel flat",
         [](std::int32_t id) {
             return MakeSteel<OvmPrimitiveElementSteelFlatData>(id, [](auto& s) { s.SetW(20), s.SetT(5); });
         },
         1200},
        {"steel square pipe",
         [](std::int32_t id) {
             return MakeSteel<OvmPrimitiveElementSteelSquarePipeData>(
                 id, [](auto& s) { s.SetA(20), s.SetB(20), s.SetT(3); });
         },
         1200},
        {"straight duct",
         [](std::int32_t id) {
             // The section vectors reach from the axis to the side, so they are half extents: a W
             // of 20 gives a duct 40 wide, and 60 * 40 = 2400. This differs from the box, whose
             // axes are full edges.
             return Make<OvmPrimitiveElementDuctStraightData>(id, [](OvmPrimitiveElementDuctStraightData& d) {
                 d.SetRefPoint({-30, 0, 0});
                 d.SetAxis({60, 0, 0});
                 d.SetVecW({0, 20, 0});
                 d.SetVecH({0, 0, 10});
                 d.SetRectangular(true);
             });
         },
         2400},
        {"duct elbow",
         [](std::int32_t id) {
             return Make<OvmPrimitiveElementDuctElbowData>(id, [](OvmPrimitiveElementDuctElbowData& d) {
                 d.SetRefPoint({-30, -30, 0});
                 d.SetAxis1({30, 0, 0});
                 d.SetAxis2({0, 30, 0});
                 d.SetVecW({0, 10, 0});
                 d.SetVecH({0, 0, 10});
                 d.SetRectangular(true);
             });
         },
         0},
        {"duct hopper",
         [](std::int32_t id) {
             // Half widths again: the ends are 60 and 20 wide, on average 40, over a length of 40.
             return Make<OvmPrimitiveElementDuctHopperData>(id, [](OvmPrimitiveElementDuctHopperData& d) {
                 d.SetRefPoint({-20, 0, 0});
                 d.SetAxis({40, 0, 0});
                 d.SetVecW1({0, 30, 0});
                 d.SetVecH1({0, 0, 10});
                 d.SetVecW2({0, 10, 0});
                 d.SetVecH2({0, 0, 10});
                 d.SetRectangular(true);
             });
         },
         1600},
        {"duct s-curve",
         [](std::int32_t id) {
             return Make<OvmPrimitiveElementDuctScurveData>(id, [](OvmPrimitiveElementDuctScurveData& d) {
                 d.SetRefPoint({-40, -10, 0});
                 d.SetAxis1({20, 0, 0});
                 d.SetAxis2({20, 20, 0});
                 d.SetAxis3({20, 0, 0});
                 d.SetVecW({0, 10, 0});
                 d.SetVecH({0, 0, 10});
                 d.SetRectangular(true);
             });
         },
         0},
        {"duct connection",
         [](std::int32_t id) {
             // Measured like the box, from a corner with full edges, not with half extents like
             // the other ducts.
             return Make<OvmPrimitiveElementDuctConnectionData>(id, [](OvmPrimitiveElementDuctConnectionData& d) {
                 d.SetRefPoint({-20, -10, -5});
                 d.SetAxis1({40, 0, 0});
                 d.SetAxis2({0, 20, 0});
                 d.SetAxis3({0, 0, 10});
             });
         },
         800},
    };
}

class PrimitiveDrawTest : public testing::Test {
protected:
    // Members are initialised in the order of their declaration, so the offscreen frame exists
    // before the draw method and before the OpenGL calls below.
    PrimitiveDrawTest() : m_gl(kSize, kSize), m_method(nullptr, nullptr) {
        m_method.SetDrawPrimitiveSteelFace(true);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Maps 128 units onto 128 pixels. The depth range of 1000 to either side of the origin
        // leaves ample room for the samples, which are a few dozen units deep at most.
        glOrtho(-kHalf, kHalf, -kHalf, kHalf, -1000, 1000);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_DEPTH_TEST);
        glDisable(GL_LIGHTING); // Pixels then show the current colour, which is the front diffuse colour.
    }

    // The arguments of DrawPrimitiveElement that the tests vary. The defaults describe a plain,
    // unselected draw at the origin, so a test names just what differs. The hook is borrowed and
    // has to outlive the call to Draw.
    struct Options {
        bool pick = false;
        bool selected = false;
        bool relative = false;
        OvbMatrix4 modelView = OvbMatrix4();
        const OvvPrimitiveModelDrawMethod::CustomColorSetter* hook = nullptr;
    };

    // Draws one element on a cleared frame and returns its pixels. The matrix is both loaded into
    // OpenGL and passed to the method, and the two have to agree. Afterwards the identity is
    // loaded again, so that no placement leaks into direct calls that rely on it.
    Frame Draw(const OvmPrimitiveElementData& data, const Options& options) {
        m_gl.Clear();
        glLoadMatrixd(options.modelView.Data());
        m_method.DrawPrimitiveElement(data, options.pick, options.selected, options.modelView, {0, 0, 1},
                                      options.relative, options.modelView, nullptr, false, 0, options.hook, 1, false);
        glLoadIdentity();
        return m_gl.Read();
    }

    // Keep this before m_method: members are destroyed in reverse order, so the method goes while
    // the offscreen frame still exists.
    OffscreenGl m_gl;
    OvvPrimitiveModelDrawMethod m_method;
};

TEST_F(PrimitiveDrawTest, EachKindDrawsItsPickIdOverItsSilhouette) {
    const std::vector<KindCase> kinds = Kinds();
    ASSERT_EQ(kinds.size(), 21u);
    // The three low bytes differ, so swapped colour channels would be noticed: the first id drawn
    // is 0x120302, which must appear as red 18, green 3, blue 2.
    std::int32_t id = 0x120301;
    for (const KindCase& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const Data data = kind.make(++id);
        const Frame frame = Draw(*data, {.pick = true});
        const Rgba pick{static_cast<std::uint8_t>(id >> 16), static_cast<std::uint8_t>((id >> 8) & 255),
                        static_cast<std::uint8_t>(id & 255), 255};
        // Tolerance 0, because a pick colour is read back as an id and a value off by one would
        // name another element. Comparing with the count of all drawn pixels also rules out
        // blended or shaded edges.
        const int covered = frame.Count(pick, 0);
        EXPECT_EQ(frame.CountOtherThan(Rgba{}, 0), covered) << "only the id's colour";
        if (kind.area > 0)
            EXPECT_NEAR(covered, kind.area, kind.area * 0.08);
        else
            EXPECT_GT(covered, 100);
    }
}

TEST_F(PrimitiveDrawTest, PickLeavesOutIdsBeyondTwentyFourBitsAndHiddenElements) {
    // Three colour bytes hold ids up to 0xFFFFFF. 0x1000000 is the first one above that, and -1
    // has its upper bits set as well.
    for (const std::int32_t id : {-1, 0x1000000}) {
        const Data cylinder = Kinds()[1].make(id);
        EXPECT_EQ(Draw(*cylinder, {.pick = true}).CountOtherThan(Rgba{}, 0), 0) << id;
    }
    const Data hidden = Kinds()[1].make(5);
    hidden->SetShow(false);
    EXPECT_EQ(Draw(*hidden, {}).CountOtherThan(Rgba{}, 0), 0);
}

/// Answers every kind with green, and planes with blue.
class GreenHook : public OvvPrimitiveModelDrawMethod::CustomColorSetter {
public:
    // Writes three components and leaves anything after them as the caller set it.
    static void Fill(float* colour, float r, float g, float b) { colour[0] = r, colour[1] = g, colour[2] = b; }
    // Returning true makes the method use the colours filled in. Setting the diffuse one is enough
    // here, since with lighting off it is the colour that reaches the pixels.
    bool GetCylinderCustomColor(const OvmPrimitiveElementCylinderData&, Color diffuse, Color, Color, bool&, Color,
                                Color, Color) const override {
        Fill(diffuse, 0, 1, 0);
        return true;
    }
    bool GetFlangeCustomColor(const OvmPrimitiveElementFlangeData&, Color diffuse, Color, Color, bool&, Color, Color,
                              Color) const override {
        Fill(diffuse, 0, 1, 0);
        return true;
    }
    // Blue instead of green, so that a plane answered through another kind's function would be
    // noticed.
    bool GetPlaneCustomColor(const OvmPrimitiveElementPlaneData&, Color diffuse, Color, Color, bool&, Color, Color,
                             Color) const override {
        Fill(diffuse, 0, 0, 1);
        return true;
    }
    // Takes the common steel base class, so this one function answers for the H section used
    // below.
    bool GetSteelCustomColor(const OvmPrimitiveElementSteelData&, Color diffuse, Color, Color, bool&, Color, Color,
                             Color) const override {
        Fill(diffuse, 0, 1, 0);
        return true;
    }
    // Kinds without an override in this class get the base class's answer. The colour test passes
    // the hook just for the five kinds overridden here.
    bool GetDuctStraightCustomColor(const OvmPrimitiveElementDuctStraightData&, Color diffuse, Color, Color, bool&,
                                    Color, Color, Color) const override {
        Fill(diffuse, 0, 1, 0);
        return true;
    }
};

/// The colour in the middle of the frame.
Rgba Centre(const Frame& frame) {
    // Samples the pixel next to the model's origin. It suits frames of kSize by kSize and elements
    // that cover the origin.
    return frame.Color(kSize / 2, kSize / 2);
}

// Pins down which of selection and hook wins, as this differs by kind. For planes and steel the
// selection colour replaces the hook's; for cylinders, flanges and straight ducts the hook's
// colour stays even when selected.
TEST_F(PrimitiveDrawTest, ColourPrecedenceByKind) {
    const GreenHook hook;
    const Rgba green{0, 255, 0, 255};
    const Rgba red{255, 0, 0, 255};
    struct Case {
        const char* name;
        // Index into Kinds(); reordering that table would silently test another kind.
        std::size_t kind;
        bool selected;
        const OvvPrimitiveModelDrawMethod::CustomColorSetter* hook;
        Rgba expected;
    };
    const Case cases[] = {
        {"plane", 0, false, nullptr, {128, 179, 179, 255}},
        {"plane with hook", 0, false, &hook, {0, 0, 255, 255}},
        {"selected plane ignores the hook", 0, true, &hook, {204, 102, 0, 255}},
        {"cylinder", 1, false, nullptr, {0, 102, 255, 255}},
        {"selected cylinder", 1, true, nullptr, red},
        {"selected cylinder keeps the hook's colour", 1, true, &hook, green},
        {"flange", 2, false, nullptr, {0, 51, 255, 255}},
        {"selected flange keeps the hook's colour", 2, true, &hook, green},
        {"steel", 9, false, nullptr, {77, 102, 128, 255}},
        {"selected steel ignores the hook", 9, true, &hook, red},
        {"steel with hook", 9, false, &hook, green},
        {"straight duct", 16, false, nullptr, {153, 153, 102, 255}},
        {"selected straight duct keeps the hook's colour", 16, true, &hook, green},
        {"duct connection", 20, false, nullptr, {153, 153, 51, 255}},
        {"selected duct connection", 20, true, nullptr, red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Data data = Kinds()[c.kind].make(1);
        // Near rather than equal, because a colour fraction need not fall on a whole byte: 0.5 *
        // 255 is 127.5 and may be read back as 127 or 128.
        EXPECT_TRUE(Centre(Draw(*data, {.selected = c.selected, .hook = c.hook})).IsNear(c.expected));
    }
}

TEST_F(PrimitiveDrawTest, StandardColourTurnsOrangeWhenSelectedIfReddish) {
    m_method.SetPrimitivePipeDisplayType(PipeDisplayType::StandardColor);
    const Data cylinder = Kinds()[1].make(1);
    cylinder->SetStandardName(L"100A");
    float r = 0, g = 0, b = 0;
    // The expected colour comes from the method's own lookup, so this test checks that the
    // lookup's result is drawn, not which colour belongs to the name.
    OvvPrimitiveModelDrawMethod::GetPrimitiveElementDisplayStandardColor(*cylinder, r, g, b);
    const Rgba standard{static_cast<std::uint8_t>(std::lround(r * 255)),
                        static_cast<std::uint8_t>(std::lround(g * 255)),
                        static_cast<std::uint8_t>(std::lround(b * 255)), 255};
    EXPECT_TRUE(Centre(Draw(*cylinder, {})).IsNear(standard));
    // Selection normally shows as red, which would hardly stand out on a pipe that is red already;
    // such a pipe turns orange. The condition mirrors the limits for all three channels, so the
    // test holds for whatever colour the lookup gives.
    const bool reddish = r > 0.8f && g < 0.2f && b < 0.2f;
    EXPECT_TRUE(Centre(Draw(*cylinder, {.selected = true})).IsNear(reddish ? Rgba{255, 128, 0} : Rgba{255, 0, 0}));

    // Without a standard name there is nothing to look up, and the pipe is drawn white.
    cylinder->ClearStandardName();
    EXPECT_TRUE(Centre(Draw(*cylinder, {})).IsNear({255, 255, 255}));
}

TEST_F(PrimitiveDrawTest, LocalOriginKeepsAFarElementSteady) {
    // Single precision spaces numbers near 1e9 by 64, so vertices stored there would snap by up to 32 pixels.
    constexpr double kFar = 1e9;
    // Plane, cylinder and box: one kind defined by a list of points and two by a reference point,
    // which are moved in different ways below.
    for (const std::size_t kind : {std::size_t{0}, std::size_t{1}, std::size_t{5}}) {
        SCOPED_TRACE(Kinds()[kind].name);
        const Data near = Kinds()[kind].make(7);
        const Frame expected = Draw(*near, {.pick = true, .relative = true});

        const Data far = Kinds()[kind].make(7);
        if (auto* solid = dynamic_cast<OvmPrimitiveElementSolidData*>(far.get())) {
            // Doubles hold the moved point exactly: -30 becomes 999999970. As a float it would be
            // rounded to 1000000000, 30 pixels off.
            solid->SetRefPoint(solid->GetRefPoint() + OvbVector3(kFar, kFar, 0));
        } else {
            auto& plane = static_cast<OvmPrimitiveElementPlaneData&>(*far);
            // This is a working copy, so the moved points have to be handed back through
            // ModifyAllPointArray. Moving the first loop is enough, as the sample plane has no
            // other.
            auto loops = plane.GetAllPointArray();
            for (OvbCoord3& point : loops.front())
                point += OvbVector3(kFar, kFar, 0);
            plane.ModifyAllPointArray(loops);
        }
        OvbMatrix4 toView;
        // Cancels the element's offset, so that the far element should land on the very pixels of
        // the near one.
        toView.Translate({-kFar, -kFar, 0});
        const Frame moved = Draw(*far, {.pick = true, .relative = true, .modelView = toView});
        EXPECT_EQ(moved.Count(Rgba{0, 0, 7}, 0), expected.Count(Rgba{0, 0, 7}, 0));
        // Compares whole frames, which also catches a shift that leaves the pixel count unchanged.
        EXPECT_TRUE(moved == expected);
    }
}

TEST_F(PrimitiveDrawTest, TransparentSurfacesAreDrawnBackFacesFirstThenFrontFaces) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The depth test stays on, but nothing is written to the depth buffer. Otherwise a near
    // surface drawn first would reject the far one behind it, and one of the two layers would be
    // missing.
    glDepthMask(GL_FALSE);
    const Data pipe = Kinds()[1].make(1);
    // Calls the method directly, because Options has no fields for the opacity of 0.5 and the
    // transparency flag.
    const auto draw = [&](bool transparent) {
        m_gl.Clear();
        m_method.DrawPrimitiveElement(*pipe, false, false, OvbMatrix4(), {0, 0, 1}, false, OvbMatrix4(), nullptr, false,
                                      0, nullptr, 0.5f, transparent);
        return Centre(m_gl.Read());
    };
    // The cylinder's blue is 255, so the blue channel counts layers: over black, the first gives
    // 127.5 and the second 127.5 + 63.75, about 191.
    const Rgba once = draw(false);
    const Rgba twice = draw(true);
    // Seen through, the mantle lies twice over the centre: two layers of half the colour, whether in one pass or in
    // a pass of back faces and one of front faces.
    EXPECT_NEAR(once.b, 191, 2);
    EXPECT_NEAR(twice.b, 191, 2);
    // The two passes need face culling, and the caller's setting has to be back in place
    // afterwards.
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));

    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // A single layer of half the colour gives 128; 191 would mean that the back faces were drawn
    // in spite of the caller's culling.
    EXPECT_NEAR(draw(true).b, 128, 2) << "with culling on, one pass of the front faces";
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

TEST_F(PrimitiveDrawTest, AxisModeDrawsCentreLinesInTheAxisColours) {
    m_method.SetPrimitivePipeDisplayType(PipeDisplayType::Axis);
    m_method.SetPrimitiveDuctDisplayType(DuctDisplayType::Axis);
    const Data cylinder = Kinds()[1].make(1);
    // The line lies exactly on the border between pixel rows 63 and 64, so rasterisation may put
    // it into either; both are accepted.
    const Frame line = Draw(*cylinder, {});
    // A white line from x = -30 to 30 along y = 0.
    EXPECT_TRUE(line.Color(kSize / 2, kSize / 2).IsNear({255, 255, 255}) ||
                line.Color(kSize / 2, kSize / 2 - 1).IsNear({255, 255, 255}));
    // One pixel wide and 60 long, with a few pixels of play for the ends.
    EXPECT_NEAR(line.Count({255, 255, 255}), 60, 4);

    const Data box = Kinds()[5].make(1);
    const Frame edges = Draw(*box, {});
    // From above, the outline of 40 by 20 is 120 pixels long, and the upright edges shrink to
    // points. More than 100 leaves room for shared corners.
    EXPECT_GT(edges.Count({0, 0, 255}), 100);
    EXPECT_TRUE(Centre(edges).IsNear({0, 0, 0})) << "only the edges";

    const Data joint = Kinds()[5].make(1);
    auto& jointBox = static_cast<OvmPrimitiveElementBoxData&>(*joint);
    // The same box then stands for just its joint, and with no connections set there is nothing to
    // draw.
    jointBox.SetOnlyJoint(true);
    EXPECT_EQ(Draw(*joint, {.pick = true}).CountOtherThan(Rgba{}, 0), 0) << "a joint without connections";
}

TEST_F(PrimitiveDrawTest, AllKindsPicture) {
    // Every kind in its normal colours, lit, in a grid; written out for a look.
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    // Lights back faces with the reversed normal, so that inner sides seen through open ends are
    // not left dark.
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    glEnable(GL_NORMALIZE);
    m_gl.Resize(kSize * 5, kSize * 5);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Still one unit to a pixel, but the origin is now the lower left corner, so cells can be
    // addressed by positive offsets.
    glOrtho(0, kSize * 5, 0, kSize * 5, -1000, 1000);
    glMatrixMode(GL_MODELVIEW);
    // Grey instead of black, so that parts left black by the lighting still count as drawn.
    m_gl.Clear({40, 40, 40});
    const std::vector<KindCase> kinds = Kinds();
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        OvbMatrix4 place;
        // Tilts the element about its own origin first and then moves it to the middle of its
        // cell, filling rows from the top. Kind 7 goes to column 2, row 3, at (320, 448). The row
        // 4 - i / 5 is unsigned, so a 26th kind would wrap around instead of going below 0.
        place.RotateX(-0.6).RotateZ(0.3).Translate({kSize * (i % 5 + 0.5), kSize * (4 - i / 5 + 0.5), 0});
        const Data data = kinds[i].make(1);
        glLoadMatrixd(place.Data());
        m_method.DrawPrimitiveElement(*data, false, false, place, {0, 0, 1}, false, place, nullptr, false, 0, nullptr,
                                      1, false);
    }
    const Frame frame = m_gl.Read();
    KeepPicture(frame, "primitive-kinds");
    // Examines each cell with the same column and row formula as the placement above; the two must
    // be changed together.
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        int drawn = 0;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x)
                drawn += !frame.Color(kSize * static_cast<int>(i % 5) + x, kSize * static_cast<int>(4 - i / 5) + y)
                              .IsNear({40, 40, 40});
        }
        EXPECT_GT(drawn, 200) << kinds[i].name;
    }
}

} // namespace
} // namespace ovbase
