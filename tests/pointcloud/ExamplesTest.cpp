#include "ovbase/datafolder/OvuProjectRevisionManagerBase.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/foundation/OvxDOMDocument.h"
#include "ovbase/foundation/OvxDOMImplementation.h"
#include "ovbase/foundation/OvxDOMNode.h"
#include "ovbase/foundation/OvxDOMWriter.h"
#include "ovbase/foundation/OvxXMLPlatformUtils.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmFilesManager.h"
#include "ovbase/model/OvmFilesRecords.h"
#include "ovbase/primitives/OvmPrimitiveElement.h"
#include "ovbase/primitives/OvmPrimitiveElementSteel.h"
#include "ovbase/primitives/OvmPrimitiveGroup.h"
#include "ovbase/primitives/OvmPrimitiveModel.h"
#include "ovbase/projectfile/OvuProjectFile.h"
#include "platform/File.h"
#include "platform/FileHints.h"
#include "platform/Image.h"
#include "support/basic/OffscreenGl.h"
#include "support/basic/Sandbox.h"
#include "wql/WqmPointCloud.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// The two example hosts, run as a user runs them.
namespace {

using testing_support::Contents;
using testing_support::Scratch;

/// The exit code of a command line; its error output goes to errors.txt.
int RunCommand(const std::string& command) {
    const int status = std::system(
        (command + " > " + Scratch("output.txt").string() + " 2> " + Scratch("errors.txt").string()).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quoted(const platform::SystemPath& path) {
    return "'" + path.string() + "'";
}

/// The share of pixels of a picture that are pure black: neither the viewer's background nor a lit point is.
double BlackShare(const platform::RgbaImage& image) {
    int black = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t* pixel = image.Pixel(x, y);
            black += pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0;
        }
    }
    return static_cast<double>(black) / (image.width * image.height);
}

/// Eye-dome lighting may shade a point by the points in front of it, but a sparse scan seen from within shows
/// background between most of its points, and those points must not be drawn black.
constexpr double kMostBlackInASparseScan = 0.02;

TEST(Examples, ARealScanGoesThroughBothHostsToAPicture) {
    REQUIRE_TEST_DATA(scan, "scans/room.xyz");
    const platform::SystemPath project = Scratch("room");
    ASSERT_EQ(
        RunCommand(std::string(OVBASE_MAKE_PROJECT) + " " + Quoted(project) + " --scan " + Quoted(scan) + " --unit m"),
        0)
        << Contents(Scratch("errors.txt"));
    EXPECT_TRUE(platform::FoundFolder(project.string() + "/Revision/project/1"));
    // Looking down at it, and from within, as the demo opens its sample.
    for (const std::string framing : {"", " --inside"}) {
        const platform::SystemPath picture = Scratch("room" + std::to_string(framing.size()) + ".png");
        ASSERT_EQ(RunCommand(std::string(OVBASE_VIEWER) + " " + Quoted(project) + framing + " --png " +
                             Quoted(picture) + " --size 320x200"),
                  0)
            << Contents(Scratch("errors.txt"));
        const auto image = platform::ReadPng(picture);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 320);
        int lit = 0;
        for (int y = 0; y < image->height; ++y) {
            for (int x = 0; x < image->width; ++x)
                lit += image->Pixel(x, y)[0] > 100;
        }
        EXPECT_GT(lit, 320 * 200 / 20) << "the room should fill a good part of the picture" << framing;
        EXPECT_LE(BlackShare(*image), kMostBlackInASparseScan) << "black speckle" << framing;
    }
}

TEST(Examples, ASparseScanSeenFromWithinHasNoBlackSpeckle) {
    // The plant room with a twenty-fifth of its points: from within, walls and pipes are dots with background
    // between them.
    const platform::SystemPath project = Scratch("sparse");
    ASSERT_EQ(RunCommand(std::string(OVBASE_MAKE_PROJECT) + " " + Quoted(project) + " --points 200000"), 0)
        << Contents(Scratch("errors.txt"));
    const platform::SystemPath picture = Scratch("sparse.png");
    ASSERT_EQ(RunCommand(std::string(OVBASE_VIEWER) + " " + Quoted(project) + " --inside --png " + Quoted(picture) +
                         " --size 320x200"),
              0)
        << Contents(Scratch("errors.txt"));
    const auto image = platform::ReadPng(picture);
    ASSERT_TRUE(image);
    EXPECT_LE(BlackShare(*image), kMostBlackInASparseScan);
}

/// A survey site in metres, as a user's scanner writes it: 240 x 160 m of gently rolling ground at grid coordinates
/// 500 km east and 5,400 km north, one point every 0.8 m, sand-coloured.
platform::SystemPath WriteSurveyScan(const platform::SystemPath& path) {
    std::ofstream file(path.string());
    file.precision(3);
    file << std::fixed;
    for (int i = 0; i < 300; ++i) {
        for (int j = 0; j < 200; ++j) {
            const double x = 0.8 * i;
            const double y = 0.8 * j;
            file << 500123.0 + x << ' ' << 5400456.0 + y << ' ' << 212.0 + 1.5 * std::sin(x / 40) * std::cos(y / 30)
                 << " 200 180 140\n";
        }
    }
    return path;
}

