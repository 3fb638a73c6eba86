#include "ovbase/draw/OvvDeferredShading.h"
#include "support/TestView.h"

#include <gmock/gmock.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace ovbase {
namespace {

using namespace testing_support;

constexpr Rgba kColor{200, 100, 50};
constexpr Rgba kGreen{0, 255, 0};

/// A far plane over the left three quarters and a near square in the middle, in normalised coordinates.
void DrawScene() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glColor3ub(kColor.r, kColor.g, kColor.b);
    const auto quad = [](float x0, float y0, float x1, float y1, float z) {
        glBegin(GL_QUADS);
        glVertex3f(x0, y0, z), glVertex3f(x1, y0, z), glVertex3f(x1, y1, z), glVertex3f(x0, y1, z);
        glEnd();
    };
    quad(-1, -1, 0.5f, 1, 0.5f);
    quad(-0.5f, -0.5f, 0.25f, 0.25f, -0.5f);
}

/// The lit colour of each pixel by the formula, from the depths that the view holds afterwards: without darken-back
/// each neighbour in front adds its distance, and one on the empty background adds 100.
Rgba Expected(const Frame& frame, int x, int y, float strength, float radius) {
    const auto depthAt = [&](int px, int py) {
        return std::clamp(frame.Depth(std::clamp(px, 0, frame.width - 1), std::clamp(py, 0, frame.height - 1)), 0.0f,
                          1.0f);
    };
    const double d = depthAt(x, y);
    double sum = 0;
    for (int k = 0; k < 8; ++k) {
        const double angle = k * M_PI / 4;
        const double n = depthAt(static_cast<int>(std::floor(x + 0.5 + radius * std::cos(angle))),
                                 static_cast<int>(std::floor(y + 0.5 + radius * std::sin(angle))));
        sum += n == 1 ? 100 : std::max(0.0, n - d);
    }
    const double shade = std::exp(-sum / 8 * 300 * strength);
    const auto part = [&](std::uint8_t c) { return static_cast<std::uint8_t>(std::lround(c * shade)); };
    return {part(kColor.r), part(kColor.g), part(kColor.b)};
}

class EyeDomeLighting : public testing::Test {
protected:
    Frame DrawLit(float strength, float radius) {
        gl.Clear(kGreen);
        {
            const OvvDeferredShading::DoForScope lit(&shading, strength, radius, 1, 100, false, false);
            DrawScene();
        }
        return gl.Read();
    }

    void ExpectTheFormula(const Frame& frame, float strength, float radius) {
        int mismatches = 0;
        for (int y = 0; y < frame.height; ++y) {
            for (int x = 0; x < frame.width; ++x) {
                if (frame.Depth(x, y) == 1) {
                    // Nothing was drawn here: the view keeps its own pixel.
                    ASSERT_EQ(frame.Color(x, y), kGreen) << x << ", " << y;
                    continue;
                }
                mismatches += !frame.Color(x, y).IsNear(Expected(frame, x, y, strength, radius), 2);
            }
        }
        EXPECT_EQ(mismatches, 0);
    }

    OffscreenGl gl{64, 48};
    OvvDeferredShading shading;
};

TEST_F(EyeDomeLighting, DarkensByTheFormulaAndKeepsTheEmptyBackground) {
    const Frame frame = DrawLit(0.01f, 2);
    ExpectTheFormula(frame, 0.01f, 2);
    // The edges are dark, the inside of each plane is as drawn.
    EXPECT_EQ(frame.Color(2, 24), kColor);
    EXPECT_LT(frame.Color(47, 24).r, 10);       // Next to the background.
    EXPECT_EQ(frame.Color(15, 24), kColor);     // On the far plane beside the near square, which lies in front.
    EXPECT_LT(frame.Color(16, 24).r, kColor.r); // On the square's edge, beside the farther plane.
}

