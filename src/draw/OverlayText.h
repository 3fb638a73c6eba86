#pragma once

#include "ovbase/draw/OvvDrawMethodManager.h"
#include "ovbase/draw/OvvStringBitmap.h"
#include "ovbase/draw/ScreenGeometry.h"
#include "ovbase/foundation/Export.h"

#include <string_view>
#include <vector>

// Text and marks over the scene, in window pixels.
namespace ovbase {

/// The text's lines without their line feeds. Empty lines are kept, and a final line feed ends with an empty line.
OVBASE_API std::vector<std::wstring_view> SplitLines(std::wstring_view text);

/// The most pixels that an overlay text's bitmap may have.
inline constexpr long long kMaxOverlayTextPixels = 10'000'000;

/// Renders the overlay text of notes and the map in the system's overlay face, `fontHeight` pixels for a character,
/// each line `fontHeight` below the last (with `fitLineHeight`, up to 1.5 times that when the face needs more). A
/// bitmap that would be larger than kMaxOverlayTextPixels keeps its height and cuts its lines. With `frame`, also the
/// bitmap of the frame behind the text, in the same size. False for an empty text or a size beyond the limits.
OVBASE_API bool RenderOverlayText(std::wstring_view text, double fontHeight, double fontWidth, OvvStringBitmap& bitmap,
                                  OvvStringBitmap* frame, bool fitLineHeight,
                                  OvvDrawMethodManager::FrameType frameType);

/// Renders the labels of screen symbols: small proportional glyphs, lines 10 pixels apart, or the face's line
/// height up to 15 with `fitLineHeight`. False for an empty text.
OVBASE_API bool RenderLabelText(std::wstring_view text, OvvStringBitmap& bitmap, bool fitLineHeight);

/// Draws a bitmap's set bits in the current colour with its lower left corner at a window pixel, also when that
/// pixel lies outside the viewport.
OVBASE_API void DrawBitmapAtPixel(const std::uint8_t* bits, int width, int height, ScreenPoint pixel);

/// Fills a rectangle of window pixels in the current colour.
void FillPixelRect(const ScreenRect& rect);

} // namespace ovbase
