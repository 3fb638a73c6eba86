#include "draw/OverlayText.h"
#include "ovbase/draw/OvvColorBarSymbol.h"
#include "ovbase/draw/pointcloud/OvvPointColorOverrideMethod.h"
#include "support/TestView.h"

#include <gmock/gmock.h>

#include <cmath>

namespace ovbase {
namespace {

using namespace testing_support;

/// A bit of a rendered text, counted from its top left pixel.
bool Ink(const OvvStringBitmap& bitmap, int x, int y) {
    const std::size_t row =
        static_cast<std::size_t>(bitmap.height - 1 - y) * static_cast<std::size_t>(bitmap.width / 8);
    return bitmap.bits[row + static_cast<std::size_t>(x / 8)] & (0x80 >> (x % 8));
}

/// The rows of a text, top down, that hold ink.
std::vector<int> InkedRows(const OvvStringBitmap& bitmap) {
    std::vector<int> rows;
    for (int y = 0; y < bitmap.height; ++y) {
        for (int x = 0; x < bitmap.width; ++x) {
            if (Ink(bitmap, x, y)) {
                rows.push_back(y);
                break;
            }
        }
    }
    return rows;
}

TEST(OverlayText, LinesAreOneSpacingApartAndPaddedToWholeWords) {
    OvvStringBitmap one, two;
    ASSERT_TRUE(RenderOverlayText(L"Ab", 20, 0, one, nullptr, false, OvvDrawMethodManager::FrameType::kNone));
    EXPECT_EQ(one.height, 20);
    EXPECT_EQ(one.width % 32, 0);
    EXPECT_GE(one.width, one.textWidth);
    EXPECT_EQ(one.bits.size(), std::size_t(one.width / 8 * one.height));

    ASSERT_TRUE(RenderOverlayText(L"A\nAbc", 20, 0, two, nullptr, false, OvvDrawMethodManager::FrameType::kNone));
    EXPECT_EQ(two.height, 40);
    EXPECT_GT(two.textWidth, one.textWidth); // The longer line decides.
    // The second "A" is the first one moved down by the spacing.
    const std::vector<int> rows = InkedRows(two);
    ASSERT_FALSE(rows.empty());
    for (int y = rows.front(); y < 20; ++y) {
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(Ink(two, x, y), Ink(two, x, y + 20)) << x << ", " << y;
    }

    OvvStringBitmap fitted;
    ASSERT_TRUE(RenderOverlayText(L"A\nA", 20, 0, fitted, nullptr, true, OvvDrawMethodManager::FrameType::kNone));
    EXPECT_GE(fitted.height, 40);
    EXPECT_LE(fitted.height, 60);
}

TEST(OverlayText, JapaneseTextGetsRealGlyphs) {
    // A face without these characters would draw one and the same empty box for each.
    OvvStringBitmap kan, ji;
    ASSERT_TRUE(RenderOverlayText(L"漢", 24, 0, kan, nullptr, false, OvvDrawMethodManager::FrameType::kNone));
    ASSERT_TRUE(RenderOverlayText(L"字", 24, 0, ji, nullptr, false, OvvDrawMethodManager::FrameType::kNone));
    EXPECT_GE(kan.textWidth, 20); // Full width.
    EXPECT_NE(kan.bits, ji.bits);
    EXPECT_FALSE(InkedRows(kan).empty());
}

TEST(OverlayText, SizesBeyondTheLimitsAreCutOrRefused) {
    OvvStringBitmap bitmap, frame;
    for (const double height : {0.0, 1e300, -1e12, std::nan("")})
        EXPECT_FALSE(RenderOverlayText(L"x", height, 0, bitmap, nullptr, false, OvvDrawMethodManager::FrameType::kNone))
            << height;
    EXPECT_FALSE(RenderOverlayText(L"", 20, 0, bitmap, nullptr, false, OvvDrawMethodManager::FrameType::kNone));
    EXPECT_TRUE(bitmap.IsEmpty());

    // 2000 pixels high, so no more than 5000 wide: the line keeps the characters that fit.
    ASSERT_TRUE(RenderOverlayText(std::wstring(40, L'W'), 2000, 0, bitmap, nullptr, false,
                                  OvvDrawMethodManager::FrameType::kNone));
    EXPECT_EQ(bitmap.height, 2000);
    EXPECT_LE(std::int64_t{bitmap.textWidth} * bitmap.height, kMaxOverlayTextPixels);
    // A round frame around that would be far larger.
    EXPECT_FALSE(RenderOverlayText(std::wstring(40, L'W'), 2000, 0, bitmap, &frame, false,
                                   OvvDrawMethodManager::FrameType::kCircle));
}

TEST(OverlayText, FramesLieBehindTheText) {
    OvvStringBitmap text, frame;
    ASSERT_TRUE(RenderOverlayText(L"MMMM", 20, 0, text, &frame, false, OvvDrawMethodManager::FrameType::kCircle));
    // A square, twice the larger of the text's width and height.
    EXPECT_EQ(text.textWidth, text.height);
    EXPECT_EQ(text.height % 2, 0);
    EXPECT_GE(text.height, 40);
    const int m = text.height / 2;
    // The text is centred; the frame is white inside the circle but for the text, and black outside it.
    const std::vector<int> rows = InkedRows(text);
    ASSERT_FALSE(rows.empty());
    EXPECT_NEAR((rows.front() + rows.back()) / 2.0, m, 6);
    EXPECT_FALSE(Ink(frame, 0, 0));
    EXPECT_FALSE(Ink(frame, 3, 3));
    EXPECT_TRUE(Ink(frame, m, m / 4));
    for (int y = 0; y < text.height; ++y) {
        for (int x = 0; x < text.textWidth; ++x) {
            if (Ink(text, x, y)) {
                ASSERT_FALSE(Ink(frame, x, y)) << x << ", " << y;
            }
        }
    }

    ASSERT_TRUE(RenderOverlayText(L"x", 20, 0, text, &frame, false, OvvDrawMethodManager::FrameType::kRectangle));
    EXPECT_FALSE(Ink(frame, 0, 0));
    EXPECT_TRUE(Ink(frame, 1, 1));
    EXPECT_FALSE(Ink(frame, text.textWidth - 1, 1));
}

TEST(OverlayText, LinesSplitAtEveryLineFeed) {
    using Lines = std::vector<std::wstring_view>;
    EXPECT_EQ(SplitLines(L"a"), Lines{L"a"});
    EXPECT_EQ(SplitLines(L"a\n\nb\n"), (Lines{L"a", L"", L"b", L""}));
    OvvStringBitmap label;
    ASSERT_TRUE(RenderLabelText(L"0.50\n1.00", label, false));
    EXPECT_EQ(label.height, 20);
    ASSERT_TRUE(RenderLabelText(L"0.50", label, true));
    EXPECT_GE(label.height, 10);
    EXPECT_LE(label.height, 15);
}

/// A symbol that counts its draws.
struct CountingSymbol : OvvSymbol {
    void Draw(int) override { ++draws; }
    int draws = 0;
};

TEST(Symbols, AreDrawnWhileRegisteredAndMayOutliveTheirManager) {
    auto manager = std::make_unique<OvvDrawMethodManager>();
    CountingSymbol kept, removed;
    {
        CountingSymbol destroyed;
        for (OvvSymbol* symbol : std::initializer_list<OvvSymbol*>{&kept, &kept, &removed, &destroyed})
            manager->AddSymbol(symbol);
    }
    manager->RemoveSymbol(&removed);
    manager->RemoveSymbol(&removed);
    const CountingSymbol copy = kept;
    EXPECT_TRUE(manager->DrawSymbols(0));
    EXPECT_EQ(kept.draws, 1);
    EXPECT_EQ(removed.draws, 0);
    EXPECT_EQ(copy.draws, 0);
    EXPECT_EQ(copy.GetDrawMethodManager(), manager.get());

    manager.reset();
    // Neither the registered one nor the removed one nor the copy reaches the manager that is gone.
    EXPECT_EQ(kept.GetDrawMethodManager(), nullptr);
    EXPECT_EQ(removed.GetDrawMethodManager(), nullptr);
}

/// The colour bars of a 400 x 300 view, in OpenGL's pixels from the bottom left.
class ColourBar : public testing::Test {
protected:
    static constexpr int kWidth = 400, kHeight = 300;

