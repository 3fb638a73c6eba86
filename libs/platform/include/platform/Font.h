#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace platform {

/// One bit a pixel, set bits for ink, leftmost pixel in the highest bit, rows from the bottom one up, each
/// `rowBytes` long: the layout that glBitmap takes.
struct MonoBitmapView {
    std::uint8_t* bits = nullptr;
    int width = 0;
    int height = 0;
    int rowBytes = 0;
};

/// The metrics of a face at one pixel size, rounded to whole pixels.
struct FontMetrics {
    int height = 0;          ///< Of a line's cell, ascent plus descent.
    int ascent = 0;          ///< From the top of the cell to the baseline.
    int internalLeading = 0; ///< The part of the cell above the asked character height.
    int externalLeading = 0; ///< The gap that the face wants between two cells.
};

/// A scalable face at one pixel size, found by family name through the system's font configuration. Glyphs are
/// rendered without smoothing. One thread at a time may use a font.
class Font {
public:
    /// The first of `families` that is installed, else whatever the configuration gives for the last of them.
    /// `characterHeight` is the em size in pixels; `characterWidth` that of a half-width character, 0 for the natural
    /// width. Null when no face can be opened or a size is not between 1 and 4096.
    static std::unique_ptr<Font> Open(std::span<const std::string> families, int characterHeight,
                                      int characterWidth = 0);

    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    ~Font();

    const FontMetrics& Metrics() const { return m_metrics; }
    /// The family of the face that was opened.
    const std::string& Family() const { return m_family; }

    /// How far the line advances, in pixels.
    int MeasureWidth(std::wstring_view line) const;

    /// Draws one line with its cell's top left corner at (x, top), top counted downwards from the bitmap's top row.
    /// Ink sets bits, or clears them when `ink` is false. What falls outside the bitmap is cut off.
    void Draw(std::wstring_view line, int x, int top, const MonoBitmapView& target, bool ink = true) const;

private:
    struct Face;
    Font(std::unique_ptr<Face> face, std::string family);

    std::unique_ptr<Face> m_face;
    std::string m_family;
    FontMetrics m_metrics;
};

} // namespace platform
