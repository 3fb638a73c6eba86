/*
 * Draws each kind of element alone in a fresh scene, then again after other kinds or on top of a
 * host's leftover OpenGL state, and expects the same colour in each pixel. One table lists the
 * kinds and another the host states, and the test crosses them. A scene holds one view and fills a
 * project for a kind when it first shows it, so what one kind leaves in the context meets the
 * next. A host state is set anew in each frame, between the view's own set-up and the library's
 * drawing, and its objects are deleted after the pixels are read.
 */
#include "ovbase/draw/elements/OvvImageElementDrawMethod.h"
#include "ovbase/draw/elements/OvvPrimitiveModelDrawMethod.h"
#include "ovbase/draw/elements/OvvTextureList.h"
#include "ovbase/draw/elements/OvvTextureManager.h"
#include "ovbase/draw/pointcloud/OvvPointColorOverrideMethod.h"
#include "ovbase/model/OvmBoxShape.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmFilesManager.h"
#include "ovbase/model/OvmImageElement.h"
#include "ovbase/model/OvmNote.h"
#include "ovbase/model/OvmRefPoint.h"
#include "ovbase/primitives/OvmPrimitiveElementCylinder.h"
#include "ovbase/primitives/OvmPrimitiveElementPlane.h"
#include "ovbase/primitives/OvmPrimitiveGroup.h"
#include "ovbase/primitives/OvmPrimitiveModel.h"
#include "platform/Image.h"
#include "support/TestCloud.h"
#include "support/TestView.h"
#include "support/basic/Sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <thread>

