#pragma once

#include "draw/GlScopes.h"
#include "draw/ManagerState.h"

namespace ovbase {

/// The model-view matrix that takes model coordinates (mm) into the view's eye space, with the draw scale. Far from
/// the origin it is the camera's own in double precision, not OpenGL's.
OvbMatrix4 SceneModelview(const ManagerState& state, int viewId);

/// What every pass of one frame works with.
struct FrameView {
    FrameView(OvvDrawMethodManager& drawing, int id, const std::vector<OvmFiles*>& drawnProjects);

    /// Whether the point-cloud pass has given the frame up, so that the passes after it are skipped.
    bool IsAborted() const { return status.GetPointCloudDrawStatus() >= kDrawAborted; }

    /// Whether to hurry: the user is moving the camera, or the mouse in quick-response mode.
    bool IsOperated() const { return manager.IsViewOperatingForDraw(-1, viewId); }

    /// Draws in an object's own coordinates for a scope. The product is taken in double precision.
    [[nodiscard]] ModelviewScope Place(const OvbMatrix4& toModel) const {
        return ModelviewScope(toModel * m_glModelview);
    }

    OvvDrawMethodManager& manager;
    ManagerState& state;
    const int viewId;
    const std::vector<OvmFiles*> projects;
    const OvvDrawMethodManagerViewInfo& camera;
    const OvvClipPlanes& clipPlanes;
    OvvDrawMethodManagerViewStatus& status;

    // The camera's matrices with the draw scale folded in, so that they take model coordinates.
    const OvbMatrix4 modelToEye;
    const OvbMatrix4 eyeToModel;
    const OvbMatrix4 modelToScreen;

    const int pixelArea;
    /// Square pixels in one unit of the octrees' screen areas; at least 1 for an empty viewport.
    const double quarterArea;

    /// Whether the camera differs from the last frame's; known from the start of the opaque pass.
    bool cameraChanged = false;

private:
    const OvbMatrix4 m_glModelview;
};

} // namespace ovbase
