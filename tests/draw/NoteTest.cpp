#include "ovbase/draw/OvvClipPlanes.h"
#include "ovbase/draw/OvvNoteDrawSetting.h"
#include "ovbase/draw/pointcloud/OvvPointColorOverrideMethod.h"
#include "ovbase/model/OvmBoxShape.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmFilesManager.h"
#include "ovbase/model/OvmNote.h"
#include "platform/Image.h"
#include "support/TestView.h"
#include "support/basic/Sandbox.h"

#include <gmock/gmock.h>

#include <cmath>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace ovbase {
namespace {

using namespace testing_support;

constexpr Rgba kRed{255, 0, 0};
constexpr Rgba kGreen{0, 255, 0};

/// The bounding box of the pixels of one colour, in OpenGL's pixels from the bottom left; empty when there are none.
struct Ink {
    int count = 0;
    int left = INT_MAX, bottom = INT_MAX, right = INT_MIN, top = INT_MIN;

    Ink(const Frame& frame, Rgba color) {
        for (int y = 0; y < frame.height; ++y) {
            for (int x = 0; x < frame.width; ++x) {
                if (frame.Color(x, y) == color) {
                    ++count;
                    left = std::min(left, x), right = std::max(right, x);
                    bottom = std::min(bottom, y), top = std::max(top, y);
                }
            }
        }
    }
};

/// A project with one note in a 200 x 200 parallel view from above, 2000 mm across.
class Notes : public testing::Test {
protected:
    Notes() {
        view->SetShowNote(true);
        note = project.GetNoteArray().at(static_cast<std::size_t>(project.CreateNote(-1)));
        note->OnSetUseCommon(false);
        note->OnSetText(L"WW");
        note->OnSetVectorU({1, 0, 0});
        note->OnSetVectorV({0, 1, 0});
        note->OnSetUVPosition({300, 400, 0});
        const unsigned char red[4] = {255, 0, 0, 255}, green[4] = {0, 255, 0, 255};
        note->ModifyNoteDrawSetting().SetFontColorRGBA(red);
        note->ModifyNoteDrawSetting().SetLeaderColorRGBA(green);
        note->ModifyNoteDrawSetting().SetLineWeight(100);
        note->ModifyNoteDrawSetting().SetTextHeight(20);
    }
    ~Notes() override { OvmFilesManager::GetInstance().RemoveFiles(projectId); }

    /// The text lies with its lower left corner at the label point, and the leader runs from the note's point to it.
    void ExpectInkAt(const OvbCoord3& anchor, const OvbCoord3& label) {
        const Frame frame = view.Draw();
        const ScreenPoint at = view.PixelOf(label);
        const Ink text(frame, kRed);
        ASSERT_GT(text.count, 20);
        const OvvStringBitmap& bitmap = *note->GetStringBitmap();
        EXPECT_GE(text.left, at.x);
        EXPECT_LE(text.right, at.x + bitmap.textWidth);
        EXPECT_GE(text.bottom, at.y - 1);
        EXPECT_LE(text.top, at.y + bitmap.height);
        const ScreenPoint from = view.PixelOf(anchor);
        const Ink leader(frame, kGreen);
        EXPECT_NEAR(leader.left, std::min(from.x, at.x), 1);
        EXPECT_NEAR(leader.bottom, std::min(from.y, at.y), 1);
        EXPECT_NEAR(leader.right, std::max(from.x, at.x), 1);
    }

