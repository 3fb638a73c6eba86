#pragma once

#include "ovbase/draw/ScreenGeometry.h"
#include "ovbase/foundation/Atomic.h"
#include "ovbase/foundation/Export.h"
#include "platform/GlContext.h"

#include <cstdint>
#include <vector>

namespace ovbase {

/// The working state of one thread that draws point clouds: a view's worker, or the thread that draws the frames.
/// Only that thread uses it, apart from `passStartTick`.
class OVBASE_API OvvDrawMethodManagerThreadStatus {
public:
    OvvDrawMethodManagerThreadStatus() = default;
    OvvDrawMethodManagerThreadStatus(const OvvDrawMethodManagerThreadStatus&) = delete;
    OvvDrawMethodManagerThreadStatus& operator=(const OvvDrawMethodManagerThreadStatus&) = delete;
    virtual ~OvvDrawMethodManagerThreadStatus();

    /// Makes an offscreen framebuffer for the current viewport, unless it is there already.
    bool PrepareFBO();
    /// Does nothing unless the context that made it is current.
    void ClearFBO();
    unsigned GetFBO() const { return m_framebuffer; }

    Atomic<std::uint32_t> passStartTick;
    std::uint32_t cloudStartTick = 0;
    std::uint32_t overBudgetMs = 0; ///< How long the cloud had been drawn when the thread last stopped for time.
    std::uint32_t lastReadBackTick = 0;

    bool highlighted = false; ///< The cloud being drawn lies in the highlighted instance path.
    bool finishAfterEachNode = false;
    bool withinBudget = true;

    /// Reused by the drawing without shaders.
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<unsigned char> colors;

private:
    platform::GlContextHandle m_context = nullptr;
    ScreenSize m_size;
    unsigned m_framebuffer = 0;
    unsigned m_colorBuffer = 0;
    unsigned m_depthBuffer = 0;
};

} // namespace ovbase
