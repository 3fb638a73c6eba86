/*
 * Keeps each view's clip planes and hands them out as plane equations in model coordinates, if
 * asked together with the near and far planes of the view's frustum. A change of planes
 * invalidates the view's saved images, while a worker goes on reading the planes stored in its own
 * request.
 */
#include "ovbase/draw/OvvDrawMethodManager.h"

#include "draw/DrawRequest.h"
#include "draw/ManagerState.h"

#include <algorithm>

namespace ovbase {
namespace {

constexpr int kFarRow = 6;
constexpr int kNearRow = 7;

// Stores n and d of n·p + d = 0. Normal (0, 0, 1) through (0, 0, 5) gives (0, 0, 1, -5), positive
// on the side the normal points to.
void WritePlane(const OvbVector3& normal, const OvbCoord3& point, double equation[4]) {
    normal.GetComponents(equation);
    equation[3] = -(normal % OvbVector3(point.Data()));
}

} // namespace

// The comparison is exact and includes disabled planes, so moving a plane that is switched off
// also counts as a change.
bool SameClipPlanes(const OvvClipPlanes& a, const OvvClipPlanes& b) {
    if (a.IsActive() != b.IsActive())
        return false;
    for (int plane = 0; plane < OvvClipPlanes::kPlaneCount; ++plane) {
        double first[4];
        double second[4];
        a.GetPlane(plane, first);
        b.GetPlane(plane, second);
        if (a.IsEnabledPlane(plane) != b.IsEnabledPlane(plane) || !std::ranges::equal(first, second))
            return false;
    }
    return true;
}

void OvvDrawMethodManager::SetClipPlanes(int viewId, const OvvClipPlanes& planes) {
    if (!m_state->CheckView(viewId))
        return;
    // Compared before the assignment below, which overwrites the old planes.
    const bool changed = !SameClipPlanes(m_state->clipPlanes[viewId], planes);
    m_state->clipPlanes[viewId] = planes;
    // The planes cut the view's points: a picture cut otherwise is not shown again. A worker draws with the planes of
    // the frame that asked it.
    if (changed) {
        OvvDrawMethodManagerViewStatus& status = m_state->statuses[viewId];
        status.InvalidateGLDepthAndColorBuffer();
        status.SetInvalidateViewWait(true);
    }
}

const OvvClipPlanes& OvvDrawMethodManager::GetClipPlanes(int viewId) const {
    if (!m_state->CheckView(viewId))
        return m_state->fallbackClipPlanes;
    const DrawRequest* request = DrawRequest::OfThisThread();
    return request && request->viewId == viewId ? request->clipPlanes : m_state->clipPlanes[viewId];
}

void OvvDrawMethodManager::GetSectionExCoefficient(int viewId, double equations[8][4], bool enabledOnly,
                                                   bool useFrustum) const {
    // Rows that are not filled later stay zero: those of skipped planes, the frustum rows when not
    // asked for, and all of them for an unknown view.
    for (int row = 0; row <= kNearRow; ++row)
        std::fill_n(equations[row], 4, 0.0);
    if (!m_state->CheckView(viewId))
        return;

    const OvvClipPlanes& planes = GetClipPlanes(viewId);
    for (int i = 0; i < OvvClipPlanes::kPlaneCount; ++i) {
        if (!enabledOnly || planes.IsEnabledPlane(i))
            planes.GetPlane(i, equations[i]);
    }
    if (!useFrustum)
        return;

    const OvvDrawMethodManagerViewInfo& camera = GetViewInfo(viewId);
    const OvbMatrix4& modelview = camera.GetModelviewMatrix();
    // Points are multiplied from the left, so this column yields eye-space z, which grows towards
    // the eye.
    const OvbVector3 towardsEye(modelview.Value(0, 2), modelview.Value(1, 2), modelview.Value(2, 2));
    // The clip planes are in model coordinates; the view's matrices work in drawing coordinates.
    const double drawScale = GetDrawScale();
    const auto ahead = [&](double distance) {
        return OvbCoord3(0, 0, -distance) * camera.GetModelviewMatrixInv() / drawScale;
    };
    // The two normals face each other, so points between the planes are positive in both rows.
    // With an identity matrix, scale 1, near 1 and far 100, the rows are (0, 0, 1, 100) and (0, 0,
    // -1, -1); z = -50 gives 50 and 49.
    WritePlane(towardsEye, ahead(camera.GetFrustumFar()), equations[kFarRow]);
    WritePlane(-towardsEye, ahead(camera.GetFrustumNear()), equations[kNearRow]);
}

// Null for an unknown view. Otherwise it points into the view's record, so it must not be kept
// past a reset of the views.
OvvDrawMethodManagerSectionExInfo* OvvDrawMethodManager::GetSectionExInfo(int viewId) {
    return m_state->CheckView(viewId) ? &m_state->views[viewId].section : nullptr;
}

} // namespace ovbase
