#pragma once

#include "ovbase/draw/OvvDrawMethodManager.h"

#include <functional>
#include <vector>

// An orbiting camera: the host's side of one view of the draw-method manager.
class Camera : public ovbase::OvvDrawMethodManager::ViewInfoGetter {
public:
    using Projection = ovbase::OvvDrawMethodManagerViewInfo::Projection;

    /// Looks down at the box from above one side, as near as shows all of it in a view of the size last given to
    /// Resize, or from just inside one of its lower corners.
    void Frame(const double box[2][3], bool inside = false);
    void Orbit(double yawRadians, double pitchRadians);
    /// In pixels of the view.
    void Pan(double dx, double dy);
    /// Above 1 comes closer.
    void Zoom(double factor);
    void Resize(int width, int height);

    bool operating = false;
    std::vector<int> views{0};
    std::function<void()> repaint;

    bool IsInViewOperating(int) override { return operating; }
    bool InterruptDrawing(int) override { return false; }
    Projection GetProjection(int) override { return Projection::Perspective; }
    void GetModelviewMatrix(int viewId, ovbase::OvbMatrix4& matrix) override;
    void GetProjectionMatrix(int viewId, ovbase::OvbMatrix4& matrix) override;
    bool GetFrustum(int viewId, double& left, double& right, double& bottom, double& top, double& zNear,
                    double& zFar) override;
    bool GetViewport(int viewId, int& left, int& right, int& bottom, int& top) override;
    void GetTargetViewForProgressiveDraw(std::vector<int>& viewIds) override { viewIds = views; }
    void InvalidateView(int) override {
        if (repaint)
            repaint();
    }

private:
    ovbase::OvbCoord3 Eye() const;
    /// How far from the target the eye must be for every corner of the box to show.
    double DistanceThatShows(const double box[2][3]) const;
    /// Moves the target and the eye so that the box fills the picture, all of it showing.
    void CentreOn(const double box[2][3]);

    ovbase::OvbCoord3 m_target;
    double m_distance = 10000;
    double m_yaw = -0.6;
    double m_pitch = 1.0;
    double m_size = 10000; ///< Of the scene, for the near and far planes.
    int m_width = 1;
    int m_height = 1;
};
