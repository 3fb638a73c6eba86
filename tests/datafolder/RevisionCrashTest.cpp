#include "Holder.h"
#include "RevisionFixture.h"
#include "ovbase/foundation/OvuIniFile.h"
#include "ovbase/projectfile/OvuProjectFile.h"
#include "platform/FileHints.h"
#include "platform/Text.h"

#include <gmock/gmock.h>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <random>
#include <set>
#include <thread>

// Every change that a save, an open or a delete makes to the file system is, in turn, the one at which the process
// dies or the change fails. Whatever happened, the revisions that are listed must come back byte for byte.
namespace ovbase {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing_support::Contents;
using Manager = OvuProjectRevisionManagerBase;

enum class Operation { Save, Open, Delete };
enum class Outcome { Failed, Succeeded, Killed };

struct Attempt {
    Outcome outcome;
    bool reached; ///< False when the operation ended before that change.
};

constexpr int kKilledExit = 41;
constexpr int kUnreachedExit = 42;

int g_changesLeft = 0;
bool g_dieThere = false;

bool CountChange() {
    if (--g_changesLeft != 0)
        return true;
    if (g_dieThere)
        _exit(kKilledExit);
    return false;
}

struct Snapshot {
    std::string native;
    std::string marker;
    SideFiles sideFiles;
};

const Snapshot kOne{"native one",
                    "one",
                    {{L"PointCloud/scan.poc_layer", "layers 1"},
                     {L"PointCloud/scan.poc_primitive", "primitives 1"},
                     {L"TextureImage/TextureMap.dat", "textures 1"},
                     {L"Database/model.db", "database 1"}}};
const Snapshot kTwo{"native two",
                    "two",
                    {{L"PointCloud/scan.poc_layer", "layers 2"},
                     {L"PointCloud/scan.poc_primitive", "primitives 1"},
                     {L"TextureImage/TextureMap.dat", "textures 1"},
                     {L"Database/model.db", "database 2"}}};
/// What the session holds, unsaved, on top of revision 2; a save makes it revision 3.
const Snapshot kEdited{"native three",
                       "three",
                       {{L"PointCloud/scan.poc_layer", "edited layers"},
                        {L"PointCloud/scan.poc_primitive", "primitives 1"},
                        {L"TextureImage/TextureMap.dat", "textures 1"},
                        {L"Database/model.db", "database 2"},
                        {L"Database/edited.db", "edited"}}};

class RevisionCrash : public RevisionFixture, public testing::WithParamInterface<Operation> {
protected:
    void SetUp() override {
        RevisionFixture::SetUp();
        for (const Snapshot* snapshot : {&kOne, &kTwo}) {
            WriteSideFiles(snapshot->sideFiles);
            controller.marker = snapshot->marker;
            ASSERT_GT(manager.SaveProjectRevision(L"", controller), 0);
            Write(nativeFile, snapshot->native); // So that the session matches its revision.
            ASSERT_TRUE(platform::CopyFile(nativeFile,
                                           RevisionFolder(manager.GetCurrentProjectRevisionNumber()) + L"/Top.qvrev"));
        }
        WriteSideFiles(kEdited.sideFiles);
        ASSERT_TRUE(folder.ClearSession());
        fs::copy(platform::SystemPath(project).string(), platform::SystemPath(pristine).string(),
                 fs::copy_options::recursive);
    }

    void Restart() {
        fs::remove_all(platform::SystemPath(project).string());
        fs::copy(platform::SystemPath(pristine).string(), platform::SystemPath(project).string(),
                 fs::copy_options::recursive);
    }

    /// Opens revision 2 as a host would, then meets the `change`th change of the operation in the way asked.
    Attempt RunInChild(Operation operation, int change, bool die) {
        int answer[2];
        EXPECT_EQ(pipe(answer), 0);
        const pid_t child = fork();
        if (child == 0) {
            // Nothing of the test may go on in this process, whatever happens.
            try {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                QuietDataFolder session;
                TestManager host(&session);
                TestController writer;
                writer.marker = kEdited.marker;
                Manager::DeleteResults results;
                if (!host.OpenProjectRevision(project, 2))
                    _exit(1);
                g_changesLeft = change;
                g_dieThere = die;
                platform::SetFileChangeHook(CountChange);
                const bool done = operation == Operation::Save   ? host.SaveProjectRevision(L"three", writer) == 3
                                  : operation == Operation::Open ? host.OpenProjectRevision(project, 1)
                                                                 : host.DeleteProjectRevision(project, {1}, results);
                platform::SetFileChangeHook(nullptr);
                const char byte = done ? '1' : '0';
                _exit(write(answer[1], &byte, 1) == 1 && g_changesLeft > 0 ? kUnreachedExit : 0);
            } catch (...) {
                _exit(2);
            }
        }
        close(answer[1]);
        char byte = 0;
        const bool answered = read(answer[0], &byte, 1) == 1;
        close(answer[0]);
        int status = 0;
        waitpid(child, &status, 0);
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (code == kKilledExit)
            return {Outcome::Killed, true};
        EXPECT_TRUE(answered && (code == 0 || code == kUnreachedExit)) << "exit " << code;
        return {byte == '1' ? Outcome::Succeeded : Outcome::Failed, code == 0};
    }

