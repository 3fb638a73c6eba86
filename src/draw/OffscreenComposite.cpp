/*
 * Redirects drawing into a colour texture and a depth-stencil texture, then draws both back
 * through a fragment program supplied by the owner. BeginCapture saves the current target, has
 * Prepare make or reuse the textures, and binds them; EndCapture restores the target, has
 * PrepareProgram build or reuse the program, and draws one quad over the viewport. Textures and
 * program are each tied to the context they were made in. A program that cannot be built sets
 * failed, after which Prepare refuses further captures.
 */
#include "draw/OffscreenComposite.h"

#include "draw/GlScopes.h"
#include "ovbase/foundation/OvuLog.h"

#include <fmt/format.h>

namespace ovbase {
namespace {

// Takes corners already in clip space, so no matrix is applied. Texture coordinates follow from
// them: -1 becomes 0, 0 becomes 0.5 and 1 becomes 1.
constexpr const char* kVertexSource = R"(#version 420
in vec2 pv;
out vec2 vUv;
void main() {
    vUv = pv * 0.5 + 0.5;
    gl_Position = vec4(pv, 0.0, 1.0);
}
)";

// Returns 0 on failure, with the shader already deleted, so the caller has nothing to free for it.
GLuint Compile(GLenum type, const char* source) {
    const GLuint shader = glCreateShader(type);
    if (!shader)
        return 0;
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled)
        return shader;
    char text[1024] = {};
    glGetShaderInfoLog(shader, sizeof text, nullptr, text);
    LogError(fmt::format("cannot compile a compositing program: {}", text));
    glDeleteShader(shader);
    return 0;
}

// Leaves the given unit active, with no 2D texture bound to it; the caller puts the active unit
// back.
GLuint MakeTexture(GLenum unit, GLint internalFormat, GLenum format, GLenum type, int width, int height) {
    GLuint texture = 0;
    glActiveTexture(unit);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    for (const GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T})
        glTexParameteri(GL_TEXTURE_2D, wrap, GL_CLAMP_TO_EDGE);
    // There is only one mipmap level, and the default minifying filter would need the others for
    // the texture to be complete. Nearest also passes texels on without blending neighbours, which
    // matters for depth.
    for (const GLenum filter : {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER})
        glTexParameteri(GL_TEXTURE_2D, filter, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, format, type, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

void WarnIfIncomplete() {
    if (const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER); status != GL_FRAMEBUFFER_COMPLETE)
        LogWarning(fmt::format("Framebuffer not complete! {}", status));
}

} // namespace

// Keeps the source pointer, not a copy. The text must outlive this object, because it is first
// compiled in EndCapture and again after a change of context.
OffscreenComposite::OffscreenComposite(const char* fragmentSource, std::vector<std::string> uniformNames)
    : m_fragmentSource(fragmentSource), m_uniformNames(std::move(uniformNames)) {}

OffscreenComposite::~OffscreenComposite() {
    Release();
}

void OffscreenComposite::Release() {
    if (!m_framebuffer)
        return;
    // Names of another context are not ours to delete; that context has freed them with itself.
    if (!m_context || m_context == platform::CurrentGlContext()) {
        glDeleteFramebuffers(1, &m_framebuffer);
        const GLuint textures[] = {m_color, m_depthStencil};
        glDeleteTextures(2, textures);
    }
    // A zero framebuffer marks the image as absent: it makes a second Release do nothing and the
    // next Prepare build anew.
    m_framebuffer = m_color = m_depthStencil = 0;
    m_width = m_height = 0;
}

bool OffscreenComposite::Prepare() {
    const platform::GlContextHandle context = platform::CurrentGlContext();
    if (failed || !context)
        return false;
    const GlViewport viewport = GlViewport::Current();
    // Going from 800 by 600 to 1024 by 768 frees the old image here and makes another below. This
    // runs before the check for an empty viewport, so a viewport shrunk to nothing also gives up
    // its image.
    if (m_framebuffer && (context != m_context || viewport.width != m_width || viewport.height != m_height))
        Release();
    if (m_framebuffer)
        return true;
    if (viewport.width < 1 || viewport.height < 1)
        return false;

    // MakeTexture switches the active unit, so the caller's is read first and set again after both
    // textures exist.
    const GLint unit = GlInteger(GL_ACTIVE_TEXTURE);
    m_color = MakeTexture(GL_TEXTURE0, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, viewport.width, viewport.height);
    m_depthStencil = MakeTexture(GL_TEXTURE1, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,
                                 viewport.width, viewport.height);
    glActiveTexture(static_cast<GLenum>(unit));
    glGenFramebuffers(1, &m_framebuffer);
    {
        const FramebufferScope made(m_framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_color, 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, m_depthStencil, 0);
        WarnIfIncomplete();
    }
    m_context = context;
    m_width = viewport.width;
    m_height = viewport.height;
    return true;
}

