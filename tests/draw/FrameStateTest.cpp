/*
 * Draws one frame over OpenGL state that a host has set to unusual values and checks that the
 * state is the same afterwards. HostState reads the current context into a map from a name to
 * numbers, and the test compares two such maps taken directly before and after the three draw
 * calls. The scene mixes boxes, a note, clip planes, highlighting and eye-dome lighting, so that
 * many drawing paths run within that one frame. The state has to be set before the first snapshot,
 * or the comparison would not cover it.
 */
#include "ovbase/draw/pointcloud/OvvPointColorOverrideMethod.h"
#include "ovbase/model/OvmBoxShape.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmFilesManager.h"
#include "ovbase/model/OvmNote.h"
#include "support/TestView.h"

#include <gmock/gmock.h>

#include <map>
#include <string>

namespace ovbase {
namespace {

using namespace testing_support;

/// What a host may have set before a frame, by name.
std::map<std::string, std::vector<double>> HostState() {
    std::map<std::string, std::vector<double>> state;
    // glGetDoublev converts integers, enums and booleans to doubles, so one value type serves
    // every query here. OpenGL writes as many values as the query defines without knowing the
    // buffer's size, so count must not be smaller than that: 16 for a matrix, 4 for a colour.
    const auto numbers = [&](const char* name, GLenum query, int count) {
        std::vector<double> values(static_cast<std::size_t>(count));
        glGetDoublev(query, values.data());
        state[name] = values;
    };
    // GL_VERTEX_ARRAY is client state, set by another call than the rest, yet glIsEnabled answers
    // for it as well. GL_TEXTURE_2D is answered for the active texture unit only.
    const std::pair<const char*, GLenum> switches[] = {{"blend", GL_BLEND},
                                                       {"depth test", GL_DEPTH_TEST},
                                                       {"lighting", GL_LIGHTING},
                                                       {"cull face", GL_CULL_FACE},
                                                       {"stencil", GL_STENCIL_TEST},
                                                       {"clip plane 2", GL_CLIP_PLANE2},
                                                       {"texture 2D", GL_TEXTURE_2D},
                                                       {"normalize", GL_NORMALIZE},
                                                       {"color material", GL_COLOR_MATERIAL},
                                                       {"vertex array", GL_VERTEX_ARRAY}};
    for (const auto& [name, capability] : switches)
        state[name] = {static_cast<double>(glIsEnabled(capability))};
    // The last number is how many values OpenGL writes for the query. The polygon mode takes two,
    // front and back. The texture binding belongs to the active unit, so it also depends on the
    // active texture entry.
    const std::tuple<const char*, GLenum, int> values[] = {{"blend source", GL_BLEND_SRC_RGB, 1},
                                                           {"blend destination", GL_BLEND_DST_RGB, 1},
                                                           {"depth function", GL_DEPTH_FUNC, 1},
                                                           {"depth writes", GL_DEPTH_WRITEMASK, 1},
                                                           {"colour writes", GL_COLOR_WRITEMASK, 4},
                                                           {"clear colour", GL_COLOR_CLEAR_VALUE, 4},
                                                           {"current colour", GL_CURRENT_COLOR, 4},
                                                           {"line width", GL_LINE_WIDTH, 1},
                                                           {"point size", GL_POINT_SIZE, 1},
                                                           {"matrix mode", GL_MATRIX_MODE, 1},
                                                           {"modelview", GL_MODELVIEW_MATRIX, 16},
                                                           {"projection", GL_PROJECTION_MATRIX, 16},
                                                           {"viewport", GL_VIEWPORT, 4},
                                                           {"program", GL_CURRENT_PROGRAM, 1},
                                                           {"active texture", GL_ACTIVE_TEXTURE, 1},
                                                           {"texture", GL_TEXTURE_BINDING_2D, 1},
                                                           {"framebuffer", GL_DRAW_FRAMEBUFFER_BINDING, 1},
                                                           {"draw buffer", GL_DRAW_BUFFER, 1},
                                                           {"array buffer", GL_ARRAY_BUFFER_BINDING, 1},
                                                           {"unpack alignment", GL_UNPACK_ALIGNMENT, 1},
                                                           {"unpack skipped rows", GL_UNPACK_SKIP_ROWS, 1},
                                                           {"pack row length", GL_PACK_ROW_LENGTH, 1},
                                                           {"polygon mode", GL_POLYGON_MODE, 2},
                                                           {"shade model", GL_SHADE_MODEL, 1}};
    for (const auto& [name, query, count] : values)
        numbers(name, query, count);
    // Materials have no glGetDoublev query and must be read by face. Only the front face's diffuse
    // colour is recorded; widening float to double is exact, so equality still holds.
    float material[4] = {};
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, material);
    state["front diffuse"] = {material[0], material[1], material[2], material[3]};
    return state;
}

TEST(Frame, LeavesTheHostsStateAsItFoundIt) {
    TestView view(96, 96);
    const int id = OvmFilesManager::GetInstance().CreateFiles();
    OvmFiles& project = *OvmFilesManager::GetInstance().GetFiles(id);
    // One opaque and one half transparent box. The height follows alpha, so the first reaches down
    // to -100 and the second to -50.
    for (const float alpha : {1.0f, 0.5f}) {
        OvmBoxShape& box = *project.GetBoxShapeArray().at(static_cast<std::size_t>(project.CreateBoxShape()));
        box.SetBox(OvbBox({-300, -300, -100 * alpha}, {300, 300, 0}));
        const float color[4] = {1, 0.5f, 0, alpha};
        box.SetColor(color);
    }
    OvmNote& note = *project.GetNoteArray().at(static_cast<std::size_t>(project.CreateNote(-1)));
    note.OnSetText(L"Note");
    note.OnSetUVPosition({200, 300, 0});
    view->SetShowNote(true);
    view->SetShowClipPlane(true);
    view->SetShowHighlightBox(true);
    view->SetEnabledEDLshader(0, true);
    view->GetPointColorOverrideMethod(0)->SetUseColorByHeight(true); // The colour bar is drawn too.

    view.BeginFrame();
    // From here on the values differ from OpenGL's defaults, such as blending off, GL_LESS and a
    // line width of 1. Drawing code that put the defaults back instead of the host's values would
    // be noticed.
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CLIP_PLANE2);
    // The plane keeps points with z + 1e6 >= 0, so a box corner at z = -100 stays well inside. The
    // host's plane is active during the frame without cutting the scene.
    const double plane[4] = {0, 0, 1, 1e6};
    glClipPlane(GL_CLIP_PLANE2, plane);
    glLineWidth(2);
    glPointSize(4);
    glClearColor(0.1f, 0.2f, 0.3f, 0.4f);
    glColor4f(0.9f, 0.8f, 0.7f, 0.6f);
    const float diffuse[4] = {0.25f, 0.5f, 0.75f, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    // These settings shift or spread rows in pixel transfers: a skipped row makes an upload start
    // one row further on. Drawing code must set its own values for a transfer and put these back.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 40);
    // The unit is selected before the bind, so the texture sits on unit 3 and unit 0 keeps its
    // own. A frame that ended on another unit would change the active texture entry.
    glActiveTexture(GL_TEXTURE3);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Only the back face changes, so the two recorded polygon modes differ. Restoring both faces
    // from the first value would fail the comparison.
    glPolygonMode(GL_BACK, GL_LINE);

    const auto before = HostState();
    ASSERT_TRUE(view->DrawBackground(0));
    ASSERT_TRUE(view->DrawFilesManager(0));
    ASSERT_TRUE(view->DrawSymbols(0));
    const auto after = HostState();
    // Both maps come from the same function and so have the same names, which is why at() finds
    // each one. Exact comparison is fine because an untouched value converts to the same double
    // twice.
    for (const auto& [name, values] : before)
        EXPECT_EQ(after.at(name), values) << name;
    // A frame that drew nothing would also leave the state alone, so more than 100 of the 96 x 96
    // pixels must show something.
    EXPECT_GT(view.Gl().Read().CountOtherThan({}), 100); // Something was drawn.
    glDeleteTextures(1, &texture);
    OvmFilesManager::GetInstance().RemoveFiles(id);
}

} // namespace
} // namespace ovbase
