#pragma once

#include <functional>
#include <memory>

namespace platform {

/// Names an OpenGL context, the host's or ours. Only good for comparing; null means none.
using GlContextHandle = const struct OpaqueGlContext*;

enum class GlBackend { kEgl, kGlx };

/// The calling thread's context, whether EGL or GLX made it.
GlContextHandle CurrentGlContext();

/// Leaves the calling thread without a context.
void ReleaseCurrentGlContext();

/// Loads the entry points beyond OpenGL 1.1 (GLEW) for the whole process. Needs a current context; free after the
/// first success.
bool LoadGlFunctions();

/// Closes the display behind offscreen EGL contexts, which ends the driver's threads. Call once no context that
/// `GlContext::CreateOffscreen` made with EGL is left, or any such context is lost; the next one opens it again.
void CloseOffscreenGlDisplay();

/// Gives the calling thread back the context and surfaces that it had when the guard was made.
class CurrentGlContextGuard {
public:
    CurrentGlContextGuard();
    CurrentGlContextGuard(const CurrentGlContextGuard&) = delete;
    CurrentGlContextGuard& operator=(const CurrentGlContextGuard&) = delete;
    ~CurrentGlContextGuard();

private:
    std::function<void()> m_restore;
};

/// A compatibility-profile context that draws into a pbuffer of its own: RGBA8, 24 depth bits, 8 stencil bits, drawn
/// and read as GL_BACK. Any thread may use it, one at a time; destroy it only while no other thread has it current.
class GlContext {
public:
    /// EGL needs no display; GLX uses the one named by DISPLAY. Null on failure. Does not change the current context.
    static std::unique_ptr<GlContext> CreateOffscreen(int width, int height, GlBackend backend = GlBackend::kEgl);

    /// Shares buffers, textures and programs with the calling thread's context, whose display must outlive the new
    /// one. Null when there is no current context or it cannot be shared.
    static std::unique_ptr<GlContext> CreateShared(int width, int height);

    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;
    virtual ~GlContext() = default;

    virtual GlContextHandle Handle() const = 0;

    /// On failure the calling thread is left without a context. No other thread may have this one current.
    bool MakeCurrent();

    /// Replaces the pbuffer, losing its pixels, unless it has that size already. The viewport is left alone. On failure
    /// the old pbuffer stays. No other thread may have the context current.
    bool Resize(int width, int height);

    int Width() const { return m_width; }
    int Height() const { return m_height; }

protected:
    GlContext() = default;

private:
    virtual bool Bind() = 0;
    virtual bool ReplaceSurface(int width, int height) = 0;

    int m_width = 0;
    int m_height = 0;
};

} // namespace platform
