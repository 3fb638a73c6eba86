/*
 * Keeps one offscreen framebuffer, with colour and depth-stencil storage, for a drawing thread.
 * PrepareFBO reuses it while size and context stay the same and otherwise builds it anew, and
 * ClearFBO deletes it. The names mean something only in the context that made them, which is why
 * m_context is compared before any reuse or deletion.
 */
#include "ovbase/draw/OvvDrawMethodManagerThreadStatus.h"

#include "draw/GlScopes.h"
#include "ovbase/foundation/OvuLog.h"

namespace ovbase {
namespace {

// Attaches to whichever framebuffer is bound, so the caller must bind its own first. The caller
// also owns the returned name and has to delete it.
GLuint AttachRenderbuffer(GLenum attachment, GLenum format, const ScreenSize& size) {
    GLuint buffer = 0;
    glGenRenderbuffers(1, &buffer);
    glBindRenderbuffer(GL_RENDERBUFFER, buffer);
    glRenderbufferStorage(GL_RENDERBUFFER, format, size.width, size.height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, buffer);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return buffer;
}

} // namespace

OvvDrawMethodManagerThreadStatus::~OvvDrawMethodManagerThreadStatus() {
    // ClearFBO sets the names to zero only if their context is current, so a name that is still
    // set afterwards marks an object that was not deleted.
    ClearFBO();
    for (const GLuint name : {m_framebuffer, m_colorBuffer, m_depthBuffer}) {
        if (name != 0)
            LogWarning("an offscreen buffer is left behind: its context is not current");
    }
}

bool OvvDrawMethodManagerThreadStatus::PrepareFBO() {
    if (!platform::CurrentGlContext() || !platform::LoadGlFunctions() || !glGenFramebuffers)
        return false;

    // The viewport stays as it is while drawing offscreen, so the buffer reaches from the origin to its far corner.
    const GlViewport viewport = GlViewport::Current();
    // A viewport of 800 by 600 at (100, 50) needs a buffer of 900 by 650.
    const ScreenSize size = {viewport.x + viewport.width, viewport.y + viewport.height};
    // Framebuffer objects are not shared between contexts, so an equal size alone is not enough
    // for reuse.
    if (m_framebuffer != 0 && size == m_size && m_context == platform::CurrentGlContext())
        return true;

    ClearFBO();
    m_context = platform::CurrentGlContext();
    m_size = size;
    glGenFramebuffers(1, &m_framebuffer);
    const FramebufferScope bound(m_framebuffer);
    m_colorBuffer = AttachRenderbuffer(GL_COLOR_ATTACHMENT0, GL_RGBA8, size);
    m_depthBuffer = AttachRenderbuffer(GL_DEPTH_STENCIL_ATTACHMENT, GL_DEPTH24_STENCIL8, size);
    // An incomplete framebuffer is deleted at once. That zeroes m_framebuffer, which makes the
    // return below false.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        ClearFBO();
    return m_framebuffer != 0;
}

void OvvDrawMethodManagerThreadStatus::ClearFBO() {
    if (!m_context || m_context != platform::CurrentGlContext())
        return;
    glDeleteFramebuffers(1, &m_framebuffer);
    glDeleteRenderbuffers(1, &m_colorBuffer);
    glDeleteRenderbuffers(1, &m_depthBuffer);
    m_framebuffer = m_colorBuffer = m_depthBuffer = 0;
}

} // namespace ovbase
