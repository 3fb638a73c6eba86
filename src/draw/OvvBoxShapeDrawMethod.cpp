/*
 * Draws a box shape as lit, coloured faces with unlit outlines and, if the manager asks for them,
 * its section lines. Draw puts the box matrix on the modelview stack, so both DrawBoxFaces and
 * DrawSectionLines work in the box's own space. Highlighted boxes use a fixed colour and get no
 * section lines.
 */
#include "ovbase/draw/OvvBoxShapeDrawMethod.h"

#include "draw/GlScopes.h"
#include "draw/SectionLines.h"
#include "ovbase/draw/OvvDrawMethodManager.h"
#include "ovbase/model/OvmBoxShape.h"

#include <array>

namespace ovbase {
namespace {

constexpr float kHighlightColor[4] = {1, 0, 0, 0.7f};
constexpr float kSpecular[4] = {0.3f, 0.3f, 0.3f, 0.5f};

/// Corners of the six faces, by the numbers of OvbBox::GetCorner, in drawing order.
constexpr int kFaces[6][4] = {{0, 4, 6, 2}, {0, 2, 3, 1}, {0, 1, 5, 4}, {7, 5, 1, 3}, {7, 6, 4, 5}, {7, 3, 2, 6}};

} // namespace

/// Also the clip-plane box's, whose outlines keep the colour's alpha (`opaqueOutlines` false).
void DrawBoxFaces(const OvbBox& box, const float color[4], bool opaqueOutlines) {
    const GlSwitchScope lit(GL_LIGHTING, true);
    glEnableClientState(GL_VERTEX_ARRAY);
    for (const auto& face : kFaces) {
        std::array<float, 12> vertices;
        for (int i = 0; i < 4; ++i) {
            const OvbCoord3 corner = box.GetCorner(static_cast<char>(face[i]));
            for (int axis = 0; axis < 3; ++axis)
                vertices[static_cast<std::size_t>(3 * i + axis)] = static_cast<float>(corner[axis]);
        }
        glVertexPointer(3, GL_FLOAT, 0, vertices.data());
        // Outlines are drawn unlit so that they show the plain colour; glColor3fv sets alpha to 1,
        // while glColor4fv keeps the given alpha. Lighting is on again at the end of each pass.
        glDisable(GL_LIGHTING);
        if (opaqueOutlines)
            glColor3fv(color);
        else
            glColor4fv(color);
        glDrawArrays(GL_LINE_LOOP, 0, 4);
        glEnable(GL_LIGHTING);
        glColor4fv(color);
        glDrawArrays(GL_QUADS, 0, 4);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
}

namespace {

void DrawSectionLines(const OvmBoxShape& box, OvvDrawMethodManager& manager, int viewId) {
    double equations[8][4] = {};
    manager.GetSectionExCoefficient(viewId, equations, false, manager.GetSectionExCoefficientUseFrustum());
    // Points are multiplied from the left, so this undoes the total matrix first and the box
    // matrix second. The result must be in box space because Draw's box matrix is still on the
    // stack when the lines are drawn.
    const OvbMatrix4 toBox = box.GetTotalMatrixInv() * box.GetBoxMatrixInv();
    const std::vector<float> lines = BoxSectionLines(box.GetBox(), equations, toBox);
    if (lines.empty())
        return;
    glDisable(GL_LIGHTING);
    glColor3fv(box.GetColor());
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, lines.data());
    glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(lines.size() / 3));
    glDisableClientState(GL_VERTEX_ARRAY);
}

} // namespace

bool OvvBoxShapeDrawMethod::Draw(const OvmShape* shape, int viewId, bool highlight) {
    // A null shape or one of another type is turned away before any GL state changes.
    const auto* box = dynamic_cast<const OvmBoxShape*>(shape);
    if (!box)
        return false;
    const bool lit = glIsEnabled(GL_LIGHTING);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glMultMatrixd(box->GetBoxMatrix().Data());

    const float* color = highlight ? kHighlightColor : box->GetColor();
    for (const GLenum property : {GL_AMBIENT, GL_DIFFUSE})
        glMaterialfv(GL_FRONT_AND_BACK, property, color);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, kSpecular);
    glLineWidth(1);
    DrawBoxFaces(box->GetBox(), color, true);

    OvvDrawMethodManager* manager = GetDrawMethodManager();
    if (manager && manager->IsDrawBoxShapeSectionLine() && !highlight)
        DrawSectionLines(*box, *manager, viewId);

    // DrawSectionLines leaves lighting off once it has drawn lines, so the state found on entry is
    // put back here.
    GlSwitch(GL_LIGHTING, lit);
    glPopMatrix();
    return true;
}

} // namespace ovbase
