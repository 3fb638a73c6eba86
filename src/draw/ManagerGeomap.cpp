/*
 * Draws a view's map background from tiles that the geomap object finds and caches, and forwards
 * the manager's other map requests to that object. Drawing lets the geomap search for tiles and
 * renew its texture cache, then paints the tiles inside a blending scope, whose end lays the image
 * over the view. A manager may have no geomap, so its methods test the pointer before they use it.
 */
#include "draw/ManagerState.h"
#include "draw/OverlayText.h"
#include "ovbase/draw/OvuKeepGLEnv.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/online/OvvGeomap.h"
#include "ovbase/online/OvvGeomapInfo.h"

#include <GL/glew.h>

#include <atomic>
#include <cwchar>

// The manager's side of the map background: when in the frame it is drawn, and its texts.
namespace ovbase {

namespace {

constexpr int kZoomLevels = 20;
constexpr int kZoomLevelsWhileOperating = 18;
constexpr const wchar_t* kAttribution = L"(c) OpenStreetMap contributors";
constexpr int kAttributionCharWidth = 6;
constexpr int kAttributionHeight = 12;
constexpr int kAttributionMargin = 10;

/// One tile as a textured quad at height `z`; texture rows run from the north edge.
void DrawTile(const OvvGeomapInfo::_TextureCache& tile, double z) {
    // The texture lives only for this call, so each tile is uploaded again whenever it is drawn.
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    // The default minifying filter wants mipmaps; with just level 0 uploaded, the texture would be
    // incomplete and the tile would not show its image.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, tile.width, tile.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, tile.rgba.data());
    // North-west, south-west, south-east, north-east.
    constexpr GLdouble kTexCoords[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    glBegin(GL_QUADS);
    for (std::size_t i = 0; i < 4; ++i) {
        glTexCoord2dv(kTexCoords[i]);
        glVertex3d(tile.corners[i].x(), tile.corners[i].y(), z);
    }
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &texture);
}

// Guards the upload, which reads width * height * 4 bytes whatever the buffer holds: a 256 by 256
// tile needs 262144. The product is formed in size_t so that large sides do not overflow an int.
bool IsDrawable(const OvvGeomapInfo::_TextureCache& tile) {
    return tile.width > 0 && tile.height > 0 &&
           tile.rgba.size() >= std::size_t{4} * std::size_t(tile.width) * std::size_t(tile.height);
}

/// Lets go of the projection library when the environment finalises; maps that still hold a transformation keep it
/// loaded until they finalise themselves.
class OvvDrawMethodManagerAppEventListener : public OrvaneBaseEnvEventListener {
public:
    static OvvDrawMethodManagerAppEventListener& GetInstance() {
        static auto& listener = *new OvvDrawMethodManagerAppEventListener; // Outlives every manager.
        return listener;
    }

    void Register() {
        // The exchange lets just the first caller add the listener, even when several managers
        // register at once.
        if (!m_registered.exchange(true))
            OrvaneBaseEnv::GetInstance().AddListener(this);
    }

private:
    void OnFinalizeOrvaneBaseEnv() override {
        // Clearing the flag first makes a repeated notification do nothing and lets a later
        // Register add the listener again.
        if (!m_registered.exchange(false))
            return;
        OvvGeomap::UnloadProjDll();
        OrvaneBaseEnv::GetInstance().RemoveListener(this);
    }

