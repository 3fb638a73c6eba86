#pragma once

#include "ovbase/draw/ScreenGeometry.h"
#include "ovbase/foundation/OvbMatrix4.h"

#include <GL/glew.h>

#include <bitset>

// Small guards and queries that all drawing code shares. Each needs a current context.
namespace ovbase {

/// OpenGL's viewport: y grows upwards.
struct GlViewport {
    static GlViewport Current();

    ScreenSize Size() const { return {width, height}; }
    std::size_t PixelCount() const { return static_cast<std::size_t>(width) * static_cast<std::size_t>(height); }

    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

GLint GlInteger(GLenum name);
OvbMatrix4 GlMatrix(GLenum name);
void GlSwitch(GLenum capability, bool on);

/// Forgets pending errors, so that a later check sees only new ones.
void DrainGlErrors();

/// Sets one switch of glEnable for a scope.
class GlSwitchScope {
public:
    GlSwitchScope(GLenum capability, bool on);
    GlSwitchScope(const GlSwitchScope&) = delete;
    GlSwitchScope& operator=(const GlSwitchScope&) = delete;
    ~GlSwitchScope();

private:
    const GLenum m_capability;
    const bool m_wasOn;
};

/// Replaces the model-view matrix for a scope, and leaves that matrix selected.
class ModelviewScope {
public:
    explicit ModelviewScope(const OvbMatrix4& modelview);
    ModelviewScope(const ModelviewScope&) = delete;
    ModelviewScope& operator=(const ModelviewScope&) = delete;
    ~ModelviewScope();
};

/// Switches the six clip planes off for a scope. They would cut overlays and full-screen passes too.
class ClipPlaneSuspension {
public:
    ClipPlaneSuspension();
    ClipPlaneSuspension(const ClipPlaneSuspension&) = delete;
    ClipPlaneSuspension& operator=(const ClipPlaneSuspension&) = delete;
    ~ClipPlaneSuspension();

private:
    std::bitset<6> m_wasOn;
};

/// Draws in pixels from the viewport's top left corner for a scope, and leaves the model-view matrix selected.
class ScreenModeScope {
public:
    ScreenModeScope();
    ScreenModeScope(const ScreenModeScope&) = delete;
    ScreenModeScope& operator=(const ScreenModeScope&) = delete;
    ~ScreenModeScope();
};

/// Keeps for a scope what OvuKeepGLEnv does not: the blend function, the clear and current colours and the materials.
class ColourAndMaterialScope {
public:
    ColourAndMaterialScope() { glPushAttrib(GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_LIGHTING_BIT); }
    ColourAndMaterialScope(const ColourAndMaterialScope&) = delete;
    ColourAndMaterialScope& operator=(const ColourAndMaterialScope&) = delete;
    ~ColourAndMaterialScope() { glPopAttrib(); }
};

/// What a pass's picture depends on beyond the common state that `PassStateScope` sets.
struct PassState {
    bool lit = false; ///< GL_LIGHTING, by the host's own lights and light model.
    bool depthTest = true;
    bool depthWrites = true;
    bool blended = false; ///< Source alpha over the destination.
};

/// Sets for a scope every state that drawing depends on, whatever the host or an earlier pass left: `state`, and no
/// texturing on any unit and the first one modulating, no colour material, face culling, alpha test or fog, filled
/// polygons, OpenGL's first material on both faces, smooth shading, line width 1, white, OpenGL's first pixel storage,
/// the fixed-function pipeline. Puts all of it back at the end, the active texture unit, its 2-D texture and the
/// program too. Each one takes a level of the attribute stack and of the client attribute stack (16 at least each).
class PassStateScope {
public:
    explicit PassStateScope(const PassState& state = {});
    PassStateScope(const PassStateScope&) = delete;
    PassStateScope& operator=(const PassStateScope&) = delete;
    ~PassStateScope();

private:
    /// One face's material; OpenGL keeps it with the current colour, which the attribute stack may give back stale.
    struct Material {
        GLfloat colours[4][4];
        GLfloat shininess;
    };

    const GLint m_activeTexture;
    const GLint m_texture;
    const GLint m_program;
    GLint m_textureEnvironment = GL_MODULATE; ///< Of the first texture unit.
    GLfloat m_colour[4] = {};
    Material m_materials[2] = {};
};

/// Draws into another framebuffer for a scope, then returns to the one that was bound, which may be the host's own.
class FramebufferScope {
public:
    explicit FramebufferScope(GLuint framebuffer);
    FramebufferScope(const FramebufferScope&) = delete;
    FramebufferScope& operator=(const FramebufferScope&) = delete;
    ~FramebufferScope();

private:
    const GLint m_drawTarget;
    const GLint m_readTarget;
};

} // namespace ovbase