// Every kind of element gives the same picture whatever the host or the frame before left in OpenGL's state.
namespace ovbase {
namespace {

using namespace testing_support;

// Wide enough for the height bar and its labels at the right edge.
constexpr int kWidth = 200, kHeight = 120;
// The last frame is the one compared, so with at least two the picture also depends on what the
// library's own first frame left behind.
constexpr int kMinFrames = 2;   ///< A host draws a view again and again.
// With the pause of 10 ms between frames that wait for a worker or a texture, this allows at least
// 4 seconds.
constexpr int kMaxFrames = 400; ///< Until the points are complete, also in the background.

/// One kind of element as a host shows it: what its project holds, the settings that show it, and what the host draws
/// itself after the library's frame.
struct Kind {
    // Also the key of the kind's project and of its picture drawn alone, and part of the file
    // names, so two kinds must not share a name.
    const char* name;
    std::function<void(OvmFiles&)> fill;
    // Called with true before the kind's frames and with false after them. The second call must
    // undo the first, or the kind would still show in the pictures of the kinds that follow in the
    // same scene.
    std::function<void(TestView&, bool shown)> settings = [](TestView&, bool) {};
    std::function<void(TestView&)> hostDraws = [](TestView&) {};
};

// The two vectors are the x and y axes, so the note lies in the plane z = 0.
void AddNote(OvmFiles& project) {
    OvmNote& note = *project.GetNoteArray().at(static_cast<std::size_t>(project.CreateNote(-1)));
    note.OnSetUseCommon(false);
    note.OnSetText(L"Note WW");
    note.OnSetVectorU({1, 0, 0});
    note.OnSetVectorV({0, 1, 0});
    note.OnSetPosition({-600, -600, 0});
    note.OnSetUVPosition({200, 500, 0});
    note.ModifyNoteDrawSetting().SetTextHeight(14);
    note.ModifyNoteDrawSetting().SetLineWeight(200);
}

// The calls that create a group or an element give an index into the model's array, through which
// the object is then fetched. The group is hung under the model and the pipe under the group,
// whose colour the scene's display type asks for.
void AddPipe(OvmFiles& project) {
    OvmPrimitiveModel& model = *project.GetPrimitiveModelArray().at(project.CreatePrimitiveModel());
    OvmPrimitiveGroup* group = model.GetPrimitiveGroupArray().at(model.CreatePrimitiveGroup());
    model.AddChildPrimitiveGroup(group);
    group->SetGroupColor(40, 200, 90);
    const int index = model.CreatePrimitiveElement(OvmPrimitiveElement::PRIMITIVE_CYLINDER);
    // A cast to a reference throws if the element is of another class, so a wrong index ends the
    // test here instead of writing into a foreign object.
    auto& pipe = dynamic_cast<OvmPrimitiveElementCylinder&>(*model.GetPrimitiveElementArray().at(index));
    model.SetElementID(index, 1, OvmPrimitiveElement::PRIMITIVE_CYLINDER);
    group->AddChildPrimitiveElement(&pipe);
    pipe.SetRefPoint({-500, 300, 0});
    pipe.SetAxis({1000, 0, 0});
    pipe.SetRadius(150);
}

// Writes a small image, registers it in a texture list, saves the list's mapping file, and gives
// the project the paths of the folder and of that file. The list itself ends with this function.
// The index given on registration ties it together: it goes into the mapping file and onto the
// plane. The ASSERT macros leave just this function, so after a failure the test goes on with a
// project that has no plane.
void AddTexturedPlane(OvmFiles& project) {
    // A checker of two colours, in a texture folder of the project's own.
    static int folders = 0;
    // Counted up for each project, so that scenes which fill this kind again do not register into
    // a folder that an earlier one used.
    const platform::SystemPath folder = Scratch("pass-state-textures-" + std::to_string(++folders));
    platform::RgbaImage checker(8, 8);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // Red alternates with the parity of x + y: pixel (0, 0) gets 40 and pixel (1, 0) gets
            // 230. Green and blue stay the same.
            const std::uint8_t rgba[4] = {static_cast<std::uint8_t>((x + y) % 2 ? 230 : 40), 90, 160, 255};
            std::copy(rgba, rgba + 4, checker.Pixel(x, y));
        }
    }
    const platform::SystemPath image = Scratch("pass-state-checker.png");
    ASSERT_TRUE(platform::WritePng(image, checker));
    OvvTextureList list(nullptr, 0, folder.wstring());
    std::uint64_t index = 0;
    ASSERT_TRUE(list.RegisterTextureImageFile(image.wstring(), L"", false, index));
    const std::wstring mapping = (folder / "TextureMap.dat").wstring();
    ASSERT_TRUE(list.SaveTextureImageMappingFile(mapping, {index}));
    project.SetTextureImageFolder(folder.wstring());
    project.SetTextureImageMappingFile(mapping);

    OvmPrimitiveModel& model = *project.GetPrimitiveModelArray().at(project.CreatePrimitiveModel());
    model.SetSystemType(OvmPrimitiveModel::SYSTEM_PLANE);
    OvmPrimitiveGroup* group = model.GetPrimitiveGroupArray().at(model.CreatePrimitiveGroup());
    model.AddChildPrimitiveGroup(group);
    const int element = model.CreatePrimitiveElement(OvmPrimitiveElement::PRIMITIVE_PLANE);
    auto& plane = dynamic_cast<OvmPrimitiveElementPlane&>(*model.GetPrimitiveElementArray().at(element));
    model.SetElementID(element, 1, OvmPrimitiveElement::PRIMITIVE_PLANE);
    group->AddChildPrimitiveElement(&plane);
    // The corners run counterclockwise as seen from +z, which agrees with the normal set next.
    plane.SetOuterPointArrayWithNoConnectionEdge({{-600, -500, 0}, {600, -500, 0}, {600, 500, 0}, {-600, 500, 0}});
    plane.SetNormal({0, 0, 1});
    plane.SetTextureManageInfo({2000, 0, 0}, 1, 1, {});
    // The same index that the mapping file was saved with; another number would not lead to the
    // checker.
    plane.SetTextureImageID(static_cast<std::int32_t>(index));
    model.SetDirtyElementOctree(true);
}

