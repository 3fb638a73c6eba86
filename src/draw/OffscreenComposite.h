#pragma once

#include "platform/GlContext.h"

#include <GL/glew.h>

#include <functional>
#include <string>
#include <vector>

namespace ovbase {

/// An off-screen image of the viewport's size, colour with depth and stencil, that a scope draws into and a program
/// then brings back into the framebuffer that was bound before, depth and all.
struct OffscreenComposite {
    OffscreenComposite(const char* fragmentSource, std::vector<std::string> uniformNames);
    OffscreenComposite(const OffscreenComposite&) = delete;
    OffscreenComposite& operator=(const OffscreenComposite&) = delete;
    ~OffscreenComposite();

    /// Binds the image, made or remade for the viewport, and clears it. False without a context, for an empty
    /// viewport, and once the program has failed.
    bool BeginCapture();
    /// Back to the framebuffer that was bound, and draws the image into it through the program, after `setUniforms`
    /// with the uniforms' locations in the order of their names.
    void EndCapture(const std::function<void(const std::vector<GLint>&)>& setUniforms);
    /// Frees the image in its own context, so that the next capture makes it again.
    void Release();

    bool failed = false;

private:
    bool Prepare();
    bool PrepareProgram();

    const char* m_fragmentSource;
    std::vector<std::string> m_uniformNames;
    std::vector<GLint> m_uniforms;

    platform::GlContextHandle m_context = nullptr;
    int m_width = 0;
    int m_height = 0;
    GLuint m_framebuffer = 0;
    GLuint m_color = 0;
    GLuint m_depthStencil = 0;
    GLint m_previousFramebuffer = 0;
    GLint m_previousDrawBuffer = GL_BACK;

    platform::GlContextHandle m_programContext = nullptr;
    GLuint m_program = 0;
};

} // namespace ovbase