/// The share of pixels of a picture that are lit: brighter than the viewer's dark background.
double LitShare(const platform::SystemPath& picture) {
    const auto image = platform::ReadPng(picture);
    if (!image)
        return -1;
    int lit = 0;
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            const std::uint8_t* pixel = image->Pixel(x, y);
            lit += pixel[0] + pixel[1] + pixel[2] > 3 * 60;
        }
    }
    return static_cast<double>(lit) / (image->width * image->height);
}

int MakePicture(const platform::SystemPath& project, const platform::SystemPath& picture) {
    return RunCommand(std::string(OVBASE_VIEWER) + " " + Quoted(project) + " --png " + Quoted(picture) +
                      " --size 320x200");
}

TEST(Examples, TheReadmePictureIsWhatTheDemoDraws) {
    // The two commands of scripts/demo without a display.
    const platform::SystemPath project = Scratch("demo-plant-room");
    ASSERT_EQ(RunCommand(std::string(OVBASE_MAKE_PROJECT) + " " + Quoted(project)), 0)
        << Contents(Scratch("errors.txt"));
    const platform::SystemPath drawn = Scratch("demo.png");
    ASSERT_EQ(RunCommand(std::string(OVBASE_VIEWER) + " " + Quoted(project) + " --inside --png " + Quoted(drawn) +
                         " --size 1280x720"),
              0)
        << Contents(Scratch("errors.txt"));
    const auto picture = platform::ReadPng(drawn);
    const auto readme = platform::ReadPng(OVBASE_README_PICTURE);
    ASSERT_TRUE(picture && readme);
    ASSERT_EQ(picture->width, readme->width);
    ASSERT_EQ(picture->height, readme->height);
    // A software rasteriser of another version may round a few pixels otherwise, but a picture of an older drawing
    // (the eye-dome speckle of one in a hundred pixels, a point size, a colour) differs in far more.
    constexpr int kSameWithin = 38; // of 255, in every channel
    constexpr double kMostDiffering = 0.002;
    int differing = 0;
    for (int y = 0; y < picture->height; ++y) {
        for (int x = 0; x < picture->width; ++x) {
            for (int channel = 0; channel < 3; ++channel) {
                if (std::abs(picture->Pixel(x, y)[channel] - readme->Pixel(x, y)[channel]) > kSameWithin) {
                    ++differing;
                    break;
                }
            }
        }
    }
    EXPECT_LE(static_cast<double>(differing) / (picture->width * picture->height), kMostDiffering)
        << differing << " pixels differ: make docs/images/demo.png anew with scripts/demo";
}

TEST(Examples, ASurveyScanMakesAProjectOfItsOwnThatFillsThePicture) {
    const platform::SystemPath scan = WriteSurveyScan(Scratch("north-field.xyz"));
    const platform::SystemPath project = Scratch("survey");
    ASSERT_EQ(
        RunCommand(std::string(OVBASE_MAKE_PROJECT) + " " + Quoted(project) + " --scan " + Quoted(scan) + " --unit m"),
        0)
        << Contents(Scratch("errors.txt"));
    const std::string xml = Contents(project / "Top.qvprojx");
    EXPECT_NE(xml.find("<name>north-field</name>"), std::string::npos) << "the cloud is named after its file";
    for (const char* sample : {"Plant room", "BoxShape", "Pump skid", "<Element", "<Duct"})
        EXPECT_EQ(xml.find(sample), std::string::npos) << sample << ": nothing of the sample comes along";
    ASSERT_EQ(MakePicture(project, Scratch("survey.png")), 0) << Contents(Scratch("errors.txt"));
    EXPECT_GE(LitShare(Scratch("survey.png")), 0.2);
}

TEST(Examples, TheViewerFramesTheScanWhereElementsLieFarFromIt) {
    // The sample's pipes, duct, columns, notes and box shape about the origin, with the survey's scan in place of
    // the room's: the cloud lies 5,400 km away from everything else.
    const platform::SystemPath scan = WriteSurveyScan(Scratch("site.xyz"));
    ASSERT_EQ(RunCommand(std::string(OVBASE_MAKE_PROJECT) + " " + Quoted(Scratch("survey")) + " --scan " +
                         Quoted(scan) + " --unit m"),
              0)
        << Contents(Scratch("errors.txt"));
    const platform::SystemPath room = Scratch("room");
    ASSERT_EQ(RunCommand(std::string(OVBASE_MAKE_PROJECT) + " " + Quoted(room) + " --points 1000"), 0)
        << Contents(Scratch("errors.txt"));
    ASSERT_TRUE(platform::CopyFile(Scratch("survey/PointCloud/scan.poc"), room / "PointCloud/scan.poc"));
    ASSERT_EQ(MakePicture(room / "Top.qvprojx", Scratch("apart.png")), 0) << Contents(Scratch("errors.txt"));
    EXPECT_GE(LitShare(Scratch("apart.png")), 0.2);
}

