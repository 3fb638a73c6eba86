/*
 * Draws a view's background, a gradation or a panorama on a sphere, into a frame of 64 by 64
 * pixels and compares the pixels read back. The fixture holds the view: a test sets camera,
 * colours and pictures first, then calls Paint, which begins a frame, draws the background and
 * returns the result. The panorama has a different colour at its top, middle and bottom, so the
 * colour at the centre tells where the camera looks. The last tests check the sphere's mesh and
 * view numbers that do not exist.
 */
#include "ovbase/draw/OvvBackground.h"
#include "platform/Image.h"
#include "support/LogCapture.h"
#include "support/TestView.h"
#include "support/basic/Sandbox.h"

#include <gmock/gmock.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <cmath>

namespace ovbase {
namespace {

using namespace testing_support;
using Projection = TestCamera::Projection;

constexpr int kSide = 64;

/// A panorama whose top eighth is blue, bottom eighth green and the rest red.
platform::RgbaImage Panorama(std::uint8_t alpha) {
    platform::RgbaImage image(kSide, kSide);
    for (int y = 0; y < kSide; ++y) {
        // With 64 rows, rows 0 to 7 are blue, 8 to 55 red and 56 to 63 green.
        const Rgba band = y < kSide / 8 ? Rgba{0, 0, 255} : y >= kSide * 7 / 8 ? Rgba{0, 255, 0} : Rgba{255, 0, 0};
        for (int x = 0; x < kSide; ++x) {
            std::uint8_t* pixel = image.Pixel(x, y);
            pixel[0] = band.r, pixel[1] = band.g, pixel[2] = band.b, pixel[3] = alpha;
        }
    }
    return image;
}

platform::SystemPath WritePanorama(const char* name, std::uint8_t alpha) {
    const platform::SystemPath path = Scratch(name);
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(platform::WritePng(path, Panorama(alpha)));
    return path;
}

class Background : public testing::Test {
protected:
    Frame Paint() {
        view.BeginFrame();
        EXPECT_TRUE(view->DrawBackground(0));
        return view.Gl().Read();
    }

    Rgba Centre(const Frame& frame) { return frame.Color(frame.width / 2, frame.height / 2); }

