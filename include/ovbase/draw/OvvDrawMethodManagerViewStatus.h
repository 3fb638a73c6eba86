#pragma once

#include "ovbase/draw/DrawModes.h"
#include "ovbase/draw/OvvDrawMethodManagerViewInfo.h"
#include "ovbase/foundation/Atomic.h"
#include "platform/GlContext.h"

#include <cstdint>
#include <vector>

namespace ovbase {

/// How one view draws its points, how far it has come, and the images that spare a later frame from drawing them again.
///
/// The view's frames and its background worker share it: the numbers and flags are atomic, and the point-cloud images
/// are guarded by GLBufferLock. Images are as glReadPixels gives them: bottom row first, RGBA bytes and window depths.
class OVBASE_API OvvDrawMethodManagerViewStatus {
public:
    OvvDrawMethodManagerViewStatus() = default;
    OvvDrawMethodManagerViewStatus(const OvvDrawMethodManagerViewStatus&) = delete;
    OvvDrawMethodManagerViewStatus& operator=(const OvvDrawMethodManagerViewStatus&) = delete;
    virtual ~OvvDrawMethodManagerViewStatus();

    /// For the views registered afterwards.
    static void SetPointSizeDefault(float pixels) { s_fPointSizeDefault = pixels; }
    static void SetMinDrawPixelReciprocalDefault(double value) { s_dMinDrawPixelReciprocalDefault = value; }
    static void SetVisualRangeDefault(double range) { s_dVisualRangeDefault = range; }
    static void SetEnabledAdaptivePointSizeDefault(bool on) { s_bEnabledAdaptivePointSizeDefault = on; }
    static void SetDrawShapeDefault(DrawShape shape) { s_eDrawShapeDefault = shape; }

    /// Changing one of these five invalidates the images, and the view waits for a repaint.
    void SetPointSize(float pixels);
    void SetMinDrawPixelReciprocal(double value);
    void SetVisualRange(double range);
    void SetEnabledAdaptivePointSize(bool on);
    void SetDrawShape(DrawShape shape);
    float GetPointSize() const { return m_pointSize; }
    double GetMinDrawPixelReciprocal() const { return m_minDrawPixelReciprocal; }
    double GetVisualRange() const { return m_visualRange; }
    bool IsEnabledAdaptivePointSize() const { return m_adaptivePointSize; }
    DrawShape GetDrawShape() const { return m_drawShape; }

    /// Invalidates the images too, and the view waits for a repaint.
    void SetUseIntensityCustomDraw(bool on);
    bool IsUseIntensityCustomDraw() const { return m_intensityCustomDraw; }

    void SetEnabledEDLshader(bool on) { m_edlEnabled = on; }
    bool IsEnabledEDLshader() const { return m_edlEnabled; }
    void SetEDLstrength(float strength) { m_edlStrength = strength; }
    float GetEDLstrength() const { return m_edlStrength; }
    void SetEDLradius(float pixels) { m_edlRadius = pixels; }
    float GetEDLradius() const { return m_edlRadius; }
    void SetEnabledEDLdarkenBack(bool on) { m_edlDarkenBack = on; }
    bool IsEnabledEDLdarkenBack() const { return m_edlDarkenBack; }

    void AddNumDrawnPoint(std::uint64_t count, bool fromBuffer);
    void ResetNumDrawnPoint();
    std::uint64_t GetNumDrawnPoint() const { return m_drawnPoints; }
    std::uint64_t GetNumDrawnPointByBuffer() const { return m_drawnPointsByBuffer; }

    /// The view waits for a repaint: each frame with background drawing sets it unless it showed the worker's
    /// finished image, and the redraw monitor clears it when it asks for the repaint. So, read right after a frame,
    /// false means that the frame showed the finished picture.
    void SetInvalidateViewWait(bool wait) { m_waitsForRepaint = wait; }
    bool IsInvalidateViewWait() const { return m_waitsForRepaint; }
    void SetCompletedPointCloudDraw(bool completed) { m_completed = completed; }
    bool IsCompletedPointCloudDraw() const { return m_completed; }
    void SetPointCloudDrawStatus(DrawStatus status) { m_status = status; }
    DrawStatus GetPointCloudDrawStatus() const { return m_status; }
    /// The frames in a row that went on with an unfinished picture.
    void SetPointCloudDrawContinue(int frames) { m_continuedFrames = frames; }
    int GetPointCloudDrawContinue() const { return m_continuedFrames; }
    /// The deepest tree level that earlier frames finished, and the level that this one has reached.
    void SetPointCloudDrawLastDepth(int depth) { m_lastDepth = depth; }
    int GetPointCloudDrawLastDepth() const { return m_lastDepth; }
    void SetPointCloudDrawNowDepth(int depth) { m_nowDepth = depth; }
    int GetPointCloudDrawNowDepth() const { return m_nowDepth; }
    void SetPointCloudDrawElapsedTime(std::uint32_t milliseconds) { m_elapsedMs = milliseconds; }
    std::uint32_t GetPointCloudDrawElapsedTime() const { return m_elapsedMs; }