    TestView view{200, 200};
    const int projectId = OvmFilesManager::GetInstance().CreateFiles();
    OvmFiles& project = *OvmFilesManager::GetInstance().GetFiles(projectId);
    OvmNote* note = nullptr;
};

TEST_F(Notes, TextAndLeaderLandWhereTheClosedFormPutsThem) {
    ExpectInkAt({0, 0, 0}, {300, 400, 0});
    EXPECT_EQ(note->GetStringBitmap()->height, 20);

    note->OnSetText(L"注記");
    const Ink japanese(view.Draw(), kRed);
    EXPECT_GT(japanese.count, 40);

    note->OnSetShow(false);
    EXPECT_EQ(Ink(view.Draw(), kRed).count, 0);
    note->SetHighlight(true); // Drawn again in the highlight colour, shown or not.
    EXPECT_EQ(Ink(view.Draw(), kRed).count, 0);
    EXPECT_GT(view.Draw().CountOtherThan({}), 20);
}

TEST_F(Notes, ATextBitmapThatIsShortOfItsRowsIsRenderedAgain) {
    // Set by the host for the note's height, but holding one row of the 64 its sizes promise.
    OvvStringBitmap shortOne;
    shortOne.bits.assign(32, 0xFF);
    shortOne.width = shortOne.textWidth = 256;
    shortOne.height = shortOne.textHeight = 64;
    shortOne.builtHeight = 20;
    note->SetStringBitmap(shortOne);
    ExpectInkAt({0, 0, 0}, {300, 400, 0});
    EXPECT_EQ(note->GetStringBitmap()->height, 20);
}

TEST_F(Notes, AReferenceMarkFarOffTheViewIsLeftOutAndTheNoteStillDrawn) {
    // The anchor lies a nanometre in front of the eye's plane, 1 m to the side: it projects some 10^12 pixels away.
    note->ModifyNoteDrawSetting().SetShowReferencePosition(true);
    view.Camera().projection = TestCamera::Projection::Perspective;
    note->OnSetPosition({1000, 0, view.Camera().eye.z() - 1e-9});
    note->OnSetUVPosition({-1000, 0, -5000});
    EXPECT_GT(Ink(view.Draw(), kRed).count, 20);
}

TEST_F(Notes, FarFromTheOriginAndUnderAProjectMatrixTheyLandInTheSamePlace) {
    const OvbMatrix4 placed = OvbMatrix4().RotateZ(0.5).Translate({1e8, -2e8, 30});
    project.SetMatrix(placed);
    note->OnSetPosition({100, 50, 0});
    const OvbCoord3 anchor = OvbCoord3(100, 50, 0) * placed;
    const OvbCoord3 label = OvbCoord3(400, 450, 0) * placed;
    view.Camera().eye = anchor + OvbVector3(0, 0, 10000);
    view.Camera().target = anchor;
    ASSERT_TRUE(view.IsHugeCoordinate(0));
    ExpectInkAt(anchor, label);
}

TEST_F(Notes, OnASurveyGridASectionKeepsTheNotesOnItsSide) {
    // 5,400 km north, where a float steps by 512 mm: a note 200 mm beyond a section 100 mm from a whole kilometre
    // would be rounded back across it.
    const OvbCoord3 anchor(500'000'000, 5'400'000'200, 0);
    note->OnSetPosition(anchor);
    view.Camera().eye = anchor + OvbVector3(0, 0, 10000);
    view.Camera().target = anchor;
    const auto section = [&](double keepFromY) {
        OvvClipPlanes planes;
        planes.SetPlane(0, 0, 1, 0, -keepFromY); // Keeps y >= keepFromY.
        planes.SetEnabledPlane(0, true);
        view->SetClipPlanes(0, planes);
        return Ink(view.Draw(), kRed).count;
    };
    EXPECT_GT(section(5'400'000'100), 20) << "on the kept side";
    EXPECT_EQ(section(5'400'000'300), 0) << "on the cut side";
}

TEST_F(Notes, RealSizeTextScalesWithTheViewAndVanishesBelowAPixel) {
    note->ModifyNoteDrawSetting().SetNoteFontMode(static_cast<OvvNoteDrawSetting::AN_NOTE_FONT_MODE>(1));
    note->ModifyNoteDrawSetting().SetTextRealHeight(50);
    view.Camera().halfHeight = 200; // 400 mm over 200 pixels.
    note->OnSetUVPosition({30, 40, 0});
    view.Draw();
    EXPECT_EQ(note->GetStringBitmap()->height, 25);

    // Not even the leader; nor for a height that is no number.
    for (const double height : {1.0, std::nan("")}) {
        note->ModifyNoteDrawSetting().SetTextRealHeight(height);
        EXPECT_EQ(view.Draw().CountOtherThan({}), 0) << height;
    }
}

// A symbol is looked for in the "System" folder and then in the symbol folder itself; a name that leads out of the
// folder is not followed. Only a PNG keeps its transparency.
TEST_F(Notes, SymbolIconsEndAtTheLabelPoint) {
    ASSERT_TRUE(project.ModifyDataFolder().ChangeSession(Scratch("noted").wstring()));
    const platform::SystemPath folder(note->GetUserSymbolPath());
    platform::RgbaImage pin(8, 8); // Blue on the left, transparent on the right.
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            std::uint8_t* pixel = pin.Pixel(x, y);
            pixel[2] = 255, pixel[3] = x < 4 ? 255 : 0;
        }
    }
    ASSERT_TRUE(platform::WritePng(folder / "pin.png", pin));
    ASSERT_TRUE(platform::WritePng(folder / ".." / "outside.png", pin));
    ASSERT_TRUE(stbi_write_bmp((folder / "pin.bmp").string().c_str(), 8, 8, 4, pin.pixels.data()));
    note->OnSetText(L"");
    const ScreenPoint at = view.PixelOf({300, 400, 0});
    const struct {
        const wchar_t* name;
        int width; ///< Of the blue part.
    } cases[] = {{L"../outside.png", 0}, {L"pin.png", 16}, {L"pin.bmp", 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.name)));
        note->SetSymbol(c.name);
        const Ink icon(view.Draw(), {0, 0, 255});
        EXPECT_EQ(icon.count, 32 * c.width);
        if (c.width == 0)
            continue;
        EXPECT_EQ(icon.left, at.x - 32);
        EXPECT_NEAR(icon.bottom, at.y, 1);
        EXPECT_EQ(icon.top - icon.bottom, 31);
    }
}

} // namespace
} // namespace ovbase

