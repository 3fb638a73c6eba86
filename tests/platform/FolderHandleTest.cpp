#include "platform/FolderHandle.h"
#include "support/basic/Sandbox.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {
namespace {

using namespace testing_support;

std::size_t FilesBelow(const SystemPath& folder) {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.string()))
        count += !entry.is_directory();
    return count;
}

// An opened folder swapped for a link to one outside: the work goes on in the folder that was opened, wherever it
// stands now, and nothing reaches the outside. Opening the name again finds the link, which is neither followed nor
// absent.
TEST(FolderHandle, TheOpenedFolderIsWorkedInWhateverTakesItsName) {
    const SystemPath outside = WriteFile(Scratch("outside/record"), "outside");
    ASSERT_TRUE(MakeFolders(Scratch("share/project")));
    const FolderOpening share = OpenFolder(Scratch("share"));
    ASSERT_TRUE(share.folder);
    const FolderOpening project = OpenFolderIn(share.folder, "project");
    ASSERT_TRUE(project.folder);
    EXPECT_EQ(project.folder.Path(), Scratch("share/project"));

    ASSERT_TRUE(Rename(Scratch("share/project"), Scratch("share/aside")));
    std::filesystem::create_symlink(outside.Folder().string(), Scratch("share/project").string());
    ASSERT_TRUE(MakeFolderIn(project.folder, "type"));
    const FolderOpening type = OpenFolderIn(project.folder, "type");
    ASSERT_TRUE(type.folder);
    EXPECT_TRUE(ReplaceFileIn(type.folder, "record", "inside", project.folder));
    EXPECT_EQ(Contents(Scratch("share/aside/type/record")), "inside");
    EXPECT_EQ(ReadFileIn(type.folder, "record", 100).bytes, "inside");
    const Listing listing = ListFolderIn(type.folder);
    ASSERT_TRUE(listing.Whole());
    ASSERT_EQ(listing.entries.size(), 1u);
    EXPECT_EQ(listing.entries[0].name, L"record");
    EXPECT_EQ(listing.entries[0].info.size, 6u);
    EXPECT_TRUE(LookIn(project.folder, "type").There());
    EXPECT_EQ(FilesBelow(outside.Folder()), 1u);
    EXPECT_EQ(Contents(outside), "outside");

    // What stands at a name that does not open as a folder. The system answers ENOTDIR for a link, a dangling one and
    // a file alike; only the first of these is absent.
    std::filesystem::create_symlink(Scratch("nowhere").string(), Scratch("share/dangling").string());
    WriteFile(Scratch("share/file"), "");
    struct Case {
        const char* name;
        Presence presence;
        FileKind kind;
    };
    for (const Case& row :
         {Case{"missing", Presence::Absent, FileKind::Other}, Case{"project", Presence::There, FileKind::Link},
          Case{"dangling", Presence::There, FileKind::Link}, Case{"file", Presence::There, FileKind::Regular}}) {
        SCOPED_TRACE(row.name);
        const FolderOpening opening = OpenFolderIn(share.folder, row.name);
        EXPECT_FALSE(opening.folder);
        EXPECT_EQ(opening.look.presence, row.presence);
        if (row.presence == Presence::There) {
            EXPECT_EQ(opening.look.info.kind, row.kind);
        }
    }
    EXPECT_FALSE(MakeFolderIn(share.folder, "project"));
    EXPECT_TRUE(OpenFolder(Scratch("share/project")).folder); // A path given by the user may lead through a link.
    EXPECT_FALSE(OpenFolder(Scratch("share/project"), Links::Refuse).folder);
}

// Below an opened folder a link is never followed, a name never leads out, a failed write leaves the old file whole
// and nothing behind, and a look that fails is no absence.
TEST(FolderHandle, NothingBelowTheFolderLeadsOutOrIsLostOnFailure) {
    const SystemPath outside = WriteFile(Scratch("outside/secret"), "keep");
    const SystemPath old = WriteFile(Scratch("folder/old"), "old");
    std::filesystem::create_symlink(outside.string(), Scratch("folder/link").string());
    const FolderOpening folder = OpenFolder(Scratch("folder"));
    ASSERT_TRUE(folder.folder);

    EXPECT_EQ(ReadFileIn(folder.folder, "link", 100).error, ELOOP);
    for (const char* name : {"../outside/secret", "..", ".", ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ReadFileIn(folder.folder, name, 100).error, EINVAL);
        EXPECT_FALSE(ReplaceFileIn(folder.folder, name, "mine", folder.folder));
        EXPECT_FALSE(OpenFolderIn(folder.folder, name).folder);
    }
    EXPECT_EQ(ReadFileIn(folder.folder, "old", 2).error, EFBIG);
    EXPECT_TRUE(ReadFileIn(folder.folder, "none", 100).Absent());
    EXPECT_TRUE(ReplaceFileIn(folder.folder, "link", "mine", folder.folder));
    EXPECT_EQ(LookIn(folder.folder, "link").info.kind, FileKind::Regular);
    EXPECT_EQ(Contents(outside), "keep");

    static int remaining;
    for (int failAt = 0;; ++failAt) {
        remaining = failAt;
        SetFileChangeHook([] { return remaining-- != 0; });
        const bool replaced = ReplaceFileIn(folder.folder, "old", "new", folder.folder);
        SetFileChangeHook(nullptr);
        EXPECT_EQ(Contents(old), replaced ? "new" : "old");
        EXPECT_EQ(ListFolderIn(folder.folder).entries.size(), 2u) << "failing at change " << failAt;
        if (replaced)
            break;
        ASSERT_LT(failAt, 10);
    }
    ASSERT_EQ(chmod(old.c_str(), 0444), 0);
    EXPECT_FALSE(ReplaceFileIn(folder.folder, "old", "newer", folder.folder));
    EXPECT_EQ(Contents(old), "new");

    const FailingLooks failing("folder/old", EIO);
    const Reading reading = ReadFileIn(folder.folder, "old", 100);
    EXPECT_EQ(reading.error, EIO);
    EXPECT_FALSE(reading.Absent());
    EXPECT_TRUE(LookIn(folder.folder, "old").Unknown());
    const Listing listing = ListFolderIn(folder.folder);
    EXPECT_EQ(listing.error, EIO);
    EXPECT_FALSE(listing.FolderAbsent());
}

} // namespace
} // namespace platform