    /// A worker cannot make the images valid when another thread has invalidated them since it was asked to draw.
    void SetValidGLDepthAndColorBuffer(bool valid);
    void InvalidateGLDepthAndColorBuffer() { SetValidGLDepthAndColorBuffer(false); }
    bool IsValidGLDepthAndColorBuffer() const { return m_imagesValid; }

    const std::vector<float>& GetGLDepthBufferPointCloud() const { return m_cloudDepths; }
    std::vector<float>& ModifyGLDepthBufferPointCloud() { return m_cloudDepths; }
    const std::vector<unsigned char>& GetGLColorBufferPointCloud() const { return m_cloudColors; }
    std::vector<unsigned char>& ModifyGLColorBufferPointCloud() { return m_cloudColors; }

    /// What the view held before its point clouds were drawn.
    const std::vector<float>& GetGLDepthBufferOrgElem() const { return m_backdropDepths; }
    std::vector<float>& ModifyGLDepthBufferOrgElem() { return m_backdropDepths; }
    const std::vector<unsigned char>& GetGLColorBufferOrgElem() const { return m_backdropColors; }
    std::vector<unsigned char>& ModifyGLColorBufferOrgElem() { return m_backdropColors; }

    /// The preview is a quick picture in two pixel buffer objects, shown until the worker has a better one.
    void SetValidGLDepthAndColorBufferPointCloudForViewOperatingPrev(bool valid) { m_previewValid = valid; }
    bool IsValidGLDepthAndColorBufferPointCloudForViewOperatingPrev() const { return m_previewValid; }
    unsigned GetPBOcolor() const { return m_previewColors; }
    unsigned GetPBOdepth() const { return m_previewDepths; }

    /// Makes the two objects for the current viewport, unless they are there already.
    bool PreparePBO();
    /// Does nothing unless the context that made them is current.
    void ClearPBO();

    void SetPrevViewInfo(const OvvDrawMethodManagerViewInfo& info) { m_previousCamera = info; }
    const OvvDrawMethodManagerViewInfo& GetPrevViewInfo() const { return m_previousCamera; }

    /// Rises whenever a thread other than a worker invalidates the images.
    std::uint32_t GetInvalidationCount() const { return m_invalidations; }

private:
    /// A setting that the points' picture shows changed.
    void Redraw();

    static float s_fPointSizeDefault;
    static double s_dMinDrawPixelReciprocalDefault;
    static double s_dVisualRangeDefault;
    static bool s_bEnabledAdaptivePointSizeDefault;
    static DrawShape s_eDrawShapeDefault;

    Atomic<float> m_pointSize = s_fPointSizeDefault;
    Atomic<double> m_minDrawPixelReciprocal = s_dMinDrawPixelReciprocalDefault;
    Atomic<double> m_visualRange = s_dVisualRangeDefault;
    Atomic<bool> m_adaptivePointSize = s_bEnabledAdaptivePointSizeDefault;
    Atomic<DrawShape> m_drawShape = s_eDrawShapeDefault;
    Atomic<bool> m_intensityCustomDraw;

    bool m_edlEnabled = false;
    float m_edlStrength = 0.4f;
    float m_edlRadius = 1.4f;
    bool m_edlDarkenBack = false;

    Atomic<std::uint64_t> m_drawnPoints;
    Atomic<std::uint64_t> m_drawnPointsByBuffer;
    Atomic<bool> m_waitsForRepaint;
    Atomic<bool> m_completed;
    Atomic<DrawStatus> m_status;
    Atomic<int> m_continuedFrames;
    Atomic<int> m_lastDepth;
    Atomic<int> m_nowDepth;
    Atomic<std::uint32_t> m_elapsedMs;

    Atomic<bool> m_imagesValid;
    Atomic<std::uint32_t> m_invalidations;
    std::vector<float> m_cloudDepths;
    std::vector<unsigned char> m_cloudColors;
    std::vector<float> m_backdropDepths;
    std::vector<unsigned char> m_backdropColors;

    Atomic<bool> m_previewValid;
    platform::GlContextHandle m_previewContext = nullptr;
    ScreenSize m_previewSize;
    unsigned m_previewColors = 0;
    unsigned m_previewDepths = 0;

    OvvDrawMethodManagerViewInfo m_previousCamera;
};

} // namespace ovbase
