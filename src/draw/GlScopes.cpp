/*
 * Reads, sets and restores OpenGL state for the drawing code. The scopes change state in their
 * constructors and put it back in their destructors, so nested scopes must end in the reverse
 * order of their start, as local variables do. PassStateScope is the broadest: it combines the
 * attribute stacks with values saved by hand for state that the stacks miss or may give back
 * stale.
 */
#include "draw/GlScopes.h"

#include "ovbase/draw/OvuFunc.h"

namespace ovbase {

GlViewport GlViewport::Current() {
    GLint values[4] = {};
    glGetIntegerv(GL_VIEWPORT, values);
    return {values[0], values[1], values[2], values[3]};
}

GLint GlInteger(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// OpenGL hands out matrices column by column for column vectors, which is the same layout as row
// by row for the row vectors used here, so nothing is transposed.
OvbMatrix4 GlMatrix(GLenum name) {
    double elements[16] = {};
    glGetDoublev(name, elements);
    return OvbMatrix4(elements);
}

void GlSwitch(GLenum capability, bool on) {
    if (on)
        glEnable(capability);
    else
        glDisable(capability);
}

void DrainGlErrors() {
    // Bounded, since a lost context may report its error for ever.
    for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

GlSwitchScope::GlSwitchScope(GLenum capability, bool on) : m_capability(capability), m_wasOn(glIsEnabled(capability)) {
    GlSwitch(capability, on);
}

GlSwitchScope::~GlSwitchScope() {
    GlSwitch(m_capability, m_wasOn);
}

ModelviewScope::ModelviewScope(const OvbMatrix4& modelview) {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadMatrixd(modelview.Data());
}

// The model-view stack is selected again first, because code inside the scope may have left
// another matrix mode, and the pop would then hit the wrong stack.
ModelviewScope::~ModelviewScope() {
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

ClipPlaneSuspension::ClipPlaneSuspension() {
    for (GLenum i = 0; i < m_wasOn.size(); ++i) {
        m_wasOn[i] = glIsEnabled(GL_CLIP_PLANE0 + i);
        glDisable(GL_CLIP_PLANE0 + i);
    }
}

ClipPlaneSuspension::~ClipPlaneSuspension() {
    for (GLenum i = 0; i < m_wasOn.size(); ++i)
        GlSwitch(GL_CLIP_PLANE0 + i, m_wasOn[i]);
}

ScreenModeScope::ScreenModeScope() {
    OvuFunc::BeginScreenMode();
}

ScreenModeScope::~ScreenModeScope() {
    OvuFunc::EndScreenMode();
    glMatrixMode(GL_MODELVIEW);
}

namespace {

constexpr GLenum kFaces[2] = {GL_FRONT, GL_BACK};
constexpr GLenum kMaterialColours[4] = {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_EMISSION};

// Texture state is not among these bits, so PassStateScope saves the binding and the environment
// mode itself.
constexpr GLbitfield kPassAttributes = GL_ENABLE_BIT | GL_CURRENT_BIT | GL_LIGHTING_BIT | GL_COLOR_BUFFER_BIT |
                                       GL_DEPTH_BUFFER_BIT | GL_LINE_BIT | GL_POLYGON_BIT;

/// OpenGL's initial material.
void SetFirstMaterial() {
    const GLfloat ambient[4] = {0.2f, 0.2f, 0.2f, 1};
    const GLfloat diffuse[4] = {0.8f, 0.8f, 0.8f, 1};
    const GLfloat none[4] = {0, 0, 0, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, none);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, none);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0);
}

/// A texture left enabled on any unit would colour every fragment, bitmaps and pixel images too.
void SwitchTexturingOff() {
    const GLint units = GlInteger(GL_MAX_TEXTURE_UNITS);
    for (GLint unit = 0; unit < units; ++unit) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        for (const GLenum target : {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP})
            glDisable(target);
        for (const GLenum coordinate : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q})
            glDisable(coordinate);
    }
    // Unit 0 stays active, which the texture environment calls in PassStateScope's constructor
    // rely on.
    glActiveTexture(GL_TEXTURE0);
}

/// OpenGL's initial pixel storage, which bitmaps, pixel images and the saved pictures of a view are laid out for: a
/// view read back with a host's longer rows or skips would be written past the end of its buffer.
void SetFirstPixelStorage() {
    // With an alignment of 4, a row of 5 RGB pixels of one byte per channel takes 16 bytes, not
    // 15. The zeros set below mean no skips, no swapping, and rows as long as the image is wide.
    for (const GLenum alignment : {GL_UNPACK_ALIGNMENT, GL_PACK_ALIGNMENT})
        glPixelStorei(alignment, 4);
    for (const GLenum parameter :
         {GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS, GL_UNPACK_IMAGE_HEIGHT,
          GL_UNPACK_SKIP_IMAGES, GL_UNPACK_SWAP_BYTES, GL_UNPACK_LSB_FIRST, GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS,
          GL_PACK_SKIP_PIXELS, GL_PACK_IMAGE_HEIGHT, GL_PACK_SKIP_IMAGES, GL_PACK_SWAP_BYTES, GL_PACK_LSB_FIRST})
        glPixelStorei(parameter, 0);
}

} // namespace

