/*
 * Copies the viewport's colour and depth into GL buffers and feeds them back as vertex attributes,
 * so that a program can rework the picture with one point per pixel. Each pass reads the images it
 * needs, sets its program kind in the shared info, binds the images to attribute slots, draws and
 * disables the attributes again. The kind is left changed, so a caller that goes on drawing nodes
 * must set its own again. The scene images must have been read before the cloud was drawn.
 */
#include "draw/pointcloud/ScreenPasses.h"

#include "ovbase/draw/pointcloud/OvvPointCloudDrawMethod.h"

#include <cstdint>

// Passes over the read-back image, one point per pixel, its attributes fetched from the image buffers.
namespace ovbase {
namespace {

using Binding = OvvPointCloudDrawMethod::ReadOnlyPointCloudDrawInfo;

struct Tap {
    int slot;
    ScreenImage image;
    int rowOffset; ///< Rows above pixel i, each one image width.
    int columnOffset;
    bool color;
};

// The 3 x 3 neighbourhood of the image passes: tap ab is column a, row b of the block whose lower left is pixel i.
constexpr Tap kNeighbourTaps[] = {
    {80, kSceneColor, 1, 1, true},  {81, kSceneDepth, 1, 0, false}, {82, kSceneDepth, 0, 1, false},
    {83, kSceneDepth, 1, 1, false}, {84, kSceneDepth, 2, 1, false}, {85, kSceneDepth, 1, 2, false},
    {86, kImageColor, 1, 0, true},  {87, kImageColor, 0, 1, true},  {89, kImageColor, 2, 1, true},
    {90, kImageColor, 1, 2, true},  {91, kImageDepth, 1, 0, false}, {92, kImageDepth, 0, 1, false},
    {93, kImageDepth, 1, 1, false}, {94, kImageDepth, 2, 1, false}, {95, kImageDepth, 1, 2, false},
};

/// Binds one image to an attribute; false when the program has no such attribute.
GLint BindImage(const PointCloudShaderAdditionalInfo& info, int slot, ScreenImage image, std::uintptr_t offset,
                bool color) {
    // Returns the attribute's location for the later Unbind, or -1 if the program does not use the
    // slot, in which case no GL state is touched.
    const GLint location = info.Location(slot);
    if (location < 0)
        return -1;
    glBindBuffer(GL_ARRAY_BUFFER, info.BufferName(image));
    glEnableVertexAttribArray(static_cast<GLuint>(location));
    // The call records the buffer bound at this moment, so each attribute keeps its own image
    // although GL_ARRAY_BUFFER is bound anew for the next. A pixel takes 4 bytes either way: four
    // normalized colour bytes or one depth float.
    glVertexAttribPointer(static_cast<GLuint>(location), color ? 4 : 1, color ? GL_UNSIGNED_BYTE : GL_FLOAT,
                          color ? GL_TRUE : GL_FALSE, 0,
                          reinterpret_cast<const void*>(offset)); // NOLINT(performance-no-int-to-ptr): GL's offset
    return location;
}

/// Draws `count` pixels with the depth test always passing, or as it is.
void DrawPixels(int count, bool always) {
    GLint function = GL_LESS;
    // GL_ALWAYS is used instead of switching the depth test off, because without the test GL would
    // not write depth either. The former function is queried first and put back after the draw.
    if (always) {
        glGetIntegerv(GL_DEPTH_FUNC, &function);
        glDepthFunc(GL_ALWAYS);
    }
    glDrawArrays(GL_POINTS, 0, count);
    if (always)
        glDepthFunc(static_cast<GLenum>(function));
}

void Unbind(std::initializer_list<GLint> locations) {
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    for (const GLint location : locations) {
        if (location >= 0)
            glDisableVertexAttribArray(static_cast<GLuint>(location));
    }
}

} // namespace

void ReadImage(PointCloudShaderAdditionalInfo& info, ScreenImage image, int width, int height) {
    const GLuint buffer = info.BufferName(image);
    // With buffer 0 bound, glReadPixels would take the null pointer as a client memory address and
    // not as offset 0 in a buffer.
    if (!buffer)
        return;
    const bool color = image == kSceneColor || image == kImageColor;
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
    // Allocated anew on each read, so the buffer always fits the current viewport: 640 x 480
    // pixels take 1,228,800 bytes. The cast comes first so that the product is computed in the
    // wider type.
    glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(width) * height * 4, nullptr, GL_DYNAMIC_COPY);
    if (color)
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    else
        glReadPixels(0, 0, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}

void RunCleanPass(PointCloudShaderAdditionalInfo& info, int level, int coarsestLevel, int width, int height) {
    // The coarsest level has no earlier level to compare with, so it only stores its depth. With
    // levels 2, 1, 0: level 2 stores, level 1 runs the pass and stores, level 0 only runs the
    // pass.
    if (level != coarsestLevel) {
        ReadImage(info, kLatestDepth, width, height);
        info.m_iShaderKind = OvvPointCloudDrawMethod::SHADER_KIND_CLEAN_ROUGH;
        Binding binding(&info);
        if (info.m_bReady) {
            binding.PrepareForUseColorBuffer();
            const GLint color = BindImage(info, 1, kSceneColor, 0, true);
            const GLint original = BindImage(info, 2, kSceneDepth, 0, false);
            const GLint clean = BindImage(info, 3, kCleanDepth, 0, false);
            const GLint latest = BindImage(info, 4, kLatestDepth, 0, false);
            DrawPixels(width * height, true);
            Unbind({color, original, clean, latest});
        }
    }
    // Read after the pass, so the stored depth includes its corrections and the next finer level
    // compares with the cleaned picture.
    if (level != 0)
        ReadImage(info, kCleanDepth, width, height);
}

void RunPrevImagePass(PointCloudShaderAdditionalInfo& info, int width, int height) {
    info.m_iShaderKind = OvvPointCloudDrawMethod::SHADER_KIND_PREV_IMAGE;
    Binding binding(&info);
    if (!info.m_bReady)
        return;
    binding.PrepareForUseColorBuffer();
    const GLint color = BindImage(info, 1, kImageColor, 0, true);
    const GLint original = BindImage(info, 2, kSceneDepth, 0, false);
    const GLint clean = BindImage(info, 3, kImageDepth, 0, false);
    // The current depth function stays in force here, unlike in the other passes, so where the
    // depth test is on the old picture is still tested against depth already drawn.
    DrawPixels(width * height, false);
    Unbind({color, original, clean});
}

void RunImagePasses(PointCloudShaderAdditionalInfo& info, int width, int height) {
    const int kinds[] = {OvvPointCloudDrawMethod::SHADER_KIND_FILL_HOLE, OvvPointCloudDrawMethod::SHADER_KIND_FILL_HOLE,
                         OvvPointCloudDrawMethod::SHADER_KIND_REMOVE_ISOLATED};
    for (const int kind : kinds) {
        // Read again in each round, so the second filling works on the result of the first and the
        // removal on the result of both.
        ReadImage(info, kImageColor, width, height);
        ReadImage(info, kImageDepth, width, height);
        info.m_iShaderKind = kind;
        Binding binding(&info);
        if (!info.m_bReady)
            return;
        GLint locations[std::size(kNeighbourTaps)];
        for (std::size_t i = 0; i < std::size(kNeighbourTaps); ++i) {
            const Tap& tap = kNeighbourTaps[i];
            // The centre's own taps belong to the removal only; their slots may hold another program's names.
            const bool centreTap = tap.slot == 80 || tap.slot == 83;
            if (centreTap && kind != OvvPointCloudDrawMethod::SHADER_KIND_REMOVE_ISOLATED) {
                locations[i] = -1;
                continue;
            }
            // A shifted start in the same buffer makes point i see a neighbour of pixel i. At a
            // width of 640, tap 94 lies two rows up and one column across: 4 * (2 * 640 + 1) =
            // 5124 bytes.
            const std::uintptr_t offset = 4u * (static_cast<std::uintptr_t>(tap.rowOffset) * width + tap.columnOffset);
            locations[i] = BindImage(info, tap.slot, tap.image, offset, tap.color);
        }
        // The count keeps the 3 x 3 block of the last point inside the image. At 4 x 3 pixels it
        // is (3 - 2) * 4 - 2 = 2, and the block of point 1 ends at pixel 1 + 2 * 4 + 2 = 11, the
        // last one. Width and height must both exceed 2, which DrawSimple checks before the call.
        DrawPixels((height - 2) * width - 2, true);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        for (const GLint location : locations) {
            if (location >= 0)
                glDisableVertexAttribArray(static_cast<GLuint>(location));
        }
    }
}

} // namespace ovbase
