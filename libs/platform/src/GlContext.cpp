/*
 * Picks between the EGL and GLX function tables and holds the rules both share. The back end is
 * found anew by asking which one has a context current on the calling thread. A new context gets
 * its surface through Resize, and is dropped if that fails. Switching to another context releases
 * the old one before the new one is bound, whichever back end it came from.
 */
#include "platform/GlContext.h"

#include "GlBackends.h"

#include <GL/glew.h>

#include <mutex>

namespace platform {
namespace {

constexpr int kMaxSurfaceSide = 16384;

const GlBackendFunctions* CurrentBackend() {
    for (const GlBackendFunctions* backend : {&kEglFunctions, &kGlxFunctions}) {
        if (backend->current())
            return backend;
    }
    return nullptr;
}

std::unique_ptr<GlContext> WithSurface(std::unique_ptr<GlContext> context, int width, int height) {
    return context && context->Resize(width, height) ? std::move(context) : nullptr;
}

} // namespace

GlContextHandle CurrentGlContext() {
    const GlBackendFunctions* backend = CurrentBackend();
    return backend ? backend->current() : nullptr;
}

void ReleaseCurrentGlContext() {
    if (const GlBackendFunctions* backend = CurrentBackend())
        backend->releaseCurrent();
}

bool LoadGlFunctions() {
    static std::mutex mutex;
    static bool loaded = false;
    const std::lock_guard lock(mutex);
    // GLEW needs a current context to load from, so a call without one returns false and a later
    // call tries again.
    if (!loaded && CurrentGlContext()) {
        // Under EGL, GLEW loads all of OpenGL and only then misses the GLX display.
        const GLenum result = glewInit();
        loaded = result == GLEW_OK || result == GLEW_ERROR_NO_GLX_DISPLAY;
    }
    return loaded;
}

CurrentGlContextGuard::CurrentGlContextGuard() {
    if (const GlBackendFunctions* backend = CurrentBackend())
        m_restore = backend->captureCurrent();
}

CurrentGlContextGuard::~CurrentGlContextGuard() {
    // Whatever became current meanwhile goes first, as it may belong to the other back end.
    ReleaseCurrentGlContext();
    if (m_restore)
        m_restore();
}

std::unique_ptr<GlContext> GlContext::CreateOffscreen(int width, int height, GlBackend backend) {
    return WithSurface((backend == GlBackend::kEgl ? kEglFunctions : kGlxFunctions).create(false), width, height);
}

std::unique_ptr<GlContext> GlContext::CreateShared(int width, int height) {
    const GlBackendFunctions* backend = CurrentBackend();
    return backend ? WithSurface(backend->create(true), width, height) : nullptr;
}

bool GlContext::MakeCurrent() {
    if (CurrentGlContext() == Handle())
        return true;
    // Neither back end can take over from a context of the other.
    ReleaseCurrentGlContext();
    return Bind();
}

bool GlContext::Resize(int width, int height) {
    if (width < 1 || height < 1 || width > kMaxSurfaceSide || height > kMaxSurfaceSide)
        return false;
    if (width == m_width && height == m_height)
        return true;

    const bool wasCurrent = CurrentGlContext() == Handle();
    if (wasCurrent)
        ReleaseCurrentGlContext();
    const bool replaced = ReplaceSurface(width, height);
    if (replaced) {
        m_width = width;
        m_height = height;
    }
    // Bind runs even when the replacement failed, to give the thread its context back with the old
    // surface. A failed Bind also returns false, though the new size is kept.
    return (!wasCurrent || Bind()) && replaced;
}

} // namespace platform
