#include "RevisionFixture.h"
#include "ovbase/foundation/OvuIniFile.h"
#include "platform/FileHints.h"
#include "platform/Text.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>

// What saves, opens and deletes that were cut short leave is removed only on proof: a look that fails anywhere keeps
// everything, and so does a project that another process works on without the lock.
namespace ovbase {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::HasSubstr;
using testing_support::Contents;
using Manager = OvuProjectRevisionManagerBase;

std::string Utf8(const std::wstring& path) {
    return platform::ToUtf8(path);
}

/// Revisions 1 to 3, each with a database of its own in store 1 to 3, and the remains of a save 4 that was killed
/// after it had noted store 3, which revision 3 then took: a save that committed while another process had the
/// project open, so that nobody removed the remains.
class RevisionCleanup : public RevisionFixture {
protected:
    void SetUp() override {
        RevisionFixture::SetUp();
        for (const char* marker : {"one", "two", "three"}) {
            WriteSideFiles({{L"Database/model.db", std::string("database ") + marker}});
            controller.marker = marker;
            ASSERT_GT(manager.SaveProjectRevision(L"", controller), 0);
        }
        ASSERT_TRUE(folder.ClearSession());
        Write(RevisionFolder(4) + L"/NewStores.prev", "[NewStores]\ndatabase=3\n");
        Write(RevisionFolder(4) + L"/Top.qvrev", "half copied");
        committedInfo = Contents(InfoFile(3));
        ASSERT_THAT(committedInfo, HasSubstr("Database=3"));
        fs::copy(platform::SystemPath(project).string(), pristine, fs::copy_options::recursive);
    }

    /// The project as the fixture made it.
    void Restore() const {
        fs::remove_all(platform::SystemPath(project).string());
        fs::copy(pristine, platform::SystemPath(project).string(), fs::copy_options::recursive);
    }

    std::wstring InfoFile(int revision) const { return RevisionFolder(revision) + L"/RevInfo.dat"; }
    int StoreOf(int revision) const {
        const std::optional<OvuIniFile> info = OvuIniFile::Read(InfoFile(revision));
        return info ? info->GetInt("ReferenceInfo", "Database").value_or(-1) : -1;
    }
    std::wstring Store(int number) const { return project + L"/Revision/database/" + std::to_wstring(number); }

    /// Opens the revision as a writer of another session would, with the project to itself.
    bool OpenAsWriter(int revision) {
        QuietDataFolder session;
        TestManager host(&session);
        return host.OpenProjectRevision(project, revision);
    }

    /// Revision 3 and its store are as committed.
    void ExpectRevisionThreeWhole() {
        EXPECT_EQ(Contents(InfoFile(3)), committedInfo);
        EXPECT_EQ(Contents(Store(3) + L"/model.db"), "database three");
    }

    /// Once nothing fails, a writer that has the project alone takes the remains of save 4, and only those.
    void ExpectCleanedOnceLooksWork() {
        ASSERT_TRUE(OpenAsWriter(3));
        EXPECT_FALSE(platform::FoundThere(RevisionFolder(4)));
        ExpectRevisionThreeWhole();
        EXPECT_EQ(Contents(project + L"/Database/model.db"), "database three");
        EXPECT_EQ(Listed(), (std::map<int, int>{{1, 0}, {2, 1}, {3, 2}}));
    }

    /// Gives the folder the mode and drops root's permission override; gives what undoes both.
    static std::function<void()> Unreadable(const std::wstring& path, mode_t mode) {
        const std::string system = platform::SystemPath(path).string();
        EXPECT_EQ(chmod(system.c_str(), mode), 0);
        auto asAnyUser = std::make_shared<testing_support::WithoutPermissionOverride>();
        return [system, asAnyUser]() mutable {
            asAnyUser.reset();
            chmod(system.c_str(), 0755);
        };
    }