    ColourBar() : view(kWidth, kHeight) {
        colouring = view->GetPointColorOverrideMethod(0);
        const unsigned char yellow[4] = {255, 255, 0, 255};
        colouring->SetColorBarStringColor(yellow);
    }

    Frame DrawBars() {
        view.Gl().Clear();
        EXPECT_TRUE(view->DrawSymbols(0));
        return view.Gl().Read();
    }

    /// The middle of a bar's fill at a height from 0 (bottom) to 1 (top).
    static Rgba FillAt(const Frame& frame, double left, double part) {
        const double x = (left + 0.0075) * kWidth;
        const double y = (1 - 0.93) * kHeight + part * 0.75 * kHeight;
        return frame.Color(static_cast<int>(x), static_cast<int>(y));
    }

    /// Yellow pixels in a box right of a bar, around a height from 0 to 1.
    static int LabelInkAt(const Frame& frame, double left, double part) {
        const int x0 = static_cast<int>((left + 0.015) * kWidth);
        const int y = static_cast<int>((1 - 0.93) * kHeight + part * 0.75 * kHeight);
        int ink = 0;
        for (int dy = -8; dy <= 16; ++dy)
            for (int x = x0; x < x0 + 40; ++x)
                ink += frame.Color(x, std::clamp(y + dy, 0, kHeight - 1)) == Rgba{255, 255, 0};
        return ink;
    }