TEST_F(EyeDomeLighting, StillLightsAfterTheImagesWereFreedAndWhenTheSizeChanges) {
    DrawLit(0.01f, 2);
    shading.OnFinalizeRC();
    ExpectTheFormula(DrawLit(0.02f, 3), 0.02f, 3);
    EXPECT_FALSE(shading.IsFailed());
    gl.Resize(40, 40);
    ExpectTheFormula(DrawLit(0.02f, 1), 0.02f, 1);

    // A frame of an empty viewport, as of a minimised window, only goes unlit.
    glViewport(0, 0, 0, 0);
    { const OvvDeferredShading::DoForScope lit(&shading, 0.02f, 1, 1, 100, false, false); }
    glViewport(0, 0, 40, 40);
    ExpectTheFormula(DrawLit(0.02f, 1), 0.02f, 1);
    EXPECT_FALSE(shading.IsFailed());
}

/// Lights the scene once in a new context; 0 when the lighting failed, turned the point programs' size and sprites off
/// and bound no program again, as none was bound before.
int LightWithoutAProgram() {
    OffscreenGl gl{16, 16};
    OvvDeferredShading shading;
    glEnable(GL_PROGRAM_POINT_SIZE);
    glEnable(GL_POINT_SPRITE);
    gl.Clear(kGreen);
    {
        const OvvDeferredShading::DoForScope lit(&shading, 0.01f, 2, 1, 100, false, false);
        DrawScene();
    }
    const bool off = !glIsEnabled(GL_PROGRAM_POINT_SIZE) && !glIsEnabled(GL_POINT_SPRITE);
    GLint program = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    std::fprintf(stderr, "failed %d off %d program %d\n", shading.IsFailed(), off, program);
    return shading.IsFailed() && off && program == 0 ? 0 : 1;
}

// A driver that cannot build the lighting program turns off what the point programs left on. The driver is made to
// refuse the program's language version in a process of its own, which opens the display anew.
TEST(EyeDomeLightingWithoutItsProgram, TurnsThePointProgramsStateOff) {
    setenv("MESA_GL_VERSION_OVERRIDE", "3.1", 1);
    setenv("MESA_GLSL_VERSION_OVERRIDE", "140", 1);
    EXPECT_EXIT(std::_Exit(LightWithoutAProgram()), testing::ExitedWithCode(0), "failed 1 off 1 program 0");
    unsetenv("MESA_GL_VERSION_OVERRIDE");
    unsetenv("MESA_GLSL_VERSION_OVERRIDE");
}

// What a sparse scan looks like with the view's default strength and radius: without darken-back every gap counts as
// the empty background, so a gap of one pixel in a surface gets a black ring, a 3 x 3 square, and points of one pixel
// apart from each other turn black. Darkening the back instead leaves both as drawn.
TEST_F(EyeDomeLighting, OutlinesTheGapsOfASparseScanUnlessItDarkensTheBack) {
    struct Scene {
        const char* name;
        int step;      ///< Pixels from one point to the next.
        bool withHole; ///< One point left out at (20, 20).
        int darkWithout;
    };
    // Over the whole 64 x 48 view. A surface with one gap: its eight neighbours; points 3 pixels apart: every one of
    // the 22 x 16.
    const Scene scenes[] = {{"surface", 1, true, 8}, {"apart", 3, false, 22 * 16}};
    for (const Scene& scene : scenes) {
        for (const bool darkenBack : {false, true}) {
            gl.Clear(kGreen);
            {
                const OvvDeferredShading::DoForScope lit(&shading, 0.4f, 1.4f, 1, 100, false, darkenBack);
                glMatrixMode(GL_PROJECTION);
                glLoadIdentity();
                glMatrixMode(GL_MODELVIEW);
                glLoadIdentity();
                glEnable(GL_DEPTH_TEST);
                glPointSize(1);
                glColor3ub(kColor.r, kColor.g, kColor.b);
                glBegin(GL_POINTS);
                for (int y = 0; y < 48; y += scene.step) {
                    for (int x = 0; x < 64; x += scene.step) {
                        if (!(scene.withHole && x == 20 && y == 20))
                            glVertex3f((x + 0.5f) / 32 - 1, (y + 0.5f) / 24 - 1, 0);
                    }
                }
                glEnd();
            }
            const Frame frame = gl.Read();
            int dark = 0;
            int asDrawn = 0;
            for (int y = 0; y < 48; ++y) {
                for (int x = 0; x < 64; ++x) {
                    dark += frame.Color(x, y).r < 10 && frame.Color(x, y).g < 10;
                    asDrawn += frame.Color(x, y) == kColor;
                }
            }
            const int points = scene.withHole ? 64 * 48 - 1 : 22 * 16;
            EXPECT_EQ(dark, darkenBack ? 0 : scene.darkWithout) << scene.name << darkenBack;
            EXPECT_EQ(asDrawn, darkenBack ? points : points - scene.darkWithout) << scene.name << darkenBack;
            if (scene.withHole && !darkenBack) {
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx)
                        EXPECT_EQ(frame.Color(20 + dx, 20 + dy), (dx || dy) ? Rgba{} : kGreen) << dx << ", " << dy;
                }
            }
        }
    }
}