namespace ovbase {
namespace {

/// Background, a translucent box, a note and the colour bar: one frame of each kind of drawing.
Frame DrawEverything(platform::GlBackend backend) {
    TestView view(160, 120, nullptr, backend);
    const int id = OvmFilesManager::GetInstance().CreateFiles();
    OvmFiles& project = *OvmFilesManager::GetInstance().GetFiles(id);
    const float top[3] = {0.2f, 0.3f, 0.4f}, bottom[3] = {0, 0, 0.1f};
    view->SetBackgroundGradationColorUpside(0, top);
    view->SetBackgroundGradationColorDownside(0, bottom);
    view->SetDrawBackgroundGradation(0, true);
    OvmBoxShape& box = *project.GetBoxShapeArray().at(static_cast<std::size_t>(project.CreateBoxShape()));
    box.SetBox(OvbBox({-300, -300, -100}, {300, 300, 0}));
    const float color[4] = {1, 0.5f, 0, 0.5f};
    box.SetColor(color);
    OvmNote& note = *project.GetNoteArray().at(static_cast<std::size_t>(project.CreateNote(-1)));
    note.OnSetText(L"注記 1");
    note.OnSetUVPosition({200, 300, 0});
    view->SetShowNote(true);
    view->GetPointColorOverrideMethod(0)->SetUseColorByIntensity(true);

    view.BeginFrame();
    EXPECT_TRUE(view->DrawBackground(0));
    EXPECT_TRUE(view->DrawFilesManager(0));
    EXPECT_TRUE(view->DrawSymbols(0));
    const Frame frame = view.Gl().Read();
    OvmFilesManager::GetInstance().RemoveFiles(id);
    return frame;
}

// CTest runs this once more inside a virtual X server.
TEST(WholeFrame, DrawsTheSameUnderGlx) {
    if (!std::getenv("OVBASE_TEST_GLX"))
        GTEST_SKIP() << "set OVBASE_TEST_GLX where there is an X display";
    const Frame egl = DrawEverything(platform::GlBackend::kEgl);
    const Frame glx = DrawEverything(platform::GlBackend::kGlx);
    EXPECT_GT(egl.CountOtherThan(egl.Color(80, 0), 30), 1000); // More than the background.
    int different = 0;
    for (int y = 0; y < egl.height; ++y)
        for (int x = 0; x < egl.width; ++x)
            different += !egl.Color(x, y).IsNear(glx.Color(x, y), 2);
    EXPECT_EQ(different, 0);
}

} // namespace
} // namespace ovbase