    TestView view;
    OvvPointColorOverrideMethod* colouring = nullptr;
};

TEST_F(ColourBar, IntensityGreysRunFromTheContrastedDarkestToTheBrightest) {
    EXPECT_EQ(DrawBars().CountOtherThan({}), 0); // Nothing is coloured by intensity yet.
    colouring->SetUseColorByIntensity(true);
    const Frame frame = DrawBars();
    const int coefficient = colouring->GetUseColorIntensityContrastCoef();
    for (const double part : {0.01, 0.5, 0.99}) {
        const double level = part * 31; // Rows blend from one shade to the next.
        const int low = static_cast<int>(level);
        const double blend = level - low;
        const double grey = (1 - blend) * colouring->GetContrastValue(low * 255 / 31, coefficient) +
                            blend * colouring->GetContrastValue((low + 1) * 255 / 31, coefficient);
        const auto g = static_cast<std::uint8_t>(std::lround(grey));
        EXPECT_TRUE(FillAt(frame, 0.03, part).IsNear({g, g, g}, 4)) << part << ": " << FillAt(frame, 0.03, part);
    }
    EXPECT_GT(LabelInkAt(frame, 0.03, 0), 10);
    EXPECT_GT(LabelInkAt(frame, 0.03, 1), 10);
    EXPECT_EQ(LabelInkAt(frame, 0.03, 0.5), 0); // A grey bar has two labels only.
}

TEST_F(ColourBar, HueBarsRunFromGreenToYellowWithSevenLabels) {
    colouring->SetUseColorByHeight(true);
    colouring->SetUseColorHeightColors(OvvPointColorOverrideMethodBase::kHue);
    colouring->SetUseColorByIntensity(true);
    colouring->SetUseColorIntensityColors(OvvPointColorOverrideMethodBase::kHue);
    const Frame frame = DrawBars();
    const int coefficient = colouring->GetUseColorIntensityContrastCoef();
    const auto c = [&](int level) {
        return static_cast<std::uint8_t>(std::lround(colouring->GetContrastValue(level, coefficient)));
    };
    // The intensity bar's colours pass through the contrast, the height bar's do not.
    const std::pair<double, std::array<Rgba, 3>> bars[] = {
        {0.03, {Rgba{c(0), c(255), c(0)}, Rgba{c(0), c(0), c(255)}, Rgba{c(255), c(255), c(0)}}},
        {0.88, {Rgba{0, 255, 0}, Rgba{0, 0, 255}, Rgba{255, 255, 0}}}};
    for (const auto& [left, colours] : bars) {
        EXPECT_TRUE(FillAt(frame, left, 0.01).IsNear(colours[0], 20)) << FillAt(frame, left, 0.01);
        EXPECT_TRUE(FillAt(frame, left, 0.4).IsNear(colours[1], 20)) << FillAt(frame, left, 0.4);
        EXPECT_TRUE(FillAt(frame, left, 0.99).IsNear(colours[2], 20)) << FillAt(frame, left, 0.99);
        for (int i = 0; i <= 6; ++i)
            EXPECT_GT(LabelInkAt(frame, left, i / 6.0), 10) << left << " " << i;
    }

    colouring->SetShowColorBar(false);
    EXPECT_EQ(DrawBars().CountOtherThan({}), 0);
}

} // namespace
} // namespace ovbase

