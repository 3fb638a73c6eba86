#include "ovbase/foundation/OrvaneBaseEnv.h"

#include "hbx/HbxWork.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/OvmFilesManager.h"
#include "platform/File.h"
#include "platform/FileHints.h"
#include "platform/FileLock.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "support/ChildProcess.h"
#include "support/LogCapture.h"
#include "support/basic/Sandbox.h"
#include "wql/GTolerance.h"
#include "wql/WqmGpOutOfCoreManager.h"
#include "wql/WqmPointCloud.h"

#include <gmock/gmock.h>

#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>

namespace ovbase {
namespace {

using namespace testing_support;
using Env = OrvaneBaseEnv;
using platform::SystemPath;
using testing::ElementsAre;
namespace fs = std::filesystem;

/// No process can have this id.
constexpr const char* kDeadFolder = "STM_TMP_FOLDER2000000000";
/// Process 1 always runs.
constexpr const char* kLiveFolder = "STM_TMP_FOLDER1";
/// What a process that has ended leaves in its folder: a mark that nobody holds.
constexpr const char* kFreeMark = "owner-00112233445566ff.lock";

std::string OwnFolderName() {
    return "STM_TMP_FOLDER" + std::to_string(platform::CurrentProcessId());
}

std::vector<std::string> NamesIn(const SystemPath& folder) {
    std::vector<std::string> names;
    for (const platform::FolderEntry& entry : platform::ListWhatCanBeSeen(folder))
        names.push_back(platform::ToUtf8(entry.name));
    return names;
}

/// Makes its work folder under `root`, writes the folder's path to `report` and waits to be killed. For a forked child.
[[noreturn]] void BecomeOwner(const SystemPath& root, const SystemPath& report) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    Env::SetRootTempPath(root.wstring().c_str());
    std::ofstream(report.string()) << platform::ToUtf8(Env::GetWorkFolderPath());
    for (;;)
        pause();
}

/// Has the next process of this PID namespace get an id near the top, which hardly any process outside has.
bool MoveToHighProcessIds() {
    int highest = 0;
    std::ifstream("/proc/sys/kernel/pid_max") >> highest;
    std::ofstream next("/proc/sys/kernel/ns_last_pid");
    next << highest - 100 << std::flush;
    return highest > 200 && next.good();
}

/// Kills a process when it goes out of scope, and waits for the end of a child of ours: the process itself, or the one
/// that started it.
class KilledAtEnd {
public:
    explicit KilledAtEnd(pid_t process, pid_t child = 0) : m_process(process), m_child(child ? child : process) {}
    KilledAtEnd(const KilledAtEnd&) = delete;
    KilledAtEnd& operator=(const KilledAtEnd&) = delete;
    ~KilledAtEnd() { Kill(); }

