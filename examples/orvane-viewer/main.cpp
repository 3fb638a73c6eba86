// Shows a project: orvane-viewer [PROJECT [--revision N]] [--inside] [--png FILE [--size WxH]].
//
// PROJECT is a project folder, opened at its newest revision unless another is asked for, or a project file, which has
// no revisions to ask for. Without it, and with a display, the library's open-project-revision dialog asks for one.
// With --png one finished picture is written, and no display is needed; without --png and without a display that
// answers, the viewer says so and ends with status 2. With --inside the view starts from within the scan, by one
// corner, as in a room.
#include "Camera.h"

#include "ovbase/datafolder/OvuProjectRevisionManagerBase.h"
#include "ovbase/draw/OvvDrawMethodManager.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/foundation/OvbBox.h"
#include "ovbase/foundation/OvbCoord3.h"
#include "ovbase/foundation/OvbMatrix4.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmFilesManager.h"
#include "ovbase/model/OvmPointCloud.h"
#include "ovbase/spatial/OvuVisitPoints.h"
#include "platform/GlContext.h"
#include "platform/Image.h"
#include "platform/Timer.h"

#include <CLI/CLI.hpp>
#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <ranges>
#include <string>
#include <string_view>

#ifdef ORVANE_VIEWER_WITH_QT
#include "Display.h"
#include "ovbase/dialogs/OvuQtUserInterface.h"

#include <QApplication>
#include <QMouseEvent>
#include <QOpenGLWidget>
#include <QSurfaceFormat>
#include <QTimer>
#include <QWheelEvent>
#endif

namespace {

namespace fs = std::filesystem;
using namespace ovbase;

/// The newest revision of a project folder; 0 when it has none, so that its project file is read as it is.
int NewestRevision(const fs::path& folder) {
    std::vector<OvuProjectRevision> revisions;
    if (!OvuProjectRevisionManagerBase::GetProjectRevisionList(folder.wstring(), revisions))
        return 0;
    int newest = 0;
    for (const OvuProjectRevision& revision : revisions)
        newest = std::max(newest, revision.GetRevisionNumber());
    return newest;
}

/// Opens the project into the registry; null, with a message, when it cannot be read.
OvmFiles* Open(const std::string& path, int revision) {
    OvmFilesManager& registry = OvmFilesManager::GetInstance();
    OvmFiles* project = registry.GetFiles(registry.CreateFiles());
    const fs::path given(path);
    bool read = false;
    if (fs::is_directory(given)) {
        const int wanted = revision > 0 ? revision : NewestRevision(given);
        read = wanted > 0 && project->ReadProject(given.wstring(), wanted);
        if (!read && revision > 0) {
            // The library has said why, as it does of a project that someone else has open.
            std::cerr << "orvane-viewer: revision " << revision << " of " << path << " cannot be opened\n";
            return nullptr;
        }
        if (!read) {
            if (wanted > 0)
                std::cerr << "orvane-viewer: revision " << wanted << " cannot be opened; showing the project file\n";
            read = project->ReadProject((given / "Top.qvprojx").wstring());
        }
    } else if (revision > 0) {
        // A project file holds one state of the project and no revisions: showing it would pass it off as the one
        // asked for.
        std::cerr << "orvane-viewer: " << path << " is a project file, which has no revision " << revision
                  << "; give its folder\n";
        return nullptr;
    } else {
        read = project->ReadProject(given.wstring());
    }
    double box[2][3];
    if (!read || !registry.CalcVisibleMMBox(box, true)) {
        std::cerr << "orvane-viewer: " << path << " is no project that can be shown\n";
        return nullptr;
    }
    return project;
}

/// The box of a cloud's points themselves, in its own coordinates. A cloud's own box is made of its tree's leaves,
/// which for a small scan can be far larger than its points; nodes that lie within the box found so far are passed
/// over.
class PointsBox : public OvuVisitPoints {
public:
    int CheckNodeBox(const OvmPointCloud*, const float node[2][3]) override {
        for (int c = 0; c < 3 && m_found; ++c) {
            if (node[0][c] < m_box[0][c] || node[1][c] > m_box[1][c])
                return kTestEachPoint;
        }
        return m_found ? kSkip : kTestEachPoint;
    }
    int CheckPointPosition(const OvmPointCloud*, const float*) override { return kTake; }
    void VisitPoint(const OvmPointCloud*, const float position[3], const float*, const unsigned char*,
                    const unsigned char*, const std::uint16_t*) override {
        for (int c = 0; c < 3; ++c) {
            m_box[0][c] = m_found ? std::min(m_box[0][c], position[c]) : position[c];
            m_box[1][c] = m_found ? std::max(m_box[1][c], position[c]) : position[c];
        }
        m_found = true;
    }