TEST_F(EyeDomeLighting, WithoutAnObjectTheSceneIsDrawnAsItIs) {
    gl.Clear(kGreen);
    {
        const OvvDeferredShading::DoForScope none(nullptr, 1, 2, 1, 100, false, false);
        DrawScene();
    }
    EXPECT_EQ(gl.Read().Color(47, 24), kColor);
}

} // namespace
} // namespace ovbase

#include "ovbase/draw/OvvDeferredShadingForGeomap.h"
#include "ovbase/draw/OvvDrawMethodManager.h"
#include "support/LogCapture.h"

#include <limits>

namespace ovbase {
namespace {

TEST(MapBlending, BlendsWhatWasDrawnWithTheOpacityAndKeepsItsRecordsAfterRelease) {
    OffscreenGl gl(32, 32);
    OvvDeferredShadingForGeomap blending;
    blending.RegisterNewViewID(1);
    const auto drawBlended = [&](int viewId) {
        gl.Clear({0, 0, 255});
        {
            const OvvDeferredShadingForGeomap::DoForScope blended(&blending, viewId, 128);
            DrawScene(); // The colour kColor, over the left three quarters.
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        }
        glDisable(GL_BLEND);
        return gl.Read();
    };
    const double a = 128 / 255.0;
    const auto mix = [&](int map, int view) {
        return static_cast<std::uint8_t>(std::lround(a * map + (1 - a) * view));
    };
    const Rgba expected{mix(kColor.r, 0), mix(kColor.g, 0), mix(kColor.b, 255)};
    for (const int round : {0, 1}) {
        const Frame frame = drawBlended(1);
        EXPECT_TRUE(frame.Color(4, 16).IsNear(expected)) << frame.Color(4, 16) << " round " << round;
        EXPECT_EQ(frame.Color(30, 16), (Rgba{0, 0, 255})); // Nothing was drawn there.
        blending.OnFinalizeRC();
    }
    EXPECT_EQ(drawBlended(2).Color(4, 16), kColor); // An unknown view draws straight into the view.
}

TEST(MapBlending, OnlyTheManagersViewIdsGetRecords) {
    OffscreenGl gl(32, 32);
    OvvDeferredShadingForGeomap blending;
    const int last = OvvDrawMethodManager::MAX_VIEW_NUM - 1;
    blending.RegisterNewViewID(last);
    {
        const OvvDeferredShadingForGeomap::DoForScope blended(&blending, last, 128);
        EXPECT_TRUE(blended.IsBlending());
    }
    // Records are made up to the id: these would claim memory without end, or throw out of the call.
    for (const int viewId : {-1, OvvDrawMethodManager::MAX_VIEW_NUM, 2'000'000, std::numeric_limits<int>::max()}) {
        const LogCapture log;
        blending.RegisterNewViewID(viewId);
        ASSERT_EQ(log.Messages().size(), 1u) << viewId;
        const OvvDeferredShadingForGeomap::DoForScope blended(&blending, viewId, 128);
        EXPECT_FALSE(blended.IsBlending()) << viewId;
    }
}

} // namespace
} // namespace ovbase
