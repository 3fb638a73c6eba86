#include "draw/GlScopes.h"

#include "ovbase/draw/OvuFunc.h"

namespace ovbase {

GlViewport GlViewport::Current() {
    GLint values[4] = {};
    glGetIntegerv(GL_VIEWPORT, values);
    return {values[0], values[1], values[2], values[3]};
}

GLint GlInteger(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

OvbMatrix4 GlMatrix(GLenum name) {
    double elements[16] = {};
    glGetDoublev(name, elements);
    return OvbMatrix4(elements);
}

void GlSwitch(GLenum capability, bool on) {
    if (on)
        glEnable(capability);
    else
        glDisable(capability);
}

void DrainGlErrors() {
    // Bounded, since a lost context may report its error for ever.
    for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

GlSwitchScope::GlSwitchScope(GLenum capability, bool on) : m_capability(capability), m_wasOn(glIsEnabled(capability)) {
    GlSwitch(capability, on);
}

GlSwitchScope::~GlSwitchScope() {
    GlSwitch(m_capability, m_wasOn);
}

ModelviewScope::ModelviewScope(const OvbMatrix4& modelview) {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadMatrixd(modelview.Data());
}

ModelviewScope::~ModelviewScope() {
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

ClipPlaneSuspension::ClipPlaneSuspension() {
    for (GLenum i = 0; i < m_wasOn.size(); ++i) {
        m_wasOn[i] = glIsEnabled(GL_CLIP_PLANE0 + i);
        glDisable(GL_CLIP_PLANE0 + i);
    }
}

ClipPlaneSuspension::~ClipPlaneSuspension() {
    for (GLenum i = 0; i < m_wasOn.size(); ++i)
        GlSwitch(GL_CLIP_PLANE0 + i, m_wasOn[i]);
}

ScreenModeScope::ScreenModeScope() {
    OvuFunc::BeginScreenMode();
}

ScreenModeScope::~ScreenModeScope() {
    OvuFunc::EndScreenMode();
    glMatrixMode(GL_MODELVIEW);
}

FramebufferScope::FramebufferScope(GLuint framebuffer)
    : m_drawTarget(GlInteger(GL_DRAW_FRAMEBUFFER_BINDING)), m_readTarget(GlInteger(GL_READ_FRAMEBUFFER_BINDING)) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

FramebufferScope::~FramebufferScope() {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_drawTarget);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readTarget);
}

} // namespace ovbase