/// An airborne survey in metres at grid coordinates: 200 x 200 m of ground sampled about every 0.5 m, as a laser
/// scanner's footprints fall, and 40 trees up to 25 m high, which raise the box so that a view from within stands
/// above the ground.
platform::SystemPath WriteAirborneSurvey(const platform::SystemPath& path) {
    std::ofstream file(path.string());
    file.precision(3);
    file << std::fixed;
    std::uint32_t state = 12345;
    const auto random = [&state] { // 0 to 1, the same every run
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / 16777216.0;
    };
    constexpr int kSide = 400;
    constexpr double kStep = 0.5;
    for (int i = 0; i < kSide; ++i) {
        for (int j = 0; j < kSide; ++j) {
            const double x = kStep * (i + 0.8 * (random() - 0.5));
            const double y = kStep * (j + 0.8 * (random() - 0.5));
            file << 2012345.0 + x << ' ' << 612345.0 + y << ' ' << 150.0 + 1.5 * std::sin(x / 45) * std::cos(y / 35)
                 << " 150 170 120\n";
        }
    }
    for (int tree = 0; tree < 40; ++tree) {
        const double x = 200 * random(), y = 200 * random();
        for (int point = 0; point < 400; ++point) {
            const double angle = 2 * std::numbers::pi * random(), radius = 3 * random();
            file << 2012345.0 + x + radius * std::cos(angle) << ' ' << 612345.0 + y + radius * std::sin(angle) << ' '
                 << 154.0 + 21 * random() << " 40 110 40\n";
        }
    }
    return path;
}

/// Whether a pixel shows the viewer's clear colour (20, 23, 28), give or take a step of rounding.
bool IsClear(const std::uint8_t* pixel) {
    constexpr int kClear[3] = {20, 23, 28};
    for (int c = 0; c < 3; ++c) {
        if (std::abs(pixel[c] - kClear[c]) > 1)
            return false;
    }
    return true;
}

// A user's own survey is written with a density radius of its point spacing, so that from within, the ground near
// the eye is drawn closed, not as dots far apart; looking down, the whole scan is in the picture.
TEST(Examples, AUsersSurveyShowsItsNearGroundClosedFromWithinAndWholeFromAbove) {
    const platform::SystemPath scan = WriteAirborneSurvey(Scratch("airborne.xyz"));
    const platform::SystemPath project = Scratch("airborne");
    ASSERT_EQ(
        RunCommand(std::string(OVBASE_MAKE_PROJECT) + " " + Quoted(project) + " --scan " + Quoted(scan) + " --unit m"),
        0)
        << Contents(Scratch("errors.txt"));
    constexpr int kWidth = 640, kHeight = 360;
    const std::string size = " --size " + std::to_string(kWidth) + "x" + std::to_string(kHeight);
    const platform::SystemPath inside = Scratch("airborne-inside.png");
    ASSERT_EQ(
        RunCommand(std::string(OVBASE_VIEWER) + " " + Quoted(project) + " --inside --png " + Quoted(inside) + size), 0)
        << Contents(Scratch("errors.txt"));
    const auto within = platform::ReadPng(inside);
    ASSERT_TRUE(within);
    // The bottom sixth of the picture is ground a few metres from the eye.
    int clear = 0;
    for (int y = kHeight - kHeight / 6; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x)
            clear += IsClear(within->Pixel(x, y));
    }
    constexpr double kMostClearNearby = 0.05;
    EXPECT_LE(static_cast<double>(clear) / (kWidth * (kHeight / 6)), kMostClearNearby) << clear << " clear pixels";

    const platform::SystemPath above = Scratch("airborne-above.png");
    ASSERT_EQ(RunCommand(std::string(OVBASE_VIEWER) + " " + Quoted(project) + " --png " + Quoted(above) + size), 0)
        << Contents(Scratch("errors.txt"));
    const auto picture = platform::ReadPng(above);
    ASSERT_TRUE(picture);
    int onEdges = 0, drawn = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const bool shown = !IsClear(picture->Pixel(x, y));
            drawn += shown;
            onEdges += shown && (x == 0 || y == 0 || x == kWidth - 1 || y == kHeight - 1);
        }
    }
    EXPECT_EQ(onEdges, 0) << "the scan runs off the picture";
    EXPECT_GE(static_cast<double>(drawn) / (kWidth * kHeight), 0.1) << "and still fills a good part of it";
}