    void Kill() {
        if (m_process > 0)
            kill(m_process, SIGKILL);
        if (m_child > 0)
            waitpid(m_child, nullptr, 0);
        m_process = m_child = -1;
    }

private:
    pid_t m_process;
    pid_t m_child;
};

/// Puts the next child of this process into a PID namespace of its own: directly as root, and otherwise from within
/// a user namespace of its own, in which this process is root, where the system lets an ordinary user make one.
bool EnterNewPidNamespace() {
    if (geteuid() == 0)
        return unshare(CLONE_NEWPID) == 0;
    const std::string user = "0 " + std::to_string(geteuid()) + " 1";
    const std::string group = "0 " + std::to_string(getegid()) + " 1";
    if (unshare(CLONE_NEWUSER | CLONE_NEWPID) != 0)
        return false;
    const auto write = [](const char* file, const std::string& text) {
        std::ofstream out(file);
        out << text << std::flush;
        return out.good();
    };
    return write("/proc/self/setgroups", "deny") && write("/proc/self/uid_map", user) &&
           write("/proc/self/gid_map", group);
}

/// Whether a child can be given a PID namespace of its own, and move to high process ids there.
bool CanMakePidNamespaces() {
    const pid_t probe = fork();
    if (probe == 0) {
        if (!EnterNewPidNamespace())
            _exit(EXIT_FAILURE);
        const pid_t init = fork();
        if (init == 0)
            _exit(MoveToHighProcessIds() ? EXIT_SUCCESS : EXIT_FAILURE);
        int status = 0;
        waitpid(init, &status, 0);
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : EXIT_FAILURE);
    }
    int status = 0;
    return probe > 0 && waitpid(probe, &status, 0) == probe && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/// Starts a child that starts the init of a new PID namespace, which starts the owner in it. Killing the init ends the
/// namespace with the owner, and then the child. This process stays out of the namespace, so that it can go on
/// starting processes.
std::unique_ptr<KilledAtEnd> StartOwnerInNewNamespace(const SystemPath& root, const SystemPath& report) {
    std::array<int, 2> pipe{};
    if (::pipe(pipe.data()) != 0)
        return nullptr;
    const pid_t starter = fork();
    if (starter == 0) {
        close(pipe[0]);
        if (!EnterNewPidNamespace())
            _exit(EXIT_FAILURE);
        const pid_t init = fork();
        if (init == 0) {
            close(pipe[1]);
            if (!MoveToHighProcessIds())
                _exit(EXIT_FAILURE);
            if (fork() == 0)
                BecomeOwner(root, report);
            for (;;)
                pause();
        }
        const bool told = write(pipe[1], &init, sizeof init) == sizeof init;
        waitpid(init, nullptr, 0);
        _exit(told ? EXIT_SUCCESS : EXIT_FAILURE);
    }
    close(pipe[1]);
    pid_t init = -1;
    const bool heard = read(pipe[0], &init, sizeof init) == sizeof init;
    close(pipe[0]);
    return std::make_unique<KilledAtEnd>(heard ? init : starter, starter);
}

SystemPath ReportedFolder(const SystemPath& report) {
    EXPECT_TRUE(WaitUntil([&] { return !platform::ReadIfReadable(report).value_or("").empty(); }));
    return SystemPath(platform::ReadIfReadable(report).value_or(""));
}

void LogProjectCount(const std::string& who) {
    LogInfo(who + " sees " + std::to_string(OvmFilesManager::GetInstance().GetAllFilesNum()));
}

struct Listener : OrvaneBaseEnvEventListener {
    void OnFinalizeOrvaneBaseEnv() override {
        LogProjectCount("listener");
        Env::GetInstance().RemoveListener(this);
        Env::GetInstance().RemoveListener(victim);
    }
    Listener* victim = nullptr;
};

class LifeCycle : public testing::Test {
protected:
    void SetUp() override {
        setenv("ORVANE_BASE_LOG_FILE_PATH", Scratch("log").c_str(), 1);
        setenv("ORVANE_BASE_LOG_WITH_TIME", "0", 1);
        setenv("ORVANE_BASE_LOG_WITH_FILENAME", "0", 1);
    }
    void TearDown() override {
        for (const std::string setting : {"FILE_PATH", "WITH_TIME", "WITH_FILENAME"})
            unsetenv(("ORVANE_BASE_LOG_" + setting).c_str());
    }
};

TEST_F(LifeCycle, WholeLifeUnderAForeignRoot) {
    const SystemPath root = Scratch("作業/tëmp/root");
    RunInChildProcess([&] {
        WriteFile(Scratch("precious/scan.poc"), "points");
        WriteFile(root / kLiveFolder / "a", "");
        WriteFile(root / "old_STM_TMP_FOLDER7/a", "");
        WriteFile(root / kDeadFolder / "deep/a", "");
        WriteFile(root / kDeadFolder / kFreeMark, "");
        // Without a mark nothing shows that its owner has ended, whatever its name says.
        WriteFile(root / "STM_TMP_FOLDER2000000002/a", "");
        fs::create_directory_symlink(Scratch("precious").string(), (root / kDeadFolder / "link").string());
        fs::create_directory_symlink(Scratch("precious").string(), (root / "STM_TMP_FOLDER2000000001").string());

        Env& env = Env::GetInstance();
        Listener first, second, third;
        first.victim = &second;
        for (Listener* listener : {&first, &second, &third, &third})
            env.AddListener(listener);
        Env::AddFuncForFinalize([] {
            EXPECT_FALSE(Env::IsFileExist(Env::GetWorkFolderPath().c_str()));
            LogProjectCount("first function");
            Env::AddFuncForFinalize([] { LogProjectCount("late function"); });
        });
        Env::AddFuncForFinalize(nullptr);
        Env::AddFuncForFinalize([] { LogProjectCount("second function"); });
        env.Finalize();
        EXPECT_EQ(env.GetOvuOptionalLibManager(), nullptr);

        env.Initialize(Scratch().wstring() + L"\\作業/tëmp\\root\\", true);
        env.Initialize(Scratch("other").wstring(), true);
        const SystemPath work = root / OwnFolderName();
        EXPECT_TRUE(platform::FoundFolder(work));
        EXPECT_EQ(Env::GetWorkFolderPath(), work.wstring());
        EXPECT_TRUE(wql::WqmPointCloud::IsEnableOutOfCore());
        EXPECT_EQ(wql::WqmGpOutOfCoreManager::GetOutOfCoreFileBase(), work.string());
        EXPECT_EQ(SystemPath(hbx::HbxGetWork()).Folder(), work);
        EXPECT_THAT(SystemPath(hbx::HbxGetWork()).Name().string(),
                    testing::MatchesRegex("hbxwork-[0-9]{8}-[0-9]{6}-[0-9]+"));
        EXPECT_EQ(wql::GTolerance::GetInstance()->GetMatrixEpsf(), 1e-20);
        EXPECT_NE(env.GetOvuOptionalLibManager(), nullptr);

        OvmFilesManager::GetInstance().CreateFiles();
        env.Finalize();
        EXPECT_EQ(env.GetOvuOptionalLibManager(), nullptr);
        EXPECT_FALSE(env.RemoveListener(&third));
    });

    EXPECT_EQ(Contents(Scratch("log")), "INFO   :----:Message: Initialize ok.\n"
                                        "INFO   :----:Message: first function sees 1\n"
                                        "INFO   :----:Message: second function sees 1\n"
                                        "INFO   :----:Message: late function sees 1\n"
                                        "INFO   :----:Message: End.\n"
                                        "INFO   :----:Message: listener sees 0\n"
                                        "INFO   :----:Message: listener sees 0\n");
    EXPECT_THAT(NamesIn(root), ElementsAre(kLiveFolder, "STM_TMP_FOLDER2000000001", "STM_TMP_FOLDER2000000002",
                                           "old_STM_TMP_FOLDER7"));
    EXPECT_EQ(Contents(Scratch("precious/scan.poc")), "points");
    for (const auto& entry : fs::recursive_directory_iterator(Scratch().string()))
        EXPECT_THAT(entry.path().string(), testing::Not(testing::HasSubstr("\\")));
}

TEST_F(LifeCycle, AWorkFolderGoesOnlyOnceItsOwnerIsProvedGone) {
    if (!CanMakePidNamespaces())
        GTEST_SKIP() << "this system lets this user make no PID namespace";
    RunInChildProcess([] {
        const SystemPath root = Scratch("root");
        // Both start before this process has a folder, so that neither inherits its mark.
        const pid_t neighbourId = fork();
        if (neighbourId == 0)
            BecomeOwner(root, Scratch("neighbour"));
        KilledAtEnd neighbour(neighbourId);
        const std::unique_ptr<KilledAtEnd> containment = StartOwnerInNewNamespace(root, Scratch("contained"));
        ASSERT_TRUE(containment);
        const SystemPath neighbours = ReportedFolder(Scratch("neighbour"));
        const SystemPath contained = ReportedFolder(Scratch("contained"));
        const std::string containedName = contained.Name().string();
        ASSERT_THAT(containedName, testing::StartsWith("STM_TMP_FOLDER"));
        ASSERT_FALSE(platform::IsProcessRunning(std::stoi(containedName.substr(14)))) << "its id is taken here too";
        WriteFile(contained / "out-of-core", "points");

        Env::SetRootTempPath(root.wstring().c_str());
        EXPECT_TRUE(Env::EraseUnusedTempFiles(false));
        EXPECT_THAT(NamesIn(root),
                    testing::UnorderedElementsAre(OwnFolderName(), containedName, neighbours.Name().string()));
        EXPECT_EQ(Contents(contained / "out-of-core"), "points");

        neighbour.Kill();
        EXPECT_TRUE(Env::EraseUnusedTempFiles(false));
        EXPECT_THAT(NamesIn(root), testing::UnorderedElementsAre(OwnFolderName(), containedName));

        // The owner ends with its namespace's init, a moment later.
        containment->Kill();
        EXPECT_TRUE(WaitUntil([&] { return Env::EraseUnusedTempFiles(false) && !platform::FoundThere(contained); }));
        EXPECT_THAT(NamesIn(root), ElementsAre(OwnFolderName()));
    });
}

TEST_F(LifeCycle, AProcessThatTakesUpAFolderAsItIsErasedKeepsWhatItPutThere) {
    RunInChildProcess([] {
        const SystemPath root = Scratch("root");
        static SystemPath dead;
        dead = root / kDeadFolder;
        WriteFile(dead / kFreeMark, "");
        WriteFile(dead / "left", "");
        Env::SetRootTempPath(root.wstring().c_str());
        // A new process of the dead one's id takes up its folder just after the eraser has listed the marks.
        static platform::LifeMark newcomer;
        static const char* const newcomersMark = "owner-0123456789abcdef.lock";
        platform::SetFileLookHook([](const char* path) {
            if (std::string_view(path).ends_with(kFreeMark) && !newcomer.IsPlaced()) {
                newcomer.Place(dead / newcomersMark);
                std::ofstream((dead / "out-of-core").string()) << "points";
            }
            return 0;
        });
        Env::EraseUnusedTempFiles(false);
        platform::SetFileLookHook(nullptr);
        ASSERT_TRUE(newcomer.IsPlaced());

        // Wherever the folder went, what the newcomer put there is still there, and its mark still held.
        std::vector<SystemPath> kept;
        for (const std::string& name : NamesIn(root)) {
            if (platform::AskLifeMark(root / name / newcomersMark).holder == platform::MarkHolder::Running)
                kept.push_back(root / name);
        }
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(Contents(kept[0] / "out-of-core"), "points");
    });
}

// A look that fails says nothing of what is there: the work folder is not made again over this process's files and
// mark, and an erasing that could not list the root does not claim to have erased every unused folder.
TEST_F(LifeCycle, WorkFoldersThatCannotBeLookedAtAreNeitherMadeAgainNorCountedAsErased) {
    RunInChildProcess([] {
        const SystemPath root = Scratch("root");
        WriteFile(root / kDeadFolder / kFreeMark, "");
        Env::SetRootTempPath(root.wstring().c_str());
        const SystemPath own = Env::GetWorkFolderPath();
        WriteFile(own / "spill", "points");
        const std::vector<std::string> before = NamesIn(own);
        {
            const LogCapture log;
            const FailingLooks failing(OwnFolderName(), EIO, 1);
            EXPECT_EQ(SystemPath(Env::GetWorkFolderPath()), own);
            EXPECT_EQ(failing.Failed(), 1);
            EXPECT_TRUE(log.Contains("cannot look at the work folder"));
        }
        EXPECT_EQ(NamesIn(own), before) << "no second mark, no other change";
        {
            const LogCapture log;
            const FailingLooks failing(root.string(), EACCES);
            EXPECT_FALSE(Env::EraseUnusedTempFiles(false));
            EXPECT_TRUE(log.Contains("cannot list the work folders in " + root.string()));
        }
        EXPECT_THAT(NamesIn(root), testing::UnorderedElementsAre(OwnFolderName(), kDeadFolder));
        EXPECT_TRUE(Env::EraseUnusedTempFiles(false));
        EXPECT_THAT(NamesIn(root), ElementsAre(OwnFolderName()));
        EXPECT_EQ(Contents(own / "spill"), "points");
    });
}

TEST_F(LifeCycle, AForkedChildThatEndsItsLifeKeepsItsParentsWorkFolder) {
    RunInChildProcess([] {
        Env::GetInstance().Initialize(Scratch("root").wstring(), true);
        const SystemPath folder = Env::GetWorkFolderPath();
        WriteFile(folder / "out-of-core", "points");
        // The child inherits the parent's folder name and its held mark, but the folder is the parent's.
        const pid_t child = fork();
        if (child == 0) {
            Env::GetInstance().Finalize();
            _exit(EXIT_SUCCESS);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_EQ(Contents(folder / "out-of-core"), "points");
    });
}

TEST_F(LifeCycle, ExitWithoutFinalizeCleansUp) {
    RunInChildProcess([] {
        Env::GetInstance().Initialize(Scratch("root").wstring(), true);
        // The host reaches the registry only after the environment, yet at exit the registry must outlive it.
        OvmFilesManager::GetInstance().CreateFiles();
        Env::AddFuncForFinalize([] { LogProjectCount("function at exit"); });
        WriteFile(SystemPath(Env::GetWorkFolderPath()) / "spill", "x");
    });
    EXPECT_EQ(Contents(Scratch("log")), "INFO   :----:Message: Initialize ok.\n"
                                        "INFO   :----:Message: function at exit sees 1\n"
                                        "INFO   :----:Message: End.\n");
    EXPECT_THAT(NamesIn(Scratch("root")), testing::IsEmpty());
}

TEST_F(LifeCycle, UnusableRootFallsBackToAPrivateOneThatASecondLifeUsesAgain) {
    RunInChildProcess([] {
        EXPECT_FALSE(Env::EraseUnusedTempFiles(false));
        wql::GTolerance::GetInstance()->SetMatrixEpsf(1e-25);
        Env::GetInstance().Initialize(WriteFile(Scratch("a-file"), "").wstring(), false);
        EXPECT_EQ(wql::GTolerance::GetInstance()->GetMatrixEpsf(), 1e-25);
        EXPECT_FALSE(wql::WqmPointCloud::IsEnableOutOfCore());
        EXPECT_EQ(hbx::HbxGetWork(), L"");

        const SystemPath root = Scratch(".tmp/Stellmark");
        EXPECT_EQ(fs::status(root.string()).permissions(), fs::perms::owner_all);
        WriteFile(root / kDeadFolder / kFreeMark, "");
        EXPECT_TRUE(Env::EraseUnusedTempFiles(false));
        EXPECT_THAT(NamesIn(root), ElementsAre(OwnFolderName()));
        EXPECT_FALSE(Env::SetRootTempPath(Scratch("late").wstring().c_str()));

        Env::GetInstance().Finalize();
        EXPECT_THAT(NamesIn(root), testing::IsEmpty());
        Env::GetInstance().Initialize(L"", false);
        EXPECT_THAT(NamesIn(root), ElementsAre(OwnFolderName()));
    });
}

TEST_F(LifeCycle, ALinkPlantedAsTheDefaultRootIsNotUsed) {
    RunInChildProcess([] {
        platform::MakeFolder(Scratch("trap"));
        fs::create_directory_symlink(Scratch("trap").string(), Scratch(".tmp/Stellmark").string());
        EXPECT_TRUE(platform::FoundFolder(Env::GetWorkFolderPath()));
        EXPECT_THAT(NamesIn(Scratch("trap")), testing::IsEmpty());
    });
}

TEST_F(LifeCycle, WithoutAWorkFolderTheKernelsGetNoPath) {
    RunInChildProcess([] {
        setenv("TMPDIR", WriteFile(Scratch("a-file"), "").c_str(), 1);
        Env::GetInstance().Initialize(L"", true);
        EXPECT_EQ(Env::GetWorkFolderPath(), L"");
        EXPECT_EQ(hbx::HbxGetWork(), L"");
    });
}

} // namespace
} // namespace ovbase