// The bindings, the colour and the materials are read before anything changes. The texture binding
// belongs to the unit active at this moment, so the destructor selects that unit before it binds.
PassStateScope::PassStateScope(const PassState& state)
    : m_activeTexture(GlInteger(GL_ACTIVE_TEXTURE)),
      m_texture(GlInteger(GL_TEXTURE_BINDING_2D)),
      m_program(GlInteger(GL_CURRENT_PROGRAM)) {
    glGetFloatv(GL_CURRENT_COLOR, m_colour);
    for (int face = 0; face < 2; ++face) {
        for (int i = 0; i < 4; ++i)
            glGetMaterialfv(kFaces[face], kMaterialColours[i], m_materials[face].colours[i]);
        glGetMaterialfv(kFaces[face], GL_SHININESS, &m_materials[face].shininess);
    }
    glPushAttrib(kPassAttributes);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    SetFirstPixelStorage();
    // A program left in use would take the place of the fixed-function pipeline, which the
    // lighting and material set here are meant for.
    glUseProgram(0);
    SwitchTexturingOff();
    // Textured elements are lit through their textures; the mode is not on the attribute stack's bits above.
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &m_textureEnvironment);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    // Colour material must be off before the first material is set: while it is on, the tracked
    // material colours follow glColor and do not take glMaterial.
    for (const GLenum capability : {GL_COLOR_MATERIAL, GL_CULL_FACE, GL_ALPHA_TEST, GL_FOG, GL_LINE_STIPPLE,
                                    GL_POLYGON_STIPPLE, GL_COLOR_LOGIC_OP})
        glDisable(capability);
    GlSwitch(GL_LIGHTING, state.lit);
    GlSwitch(GL_DEPTH_TEST, state.depthTest);
    glDepthMask(state.depthWrites ? GL_TRUE : GL_FALSE);
    GlSwitch(GL_BLEND, state.blended);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBlendEquation(GL_FUNC_ADD);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glShadeModel(GL_SMOOTH);
    SetFirstMaterial();
    glLineWidth(1);
    glColor4f(1, 1, 1, 1);
}

PassStateScope::~PassStateScope() {
    glPopClientAttrib();
    glPopAttrib();
    // Set again by calls, which the current colour and the materials then surely take.
    glColor4fv(m_colour);
    // The materials come after the colour, since with colour material switched on again glColor
    // writes into the tracked ones.
    for (int face = 0; face < 2; ++face) {
        for (int i = 0; i < 4; ++i)
            glMaterialfv(kFaces[face], kMaterialColours[i], m_materials[face].colours[i]);
        glMaterialf(kFaces[face], GL_SHININESS, m_materials[face].shininess);
    }
    // The environment mode was read from unit 0, so it goes back there before the host's unit is
    // selected.
    glActiveTexture(GL_TEXTURE0);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, m_textureEnvironment);
    glActiveTexture(static_cast<GLenum>(m_activeTexture));
    // Drawing binds textures of its own and leaves 0 bound; a texture deleted meanwhile is not made anew.
    const auto texture = static_cast<GLuint>(m_texture);
    if (texture == 0 || glIsTexture(texture))
        glBindTexture(GL_TEXTURE_2D, texture);
    glUseProgram(static_cast<GLuint>(m_program));
}

FramebufferScope::FramebufferScope(GLuint framebuffer)
    : m_drawTarget(GlInteger(GL_DRAW_FRAMEBUFFER_BINDING)), m_readTarget(GlInteger(GL_READ_FRAMEBUFFER_BINDING)) {
    // GL_FRAMEBUFFER binds the draw and the read target together; they may have differed before,
    // so each is saved and restored on its own.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

FramebufferScope::~FramebufferScope() {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_drawTarget);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readTarget);
}

} // namespace ovbase