    std::atomic<bool> m_registered{false};
};

} // namespace

void RegisterManagerAppEventListener() {
    OvvDrawMethodManagerAppEventListener::GetInstance().Register();
}

OvvGeomap* OvvDrawMethodManager::GetGeomap() const {
    return m_state->geomap.get();
}

std::vector<OvvGeomapInfo> OvvDrawMethodManager::GetAllGeomapInfo() const {
    std::vector<OvvGeomapInfo> infos;
    if (!m_state->geomap)
        return infos;
    for (int view = 0; view < GetViewNum(); ++view)
        infos.push_back(m_state->geomap->GetGeomapInfo(view).value_or(OvvGeomapInfo()));
    return infos;
}

std::optional<OvvGeomapInfo> OvvDrawMethodManager::GetGeomapInfo(int viewId) const {
    if (!m_state->CheckView(viewId) || !m_state->geomap)
        return std::nullopt;
    return m_state->geomap->GetGeomapInfo(viewId);
}

bool OvvDrawMethodManager::IsLoadedProjDll() {
    return OvvGeomap::IsLoadedProjDll();
}

bool OvvDrawMethodManager::IsValidEpsg(int code) const {
    return m_state->geomap && m_state->geomap->IsValidEpsg(code);
}

bool OvvDrawMethodManager::SetGeomapEpsg(int code) {
    if (!m_state->geomap)
        return false;
    m_state->geomap->SetGeomapEpsg(code);
    return true;
}

bool OvvDrawMethodManager::SetGeomapPrintLicense(bool print) {
    if (!m_state->geomap)
        return false;
    m_state->geomap->SetGeomapPrintLicense(print);
    return true;
}

bool OvvDrawMethodManager::ClearGeomapCacheFile() {
    return m_state->geomap && m_state->geomap->ClearGeomapCacheFile();
}

bool OvvDrawMethodManager::GetGeomapCacheDirectorySize(std::uint64_t& bytes) {
    bytes = 0;
    return m_state->geomap && m_state->geomap->GetGeomapCacheDirectorySize(bytes);
}

bool OvvDrawMethodManager::DrawGeomap(int viewId, bool ignoreZPass) {
    // True also covers having nothing to draw: no projection library, the other pass, a hidden map
    // or no tiles. False is for a view that fails the check or a missing geomap, and is reached
    // only once the library is loaded.
    if (!OvvGeomap::IsLoadedProjDll())
        return true;
    if (!m_state->CheckView(viewId) || !m_state->geomap)
        return false;
    OvvGeomap& geomap = *m_state->geomap;
    const std::optional<OvvGeomapInfo> shown = geomap.GetGeomapInfo(viewId);
    // Of the two passes, a map is drawn in the one whose flag equals its own IsIgnoreZPos, so
    // calling for both draws it once.
    if (!shown || shown->IsIgnoreZPos() != ignoreZPass || !shown->IsMapDisplay() || !geomap.initGeomap())
        return true;
    const double z = geomap.calcMapZPos(viewId);
    if (!IsPrinting())
        geomap.SearchGeomap(viewId, z);

    const OvuKeepGLEnv keep(true);
    // Read afresh, since `shown` is a copy from before the search; the second read, after
    // initTexture, has the same reason.
    OvvGeomapInfo info = geomap.GetGeomapInfo(viewId).value_or(OvvGeomapInfo());
    if (info.IsEmptyTextureCache() || info.IsDiffDrawingCounter()) {
        geomap.initTexture(viewId);
        info = geomap.GetGeomapInfo(viewId).value_or(OvvGeomapInfo());
    }
    if (info.IsEmptyTextureCache())
        return true;

    // Saved out here because the scope's end still draws with blend and depth settings of its own;
    // restoring inside the scope would undo them too early.
    const GLboolean depthTest = glIsEnabled(GL_DEPTH_TEST);
    GLint blendSource = GL_ONE, blendDestination = GL_ZERO;
    glGetIntegerv(GL_BLEND_SRC_RGB, &blendSource);
    glGetIntegerv(GL_BLEND_DST_RGB, &blendDestination);
    int drawn = 0;
    {
        const OvvDeferredShadingForGeomap::DoForScope blend(&m_state->mapBlending, viewId, info.GetMapOpacity());
        // Tiles drawn straight into the view would cover it whole and opaque, so without blending there is no map.
        if (!blend.IsBlending())
            return true;
        const GLboolean lighting = glIsEnabled(GL_LIGHTING);
        const GLboolean culling = glIsEnabled(GL_CULL_FACE);
        GLint depthFunction = GL_LESS;
        glGetIntegerv(GL_DEPTH_FUNC, &depthFunction);
        glDisable(GL_LIGHTING);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        // Depth is written only while the depth test is enabled, so the test stays on and
        // GL_ALWAYS below lets every tile pass.
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_TEXTURE_2D);
        // Texture coordinates pass through the texture matrix, so one left over from other drawing
        // would shift or stretch the tiles.
        glMatrixMode(GL_TEXTURE);
        glPushMatrix();
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        // Tile corners are in model millimetres, the view's matrix takes drawing coordinates.
        const OvbMatrix4 modelToEye = OvbMatrix4().Scale(GetDrawScale()) * GetViewInfo(viewId).GetModelviewMatrix();
        // The scale applies first, then the view. With a draw scale of 0.001, a corner at 5000 mm
        // reaches the view's matrix as 5.
        glLoadMatrixd(modelToEye.Data());
        // Later, finer tiles overwrite the coarser ones under them.
        glDepthFunc(GL_ALWAYS);
        glDepthMask(GL_TRUE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // Levels run from coarse to fine. While the view is being operated the loop ends after
        // index 17 instead of 19, which leaves out the two finest of a full cache.
        const int levels = GetViewInfo(viewId).IsInViewOperating() ? kZoomLevelsWhileOperating : kZoomLevels;
        const auto& textures = info.GetTextureCache();
        for (int zoom = 0; zoom < levels && zoom < static_cast<int>(textures.size()); ++zoom) {
            for (const OvvGeomapInfo::_TextureCache& tile : textures[static_cast<std::size_t>(zoom)]) {
                if (!IsDrawable(tile))
                    continue;
                DrawTile(tile, z);
                ++drawn;
            }
        }
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        glMatrixMode(GL_TEXTURE);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glDisable(GL_TEXTURE_2D);

        // The image comes back over the view when the scope ends: at the map's depth against the scene's, or, for a
        // backdrop, under whatever is drawn later, and mixed in by the opacity.
        glDepthFunc(static_cast<GLenum>(depthFunction));
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        if (culling)
            glEnable(GL_CULL_FACE);
        if (lighting)
            glEnable(GL_LIGHTING);
        if (info.IsIgnoreZPos())
            glDisable(GL_DEPTH_TEST);
    }
    glBlendFunc(static_cast<GLenum>(blendSource), static_cast<GLenum>(blendDestination));
    if (depthTest)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);