// The density radius that the example writes for a user's scan is the median distance from a point to its nearest
// neighbour, found in a moment however the points lie.
TEST(Examples, AUsersScanIsWrittenWithTheMedianOfItsPointSpacing) {
    struct Case {
        const char* name;
        std::vector<std::array<double, 3>> points; // mm
        float radius;                              // 0: none
    };
    std::vector<Case> cases;
    // 40 % of the points 100 mm apart, 20 % 150 mm apart and 40 % 1 m apart, each group on a grid of its own: the
    // median is 150 mm, though a search out to less than 1 m finds a neighbour for only 60 % of them.
    Case mixed{"mixed", {}, 150};
    const auto grid = [&mixed](int rows, double step, double y0) {
        for (int i = 0; i < 40; ++i) {
            for (int j = 0; j < rows; ++j)
                mixed.points.push_back({i * step, y0 + j * step, 0});
        }
    };
    grid(40, 100, 0);
    grid(20, 150, 10000);
    grid(40, 1000, 20000);
    cases.push_back(std::move(mixed));
    // Every point at one place has no neighbour to measure, and many of them do not hold the writing up.
    cases.push_back({"one place", std::vector<std::array<double, 3>>(300000, {5000, 5000, 5000}), 0});
    cases.push_back({"two points", {{0, 0, 0}, {0, 3, 4}}, 5});
    for (const Case& scanCase : cases) {
        SCOPED_TRACE(scanCase.name);
        const platform::SystemPath scan = Scratch("spacing.xyz");
        {
            std::ofstream file(scan.string());
            for (const auto& p : scanCase.points)
                file << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
        }
        const platform::SystemPath project = Scratch(std::string("spacing ") + scanCase.name);
        // Long enough for a loaded machine, far shorter than a search that looks at every pair of points.
        ASSERT_EQ(RunCommand("timeout 60 " + std::string(OVBASE_MAKE_PROJECT) + " " + Quoted(project) + " --scan " +
                             Quoted(scan)),
                  0)
            << Contents(Scratch("errors.txt"));
        wql::WqmPointCloud cloud;
        ASSERT_TRUE(cloud.ReOpenOutOfCoreFile((project / "PointCloud" / "scan.poc").string()));
        EXPECT_EQ(cloud.IsSetDensityRadius(), scanCase.radius > 0);
        EXPECT_NEAR(cloud.GetDensityRadius(), scanCase.radius, 1e-3);
    }
}

TEST(Examples, TheViewerLightsTheFittedElements) {
    // The sample from above, with so few points that the elements show. The library lights them with the host's
    // lights; the viewer's lamp at the eye meets the duct's top face at the camera's 1 radian of elevation.
    const platform::SystemPath project = Scratch("room");
    ASSERT_EQ(RunCommand(std::string(OVBASE_MAKE_PROJECT) + " " + Quoted(project) + " --points 1000"), 0)
        << Contents(Scratch("errors.txt"));
    ASSERT_EQ(MakePicture(project, Scratch("above.png")), 0) << Contents(Scratch("errors.txt"));
    const auto image = platform::ReadPng(Scratch("above.png"));
    ASSERT_TRUE(image);
    // The fixed-function light: global ambient 0.2 x ambient + diffuse x cos + specular (shininess 0), with the
    // straight duct's diffuse (0.6, 0.6, 0.4) and ambient and specular (0.4, 0.4, 0.3).
    const double cosine = std::sin(1.0);
    const auto lit = [&](double diffuse, double others) {
        return std::min(255.0, 255 * (0.2 * others + diffuse * cosine + others));
    };
    const double expected[3] = {lit(0.6, 0.4), lit(0.6, 0.4), lit(0.4, 0.3)};
    int top = 0;
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            const std::uint8_t* pixel = image->Pixel(x, y);
            bool near = true;
            for (int c = 0; c < 3; ++c)
                near = near && std::abs(pixel[c] - expected[c]) <= 3;
            top += near;
        }
    }
    EXPECT_GT(top, image->width * image->height / 50) << "the duct's top face is lit";
}

TEST(Examples, ThePlantRoomsDuctIsTheScannedOne) {
    const platform::SystemPath project = Scratch("room");
    ASSERT_EQ(RunCommand(std::string(OVBASE_MAKE_PROJECT) + " " + Quoted(project) + " --points 1000"), 0)
        << Contents(Scratch("errors.txt"));
    ovbase::OvmFiles files;
    ASSERT_TRUE(files.ReadProject((project / "Top.qvprojx").wstring()));
    int ducts = 0;
    for (const ovbase::OvmPrimitiveModel* model : files.GetPrimitiveModelArray()) {
        if (!model)
            continue;
        for (const ovbase::OvmPrimitiveElement* element : model->GetPrimitiveElementArray()) {
            if (!element || element->GetElementType() != ovbase::OvmPrimitiveElementData::PRIMITIVE_DUCT_STRAIGHT)
                continue;
            ++ducts;
            double box[2][3];
            ASSERT_TRUE(element->GetOvmPrimitiveElementData().GetRoughMMBox(box));
            // The scan's duct: 800 x 500 mm, from x 800 to 11,200 at y 3,600 to 4,400 and z 3,800 to 4,300.
            const double scanned[2][3] = {{800, 3600, 3800}, {11200, 4400, 4300}};
            for (int corner = 0; corner < 2; ++corner) {
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(box[corner][c], scanned[corner][c], 1) << corner << " " << c;
            }
        }
    }
    EXPECT_EQ(ducts, 1);
}

