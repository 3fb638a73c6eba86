#include "RevisionFixture.h"
#include "ovbase/foundation/OvuIniFile.h"
#include "platform/Text.h"

#include <gmock/gmock.h>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <set>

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

/// The save stops, to be killed, once it has kept the session's XML project file: `g_keptXml` exists.
std::string g_keptXml;
int g_stopped = -1;

bool StopOnceKept() {
    if (access(g_keptXml.c_str(), F_OK) == 0) {
        const char byte = '!';
        if (write(g_stopped, &byte, 1) == 1)
            pause();
        _exit(1);
    }
    return true;
}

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
    int stopped[2];
    ASSERT_EQ(pipe(stopped), 0);
    const pid_t saver = StartSaver<QuietDataFolder>(project, 3, [&](TestManager& host, TestController& writer) {
        g_keptXml = platform::SystemPath(keptXml).string();
        g_stopped = stopped[1];
        platform::SetFileChangeHook(StopOnceKept);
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
    ASSERT_TRUE(reached && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ASSERT_TRUE(platform::IsFile(keptNative) && platform::IsFile(keptXml));
    const std::string staleNative = Contents(keptNative);
    const std::string staleXml = Contents(keptXml);

    // A reader copies revision 2 in, and with it the kept files lose their meaning.
    OrvaneBaseEnv::SetProjectReadOnlyApplication(true);
    {
        QuietDataFolder readerFolder;
        TestManager reader(&readerFolder);
        ASSERT_TRUE(reader.OpenProjectRevision(project, 2));
        EXPECT_EQ(Contents(project + L"/Database/model.db"), "database two");
        EXPECT_FALSE(platform::Exists(keptNative) || platform::Exists(keptXml));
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

} // namespace
} // namespace ovbase
