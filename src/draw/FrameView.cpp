/*
 * Gathers for one frame what the drawing passes share: references to the manager's state for a
 * view, matrices with the draw scale folded in, and the size of the viewport. The matrices are
 * computed once here, so later camera changes do not reach them.
 */
#include "draw/FrameView.h"

#include <cstdlib>

namespace ovbase {
namespace {

OvbMatrix4 Scaling(double scale) {
    return OvbMatrix4().Scale(scale);
}

} // namespace

OvbMatrix4 SceneModelview(const ManagerState& state, int viewId) {
    // OpenGL keeps the host's matrix in single precision, which is too little far from the origin.
    const double scale = state.drawScale;
    // Points multiply from the left, so the scale acts before the camera.
    return state.hugeCoordinate ? Scaling(scale) * state.cameras[viewId].GetModelviewMatrix()
                                : Scaling(scale) * GlMatrix(GL_MODELVIEW_MATRIX);
}

// Must run while the host's model-view matrix is still loaded, since m_glModelview may be read
// from OpenGL.
FrameView::FrameView(OvvDrawMethodManager& drawing, int id, const std::vector<OvmFiles*>& drawnProjects)
    : manager(drawing),
      state(ManagerState::Of(drawing)),
      viewId(id),
      projects(drawnProjects),
      camera(state.cameras[id]),
      clipPlanes(state.clipPlanes[id]),
      status(state.statuses[id]),
      modelToEye(Scaling(state.drawScale) * camera.GetModelviewMatrix()),
      eyeToModel(camera.GetModelviewMatrixInv() / state.drawScale.load()),
      modelToScreen(Scaling(state.drawScale) * camera.GetModelviewProjectionMatrix()),
      pixelArea(std::abs(camera.GetViewportWidth()) * std::abs(camera.GetViewportHeight())),
      quarterArea(pixelArea > 0 ? pixelArea * 0.25 : 1.0),
      m_glModelview(SceneModelview(state, id)) {}

} // namespace ovbase