bool OffscreenComposite::BeginCapture() {
    // Read before the image is bound, because EndCapture returns to these. There is one pair of
    // fields, so captures on the same object must not nest.
    m_previousFramebuffer = GlInteger(GL_DRAW_FRAMEBUFFER_BINDING);
    m_previousDrawBuffer = GlInteger(GL_DRAW_BUFFER);
    // Without a context or with an empty viewport, as of a minimised window, only this frame goes without.
    if (!Prepare())
        return false;
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    return true;
}

bool OffscreenComposite::PrepareProgram() {
    const platform::GlContextHandle context = platform::CurrentGlContext();
    if (m_program && m_programContext == context)
        return true;
    const GLuint vertex = Compile(GL_VERTEX_SHADER, kVertexSource);
    const GLuint fragment = vertex ? Compile(GL_FRAGMENT_SHADER, m_fragmentSource) : 0;
    if (!fragment) {
        // If the vertex shader failed, this name is 0, which glDeleteShader ignores.
        glDeleteShader(vertex);
        return false;
    }
    // Clears older errors, so that the glGetError test after linking reports only what these calls
    // caused.
    DrainGlErrors();
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    // Both bindings take effect only at linking, so they must precede it. Location 0 is the one
    // EndCapture feeds its corners to, and the fragment source must name its output fc.
    glBindAttribLocation(program, 0, "pv");
    glBindFragDataLocation(program, 0, "fc");
    glLinkProgram(program);
    // The shaders stay attached, so the driver frees them only once the program goes.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked || glGetError() != GL_NO_ERROR) {
        LogError("cannot link a compositing program");
        glDeleteProgram(program);
        return false;
    }
    m_program = program;
    m_programContext = context;
    // Locations hold for one linked program and are asked for again after each build. A name the
    // program does not use gives -1 but keeps its place, so the callback's indices still match the
    // names.
    m_uniforms.clear();
    for (const std::string& name : m_uniformNames)
        m_uniforms.push_back(glGetUniformLocation(program, name.c_str()));
    return true;
}

void OffscreenComposite::EndCapture(const std::function<void(const std::vector<GLint>&)>& setUniforms) {
    // Bound first, since the draw buffer belongs to whichever framebuffer is bound. Both are
    // restored even when failed is set.
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(m_previousFramebuffer));
    // The host's own framebuffer and its target, which need not be the window's back buffer.
    glDrawBuffer(static_cast<GLenum>(m_previousDrawBuffer));
    if (failed)
        return;
    const GLint previousProgram = GlInteger(GL_CURRENT_PROGRAM);
    if (!PrepareProgram()) {
        // The point programs' sizes and sprites go off with the pass, or they would shape what is drawn after it.
        glDisable(GL_PROGRAM_POINT_SIZE);
        glDisable(GL_POINT_SPRITE);
        glUseProgram(static_cast<GLuint>(previousProgram));
        failed = true;
        return;
    }
    const GLint unit = GlInteger(GL_ACTIVE_TEXTURE);
    // The program must be current before setUniforms runs, as glUniform calls act on the current
    // program. Colour is on unit 0 and depth with stencil on unit 1, the numbers its samplers
    // need.
    glUseProgram(m_program);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_color);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, m_depthStencil);
    setUniforms(m_uniforms);

    {
        // Clip planes would cut the quad that covers the viewport.
        const ClipPlaneSuspension unclipped;
        // As a fan, these four corners make two triangles that share the diagonal from (-1, -1) to
        // (1, 1).
        const float corners[] = {-1, -1, 1, -1, 1, 1, -1, 1};
        GLuint buffer = 0;
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STREAM_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
        glDisableVertexAttribArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glDeleteBuffers(1, &buffer);
    }
    // Unit 1 is still active here, so this unbinds the depth texture and the next pair the colour.
    // Neither then stays bound for sampling when the next capture draws into it.
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(static_cast<GLuint>(previousProgram));
    glActiveTexture(static_cast<GLenum>(unit));
}

} // namespace ovbase