// Serves two kinds: alpha 1 gives the opaque box and 0.5 the translucent one, with the same shape
// and colour.
void AddBox(OvmFiles& project, float alpha) {
    OvmBoxShape& box = *project.GetBoxShapeArray().at(static_cast<std::size_t>(project.CreateBoxShape()));
    box.SetBox(OvbBox({-300, -500, -300}, {500, 100, 0}));
    const float color[4] = {0.9f, 0.5f, 0.1f, alpha};
    box.SetColor(color);
}

// The type comes as a plain number and is cast to whatever the getter returns; the table below
// uses 1 for the mark and 4 for the sphere.
void AddRefPoint(OvmFiles& project, int type, const OvbCoord3& at) {
    OvmRefPoint& point = *project.GetRefPointArray().at(static_cast<std::size_t>(project.CreateRefPoint()));
    point.SetType(static_cast<decltype(point.GetType())>(type));
    point.SetCoordinates(at);
    point.SetRadius(250);
}

void AddCloud(OvmFiles& project) {
    TestCloud cloud{.positions = Lattice(12, 120)};
    // Red varies from point to point and wraps at 256: point 36 gets 252, and point 37 gets 259 -
    // 256 = 3. Points that swap places or lose their colours therefore show up in the comparison.
    for (std::size_t i = 0; i < cloud.positions.size(); ++i)
        cloud.colors.push_back({static_cast<std::uint8_t>(i * 7), 160, 200, 255});
    static int files = 0; // A file of its own for each project, none rewritten under another.
    // Qualified, because this function hides the helper of the same name. For the same reason the
    // table can name AddCloud without a cast: the lookup there finds a single function.
    testing_support::AddCloud(project, cloud.Write(Scratch("pass-state-cloud-" + std::to_string(++files) + ".wqm")));
}

// Stands for an element that the host draws itself within the frame: it belongs to no project and
// lives for this one call, which is why its kind fills nothing and uses the last hook.
void DrawImageElement(TestView& view) {
    OvmImageElement element;
    element.SetValidPosition(true);
    element.SetPosition({200, -200, 0});
    element.SetImageType(OvmImageElement::kPlanarImage);
    element.SetImageWidth(4000);
    element.SetImageHeight(3000);
    element.SetValidAngle(true);
    element.SetPitch(-60);
    element.SetYaw(30);
    EXPECT_TRUE(view->GetImageElementDrawMethod()->Draw(&element, 0, false));
}

// Built once and kept for the whole run. Its order is also the order in which the kinds are shown
// one after another in the row of all kinds.
const std::vector<Kind>& Kinds() {
    static const std::vector<Kind> kinds{
        {"colour bar by height", [](OvmFiles&) {},
         [](TestView& view, bool shown) { view->GetPointColorOverrideMethod(0)->SetUseColorByHeight(shown); }},
        {"note", AddNote},
        {"pipe in its group's colour", AddPipe},
        {"image element", [](OvmFiles&) {}, [](TestView&, bool) {}, DrawImageElement},
        {"reference point mark",
         [](OvmFiles& project) {
             AddRefPoint(project, 1, {-400, 400, 0});
         }},
        {"reference point sphere",
         [](OvmFiles& project) {
             AddRefPoint(project, 4, {400, 400, 0});
         }},
        {"textured plane", AddTexturedPlane,
         [](TestView& view, bool shown) {
             view->SetPrimitivePlaneDisplayMode(shown ? kPrimitiveFaces : kPrimitiveHidden);
             view->GetPrimitiveModelDrawMethod()->SetPrimitivePlaneDisplayType(shown ? PlaneDisplayType::Texture
                                                                                     : PlaneDisplayType::GroupColor);
         }},
        {"box shape", [](OvmFiles& project) { AddBox(project, 1); }},
        {"translucent box shape", [](OvmFiles& project) { AddBox(project, 0.5f); }},
        {"point cloud", AddCloud},
        {"point cloud drawn in the background", AddCloud,
         [](TestView& view, bool shown) { view->SetEnabledAsyncDraw(shown); }},
    };
    // The last kind turns on drawing by a worker, which the scene otherwise keeps off; it is
    // compared with its own picture drawn alone, not with the one of the plain cloud.
    return kinds;
}