/// The programs on a real X display, driven by xdotool as a user's mouse and keys: a viewer started without a project,
/// the id of its process and the test's settings folder.
class ViewerOnDisplay {
public:
    /// Starts the viewer in `folder`, with the given options.
    explicit ViewerOnDisplay(const platform::SystemPath& folder, const std::string& options = "") {
        const platform::SystemPath pid = Scratch("viewer.pid");
        std::system(("cd " + Quoted(folder) + " && { " + OVBASE_VIEWER + options + " > " +
                     Quoted(Scratch("viewer-output.txt")) + " 2>&1 & echo $! > " + Quoted(pid) + "; }")
                        .c_str());
        m_pid = Contents(pid);
        while (!m_pid.empty() && (m_pid.back() == '\n' || m_pid.back() == ' '))
            m_pid.pop_back();
    }
    ~ViewerOnDisplay() {
        if (!m_pid.empty())
            std::system(("kill " + m_pid + " 2> /dev/null; wait " + m_pid + " 2> /dev/null").c_str());
    }
    ViewerOnDisplay(const ViewerOnDisplay&) = delete;
    ViewerOnDisplay& operator=(const ViewerOnDisplay&) = delete;

    /// The id of the shown window of that title, or "" when none appears in time.
    static std::string WaitForWindow(const std::string& title, std::chrono::seconds timeOut) {
        std::string window;
        testing_support::WaitUntil(
            [&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                RunCommand("xdotool search --onlyvisible --name '^" + title + "$'");
                window = Contents(Scratch("output.txt"));
                return !window.empty();
            },
            timeOut);
        return window.substr(0, window.find('\n'));
    }

    /// Clicks the dialog's Open button, which lies 170 by 65 pixels from the window's lower right corner, until the
    /// dialog has gone or the time is up: the button is enabled only once the dialog has listed the revisions.
    static void OpenFrom(const std::string& dialog, std::chrono::seconds timeOut) {
        testing_support::WaitUntil(
            [&] {
                ClickOpen(dialog);
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                return RunCommand("xdotool search --onlyvisible --name '^Open Project Revision$'") != 0;
            },
            timeOut);
    }

    static void ClickOpen(const std::string& dialog) {
        RunCommand("xdotool getwindowgeometry --shell " + dialog);
        int x = 0, y = 0, width = 0, height = 0;
        std::sscanf(Contents(Scratch("output.txt")).c_str(), "WINDOW=%*d\nX=%d\nY=%d\nWIDTH=%d\nHEIGHT=%d", &x, &y,
                    &width, &height);
        RunCommand("xdotool mousemove " + std::to_string(x + width - 170 + 37) + " " +
                   std::to_string(y + height - 65 + 11) + " click 1");
    }

private:
    std::string m_pid;
};

platform::SystemPath MadeFolder(const std::string& name) {
    EXPECT_TRUE(platform::MakeFolders(Scratch(name)));
    return Scratch(name);
}

bool HasDisplayAndXdotool() {
    const char* display = std::getenv("DISPLAY");
    return display && *display && RunCommand("command -v xdotool") == 0;
}

TEST(Examples, TheDialogStartsInTheRememberedFolderUnderX) {
    // It takes the display's mouse and keys, so it runs only on the server that its CTest case starts.
    if (!std::getenv("OVBASE_TEST_X"))
        GTEST_SKIP() << "set OVBASE_TEST_X=1 to run it on an X display of its own";
    ASSERT_TRUE(HasDisplayAndXdotool()) << "an X display and xdotool are needed";
    const platform::SystemPath project = Scratch("plant");
    ASSERT_EQ(RunCommand(std::string(OVBASE_MAKE_PROJECT) + " " + Quoted(project) + " --points 1000"), 0)
        << Contents(Scratch("errors.txt"));
    const std::chrono::seconds shortly(60); // the sanitizers' builds are slow to start and to list
    {
        // The user types the folder, leaves the field, keeps "Remember this folder" checked and opens the revision.
        const ViewerOnDisplay first(MadeFolder("first"));
        const std::string dialog = ViewerOnDisplay::WaitForWindow("Open Project Revision", shortly);
        ASSERT_FALSE(dialog.empty()) << Contents(Scratch("viewer-output.txt"));
        // Keys go to the focused window, the path field within the dialog.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        RunCommand("xdotool windowfocus --sync " + dialog);
        RunCommand("xdotool key ctrl+a");
        RunCommand("xdotool type --delay 5 " + Quoted(project));
        RunCommand("xdotool key Tab");
        ViewerOnDisplay::OpenFrom(dialog, shortly);
        ASSERT_FALSE(ViewerOnDisplay::WaitForWindow("orvane-viewer", shortly).empty()) << "the project opens";
    }
    // Started in another folder, the viewer's dialog shows the remembered one, its revision chosen: Open opens it.
    const ViewerOnDisplay second(MadeFolder("second"));
    const std::string dialog = ViewerOnDisplay::WaitForWindow("Open Project Revision", shortly);
    ASSERT_FALSE(dialog.empty()) << Contents(Scratch("viewer-output.txt"));
    ViewerOnDisplay::OpenFrom(dialog, std::chrono::seconds(20));
    EXPECT_FALSE(ViewerOnDisplay::WaitForWindow("orvane-viewer", shortly).empty())
        << "the dialog did not start in the remembered folder";
}

