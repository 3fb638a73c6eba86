/*
 * Holds one view's draw settings, its drawn-point counts, the validity of its kept images and two
 * pixel buffers for a preview. A setting that changes goes through Redraw, which drops the images
 * and marks the view as waiting for a repaint. Validity is decided by comparing invalidation
 * counts, so that a frame cannot approve a picture that a setting has overtaken. The pixel buffers
 * belong to the GL context that was current in PreparePBO, and they are deleted only while it is
 * current.
 */
#include "ovbase/draw/OvvDrawMethodManagerViewStatus.h"

#include "draw/DrawRequest.h"
#include "draw/GlScopes.h"
#include "ovbase/draw/GLBufferLock.h"
#include "ovbase/foundation/OvuLog.h"

#include <cmath>

namespace ovbase {
namespace {

/// Stores the value, and tells whether it differs enough to show.
template <class T>
bool Changes(Atomic<T>& setting, T value) {
    // The exchange stores and fetches in one step, so two threads that set the same new value at
    // once cause one redraw between them.
    const T old = setting.exchange(value);
    if constexpr (std::is_floating_point_v<T>)
        return std::abs(old - value) > 1e-6;
    else
        return old != value;
}

} // namespace

float OvvDrawMethodManagerViewStatus::s_fPointSizeDefault = 1;
double OvvDrawMethodManagerViewStatus::s_dMinDrawPixelReciprocalDefault = 1.3;
double OvvDrawMethodManagerViewStatus::s_dVisualRangeDefault = 1e9;
bool OvvDrawMethodManagerViewStatus::s_bEnabledAdaptivePointSizeDefault = true;
DrawShape OvvDrawMethodManagerViewStatus::s_eDrawShapeDefault = DrawShape::Circle;

OvvDrawMethodManagerViewStatus::~OvvDrawMethodManagerViewStatus() {
    ClearPBO();
    for (const GLuint buffer : {m_previewColors, m_previewDepths}) {
        if (buffer != 0)
            LogWarning("a preview buffer is left behind: its context is not current");
    }
}

void OvvDrawMethodManagerViewStatus::Redraw() {
    InvalidateGLDepthAndColorBuffer();
    m_waitsForRepaint = true;
}

void OvvDrawMethodManagerViewStatus::SetPointSize(float pixels) {
    if (Changes(m_pointSize, pixels))
        Redraw();
}

void OvvDrawMethodManagerViewStatus::SetMinDrawPixelReciprocal(double value) {
    if (Changes(m_minDrawPixelReciprocal, value))
        Redraw();
}

void OvvDrawMethodManagerViewStatus::SetVisualRange(double range) {
    if (Changes(m_visualRange, range))
        Redraw();
}

void OvvDrawMethodManagerViewStatus::SetEnabledAdaptivePointSize(bool on) {
    if (Changes(m_adaptivePointSize, on))
        Redraw();
}

void OvvDrawMethodManagerViewStatus::SetDrawShape(DrawShape shape) {
    if (Changes(m_drawShape, shape))
        Redraw();
}

void OvvDrawMethodManagerViewStatus::SetUseIntensityCustomDraw(bool on) {
    if (Changes(m_intensityCustomDraw, on))
        Redraw();
}

void OvvDrawMethodManagerViewStatus::AddNumDrawnPoint(std::uint64_t count, bool fromBuffer) {
    m_drawnPoints += count;
    if (fromBuffer)
        m_drawnPointsByBuffer += count;
}

void OvvDrawMethodManagerViewStatus::ResetNumDrawnPoint() {
    m_drawnPoints = 0;
    m_drawnPointsByBuffer = 0;
}

void OvvDrawMethodManagerViewStatus::SetValidGLDepthAndColorBuffer(bool valid) {
    const GLBufferLock lock;
    // An invalidation from outside a draw request raises the count. If the request holds 4 and a
    // setter has since raised the count to 5, the request's call with true stores false. An
    // invalidation made within a request leaves the count alone, so that request can still
    // validate its picture later.
    const DrawRequest* request = DrawRequest::OfThisThread();
    if (!request && !valid)
        ++m_invalidations;
    m_imagesValid = valid && (!request || request->invalidationCount == m_invalidations);
}

bool OvvDrawMethodManagerViewStatus::PreparePBO() {
    if (!platform::LoadGlFunctions())
        return false;
    const GlViewport viewport = GlViewport::Current();
    if (viewport.Size() != m_previewSize)
        ClearPBO();
    // ClearPBO zeroes the names but leaves m_previewSize, so an equal size alone does not prove
    // that the buffers exist.
    if (m_previewColors != 0 && viewport.Size() == m_previewSize)
        return true;

    for (GLuint* buffer : {&m_previewColors, &m_previewDepths}) {
        glGenBuffers(1, buffer);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, *buffer);
        glBufferData(GL_PIXEL_UNPACK_BUFFER, static_cast<GLsizeiptr>(4 * viewport.PixelCount()), nullptr,
                     GL_STATIC_DRAW);
    }
    // Left bound, the buffer would become the source of later pixel uploads.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    m_previewContext = platform::CurrentGlContext();
    m_previewSize = viewport.Size();
    return m_previewColors != 0 && m_previewDepths != 0;
}

void OvvDrawMethodManagerViewStatus::ClearPBO() {
    // Buffer names count only in their own context; in another, the same numbers may belong to
    // other buffers.
    if (!m_previewContext || m_previewContext != platform::CurrentGlContext())
        return;
    glDeleteBuffers(1, &m_previewColors);
    glDeleteBuffers(1, &m_previewDepths);
    m_previewColors = m_previewDepths = 0;
    m_previewValid = false;
}

} // namespace ovbase