/// What a host may leave before it calls the library, after the frame's set-up that the guide asks for.
struct HostState {
    // Names the row in the printed matrix and goes into the names of the pictures kept.
    const char* name;
    std::function<void()> leave;
    /// What the host does with the objects it made for the state once the frame is read, if anything.
    std::function<void()> tidy = [] {};
};

// Each state sets what would visibly change a picture if the drawing code relied on OpenGL's
// defaults instead of setting what it needs.
const std::vector<HostState>& HostStates() {
    static const std::vector<HostState> states{
        {"host lighting, light and material",
         [] {
             // With lighting on and colour material off, OpenGL takes colours from the material
             // and ignores glColor, so an element meant to be unlit would come out in the host's
             // red and green.
             glEnable(GL_LIGHTING);
             // The light is the guide's; the material is the host's own.
             const float red[4] = {1, 0, 0, 1}, dim[4] = {0.1f, 0.3f, 0.1f, 1}, shine[4] = {1, 1, 1, 1};
             glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, dim);
             glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, red);
             glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, shine);
             glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 20);
         }},
        {"host texture bound",
         [] {
             GLuint texture = 0;
             glGenTextures(1, &texture);
             glBindTexture(GL_TEXTURE_2D, texture);
             const std::uint8_t texels[4 * 4] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 40, 40, 40, 0};
             // The nearest filters matter: the default minifying filter wants mipmaps, and a
             // texture with one level would count as incomplete and have no effect.
             glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
             glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
             glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
             glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
             // Vertices without a coordinate of their own take this one. On a texture 2 texels
             // wide, 0.75 falls at 1.5, in the second column and row, which is the texel 40, 40,
             // 40 with alpha 0. Modulated by it, colours turn nearly black and fully transparent.
             glTexCoord2f(0.75f, 0.75f);
             glEnable(GL_TEXTURE_2D);
         },
         [] {
             // The name was not kept, so it is read back from the binding; this counts on the
             // library leaving the host's texture bound after its frame.
             GLint texture = 0;
             glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
             const auto name = static_cast<GLuint>(texture);
             glDeleteTextures(1, &name);
         }},
        {"host blending",
         [] {
             // Adds what is drawn to what is there: a fragment of 40, 200, 90 over the background
             // of 60 would become 100, 255, 150, with green cut off at 255.
             glEnable(GL_BLEND);
             glBlendFunc(GL_ONE, GL_ONE);
         }},
        {"host colour material, colour, line width",
         [] {
             glEnable(GL_COLOR_MATERIAL);
             // Lit elements would glow in whatever colour is current, since it now feeds the
             // emission. The line width and the polygon mode below would thicken lines and reduce
             // filled faces to their edges.
             glColorMaterial(GL_FRONT_AND_BACK, GL_EMISSION);
             glColor4f(0.2f, 0.1f, 0.6f, 0.3f);
             glLineWidth(6);
             glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
         }},
        {"host pixel unpacking",
         [] {
             // As a host leaves it after uploading its own images.
             glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
             // An upload would begin 2 rows and 3 pixels into the data: for an RGBA image 8 pixels
             // wide, 2 * 32 + 3 * 4 = 76 bytes too late, and it would run past the end by as much.
             glPixelStorei(GL_UNPACK_SKIP_PIXELS, 3);
             glPixelStorei(GL_UNPACK_SKIP_ROWS, 2);
             // Matters to bitmaps alone: it reverses the order of the pixels within each byte.
             glPixelStorei(GL_UNPACK_LSB_FIRST, GL_TRUE);
         }},
        {"host texture environment",
         [] {
             // The environment belongs to a texture unit, so the unit is chosen first. Adding
             // would brighten elements that draw with a texture and expect another mode; texturing
             // itself is not switched on here.
             glActiveTexture(GL_TEXTURE0);
             glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_ADD);
         }},
        {"host pixel packing",
         [] {
             // Rows shorter than the view's, which a read of the view into a buffer of its size must not take.
             glPixelStorei(GL_PACK_ROW_LENGTH, kWidth / 2);
             glPixelStorei(GL_PACK_ALIGNMENT, 1);
         }},
        {"host program in use",
         [] {
             // Paints everything magenta.
             const char* vertex = "void main() { gl_Position = ftransform(); }";
             const char* fragment = "void main() { gl_FragColor = vec4(1.0, 0.0, 1.0, 1.0); }";
             const GLuint program = glCreateProgram();
             // The first pair spells out its type, from which the list's type is deduced; the
             // second pair in bare braces converts to it.
             for (const auto& [type, source] : {std::pair{GL_VERTEX_SHADER, vertex}, {GL_FRAGMENT_SHADER, fragment}}) {
                 const GLuint shader = glCreateShader(type);
                 glShaderSource(shader, 1, &source, nullptr);
                 glCompileShader(shader);
                 glAttachShader(program, shader);
                 // An attached shader is only marked for deletion and goes with the program, so
                 // nothing but the program is left to tidy.
                 glDeleteShader(shader);
             }
             glLinkProgram(program);
             glUseProgram(program);
         },
         [] {
             GLint program = 0;
             glGetIntegerv(GL_CURRENT_PROGRAM, &program);
             // A program in use is not deleted until it is no longer current, so it is put out of
             // use first.
             glUseProgram(0);
             glDeleteProgram(static_cast<GLuint>(program));
         }},
    };
    return states;
}

