/*
 * Takes a snapshot of OpenGL's fixed-function state and puts it back later, on request or at
 * destruction. Construction takes the snapshot, so a context must be current then, and the same
 * one when it is restored. Client arrays are the exception: both taking and restoring the snapshot
 * switch them off.
 */
#include "ovbase/draw/OvuKeepGLEnv.h"

#include "draw/GlScopes.h"

#include <array>

namespace ovbase {
namespace {

// A switch's place in this list is also its index in m_switches, for reading and for restoring
// alike. An added entry needs room in that array.
constexpr auto kSwitches = std::to_array<GLenum>(
    {GL_LIGHTING, GL_NORMALIZE, GL_CULL_FACE, GL_STENCIL_TEST, GL_DEPTH_TEST, GL_POLYGON_OFFSET_FILL, GL_BLEND,
     GL_POINT_SMOOTH, GL_CLIP_PLANE0, GL_CLIP_PLANE1, GL_CLIP_PLANE2, GL_CLIP_PLANE3, GL_CLIP_PLANE4, GL_CLIP_PLANE5});

void DisableClientArrays() {
    for (const GLenum array : {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY})
        glDisableClientState(array);
}

} // namespace

OvuKeepGLEnv::OvuKeepGLEnv(bool restoreOnDestroy) : m_restoreOnDestroy(restoreOnDestroy) {
    Get();
}

// Without the flag, the state goes back only through an explicit call to Restore.
OvuKeepGLEnv::~OvuKeepGLEnv() {
    if (m_restoreOnDestroy)
        Restore();
}

// Another call replaces the snapshot, so a later Restore goes back to the newer state.
void OvuKeepGLEnv::Get() {
    for (std::size_t i = 0; i < kSwitches.size(); ++i)
        m_switches[i] = glIsEnabled(kSwitches[i]);

    glGetFloatv(GL_POINT_SIZE, &m_pointSize);
    glGetFloatv(GL_LINE_WIDTH, &m_lineWidth);
    m_frontFace = GlInteger(GL_FRONT_FACE);
    m_cullFaceMode = GlInteger(GL_CULL_FACE_MODE);
    // Only the selected matrix stack is noted, not the matrices, so code that changes those must
    // push and pop them itself.
    m_matrixMode = GlInteger(GL_MATRIX_MODE);
    m_stencil = {.clearValue = GlInteger(GL_STENCIL_CLEAR_VALUE),
                 .function = GlInteger(GL_STENCIL_FUNC),
                 .reference = GlInteger(GL_STENCIL_REF),
                 .valueMask = GlInteger(GL_STENCIL_VALUE_MASK),
                 .writeMask = GlInteger(GL_STENCIL_WRITEMASK),
                 .onFail = GlInteger(GL_STENCIL_FAIL),
                 .onDepthFail = GlInteger(GL_STENCIL_PASS_DEPTH_FAIL),
                 .onPass = GlInteger(GL_STENCIL_PASS_DEPTH_PASS)};
    glGetDoublev(GL_DEPTH_CLEAR_VALUE, &m_depthClearValue);
    m_depthFunction = GlInteger(GL_DEPTH_FUNC);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &m_depthMask);
    // This query writes four values, one for each colour channel, and the polygon mode query
    // writes two, front and then back.
    glGetBooleanv(GL_COLOR_WRITEMASK, m_colorMask);
    glGetIntegerv(GL_POLYGON_MODE, m_polygonModes);
    glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &m_polygonOffsetFactor);
    glGetFloatv(GL_POLYGON_OFFSET_UNITS, &m_polygonOffsetUnits);

    // An old driver does not know multisampling, and says so with an error.
    m_multisample = glIsEnabled(GL_MULTISAMPLE);
    // The flag is only ever cleared here, so after one error Restore leaves multisampling alone,
    // also when Get runs again.
    if (glGetError() != GL_NO_ERROR)
        m_multisampleRestorable = false;

    DisableClientArrays();
}

void OvuKeepGLEnv::Restore() const {
    for (std::size_t i = 0; i < kSwitches.size(); ++i)
        GlSwitch(kSwitches[i], m_switches[i]);
    if (m_multisampleRestorable)
        GlSwitch(GL_MULTISAMPLE, m_multisample);

    glPointSize(m_pointSize);
    glLineWidth(m_lineWidth);
    glFrontFace(m_frontFace);
    glCullFace(m_cullFaceMode);
    glMatrixMode(m_matrixMode);
    glClearStencil(m_stencil.clearValue);
    // OpenGL sets these values in groups, so a restored test needs the function, reference and
    // mask read together.
    glStencilFunc(m_stencil.function, m_stencil.reference, m_stencil.valueMask);
    glStencilOp(m_stencil.onFail, m_stencil.onDepthFail, m_stencil.onPass);
    glStencilMask(m_stencil.writeMask);
    glClearDepth(m_depthClearValue);
    glDepthFunc(m_depthFunction);
    glDepthMask(m_depthMask);
    glColorMask(m_colorMask[0], m_colorMask[1], m_colorMask[2], m_colorMask[3]);
    // Front and back are set separately because they may have been in different modes.
    glPolygonMode(GL_FRONT, m_polygonModes[0]);
    glPolygonMode(GL_BACK, m_polygonModes[1]);
    glPolygonOffset(m_polygonOffsetFactor, m_polygonOffsetUnits);

    // Arrays that were on before the snapshot are not switched on again, so code that draws from
    // them must enable them itself.
    DisableClientArrays();
}

} // namespace ovbase
