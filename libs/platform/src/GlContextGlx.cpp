/*
 * Supplies the GLX half of the back end table, with contexts that draw into pbuffers on an X
 * display. X reports errors late and through one handler for the process, so creating and binding
 * contexts and replacing surfaces run under an XErrorTrap. Create makes a context without a
 * surface, GlContext::Resize adds one through ReplaceSurface, and Bind makes both current. The
 * trap's mutex is not recursive, so code that runs under a trap, such as DestroySurface, must not
 * set up another.
 */
#include "GlBackends.h"

#include <GL/glx.h>

#include <atomic>
#include <mutex>

namespace platform {
namespace {

/// Notes the X errors of its lifetime, which would otherwise end the process.
class XErrorTrap {
public:
    explicit XErrorTrap(Display* display) : m_lock(s_mutex), m_display(display) {
        // Errors of earlier requests still go to the previous handler; without this wait they
        // would count as failures of the trapped calls.
        XSync(m_display, False);
        s_failed = false;
        m_previous = XSetErrorHandler([](Display*, XErrorEvent*) {
            s_failed = true;
            return 0;
        });
    }

    ~XErrorTrap() {
        // Late errors are caught here before the old handler returns. m_lock is released after
        // this body, so no other trap can install its handler in between.
        XSync(m_display, False);
        XSetErrorHandler(m_previous);
    }

    bool Failed() const {
        XSync(m_display, False);
        return s_failed;
    }

private:
    static inline std::mutex s_mutex;
    // Static because the handler is a plain function pointer and can carry no object.
    static inline std::atomic<bool> s_failed = false;

    std::lock_guard<std::mutex> m_lock;
    Display* m_display;
    XErrorHandler m_previous;
};

GlContextHandle Current() {
    return reinterpret_cast<GlContextHandle>(glXGetCurrentContext());
}

void ReleaseCurrent() {
    glXMakeContextCurrent(glXGetCurrentDisplay(), None, None, nullptr);
}

std::function<void()> CaptureCurrent() {
    return [display = glXGetCurrentDisplay(), draw = glXGetCurrentDrawable(), read = glXGetCurrentReadDrawable(),
            context = glXGetCurrentContext()] { glXMakeContextCurrent(display, draw, read, context); };
}

class GlxContext final : public GlContext {
public:
    GlxContext(Display* display, GLXFBConfig config, GLXContext context)
        : m_display(display), m_config(config), m_context(context) {}

    ~GlxContext() override {
        if (glXGetCurrentContext() == m_context)
            ReleaseCurrent();
        DestroySurface();
        glXDestroyContext(m_display, m_context);
    }

    GlContextHandle Handle() const override { return reinterpret_cast<GlContextHandle>(m_context); }

private:
    bool Bind() override {
        const XErrorTrap trap(m_display);
        return glXMakeContextCurrent(m_display, m_surface, m_surface, m_context);
    }

    bool ReplaceSurface(int width, int height) override {
        const XErrorTrap trap(m_display);
        const int attributes[] = {GLX_PBUFFER_WIDTH, width, GLX_PBUFFER_HEIGHT, height, None};
        const GLXPbuffer surface = glXCreatePbuffer(m_display, m_config, attributes);
        // The id is made on the client side and can look good although the server refused the
        // pbuffer, so the errors are asked for as well.
        if (surface == None || trap.Failed())
            return false;
        DestroySurface();
        m_surface = surface;
        return true;
    }

    void DestroySurface() {
        if (m_surface != None)
            glXDestroyPbuffer(m_display, m_surface);
    }

    Display* m_display;
    GLXFBConfig m_config;
    GLXContext m_context;
    GLXPbuffer m_surface = None;
};

/// Never closed, because shared contexts may outlive the one they were made from.
Display* OffscreenDisplay() {
    // XInitThreads has to come before the display is opened. The result is kept, so a failed open
    // is not tried again in this process.
    static Display* const display = XInitThreads() ? XOpenDisplay(nullptr) : nullptr;
    return display;
}

GLXFBConfig ChooseConfig(Display* display, int screen) {
    // clang-format off
    const int wanted[] = {
        GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DOUBLEBUFFER, True,
        GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_ALPHA_SIZE, 8,
        GLX_DEPTH_SIZE, 24, GLX_STENCIL_SIZE, 8, None};
    // clang-format on
    int count = 0;
    // XFree releases the array; the configs listed in it stay usable.
    const std::unique_ptr<GLXFBConfig[], int (*)(void*)> configs(glXChooseFBConfig(display, screen, wanted, &count),
                                                                 XFree);
    // The sizes are only lower limits, and deeper colours are listed first.
    for (int i = 0; configs && i < count; ++i) {
        int redBits = 0;
        if (glXGetFBConfigAttrib(display, configs[i], GLX_RED_SIZE, &redBits) == Success && redBits == 8)
            return configs[i];
    }
    return nullptr;
}

std::unique_ptr<GlContext> Create(bool shared) {
    Display* display = shared ? glXGetCurrentDisplay() : OffscreenDisplay();
    if (!display)
        return nullptr;

    const XErrorTrap trap(display);
    GLXContext partner = shared ? glXGetCurrentContext() : nullptr;
    int screen = DefaultScreen(display);
    // A shared context must be on its partner's screen, which need not be the default one.
    if (partner)
        glXQueryContext(display, partner, GLX_SCREEN, &screen);
    GLXFBConfig config = ChooseConfig(display, screen);
    GLXContext context = config ? glXCreateNewContext(display, config, GLX_RGBA_TYPE, partner, True) : nullptr;
    if (!context)
        return nullptr;
    // Wrapped before the check, so that a context made despite an X error is destroyed again. The
    // trap was declared earlier and outlives that.
    auto result = std::make_unique<GlxContext>(display, config, context);
    return trap.Failed() ? nullptr : std::move(result);
}

} // namespace

const GlBackendFunctions kGlxFunctions{Current, ReleaseCurrent, CaptureCurrent, Create};

} // namespace platform