/// One host, one context, and a project for each kind, each drawn alone by the frames that show its kind.
class Scene {
public:
    Scene() : m_view(kWidth, kHeight) {
        // The kind drawn in the background switches this on for its own frames and back off, so
        // the other kinds are drawn on the calling thread.
        m_view->SetEnabledAsyncDraw(false);
        m_view->SetShowNote(true);
        m_view->SetShowRefPoint(true);
        m_view->SetPrimitivePipeDisplayMode(kPrimitiveFaces);
        m_view->GetPrimitiveModelDrawMethod()->SetPrimitivePipeDisplayType(PipeDisplayType::GroupColor);
        m_view->GetPointColorOverrideMethod(0)->SetUseColorHeightColors(OvvPointColorOverrideMethodBase::kHue);
        m_view.background = {60, 60, 60, 255};
    }
    // The projects go while the view still exists, as the members are destroyed after this body.
    ~Scene() {
        for (const int id : m_projects)
            OvmFilesManager::GetInstance().RemoveFiles(id);
    }

    /// A frame of the guide's host that shows one kind, drawn until its points are complete.
    Frame Show(const Kind& kind, const HostState* leftOver = nullptr) {
        OvmFilesManager& registry = OvmFilesManager::GetInstance();
        // A reference into the map: a new name starts as null, and the assignment below stores the
        // project for later calls. Showing a kind twice in a scene thus draws the same project
        // again and does not fill it a second time.
        OvmFiles*& project = m_projectOf[kind.name];
        if (!project) {
            m_projects.push_back(registry.CreateFiles());
            project = registry.GetFiles(m_projects.back());
            kind.fill(*project);
        }
        kind.settings(m_view, true);
        Frame frame;
        for (int i = 0; i < kMaxFrames; ++i) {
            // The host's state is left after this call, which sets up the frame, and again in each
            // round, as the tidying below deletes its objects.
            m_view.BeginFrame();
            if (leftOver)
                leftOver->leave();
            EXPECT_TRUE(m_view->DrawBackground(0));
            EXPECT_TRUE(m_view->Draw(0, project));
            EXPECT_TRUE(m_view->DrawSymbols(0));
            kind.hostDraws(m_view);
            // Read before tidying, while the host's state is still in force, so the read is made
            // under it as well.
            frame = m_view.Gl().Read();
            if (leftOver)
                leftOver->tidy();
            // Texture images come from a loader thread.
            const bool texturesComing = m_view->GetTextureManager().IsNeedInvalidateView(0);
            // If the picture never settles, the last of the 400 frames is returned as it is,
            // without a failure here; the comparison then decides.
            if (i + 1 >= kMinFrames && m_view.IsSettled() && !texturesComing)
                break;
            if (m_view->IsEnabledAsyncDraw() || texturesComing)
                std::this_thread::sleep_for(std::chrono::milliseconds(10)); // For the worker's picture.
        }
        kind.settings(m_view, false);
        return frame;
    }

private:
    TestView m_view;
    std::vector<int> m_projects;
    std::map<std::string, OvmFiles*> m_projectOf;
};