namespace ovbase {
namespace {

/// Reaches the map's own text drawing, as a derived manager may.
struct MapManager : OvvDrawMethodManager {
    using OvvDrawMethodManager::DrawStringBitmapScreen;
};

TEST(MapAttribution, IsBlackTextOnAWhiteFrame) {
    TestView view(200, 60, std::make_unique<MapManager>());
    view.Gl().Clear({0, 0, 255});
    const std::wstring text = L"(c) OpenStreetMap contributors";
    const int x = 200 - static_cast<int>(text.size() * 6 + 10), y = 60 - 12;
    static_cast<MapManager&>(view.GetManager()).DrawStringBitmapScreen(text, 6, 12, {x, y}, false, 2);
    const Frame frame = view.Gl().Read();
    struct Bounds {
        int count = 0, left = INT_MAX, bottom = INT_MAX, top = INT_MIN;
    } white, black;
    for (int py = 0; py < frame.height; ++py) {
        for (int px = 0; px < frame.width; ++px) {
            Bounds* bounds = frame.Color(px, py) == Rgba{255, 255, 255} ? &white
                             : frame.Color(px, py) == Rgba{0, 0, 0}     ? &black
                                                                        : nullptr;
            if (bounds) {
                ++bounds->count;
                bounds->left = std::min(bounds->left, px);
                bounds->bottom = std::min(bounds->bottom, py);
                bounds->top = std::max(bounds->top, py);
            }
        }
    }
    EXPECT_GT(white.count, 100);
    EXPECT_GT(black.count, 50);
    // Its lower left corner at (x, y) from the top left: 12 pixels above the bottom edge.
    EXPECT_GE(white.left, x);
    EXPECT_GE(white.bottom, 12);
    EXPECT_LE(white.top, 12 + 12);
    EXPECT_GE(black.left, x);
}

} // namespace
} // namespace ovbase

namespace ovbase {
namespace {

TEST(ScreenBitmaps, ALabelLeftOfTheViewportStillShowsItsVisiblePart) {
    OffscreenGl gl(64, 32);
    OvvStringBitmap label;
    ASSERT_TRUE(RenderLabelText(L"MMMMMMMM", label, false));
    glColor3ub(255, 255, 0);
    DrawBitmapAtPixel(label.bits.data(), label.width, label.height, {-10, 20});
    const Frame frame = gl.Read();
    const int ink = frame.Count({255, 255, 0});
    EXPECT_GT(ink, 10);
    // Drawn from 10 pixels left of the edge: nothing right of the text's end moved in.
    for (int y = 0; y < frame.height; ++y)
        for (int x = label.textWidth - 10; x < frame.width; ++x)
            ASSERT_NE(frame.Color(x, y), (Rgba{255, 255, 0})) << x << ", " << y;
}

} // namespace
} // namespace ovbase