TEST(Examples, TheWindowShowsTheFinishedPictureUnderX) {
    if (!std::getenv("OVBASE_TEST_X"))
        GTEST_SKIP() << "set OVBASE_TEST_X=1 to run it on an X display of its own";
    ASSERT_TRUE(HasDisplayAndXdotool()) << "an X display and xdotool are needed";
    ASSERT_EQ(RunCommand("command -v import"), 0) << "ImageMagick's import is needed";
    // Enough points that the background drawing needs more than the first frames; its pictures reach the window
    // only through the library's repaint timer.
    const platform::SystemPath project = Scratch("plant");
    ASSERT_EQ(RunCommand(std::string(OVBASE_MAKE_PROJECT) + " " + Quoted(project) + " --points 5000000"), 0)
        << Contents(Scratch("errors.txt"));
    const ViewerOnDisplay viewer(MadeFolder("elsewhere"), " " + Quoted(project) + " --inside");
    const std::string window = ViewerOnDisplay::WaitForWindow("orvane-viewer", std::chrono::seconds(20));
    ASSERT_FALSE(window.empty()) << Contents(Scratch("viewer-output.txt"));
    // Within the room the walls, floor, pipes and duct fill the view but for a strip of the dark background above
    // the walls; a picture left half drawn shows the background through most of the walls.
    double share = 0;
    testing_support::WaitUntil(
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            if (RunCommand("import -window " + window + " " + Quoted(Scratch("window.png"))) != 0)
                return false;
            share = LitShare(Scratch("window.png"));
            return share >= 0.75;
        },
        std::chrono::seconds(90)); // the sanitizers' builds draw several times slower
    EXPECT_GE(share, 0.75) << "the window keeps a picture that the background drawing has not finished";
}

/// One save of a project file in place, as a host makes it with the library's editors: no note or dimension added,
/// and the fitted elements of the loaded project written into a section of their own and merged back over the
/// file's marked one.
void SaveInPlace(const platform::SystemPath& file) {
    using ovbase::OvuProjectFile;
    ovbase::OvmFiles project;
    ASSERT_TRUE(project.ReadProject(file.wstring()));
    ASSERT_TRUE(OvuProjectFile::OverwriteFilesWithNewNotes(file.wstring(), project.GetMaxNoteId(), {}));
    ASSERT_TRUE(OvuProjectFile::OverwriteFilesWithNewDimensions(file.wstring(), project.GetMaxDimensionId(), {}));
    std::string text = Contents(file);
    const std::size_t section = text.find("<primitivemodels");
    ASSERT_NE(section, std::string::npos);
    text.insert(section + std::strlen("<primitivemodels"), " exist_but_not_exported=\"yes\"");
    testing_support::WriteFile(file, text);

    const platform::SystemPath exported = Scratch("exported.xml");
    {
        const ovbase::OvxXMLPlatformUtils::UseXML useXml;
        ovbase::OvxDOMImplementation* xml = ovbase::OvxDOMImplementationRegistry::getDOMImplementation(L"LS");
        ASSERT_NE(xml, nullptr);
        ovbase::OvxDOMDocument* document = xml->createDocument(nullptr, L"orvane_project", nullptr, false);
        ovbase::OvxDOMElement* models = document->createElement(L"primitivemodels");
        document->getDocumentElement()->appendChild(models);
        OvuProjectFile::WriteXmlOptionInfo options;
        options.writePiping = options.writeMember = options.writePlane = options.writeDuct = true;
        ASSERT_TRUE(OvuProjectFile::WritePrimitiveXmlFile(project, document, models, options));
        ovbase::OvxDOMWriter* writer = xml->createDOMWriter();
        writer->setFeature(L"format-pretty-print", true);
        ovbase::OvxLocalFileFormatTarget target(exported.wstring().c_str());
        ASSERT_TRUE(writer->writeNode(&target, *document));
    }
    ASSERT_TRUE(OvuProjectFile::MergeFileFromPrimitiveModelXml(file.wstring(), exported.wstring()));
}

