/*
 * Turns text into one-bit bitmaps and puts such bitmaps and filled rectangles on the screen with
 * OpenGL. Both renderers take the same path: open a cached face, split the text, measure the
 * lines, size a canvas, draw into it and hand its bits to the caller's OvvStringBitmap. Canvas
 * rows run bottom up with the leftmost pixel in a byte's top bit, which is the layout that
 * DrawBitmapAtPixel tells OpenGL to read. Fonts are cached per thread, so a font pointer is used
 * only within the call that fetched it.
 */
#include "draw/OverlayText.h"

#include "draw/GlScopes.h"
#include "ovbase/draw/OvvBitmap.h"
#include "platform/Font.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>

namespace ovbase {
namespace {

/// The faces that the system draws its texts in, with the installed families that take their place.
enum class Face { kOverlay, kLabel };

const std::vector<std::string>& Families(Face face) {
    static const std::vector<std::string> overlay{"IPAGothic", "sans-serif"};
    static const std::vector<std::string> label{"IPAPGothic", "IPAGothic", "sans-serif"};
    return face == Face::kOverlay ? overlay : label;
}

constexpr int kLabelCharacterHeight = 10;
constexpr int kLabelCharacterWidth = 6;
constexpr int kLabelMaxLineHeight = 15;
// The three components are equal, so the grey is the same in RGB and in BGR order.
constexpr std::uint32_t kGrey = 0xCCCCCC;

/// Opening a face reads its file, so each thread keeps the few sizes that it uses.
const platform::Font* OpenFont(Face face, int height, int width) {
    // A returned pointer lasts only until a later call on this thread clears the full cache. A
    // face that cannot be opened is kept as null, so it is not tried again while its entry lasts.
    thread_local std::map<std::array<int, 3>, std::unique_ptr<platform::Font>> fonts;
    const std::array<int, 3> key{static_cast<int>(face), height, width};
    auto found = fonts.find(key);
    if (found == fonts.end()) {
        constexpr std::size_t kMaxFonts = 32;
        // Clearing before the insertion lets the new entry survive: the 33rd key empties the map
        // and becomes its only entry.
        if (fonts.size() >= kMaxFonts)
            fonts.clear();
        found = fonts.emplace(key, platform::Font::Open(Families(face), height, width)).first;
    }
    return found->second.get();
}

/// A one-bit bitmap in the making, rows bottom up.
class MonoCanvas {
public:
    bool Make(int width, int height) {
        m_bitmap = std::make_unique<OvvBitmap>();
        // Rows must fill whole 4-byte units, so the width is rounded up to a multiple of 32
        // pixels: 33 becomes 64, while 32 stays 32.
        if (!m_bitmap->Init({(width + 31) / 32 * 32, height}, OvvBitmap::kBitCount1) || !m_bitmap->CreateSection())
            return false;
        m_bitmap->ModifyColorTable() = {0, kGrey};
        m_view = {m_bitmap->GetBitmapImage(), m_bitmap->GetSize().width, height, m_bitmap->GetRowBytes()};
        return true;
    }

    const platform::MonoBitmapView& View() const { return m_view; }

    /// `y` counts downwards from the top row.
    void Set(int x, int y, bool on) {
        // With a height of 10, y 0 selects the last row in memory, row 9, and x 10 selects byte 1
        // with mask 0x20. Nothing checks the range, so callers must stay inside the canvas.
        std::uint8_t& byte = m_view.bits[static_cast<std::ptrdiff_t>(m_view.height - 1 - y) * m_view.rowBytes + x / 8];
        const auto mask = static_cast<std::uint8_t>(0x80u >> (x % 8));
        byte = on ? byte | mask : byte & static_cast<std::uint8_t>(~mask);
    }