    /// The box of the cloud's points in project coordinates; false when the cloud gave none.
    bool Of(const OvmPointCloud& cloud, double box[2][3]) {
        m_found = false;
        {
            const OvmFiles::CriticalSectionForFiles projectLock;
            if (!cloud.Accept(this) || !m_found)
                return false;
        }
        const OvbMatrix4& matrix = cloud.GetTotalMatrix();
        for (int corner = 0; corner < 8; ++corner) {
            const OvbCoord3 point =
                OvbCoord3(m_box[corner & 1][0], m_box[(corner >> 1) & 1][1], m_box[(corner >> 2) & 1][2]) * matrix;
            for (int c = 0; c < 3; ++c) {
                box[0][c] = corner ? std::min(box[0][c], point[c]) : point[c];
                box[1][c] = corner ? std::max(box[1][c], point[c]) : point[c];
            }
        }
        return true;
    }

private:
    float m_box[2][3] = {};
    bool m_found = false;
};

/// The box that the camera frames: the shown clouds, which are what a user looks for; everything shown when the
/// projects hold no cloud. Elements need not lie by the scan: a survey scan sits at its grid coordinates, thousands
/// of kilometres from elements drawn about the origin. The box is that of the points themselves, so that all of
/// them and little else fills the picture from above, and the eye stands within them from inside. False when nothing
/// is shown.
bool FramedBox(double box[2][3]) {
    const OvmFilesManager& registry = OvmFilesManager::GetInstance();
    bool found = false;
    const auto add = [&](const double part[2][3]) {
        for (int c = 0; c < 3; ++c) {
            box[0][c] = found ? std::min(box[0][c], part[0][c]) : part[0][c];
            box[1][c] = found ? std::max(box[1][c], part[1][c]) : part[1][c];
        }
        found = true;
    };
    for (const OvmFiles* project : registry.GetFilesArray()) {
        if (!project)
            continue;
        for (const OvmPointCloud* cloud : project->GetPointCloudArray()) {
            double part[2][3];
            if (cloud && cloud->IsShow() && PointsBox().Of(*cloud, part))
                add(part);
        }
        if (OvbBox grids; project->CalcBackGroundPocRoughMMBox(grids, true, true, false)) {
            const OvbCoord3& low = grids.GetMin();
            const OvbCoord3& high = grids.GetMax();
            const double part[2][3] = {{low[0], low[1], low[2]}, {high[0], high[1], high[2]}};
            add(part);
        }
    }
    return found || registry.CalcVisibleMMBox(box, true);
}

/// What a host does before each frame of a view.
void BeginFrame(Camera& camera, int width, int height) {
    camera.Resize(width, height);
    glViewport(0, 0, width, height);
    glClearColor(0.08f, 0.09f, 0.11f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    // The library lights the fitted elements with the host's lights: one lamp at the eye, shining where the user
    // looks, set while the model-view matrix is the identity so that it moves with the camera. Without a light the
    // elements show only the faint ambient part of their colours, next to black.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const float towardsTheEye[4] = {0, 0, 1, 0};
    glLightfv(GL_LIGHT0, GL_POSITION, towardsTheEye);
    glEnable(GL_LIGHT0);
    OvbMatrix4 matrix;
    camera.GetProjectionMatrix(0, matrix);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixd(matrix.Data());
    camera.GetModelviewMatrix(0, matrix);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixd(matrix.Data());
}

/// The library's three steps of a frame, in their order. The background draws nothing until the view is given a
/// gradation or an image, so the clear colour of BeginFrame shows; no symbol is shown until one is added.
void DrawScene(OvvDrawMethodManager& manager) {
    manager.DrawBackground(0);
    manager.DrawFilesManager(0);
    manager.DrawSymbols(0);
}

void SetUpManager(OvvDrawMethodManager& manager, Camera& camera, bool background) {
    manager.SetViewInfoGetter(&camera, false);
    manager.RegisterNewViewID();
    manager.SetEnabledAdaptivePointSize(0, true);
    manager.SetDrawShape(0, DrawShape::Circle);
    manager.SetPointSize(0, 3); // pixels added to each point's own size, so that a scan seen up close has no holes
    // Eye-dome lighting shades each point by the points in front of it. With darken-back, a point beside empty
    // background is left as it is; without it, every such point is drawn near black, which speckles a sparse scan.
    manager.SetEnabledEDLshader(0, true);
    manager.SetEnabledEDLdarkenBack(0, true);
    manager.SetEnabledAsyncDraw(background);
    // The fitted elements are hidden until a host shows them.
    manager.SetPrimitivePlaneDisplayMode(kPrimitiveFaces);
    manager.SetPrimitivePipeDisplayMode(kPrimitiveFaces);
    manager.SetPrimitiveSteelDisplayMode(kPrimitiveFaces);
    manager.SetPrimitiveDuctDisplayMode(kPrimitiveFaces);
}

int WritePicture(const std::string& file, int width, int height, bool inside) {
    const auto context = platform::GlContext::CreateOffscreen(width, height);
    if (!context || !context->MakeCurrent() || !platform::LoadGlFunctions()) {
        std::cerr << "orvane-viewer: no OpenGL context can be made\n";
        return 1;
    }
    Camera camera;
    double box[2][3];
    FramedBox(box);
    camera.Resize(width, height);
    camera.Frame(box, inside);
    int result = 1;
    {
        OvvDrawMethodManager manager;
        SetUpManager(manager, camera, false);
        // Frames as a window draws them, until the picture is finished. Complete-draw mode would draw every point at
        // its smallest size, which leaves holes wherever the scan is sparser than the pixels.
        for (int frame = 0; frame < 500; ++frame) {
            BeginFrame(camera, width, height);
            DrawScene(manager);
            if (manager.GetPointCloudDrawStatus(0) == kDrawComplete)
                break;
        }
        glFinish();
        platform::RgbaImage bottomUp(width, height);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.pixels.data());
        platform::RgbaImage image(width, height);
        for (int y = 0; y < height; ++y)
            std::copy_n(bottomUp.Pixel(0, height - 1 - y), 4 * width, image.Pixel(0, y));
        if (platform::WritePng(file, image))
            result = 0;
        else
            std::cerr << "orvane-viewer: cannot write " << file << "\n";
        OvmFilesManager::GetInstance().RemoveAllFiles(); // the clouds' GPU buffers go while the context is current
    }
    return result;
}

#ifdef ORVANE_VIEWER_WITH_QT
/// One view: left drag orbits, right drag pans, the wheel zooms; the points are drawn in the background.
class View : public QOpenGLWidget {
    static constexpr int kWidth = 1280, kHeight = 720; ///< At first

public:
    explicit View(bool inside) {
        double box[2][3];
        FramedBox(box);
        m_camera.Resize(kWidth, kHeight);
        m_camera.Frame(box, inside);
        m_camera.repaint = [this] { QMetaObject::invokeMethod(this, [this] { update(); }); };
        setWindowTitle("orvane-viewer");
        resize(kWidth, kHeight);
        // The library's timers, among them the one that repaints the view when the background drawing has finished
        // a picture, fire only when the drawing thread pumps them.
        m_timers.setSingleShot(true);
        connect(&m_timers, &QTimer::timeout, this, [this] { PumpTimers(); });
        m_timers.start(0);
    }
    ~View() override {
        makeCurrent();
        OvmFilesManager::GetInstance().RemoveAllFiles();
        m_manager.reset();
        doneCurrent();
    }

protected:
    void initializeGL() override {
        platform::LoadGlFunctions();
        m_manager = std::make_unique<OvvDrawMethodManager>();
        SetUpManager(*m_manager, m_camera, true);
    }
    void paintGL() override {
        const qreal ratio = devicePixelRatioF();
        BeginFrame(m_camera, static_cast<int>(width() * ratio), static_cast<int>(height() * ratio));
        DrawScene(*m_manager);
        if (m_manager->GetPointCloudDrawStatus(0) != kDrawComplete)
            update();
    }
    void mousePressEvent(QMouseEvent* event) override {
        m_last = event->position();
        m_camera.operating = true;
    }
    void mouseReleaseEvent(QMouseEvent*) override {
        m_camera.operating = false;
        update();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        const QPointF delta = event->position() - m_last;
        m_last = event->position();
        if (event->buttons() & Qt::LeftButton)
            m_camera.Orbit(-delta.x() * 0.01, delta.y() * 0.01);
        else
            m_camera.Pan(delta.x(), delta.y());
        update();
    }
    void wheelEvent(QWheelEvent* event) override {
        m_camera.Zoom(std::pow(1.0015, event->angleDelta().y()));
        update();
    }

private:
    void PumpTimers() {
        platform::PumpTimers();
        m_timers.start(static_cast<int>(platform::MillisecondsToNextTimer().value_or(kTimerCheckMs)));
    }

