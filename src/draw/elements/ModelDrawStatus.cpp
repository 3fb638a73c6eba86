/*
 * Adapts how much of the models is drawn to the time a frame took. Two controllers, for reference
 * and for drawing models, share one culling scheme: either a far adjuster or a least screen area,
 * each held as a viewing value for a moving view and a detail value for a resting one. While the
 * view is operated, the viewing value follows the frame time and is copied to the detail value. At
 * rest only the detail value relaxes, step by step, and `redraw` asks for another frame after a
 * step. Reference models also trade resolution.
 */
#include "ovbase/draw/elements/OvvDwgModelDrawStatus.h"
#include "ovbase/draw/elements/OvvRefModelDrawStatus.h"

#include <algorithm>

namespace ovbase {
namespace {

// Resolutions count from 0, the finest, up to this value.
constexpr int kCoarsest = 4;
/// The finest resolutions that a resting view refines to: large models, other models.
constexpr int kFinestLarge = 0;
// RefineAtRest may still go below this, down to 0, one step per quick frame.
constexpr int kRestingOther = 2;
constexpr double kMinFarAdjuster = 0.1;
constexpr double kMaxFarAdjuster = 1.0;
// An interrupted frame costs as much as two slow ones, and a slow step takes five fast frames to
// win back.
constexpr double kFarStepInterrupted = 0.02;
constexpr double kFarStepSlow = 0.01;
constexpr double kFarStepFast = 0.002;
constexpr double kFarStepAtRest = 0.05;
// Factors, not steps: 1.21 is 1.1 squared, so an interruption again counts as two slow frames.
// Seven fast frames undo one slow one, as 0.985 to the seventh is about 0.90.
constexpr double kAreaFactorInterrupted = 1.21;
constexpr double kAreaFactorSlow = 1.1;
constexpr double kAreaFactorFast = 0.985;
constexpr double kAreaFactorAtRest = 0.25;

/// What both controllers do with their culling value; false when the resting view needs no further culling step.
struct CullingState {
    // References to the controller's own members, so writing through a const or copied state still
    // changes the controller.
    double& viewingArea;
    double& detailArea;
    double& viewingFar;
    double& detailFar;
    double areaLimit;
};

/// Moves the viewing value of an operated view; `refine` runs when it is fast and already at its best value.
template <class Refine>
void AdaptWhileOperating(CullingState s, bool byFar, std::uint32_t elapsedMs, std::uint32_t goalMs,
                         double maxScreenArea, bool interrupted, Refine refine) {
    // Between the two lies a band where nothing moves: with a goal of 100 ms, an uninterrupted
    // frame of 50 to 100 ms keeps the value.
    const bool slow = elapsedMs > goalMs;
    const bool fast = elapsedMs < goalMs / 2;
    if (byFar) {
        if (interrupted)
            s.viewingFar -= kFarStepInterrupted;
        else if (slow)
            s.viewingFar -= kFarStepSlow;
        else if (fast && s.viewingFar < kMaxFarAdjuster)
            s.viewingFar += kFarStepFast;
        else if (fast)
            refine();
        s.viewingFar = std::clamp(s.viewingFar, kMinFarAdjuster, kMaxFarAdjuster);
        // Relaxing at rest thus starts from what the moving view last used.
        s.detailFar = s.viewingFar;
        return;
    }
    if (interrupted)
        s.viewingArea *= kAreaFactorInterrupted;
    else if (slow)
        s.viewingArea *= kAreaFactorSlow;
    else if (fast && s.viewingArea > s.areaLimit)
        s.viewingArea *= kAreaFactorFast;
    else if (fast)
        refine();
    if (s.viewingArea > maxScreenArea) {
        s.viewingArea = s.detailArea = maxScreenArea;
    } else {
        s.viewingArea = std::max(s.viewingArea, s.areaLimit);
        s.detailArea = s.viewingArea;
    }
}

/// One relaxing step of a resting view; false when the value is at its best already.
bool RelaxAtRest(CullingState s, bool byFar) {
    if (byFar) {
        if (s.detailFar >= kMaxFarAdjuster)
            return false;
        s.detailFar = std::min(s.detailFar + kFarStepAtRest, kMaxFarAdjuster);
        return true;
    }
    if (s.detailArea <= s.areaLimit)
        return false;
    // With a limit of 1 a detail area of 16 goes to 4, then to 1, and the next call returns false.
    s.detailArea = std::max(s.detailArea * kAreaFactorAtRest, s.areaLimit);
    return true;
}

} // namespace

// Reference models

OvvRefModelDrawStatusBase::OvvRefModelDrawStatusBase(std::uint32_t goalViewingDrawTimeMs,
                                                     std::uint32_t detailRefinementTimeLimitMs,
                                                     double minScreenAreaLimit, double largeModelThreshold,
                                                     double roughModelThreshold)
    : m_goalMs(goalViewingDrawTimeMs),
      m_refinementLimitMs(detailRefinementTimeLimitMs),
      m_areaLimit(minScreenAreaLimit),
      m_largeThreshold(largeModelThreshold),
      m_roughThreshold(roughModelThreshold),
      m_viewingArea(minScreenAreaLimit),
      m_detailArea(minScreenAreaLimit) {}

// A higher limit lifts both values at once; a lower one leaves them where they are, to come down
// in later steps.
void OvvRefModelDrawStatusBase::SetMinScreenAreaLimit(double area) {
    m_areaLimit = area;
    m_viewingArea = std::max(m_viewingArea, area);
    m_detailArea = std::max(m_detailArea, area);
}

void OvvRefModelDrawStatusBase::ResetDrawCount() {
    m_continueCount = 0;
    m_lastDrawn = 0;
}

void OvvRefModelDrawStatusBase::UpdateDrawCount(int drawnModels) {
    ++m_continueCount;
    m_lastDrawn = drawnModels;
}

// The large threshold is tested first, so the middle class exists only while that threshold is
// above the rough one. Models below both get the coarsest resolution whatever the adaptation has
// reached.
int OvvRefModelDrawStatusBase::GetResolutionMode(bool printing, bool operating, bool adjusted, double ratio,
                                                 bool) const {
    if (printing)
        return 0;
    const bool viewing = operating || adjusted;
    if (ratio >= m_largeThreshold)
        return viewing ? m_viewingLargeResolution : m_detailLargeResolution;
    if (ratio >= m_roughThreshold)
        return viewing ? m_viewingOtherResolution : m_detailOtherResolution;
    return kCoarsest;
}

void OvvRefModelDrawStatusBase::CopyViewingResolutions() {
    m_detailLargeResolution = m_viewingLargeResolution;
    m_detailOtherResolution = m_viewingOtherResolution;
}

// True when at least one resolution could still be raised. From 3 for large and 4 for other models
// it gives 4 and 4 and returns true; the next call returns false, which lets UpdateDrawSetting go
// on to culling.
bool OvvRefModelDrawStatusBase::CoarsenWhileSlow() {
    const bool largeRaised = m_viewingLargeResolution < kCoarsest;
    if (largeRaised)
        ++m_viewingLargeResolution;
    if (m_viewingOtherResolution < kCoarsest)
        ++m_viewingOtherResolution;
    else if (!largeRaised)
        return false;
    CopyViewingResolutions();
    return true;
}

void OvvRefModelDrawStatusBase::RefineViewingResolutions() {
    if (m_viewingLargeResolution > kFinestLarge)
        --m_viewingLargeResolution;
    if (m_viewingOtherResolution > kRestingOther)
        --m_viewingOtherResolution;
}

// The first step jumps straight to the resting resolutions, whatever the frame time. After that
// only the other models are refined, one step at a time, and only while frames stay under the time
// limit and draw something: from 4 and 4 to 0 and 2, then 0 and 1, then 0 and 0.
void OvvRefModelDrawStatusBase::RefineAtRest(std::uint32_t elapsedMs, int drawnModels, bool& redraw) {
    if (m_detailLargeResolution > kFinestLarge || m_detailOtherResolution > kRestingOther) {
        m_detailLargeResolution = kFinestLarge;
        m_detailOtherResolution = kRestingOther;
        redraw = true;
    } else if (elapsedMs < m_refinementLimitMs && drawnModels > 0 && m_detailOtherResolution > 0) {
        --m_detailOtherResolution;
        redraw = true;
    }
}

// Resolution gives way first: a slow operated frame only coarsens, until both resolutions are at
// the coarsest and culling has to tighten. At rest, culling relaxes fully before any resolution is
// refined, and an interrupted frame changes nothing.
void OvvRefModelDrawStatusBase::UpdateDrawSetting(RefModelCullingMethod method, std::uint32_t elapsedMs,
                                                  double maxScreenArea, bool printing, bool operating, bool interrupted,
                                                  int drawnModels, bool& redraw) {
    redraw = false;
    if (operating && elapsedMs > m_goalMs && CoarsenWhileSlow())
        return;
    if (printing)
        return;
    const bool byFar = method == CULLING_BY_FAR_ADJUSTER;
    const CullingState state{m_viewingArea, m_detailArea, m_viewingFar, m_detailFar, m_areaLimit};
    if (operating) {
        // A fast frame that drew no models says nothing about their cost, so it does not refine
        // them.
        AdaptWhileOperating(state, byFar, elapsedMs, m_goalMs, maxScreenArea, interrupted, [&] {
            if (drawnModels > 0)
                RefineViewingResolutions();
        });
        CopyViewingResolutions();
        return;
    }
    if (interrupted)
        return;
    if (RelaxAtRest(state, byFar)) {
        redraw = true;
        return;
    }
    RefineAtRest(elapsedMs, drawnModels, redraw);
}

// Drawing models

OvvDwgModelDrawStatusBase::OvvDwgModelDrawStatusBase(std::uint32_t goalViewingDrawTimeMs,
                                                     std::uint32_t detailRefinementTimeLimitMs,
                                                     double minScreenAreaLimit)
    : m_goalMs(goalViewingDrawTimeMs),
      m_refinementLimitMs(detailRefinementTimeLimitMs),
      m_areaLimit(minScreenAreaLimit),
      m_viewingArea(minScreenAreaLimit),
      m_detailArea(minScreenAreaLimit) {}

void OvvDwgModelDrawStatusBase::SetMinScreenAreaLimit(double area) {
    m_areaLimit = area;
    m_viewingArea = std::max(m_viewingArea, area);
    m_detailArea = std::max(m_detailArea, area);
}

void OvvDwgModelDrawStatusBase::ResetDrawCount() {
    m_continueCount = 0;
    m_lastDrawn = 0;
}

void OvvDwgModelDrawStatusBase::UpdateDrawCount(int drawnModels) {
    ++m_continueCount;
    m_lastDrawn = drawnModels;
}

// The same culling scheme without resolutions: a fast frame already at its best value has nothing
// left to refine, and printing leaves both values untouched.
void OvvDwgModelDrawStatusBase::UpdateDrawSetting(DwgModelCullingMethod method, std::uint32_t elapsedMs,
                                                  double maxScreenArea, bool printing, bool operating, bool interrupted,
                                                  int, bool& redraw) {
    redraw = false;
    if (printing)
        return;
    const bool byFar = method == CULLING_BY_FAR_ADJUSTER;
    const CullingState state{m_viewingArea, m_detailArea, m_viewingFar, m_detailFar, m_areaLimit};
    if (operating) {
        AdaptWhileOperating(state, byFar, elapsedMs, m_goalMs, maxScreenArea, interrupted, [] {});
        return;
    }
    if (!interrupted)
        redraw = RelaxAtRest(state, byFar);
}

} // namespace ovbase
