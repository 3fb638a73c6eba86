#pragma once

#include "draw/FrameView.h"

namespace ovbase {

/// One frame of one view: the passes in their order.
class DrawFrame {
public:
    static bool Draw(OvvDrawMethodManager& manager, int viewId, OvvDrawMethodManager::DrawTarget target);

private:
    DrawFrame(OvvDrawMethodManager& manager, int viewId, const std::vector<OvmFiles*>& projects);

    static void BindServices(OvvDrawMethodManager& manager);

    bool DrawPasses(OvvDrawMethodManager::DrawTarget target);
    void CountShownPoints();
    bool DrawOpaque();
    bool DrawPointClouds();
    void DrawPointCloudsInBackground();
    void DrawPreview();
    bool DrawElements();
    void DrawHostAdditions();

    OvvDrawMethodManager& m_manager;
    FrameView m_view;
};

} // namespace ovbase