    /// Opens the revision as a new process would, into a session that holds another one unless `copied` is false, and
    /// compares the session with what was saved.
    void ExpectRestores(int revision, const Snapshot& snapshot, bool copied = true) {
        SCOPED_TRACE(revision);
        QuietDataFolder session;
        TestManager host(&session);
        if (copied)
            Write(xmlFile, XmlProject("another"));
        ASSERT_TRUE(host.OpenProjectRevision(project, revision));
        EXPECT_EQ(Contents(nativeFile), snapshot.native);
        const std::string xml = Contents(xmlFile);
        EXPECT_THAT(xml, HasSubstr("<marker>" + snapshot.marker + "</marker>"));
        EXPECT_THAT(xml, HasSubstr("<project_revision>" + std::to_string(revision) + "</project_revision>"));
        EXPECT_EQ(ReadSideFiles(snapshot.sideFiles), snapshot.sideFiles);
    }

    void ExpectConsistent(Operation operation, Outcome outcome) {
        const std::map<int, int> listed = Listed();
        for (const auto& [revision, parent] : listed)
            EXPECT_TRUE(parent == 0 || listed.contains(parent)) << revision << " has lost its parent";
        const bool saved = listed.contains(3);
        const bool deleted = !listed.contains(1);
        EXPECT_TRUE(listed.contains(2));
        EXPECT_EQ(listed.size(), 2U + saved - deleted);
        // A delete that fails may have gone far enough to unlist the revision; nothing else may be half done.
        if (outcome == Outcome::Succeeded) {
            EXPECT_EQ(saved, operation == Operation::Save);
            EXPECT_EQ(deleted, operation == Operation::Delete);
        } else if (outcome == Outcome::Failed) {
            EXPECT_FALSE(saved);
        }
        if (operation == Operation::Open && outcome == Outcome::Succeeded)
            ExpectRestores(1, kOne);
        // What the session held survives a save that did not finish, and is the new revision of one that did.
        if (operation == Operation::Save)
            ExpectRestores(saved ? 3 : 2, saved ? kEdited : Snapshot{kTwo.native, kTwo.marker, kEdited.sideFiles},
                           false);
        if (!deleted)
            ExpectRestores(1, kOne);
        ExpectRestores(2, kTwo);
        if (saved)
            ExpectRestores(3, kEdited);
        ExpectNoDebris(operation);
    }

    /// What an operation that stopped short left in the store is gone once a writer that had the project alone has
    /// opened it. Stores of deleted revisions stay.
    void ExpectNoDebris(Operation operation) const {
        const fs::path root = platform::SystemPath(project + L"/Revision").string();
        std::set<std::pair<std::string, int>> referenced;
        for (const auto& entry : fs::directory_iterator(root / "project")) {
            EXPECT_TRUE(fs::exists(entry.path() / "RevInfo.dat")) << entry.path();
            // A save that stopped after it committed leaves what it kept for undoing it, which nothing reads any more.
            for (const auto& file : fs::directory_iterator(entry.path()))
                EXPECT_NE(file.path().extension(), ".prev") << file.path();
            const auto info = OvuIniFile::Read(platform::ToWide(entry.path().string() + "/RevInfo.dat"));
            for (const auto& [store, key] :
                 {std::pair{"poc_layer", "PocLayerRev"}, std::pair{"poc_primitive", "PocPrimitiveRev"},
                  std::pair{"texture_mapping", "TextureMappingRev"}, std::pair{"database", "Database"}})
                referenced.emplace(store, info ? info->GetInt("ReferenceInfo", key).value_or(0) : 0);
        }
        for (const auto& entry : fs::recursive_directory_iterator(root))
            EXPECT_FALSE(entry.path().filename().string().starts_with(".tmp-")) << entry.path();
        for (const auto& entry : fs::directory_iterator(platform::SystemPath(project).string()))
            EXPECT_FALSE(entry.path().filename().string().starts_with(".tmp-")) << entry.path();
        if (operation == Operation::Delete)
            return;
        for (const char* store : {"poc_layer", "poc_primitive", "texture_mapping", "database"}) {
            for (const auto& entry : fs::directory_iterator(root / store))
                EXPECT_TRUE(referenced.contains({store, std::stoi(entry.path().filename().string())})) << entry.path();
        }
    }

