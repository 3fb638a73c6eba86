/*
 * Captures what is drawn during a DoForScope in an offscreen image of one view and blends that
 * image back with a single opacity. Each view has its own composite, found by view id, which
 * RegisterNewViewID must have made before Begin can use it. Begin keeps the view and the opacity
 * in the object until End reads them, so captures cannot be nested on one object.
 */
#include "ovbase/draw/OvvDeferredShadingForGeomap.h"

#include "draw/GlScopes.h"
#include "draw/OffscreenComposite.h"
#include "ovbase/draw/OvvDrawMethodManager.h"
#include "ovbase/foundation/OvuLog.h"

#include <GL/glew.h>

#include <cstdio>
#include <mutex>
#include <string>

namespace ovbase {
namespace {

// The alpha of the captured image is ignored: one opacity stands for the whole picture, so parts
// that overlap within it do not add up. The captured depth is written along with the colour.
constexpr const char* kBlendingSource = R"(#version 420
precision mediump float;
uniform sampler2D uColor;
uniform sampler2D uDepth;
uniform float opacity;
in vec2 vUv;
out vec4 fc;
layout(depth_greater) out float gl_FragDepth;

void main() {
    fc = vec4(texture(uColor, vUv).rgb, opacity);
    gl_FragDepth = texture(uDepth, vUv).r;
}
)";

// Indexes into the uniform locations, in the order of the names listed in RegisterNewViewID.
enum Uniform { kColor, kDepth, kOpacity };

/// Whether OpenGL is 3.1 or later, which the program needs. Read once.
bool HasOpenGl31() {
    // The first call settles the answer for the whole process, so a context must be current by
    // then: without one glGetString gives null, which counts as too old.
    static const bool has = [] {
        const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        int major = 0, minor = 0;
        return version && std::sscanf(version, "%d.%d", &major, &minor) == 2 &&
               (major > 3 || (major == 3 && minor >= 1));
    }();
    return has;
}

} // namespace

OvvDeferredShadingForGeomap::DoForScope::DoForScope(OvvDeferredShadingForGeomap* shading, int viewId, int opacity) {
    if (!shading)
        return;
    m_textureUnit = GlInteger(GL_ACTIVE_TEXTURE);
    // Remembered only when the capture began, so that the destructor pairs End with a successful
    // Begin.
    if (shading->Begin(viewId, opacity))
        m_shading = shading;
}

OvvDeferredShadingForGeomap::DoForScope::~DoForScope() {
    if (m_shading)
        m_shading->End();
    if (m_textureUnit >= 0)
        glActiveTexture(static_cast<GLenum>(m_textureUnit));
}

OvvDeferredShadingForGeomap::OvvDeferredShadingForGeomap() {
    // Ids stay below MAX_VIEW_NUM, so registering a view never reallocates the list.
    m_views.reserve(OvvDrawMethodManager::MAX_VIEW_NUM);
}

OvvDeferredShadingForGeomap::~OvvDeferredShadingForGeomap() = default;

void OvvDeferredShadingForGeomap::RegisterNewViewID(int viewId) {
    // The records are made up to the id, so an id that no manager hands out would claim memory without end.
    if (viewId < 0 || viewId >= OvvDrawMethodManager::MAX_VIEW_NUM) {
        LogError("no view " + std::to_string(viewId) + " to blend the map into");
        return;
    }
    // Fills any gap up to the id: with two records, id 4 adds three. An id that already has a
    // record adds none.
    while (std::ssize(m_views) <= viewId)
        m_views.push_back(std::make_unique<OffscreenComposite>(
            kBlendingSource, std::vector<std::string>{"uColor", "uDepth", "opacity"}));
}

void OvvDeferredShadingForGeomap::OnFinalizeRC() {
    ClearAllFBO();
}

void OvvDeferredShadingForGeomap::ClearAllFBO() {
    // The views keep their records, so that they blend again once their images are made anew.
    for (const auto& view : m_views)
        view->Release();
}

bool OvvDeferredShadingForGeomap::Begin(int viewId, int opacity) {
    // An unregistered view or an older OpenGL gives false before anything is captured, and the
    // scope then skips End.
    if (viewId < 0 || viewId >= std::ssize(m_views) || !HasOpenGl31())
        return false;
    if (!m_views[static_cast<std::size_t>(viewId)]->BeginCapture())
        return false;
    // End finds the composite by this id, so it changes only after that view's capture has
    // started.
    m_currentView = viewId;
    m_opacity = opacity;
    return true;
}

void OvvDeferredShadingForGeomap::End() {
    if (m_currentView < 0 || m_currentView >= std::ssize(m_views))
        return;
    m_views[static_cast<std::size_t>(m_currentView)]->EndCapture([&](const std::vector<GLint>& at) {
        glUniform1i(at[kColor], 0);
        glUniform1i(at[kDepth], 1);
        // Opacity is counted from 0 to 255: 128 becomes about 0.502.
        glUniform1f(at[kOpacity], static_cast<float>(m_opacity) / 255.0f);
    });
}

} // namespace ovbase