    std::string committedInfo;
    const fs::path pristine = testing_support::Scratch("pristine").string();
};

TEST_F(RevisionCleanup, KeepsEverythingWhenARevisionCannotBeLookedAt) {
    const std::string info = Utf8(InfoFile(3));
    const struct {
        const char* name;
        std::function<std::function<void()>()> fail; ///< Makes the look fail; gives what undoes it.
        std::string path;
        std::string reason;
        bool opens; ///< False when it cannot be told whether a save was cut short: nothing is then copied in.
    } cases[] = {
        {"an information file whose look fails",
         [&] {
             auto failing = std::make_shared<testing_support::FailingLooks>("project/3/RevInfo.dat", EIO);
             return [failing]() mutable { failing.reset(); };
         },
         info, "Input/output error", false},
        {"a note of new stores whose look fails",
         [&] {
             auto failing = std::make_shared<testing_support::FailingLooks>("project/4/NewStores.prev", EIO);
             return [failing]() mutable { failing.reset(); };
         },
         Utf8(RevisionFolder(4) + L"/NewStores.prev"), "Input/output error", true},
        {"a revision folder of mode 000", [&] { return Unreadable(RevisionFolder(3), 0); }, info, "Permission denied",
         false},
        {"a revision folder of mode 600", [&] { return Unreadable(RevisionFolder(3), 0600); }, info,
         "Permission denied", false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Restore();
        {
            const testing_support::LogCapture log;
            std::function<void()> undo = test.fail();
            const bool opened = OpenAsWriter(2);
            undo();
            EXPECT_EQ(opened, test.opens);
            EXPECT_EQ(Contents(project + L"/Database/model.db"), test.opens ? "database two" : "database three");
            EXPECT_TRUE(platform::FoundThere(RevisionFolder(4) + L"/NewStores.prev"));
            ExpectRevisionThreeWhole();
            EXPECT_TRUE(log.Contains("cannot look at " + test.path + ": " + test.reason));
        }
        ExpectCleanedOnceLooksWork();
    }
}

TEST_F(RevisionCleanup, KeepsTheStoresThatADamagedInformationFileMayName) {
    // Revision 3's file has lost its store numbers: store 3, which it named, may not be taken for save 4's.
    Write(InfoFile(3), "[Information]\nParentRevision=2\n");
    const testing_support::LogCapture log;
    EXPECT_TRUE(OpenAsWriter(2));
    EXPECT_EQ(Contents(Store(3) + L"/model.db"), "database three");
    EXPECT_TRUE(platform::FoundThere(RevisionFolder(4) + L"/NewStores.prev"));
    EXPECT_TRUE(log.Contains(Utf8(InfoFile(3)) + " has no [ReferenceInfo] section"));
}

TEST_F(RevisionCleanup, NoSingleFailedLookDuringAnOpenLosesACommittedRevisionOrStore) {
    bool reached = true;
    for (int look = 1; reached; ++look) {
        SCOPED_TRACE(testing::Message() << "failed look " << look);
        Restore();
        {
            const FailingNthLook failing("/Revision/", look);
            OpenAsWriter(2);
            reached = failing.Reached();
        }
        ExpectRevisionThreeWhole();
        for (int revision = 1; revision <= 3; ++revision)
            EXPECT_TRUE(platform::FoundFile(InfoFile(revision))) << revision;
        if (HasFailure())
            return;
    }
}

TEST_F(RevisionCleanup, NoSingleFailedLookEmptiesAnInformationFileThatIsRewritten) {
    // Without its versions, the first listing writes them into the file.
    const auto withoutVersions = [&] {
        OvuIniFile info(committedInfo);
        info.RemoveSection("XmlInfo");
        Write(InfoFile(3), info.Text());
    };
    const std::pair<const char*, std::function<void()>> rewrites[]{
        {"listing", [&] { Listed(); }},
        {"comment", [&] { manager.ChangeProjectRevisionComment(project, 3, L"renamed"); }},
    };
    for (const auto& [name, rewrite] : rewrites) {
        bool reached = true;
        for (int look = 1; reached; ++look) {
            SCOPED_TRACE(testing::Message() << name << ", failed look " << look);
            withoutVersions();
            {
                const FailingNthLook failing("project/3/RevInfo.dat", look);
                rewrite();
                reached = failing.Reached();
            }
            const std::optional<OvuIniFile> info = OvuIniFile::Read(InfoFile(3));
            ASSERT_TRUE(info);
            EXPECT_EQ(info->GetInt("Information", "ParentRevision"), 2);
            EXPECT_TRUE(info->GetInt("Information", "SaveDate_Year"));
            EXPECT_EQ(info->GetInt("ReferenceInfo", "Database"), 3);
            if (HasFailure())
                return;
        }
    }
}

TEST_F(RevisionCleanup, ProjectMovedUnderAPathNearTheLimitKeepsItsNewestRevision) {
    // Revisions up to 10, so that "10/RevInfo.dat" is one byte longer than the files of revisions below it.
    for (int revision = 4; revision <= 10; ++revision) {
        ASSERT_TRUE(platform::RemoveTree(RevisionFolder(revision)));
        ASSERT_TRUE(folder.ChangeSession(project));
        WriteSideFiles({{L"Database/model.db", "database " + std::to_string(revision)}});
        ASSERT_EQ(manager.SaveProjectRevision(L"", controller), revision);
        ASSERT_TRUE(folder.ClearSession());
    }
    // The session holds the revision that is opened below, so that nothing needs copying at the far path.
    ASSERT_TRUE(OpenAsWriter(9));
    Write(RevisionFolder(11) + L"/NewStores.prev", "[NewStores]\ndatabase=11\n");
    const std::string tenth = Contents(InfoFile(10));

    // A path of PATH_MAX bytes, with its terminating zero one over the limit, names "10/RevInfo.dat".
    const std::string tail = "/Revision/project/10/RevInfo.dat";
    std::string moved = testing_support::Scratch().string();
    while (moved.size() + tail.size() < PATH_MAX) {
        const std::size_t room = PATH_MAX - tail.size() - moved.size() - 1;
        moved += '/' + std::string(std::min<std::size_t>(room, 200), 'd');
    }
    ASSERT_EQ(moved.size() + tail.size(), static_cast<std::size_t>(PATH_MAX));
    fs::create_directories(fs::path(moved).parent_path());
    fs::rename(platform::SystemPath(project).string(), moved);
    const std::wstring far = platform::ToWide(moved);
    {
        const testing_support::LogCapture log;
        QuietDataFolder session;
        TestManager host(&session);
        EXPECT_TRUE(host.OpenProjectRevision(far, 9));
        EXPECT_TRUE(platform::FoundFolder(far + L"/Revision/project/10"));
        EXPECT_TRUE(platform::FoundFolder(far + L"/Revision/project/11"));
        EXPECT_TRUE(log.Contains("File name too long"));
    }
    fs::rename(moved, platform::SystemPath(project).string());
    EXPECT_EQ(Contents(InfoFile(10)), tenth);
    ASSERT_TRUE(OpenAsWriter(10));
    EXPECT_EQ(Contents(project + L"/Database/model.db"), "database 10");
}

/// The save stops once its database store holds its file, and goes on when told to.
std::string g_storedFile;
int g_stoppedPipe = -1;
int g_goOnPipe = -1;

bool StopOnceStored() {
    if (g_stoppedPipe >= 0 && access(g_storedFile.c_str(), F_OK) == 0) {
        char byte = '!';
        if (write(std::exchange(g_stoppedPipe, -1), &byte, 1) != 1 || read(g_goOnPipe, &byte, 1) != 1)
            _exit(1);
    }
    return true;
}

TEST_F(RevisionCleanup, WriterKeepsTheSaveThatAHostWithoutTheLockCommitsMeanwhile) {
    ASSERT_TRUE(platform::RemoveTree(RevisionFolder(4)));
    int stopped[2];
    int goOn[2];
    int result[2];
    ASSERT_EQ(pipe(stopped), 0);
    ASSERT_EQ(pipe(goOn), 0);
    ASSERT_EQ(pipe(result), 0);
    const pid_t saver = StartSaver<UnlockedDataFolder>(project, 3, [&](TestManager& host) {
        TestController writer;
        writer.marker = "four";
        Write(project + L"/Database/model.db", "database four");
        g_storedFile = platform::SystemPath(Store(4) + L"/model.db").string();
        g_stoppedPipe = stopped[1];
        g_goOnPipe = goOn[0];
        platform::SetFileChangeHook(StopOnceStored);
        const int saved = host.SaveProjectRevision(L"", writer);
        return write(result[1], &saved, sizeof saved) == sizeof saved ? 0 : 1;
    });
    close(stopped[1]);
    close(goOn[0]);
    close(result[1]);
    char byte = 0;
    ASSERT_EQ(read(stopped[0], &byte, 1), 1) << "the save did not reach its store";

    // A writer opens meanwhile, as a user would; whether it may copy a revision in does not matter here.
    {
        QuietDataFolder session;
        TestManager host(&session);
        host.OpenProjectRevision(project, 3);
    }
    ASSERT_EQ(write(goOn[1], "!", 1), 1);
    int saved = 0;
    const bool answered = read(result[0], &saved, sizeof saved) == sizeof saved;
    int status = 0;
    waitpid(saver, &status, 0);
    for (const int end : {stopped[0], goOn[1], result[0]})
        close(end);
    ASSERT_TRUE(answered);
    ASSERT_EQ(saved, 4);

    EXPECT_EQ(Listed(), (std::map<int, int>{{1, 0}, {2, 1}, {3, 2}, {4, 3}}));
    ASSERT_TRUE(OpenAsWriter(4));
    EXPECT_EQ(Contents(project + L"/Database/model.db"), "database four");
    EXPECT_THAT(Contents(xmlFile), HasSubstr("<marker>four</marker>"));
}

TEST_F(RevisionCleanup, SaveTakesNoFolderForNewThatCouldNotBeLookedAt) {
    ASSERT_TRUE(platform::RemoveTree(RevisionFolder(4)));
    ASSERT_TRUE(folder.ChangeSession(project));
    controller.succeeds = false;
    {
        // The listing misses revision 3, and so does the look that would find its number taken.
        const testing_support::FailingLooks failing("Revision/project/3", EIO, 2);
        EXPECT_EQ(manager.SaveProjectRevision(L"", controller), -1);
    }
    ExpectRevisionThreeWhole();
    EXPECT_EQ(Listed(), (std::map<int, int>{{1, 0}, {2, 1}, {3, 2}}));
}

TEST_F(RevisionCleanup, FailedSaveKeepsTheProjectFilesThatItCouldNotPutBack) {
    ASSERT_TRUE(platform::RemoveTree(RevisionFolder(4)));
    ASSERT_TRUE(folder.ChangeSession(project));
    // The host's work since revision 3, which it then fails to save.
    const std::string edited =
        "<orvane_project><env><project_revision>3</project_revision></env><marker>edited</marker></orvane_project>";
    Write(xmlFile, edited);
    controller.marker = "broken";
    controller.succeeds = false;
    {
        const testing_support::FailingLooks failing("Top.qvprojx.prev", EIO, 1);
        EXPECT_EQ(manager.SaveProjectRevision(L"", controller), -1);
    }
    ASSERT_TRUE(folder.ClearSession());
    // The next writer puts back what the session held before the save.
    ASSERT_TRUE(OpenAsWriter(3));
    EXPECT_EQ(Contents(xmlFile), edited);
    EXPECT_EQ(Listed().size(), 3U);
}

TEST_F(RevisionCleanup, CategoryFilesThatCannotAllBeListedAreNeitherStoredNorReplacedInPart) {
    ASSERT_TRUE(platform::RemoveTree(RevisionFolder(4)));
    ASSERT_TRUE(folder.ChangeSession(project));
    WriteSideFiles({{L"Database/model.db", "database four"}, {L"Database/notes.db", "notes four"}});
    {
        // A revision without the notes would be reported saved.
        const testing_support::FailingLooks failing("Database/notes.db", EIO);
        EXPECT_EQ(manager.SaveProjectRevision(L"", controller), -1);
    }
    EXPECT_EQ(Listed().size(), 3U);
    const int saved = manager.SaveProjectRevision(L"", controller);
    ASSERT_GT(saved, 3);
    EXPECT_EQ(Contents(Store(StoreOf(saved)) + L"/notes.db"), "notes four");
    ASSERT_TRUE(folder.ClearSession());

    // A file of the session that the open cannot see to clear would be read as part of the revision.
    const std::wstring stale = Write(project + L"/Database/stale.db", "stale");
    bool opened = false;
    {
        const testing_support::FailingLooks failing("Database/stale.db", EIO);
        opened = OpenAsWriter(2);
    }
    EXPECT_FALSE(opened && platform::FoundThere(stale));
}

TEST_F(RevisionCleanup, DeleteOfARevisionThatCannotBeLookedAtFailsAndKeepsIt) {
    Manager::DeleteResults results;
    {
        const testing_support::FailingLooks failing("project/2", EIO);
        EXPECT_FALSE(manager.DeleteProjectRevision(project, {2}, results));
    }
    EXPECT_THAT(results, ElementsAre(std::pair(2, Manager::DeleteResult_Failed)));
    EXPECT_EQ(Listed(), (std::map<int, int>{{1, 0}, {2, 1}, {3, 2}}));
}

TEST_F(RevisionCleanup, DeleteKeepsARevisionWhoseChildCannotBeReadToBeReparented) {
    // Revision 3 names 2 as its parent; while its file cannot be read it could not be given 1, and would name a
    // revision that is gone.
    Manager::DeleteResults results;
    for (const char* fragment : {"project/3/RevInfo.dat", "Revision/project"}) {
        SCOPED_TRACE(fragment);
        const testing_support::FailingLooks failing(fragment, EIO);
        EXPECT_FALSE(manager.DeleteProjectRevision(project, {2}, results));
        EXPECT_THAT(results, ElementsAre(std::pair(2, Manager::DeleteResult_Failed)));
    }
    EXPECT_EQ(Listed(), (std::map<int, int>{{1, 0}, {2, 1}, {3, 2}}));
    EXPECT_TRUE(manager.DeleteProjectRevision(project, {2}, results));
    EXPECT_EQ(Listed(), (std::map<int, int>{{1, 0}, {3, 1}}));
}

TEST_F(RevisionCleanup, SaysWhyARevisionCannotBeReadOrSaved) {
    ASSERT_TRUE(platform::RemoveTree(RevisionFolder(4)));
    const auto text = [](const wchar_t* key) {
        return std::wstring(OrvaneBaseEnv::LoadStringFromOVBasePool(L"Revision", key));
    };
    {
        // An information file that cannot be read makes the list fail, rather than leave the revision out or list it
        // without its parent, and the open neither calls it missing nor blames anybody else.
        const testing_support::LogCapture log;
        ASSERT_EQ(chmod(platform::SystemPath(InfoFile(2)).c_str(), 0), 0);
        const testing_support::WithoutPermissionOverride asAnyUser;
        std::vector<OvuProjectRevision> revisions;
        EXPECT_FALSE(Manager::GetProjectRevisionList(project, revisions));
        EXPECT_THAT(revisions, testing::IsEmpty());
        EXPECT_TRUE(log.Contains("cannot look at " + Utf8(InfoFile(2)) + ": Permission denied"));
        EXPECT_FALSE(manager.OpenProjectRevision(project, 2));
        EXPECT_THAT(manager.messages, ElementsAre(text(L"CannotReadRevision")));
        EXPECT_TRUE(log.Contains("cannot read " + Utf8(InfoFile(2)) + ": Permission denied"));
    }
    ASSERT_EQ(chmod(platform::SystemPath(InfoFile(2)).c_str(), 0644), 0);
    {
        // A folder that cannot be written is no missing file.
        const testing_support::LogCapture log;
        ASSERT_TRUE(folder.ChangeSession(project));
        const std::string revisions = platform::SystemPath(project + L"/Revision/project").string();
        ASSERT_EQ(chmod(revisions.c_str(), 0555), 0);
        const testing_support::WithoutPermissionOverride asAnyUser;
        EXPECT_EQ(manager.SaveProjectRevision(L"", controller), -1);
        chmod(revisions.c_str(), 0755);
        EXPECT_TRUE(log.Contains("cannot create " + Utf8(RevisionFolder(4)) + ": Permission denied"));
    }
    {
        // A store that cannot be looked at is no missing store.
        const testing_support::LogCapture log;
        const testing_support::FailingLooks failing("database/2", EIO);
        manager.messages.clear();
        EXPECT_FALSE(manager.OpenProjectRevision(project, 2));
        EXPECT_THAT(manager.messages, ElementsAre(text(L"CannotReadRevision")));
        EXPECT_TRUE(log.Contains("cannot look at the store " + Utf8(Store(2)) + " of revision 2: Input/output error"));
        EXPECT_FALSE(log.Contains("is missing"));
    }
    {
        // A session without the lock cannot have a revision copied in, and nobody else is to blame for it.
        const testing_support::LogCapture log;
        UnlockedDataFolder unlocked;
        TestManager host(&unlocked);
        EXPECT_FALSE(host.OpenProjectRevision(project, 2));
        EXPECT_TRUE(log.Contains("the session holds no lock on the project, so it cannot be copied in"));
        EXPECT_FALSE(log.Contains("another process"));
    }
}

} // namespace
} // namespace ovbase