    const std::wstring pristine = testing_support::Scratch("pristine").wstring();
};

TEST_P(RevisionCrash, EveryListedRevisionComesBackWhereverTheOperationStops) {
    for (const bool die : {true, false}) {
        bool reached = true;
        for (int change = 1; reached; ++change) {
            SCOPED_TRACE(testing::Message() << (die ? "killed at change " : "failed change ") << change);
            Restart();
            const Attempt run = RunInChild(GetParam(), change, die);
            reached = run.reached;
            ExpectConsistent(GetParam(), run.outcome);
            if (HasFailure())
                return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Operations, RevisionCrash,
                         testing::Values(Operation::Save, Operation::Open, Operation::Delete), [](const auto& test) {
                             return std::string(test.param == Operation::Save   ? "Save"
                                                : test.param == Operation::Open ? "Open"
                                                                                : "Delete");
                         });

/// The save stops, to be killed, at the first change it makes once `g_stopAt` exists.
std::string g_stopAt;
int g_stopped = -1;

bool StopOnceThere() {
    if (access(g_stopAt.c_str(), F_OK) == 0) {
        const char byte = '!';
        if (write(g_stopped, &byte, 1) == 1)
            pause();
        _exit(1);
    }
    return true;
}

/// A writer in another process opens `revision` and saves the project as `marker`; it is killed with SIGKILL at the
/// first change that the save makes once `stopAt` exists. False when it did not get there.
bool KillSaveOnceThere(const std::wstring& project, int revision, const std::string& marker,
                       const std::wstring& stopAt) {
    int stopped[2];
    if (pipe(stopped) != 0)
        return false;
    const pid_t saver = StartSaver<QuietDataFolder>(project, revision, [&](TestManager& host, TestController& writer) {
        writer.marker = marker;
        g_stopAt = platform::SystemPath(stopAt).string();
        g_stopped = stopped[1];
        platform::SetFileChangeHook(StopOnceThere);
        host.SaveProjectRevision(L"", writer);
        return 1;
    });
    close(stopped[1]);
    char byte = 0;
    const bool reached = read(stopped[0], &byte, 1) == 1;
    close(stopped[0]);
    kill(saver, SIGKILL);
    int status = 0;
    waitpid(saver, &status, 0);
    return reached && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

/// While it lives, every look at a path containing the fragment fails with EIO but the first: an open can see that a
/// revision is there, and then no more.
class LooksFailingAfterTheFirst {
public:
    explicit LooksFailingAfterTheFirst(std::string fragment) {
        s_fragment = std::move(fragment);
        s_seen = 0;
        platform::SetFileLookHook(Fail);
    }
    LooksFailingAfterTheFirst(const LooksFailingAfterTheFirst&) = delete;
    LooksFailingAfterTheFirst& operator=(const LooksFailingAfterTheFirst&) = delete;
    ~LooksFailingAfterTheFirst() { platform::SetFileLookHook(nullptr); }

private:
    static int Fail(const char* path) {
        return std::string_view(path).find(s_fragment) != std::string_view::npos && s_seen++ > 0 ? EIO : 0;
    }
    static inline std::string s_fragment;
    static inline int s_seen = 0;
};

int DatabaseStoreOf(const std::wstring& revisionFolder) {
    const auto info = OvuIniFile::Read(revisionFolder + L"/RevInfo.dat");
    return info ? info->GetInt("ReferenceInfo", "Database").value_or(-1) : -1;
}

using KilledSave = RevisionFixture;

TEST_F(KilledSave, ReaderBetweenItAndTheNextWriterLeavesEveryRevisionItsOwnDatabase) {
    for (const char* marker : {"one", "two", "three"}) {
        WriteSideFiles({{L"Database/model.db", std::string("database ") + marker}});
        controller.marker = marker;
        ASSERT_GT(manager.SaveProjectRevision(L"", controller), 0);
    }
    ASSERT_TRUE(folder.ClearSession());
    const std::wstring keptNative = RevisionFolder(4) + L"/Top.qvproj.prev";
    const std::wstring keptXml = RevisionFolder(4) + L"/Top.qvprojx.prev";

    // The writer of revision 3 begins to save revision 4, and is killed once it has kept the session's files.
    ASSERT_TRUE(KillSaveOnceThere(project, 3, "four", keptXml));
    ASSERT_TRUE(platform::FoundFile(keptNative) && platform::FoundFile(keptXml));
    const std::string staleNative = Contents(keptNative);
    const std::string staleXml = Contents(keptXml);

    // A reader copies revision 2 in, and with it the kept files lose their meaning.
    OrvaneBaseEnv::SetProjectReadOnlyApplication(true);
    {
        QuietDataFolder readerFolder;
        TestManager reader(&readerFolder);
        ASSERT_TRUE(reader.OpenProjectRevision(project, 2));
        EXPECT_EQ(Contents(project + L"/Database/model.db"), "database two");
        EXPECT_FALSE(platform::FoundThere(keptNative) || platform::FoundThere(keptXml));
    }
    OrvaneBaseEnv::SetProjectReadOnlyApplication(false);

    // Kept files that an earlier reader left beside the copy are not put back either.
    Write(keptNative, staleNative);
    Write(keptXml, staleXml);
    QuietDataFolder writerFolder;
    TestManager writer(&writerFolder);
    ASSERT_TRUE(writer.OpenProjectRevision(project, 3));
    EXPECT_EQ(Contents(nativeFile), "native three");
    EXPECT_THAT(Contents(xmlFile), HasSubstr("<marker>three</marker>"));
    EXPECT_EQ(Contents(project + L"/Database/model.db"), "database three");

    controller.marker = "five";
    const int next = writer.SaveProjectRevision(L"", controller);
    ASSERT_GT(next, 3);
    EXPECT_EQ(DatabaseStoreOf(RevisionFolder(next)), DatabaseStoreOf(RevisionFolder(3)));
    EXPECT_EQ(Listed(), (std::map<int, int>{{1, 0}, {2, 1}, {3, 2}, {next, 3}}));
}

TEST_F(KilledSave, KeptFilesOlderThanARevisionCommittedAfterThemNeverComeBack) {
    for (const char* marker : {"one", "two", "three"}) {
        controller.marker = marker;
        ASSERT_GT(manager.SaveProjectRevision(L"", controller), 0);
    }
    ASSERT_TRUE(folder.ClearSession());
    const std::wstring keptXml = RevisionFolder(4) + L"/Top.qvprojx.prev";
    // Save 4 is killed once it has kept the session's files, which name revision 3.
    ASSERT_TRUE(KillSaveOnceThere(project, 3, "four", keptXml));
    {
        // Save 5 commits while another process has the project, and is killed before it discards save 4's files.
        const Holder reader(project, OvuDataFolder::LockMode::Read);
        ASSERT_TRUE(KillSaveOnceThere(project, 3, "five", RevisionFolder(5) + L"/RevInfo.dat"));
    }
    ASSERT_TRUE(platform::FoundFile(keptXml));
    ASSERT_EQ(Listed(), (std::map<int, int>{{1, 0}, {2, 1}, {3, 2}, {5, 3}}));
    // The host goes on working on revision 5 and writes the session's files again.
    Write(nativeFile, "native later");
    Write(xmlFile, XmlProject("later"));
    ASSERT_TRUE(OvuProjectFile::OverwriteFilesWithChangingRevisionNumber(xmlFile, 5));
    {
        // While it cannot be told whether revision 5 committed, nothing is put back or removed; the session is read.
        const LooksFailingAfterTheFirst failing("project/5/RevInfo.dat");
        QuietDataFolder session;
        TestManager host(&session);
        ASSERT_TRUE(host.OpenProjectRevision(project, 5));
        EXPECT_THAT(host.read, testing::ElementsAre("native later"));
        EXPECT_TRUE(platform::FoundFile(keptXml));
        EXPECT_TRUE(platform::FoundThere(RevisionFolder(5) + L"/Top.qvprojx.prev"));
    }
    QuietDataFolder writerFolder;
    TestManager writer(&writerFolder);
    ASSERT_TRUE(writer.OpenProjectRevision(project, 5));
    EXPECT_THAT(writer.read, testing::ElementsAre("native later"));
    EXPECT_THAT(writer.copiedFrom, testing::ElementsAre(L""));
    EXPECT_EQ(Contents(nativeFile), "native later");
    EXPECT_THAT(Contents(xmlFile), HasSubstr("<marker>later</marker>"));
    EXPECT_FALSE(platform::FoundThere(RevisionFolder(4)));
    for (const std::wstring& name : Names(RevisionFolder(5)))
        EXPECT_FALSE(name.ends_with(L".prev")) << platform::ToUtf8(name);
}

/// Where a later save, made on the files that an earlier one left half written, is killed: once it has kept the
/// native project file, or both.
class KilledSaveOnHalfWrittenFiles : public RevisionFixture, public testing::WithParamInterface<const wchar_t*> {};

TEST_P(KilledSaveOnHalfWrittenFiles, LeavesWhatTheEarlierSaveKeptToBeReadAndPutBack) {
    controller.marker = "one";
    ASSERT_EQ(manager.SaveProjectRevision(L"", controller), 1);
    ASSERT_TRUE(folder.ClearSession());
    // Save 2 was killed once the host had written the native project file; the XML one is still revision 1's.
    Write(RevisionFolder(2) + L"/Top.qvproj.prev", Contents(nativeFile));
    Write(RevisionFolder(2) + L"/Top.qvprojx.prev", Contents(xmlFile));
    Write(nativeFile, "native never saved");
    {
        // Save 3, by a writer that could not put them back since another process has the project, is killed too.
        const Holder reader(project, OvuDataFolder::LockMode::Read);
        ASSERT_TRUE(KillSaveOnceThere(project, 1, "three", RevisionFolder(3) + L'/' + GetParam()));
    }
    OrvaneBaseEnv::SetProjectReadOnlyApplication(true);
    {
        QuietDataFolder readerFolder;
        TestManager reader(&readerFolder);
        ASSERT_TRUE(reader.OpenProjectRevision(project, 1));
        EXPECT_THAT(reader.read, testing::ElementsAre("native one"));
    }
    OrvaneBaseEnv::SetProjectReadOnlyApplication(false);
    QuietDataFolder writerFolder;
    TestManager writer(&writerFolder);
    ASSERT_TRUE(writer.OpenProjectRevision(project, 1));
    EXPECT_THAT(writer.read, testing::ElementsAre("native one"));
    EXPECT_EQ(Contents(nativeFile), "native one");
    EXPECT_EQ(Listed(), (std::map<int, int>{{1, 0}}));
}

INSTANTIATE_TEST_SUITE_P(KeptFiles, KilledSaveOnHalfWrittenFiles,
                         testing::Values(L"Top.qvproj.prev", L"Top.qvprojx.prev"), [](const auto& test) {
                             return std::string(std::wstring_view(test.param) == L"Top.qvproj.prev" ? "NativeKept"
                                                                                                    : "BothKept");
                         });

/// Hosts that save one revision after another, each with as many notes as its number and a database of its own, each
/// in another process that is killed with SIGKILL after a while; between them, readers and writers open revisions.
/// OVBASE_KILL_LOOP_KILLS asks for another number of kills.
class KillLoop : public RevisionFixture {
protected:
    static std::string NativeOf(int revision) { return "native " + NotesOf(revision); }
    static std::string NotesOf(int revision) { return std::to_string(revision) + " notes"; }
    static std::string DatabaseOf(int revision) { return "database " + std::to_string(revision); }

    /// Starts the saving host on the newest revision, and waits until it has opened it.
    pid_t StartSavingHost(int newest) {
        int opened[2];
        EXPECT_EQ(pipe(opened), 0);
        const pid_t saver =
            StartSaver<QuietDataFolder>(project, newest, [&](TestManager& host, TestController& writer) {
                if (write(opened[1], "!", 1) != 1)
                    return 2;
                for (;;) {
                    const int next = host.GetLatestRevisionNumber(project + L"/Revision/project") + 1;
                    Write(project + L"/Database/model.db", DatabaseOf(next));
                    writer.marker = NotesOf(next);
                    if (host.SaveProjectRevision(L"", writer) != next)
                        return 3;
                }
            });
        close(opened[1]);
        char byte = 0;
        EXPECT_GE(read(opened[0], &byte, 1), 0);
        close(opened[0]);
        return saver;
    }

    /// How the saving host ends when it cannot open the revision: another process that has the project keeps it from
    /// being copied in.
    static constexpr int kCannotOpen = 1;
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    static constexpr int kKills = 60; ///< The sanitizers' builds run several times slower.
    static constexpr int kSlowdown = 3;
#else
    static constexpr int kKills = 200;
    static constexpr int kSlowdown = 1;
#endif
    /// About as long as two saves take, so that the kills fall anywhere in the first or the second.
    static constexpr std::chrono::microseconds kSaveTime{40000 * kSlowdown};

    int Newest() const {
        const std::map<int, int> listed = Listed();
        return listed.empty() ? 0 : listed.rbegin()->first;
    }

    /// Whether every listed revision holds, in its own folder and its database store, what its save wrote.
    int WrongRevisions(int& checked) const {
        TestManager query(nullptr);
        int wrong = 0;
        for (const auto& [revision, parent] : Listed()) {
            ++checked;
            const std::wstring database = query.GetProjectRevisionDatabaseFolderPath(project, revision);
            if (Contents(RevisionFolder(revision) + L"/Top.qvrev") != NativeOf(revision) ||
                Contents(database + L"/model.db") != DatabaseOf(revision)) {
                ++wrong;
                ADD_FAILURE() << "revision " << revision << " holds what another save wrote";
            }
        }
        return wrong;
    }
};

TEST_F(KillLoop, OpensBetweenKilledSavesReadOnlyWhatWasCommitted) {
    const char* asked = std::getenv("OVBASE_KILL_LOOP_KILLS");
    const int kills = asked ? std::max(1, std::atoi(asked)) : kKills;
    Write(project + L"/Database/model.db", DatabaseOf(1));
    controller.marker = NotesOf(1);
    ASSERT_EQ(manager.SaveProjectRevision(L"", controller), 1);
    ASSERT_TRUE(folder.ClearSession());

    std::mt19937 random(20261229);
    int opens = 0;
    int wrongOpens = 0;
    int refused = 0;
    int killed = 0;
    for (int round = 0; killed < kills && round < 4 * kills && !HasFatalFailure(); ++round) {
        SCOPED_TRACE(round);
        // Sometimes another process has the project while the host saves, so that its open recovers nothing.
        std::optional<Holder> during;
        if (random() % 4 == 0)
            during.emplace(project, OvuDataFolder::LockMode::Read);
        const pid_t saver = StartSavingHost(Newest());
        std::this_thread::sleep_for(std::chrono::microseconds(random() % kSaveTime.count()));
        ASSERT_EQ(kill(saver, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(saver, &status, 0), saver);
        const bool wasKilled = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        ASSERT_TRUE(wasKilled || (during && WIFEXITED(status) && WEXITSTATUS(status) == kCannotOpen))
            << "the saving host ended by itself, status " << status;
        killed += wasKilled ? 1 : 0;
        during.reset();

        // A reader, a writer that has the project alone, or a writer while another process has it.
        const int kind = static_cast<int>(random() % 3);
        std::optional<Holder> other;
        if (kind == 2)
            other.emplace(project, OvuDataFolder::LockMode::Read);
        OrvaneBaseEnv::SetProjectReadOnlyApplication(kind == 0);
        const std::map<int, int> listed = Listed();
        ASSERT_FALSE(listed.empty());
        auto pick = listed.rbegin();
        if (random() % 4 == 0)
            std::advance(pick, random() % listed.size());
        const int revision = pick->first;
        {
            QuietDataFolder session;
            TestManager host(&session);
            if (host.OpenProjectRevision(project, revision)) {
                ++opens;
                if (host.read.back() != NativeOf(revision)) {
                    ++wrongOpens;
                    ADD_FAILURE() << "revision " << revision << " read as " << host.read.back();
                }
                if (!host.copiedFrom.back().empty() &&
                    Contents(project + L"/Database/model.db") != DatabaseOf(revision))
                    ADD_FAILURE() << "revision " << revision << " was copied in with another database";
            } else {
                // Only a copy that another process keeps from being made may fail.
                EXPECT_EQ(kind, 2) << "revision " << revision;
                ++refused;
            }
        }
        OrvaneBaseEnv::SetProjectReadOnlyApplication(false);
    }
    int checked = 0;
    const int wrong = WrongRevisions(checked);
    EXPECT_EQ(killed, kills);
    std::cout << killed << " kills; " << opens << " opens read, " << wrongOpens << " of them wrong, " << refused
              << " refused while another process had the project; " << checked << " revisions checked, " << wrong
              << " of them wrong\n";
    EXPECT_EQ(wrongOpens, 0);
    EXPECT_EQ(wrong, 0);
}

} // namespace
} // namespace ovbase
