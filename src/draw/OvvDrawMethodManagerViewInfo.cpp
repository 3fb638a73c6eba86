/*
 * Holds the camera of one view as the host last reported it and converts points between the model
 * and the screen. Update copies frustum, viewport and matrices from the getter and derives the
 * combined matrix and its inverse, which the conversions need. UpdateMatrixWithPointCloudMatrix
 * then adds the matrices of one point cloud, built on the model-view matrix that Update stored.
 * Points are row vectors multiplied from the left, so in a product the left matrix acts first.
 */
#include "ovbase/draw/OvvDrawMethodManagerViewInfo.h"

#include "draw/GlScopes.h"
#include "ovbase/draw/OvvDrawMethodManager.h"
#include "ovbase/foundation/OvuLog.h"

#include <algorithm>
#include <cmath>

namespace ovbase {
namespace {

constexpr double kFrustumTolerance = 1e-4;
// Compared with the dot product of two unit vectors, which nears zero as a plane turns its edge to
// the viewer.
constexpr double kEdgeOnTolerance = 1e-12;

/// A parallel view narrower than this shows small errors, so its threshold for huge coordinates is lower.
constexpr double kWideParallelView = 10000;

bool IsSelecting() {
    // The context is tested first because glGet calls need one; without a context nothing is being
    // selected.
    return platform::CurrentGlContext() && GlInteger(GL_RENDER_MODE) == GL_SELECT;
}

/// The determinant of a very deep view can vanish below the tolerance; scaling the matrix first lifts it.
/// `inverse` stays as it is when nothing helps.
void InvertWithScaling(const OvbMatrix4& matrix, OvbMatrix4& inverse) {
    for (const double scale : {1.0, 1e3, 1e6, 1e9}) {
        if (OvbMatrix4 scaled = matrix * scale; scaled.Inverse()) {
            // Inverting matrix times scale gives the inverse scale times the inverse matrix.
            // Putting the same scale in front cancels it, so the plain inverse remains whichever
            // step succeeded.
            inverse = OvbMatrix4().Scale(scale) * scaled;
            return;
        }
    }
}

// Casting NaN or a number beyond the int range is undefined, hence the zero and the clamp. The
// fraction is dropped towards zero: 12.9 becomes 12 and -0.5 becomes 0.
int Truncate(double pixel) {
    return std::isnan(pixel) ? 0 : static_cast<int>(std::clamp<double>(pixel, INT32_MIN, INT32_MAX));
}

} // namespace

OvvDrawMethodManagerViewInfo::ViewInfoGetter::~ViewInfoGetter() = default;

void OvvDrawMethodManagerViewInfo::ViewInfoGetter::GetModelviewMatrixOfSecondEye(int viewId, OvbMatrix4& matrix) {
    // By default both eyes see the same picture; a host with a stereo view overrides this.
    GetModelviewMatrix(viewId, matrix);
}

bool OvvDrawMethodManagerViewInfo::ViewInfoGetter::IsHugeCoordinate(int viewId) {
    double threshold = OvvDrawMethodManager::GetHugeCoordinateThreshold();
    // The frustum is asked for only in a parallel view. The shorter side counts: a view of 500 by
    // 2000 lowers the threshold to 500 / 10000, a twentieth, and one of 10000 or more on both
    // sides keeps it whole.
    if (Frustum f; GetProjection(viewId) == Projection::Parallel &&
                   GetFrustum(viewId, f.left, f.right, f.bottom, f.top, f.zNear, f.zFar))
        threshold *= std::min(1.0, std::min(f.right - f.left, f.top - f.bottom) / kWideParallelView);

    OvbMatrix4 modelview;
    GetModelviewMatrix(viewId, modelview);
    // With row vectors the translation is the first three values of the last row, and the pointer
    // walks along that row.
    const double* translation = &modelview.Value(3, 0);
    return std::any_of(translation, translation + 3, [&](double value) { return std::abs(value) > threshold; });
}

// Members are filled as the host answers, so after a false return some are new and others still
// from the last update; the view should not be drawn from such a mixture. With queryViewOperating
// false, the former operating state is kept.
bool OvvDrawMethodManagerViewInfo::Update(int viewId, ViewInfoGetter* getter, bool queryViewOperating) {
    if (!getter)
        return Fail("the manager has no view-information getter");
    if (queryViewOperating)
        m_operating = getter->IsInViewOperating(viewId);
    m_projection = getter->GetProjection(viewId);

    Frustum& f = m_frustum;
    if (!getter->GetFrustum(viewId, f.left, f.right, f.bottom, f.top, f.zNear, f.zFar))
        return Fail("the host gave no frustum");
    if (!getter->GetViewport(viewId, m_viewport.left, m_viewport.right, m_viewport.bottom, m_viewport.top))
        return Fail("the host gave no viewport");
    m_selectMode = IsSelecting();
    m_hugeCoordinate = getter->IsHugeCoordinate(viewId);

    getter->GetModelviewMatrix(viewId, m_modelview);
    // Inverse works in place, so the matrix is copied first.
    m_modelviewInverse = m_modelview;
    if (!m_modelviewInverse.Inverse())
        return Fail("the model-view matrix is singular");

    m_renderTarget = getter->GetRenderTarget(viewId);
    // The second eye's matrix is fetched only when the first eye is drawn, and is otherwise left
    // from an earlier update. UpdateMatrixWithPointCloudMatrix tests the same condition before it
    // uses it.
    if (m_renderTarget == RenderTarget::FirstEye)
        getter->GetModelviewMatrixOfSecondEye(viewId, m_secondModelview);

    getter->GetProjectionMatrix(viewId, m_projectionMatrix);
    m_toScreen = m_modelview * m_projectionMatrix;
    InvertWithScaling(m_toScreen, m_fromScreen);
    m_offAxisDistance = getter->GetOffAxisDistance(viewId);
    return true;
}

bool OvvDrawMethodManagerViewInfo::UpdateMatrixWithPointCloudMatrix(const OvbMatrix4& cloudToModel, double drawScale) {
    m_selectMode = IsSelecting();
    const OvbMatrix4 cloudToDrawing = cloudToModel * drawScale;
    // Read from the left: cloud to model, drawing scale, then model to eye. Update must have run
    // first, or the model-view matrix is out of date.
    m_cloudToEye = cloudToDrawing * m_modelview;
    m_eyeToCloud = m_cloudToEye;
    m_eyeToCloud.Inverse();
    if (m_renderTarget == RenderTarget::FirstEye)
        m_cloudToSecondEye = cloudToDrawing * m_secondModelview;
    return true;
}

bool OvvDrawMethodManagerViewInfo::Diff(const OvvDrawMethodManagerViewInfo& other) const {
    const auto moved = [&](double Frustum::*side) {
        // Smaller changes count as rounding: a side going from -1 to -1.00005 has not moved, one
        // going to -1.001 has.
        return std::abs(m_frustum.*side - other.m_frustum.*side) > kFrustumTolerance;
    };
    constexpr double Frustum::*kSides[] = {&Frustum::left, &Frustum::right, &Frustum::bottom,
                                           &Frustum::top,  &Frustum::zNear, &Frustum::zFar};
    // A view being operated always counts as changed, even if its camera is the same.
    return m_operating || m_projection != other.m_projection || m_viewport != other.m_viewport ||
           std::ranges::any_of(kSides, moved) || !IsEqualMatrix(m_modelview, other.m_modelview);
}

ScreenPoint OvvDrawMethodManagerViewInfo::WorldToScreen(const OvbCoord3& point) const {
    double pixel[2];
    WorldToScreenDouble(point, pixel);
    return {Truncate(pixel[0]), Truncate(pixel[1])};
}

void OvvDrawMethodManagerViewInfo::WorldToScreenDouble(const OvbCoord3& point, double pixel[2]) const {
    const OvbCoord3 device = point * m_toScreen;
    // Device coordinates run from -1 to 1 with y upwards, while pixels count downwards, so y is
    // flipped. In a view of 800 by 600, (0.5, 0.5) becomes pixel (600, 150).
    pixel[0] = (device.x() + 1) * GetViewportWidth() * 0.5;
    pixel[1] = (1 - device.y()) * GetViewportHeight() * 0.5;
}

bool OvvDrawMethodManagerViewInfo::ToDeviceCoordinates(double pixelX, double pixelY, OvbCoord3& device) const {
    // An empty viewport would mean dividing by zero, so it is refused and `device` stays
    // untouched. Otherwise only x and y are set and the depth is the caller's. Pixel (600, 150) of
    // an 800 by 600 viewport at the origin gives (0.5, 0.5).
    if (GetViewportWidth() <= 0 || GetViewportHeight() <= 0)
        return false;
    device.x() = (pixelX - m_viewport.left) / GetViewportWidth() * 2 - 1;
    device.y() = (1 - (pixelY - m_viewport.top) / GetViewportHeight()) * 2 - 1;
    return true;
}

bool OvvDrawMethodManagerViewInfo::ScreenToWorld(const ScreenPoint& pixel, double depth, OvbCoord3& point) const {
    OvbCoord3 device(0, 0, depth);
    if (!ToDeviceCoordinates(pixel.x, pixel.y, device))
        return false;
    // The depth is a device depth, as m_fromScreen undoes the projection too. On failure `point`
    // keeps its old value.
    point = device * m_fromScreen;
    return true;
}

bool OvvDrawMethodManagerViewInfo::ScreenToWorld(const ScreenPoint& pixel, OvbCoord3& point,
                                                 const OvbCoord3& planePoint, const OvbVector3& planeNormal) const {
    const double exact[2] = {static_cast<double>(pixel.x), static_cast<double>(pixel.y)};
    return ScreenToWorldDouble(exact, point, planePoint, planeNormal);
}

bool OvvDrawMethodManagerViewInfo::ScreenToWorldDouble(const double pixel[2], OvbCoord3& point,
                                                       const OvbCoord3& planePoint,
                                                       const OvbVector3& planeNormal) const {
    // In a parallel view every pixel looks in the same direction, so one sight vector serves
    // below; in a perspective view the direction would change from pixel to pixel.
    if (!IsParallel())
        return Fail("only a parallel view meets planes");
    OvbCoord3 device;
    if (!ToDeviceCoordinates(pixel[0], pixel[1], device))
        return false;

    // Solved in the model: the projection stretches each axis differently, which would tilt the normal.
    const OvbCoord3 start = device * m_fromScreen;
    const OvbVector3 sight = (OvbVector3(0, 0, 1) * m_fromScreen).Normalize();
    const OvbVector3 normal = OvbVector3(planeNormal).Normalize();
    // A plane seen edge-on is never met, or only immensely far away, and the division below would
    // blow up.
    if (std::abs(normal % sight) < kEdgeOnTolerance)
        return false;
    // Moves along the sight line by the distance to the plane over the slope against it. From z =
    // 10, looking along (0, 0, -1) at the plane z = 4 with normal (0, 0, 1), the step is -6 / -1 =
    // 6, which ends at z = 4. The sign of the normal cancels out.
    point = start + sight * (normal % (planePoint - start) / (normal % sight));
    return true;
}

} // namespace ovbase