    // Call this last, since the view still points at the bits that the target now holds. The
    // target's width is the padded one; textWidth tells how much of it counts.
    void Hand(OvvStringBitmap& target, int textWidth, double builtHeight) {
        target.width = m_view.width;
        target.height = target.textHeight = m_view.height;
        target.textWidth = textWidth;
        target.builtHeight = builtHeight;
        target.bits = m_bitmap->Detach();
    }

private:
    std::unique_ptr<OvvBitmap> m_bitmap;
    platform::MonoBitmapView m_view;
};

void DrawLines(const platform::Font& font, const std::vector<std::wstring_view>& lines, ScreenPoint origin,
               double lineSpacing, const platform::MonoBitmapView& target, bool ink) {
    // Each offset is computed from the line's index and then truncated, so fractions do not add up
    // to a drift: a spacing of 12.5 puts lines at 0, 12, 25 and 37.
    for (std::size_t i = 0; i < lines.size(); ++i)
        font.Draw(lines[i], origin.x, origin.y + static_cast<int>(static_cast<double>(i) * lineSpacing), target, ink);
}

/// Fills the frame's inside white; the outline, one pixel wide, stays black.
void PaintFrame(MonoCanvas& canvas, OvvDrawMethodManager::FrameType type, int width, int height) {
    if (type == OvvDrawMethodManager::FrameType::kRectangle) {
        for (int y = 1; y < height - 1; ++y)
            for (int x = 1; x < width - 1; ++x)
                canvas.Set(x, y, true);
    } else if (type == OvvDrawMethodManager::FrameType::kCircle) {
        // The width serves both axes, so the canvas must be square. At width 200, pixel 1 of a
        // middle row lies 98.5 from the centre and stays off, while pixel 2 at 97.5 is inside the
        // limit of 98.
        const double centre = width / 2.0;
        const double inner = centre - 2;
        for (int y = 1; y < height - 1; ++y)
            for (int x = 1; x < width - 1; ++x)
                canvas.Set(x, y, std::hypot(x + 0.5 - centre, y + 0.5 - centre) < inner);
    }
}

} // namespace

// The views point into the caller's text, which must outlive them. "a\n\nb\n" gives "a", "", "b"
// and "", and an empty text gives one empty line, so the result is never empty.
std::vector<std::wstring_view> SplitLines(std::wstring_view text) {
    std::vector<std::wstring_view> lines;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(L'\n', start);
        lines.push_back(text.substr(start, end == std::wstring_view::npos ? std::wstring_view::npos : end - start));
        if (end == std::wstring_view::npos)
            return lines;
        start = end + 1;
    }
}

bool RenderOverlayText(std::wstring_view text, double fontHeight, double fontWidth, OvvStringBitmap& bitmap,
                       OvvStringBitmap* frame, bool fitLineHeight, OvvDrawMethodManager::FrameType frameType) {
    // These checks come before the casts below, because converting a NaN or an out-of-range double
    // to int is undefined.
    if (text.empty() || !std::isfinite(fontHeight) || !std::isfinite(fontWidth) ||
        std::abs(fontHeight) > kMaxOverlayTextPixels || std::abs(fontWidth) > kMaxOverlayTextPixels)
        return false;
    const int characterHeight = std::abs(static_cast<int>(fontHeight));
    const platform::Font* font = OpenFont(Face::kOverlay, characterHeight, std::abs(static_cast<int>(fontWidth)));
    if (!font)
        return false;

    // The spacing keeps the sign and fraction that the face's size drops. A negative height
    // therefore opens a face but fails the height check below.
    double lineSpacing = fontHeight;
    const int cell = font->Metrics().height + font->Metrics().externalLeading;
    // For a font height of 20, a cell of 26 gives a spacing of 26, and a cell of 35 is held to 30.
    if (fitLineHeight && cell > characterHeight)
        lineSpacing = std::min<double>(cell, std::trunc(fontHeight * 1.5));

    std::vector<std::wstring_view> lines = SplitLines(text);
    int maxWidth = 0;
    std::size_t longest = 1;
    for (const std::wstring_view line : lines) {
        // Remembers the character count of the widest line, at least 1 because it becomes a
        // divisor below.
        if (const int width = font->MeasureWidth(line); width > maxWidth) {
            maxWidth = width;
            longest = std::max<std::size_t>(line.size(), 1);
        }
    }
    // An empty text still makes one column, rather than a bitmap as wide as the limit.
    long long width = std::max(maxWidth, 1);
    // The spacing is rounded up before it is multiplied: three lines at 12.5 get 39 rows, enough
    // for the last one, which starts at 25. Refusing heights below 1 also protects the division
    // that follows.
    const long long height = static_cast<long long>(std::ceil(lineSpacing) * static_cast<double>(lines.size()));
    if (height < 1 || height > kMaxOverlayTextPixels)
        return false;
    // The 32 pixels held back leave room for the canvas to round its width up.
    const long long maxWidthPixels =
        std::min<long long>(OvvBitmap::kMaxSidePixels - 32, kMaxOverlayTextPixels / height);
    if (width > maxWidthPixels) {
        width = std::max(maxWidthPixels, 1LL);
        // The widest line's average character width, rounded up, sets one cut for all lines. If
        // 10,000 pixels are allowed and that line has 1,000 characters in 12,000 pixels, each
        // counts as 12 and lines keep 833.
        const long long charWidth = (maxWidth + static_cast<long long>(longest) - 1) / static_cast<long long>(longest);
        const std::size_t maxChars = charWidth > 0 ? static_cast<std::size_t>(width / charWidth) : 0;
        for (std::wstring_view& line : lines)
            line = line.substr(0, maxChars);
    }

    ScreenPoint origin;
    long long side[2] = {width, height};
    if (frameType == OvvDrawMethodManager::FrameType::kCircle) {
        // The circle's diameter is twice the text's longer side, so the corners fit inside. Text
        // of 100 by 20 gets a square of 200 with its origin at (50, 90), which centres it.
        const long long m = std::max(width, height);
        origin = {static_cast<int>(m - (width + 1) / 2), static_cast<int>(m - (height + 1) / 2)};
        side[0] = side[1] = 2 * m;
        if (side[0] * side[1] > kMaxOverlayTextPixels || side[0] > OvvBitmap::kMaxSidePixels - 32)
            return false;
    }
    const int w = static_cast<int>(side[0]);
    const int h = static_cast<int>(side[1]);

    MonoCanvas canvas;
    if (!canvas.Make(w, h))
        return false;
    DrawLines(*font, lines, origin, lineSpacing, canvas.View(), true);
    canvas.Hand(bitmap, w, fontHeight);

    if (!frame || frameType == OvvDrawMethodManager::FrameType::kNone)
        return true;
    MonoCanvas back;
    if (!back.Make(w, h))
        return false;
    // On a painted frame the text is drawn without ink, against the white inside. Any other frame
    // type leaves the canvas unpainted, so there the text is drawn with ink.
    const bool framed = frameType == OvvDrawMethodManager::FrameType::kRectangle ||
                        frameType == OvvDrawMethodManager::FrameType::kCircle;
    PaintFrame(back, frameType, w, h);
    DrawLines(*font, lines, origin, lineSpacing, back.View(), !framed);
    back.Hand(*frame, w, fontHeight);
    return true;
}