/// Each fitted element of a project file, by model: its kind, the box that it fills (mm) and whether a group holds
/// it.
std::vector<std::string> FittedElements(const platform::SystemPath& file) {
    ovbase::OvmFiles project;
    EXPECT_TRUE(project.ReadProject(file.wstring()));
    std::vector<std::string> found;
    const auto add = [&](int model, const ovbase::OvmPrimitiveElement* element) {
        double box[2][3] = {};
        element->GetOvmPrimitiveElementData().GetRoughMMBox(box);
        char line[200];
        std::snprintf(line, sizeof line, "model %d type %d %s from %.1f %.1f %.1f to %.1f %.1f %.1f", model,
                      element->GetElementType(), element->GetParentPrimitiveGroup() ? "in a group" : "in no group",
                      box[0][0], box[0][1], box[0][2], box[1][0], box[1][1], box[1][2]);
        found.emplace_back(line);
    };
    int model = 0;
    for (const ovbase::OvmPrimitiveModel* primitives : project.GetPrimitiveModelArray()) {
        if (!primitives)
            continue;
        for (const ovbase::OvmPrimitiveElement* element : primitives->GetPrimitiveElementArray())
            if (element)
                add(model, element);
        for (const ovbase::OvmPrimitiveElement* element : primitives->GetPrimitiveElementSteelArray())
            if (element)
                add(model, element);
        ++model;
    }
    return found;
}

TEST(Examples, TheSampleProjectSavedFiveTimesKeepsItsElementsAndItsSize) {
    const platform::SystemPath folder = Scratch("room");
    ASSERT_EQ(RunCommand(std::string(OVBASE_MAKE_PROJECT) + " " + Quoted(folder) + " --points 1000"), 0)
        << Contents(Scratch("errors.txt"));
    const platform::SystemPath file = folder / "Top.qvprojx";
    const std::vector<std::string> made = FittedElements(file);
    // The five pipes, the duct and the three columns, each in its group.
    ASSERT_EQ(made.size(), 9u);
    EXPECT_THAT(made, testing::Each(testing::HasSubstr("in a group")));
    // The first save adds the empty dimensions section that the sample lacks; from then on nothing changes.
    std::string first;
    for (int save = 1; save <= 5; ++save) {
        SCOPED_TRACE("save " + std::to_string(save));
        SaveInPlace(file);
        EXPECT_EQ(FittedElements(file), made);
        const std::string saved = Contents(file);
        if (save == 1)
            first = saved;
        EXPECT_EQ(saved.size(), first.size());
        EXPECT_EQ(saved, first);
    }
}

TEST(Examples, ABadLineIsNamedAndLeavesNoProject) {
    const platform::SystemPath scan = testing_support::WriteFile(Scratch("bad.xyz"), "1 2 3\n4 5 6 7 8 9\n1 2 x\n");
    const platform::SystemPath project = Scratch("bad");
    EXPECT_NE(RunCommand(std::string(OVBASE_MAKE_PROJECT) + " " + Quoted(project) + " --scan " + Quoted(scan)), 0);
    EXPECT_THAT(Contents(Scratch("errors.txt")), testing::HasSubstr("bad.xyz:3:"));
    EXPECT_FALSE(platform::FoundThere(project));
    EXPECT_FALSE(platform::FoundThere(project.string() + ".partial"));
}

TEST(Examples, TheViewerRefusesWhatIsNoProject) {
    const platform::SystemPath notProject = testing_support::WriteFile(Scratch("notes.txt"), "hello");
    EXPECT_NE(RunCommand(std::string(OVBASE_VIEWER) + " " + Quoted(notProject) + " --png " + Quoted(Scratch("x.png"))),
              0);
    EXPECT_THAT(Contents(Scratch("errors.txt")), testing::HasSubstr("no project that can be shown"));
}

// A revision that the viewer cannot show is said so, and nothing else is shown in its place: not the project file,
// which holds no revisions, and not the newest revision for a number that is none.
TEST(Examples, TheViewerShowsNoOtherStateForARevisionItCannotShow) {
    const platform::SystemPath scan = testing_support::WriteFile(Scratch("asked.xyz"), "0 0 0\n1 0 0\n0 1 0\n0 0 1\n");
    const platform::SystemPath project = Scratch("asked");
    ASSERT_EQ(RunCommand(std::string(OVBASE_MAKE_PROJECT) + " " + Quoted(project) + " --scan " + Quoted(scan)), 0)
        << Contents(Scratch("errors.txt"));
    struct Case {
        std::string arguments;
        int status;
        std::string said;
    };
    const std::string file = Quoted(project / "Top.qvprojx");
    for (const Case& c :
         {Case{file + " --revision 1", 1, "is a project file, which has no revision 1; give its folder"},
          Case{Quoted(project) + " --revision 9", 1, "revision 9 of " + project.string()},
          Case{Quoted(project) + " --revision 0", 2, "--revision wants the number of a revision"},
          Case{Quoted(project) + " --revision -3", 2, "--revision wants the number of a revision"}}) {
        SCOPED_TRACE(c.arguments);
        const platform::SystemPath picture = Scratch("asked.png");
        platform::RemoveFile(picture);
        EXPECT_EQ(RunCommand(std::string(OVBASE_VIEWER) + " " + c.arguments + " --png " + Quoted(picture)), c.status);
        EXPECT_THAT(Contents(Scratch("errors.txt")), testing::HasSubstr(c.said));
        EXPECT_FALSE(platform::FoundFile(picture)) << "a picture of another state";
    }
}

