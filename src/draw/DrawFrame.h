#pragma once

#include "draw/FrameView.h"
#include "ovbase/foundation/OvbPlane.h"

namespace ovbase {

/// One frame of one view: the passes in their order.
class DrawFrame {
public:
    static bool Draw(OvvDrawMethodManager& manager, int viewId, OvvDrawMethodManager::DrawTarget target);
    /// For a frame that drawing being stopped turns into nothing: what it should show may be changing under it, so it
    /// shows nothing, and the view counts as unfinished until a frame has shown it again.
    static void LeaveUnfinished(OvvDrawMethodManager& manager, int viewId);

private:
    DrawFrame(OvvDrawMethodManager& manager, int viewId, const std::vector<OvmFiles*>& projects);

    static void BindServices(OvvDrawMethodManager& manager);
    /// Whether the manager's points are drawn by the background workers: it has them switched on and the drawer
    /// follows it.
    static bool DrawsInBackground(const OvvDrawMethodManager& manager);

    bool DrawPasses(OvvDrawMethodManager::DrawTarget target);
    void CountShownPoints();
    bool DrawOpaque();
    bool DrawPointClouds();
    void DrawPointCloudsInBackground();
    void DrawPreview();
    bool DrawElements();
    void DrawExternalElements();
    void DrawHostAdditions();

    /// The view volume and the clip planes in model coordinates, and the point that nearness is measured from.
    std::vector<OvbPlane> CullingPlanes(OvbCoord3& eye) const;
    /// The eye-space z of a model box's centre.
    float EyeDepth(const double box[2][3]) const;
    /// Whether a translucent item at that depth is drawn opaque, beyond the transparent display range.
    bool IsFarEnoughToBeOpaque(float depth) const;
    /// Moves the playback clock on, and draws each shown live sensor at the moment it has reached.
    bool DrawSensors();
    void DrawDetectionCircles();
    bool DrawRefModels();
    void DrawRefPoints();
    void DrawShapes();
    bool DrawPrimitiveModels();
    void DrawNotes();
    void DrawClipPlaneBox();

    void DrawTransparent();
    void DrawHighlightBoxes();

    OvvDrawMethodManager& m_manager;
    FrameView m_view;
};

} // namespace ovbase
