/*
 * Carries culling limits from one frame of a view to the next: the host reports a frame to
 * UpdateDrawSetting and reads the limits back for the next one. Viewing and detail drawing keep
 * separate limits, an area and a far factor each, matching the two culling methods.
 */
#pragma once

#include "ovbase/foundation/Export.h"

#include <cstdint>

namespace ovbase {

class OvmDwgModel;

/// The time-budget controller of drawing models, kept per view for the host: the reference-model controller without
/// resolutions.
class OVBASE_API OvvDwgModelDrawStatusBase {
public:
    enum DwgModelCullingMethod : int { CULLING_BY_SCREEN_AREA = 0, CULLING_BY_FAR_ADJUSTER = 1 };

    OvvDwgModelDrawStatusBase(std::uint32_t goalViewingDrawTimeMs = 30, std::uint32_t detailRefinementTimeLimitMs = 500,
                              double minScreenAreaLimit = 100.0);
    virtual ~OvvDwgModelDrawStatusBase() = default;

    std::uint32_t GetGoalViewingDrawTime() const { return m_goalMs; }
    void SetGoalViewingDrawTime(std::uint32_t milliseconds) { m_goalMs = milliseconds; }
    double GetMinScreenAreaLimit() const { return m_areaLimit; }
    void SetMinScreenAreaLimit(double area);
    double GetViewingMinScreenArea() const { return m_viewingArea; }
    double GetDetailDrawMinScreenArea() const { return m_detailArea; }
    double GetViewingFarAdjuster() const { return m_viewingFar; }
    double GetDetailDrawFarAdjuster() const { return m_detailFar; }
    int GetDrawContinueCount() const { return m_continueCount; }
    int GetLastDrawnModelNum() const { return m_lastDrawn; }

    void ResetDrawCount();
    void UpdateDrawCount(int drawnModels);
    // Ignores its arguments and answers 0, which is the finest resolution in the reference-model
    // controller.
    int GetResolutionMode(bool, bool, bool, double, bool = false) const { return 0; }
    void UpdateDrawSetting(DwgModelCullingMethod method, std::uint32_t elapsedMs, double maxScreenArea, bool printing,
                           bool operating, bool interrupted, int drawnModels, bool& redraw);

private:
    std::uint32_t m_goalMs;
    std::uint32_t m_refinementLimitMs; ///< Kept for the host; the controller does not read it.
    double m_areaLimit;
    double m_viewingArea;
    double m_detailArea;
    double m_viewingFar = 1.0;
    double m_detailFar = 1.0;
    int m_continueCount = 0;
    int m_lastDrawn = 0;
};

// Declares no constructor, so it starts with the base's defaults of 30 ms, 500 ms and 100.0. The
// goal and the area limit can be set later; the refinement limit has no setter.
class OVBASE_API OvvDwgModelDrawStatus : public OvvDwgModelDrawStatusBase {
public:
    OvmDwgModel* GetNeedDetailDrawDwgModel() const { return m_needDetail; }
    void SetNeedDetailDrawDwgModel(OvmDwgModel* model) { m_needDetail = model; }

private:
    // Not owned, and no method here clears it by itself, so the host must reset it before that
    // model is destroyed.
    OvmDwgModel* m_needDetail = nullptr;
};

} // namespace ovbase
