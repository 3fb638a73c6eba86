/*
 * Turns colours, ids and point arrays into OpenGL state and draw calls for the element drawing. A
 * material is built by value, may be exchanged for its selected form, and reaches OpenGL when it
 * is applied. The local origin changes the matrix stack for its own lifetime, so draws with points
 * relative to that origin belong inside its scope. The array draws switch on the client arrays
 * they use and switch them off afterwards.
 */
#include "draw/elements/PrimitiveDrawer.h"

#include "ovbase/draw/OvvDrawMethodManager.h"
#include "ovbase/foundation/OvbMatrix4.h"

namespace ovbase {
namespace {

constexpr std::uint32_t kLargestPickID = 0xFFFFFF;

/// A colour that selection turns orange rather than red.
bool IsReddish(const Rgb& colour) {
    return colour[0] > 0.8f && colour[1] < 0.2f && colour[2] < 0.2f;
}

PrimitiveMaterial::Rgba WithAlpha(const Rgb& colour, float alpha) {
    return {colour[0], colour[1], colour[2], alpha};
}

} // namespace

PrimitiveMaterial PrimitiveMaterial::Uniform(const Rgb& diffuse, const Rgb& others, float alpha) {
    PrimitiveMaterial material;
    material.front = {WithAlpha(diffuse, alpha), WithAlpha(others, alpha), WithAlpha(others, alpha)};
    material.back = material.front;
    return material;
}

PrimitiveMaterial PrimitiveMaterial::Halved(const Rgb& colour, float alpha) {
    return Uniform(colour, {colour[0] * 0.5f, colour[1] * 0.5f, colour[2] * 0.5f}, alpha);
}

void PrimitiveMaterial::SetBack(const Rgb& diffuse, const Rgb& others, float alpha) {
    back = {WithAlpha(diffuse, alpha), WithAlpha(others, alpha), WithAlpha(others, alpha)};
}

PrimitiveMaterial PrimitiveMaterial::Selected(float alpha) const {
    // The front diffuse colour alone decides: {0.9, 0.1, 0.1} gives orange, {0.5, 0.1, 0.1} gives
    // red.
    return IsReddish(Diffuse()) ? Uniform({1, 0.5f, 0}, {0.5f, 0.25f, 0}, alpha)
                                : Uniform({1, 0, 0}, {0.5f, 0, 0}, alpha);
}

void PrimitiveMaterial::Apply() const {
    constexpr GLenum kSlots[] = {GL_DIFFUSE, GL_AMBIENT, GL_SPECULAR};
    for (int slot = 0; slot < 3; ++slot) {
        glMaterialfv(GL_FRONT, kSlots[slot], front[slot].data());
        glMaterialfv(GL_BACK, kSlots[slot], back[slot].data());
    }
    // With lighting off OpenGL uses the current colour instead of the materials, so unlit drawing
    // needs this.
    glColor4fv(front[kDiffuse].data());
}

bool SetPickColor(std::int32_t id) {
    // A negative id becomes a value above the limit and fails the same test. The id 0x010203 is
    // sent as red 1, green 2, blue 3.
    const auto value = static_cast<std::uint32_t>(id);
    if (value > kLargestPickID)
        return false;
    glColor4ub(static_cast<GLubyte>(value >> 16), static_cast<GLubyte>((value >> 8) & 255),
               static_cast<GLubyte>(value & 255), 255);
    return true;
}

LocalOrigin::LocalOrigin(const PrimitiveDrawCall& call, const OvbCoord3& origin) {
    if (!call.relative)
        return;
    // Done in double precision, so that a huge offset cancels before OpenGL sees single precision.
    OvbMatrix4 matrix = call.selected ? *call.viewModelView : *call.modelView;
    // Points are row vectors, so row 3 is the translation. With a scale of 2, a translation of
    // -2000000 and an origin of 1000000 in x, the new translation is 0.
    for (int column = 0; column < 4; ++column) {
        matrix.Value(3, column) += origin.x() * matrix.Value(0, column) + origin.y() * matrix.Value(1, column) +
                                   origin.z() * matrix.Value(2, column);
    }
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadMatrixd(matrix.Data());
    m_loaded = true;
}

LocalOrigin::~LocalOrigin() {
    // Popping without the constructor's push would unbalance the matrix stack.
    if (!m_loaded)
        return;
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void DrawArraysBothFaces(GLenum mode, int count, bool transparent) {
    // Opaque faces need one draw, and culling that the caller has enabled is left in force.
    if (glIsEnabled(GL_CULL_FACE) || !transparent) {
        glDrawArrays(mode, 0, count);
        return;
    }
    GLint cullMode = GL_BACK;
    glGetIntegerv(GL_CULL_FACE_MODE, &cullMode);
    glEnable(GL_CULL_FACE);
    // Culling the front faces leaves the back ones, which the second draw then blends the front
    // faces over.
    glCullFace(GL_FRONT);
    glDrawArrays(mode, 0, count);
    glCullFace(GL_BACK);
    glDrawArrays(mode, 0, count);
    glDisable(GL_CULL_FACE);
    glCullFace(static_cast<GLenum>(cullMode));
}

void DrawLineStrip(int count, const float* points) {
    if (count < 1)
        return;
    glEnableClientState(GL_VERTEX_ARRAY);
    // An enabled colour array would override the current colour.
    glDisableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, points);
    glDrawArrays(GL_LINE_STRIP, 0, count);
    glDisableClientState(GL_VERTEX_ARRAY);
}

void DrawPatches(GLenum mode, const OvmDrawArrayList& points, const OvmDrawArrayList& normals, bool twoPass,
                 bool transparent) {
    // Lists of unequal length are paired up to the shorter one.
    for (std::size_t i = 0; i < points.size() && i < normals.size(); ++i) {
        // Both arrays bound the count, so that a short normal array is never read past its end.
        const int count = static_cast<int>(std::min(points[i].size(), normals[i].size()) / 3);
        if (count == 0)
            continue;
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, points[i].data());
        glNormalPointer(GL_FLOAT, 0, normals[i].data());
        if (twoPass)
            DrawArraysBothFaces(mode, count, transparent);
        else
            glDrawArrays(mode, 0, count);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
    }
}

bool HasEmptyArray(const OvmDrawArrayList& arrays) {
    for (const OvmDrawArray& array : arrays) {
        if (array.empty())
            return true;
    }
    return false;
}

} // namespace ovbase