bool RenderLabelText(std::wstring_view text, OvvStringBitmap& bitmap, bool fitLineHeight) {
    if (text.empty())
        return false;
    const platform::Font* font = OpenFont(Face::kLabel, kLabelCharacterHeight, kLabelCharacterWidth);
    if (!font)
        return false;
    int lineHeight = kLabelCharacterHeight;
    // A face height of 11 with internal leading of 2 gives 13, and a sum of 18 is held to 15.
    if (fitLineHeight)
        lineHeight = std::clamp(font->Metrics().height + font->Metrics().internalLeading, kLabelCharacterHeight,
                                kLabelMaxLineHeight);
    const std::vector<std::wstring_view> lines = SplitLines(text);
    int width = 1;
    for (const std::wstring_view line : lines)
        width = std::max(width, font->MeasureWidth(line));
    // Dividing the limit, rather than multiplying the line count, keeps the height computed below
    // from overflowing an int.
    if (lines.size() > static_cast<std::size_t>(OvvBitmap::kMaxSidePixels / lineHeight))
        return false;

    MonoCanvas canvas;
    if (!canvas.Make(width, lineHeight * static_cast<int>(lines.size())))
        return false;
    DrawLines(*font, lines, {}, lineHeight, canvas.View(), true);
    canvas.Hand(bitmap, width, kLabelCharacterHeight);
    return true;
}

void DrawBitmapAtPixel(const std::uint8_t* bits, int width, int height, ScreenPoint pixel) {
    if (!bits || width < 1 || height < 1)
        return;
    const GlViewport viewport = GlViewport::Current();
    const ScreenModeScope screen;
    // The unpack settings are the caller's, so they are saved here and put back by the pop at the
    // end. The values set match MonoCanvas: rows padded to 4 bytes, top bit first.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);

    glRasterPos2i(pixel.x, pixel.y);
    if (!GlInteger(GL_CURRENT_RASTER_POSITION_VALID)) {
        // Start inside, then move out: a raster position outside the viewport is refused, a move there is not.
        const ScreenPoint centre{(viewport.x + viewport.width) / 2, (viewport.y + viewport.height) / 2};
        // The bitmap call without pixels only moves the raster position, and its y grows upwards,
        // hence the swapped difference. From a centre of (400, 300), pixel (-10, 620) is a move of
        // (-410, -320).
        glRasterPos2i(centre.x, centre.y);
        if (GlInteger(GL_CURRENT_RASTER_POSITION_VALID))
            glBitmap(0, 0, 0, 0, static_cast<float>(pixel.x - centre.x), static_cast<float>(centre.y - pixel.y),
                     nullptr);
    }
    glBitmap(width, height, 0, 0, 0, 0, bits);
    glPopClientAttrib();
}

void FillPixelRect(const ScreenRect& rect) {
    const ScreenModeScope screen;
    glBegin(GL_QUADS);
    glVertex3f(static_cast<float>(rect.left), static_cast<float>(rect.bottom), 0);
    glVertex3f(static_cast<float>(rect.left), static_cast<float>(rect.top), 0);
    glVertex3f(static_cast<float>(rect.right), static_cast<float>(rect.top), 0);
    glVertex3f(static_cast<float>(rect.right), static_cast<float>(rect.bottom), 0);
    glEnd();
}

} // namespace ovbase
