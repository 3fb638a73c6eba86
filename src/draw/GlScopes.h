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