    TestView view{64, 64};
};

TEST_F(Background, AGradationRunsFromTopToBottomAndLeavesTheStateAlone) {
    // Nothing is switched on yet: drawing succeeds but leaves each pixel at the default colour.
    EXPECT_EQ(Paint().CountOtherThan({}), 0);
    const float up[3] = {1, 0, 0};
    const float down[3] = {0, 0, 1};
    view->SetBackgroundGradationColorUpside(0, up);
    view->SetBackgroundGradationColorDownside(0, down);
    // A null colour must be ignored; the blue set just before is still expected at the bottom.
    view->SetBackgroundGradationColorDownside(0, nullptr);
    view->SetDrawBackgroundGradation(0, true);
    // Switched on so that drawing has a state to put back, which is checked after the frame.
    glEnable(GL_LIGHTING);
    const Frame frame = Paint();
    for (const int y : {0, 16, 32, 63}) {
        // Pixel centres lie between the edges of the viewport, where the two colours are.
        const double t = (y + 0.5) / 64;
        // Row 0 of the frame is the bottom. There t is 0.5 / 64, which gives a red of 2 and a blue
        // of 253; row 63 gives the reverse.
        const auto r = static_cast<std::uint8_t>(std::lround(255 * t));
        EXPECT_TRUE(frame.Color(10, y).IsNear({r, 0, static_cast<std::uint8_t>(255 - r)}, 3)) << frame.Color(10, y);
    }
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    GLboolean depthWrites = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    EXPECT_TRUE(depthWrites);
}

TEST_F(Background, ThePanoramaTurnsWithTheViewAndShowsOnlyInPerspective) {
    view->SetBackgroundImageTexture(0, WritePanorama("pano.png", 255).wstring());
    view->SetDrawBackgroundImage(0, true);
    EXPECT_EQ(Paint().CountOtherThan({}), 0); // A parallel view.

    view.Camera().projection = Projection::Perspective;
    // Down at the picture's bottom edge, up at its top edge, sideways at its middle.
    const std::pair<OvbCoord3, Rgba> looks[] = {
        {{0, 0, 10000}, {0, 255, 0}}, {{0, 0, -10000}, {0, 0, 255}}, {{-10000, 0, 0}, {255, 0, 0}}};
    for (const auto& [eye, colour] : looks) {
        view.Camera().eye = eye;
        // The up vector must not be parallel to the line of sight, so the two looks along z take y
        // instead.
        view.Camera().up = std::abs(eye.z()) > 0 ? OvbVector3(0, 1, 0) : OvbVector3(0, 0, 1);
        const Frame frame = Paint();
        EXPECT_EQ(Centre(frame), colour) << eye.x() << " " << eye.z();
        EXPECT_EQ(frame.Count(colour), 64 * 64) << "the sphere does not fill the view";
    }

    // A picture that cannot be read leaves the last one.
    view->SetBackgroundImageTexture(0, L"missing.png");
    // The camera still looks sideways from the last round, so the red middle of the earlier
    // picture is expected.
    EXPECT_EQ(Centre(Paint()), (Rgba{255, 0, 0}));
    EXPECT_FALSE(OvvBackground::IsStaticErrDrawBackgroundImage());
}

TEST_F(Background, APanoramaMayAlsoBeAJpegOrABmp) {
    view.Camera().projection = Projection::Perspective;
    view.Camera().eye = {-10000, 0, 0};
    view.Camera().up = {0, 0, 1};
    view->SetDrawBackgroundImage(0, true);
    // Each file is told by its own middle colour, since a picture that cannot be read leaves the last one.
    const std::pair<const char*, Rgba> files[] = {{"pano.jpg", {255, 0, 0}}, {"pano.bmp", {255, 255, 0}}};
    for (const auto& [name, colour] : files) {
        SCOPED_TRACE(name);
        platform::RgbaImage image = Panorama(255);
        // Only the middle band has a red of 255, so only it changes: it stays red for the JPEG and
        // becomes yellow for the BMP. If the BMP could not be read, the centre would still show
        // the red of the JPEG.
        for (std::size_t i = 0; i < image.pixels.size(); i += 4)
            if (image.pixels[i] == 255)
                image.pixels[i + 1] = colour.g;
        const std::string file = Scratch(name).string();
        const bool written = std::string_view(name).ends_with(".jpg")
                                 ? stbi_write_jpg(file.c_str(), image.width, image.height, 4, image.pixels.data(), 100)
                                 : stbi_write_bmp(file.c_str(), image.width, image.height, 4, image.pixels.data());
        ASSERT_TRUE(written);
        view->SetBackgroundImageTexture(0, Scratch(name).wstring());
        // JPEG is lossy even at quality 100, hence the tolerance.
        EXPECT_TRUE(Centre(Paint()).IsNear(colour, 8)) << Centre(Paint());
    }
}

TEST_F(Background, ATranslucentPanoramaBlendsOverTheGradation) {
    view.Camera().projection = Projection::Perspective;
    const float white[3] = {1, 1, 1};
    view->SetBackgroundGradationColorUpside(0, white);
    view->SetBackgroundGradationColorDownside(0, white);
    view->SetDrawBackgroundGradation(0, true);
    view->SetBackgroundImageTexture(0, WritePanorama("half.png", 128).wstring());
    view->SetDrawBackgroundImage(0, true);
    const double a = 128 / 255.0;
    // The green band at alpha 128 over white: green stays 255, while red and blue keep 255 * (1 -
    // 128 / 255) = 127 of the white.
    const auto mixed = static_cast<std::uint8_t>(std::lround(255 * (1 - a)));
    EXPECT_TRUE(Centre(Paint()).IsNear({mixed, 255, mixed})) << Centre(Paint());
}

TEST_F(Background, TheSphereGrowsPastTheNearPlaneAndShrinksInsideTheFarOne) {
    view.Camera().projection = Projection::Perspective;
    view->SetBackgroundImageTexture(0, WritePanorama("pano.png", 255).wstring());
    view->SetDrawBackgroundImage(0, true);
    const OvvBackground& background = *view->GetBackground(0);
    // Distance from the eye to a corner of the near plane, the farthest point of that plane in
    // view. A smaller sphere would be cut open at the corners. It reads the current camera, so it
    // must be called after the camera was changed.
    const auto corner = [&]() {
        double l, r, b, t, n, f;
        view.GetFrustum(0, l, r, b, t, n, f);
        return std::sqrt(r * r + t * t + n * n);
    };

    Paint();
    EXPECT_EQ(background.GetSphereRadius(), 7000);
    // Beyond the usual radius of 7000, so the near plane would cut away the whole sphere if it did
    // not grow.
    view.Camera().zNear = 8000;
    Paint();
    EXPECT_NEAR(background.GetSphereRadius(), corner(), 1e-9);
    EXPECT_GT(background.GetSphereRadius(), 8000);
    view.Camera().zNear = 100;
    // Now 7000 lies behind the far plane. The radius falls to the near corner's distance, and the
    // panorama must still be seen.
    view.Camera().zFar = 5000;
    EXPECT_EQ(Centre(Paint()), (Rgba{0, 255, 0}));
    EXPECT_NEAR(background.GetSphereRadius(), corner(), 1e-9);
}

TEST(BackgroundMesh, RingsAndColumnsLieAtWholeDegrees) {
    const std::vector<OvvBackground::SphereVertex> mesh = OvvBackground::BuildBackgroundSphereMesh(1000);
    ASSERT_EQ(mesh.size(), 40u * 80u);
    // Each ring has 80 vertices, so ring * 80 is its first one, and its height over the radius is
    // the cosine of the angle from the pole. Forty rings leave 39 steps of 180 / 39 = 4.6 degrees,
    // so rings 1 and 2 would lie at 4.6 and 9.2; they are expected at 4 and 9.
    const auto polarDegrees = [&](int ring) { return std::acos(mesh[ring * 80].z / 1000.0) * 180 / M_PI; };
    EXPECT_NEAR(polarDegrees(1), 4, 1e-4);
    EXPECT_NEAR(polarDegrees(2), 9, 1e-4);
    EXPECT_NEAR(polarDegrees(39), 180, 1e-4);
    EXPECT_DOUBLE_EQ(mesh[79].u, 0);
    EXPECT_DOUBLE_EQ(mesh[0].v, 1);
}

TEST(BackgroundManager, UnknownViewsAreRefused) {
    TestView view;
    const LogCapture log;
    EXPECT_FALSE(view->DrawBackground(1));
    // Drawing an unknown view is refused without a message, while the three calls below log one
    // each.
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(view->GetBackground(1), nullptr);
    view->SetDrawBackgroundGradation(-1, true);
    EXPECT_FALSE(view->IsDrawBackgroundGradation(-1));
    EXPECT_EQ(log.Messages().size(), 3u);
}

} // namespace
} // namespace ovbase
