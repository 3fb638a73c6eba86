/*
 * Draws colour bars with value labels over a view, one for colouring by intensity near the left
 * edge and one for colouring by height near the right. Draw fetches the view's colouring method
 * into m_colouring, which the bar methods rely on, so Draw must run first. DrawIntensityColorBar
 * and DrawTintsColorBar fill a Bar with colours, range and position, and DrawOneBar turns it into
 * fill, outline, title and labels.
 */
#include "ovbase/draw/OvvColorBarSymbol.h"

#include "draw/GlScopes.h"
#include "draw/OverlayText.h"
#include "ovbase/draw/OvvDrawMethodManager.h"
#include "ovbase/draw/pointcloud/OvvPointColorOverrideMethod.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"

#include <fmt/format.h>

#include <algorithm>

namespace ovbase {
namespace {

using ColorSet = OvvPointColorOverrideMethodBase::UseColorSetColorsType;

// In pixels: the first entry shifts text to the right of the bar and the labels down, the second
// lifts the title above the bar's top.
constexpr OvvColorBarSymbol::Margins kMargins{5, 20, 45};
constexpr int kShadeCount = 32; ///< Colours of an intensity bar.
constexpr int kHueSegments = 6;

// Where the bars lie, as parts of the viewport.
constexpr float kIntensityLeft = 0.03f;
// In a viewport of 1000 by 800 the height bar spans x from 880 to 895 and y from 144 to 744,
// counted from the top.
constexpr float kHeightLeft = 0.88f;
constexpr float kBarWidth = 0.015f;
constexpr float kBarTop = 0.18f;
constexpr float kBarHeight = 0.75f;

/// The red, green or blue part of a hue angle in degrees: 255 over 60 to 180, falling to 0 at 240, rising from 0.
int HueRamp(float degrees) {
    // Taking off one turn is enough, as the callers pass about 540 degrees at most. Ramp values
    // are truncated: 30 degrees gives 127.
    if (degrees > 360)
        degrees -= 360;
    if (degrees < 60)
        return static_cast<int>(degrees * 4.25f);
    if (degrees < 180)
        return 255;
    if (degrees < 240)
        return static_cast<int>((240 - degrees) * 4.25f);
    return 0;
}

/// The six corners of the hue circle that both hue bars run through, bottom to top.
const std::vector<std::array<double, 4>>& HueCorners() {
    // Green, cyan, blue, magenta, red and yellow, as RGBA; the intensity bar gets the same run
    // from HueRamp.
    static const std::vector<std::array<double, 4>> corners{{0, 1, 0, 1}, {0, 1, 1, 1}, {0, 0, 1, 1},
                                                            {1, 0, 1, 1}, {1, 0, 0, 1}, {1, 1, 0, 1}};
    return corners;
}

std::array<float, 3> ByteColor(const unsigned char rgba[4]) {
    return {rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f};
}

const wchar_t* PoolText(const wchar_t* identifier) {
    return OrvaneBaseEnv::LoadStringFromOVBasePool(L"View", identifier);
}

} // namespace

void OvvColorBarSymbol::Draw(int viewId) {
    OvvDrawMethodManager* manager = GetDrawMethodManager();
    if (!manager)
        return;
    m_colouring = manager->GetPointColorOverrideMethod(viewId);
    if (!m_colouring || !m_colouring->IsShowColorBar() ||
        !(m_colouring->GetUseColorByIntensity() || m_colouring->GetUseColorByHeight()))
        return;
    const GlViewport viewport = GlViewport::Current();
    const ScreenRect rect{0, 0, viewport.width, viewport.height};
    if (m_colouring->GetUseColorByIntensity())
        DrawIntensityColorBar(rect, kMargins);
    if (m_colouring->GetUseColorByHeight())
        DrawTintsColorBar(rect, kMargins);
}

bool OvvColorBarSymbol::DrawIntensityColorBar(const ScreenRect& rect, const Margins& margins) {
    const ColorSet set = m_colouring->GetUseColorIntensityColors();
    // A colour set without a bar is not an error: nothing is drawn and the result is still true.
    if (set != ColorSet::kGrayScale && set != ColorSet::kHue && set != ColorSet::kGrayScaleInverted)
        return true;
    // Loaded on the first call that gets here and kept from then on, so a later change in the
    // string pool does not show.
    static const std::wstring title = PoolText(L"Intensity");

    const int coefficient = m_colouring->GetUseColorIntensityContrastCoef();
    const auto contrast = [&](int level) { return m_colouring->GetContrastValue(level, coefficient) / 255; };
    Bar bar;
    bar.title = title;
    // The labels use a scale on which 65535 reads 1.00.
    bar.range[0] = m_colouring->GetIntensityRangeMin() / 65535.0;
    bar.range[1] = m_colouring->GetIntensityRangeMax() / 65535.0;
    // Colours sit on the edges between rows, so 32 of them make 31 rows.
    bar.rows = kShadeCount - 1;
    bar.segments = set == ColorSet::kHue ? kHueSegments : 1;
    // The hue stops at 300 degrees, yellow; a full turn would end on the green it began with, and
    // both ends of the bar would look alike.
    const float hueStep = 300.0f / (kShadeCount - 1);
    for (int k = 0; k < kShadeCount; ++k) {
        if (set == ColorSet::kHue) {
            // At hue 60 the three angles are 300, 180 and 60, which give 0, 255 and 255: cyan,
            // before contrast is applied.
            const float hue = static_cast<float>(k) * hueStep;
            bar.colors.push_back(
                {contrast(HueRamp(hue + 240)), contrast(HueRamp(hue + 120)), contrast(HueRamp(hue)), 1});
        } else {
            const int shade = set == ColorSet::kGrayScale ? k : kShadeCount - 1 - k;
            // Whole-number division: shade 16 becomes 16 * 255 / 31 = 131, and shade 31 becomes
            // 255.
            const double grey = contrast(shade * 255 / (kShadeCount - 1));
            bar.colors.push_back({grey, grey, grey, 1});
        }
    }
    bar.x0 = static_cast<float>(rect.left) + kIntensityLeft * static_cast<float>(rect.Width());
    bar.x1 = bar.x0 + kBarWidth * static_cast<float>(rect.Width());
    bar.y0 = static_cast<float>(rect.top) + kBarTop * static_cast<float>(rect.Height());
    bar.y1 = bar.y0 + kBarHeight * static_cast<float>(rect.Height());
    return DrawOneBar(bar, margins);
}

bool OvvColorBarSymbol::DrawTintsColorBar(const ScreenRect& rect, const Margins& margins) {
    const ColorSet set = m_colouring->GetUseColorHeightColors();
    Bar bar;
    switch (set) {
    case ColorSet::kGrayScale: bar.colors = {{0, 0, 0, 1}, {1, 1, 1, 1}}; break;
    case ColorSet::kGrayScaleInverted: bar.colors = {{1, 1, 1, 1}, {0, 0, 0, 1}}; break;
    case ColorSet::kHue: bar.colors = HueCorners(); break;
    default: return true;
    }
    static const std::wstring heightTitle = PoolText(L"Tints");
    // The unit is added to this copy, not to the static title, where it would pile up with each
    // draw.
    bar.title = heightTitle;
    const double bottom = m_colouring->GetUseColorHeightBottom();
    const double top = m_colouring->GetUseColorHeightTop();
    if (OrvaneBaseEnv::IsUseDisplayUnit()) {
        bar.title += L" (" + std::wstring(OrvaneBaseEnv::GetDisplayUnitString()) + L")";
        bar.range[0] = OrvaneBaseEnv::ConvDisplayUnit(bottom);
        bar.range[1] = OrvaneBaseEnv::ConvDisplayUnit(top);
    } else {
        // The manager is there, as Draw returns early without one.
        const double scale = GetDrawMethodManager()->GetDrawScale();
        bar.range[0] = bottom * scale;
        bar.range[1] = top * scale;
    }
    // Six hue corners give 5 colour rows but 6 outlined segments, so the inner rungs of the
    // outline do not fall on the colour corners; two greys give one row and one segment.
    bar.rows = static_cast<int>(bar.colors.size()) - 1;
    bar.segments = set == ColorSet::kHue ? kHueSegments : 1;
    bar.x0 = static_cast<float>(rect.left) + kHeightLeft * static_cast<float>(rect.Width());
    bar.x1 = bar.x0 + kBarWidth * static_cast<float>(rect.Width());
    bar.y0 = static_cast<float>(rect.top) + kBarTop * static_cast<float>(rect.Height());
    bar.y1 = bar.y0 + kBarHeight * static_cast<float>(rect.Height());
    return DrawOneBar(bar, margins);
}

bool OvvColorBarSymbol::DrawOneBar(const Bar& bar, const Margins& margins) {
    // Both the fill and the outline are a ladder of vertex pairs, climbing from the bottom edge.
    const auto ladder = [&](int steps) {
        const float step = (bar.y1 - bar.y0) * (1.0f / static_cast<float>(steps));
        std::vector<float> vertices{bar.x0, bar.y1, 0, bar.x1, bar.y1, 0};
        for (int k = 0; k < steps; ++k) {
            for (int side = 0; side < 2; ++side) {
                // Six floats back is the vertex one rung below on the same side; the new one
                // copies its x and moves up by a step, which means a smaller y. A ladder of n
                // steps has n + 1 pairs.
                const std::size_t below = vertices.size() - 6;
                vertices.insert(vertices.end(), {vertices[below], vertices[below + 1] - step, 0});
            }
        }
        return vertices;
    };
    // One list serves both ladders, so it must cover the longer one; each draw takes the front
    // part it needs. The index order walks round the edge of a quad, as 2, 3, 5, 4 for q = 1;
    // counting straight up would make the quad cross itself.
    const auto quadCount = static_cast<std::uint32_t>(std::max(bar.rows, bar.segments));
    std::vector<Quad> quads;
    quads.reserve(quadCount);
    for (std::uint32_t q = 0; q < quadCount; ++q)
        quads.push_back({{2 * q, 2 * q + 1, 2 * q + 3, 2 * q + 2}});

    const std::vector<float> fill = ladder(bar.rows);
    std::vector<float> fillColors;
    for (std::size_t i = 0; i < fill.size() / 3; ++i) {
        // Vertices 2k and 2k + 1 share colour k, so the colour changes only along the bar's
        // height.
        const Rgba& color = bar.colors[std::min(i / 2, bar.colors.size() - 1)];
        fillColors.insert(fillColors.end(), color.begin(), color.end());
    }
    const std::vector<float> outline = ladder(bar.segments);
    unsigned char lineRgba[4] = {};
    m_colouring->GetColorBarLineColor(lineRgba);
    const std::array<float, 3> line = ByteColor(lineRgba);
    std::vector<float> outlineColors;
    for (std::size_t i = 0; i < outline.size() / 3; ++i)
        outlineColors.insert(outlineColors.end(), {line[0], line[1], line[2], 1.0f});

    const PassStateScope unlitOnTop({.depthTest = false});
    {
        const ScreenModeScope screen;
        const std::vector<Quad> fillQuads(quads.begin(), quads.begin() + bar.rows);
        DrawQuadsByVertexArray(fill, 4, fillColors, fillQuads, true);
        const std::vector<Quad> outlineQuads(quads.begin(), quads.begin() + bar.segments);
        DrawQuadsByVertexArray(outline, 4, outlineColors, outlineQuads, false);
    }
    unsigned char textRgba[4] = {};
    m_colouring->GetColorBarStringColor(textRgba);
    const std::array<float, 3> text = ByteColor(textRgba);
    // Needed before the text, because drawing the outline leaves its own colour current.
    glColor3f(text[0], text[1], text[2]);

    // The last vertex is the top right corner; its x and y sit 3 and 2 floats before the end.
    const float xt = fill[fill.size() - 3];
    const float yt = fill[fill.size() - 2];
    if (!bar.title.empty())
        DrawStringBitmapScreen(bar.title, {static_cast<int>(xt) + margins[0], static_cast<int>(yt) - margins[1]},
                               false);
    for (int i = 0; i <= bar.segments; ++i) {
        // The end labels take the range's own values, free of rounding. For a range of 0 to 3 in 6
        // segments, label 2 reads 1.00 and stands a third of the way up.
        const double value = i == 0 ? bar.range[0]
                             : i == bar.segments
                                 ? bar.range[1]
                                 : bar.range[0] + (bar.range[1] - bar.range[0]) * i * (1.0 / bar.segments);
        const std::string label = fmt::format("{:.2f}", value);
        const int rise = static_cast<int>((bar.y1 - yt) * static_cast<float>(i) / static_cast<float>(bar.segments));
        DrawStringBitmapScreen(std::wstring(label.begin(), label.end()),
                               {static_cast<int>(bar.x1) + margins[0], static_cast<int>(bar.y1) + margins[0] - rise},
                               false);
    }
    return true;
}

void OvvColorBarSymbol::DrawQuadsByVertexArray(const std::vector<float>& vertices, int colorComponents,
                                               const std::vector<float>& colors, const std::vector<Quad>& quads,
                                               bool filled) {
    if (vertices.size() < 3 || quads.empty())
        return;
    const auto components = static_cast<std::size_t>(colorComponents);
    if (filled) {
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, vertices.data());
        glColorPointer(colorComponents, GL_FLOAT, 0, colors.data());
        // The quads are read as a plain run of indices, so Quad must stay four packed 32-bit
        // numbers.
        glDrawElements(GL_QUADS, static_cast<GLsizei>(quads.size() * 4), GL_UNSIGNED_INT, quads.data());
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        return;
    }
    // Each quad gets a closed loop of its own, so a rung between two segments is drawn twice. One
    // index picks both the position, 3 floats per vertex, and the colour, colorComponents floats
    // per vertex.
    for (const Quad& quad : quads) {
        glBegin(GL_LINE_LOOP);
        for (const std::uint32_t index : quad.index) {
            const float* color = &colors[index * components];
            if (colorComponents == 4)
                glColor4fv(color);
            else
                glColor3fv(color);
            glVertex3fv(&vertices[index * 3]);
        }
        glEnd();
    }
}

bool OvvColorBarSymbol::CreateStringBitmap(const std::wstring& text, OvvStringBitmap& bitmap, bool fitLineHeight) {
    return RenderLabelText(text, bitmap, fitLineHeight);
}

void OvvColorBarSymbol::DrawBitmapScreen(const std::uint8_t* bits, int width, int height, ScreenPoint point) {
    DrawBitmapAtPixel(bits, width, height, point);
}

// Empty text, or text that cannot be turned into a bitmap, draws nothing.
void OvvColorBarSymbol::DrawStringBitmapScreen(const std::wstring& text, ScreenPoint point, bool fitLineHeight) {
    OvvStringBitmap bitmap;
    if (!text.empty() && CreateStringBitmap(text, bitmap, fitLineHeight))
        DrawBitmapScreen(bitmap.bits.data(), bitmap.width, bitmap.height, point);
}

} // namespace ovbase