    if (drawn > 0 && geomap.IsGeomapPrintLicense()) {
        const OvvDrawMethodManagerViewInfo& camera = GetViewInfo(viewId);
        const int length = static_cast<int>(std::wcslen(kAttribution));
        // The text has 30 characters, so it starts 30 * 6 + 10 = 190 pixels left of the right
        // edge: at x = 810 in a viewport that ends at 1000.
        const ScreenPoint position{camera.GetViewportRight() - (length * kAttributionCharWidth + kAttributionMargin),
                                   camera.GetViewportBottom() - kAttributionHeight};
        DrawStringBitmapScreen(kAttribution, kAttributionCharWidth, kAttributionHeight, position, false, 2);
    }
    return true;
}

void OvvDrawMethodManager::DrawStringBitmapScreen(const std::wstring& text, int width, int height,
                                                  const ScreenPoint& position, bool fitLineHeight, int frame) {
    if (text.empty())
        return;
    OvvStringBitmap bitmap, behind;
    // RenderOverlayText takes the height before the width, the reverse of this method's own order.
    if (!RenderOverlayText(text, height, width, bitmap, &behind, fitLineHeight,
                           static_cast<OvvDrawMethodManager::FrameType>(frame)))
        return;
    // The white backing goes down first and the black text over it at the same position, which
    // keeps the text readable on a dark map. The current colour is left black.
    glColor4ub(255, 255, 255, 255);
    DrawBitmapAtPixel(behind.bits.data(), behind.width, behind.height, position);
    glColor4ub(0, 0, 0, 255);
    DrawBitmapAtPixel(bitmap.bits.data(), bitmap.width, bitmap.height, position);
}

} // namespace ovbase