// Counts the pixels whose colours differ; depths are not compared. It indexes both frames by the
// size of the first, so both must come from views of the same size.
int PixelsOff(const Frame& a, const Frame& b) {
    int off = 0;
    for (std::size_t i = 0; i < a.colors.size(); ++i)
        off += !(a.colors[i] == b.colors[i]);
    return off;
}

/// The picture's file name, for a look at it.
std::string PictureName(std::string name) {
    // For example, "pipe in its group's colour" becomes "pass-state-pipe-in-its-groups-colour".
    std::ranges::replace(name, ' ', '-');
    std::erase_if(name, [](char c) { return c == ',' || c == '\''; });
    return "pass-state-" + name;
}

// First fills the reference pictures, then runs 20 rows: one for each of the 11 kinds shown
// before, one for all of them in turn, and one for each of the 8 host states. With 11 kinds to a
// row, that makes 220 comparisons.
TEST(PassState, EachKindIsDrawnAsAloneAfterEveryKindAndEveryHostState) {
    std::map<std::string, Frame> alone;
    for (const Kind& kind : Kinds()) {
        Scene scene;
        alone[kind.name] = scene.Show(kind);
        KeepPicture(alone[kind.name], PictureName(kind.name));
        // Guards the comparisons below: a kind that draws nothing would match its empty reference
        // picture whatever came before.
        EXPECT_GT(alone[kind.name].CountOtherThan({60, 60, 60}, 0), 20) << kind.name << " draws nothing";
    }

    std::ostringstream matrix;
    int failed = 0;
    // Draws each kind by the given recipe and compares it with its reference. Each cell has a
    // scene of its own, so a difference comes from the recipe and not from the cell before.
    const auto row = [&](const std::string& before, const std::function<Frame(Scene&, const Kind&)>& draw) {
        for (const Kind& kind : Kinds()) {
            Scene scene;
            const Frame frame = draw(scene, kind);
            const int off = PixelsOff(frame, alone[kind.name]);
            matrix << kind.name << ", after " << before << ": " << off << "\n";
            // The count goes up only for cells that differ, and after 40 of them no more pictures
            // are kept; the matrix and the expectations still cover the rest.
            if (off != 0 && ++failed <= 40)
                KeepPicture(frame, PictureName(std::string(kind.name) + " after " + before));
            EXPECT_EQ(off, 0) << kind.name << " after " << before;
        }
    };
    for (const Kind& before : Kinds()) {
        row(before.name, [&](Scene& scene, const Kind& kind) {
            scene.Show(before);
            return scene.Show(kind);
        });
    }
    // The colour bar, a pipe in its group's colour and the rest, one after another, then the kind.
    row("every kind in turn", [&](Scene& scene, const Kind& kind) {
        // The kind itself is among them, so it is shown twice in this scene.
        for (const Kind& before : Kinds())
            scene.Show(before);
        return scene.Show(kind);
    });
    for (const HostState& state : HostStates())
        row(state.name, [&](Scene& scene, const Kind& kind) { return scene.Show(kind, &state); });
    // Printed whether or not a cell failed, to show at a glance which pairs differ and by how many
    // pixels.
    std::cout << matrix.str();
}

} // namespace
} // namespace ovbase
