#include "draw/ManagerState.h"
#include "draw/OverlayText.h"

#include <GL/glew.h>

// The manager's side of the map background: when in the frame it is drawn, and its texts.
namespace ovbase {

bool OvvDrawMethodManager::DrawGeomap(int viewId, bool ignoreZPass) {
    if (!m_state->CheckView(viewId))
        return false;
    static_cast<void>(ignoreZPass);
    // TODO(online): with the map-tile service: load the projection library once, and unless the view's map is off or
    // its depth mode differs from ignoreZPass, search the tiles (not while printing), draw them on the map plane
    // into the view's map-blending scope with its opacity, and the data attribution when it is to be printed.
    return true;
}

void OvvDrawMethodManager::DrawStringBitmapScreen(const std::wstring& text, int width, int height,
                                                  const ScreenPoint& position, bool fitLineHeight, int frame) {
    if (text.empty())
        return;
    OvvStringBitmap bitmap, behind;
    if (!RenderOverlayText(text, height, width, bitmap, &behind, fitLineHeight, static_cast<TextFrame>(frame)))
        return;
    glColor4ub(255, 255, 255, 255);
    DrawBitmapAtPixel(behind.bits.data(), behind.width, behind.height, position);
    glColor4ub(0, 0, 0, 255);
    DrawBitmapAtPixel(bitmap.bits.data(), bitmap.width, bitmap.height, position);
}

} // namespace ovbase
