/*
 * Supplies the EGL half of the back end table, with contexts that draw into pbuffers. Create picks
 * a display and a config and makes a context without a surface; GlContext::Resize then calls
 * ReplaceSurface to give it one, and Bind makes both current. Shared contexts use the display of
 * the current context, the others one offscreen display opened on demand. That display sits in a
 * global behind a mutex until CloseOffscreenGlDisplay ends it, so its contexts must be destroyed
 * before then.
 */
#include "GlBackends.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <array>
#include <mutex>

namespace platform {
namespace {

GlContextHandle Current() {
    return static_cast<GlContextHandle>(eglGetCurrentContext());
}

void ReleaseCurrent() {
    eglMakeCurrent(eglGetCurrentDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

// Holds plain handles and keeps nothing alive, so the context and surfaces must still exist when
// the function is run.
std::function<void()> CaptureCurrent() {
    return
        [display = eglGetCurrentDisplay(), draw = eglGetCurrentSurface(EGL_DRAW), read = eglGetCurrentSurface(EGL_READ),
         context = eglGetCurrentContext()] { eglMakeCurrent(display, draw, read, context); };
}

class EglContext final : public GlContext {
public:
    EglContext(EGLDisplay display, EGLConfig config, EGLContext context)
        : m_display(display), m_config(config), m_context(context) {}

    ~EglContext() override {
        if (eglGetCurrentContext() == m_context)
            ReleaseCurrent();
        DestroySurface();
        eglDestroyContext(m_display, m_context);
    }

    GlContextHandle Handle() const override { return static_cast<GlContextHandle>(m_context); }

private:
    // The choice of API belongs to the thread, and starts as OpenGL ES.
    bool Bind() override {
        return eglBindAPI(EGL_OPENGL_API) && eglMakeCurrent(m_display, m_surface, m_surface, m_context);
    }

    bool ReplaceSurface(int width, int height) override {
        const EGLint attributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
        EGLSurface surface = eglCreatePbufferSurface(m_display, m_config, attributes);
        if (surface == EGL_NO_SURFACE)
            return false;
        // The old surface goes once the new one exists, so a failure leaves the context with the
        // surface it had.
        DestroySurface();
        m_surface = surface;
        return true;
    }

    // Leaves the dead handle in m_surface: ReplaceSurface overwrites it at once, and the
    // destructor has no more use for it.
    void DestroySurface() {
        if (m_surface != EGL_NO_SURFACE)
            eglDestroySurface(m_display, m_surface);
    }

    EGLDisplay m_display;
    EGLConfig m_config;
    EGLContext m_context;
    EGLSurface m_surface = EGL_NO_SURFACE;
};

std::mutex g_offscreenMutex;
EGLDisplay g_offscreenDisplay = EGL_NO_DISPLAY;

/// EGL hands the same display to everyone in the process who asks, so it stays open until the process is done with
/// offscreen drawing.
EGLDisplay OffscreenDisplay() {
    std::lock_guard lock(g_offscreenMutex);
    if (g_offscreenDisplay == EGL_NO_DISPLAY) {
        EGLDisplay surfaceless = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        // Where the surfaceless platform is not supported, the display is EGL_NO_DISPLAY and
        // eglInitialize fails on it, which leads to the default display. Failure of both is not
        // remembered, so the next call tries again.
        if (eglInitialize(surfaceless, nullptr, nullptr)) {
            g_offscreenDisplay = surfaceless;
        } else {
            EGLDisplay fallback = eglGetDisplay(EGL_DEFAULT_DISPLAY);
            if (eglInitialize(fallback, nullptr, nullptr))
                g_offscreenDisplay = fallback;
        }
    }
    return g_offscreenDisplay;
}

EGLConfig ChooseConfig(EGLDisplay display) {
    // clang-format off
    const EGLint wanted[] = {
        EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
        EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
        EGL_DEPTH_SIZE, 24, EGL_STENCIL_SIZE, 8, EGL_NONE};
    // clang-format on
    std::array<EGLConfig, 64> configs{};
    // Stays 0 if the call fails, as it does for EGL_NO_DISPLAY; the null config then makes Create
    // return null.
    EGLint count = 0;
    eglChooseConfig(display, wanted, configs.data(), configs.size(), &count);

    // The sizes are only lower limits, and deeper colours are listed first.
    for (EGLint i = 0; i < count; ++i) {
        EGLint redBits = 0;
        if (eglGetConfigAttrib(display, configs[i], EGL_RED_SIZE, &redBits) && redBits == 8)
            return configs[i];
    }
    return nullptr;
}

std::unique_ptr<GlContext> Create(bool shared) {
    EGLDisplay display = shared ? eglGetCurrentDisplay() : OffscreenDisplay();
    EGLConfig config = ChooseConfig(display);
    if (!config || !eglBindAPI(EGL_OPENGL_API))
        return nullptr;
    EGLContext context = eglCreateContext(display, config, shared ? eglGetCurrentContext() : EGL_NO_CONTEXT, nullptr);
    return context == EGL_NO_CONTEXT ? nullptr : std::make_unique<EglContext>(display, config, context);
}

} // namespace

void CloseOffscreenGlDisplay() {
    std::lock_guard lock(g_offscreenMutex);
    if (g_offscreenDisplay == EGL_NO_DISPLAY)
        return;
    if (eglGetCurrentDisplay() == g_offscreenDisplay)
        ReleaseCurrent();
    eglTerminate(g_offscreenDisplay);
    // Also resets the thread's choice of API, which Bind and Create therefore set again each time.
    eglReleaseThread();
    g_offscreenDisplay = EGL_NO_DISPLAY;
}

const GlBackendFunctions kEglFunctions{Current, ReleaseCurrent, CaptureCurrent, Create};

} // namespace platform