    static constexpr std::uint32_t kTimerCheckMs = 100; ///< While the library has no timer running.
    Camera m_camera;
    std::unique_ptr<OvvDrawMethodManager> m_manager;
    QPointF m_last;
    QTimer m_timers;
};

/// Whether the environment variable is set to some text.
bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

/// Whether Qt can open the platform: its X one needs an X display that answers (or Qt gives up by aborting the
/// program), its Wayland one a Wayland display; any other is Qt's to open.
bool CanOpen(std::string_view platform) {
    platform = platform.substr(0, platform.find(':')); // Options follow the name.
    if (platform == "xcb")
        return IsSet("DISPLAY") && XDisplayAnswers();
    if (platform.starts_with("wayland"))
        return IsSet("WAYLAND_DISPLAY");
    return true;
}

/// Whether a window can be shown: on a platform named by the user (Qt tries each of a list split by ';'), or else on
/// a Wayland or an X display.
bool HasDisplay() {
    if (IsSet("QT_QPA_PLATFORM")) {
        const std::string platforms = std::getenv("QT_QPA_PLATFORM");
        for (const auto platform : std::views::split(platforms, ';')) {
            if (CanOpen(std::string_view(platform.begin(), platform.end())))
                return true;
        }
        return false;
    }
    return CanOpen("wayland") || CanOpen("xcb");
}

/// A project to be shown in a window, where there is no display: it is read all the same, so that one that cannot be
/// read is said so first.
int NoDisplay(const std::string& project, int revision) {
    if (!Open(project, revision))
        return 1;
    const char* display = std::getenv("DISPLAY");
    std::cerr << "orvane-viewer: there is no display to show the project on";
    if (display && *display)
        std::cerr << " (DISPLAY is " << display << ", and no display answers there)";
    std::cerr << "; --png FILE draws its picture without one\n";
    return 2;
}

/// Opens the project in a window. Without one given, the user picks a folder and a revision, or an older project
/// file, first; Cancel there ends the program without an error.
int Show(int argc, char** argv, const std::string& project, int revision, bool inside) {
    if (!project.empty() && !Open(project, revision))
        return 1;
    QSurfaceFormat format;
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    QSurfaceFormat::setDefaultFormat(format);
    QApplication application(argc, argv);
    const OvuQtUserInterface userInterface; // messages and dialogs of the library as Qt windows, until the end
    if (project.empty()) {
        // No folder is handed in, so that the dialog starts in the one the user told it to remember.
        std::wstring picked;
        int pickedRevision = -1;
        if (!OvmFiles::ShowOpenProjectRevisionDialog(picked, pickedRevision, nullptr, 1))
            return 0;
        if (!Open(fs::path(picked).string(), std::max(pickedRevision, 0)))
            return 1;
    }
    View view(inside);
    view.show();
    return QApplication::exec();
}
#endif

int Run(int argc, char** argv) {
    CLI::App app("Shows a project folder or file.");
    std::string project;
    int revision = 0;
    bool inside = false;
    std::string png;
    std::string size = "1280x720";
    app.add_option("PROJECT", project, "a project folder or project file; asked for in a dialog when left out");
    app.add_option("--revision", revision, "the revision of a project folder; the newest by default");
    app.add_flag("--inside", inside, "start from within the scan, by one corner");
    app.add_option("--png", png, "write one finished picture to this file, without a window");
    app.add_option("--size", size, "of the picture, as WxH");
    CLI11_PARSE(app, argc, argv);
    if (app.count("--revision") && revision < 1) {
        std::cerr << "orvane-viewer: --revision wants the number of a revision, from 1\n";
        return 2;
    }
    int width = 0;
    int height = 0;
    if (std::sscanf(size.c_str(), "%dx%d", &width, &height) != 2 || width < 16 || height < 16 || width > 8192 ||
        height > 8192) {
        std::cerr << "orvane-viewer: --size wants WxH, from 16x16 to 8192x8192\n";
        return 2;
    }

#ifdef ORVANE_VIEWER_WITH_QT
    const bool window = png.empty() && HasDisplay();
#else
    const bool window = false;
#endif
    if (project.empty() && !window) {
        std::cerr << "orvane-viewer: a PROJECT folder or file is needed; it can be picked in a dialog only on a "
                     "display\n";
        return 2;
    }

    OrvaneBaseEnv::GetInstance().Initialize(L"", false);
    int result = 1;
#ifdef ORVANE_VIEWER_WITH_QT
    if (png.empty())
        result = window ? Show(argc, argv, project, revision, inside) : NoDisplay(project, revision);
    else if (Open(project, revision))
        result = WritePicture(png, width, height, inside);
#else
    if (Open(project, revision))
        result = png.empty() ? (std::cerr << "orvane-viewer: built without Qt; use --png\n", 2)
                             : WritePicture(png, width, height, inside);
#endif
    OvmFilesManager::GetInstance().RemoveAllFiles();
    OrvaneBaseEnv::GetInstance().Finalize();
    return result;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& error) { // such as a folder that cannot be read
        std::cerr << "orvane-viewer: " << error.what() << "\n";
        return 1;
    }
}
