/*
 * Shades what is drawn during a DoForScope by its depth: the drawing is captured offscreen, then
 * laid back over the view with each pixel darkened according to its neighbours. The scope's
 * constructor calls Begin, which starts the capture and keeps the parameters in the shading
 * object, and its destructor calls End, which hands them to the fragment program. The parameters
 * wait in that one object between the two calls, so a second Begin before End would overwrite
 * them.
 */
#include "ovbase/draw/OvvDeferredShading.h"

#include "draw/GlScopes.h"
#include "draw/OffscreenComposite.h"
#include "ovbase/draw/pointcloud/OvvPointCloudDrawMethod.h"

#include <cmath>
#include <numbers>

namespace ovbase {
namespace {

// Each pixel is darkened by how far its neighbours, `radius` pixels away in eight directions, lie in front of it
// (or behind it, with darkenBack). Depths are made linear first in a perspective view. A neighbour on the empty
// background counts as far in front, so that outlines show. Where nothing was drawn the view keeps its own pixel.
constexpr const char* kLightingSource = R"(#version 420
precision mediump float;
uniform sampler2D uEDLColor;
uniform sampler2D uEDLDepth;
uniform float screenWidth;
uniform float screenHeight;
uniform vec2 neighbours[8];
uniform float edlStrength;
uniform float radius;
uniform float opacity;
uniform float uNear;
uniform float uFar;
uniform int perspective;
uniform int darkenBack;
in vec2 vUv;
out vec4 fc;
layout(depth_greater) out float gl_FragDepth;

float fixDepth(float d) {
    if (perspective > 0) {
        float zn = 2.0 * d - 1.0;
        d = (2.0 * uFar * uNear) / ((uFar + uNear) - zn * (uFar - uNear));
        d = (d - uNear) / (uFar - uNear);
    }
    return clamp(d, 0.0, 1.0);
}

float response(float d) {
    vec2 uvRadius = radius / vec2(screenWidth, screenHeight);
    float sum = 0.0;
    for (int i = 0; i < 8; i++) {
        float n = fixDepth(texture(uEDLDepth, vUv + uvRadius * neighbours[i]).r);
        if (darkenBack > 0)
            sum += max(0.0, d - n);
        else if (n == 1.0)
            sum += 100.0;
        else
            sum += max(0.0, n - d);
    }
    return sum / 8.0;
}

void main() {
    vec4 c = texture(uEDLColor, vUv);
    float raw = texture(uEDLDepth, vUv).r;
    float d = fixDepth(raw);
    if (d == 0.0 || d == 1.0)
        discard;
    float shade = exp(-response(d) * 300.0 * edlStrength);
    fc = vec4(c.rgb * shade, opacity);
    gl_FragDepth = raw;
}
)";

// Indexes into the uniform locations that EndCapture passes to End. They follow the order of the
// names given to the composite in the constructor, so a name added or moved there must be added or
// moved here too.
enum Uniform {
    kColor,
    kDepth,
    kScreenWidth,
    kScreenHeight,
    kNeighbours,
    kStrength,
    kRadius,
    kOpacity,
    kNear,
    kFar,
    kPerspective,
    kDarkenBack
};

/// Unit vectors at every eighth of a turn.
const std::vector<float>& Neighbours() {
    // Built on the first call and then shared. It holds sixteen floats, x before y for each
    // direction (k = 1 gives about 0.707, 0.707), which is just what the count of 8 vec2 in End
    // reads.
    static const std::vector<float> offsets = [] {
        std::vector<float> made;
        for (int k = 0; k < 8; ++k) {
            made.push_back(static_cast<float>(std::cos(k * std::numbers::pi / 4)));
            made.push_back(static_cast<float>(std::sin(k * std::numbers::pi / 4)));
        }
        return made;
    }();
    return offsets;
}

} // namespace

OvvDeferredShading::DoForScope::DoForScope(OvvDeferredShading* shading, float strength, float radiusPixels, float zNear,
                                           float zFar, bool perspective, bool darkenBack) {
    if (!shading || !OvvPointCloudDrawMethod::IsShaderEnableGLVersion())
        return;
    // Saved before Begin so that the destructor can give the caller its active unit back, even
    // when no capture starts.
    m_textureUnit = GlInteger(GL_ACTIVE_TEXTURE);
    // Set only once a capture is running, so the destructor never ends one that did not begin.
    if (shading->Begin(strength, radiusPixels, zNear, zFar, perspective, darkenBack))
        m_shading = shading;
}

OvvDeferredShading::DoForScope::~DoForScope() {
    // End comes before the unit is restored; the other way round, a unit made active while
    // compositing would stay active after the scope.
    if (m_shading)
        m_shading->End();
    if (m_textureUnit >= 0)
        glActiveTexture(static_cast<GLenum>(m_textureUnit));
}

OvvDeferredShading::OvvDeferredShading()
    : m_composite(std::make_unique<OffscreenComposite>(
          kLightingSource,
          std::vector<std::string>{"uEDLColor", "uEDLDepth", "screenWidth", "screenHeight", "neighbours", "edlStrength",
                                   "radius", "opacity", "uNear", "uFar", "perspective", "darkenBack"})) {}

OvvDeferredShading::~OvvDeferredShading() = default;

void OvvDeferredShading::OnFinalizeRC() {
    m_composite->Release();
}

bool OvvDeferredShading::IsFailed() const {
    return m_composite->failed;
}

bool OvvDeferredShading::Begin(float strength, float radiusPixels, float zNear, float zFar, bool perspective,
                               bool darkenBack) {
    if (!m_composite->BeginCapture())
        return false;
    // Stored only after the capture has started. A false return means that End must not follow.
    m_parameters = {strength, radiusPixels, zNear, zFar, perspective, darkenBack};
    return true;
}

void OvvDeferredShading::End() {
    // The size turns the radius from pixels into texture coordinates: a radius of 2 in a view 1000
    // pixels wide samples 0.002 to either side.
    const GlViewport viewport = GlViewport::Current();
    m_composite->EndCapture([&](const std::vector<GLint>& at) {
        // Samplers take the number of a texture unit, not the name of a texture: the colour is
        // read from unit 0 and the depth from unit 1.
        glUniform1i(at[kColor], 0);
        glUniform1i(at[kDepth], 1);
        glUniform1f(at[kScreenWidth], static_cast<float>(viewport.width));
        glUniform1f(at[kScreenHeight], static_cast<float>(viewport.height));
        glUniform2fv(at[kNeighbours], 8, Neighbours().data());
        // The colour is multiplied by exp(-response * 300 * strength). At strength 1 a mean depth
        // difference of 0.001 leaves exp(-0.3), about 74 percent, while a single background
        // neighbour, 100 / 8 = 12.5, leaves black.
        glUniform1f(at[kStrength], m_parameters.strength);
        glUniform1f(at[kRadius], m_parameters.radius);
        glUniform1f(at[kOpacity], 1.0f);
        // Near and far matter only in a perspective view and must differ there, as the program
        // divides by their distance. With near 1 and far 100, a stored depth of 0.5 lies at 200 /
        // 101, about 1.98, which is 0.0099 of the range.
        glUniform1f(at[kNear], m_parameters.zNear);
        glUniform1f(at[kFar], m_parameters.zFar);
        glUniform1i(at[kPerspective], m_parameters.perspective ? 1 : 0);
        glUniform1i(at[kDarkenBack], m_parameters.darkenBack ? 1 : 0);
    });
}

} // namespace ovbase
