#pragma once

#include "ovbase/foundation/Export.h"

#include <cstdint>

namespace ovbase {

class OvmRefModel;

/// The per-view controller that keeps reference models within a time budget: after each frame it tightens its culling
/// (a minimum screen area, or a far-distance factor) and coarsens the resolution while the view is operated too
/// slowly, and relaxes and refines them again, a frame at a time, once the view rests.
class OVBASE_API OvvRefModelDrawStatusBase {
public:
    enum RefModelCullingMethod : int { CULLING_BY_SCREEN_AREA = 0, CULLING_BY_FAR_ADJUSTER = 1 };

    /// Times in milliseconds; areas in square pixels; thresholds are shares of the screen.
    OvvRefModelDrawStatusBase(std::uint32_t goalViewingDrawTimeMs = 30, std::uint32_t detailRefinementTimeLimitMs = 500,
                              double minScreenAreaLimit = 4.0, double largeModelThreshold = 1.0,
                              double roughModelThreshold = 0.004);
    virtual ~OvvRefModelDrawStatusBase() = default;

    std::uint32_t GetGoalViewingDrawTime() const { return m_goalMs; }
    void SetGoalViewingDrawTime(std::uint32_t milliseconds) { m_goalMs = milliseconds; }
    double GetMinScreenAreaLimit() const { return m_areaLimit; }
    /// Raises the two areas to the new limit, never lowers them.
    void SetMinScreenAreaLimit(double area);
    double GetLargeModelThreshold() const { return m_largeThreshold; }
    void SetLargeModelThreshold(double ratio) { m_largeThreshold = ratio; }
    double GetRoughModelThreshold() const { return m_roughThreshold; }
    void SetRoughModelThreshold(double ratio) { m_roughThreshold = ratio; }
    double GetViewingMinScreenArea() const { return m_viewingArea; }
    double GetDetailDrawMinScreenArea() const { return m_detailArea; }
    double GetViewingFarAdjuster() const { return m_viewingFar; }
    double GetDetailDrawFarAdjuster() const { return m_detailFar; }
    int GetDrawContinueCount() const { return m_continueCount; }
    int GetLastDrawnModelNum() const { return m_lastDrawn; }

    void ResetDrawCount();
    void UpdateDrawCount(int drawnModels);

    /// 0 finest to 4 coarsest, for a model that covers `ratio` of the screen. `adjusted`: the pass had to tighten its
    /// culling for time.
    int GetResolutionMode(bool printing, bool operating, bool adjusted, double ratio, bool unused = false) const;
    /// After a frame that took `elapsedMs`; `redraw` asks for another frame.
    void UpdateDrawSetting(RefModelCullingMethod method, std::uint32_t elapsedMs, double maxScreenArea, bool printing,
                           bool operating, bool interrupted, int drawnModels, bool& redraw);

private:
    bool CoarsenWhileSlow();
    void RefineViewingResolutions();
    void CopyViewingResolutions();
    void RefineAtRest(std::uint32_t elapsedMs, int drawnModels, bool& redraw);

    std::uint32_t m_goalMs;
    std::uint32_t m_refinementLimitMs;
    double m_areaLimit;
    double m_largeThreshold;
    double m_roughThreshold;
    double m_viewingArea;
    double m_detailArea;
    double m_viewingFar = 1.0;
    double m_detailFar = 1.0;
    int m_viewingLargeResolution = 4;
    int m_viewingOtherResolution = 4;
    int m_detailLargeResolution = 0;
    int m_detailOtherResolution = 2;
    int m_continueCount = 0;
    int m_lastDrawn = 0;
};

class OVBASE_API OvvRefModelDrawStatus : public OvvRefModelDrawStatusBase {
public:
    /// The model with the largest share of the screen in the last pass; not owned.
    OvmRefModel* GetNeedDetailDrawRefModel() const { return m_needDetail; }
    void SetNeedDetailDrawRefModel(OvmRefModel* model) { m_needDetail = model; }

private:
    OvmRefModel* m_needDetail = nullptr;
};

} // namespace ovbase
