#pragma once

#include "ovbase/draw/OvvStringBitmap.h"
#include "ovbase/draw/OvvSymbol.h"
#include "ovbase/draw/ScreenGeometry.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ovbase {

class OvvPointColorOverrideMethod;

/// The legend of a view's point colours, which every manager draws: a bar of the intensity colours near the left
/// edge and one of the height colours near the right edge, each with its values and a title, while the view's
/// colouring uses them and shows its colour bar.
class OVBASE_API OvvColorBarSymbol : public OvvSymbol {
public:
    /// The corners of a quadrilateral in drawing order.
    struct Quad {
        std::uint32_t index[4];
    };

    /// Pixels from the bar: the title's left offset and the label's, the title's height above the top, unused.
    using Margins = std::array<int, 3>;

    OvvColorBarSymbol() = default;
    ~OvvColorBarSymbol() override = default;

    void Draw(int viewId) override;
    /// Each Draw replaces it with the view's own.
    void SetPointColorOverrideMethod(OvvPointColorOverrideMethod* method) { m_colouring = method; }

private:
    using Rgba = std::array<double, 4>;

    /// One bar: its values at the bottom and top, its colours from the bottom up, its edges in window pixels.
    struct Bar {
        double range[2] = {};
        std::vector<Rgba> colors;
        float x0 = 0, x1 = 0, y0 = 0, y1 = 0;
        int rows = 0;     ///< Fill rows, each blending from one colour to the next.
        int segments = 0; ///< Outline boxes and label intervals.
        std::wstring title;
    };

    bool DrawIntensityColorBar(const ScreenRect& rect, const Margins& margins);
    bool DrawTintsColorBar(const ScreenRect& rect, const Margins& margins);
    bool DrawOneBar(const Bar& bar, const Margins& margins);

    /// Quads filled with their vertices' colours, or their outlines; `colorComponents` is 3 or 4.
    static void DrawQuadsByVertexArray(const std::vector<float>& vertices, int colorComponents,
                                       const std::vector<float>& colors, const std::vector<Quad>& quads, bool filled);
    static bool CreateStringBitmap(const std::wstring& text, OvvStringBitmap& bitmap, bool fitLineHeight);
    /// The bitmap's lower left corner at a window pixel, in the current colour.
    static void DrawBitmapScreen(const std::uint8_t* bits, int width, int height, ScreenPoint point);
    static void DrawStringBitmapScreen(const std::wstring& text, ScreenPoint point, bool fitLineHeight);

    OvvPointColorOverrideMethod* m_colouring = nullptr;
};

} // namespace ovbase
