#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/FileHints.h"
#include "platform/FileLock.h"
#include "platform/Parallel.h"
#include "platform/Process.h"
#include "platform/Timer.h"
#include "platform/UserFolders.h"
#include "support/basic/Sandbox.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <stdexcept>

namespace platform {
namespace {

using namespace testing_support;

TEST(File, ReplacingIsAllOrNothingWhicheverOperationFails) {
    const SystemPath path = WriteFile(Scratch(L"点群\\a.txt"), "old");
    static int remaining;
    for (int failAt = 0;; ++failAt) {
        remaining = failAt;
        SetFileChangeHook([] { return remaining-- != 0; });
        const bool replaced = ReplaceFile(path, "new");
        EXPECT_EQ(Contents(path), replaced ? "new" : "old");
        EXPECT_EQ(ListWhatCanBeSeen(path.Folder()).size(), 1u);
        if (replaced)
            break;
    }
    SetFileChangeHook(nullptr);
    chmod(path.c_str(), 0444);
    EXPECT_FALSE(ReplaceFile(path, "newer"));
}

// Each call on an open file failed in turn, as a network share can fail it: a read or a copy either has every byte or
// fails, with the target as it was; a read that the system cuts short is only a read to go on with.
TEST(File, ASizeOrReadThatFailsIsNoEmptyFile) {
    std::string bytes(5 * (1 << 19) + 7, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>('a' + i % 23);
    const SystemPath source = WriteFile(Scratch("copies/source"), bytes);
    const SystemPath target = Scratch("copies/target");
    const struct {
        const char* name;
        OpenFileCall call;
        int fault;
    } faults[] = {{"fstat EIO", OpenFileCall::Status, EIO},
                  {"read EIO", OpenFileCall::Read, EIO},
                  {"read ends early", OpenFileCall::Read, kReadAtEnd},
                  {"read cut short", OpenFileCall::Read, kShortRead}};
    for (const auto& fault : faults) {
        const bool harmless = fault.fault == kShortRead;
        bool reached = true;
        for (int n = 1; reached; ++n) {
            SCOPED_TRACE(testing::Message() << fault.name << " at call " << n);
            WriteFile(target, "old");
            Reading read;
            bool copied = false;
            {
                const FailingFileCall failing(fault.call, fault.fault, n);
                read = ReadWholeFile(source);
                reached = failing.Reached();
            }
            if (harmless || !reached) {
                ASSERT_TRUE(read.bytes);
                EXPECT_TRUE(*read.bytes == bytes);
            } else {
                EXPECT_FALSE(read.bytes);
                EXPECT_FALSE(read.Absent());
            }
            {
                const FailingFileCall failing(fault.call, fault.fault, n);
                copied = CopyFile(source, target);
                reached = failing.Reached() || reached;
            }
            EXPECT_TRUE(Contents(target) == (copied ? bytes : "old"));
            EXPECT_EQ(ListWhatCanBeSeen(target.Folder()).size(), 2u);
            EXPECT_TRUE(copied || !harmless);
            if (HasFailure())
                return;
        }
    }
}

// A change that a test fails either did nothing or did all of its work, as a change on a network share whose reply
// was lost; either way it answers EIO.
TEST(File, AFailedChangeDidNothingOrAllOfItsWork) {
    const SystemPath from = Scratch("changes/from");
    const SystemPath to = Scratch("changes/to");
    const struct {
        const char* name;
        OpenFileCall call;
        std::function<bool()> change;
        std::function<std::string()> state; ///< What the disk shows of the change.
        std::string before;
        std::string after;
        bool looks =
            false; ///< The call looks at the disk after a failure, and answers true for a change it finds made.
    } cases[] = {
        {"rename", OpenFileCall::Rename, [&] { return Rename(from, to); },
         [&] { return Contents(from) + "|" + Contents(to); }, "from|to", "<unreadable>|from"},
        {"replace", OpenFileCall::Rename, [&] { return ReplaceFile(to, "new"); }, [&] { return Contents(to); }, "to",
         "new", true},
        {"removal of a file", OpenFileCall::Unlink, [&] { return RemoveFile(from); },
         [&] { return std::to_string(FoundThere(from)); }, "1", "0"},
        {"removal of a tree", OpenFileCall::Unlink, [&] { return RemoveTree(from.Folder()); },
         [&] { return std::to_string(FoundThere(from)); }, "1", "0"},
        {"write", OpenFileCall::Write,
         [&] {
             File file(to, File::Mode::ReadWrite);
             return file.WriteAt(0, "TO", 2);
         },
         [&] { return Contents(to); }, "to", "TO"},
    };
    for (const auto& test : cases) {
        for (const int fault : {EIO, kDoneButFailed}) {
            SCOPED_TRACE(testing::Message() << test.name << (fault == EIO ? ", failed" : ", done but failed"));
            RemoveTree(from.Folder());
            WriteFile(from, "from");
            WriteFile(to, "to");
            errno = 0;
            bool answer = true;
            {
                const FailingFileCall failing(test.call, fault, 1);
                answer = test.change();
                EXPECT_TRUE(failing.Reached());
            }
            const bool toldDone = fault == kDoneButFailed && test.looks;
            EXPECT_EQ(answer, toldDone);
            if (!toldDone) {
                EXPECT_EQ(errno, EIO);
            }
            EXPECT_EQ(test.state(), fault == EIO ? test.before : test.after);
            // Nothing of the change is left behind under another name.
            EXPECT_LE(ListWhatCanBeSeen(to.Folder()).size(), 2u);
        }
    }
}

TEST(File, ANewFolderIsOnlyOneThatThisCallMade) {
    const SystemPath folder = Scratch("new");
    EXPECT_TRUE(MakeNewFolder(folder));
    errno = 0;
    EXPECT_FALSE(MakeNewFolder(folder));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_TRUE(MakeFolder(folder));
}

TEST(File, KeepingWhatExistsLeavesATakenNameAlone) {
    const ReplaceOptions keep{.temporaryFolder = {}, .sync = true, .keepExisting = true};
    const SystemPath taken = WriteFile(Scratch("keep/taken.txt"), "theirs");
    EXPECT_FALSE(ReplaceFile(taken, "mine", keep));
    // Taken while ours is being written.
    static SystemPath late;
    late = Scratch("keep/late.txt");
    SetFileChangeHook([] { return FoundThere(late) || static_cast<bool>(std::ofstream(late.string()) << "theirs"); });
    EXPECT_FALSE(ReplaceFile(late, "mine", keep));
    SetFileChangeHook(nullptr);
    EXPECT_EQ(Contents(taken) + Contents(late), "theirstheirs");
    EXPECT_EQ(ListWhatCanBeSeen(taken.Folder()).size(), 2u);
    EXPECT_TRUE(ReplaceFile(Scratch("keep/free.txt"), "mine", keep));
}

TEST(File, LinksAndPipesDoNoHarm) {
    const SystemPath outside = WriteFile(Scratch("outside/keep.txt"), "keep");
    ASSERT_TRUE(MakeFolders(Scratch("tree/deep")));
    std::filesystem::create_symlink(outside.Folder().string(), Scratch("tree/deep/folder").string());
    std::filesystem::create_symlink(outside.string(), Scratch("tree/file").string());
    mkfifo(Scratch("tree/pipe").c_str(), 0600);

    EXPECT_FALSE(ReadIfReadable(Scratch("tree/pipe")));
    EXPECT_FALSE(ReadIfReadable(Scratch("tree/file"), 100, Links::Refuse));
    EXPECT_FALSE(MakePrivateFolder(Scratch("tree/deep/folder/")));
    EXPECT_TRUE(ReplaceFile(Scratch("tree/file"), "mine"));
    EXPECT_TRUE(RemoveTree(Scratch("tree")));
    EXPECT_FALSE(FoundThere(Scratch("tree")));
    EXPECT_EQ(Contents(outside), "keep");
}

TEST(File, OnlyTheSystemsOwnWordMakesAFileAbsent) {
    const SystemPath file = WriteFile(Scratch("look/file.txt"), "kept");
    EXPECT_TRUE(Look(file).There());
    EXPECT_EQ(Look(file).info.size, 4u);
    EXPECT_TRUE(Look(Scratch("look/none")).Absent());
    EXPECT_TRUE(Look(file / "below").Absent()) << "ENOTDIR";
    EXPECT_TRUE(ReadWholeFile(Scratch("look/none")).Absent());
    EXPECT_TRUE(ListWholeFolder(Scratch("look/none")).FolderAbsent());

    // A path one byte over the system's limit names something that may well be there.
    const SystemPath tooLong = Scratch(SystemPath(std::string(PATH_MAX, 'a')));
    EXPECT_TRUE(Look(tooLong).Unknown());
    EXPECT_EQ(Look(tooLong).error, ENAMETOOLONG);

    {
        const FailingLooks failing("look/file", EIO);
        EXPECT_TRUE(Look(file).Unknown());
        EXPECT_FALSE(FoundThere(file)) << "the plain question still takes a failure for no";
        const Reading reading = ReadWholeFile(file);
        EXPECT_FALSE(reading.bytes);
        EXPECT_FALSE(reading.Absent());
        EXPECT_EQ(reading.error, EIO);
        const Listing listing = ListWholeFolder(file.Folder());
        EXPECT_FALSE(listing.Whole()) << "an entry that cannot be looked at";
        EXPECT_FALSE(listing.FolderAbsent());
    }
    {
        const FailingLooks failing("look", EACCES);
        EXPECT_EQ(ListWholeFolder(file.Folder()).error, EACCES);
        EXPECT_FALSE(ListWholeFolder(file.Folder()).FolderAbsent());
    }
    EXPECT_EQ(ReadWholeFile(Scratch("look")).error, EISDIR);
    EXPECT_EQ(ReadWholeFile(file, 3).error, EFBIG);
    EXPECT_EQ(ReadWholeFile(file).bytes, "kept");
    EXPECT_EQ(ErrorText(EIO), "Input/output error");
}

TEST(LifeMark, IsHeldForAsLongAsItsMakerRunsAndNeverTakenOver) {
    const SystemPath path = Scratch("owner.lock");
    EXPECT_EQ(AskLifeMark(path).holder, MarkHolder::Unknown);
    EXPECT_EQ(AskLifeMark(path).error, ENOENT);
    {
        LifeMark mark;
        ASSERT_TRUE(mark.Place(path));
        EXPECT_FALSE(LifeMark().Place(path));
        EXPECT_FALSE(FoundThere(path.string() + ".new"));
        EXPECT_EQ(AskLifeMark(path).holder, MarkHolder::Running);
    }
    EXPECT_EQ(AskLifeMark(path).holder, MarkHolder::Gone);

    // A child that has ended, however it ended, holds nothing.
    ASSERT_TRUE(RemoveFile(path));
    const pid_t child = fork();
    if (child == 0) {
        LifeMark mark;
        mark.Place(path);
        for (;;)
            pause();
    }
    ASSERT_TRUE(WaitUntil([&] { return AskLifeMark(path).holder == MarkHolder::Running; }));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(AskLifeMark(path).holder, MarkHolder::Gone);
}

TEST(File, AFolderThatCannotBeMadeSaysWhyNot) {
    const SystemPath locked = Scratch("locked");
    ASSERT_TRUE(MakeFolder(locked));
    ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
    {
        const WithoutPermissionOverride asAnyUser;
        // Not the answer of the look that finds it missing afterwards, nor that of a parent that could not be made.
        for (const SystemPath& folder : {locked / "new", locked / "new/inner/deeper"}) {
            SCOPED_TRACE(folder.string());
            errno = 0;
            EXPECT_FALSE(MakeFolders(folder));
            EXPECT_EQ(errno, EACCES);
        }
    }
    chmod(locked.c_str(), 0755);
}

TEST(Process, BothStreamsArriveWholeAndNoShellSeesTheArguments) {
    const auto result =
        RunCommand({{"sh", "-c", "head -c 200000 /dev/zero >&2; printf %s \"$1$X\"; exit 3", "sh", "$(id)"},
                    Scratch(),
                    {{"X", "!"}}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->exitCode, 3);
    EXPECT_EQ(result->output, "$(id)!");
    EXPECT_EQ(result->errors.size(), 200000u);

    // A program that asks for input gets none at once, and cannot wait for an answer.
    const auto asking = RunCommand({.arguments = {"sh", "-c", "read answer; echo \"[$answer]\""}});
    ASSERT_TRUE(asking);
    EXPECT_EQ(asking->output, "[]\n");
}

TEST(Process, AProgramPastItsTimeLimitDiesWithWhatItStarted) {
    const auto start = std::chrono::steady_clock::now();
    const auto result = RunCommand({.arguments = {"sh", "-c", "echo started; sleep 30 & sleep 30; echo late"},
                                    .timeLimit = std::chrono::milliseconds(300)});
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->timedOut);
    EXPECT_EQ(result->output, "started\n");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_FALSE(RunCommand({.arguments = {"true"}, .timeLimit = std::chrono::seconds(30)})->timedOut);

    // Closing its output does not take a program out of its time limit.
    const auto silent =
        RunCommand({.arguments = {"sh", "-c", "exec >&- 2>&-; sleep 30"}, .timeLimit = std::chrono::milliseconds(300)});
    ASSERT_TRUE(silent);
    EXPECT_TRUE(silent->timedOut);
    EXPECT_NE(silent->exitCode, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));

    // Nor does leaving the group with the output in hand keep us waiting.
    const auto escaping = std::chrono::steady_clock::now();
    const auto escaped = RunCommand(
        {.arguments = {"sh", "-c", "setsid sleep 6 & sleep 30"}, .timeLimit = std::chrono::milliseconds(300)});
    ASSERT_TRUE(escaped);
    EXPECT_TRUE(escaped->timedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - escaping, std::chrono::seconds(4));
}

// A program under a limit without progress runs for as long as it writes or reads, however long that is, and is
// killed once it does neither for that long. It stays in our process group.
TEST(Process, AProgramThatMakesNoProgressForItsLimitIsKilled) {
    constexpr auto kIdle = std::chrono::milliseconds(600);
    const SystemPath file = WriteFile(Scratch("line"), "a line\n");
    const auto start = std::chrono::steady_clock::now();
    const auto silent = RunCommand(
        {.arguments = {"sh", "-c", "echo started; cut -d' ' -f5 /proc/$$/stat; exec sleep 30"}, .idleLimit = kIdle});
    ASSERT_TRUE(silent);
    EXPECT_TRUE(silent->stalled);
    EXPECT_FALSE(silent->timedOut);
    EXPECT_EQ(silent->output, "started\n" + std::to_string(getpgrp()) + "\n");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

    // Progress by writing, or by reading a file without writing anything, for several times the limit.
    const std::string loop = "i=0; while [ $i -lt 12 ]; do sleep 0.2; i=$((i+1)); ";
    for (const std::string step : {"echo $i; done", "read -r x < \"$1\"; done; echo read"}) {
        SCOPED_TRACE(step);
        const auto busy = RunCommand({.arguments = {"sh", "-c", loop + step, "sh", file.string()}, .idleLimit = kIdle});
        ASSERT_TRUE(busy);
        EXPECT_FALSE(busy->stalled);
        EXPECT_EQ(busy->exitCode, 0);
    }

    // Closing its output does not take a program out of its limit.
    const auto closed = RunCommand({.arguments = {"sh", "-c", "exec >&- 2>&-; sleep 30"}, .idleLimit = kIdle});
    ASSERT_TRUE(closed);
    EXPECT_TRUE(closed->stalled);
    EXPECT_NE(closed->exitCode, 0);
}

// A program's input is the text it was given, and ends there; no argument or variable of its environment holds it.
TEST(Process, AProgramReadsTheInputItWasGiven) {
    const auto result =
        RunCommand({.arguments = {"sh", "-c", "read -r line; echo \"[$line]\"; cat; tr '\\0' x < /proc/$$/cmdline"},
                    .input = "first line\nrest"});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->output.substr(0, result->output.find("sh")), "[first line]\nrest");
    EXPECT_EQ(result->output.find("first", 5), std::string::npos);
    EXPECT_FALSE(RunCommand({.arguments = {"cat"}, .input = std::string((64 << 10) + 1, 'x')}));
}

// A program that would write far more than its caller takes is stopped as soon as it passes the limit: it never gets
// to the end of its work, and no more than one byte past the limit is kept.
TEST(Process, AProgramPastItsOutputLimitIsStoppedThere) {
    constexpr std::size_t kLimit = 100000;
    const SystemPath finished = Scratch("finished");
    const auto endless =
        RunCommand({.arguments = {"sh", "-c", "head -c 67108864 /dev/zero; : > \"$1\"", "sh", finished.string()},
                    .maxOutputBytes = kLimit});
    ASSERT_TRUE(endless);
    EXPECT_TRUE(endless->outputCut);
    EXPECT_EQ(endless->output.size(), kLimit + 1);
    EXPECT_EQ(endless->exitCode, 128 + SIGKILL);
    EXPECT_FALSE(FoundThere(finished));

    // Up to the limit, the output is whole.
    const auto full =
        RunCommand({.arguments = {"head", "-c", std::to_string(kLimit), "/dev/zero"}, .maxOutputBytes = kLimit});
    ASSERT_TRUE(full);
    EXPECT_FALSE(full->outputCut);
    EXPECT_EQ(full->output.size(), kLimit);
    EXPECT_EQ(full->exitCode, 0);
}

// Error text past its limit is read and dropped: the program runs to its end, and only the first bytes are kept.
TEST(Process, ErrorTextPastItsLimitIsDroppedAndTheProgramRunsOn) {
    constexpr std::size_t kLimit = 100000;
    const auto endless = RunCommand(
        {.arguments = {"sh", "-c", "head -c 67108864 /dev/zero | tr '\\0' e >&2; echo done"}, .maxErrorBytes = kLimit});
    ASSERT_TRUE(endless);
    EXPECT_TRUE(endless->errorsCut);
    EXPECT_EQ(endless->errors.size(), kLimit);
    EXPECT_EQ(endless->errors.find_first_not_of('e'), std::string::npos);
    EXPECT_EQ(endless->output, "done\n");
    EXPECT_EQ(endless->exitCode, 0);

    const auto full = RunCommand(
        {.arguments = {"sh", "-c", "head -c " + std::to_string(kLimit) + " /dev/zero >&2"}, .maxErrorBytes = kLimit});
    ASSERT_TRUE(full);
    EXPECT_FALSE(full->errorsCut);
    EXPECT_EQ(full->errors.size(), kLimit);
}

// A pipe that cannot be read leaves the output cut short: that is no success, and a program that writes on is not left
// waiting on a pipe that nobody reads. The time limit only bounds the test should it wait all the same.
TEST(Process, AnOutputThatCannotBeReadIsNoSuccess) {
    for (const std::string script : {"printf hello", "exec yes"}) {
        for (int n = 1; n <= 3; ++n) {
            SCOPED_TRACE(testing::Message() << script << ", read " << n << " fails");
            std::optional<CommandResult> result;
            bool reached = false;
            {
                const FailingFileCall failing(OpenFileCall::PipeRead, EIO, n);
                result = RunCommand({.arguments = {"sh", "-c", script}, .timeLimit = std::chrono::seconds(60)});
                reached = failing.Reached();
            }
            ASSERT_TRUE(result);
            EXPECT_FALSE(result->timedOut);
            if (reached) {
                EXPECT_EQ(result->readError, EIO);
                EXPECT_EQ(result->exitCode, -1);
            } else {
                EXPECT_EQ(result->readError, 0);
                EXPECT_EQ(result->exitCode, 0);
                EXPECT_EQ(result->output, "hello");
            }
        }
    }
}

TEST(Timer, FiresOnlyWhenPumpedAndAcrossTheTicksWrap) {
    static std::uint32_t now;
    now = UINT32_MAX - 30;
    SetTickSource([] { return now; });
    int fired = 0;
    Timer timer;
    timer.Start(100, [&] {
        if (++fired == 2)
            timer.Stop();
    });

    now += 60;
    PumpTimers();
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(MillisecondsToNextTimer(), 40u);
    for (int i = 0; i < 3; ++i) {
        now += 500;
        PumpTimers();
    }
    EXPECT_EQ(fired, 2);
    EXPECT_FALSE(MillisecondsToNextTimer());
}

TEST(Parallel, EachIndexOnceAndExceptionsComeBack) {
    std::vector<int> visits(1000);
    const auto visit = [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            ++visits[i];
    };
    for (const std::size_t grain : {7, 1000, 0})
        ParallelForRanges(visits.size(), grain, visit, 4);
    EXPECT_EQ(std::ranges::count(visits, 3), 1000);
    EXPECT_THROW(ParallelFor(9, [](std::size_t) { throw std::runtime_error("stop"); }), std::runtime_error);
}

} // namespace
} // namespace platform
