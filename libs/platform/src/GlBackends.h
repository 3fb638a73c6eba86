#pragma once

#include "platform/GlContext.h"

namespace platform {

/// What EGL and GLX each supply. "Current" always means the calling thread's context of that back end.
struct GlBackendFunctions {
    GlContextHandle (*current)();
    void (*releaseCurrent)();
    /// A function that makes the present context and its surfaces current again.
    std::function<void()> (*captureCurrent)();
    /// A context without a surface yet, sharing with the current one if asked.
    std::unique_ptr<GlContext> (*create)(bool shared);
};

extern const GlBackendFunctions kEglFunctions;
extern const GlBackendFunctions kGlxFunctions;

} // namespace platform
