#include "ovbase/draw/elements/OvvRefModelDrawMethod.h"

#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/OvmRefModel.h"

#include <GL/glew.h>

namespace ovbase {
namespace {

/// Corner codes of the six faces: bit 0 the maximum x, bit 1 the maximum y, bit 2 the maximum z.
constexpr int kFaces[6][4] = {{4, 0, 1, 5}, {5, 1, 3, 7}, {7, 3, 2, 6}, {6, 2, 0, 4}, {0, 2, 3, 1}, {6, 4, 5, 7}};

void DrawFaces(const double box[2][3], GLenum mode) {
    for (const auto& face : kFaces) {
        glBegin(mode);
        for (const int corner : face)
            glVertex3d(box[corner & 1][0], box[(corner >> 1) & 1][1], box[(corner >> 2) & 1][2]);
        glEnd();
    }
}

} // namespace

bool OvvRefModelDrawMethod::Draw(OvmRefModel* model) {
    if (!model)
        return Fail("no reference model to draw");
    model->GetHbxModel(true); // Opens it when it is not open yet.
    double box[2][3] = {};
    if (!model->CalcMMBox(box))
        return false;
    glColor4d(0, 1, 0, 1);
    DrawFaces(box, GL_QUADS);
    glColor4d(0, 0, 1, 1);
    DrawFaces(box, GL_LINE_LOOP);
    return true;
}

} // namespace ovbase
