/*
 * Checks who may open a project at the same time, what a refused caller is told, and which lock
 * files stay in the folder. Holder supplies a competing process that can be killed, while
 * CanLock() and further Locker objects compete from within the test's own process. A read or write
 * hold is shared with readers, and an exclusive guard on top of it keeps everyone else out. The
 * last one to leave in good order removes both lock files, so the folder's listing shows whether a
 * hold was given back.
 */
#include "DataFolderFixture.h"
#include "Holder.h"
#include "platform/FileHints.h"
#include "platform/Identity.h"
#include "platform/Text.h"
#include "support/LogCapture.h"

#include <fmt/format.h>
#include <gmock/gmock.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

namespace ovbase {
namespace {

using testing::ElementsAre;
using testing_support::Contents;
using Locker = OvuDataFolder::ProjectLocker;
using Exclusive = Locker::ExclusiveLockProject;
using LockMode = OvuDataFolder::LockMode;

class ProjectLock : public DataFolderFixture {
protected:
    ProjectLock() { platform::MakeFolders(project); }

    // Only a probe: the temporary locker gives the lock back at the end of the statement.
    bool CanLock(LockMode mode) { return Locker(&folder).LockProject(project, mode); }

    const std::wstring lockFile = project + L"/Top.qvproj~";
};

TEST_F(ProjectLock, WhatASecondProcessMeetsAndAKilledHolderLeaves) {
    // A reader admits both readers and a writer, a writer admits only readers, and an exclusive
    // holder of either kind admits nobody.
    const struct {
        LockMode held;
        bool exclusive, canRead, canWrite;
    } cases[] = {{LockMode::Read, false, true, true},
                 {LockMode::Write, false, true, false},
                 {LockMode::Read, true, false, false},
                 {LockMode::Write, true, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        {
            const Holder holder(project, c.held, c.exclusive);
            EXPECT_EQ(CanLock(LockMode::Read), c.canRead);
            EXPECT_EQ(CanLock(LockMode::Write), c.canWrite);
        }
        // The killed process cleaned nothing up, so its files remain, but its locks ended with it.
        // The next writer gets in and removes the files when it leaves.
        EXPECT_THAT(Names(project), ElementsAre(L"Top.qvproj$", L"Top.qvproj~"));
        EXPECT_TRUE(CanLock(LockMode::Write));
        EXPECT_THAT(Names(project), ElementsAre());
    }
}

TEST_F(ProjectLock, ThirdWriterIsStillRefusedAfterAReaderLeavesAndLearnsWhoHoldsIt) {
    const Holder writer(project, LockMode::Write);
    const std::string computer = platform::ComputerName().value_or("Unknown");
    const std::string user = platform::UserName().value_or("Unknown");
    // This reader comes and goes while the writer stays. Its leaving must not remove the files or
    // the signature on which the next refusal rests.
    EXPECT_TRUE(CanLock(LockMode::Read));
    EXPECT_FALSE(CanLock(LockMode::Write));
    EXPECT_EQ(Contents(lockFile),
              fmt::format("[LockInfo]\nComputerName={}\nPID={}\nUserName={}\n", computer, writer.Id(), user));

    const std::wstring holder =
        platform::ToWide(fmt::format("{} (computer {}, process {})", user, computer, writer.Id()));
    Locker locker(&folder);
    locker.SetShowErrorMessage(false);
    std::wstring name;
    // Expects both to fail: the lock is refused, and a locker without a hold learns no name
    // either.
    EXPECT_FALSE(locker.LockProject(project, LockMode::Write) || locker.GetLockUserName(name));
    EXPECT_TRUE(locker.LockProject(project, LockMode::Read) && locker.GetLockUserName(name));
    EXPECT_EQ(name, holder);
    // A single message, from the refused CanLock() above; the locker that was told to show none
    // added nothing.
    EXPECT_THAT(folder.messages, ElementsAre(L"The project cannot be opened because it is in use by " + holder + L'.'));
}

// Another user's program writes the lock file: one past its cap names nobody, and says why in the log.
TEST_F(ProjectLock, ALockFileIsReadAtItsCapAndNotPastIt) {
    const Holder writer(project, LockMode::Write);
    const std::string signature = Contents(lockFile);
    constexpr std::size_t kCap = 64 << 10;
    for (const std::size_t bytes : {kCap, kCap + 1}) {
        SCOPED_TRACE(bytes);
        {
            // In place, as the holder's lock is on this very file.
            std::ofstream file(platform::SystemPath(lockFile).c_str(), std::ios::binary | std::ios::trunc);
            // Line feeds bring the file to exactly 65536 bytes, then to one more, without changing
            // the entries.
            file << signature << std::string(bytes - signature.size(), '\n');
        }
        ASSERT_EQ(Contents(lockFile).size(), bytes);
        const testing_support::LogCapture log;
        Locker locker(&folder);
        locker.SetShowErrorMessage(false);
        std::wstring name;
        // The size costs only the holder's name: a reader is let in either way.
        ASSERT_TRUE(locker.LockProject(project, LockMode::Read));
        EXPECT_EQ(locker.GetLockUserName(name), bytes == kCap);
        EXPECT_EQ(log.Contains("larger than"), bytes > kCap);
    }
}

TEST_F(ProjectLock, FailedExclusiveGuardKeepsTheSharedHold) {
    Locker locker(&folder);
    Exclusive guard;
    guard.SetProjectLocker(&locker);
    // There is no hold yet that the guard could make exclusive.
    EXPECT_FALSE(guard.LockProject());
    {
        const Holder reader(project, LockMode::Read);
        ASSERT_TRUE(locker.LockProject(project, LockMode::Write));
        // The other process reads the project, which rules out exclusive use, but the write hold
        // taken just before has to survive the failure.
        EXPECT_FALSE(guard.LockProject());
    }
    Locker other(&folder);
    ASSERT_TRUE(other.LockProject(project, LockMode::Read));
    Exclusive othersGuard;
    othersGuard.SetProjectLocker(&other);
    // Fails because `locker` still has its hold, which shows that its own failed guard did not
    // drop it.
    EXPECT_FALSE(othersGuard.LockProject());
    EXPECT_TRUE(locker.LockProject(project, LockMode::None));
    // One of two holders has left, so the file must stay for the other. Only now is `other` alone,
    // and its guard succeeds.
    EXPECT_TRUE(platform::FoundThere(lockFile));
    EXPECT_TRUE(othersGuard.LockProject());
}

TEST_F(ProjectLock, OnlyTheOutermostGuardGivesTheProjectBack) {
    QuietDataFolder session;
    ASSERT_TRUE(session.ChangeSession(project));
    {
        Exclusive outer;
        outer.SetProjectLocker(&session);
        // Locking twice with the same guard succeeds and changes nothing.
        EXPECT_TRUE(outer.LockProject() && outer.LockProject());
        {
            Exclusive inner;
            inner.SetProjectLocker(&session);
            EXPECT_TRUE(inner.LockProject());
        }
        // The inner guard is gone, yet even a reader is still refused, as the outer one keeps the
        // project exclusive.
        EXPECT_FALSE(CanLock(LockMode::Read));
    }
    // Back to the session's own write hold, which admits readers but no second writer.
    EXPECT_TRUE(CanLock(LockMode::Read));
    EXPECT_FALSE(CanLock(LockMode::Write));
}

TEST_F(ProjectLock, ComingAndGoingNeverAdmitsTwoWritersNorRefusesAReader) {
    std::atomic<int> writers = 0;
    // Each thread has its own folder object and locker, so the threads meet only in the lock files
    // and the counter.
    const auto visit = [&](LockMode mode) {
        QuietDataFolder owner;
        Locker locker(&owner);
        locker.SetShowErrorMessage(false);
        for (int round = 0; round < (mode == LockMode::Read ? 400 : 60); ++round) {
            const bool locked = locker.LockProject(project, mode);
            // A writer may find another one there and be refused; a reader has no reason to be,
            // since no visitor asks for exclusive use.
            EXPECT_TRUE(locked || mode == LockMode::Write);
            if (locked && mode == LockMode::Write) {
                // The counter is raised only while the write lock is held, so any value above 1
                // means two writers at once.
                EXPECT_EQ(++writers, 1);
                std::this_thread::yield();
                --writers;
            }
            locker.ReleaseLock();
        }
    };
    {
        // The threads are joined at the end of this block, before the folder is listed.
        std::vector<std::jthread> visitors;
        for (const LockMode mode : {LockMode::Write, LockMode::Write, LockMode::Write, LockMode::Read, LockMode::Read})
            visitors.emplace_back(visit, mode);
    }
    EXPECT_THAT(Names(project), ElementsAre());
}

TEST_F(ProjectLock, RefusalSaysWhyInTheLog) {
    const testing_support::LogCapture log;
    {
        const Holder writer(project, LockMode::Write);
        EXPECT_FALSE(CanLock(LockMode::Write));
        EXPECT_TRUE(log.Contains("cannot lock " + platform::ToUtf8(project) +
                                 " for writing: another process holds the project for writing"));
    }
    // A folder that cannot take the share-lock file, as one that cannot be written: a reader is refused too.
    ASSERT_TRUE(platform::RemoveFile(project + L"/Top.qvproj$") && platform::MakeFolders(project + L"/Top.qvproj$"));
    // A folder now stands where the share-lock file belongs, so opening it fails for a reader as
    // well.
    EXPECT_FALSE(CanLock(LockMode::Read));
    EXPECT_TRUE(log.Contains("cannot lock " + platform::ToUtf8(project) + " for reading: cannot open " +
                             platform::ToUtf8(project + L"/Top.qvproj$")));

    // A folder that may not be written, as on a read-only mount: the reason is why the lock file could not be made,
    // not that there was none to open for reading.
    const std::wstring readOnly = elsewhere + L"/read-only";
    ASSERT_TRUE(platform::MakeFolders(readOnly));
    ASSERT_EQ(chmod(platform::SystemPath(readOnly).c_str(), 0555), 0);
    {
        // A privileged process would pass over the mode 0555 and get its lock, and the refusal
        // would not be tested.
        const testing_support::WithoutPermissionOverride asAnyUser;
        EXPECT_FALSE(Locker(&folder).LockProject(readOnly, LockMode::Write));
    }
    chmod(platform::SystemPath(readOnly).c_str(), 0755);
    EXPECT_TRUE(log.Contains("cannot lock " + platform::ToUtf8(readOnly) + " for writing: cannot open " +
                             platform::ToUtf8(readOnly + L"/Top.qvproj$") + ": Permission denied"));
    EXPECT_FALSE(log.Contains("No such file or directory"));
}

// The link stands at the lock file's own path, so a writer that followed it would replace the
// target's content with its signature. The lock is refused instead, and the message names no
// holder.
TEST_F(ProjectLock, LockFileThatIsALinkIsNotWrittenThrough) {
    const platform::SystemPath victim = Write(elsewhere + L"/victim", "precious");
    std::filesystem::create_symlink(victim.string(), platform::SystemPath(lockFile).string());
    EXPECT_FALSE(CanLock(LockMode::Write));
    EXPECT_EQ(Contents(victim), "precious");
    EXPECT_THAT(folder.messages,
                ElementsAre(OrvaneBaseEnv::LoadStringFromOVBasePool(L"DataFolder", L"CannotLockProjectUserUnknown")));
}

} // namespace
} // namespace ovbase
