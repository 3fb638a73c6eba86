#pragma once

#include "ovbase/draw/ScreenGeometry.h"
#include "ovbase/foundation/OvbBox.h"
#include "ovbase/foundation/OvbMatrix4.h"

#include <vector>

namespace ovbase {

class OvvDrawMethodManager;

/// The camera of one view, asked of the host at the start of each frame. A plain value: background threads work on
/// copies. Its matrices take drawing coordinates, which are model coordinates times the manager's draw scale.
class OVBASE_API OvvDrawMethodManagerViewInfo {
public:
    enum class Projection : int { Parallel = 0, Perspective = 1, Panorama = 2 };

    /// A view that answers FirstEye also renders a second eye.
    enum class RenderTarget : int { Single = 0, FirstEye = 1, SecondEye = 2 };

    /// The host's side of its views. It is called on the thread that draws the frames.
    class OVBASE_API ViewInfoGetter {
    public:
        ViewInfoGetter() = default;
        ViewInfoGetter(const ViewInfoGetter&) = default;
        ViewInfoGetter& operator=(const ViewInfoGetter&) = default;
        virtual ~ViewInfoGetter();

        /// Whether the user is moving the camera now, so that a quick picture is worth more than a full one.
        virtual bool IsInViewOperating(int viewId) = 0;
        /// Whether drawing should stop now, as when input is waiting.
        virtual bool InterruptDrawing(int viewId) = 0;

        virtual Projection GetProjection(int viewId) = 0;
        virtual RenderTarget GetRenderTarget(int /*viewId*/) { return RenderTarget::Single; }
        virtual void GetModelviewMatrix(int viewId, OvbMatrix4& matrix) = 0;
        virtual void GetModelviewMatrixOfSecondEye(int viewId, OvbMatrix4& matrix);
        virtual void GetProjectionMatrix(int viewId, OvbMatrix4& matrix) = 0;
        /// As given to glFrustum or glOrtho.
        virtual bool GetFrustum(int viewId, double& left, double& right, double& bottom, double& top, double& zNear,
                                double& zFar) = 0;
        /// Window pixels with y growing downwards, so `top` is less than `bottom`.
        virtual bool GetViewport(int viewId, int& left, int& right, int& bottom, int& top) = 0;
        virtual double GetOffAxisDistance(int /*viewId*/) { return 0; }
        /// Whether the camera is so far from the origin that single precision would make the picture shake.
        virtual bool IsHugeCoordinate(int viewId);

        /// The views that the redraw monitor may ask to repaint.
        virtual void GetTargetViewForProgressiveDraw(std::vector<int>& viewIds) = 0;
        /// Schedules a repaint. Live sensors also call this from their own threads.
        virtual void InvalidateView(int viewId) = 0;
        virtual void OnPreDraw(int /*viewId*/) {}
        virtual void OnPostDraw(int /*viewId*/) {}

        OvvDrawMethodManager* GetDrawMethodManager() const { return m_manager; }

    private:
        friend class OvvDrawMethodManager;

        OvvDrawMethodManager* m_manager = nullptr;
    };

    explicit OvvDrawMethodManagerViewInfo(bool tempView = false, bool nearFarSwapModeDuringOrtho = false)
        : m_tempView(tempView), m_nearFarSwap(nearFarSwapModeDuringOrtho) {}

    /// On failure, which includes a singular model-view matrix, the fields read so far stay written.
    bool Update(int viewId, ViewInfoGetter* getter, bool queryViewOperating);

    /// Derives the "WithPointCloudMatrix" matrices for the cloud that is drawn or visited next.
    bool UpdateMatrixWithPointCloudMatrix(const OvbMatrix4& cloudToModel, double drawScale);

    /// Whether a picture of `other` will not do for this camera. Always true while this view is operated.
    bool Diff(const OvvDrawMethodManagerViewInfo& other) const;

    /// Pixels from the viewport's top left corner.
    ScreenPoint WorldToScreen(const OvbCoord3& point) const;
    void WorldToScreenDouble(const OvbCoord3& point, double pixel[2]) const;

    /// From a window pixel and a depth from -1 (near) to 1 (far). False for an empty viewport.
    bool ScreenToWorld(const ScreenPoint& pixel, double depth, OvbCoord3& point) const;

