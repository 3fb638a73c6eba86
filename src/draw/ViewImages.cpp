/*
 * Copies the viewport's colours and depths out of OpenGL and draws them back, either from vectors
 * in memory or from a view status's pixel buffers. The Read functions fill the images;
 * RestoreViewport overwrites the viewport with them, while the Composite functions merge them with
 * the present scene by depth. All drawing goes through ImagePainter, which holds the needed OpenGL
 * state for its lifetime. The point cloud images are shared between threads and are touched only
 * under GLBufferLock.
 */
#include "draw/ViewImages.h"

#include "draw/GlScopes.h"
#include "ovbase/draw/GLBufferLock.h"
#include "ovbase/draw/OvuKeepGLEnv.h"
#include "ovbase/draw/OvvDrawMethodManagerViewStatus.h"

#include <mutex>

namespace ovbase {
namespace {

// Recursive, so a thread that holds it may enter again, but each entry needs its own leave.
std::recursive_mutex g_readBackMutex;

/// Pixels in memory, or at the start of a pixel buffer object.
struct PixelSource {
    // When a buffer is bound, OpenGL reads this pointer as an offset into it, so null means its
    // first byte.
    const void* data = nullptr;
    GLuint buffer = 0;
};

/// Sets OpenGL up to draw images over the whole viewport.
class ImagePainter {
public:
    ImagePainter() {
        // Sets the raster position in window coordinates, so the current matrices do not move the
        // image.
        glWindowPos2i(m_viewport.x, m_viewport.y);
        glDisable(GL_BLEND);
        // OpenGL writes no depths while the depth test is off, so DrawDepths relies on this.
        glEnable(GL_DEPTH_TEST);
    }

    bool Fits(const std::vector<unsigned char>& colors, const std::vector<float>& depths) const {
        // A 100 x 50 viewport needs 20000 colour bytes and 5000 depths. Images read before the
        // viewport grew fail here, which keeps glDrawPixels from reading past their end.
        return colors.size() >= 4 * m_viewport.PixelCount() && depths.size() >= m_viewport.PixelCount();
    }

    void DrawDepths(const PixelSource& depths) const {
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glDepthMask(GL_TRUE);
        Draw(depths, GL_DEPTH_COMPONENT, GL_FLOAT);
    }

    void DrawColors(const PixelSource& colors) const {
        // Colour pixels all carry the depth of the raster position, so a depth test would accept
        // or reject them regardless of the image.
        const GlSwitchScope noDepthTest(GL_DEPTH_TEST, false);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        Draw(colors, GL_RGBA, GL_UNSIGNED_BYTE);
    }

    /// The depths mark in the stencil buffer where they win; the colours go only there.
    void Composite(const PixelSource& colors, const PixelSource& depths) const {
        glClear(GL_STENCIL_BUFFER_BIT);
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(GL_ALWAYS, 1, 1);
        // Only a pixel that passes the depth test writes 1. With GL_LESS, a stored depth of 0.3
        // over a scene depth of 0.5 is marked and gets its colour; 0.8 is not, and the scene
        // stays.
        glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        DrawDepths(depths);
        glStencilFunc(GL_EQUAL, 1, 1);
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        DrawColors(colors);
        glClear(GL_STENCIL_BUFFER_BIT);
    }

private:
    void Draw(const PixelSource& source, GLenum format, GLenum type) const {
        if (source.buffer)
            glBindBuffer(GL_PIXEL_UNPACK_BUFFER, source.buffer);
        glDrawPixels(m_viewport.width, m_viewport.height, format, type, source.data);
        // A buffer left bound would make later uploads from memory treat their pointers as
        // offsets.
        if (source.buffer)
            glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    }

    // Members are built in this order and destroyed in reverse, so the state is saved before
    // anything changes it and restored last.
    const OvuKeepGLEnv m_state{true};
    const ClipPlaneSuspension m_unclipped;
    const GlSwitchScope m_untextured{GL_TEXTURE_2D, false};
    const GlViewport m_viewport = GlViewport::Current();
};

void Read(const GlViewport& viewport, GLenum format, GLenum type, void* pixels) {
    glReadPixels(viewport.x, viewport.y, viewport.width, viewport.height, format, type, pixels);
}

bool HasPreviewBuffers(const OvvDrawMethodManagerViewStatus& status) {
    return status.GetPBOcolor() != 0 && status.GetPBOdepth() != 0;
}

} // namespace

void EnterCriticalSectionForGLBuffer() {
    g_readBackMutex.lock();
}

void LeaveCriticalSectionForGLBuffer() {
    g_readBackMutex.unlock();
}

void ReadViewport(std::vector<unsigned char>& colors, std::vector<float>& depths) {
    const GlViewport viewport = GlViewport::Current();
    colors.resize(4 * viewport.PixelCount());
    depths.resize(viewport.PixelCount());
    Read(viewport, GL_RGBA, GL_UNSIGNED_BYTE, colors.data());
    Read(viewport, GL_DEPTH_COMPONENT, GL_FLOAT, depths.data());
}

void RestoreViewport(const std::vector<unsigned char>& colors, const std::vector<float>& depths) {
    const ImagePainter painter;
    if (!painter.Fits(colors, depths))
        return;
    // Makes each stored depth replace the present one, nearer or not.
    glDepthFunc(GL_ALWAYS);
    painter.DrawColors({colors.data()});
    painter.DrawDepths({depths.data()});
}

void ReadPointCloudImages(OvvDrawMethodManagerViewStatus& status) {
    glFinish(); // Before the lock, which the frames' thread should not wait for.
    const GLBufferLock lock;
    ReadViewport(status.ModifyGLColorBufferPointCloud(), status.ModifyGLDepthBufferPointCloud());
}

void CompositePointCloudImages(const OvvDrawMethodManagerViewStatus& status) {
    const ImagePainter painter;
    const GLBufferLock lock;
    const auto& colors = status.GetGLColorBufferPointCloud();
    const auto& depths = status.GetGLDepthBufferPointCloud();
    // Checked under the lock, since another thread may be refilling the images until then.
    if (status.IsValidGLDepthAndColorBuffer() && painter.Fits(colors, depths))
        painter.Composite({colors.data()}, {depths.data()});
}

bool ReadPreview(const OvvDrawMethodManagerViewStatus& status) {
    if (!HasPreviewBuffers(status))
        return false;
    const GlViewport viewport = GlViewport::Current();
    glBindBuffer(GL_PIXEL_PACK_BUFFER, status.GetPBOcolor());
    // With a pack buffer bound, null is the offset 0 and the pixels go into the buffer, not to
    // memory. Each buffer must already have room for four bytes a pixel.
    Read(viewport, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, status.GetPBOdepth());
    Read(viewport, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    return true;
}

bool CompositePreview(const OvvDrawMethodManagerViewStatus& status) {
    if (!HasPreviewBuffers(status))
        return false;
    // The temporary painter ends with this statement, so the OpenGL state is back before the
    // return.
    ImagePainter().Composite({.buffer = status.GetPBOcolor()}, {.buffer = status.GetPBOdepth()});
    return true;
}

} // namespace ovbase