// A revision that someone else's open session keeps from the viewer is said so once, and not taken for no project at
// all.
TEST(Examples, TheViewerOfARevisionThatAnotherProcessHoldsSaysOnlyWhy) {
    const platform::SystemPath scan = testing_support::WriteFile(Scratch("held.xyz"), "0 0 0\n1 0 0\n0 1 0\n0 0 1\n");
    const platform::SystemPath project = Scratch("held");
    ASSERT_EQ(RunCommand(std::string(OVBASE_MAKE_PROJECT) + " " + Quoted(project) + " --scan " + Quoted(scan)), 0)
        << Contents(Scratch("errors.txt"));
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        ovbase::OrvaneBaseEnv::SetProjectReadOnlyApplication(false);
        ovbase::OvmFilesManager& registry = ovbase::OvmFilesManager::GetInstance();
        ovbase::OvmFiles* opened = registry.GetFiles(registry.CreateFiles());
        // Revision 2 as revision 1 was; the session stays open for writing on it.
        struct AsItIs : ovbase::OvuSaveProjectControllerBase {
            bool SaveProjectFiles(const std::wstring&, const std::wstring&) override { return true; }
        } unchanged;
        if (opened && opened->ReadProject(project.wstring(), 1) &&
            opened->CreateNewProjectRevision(L"second", unchanged) && write(ready[1], "!", 1) == 1)
            pause();
        _exit(1);
    }
    close(ready[1]);
    char answer = 0;
    ASSERT_EQ(read(ready[0], &answer, 1), 1) << "the other process could not open the project";
    close(ready[0]);
    EXPECT_EQ(RunCommand(std::string(OVBASE_VIEWER) + " " + Quoted(project) + " --revision 1 --png " +
                         Quoted(Scratch("held.png"))),
              1);
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    // The library's message goes to the standard output of a host without dialogs, the viewer's own to its errors.
    EXPECT_THAT(Contents(Scratch("output.txt")),
                testing::HasSubstr("someone else is using revision 2 of this project"));
    const std::string said = Contents(Scratch("errors.txt"));
    EXPECT_THAT(said, testing::HasSubstr("revision 1 of " + project.string() + " cannot be opened"));
    EXPECT_THAT(said, testing::Not(testing::HasSubstr("no project that can be shown")));
}

TEST(Examples, TheViewerWithoutAProjectOrADisplaySaysWhatItNeeds) {
    // With a display it would ask for a project in a dialog, and wait there.
    const std::string noDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ";
    for (const std::string& options : std::vector<std::string>{"", " --png " + Quoted(Scratch("y.png"))}) {
        EXPECT_NE(RunCommand(noDisplay + OVBASE_VIEWER + options), 0) << options;
        EXPECT_THAT(Contents(Scratch("errors.txt")), testing::HasSubstr("a PROJECT folder or file is needed"))
            << options;
    }
}

TEST(Examples, TheViewerOfAProjectWithoutADisplaySaysSoAndPointsToThePicture) {
    const platform::SystemPath scan = testing_support::WriteFile(Scratch("four.xyz"), "0 0 0\n1 0 0\n0 1 0\n0 0 1\n");
    const platform::SystemPath project = Scratch("four");
    ASSERT_EQ(RunCommand(std::string(OVBASE_MAKE_PROJECT) + " " + Quoted(project) + " --scan " + Quoted(scan)), 0)
        << Contents(Scratch("errors.txt"));
    // No display at all, a display that names no server (none listens for display 93571), and Qt's X platform named
    // outright with no display for it, with or without a Wayland one to fall back on.
    for (const char* display : {"-u DISPLAY -u QT_QPA_PLATFORM", "-u QT_QPA_PLATFORM DISPLAY=:93571",
                                "-u DISPLAY QT_QPA_PLATFORM=xcb", "-u DISPLAY 'QT_QPA_PLATFORM=wayland;xcb'"}) {
        const std::string environment = std::string("env -u WAYLAND_DISPLAY ") + display + " ";
        EXPECT_EQ(RunCommand(environment + OVBASE_VIEWER + " " + Quoted(project)), 2) << display;
        const std::string said = Contents(Scratch("errors.txt"));
        EXPECT_THAT(said, testing::HasSubstr("there is no display")) << display;
        EXPECT_THAT(said, testing::HasSubstr("--png FILE draws its picture without one")) << display;
    }
    // A project that cannot be read is said so first.
    EXPECT_EQ(RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + std::string(OVBASE_VIEWER) + " " +
                         Quoted(Scratch("four.xyz"))),
              1);
    EXPECT_THAT(Contents(Scratch("errors.txt")), testing::HasSubstr("no project that can be shown"));
}

} // namespace