    /// Where a window pixel meets a plane; for parallel views only. False when the plane is seen edge-on.
    bool ScreenToWorld(const ScreenPoint& pixel, OvbCoord3& point, const OvbCoord3& planePoint,
                       const OvbVector3& planeNormal) const;
    bool ScreenToWorldDouble(const double pixel[2], OvbCoord3& point, const OvbCoord3& planePoint,
                             const OvbVector3& planeNormal) const;

    static bool IsEqualMatrix(const OvbMatrix4& a, const OvbMatrix4& b) { return a.IsEqualMatrix(b); }
    static bool IsEqualBox(const OvbBox& a, const OvbBox& b) { return a.IsEqualBox(b, 0); }

    void SetInViewOperating(bool operating) { m_operating = operating; }
    bool IsInViewOperating() const { return m_operating; }
    /// Whether OpenGL's render mode is GL_SELECT.
    bool IsSelectMode() const { return m_selectMode; }
    bool IsHugeCoordinate() const { return m_hugeCoordinate; }
    bool IsTempView() const { return m_tempView; }
    bool IsNearFarSwapModeDuringOrtho() const { return m_nearFarSwap; }
    bool IsClipPlanesDisplay() const { return false; }
    Projection GetProjection() const { return m_projection; }
    bool IsParallel() const { return m_projection == Projection::Parallel; }
    RenderTarget GetRenderTarget() const { return m_renderTarget; }
    const double& GetOffAxisDistance() const { return m_offAxisDistance; }

    const OvbMatrix4& GetModelviewMatrix() const { return m_modelview; }
    const OvbMatrix4& GetModelviewMatrixInv() const { return m_modelviewInverse; }
    const OvbMatrix4& GetProjectionMatrix() const { return m_projectionMatrix; }
    const OvbMatrix4& GetModelviewProjectionMatrix() const { return m_toScreen; }
    const OvbMatrix4& GetModelviewProjectionMatrixInv() const { return m_fromScreen; }
    const OvbMatrix4& GetModelviewMatrixWithPointCloudMatrix() const { return m_cloudToEye; }
    const OvbMatrix4& GetModelviewMatrixWithPointCloudMatrixInv() const { return m_eyeToCloud; }
    const OvbMatrix4& GetModelviewMatrixOfSecondEye() const { return m_secondModelview; }
    const OvbMatrix4& GetModelviewMatrixOfSecondEyeWithPointCloudMatrix() const { return m_cloudToSecondEye; }

    /// In drawing coordinates.
    OvbCoord3 GetCameraPosition() const { return OvbCoord3() * m_modelviewInverse; }

    const double& GetFrustumLeft() const { return m_frustum.left; }
    const double& GetFrustumRight() const { return m_frustum.right; }
    const double& GetFrustumBottom() const { return m_frustum.bottom; }
    const double& GetFrustumTop() const { return m_frustum.top; }
    const double& GetFrustumNear() const { return m_frustum.zNear; }
    const double& GetFrustumFar() const { return m_frustum.zFar; }

    const int& GetViewportLeft() const { return m_viewport.left; }
    const int& GetViewportRight() const { return m_viewport.right; }
    const int& GetViewportBottom() const { return m_viewport.bottom; }
    const int& GetViewportTop() const { return m_viewport.top; }
    int GetViewportWidth() const { return m_viewport.right - m_viewport.left; }
    int GetViewportHeight() const { return m_viewport.bottom - m_viewport.top; }

private:
    struct Frustum {
        double left = 0, right = 0, bottom = 0, top = 0, zNear = 0, zFar = 0;
    };

    struct Viewport {
        int left = 0, right = 0, bottom = 0, top = 0;

        bool operator==(const Viewport&) const = default;
    };

    bool ToDeviceCoordinates(double pixelX, double pixelY, OvbCoord3& device) const;

    bool m_tempView;
    bool m_nearFarSwap;
    bool m_operating = false;
    bool m_selectMode = false;
    bool m_hugeCoordinate = false;
    Projection m_projection = Projection::Parallel;
    RenderTarget m_renderTarget = RenderTarget::Single;
    Frustum m_frustum;
    Viewport m_viewport;
    double m_offAxisDistance = 0;

    OvbMatrix4 m_modelview;
    OvbMatrix4 m_modelviewInverse;
    OvbMatrix4 m_projectionMatrix;
    OvbMatrix4 m_toScreen;
    OvbMatrix4 m_fromScreen;
    OvbMatrix4 m_cloudToEye;
    OvbMatrix4 m_eyeToCloud;
    OvbMatrix4 m_secondModelview;
    OvbMatrix4 m_cloudToSecondEye;
};

} // namespace ovbase
