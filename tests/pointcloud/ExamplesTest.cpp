#include "platform/File.h"
#include "platform/Image.h"
#include "support/basic/OffscreenGl.h"
#include "support/basic/Sandbox.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <string>
#include <vector>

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

TEST(Examples, ARealScanGoesThroughBothHostsToAPicture) {
    REQUIRE_TEST_DATA(scan, "scans/room.xyz");
    const platform::SystemPath project = Scratch("room");
    ASSERT_EQ(
        RunCommand(std::string(OVBASE_MAKE_PROJECT) + " " + Quoted(project) + " --scan " + Quoted(scan) + " --unit m"),
        0)
        << Contents(Scratch("errors.txt"));
    EXPECT_TRUE(platform::IsFolder(project.string() + "/Revision/project/1"));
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
    }
}

TEST(Examples, ABadLineIsNamedAndLeavesNoProject) {
    const platform::SystemPath scan = testing_support::WriteFile(Scratch("bad.xyz"), "1 2 3\n4 5 6 7 8 9\n1 2 x\n");
    const platform::SystemPath project = Scratch("bad");
    EXPECT_NE(RunCommand(std::string(OVBASE_MAKE_PROJECT) + " " + Quoted(project) + " --scan " + Quoted(scan)), 0);
    EXPECT_THAT(Contents(Scratch("errors.txt")), testing::HasSubstr("bad.xyz:3:"));
    EXPECT_FALSE(platform::Exists(project));
    EXPECT_FALSE(platform::Exists(project.string() + ".partial"));
}

TEST(Examples, TheViewerRefusesWhatIsNoProject) {
    const platform::SystemPath notProject = testing_support::WriteFile(Scratch("notes.txt"), "hello");
    EXPECT_NE(RunCommand(std::string(OVBASE_VIEWER) + " " + Quoted(notProject) + " --png " + Quoted(Scratch("x.png"))),
              0);
    EXPECT_THAT(Contents(Scratch("errors.txt")), testing::HasSubstr("no project that can be shown"));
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

} // namespace
