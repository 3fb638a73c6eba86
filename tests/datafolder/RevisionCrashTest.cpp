#include "Holder.h"
#include "NoteController.h"
#include "RevisionFixture.h"
#include "ovbase/foundation/OvuIniFile.h"
#include "ovbase/projectfile/OvuProjectFile.h"
#include "platform/FileHints.h"
#include "platform/Text.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <set>
#include <sstream>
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
    std::string marker; ///< Of the XML project file.
    std::vector<int> notes;
    SideFiles sideFiles;
};

const Snapshot kOne{"native one",
                    "one",
                    {},
                    {{L"PointCloud/scan.poc_layer", "layers 1"},
                     {L"PointCloud/scan.poc_primitive", "primitives 1"},
                     {L"TextureImage/TextureMap.dat", "textures 1"},
                     {L"Database/model.db", "database 1"}}};
const Snapshot kTwo{"native two",
                    "two",
                    {},
                    {{L"PointCloud/scan.poc_layer", "layers 2"},
                     {L"PointCloud/scan.poc_primitive", "primitives 1"},
                     {L"TextureImage/TextureMap.dat", "textures 1"},
                     {L"Database/model.db", "database 2"}}};
/// What the session holds, unsaved, on top of revision 2: a note, which a save appends to revision 2's XML project
/// file, as the guide's host does. A save makes it revision 3.
const Snapshot kEdited{"native three",
                       "two",
                       {1},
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
                Manager::DeleteResults results;
                if (!host.OpenProjectRevision(project, 2))
                    _exit(1);
                NoteController writer(host, "three");
                writer.AddNote();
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
        EXPECT_EQ(NoteIdsOf(xml), snapshot.notes);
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
            ExpectRestores(saved ? 3 : 2,
                           saved ? kEdited : Snapshot{kTwo.native, kTwo.marker, kTwo.notes, kEdited.sideFiles}, false);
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

/// A writer in another process opens `revision`, adds a note and saves the project as `marker`, as the guide's host
/// does; it is killed with SIGKILL at the first change that the save makes once `stopAt` exists. False when it did
/// not get there.
bool KillSaveOnceThere(const std::wstring& project, int revision, const std::string& marker,
                       const std::wstring& stopAt) {
    int stopped[2];
    if (pipe(stopped) != 0)
        return false;
    const pid_t saver = StartSaver<QuietDataFolder>(project, revision, [&](TestManager& host) {
        NoteController writer(host, marker);
        writer.AddNote();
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

class KilledSave : public RevisionFixture {
protected:
    /// Revisions 1 to 3, saved as "one", "two" and "three", and no session open.
    void SaveThree() {
        for (const char* marker : {"one", "two", "three"}) {
            controller.marker = marker;
            ASSERT_GT(manager.SaveProjectRevision(L"", controller), 0);
        }
        ASSERT_TRUE(folder.ClearSession());
    }
};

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
    SaveThree();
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

TEST_F(KilledSave, KeptFilesStayWhileAReaderHasTheProject) {
    SaveThree();
    const std::wstring keptNative = RevisionFolder(4) + L"/Top.qvproj.prev";
    const std::wstring keptXml = RevisionFolder(4) + L"/Top.qvprojx.prev";
    // Save 4 is killed once it has kept the session's files; readers that open now are handed those.
    ASSERT_TRUE(KillSaveOnceThere(project, 3, "four", keptXml));
    const std::string native = Contents(keptNative);
    {
        const Holder reader(project, OvuDataFolder::LockMode::Read);
        QuietDataFolder writerFolder;
        TestManager writer(&writerFolder);
        ASSERT_TRUE(writer.OpenProjectRevision(project, 3));
        controller.marker = "five";
        ASSERT_EQ(writer.SaveProjectRevision(L"", controller), 5);
        // The reader may still be reading them.
        EXPECT_EQ(Contents(keptNative), native);
        EXPECT_TRUE(platform::FoundFile(keptXml));
    }
    // Once nobody else has the project, a writer takes them away, and they never came back.
    QuietDataFolder writerFolder;
    TestManager writer(&writerFolder);
    ASSERT_TRUE(writer.OpenProjectRevision(project, 5));
    EXPECT_THAT(writer.read, testing::ElementsAre("native five"));
    EXPECT_FALSE(platform::FoundThere(RevisionFolder(4)));
}

// A writer that goes on from what a killed save kept, while a reader keeps it from putting them back, and whose host
// refuses them, leaves the session's own files as they were, byte for byte; the next one reads the kept files.
TEST_F(KilledSave, AHostThatRefusesTheKeptFilesLeavesTheSessionsOwn) {
    SaveThree();
    const std::wstring keptNative = RevisionFolder(4) + L"/Top.qvproj.prev";
    ASSERT_TRUE(KillSaveOnceThere(project, 3, "four", RevisionFolder(4) + L"/Top.qvprojx.prev"));
    // What the killed save may have left of the session's files.
    Write(nativeFile, "half written");
    const std::string xml = Contents(xmlFile);
    const Holder reader(project, OvuDataFolder::LockMode::Read);
    QuietDataFolder writerFolder;
    TestManager writer(&writerFolder);
    writer.readSucceeds = false;
    EXPECT_FALSE(writer.OpenProjectRevision(project, 3));
    EXPECT_THAT(writer.read, testing::ElementsAre(Contents(keptNative)));
    EXPECT_EQ(Contents(nativeFile), "half written");
    EXPECT_EQ(Contents(xmlFile), xml);
    EXPECT_EQ(BytesBesideTheSession(platform::SystemPath(project).string()), 0u);
    writer.readSucceeds = true;
    ASSERT_TRUE(writer.OpenProjectRevision(project, 3));
    EXPECT_EQ(Contents(nativeFile), Contents(keptNative));
    EXPECT_EQ(BytesBesideTheSession(platform::SystemPath(project).string()), 0u);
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

/// What keeps a writer from having the project alone: another process that reads it, or one that is changing a
/// revision's comment.
enum class Other { None, Reader, CommentChanger };

int g_changing = -1;

/// Tells that the change has begun, and waits inside it to be killed.
bool PauseInChange() {
    const char byte = '!';
    if (write(g_changing, &byte, 1) == 1)
        pause();
    _exit(1);
}

/// Another process that changes revisions' comments: over and over while it lives, or once, waiting inside the change,
/// that is with the project held, to be killed.
class CommentChanger {
public:
    CommentChanger(const std::wstring& project, bool once) {
        int ready[2];
        EXPECT_EQ(pipe(ready), 0);
        m_process = fork();
        if (m_process == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            TestManager host(nullptr);
            if (once) {
                g_changing = ready[1];
                platform::SetFileChangeHook(PauseInChange);
                host.ChangeProjectRevisionComment(project, 1, L"changed");
                _exit(1);
            }
            if (write(ready[1], "!", 1) != 1)
                _exit(1);
            for (int round = 0;; ++round) {
                const int latest = std::max(1, host.GetLatestRevisionNumber(project + L"/Revision/project"));
                host.ChangeProjectRevisionComment(project, 1 + round % latest, L"comment " + std::to_wstring(round));
            }
        }
        close(ready[1]);
        char answer = 0;
        EXPECT_EQ(read(ready[0], &answer, 1), 1) << "the comment changer did not get going";
        close(ready[0]);
    }
    CommentChanger(const CommentChanger&) = delete;
    CommentChanger& operator=(const CommentChanger&) = delete;
    ~CommentChanger() {
        if (m_process > 0 && kill(m_process, SIGKILL) == 0)
            waitpid(m_process, nullptr, 0);
    }

private:
    pid_t m_process;
};

/// The other process while it lives.
class OtherProcess {
public:
    OtherProcess(const std::wstring& project, Other other, bool once) {
        if (other == Other::Reader)
            m_reader.emplace(project, OvuDataFolder::LockMode::Read);
        else if (other == Other::CommentChanger)
            m_changer.emplace(project, once);
    }

private:
    std::optional<Holder> m_reader;
    std::optional<CommentChanger> m_changer;
};

std::string NameOf(Other other) {
    return other == Other::None ? "Alone" : other == Other::Reader ? "BesideAReader" : "BesideACommentChanger";
}

/// Revisions 1 to 5, saved as the guide's host saves them: each with one note more than its parent, revision 1 with
/// none, and each with a database of its own.
class NotedRevisions : public RevisionFixture {
protected:
    void SetUp() override {
        RevisionFixture::SetUp();
        Write(xmlFile, XmlProject("notes"));
        NoteController writer(manager, "1");
        for (int revision = 1; revision <= 5; ++revision) {
            if (revision > 1)
                writer.AddNote();
            WriteSideFiles({{L"Database/model.db", "database " + std::to_string(revision)}});
            writer.marker = std::to_string(revision);
            ASSERT_EQ(manager.SaveProjectRevision(L"", writer), revision);
            writer.Saved();
        }
        ASSERT_TRUE(folder.ClearSession());
    }

    std::vector<int> CommittedNotes(int revision) const {
        return NoteIdsOf(Contents(RevisionFolder(revision) + L"/Top.xml"));
    }

    /// A writer on `session` opens revision 5, which a killed save 6 left behind, adds a note and saves: it reads notes
    /// 1 to 4, and commits those and its own note 5 as a child of revision 5.
    void ExpectWriterCommitsWhatItReadAndItsOwnNote(OvuDataFolder& session) {
        TestManager writer(&session);
        ASSERT_TRUE(writer.OpenProjectRevision(project, 5));
        EXPECT_THAT(writer.readNotes, testing::ElementsAre(testing::ElementsAre(1, 2, 3, 4)));
        NoteController notes(writer, "7");
        notes.AddNote();
        const int saved = writer.SaveProjectRevision(L"", notes);
        ASSERT_GT(saved, 5);
        notes.Saved();
        EXPECT_THAT(notes.notes, testing::ElementsAre(1, 2, 3, 4, 5));
        EXPECT_EQ(CommittedNotes(saved), notes.notes);
        EXPECT_EQ(Listed().at(saved), 5);
    }
};

class KilledSaveThenWriter : public NotedRevisions, public testing::WithParamInterface<Other> {};

TEST_P(KilledSaveThenWriter, CommitsWhatTheWriterReadAndItsOwnNoteOnly) {
    // Save 6, with a note 5 of its own, is killed once its host has written the session's files.
    ASSERT_TRUE(KillSaveOnceThere(project, 5, "6", RevisionFolder(6) + L"/Top.qvrev"));
    ASSERT_THAT(NoteIdsOf(Contents(xmlFile)), testing::ElementsAre(1, 2, 3, 4, 5));
    ASSERT_EQ(Listed().size(), 5U);

    const OtherProcess other(project, GetParam(), true);
    QuietDataFolder session;
    ExpectWriterCommitsWhatItReadAndItsOwnNote(session);
}

INSTANTIATE_TEST_SUITE_P(Others, KilledSaveThenWriter,
                         testing::Values(Other::None, Other::Reader, Other::CommentChanger),
                         [](const auto& test) { return NameOf(test.param); });

// A host that keeps the project lock out of its sessions never has the project to itself, so it cannot undo the
// killed save; it saves on what it read all the same.
TEST_F(NotedRevisions, KilledSaveThenWriterWithoutTheLockCommitsWhatItReadAndItsOwnNoteOnly) {
    ASSERT_TRUE(KillSaveOnceThere(project, 5, "6", RevisionFolder(6) + L"/Top.qvrev"));
    ASSERT_THAT(NoteIdsOf(Contents(xmlFile)), testing::ElementsAre(1, 2, 3, 4, 5));

    UnlockedDataFolder session;
    ExpectWriterCommitsWhatItReadAndItsOwnNote(session);
}

/// The guide's controller, whose host then fails to finish the save.
struct FailingNoteController : NoteController {
    using NoteController::NoteController;
    bool SaveProjectFiles(const std::wstring& nativeFile, const std::wstring& xmlFile) override {
        NoteController::SaveProjectFiles(nativeFile, xmlFile);
        return false;
    }
};

// Beside another process the writer cannot undo the killed save; the session's files that it took up are its own from
// then on, and a save of its own that fails gives them back as they were when it began, with every later edit.
TEST_F(NotedRevisions, FailedSaveAfterAKilledOneKeepsTheSessionsEditsSinceTheOpen) {
    ASSERT_TRUE(KillSaveOnceThere(project, 5, "6", RevisionFolder(6) + L"/Top.qvrev"));
    const OtherProcess other(project, Other::Reader, false);
    QuietDataFolder session;
    TestManager writer(&session);
    ASSERT_TRUE(writer.OpenProjectRevision(project, 5));
    ASSERT_THAT(writer.readNotes, testing::ElementsAre(testing::ElementsAre(1, 2, 3, 4)));
    // The host removes note 2 from the session's XML project file at once, then fails to save a note it added.
    ASSERT_TRUE(OvuProjectFile::DeleteSpecifiedNoteAndOverwriteFile(xmlFile, 4, 2));
    const std::string edited = Contents(xmlFile);
    ASSERT_THAT(NoteIdsOf(edited), testing::ElementsAre(1, 3, 4));
    FailingNoteController notes(writer, "7");
    notes.notes = {1, 3, 4};
    notes.AddNote();
    EXPECT_EQ(writer.SaveProjectRevision(L"", notes), -1);
    EXPECT_THAT(NoteIdsOf(Contents(xmlFile)), testing::ElementsAre(1, 3, 4));
    EXPECT_TRUE(Contents(xmlFile) == edited);
    EXPECT_EQ(Contents(nativeFile), "native 5");
    EXPECT_EQ(writer.GetCurrentProjectRevisionNumber(), 5);
}

using KilledSaveBesideUnreadableRevision = NotedRevisions;

TEST_F(KilledSaveBesideUnreadableRevision, OpenThatCannotTellWhetherASaveWasCutShortChangesNothing) {
    // Work on revision 5 whose save is killed once it has stored its database, before it commits.
    const SideFiles work{{L"Database/model.db", "database changed"}, {L"Database/work.db", "work"}};
    WriteSideFiles(work);
    ASSERT_TRUE(KillSaveOnceThere(project, 5, "6", project + L"/Revision/database/6/work.db"));
    ASSERT_EQ(Listed().size(), 5U);
    const std::string native = Contents(nativeFile);
    const std::string xml = Contents(xmlFile);
    const std::string unreadable = platform::SystemPath(RevisionFolder(3)).string();
    for (const bool reader : {true, false}) {
        SCOPED_TRACE(reader ? "reader" : "writer");
        OrvaneBaseEnv::SetProjectReadOnlyApplication(reader);
        const testing_support::LogCapture log;
        QuietDataFolder session;
        TestManager host(&session);
        ASSERT_EQ(chmod(unreadable.c_str(), 0), 0);
        bool opened = false;
        {
            const testing_support::WithoutPermissionOverride asAnyUser;
            opened = host.OpenProjectRevision(project, 5);
        }
        ASSERT_EQ(chmod(unreadable.c_str(), 0755), 0);
        EXPECT_FALSE(opened);
        EXPECT_TRUE(log.Contains("cannot tell whether a save was cut short"));
        // The user learns that it is the other revisions that cannot be read.
        EXPECT_THAT(host.messages, testing::ElementsAre(std::wstring(OrvaneBaseEnv::LoadStringFromOVBasePool(
                                       L"Revision", L"CannotCheckInterruptedSaves"))));
        EXPECT_EQ(ReadSideFiles(work), work);
        EXPECT_EQ(Contents(nativeFile), native);
        EXPECT_EQ(Contents(xmlFile), xml);
    }
    // Once it can be told, a writer undoes the save and goes on with the work.
    OrvaneBaseEnv::SetProjectReadOnlyApplication(false);
    QuietDataFolder session;
    TestManager writer(&session);
    ASSERT_TRUE(writer.OpenProjectRevision(project, 5));
    EXPECT_THAT(writer.read, testing::ElementsAre("native 5"));
    EXPECT_THAT(writer.readNotes, testing::ElementsAre(testing::ElementsAre(1, 2, 3, 4)));
    EXPECT_EQ(ReadSideFiles(work), work);
}

TEST_F(KilledSaveBesideUnreadableRevision, NoSingleFailedLookOfTheNextOpenLosesTheWork) {
    const SideFiles work{{L"Database/model.db", "database changed"}, {L"Database/work.db", "work"}};
    WriteSideFiles(work);
    ASSERT_TRUE(KillSaveOnceThere(project, 5, "6", project + L"/Revision/database/6/work.db"));
    const fs::path pristine = testing_support::Scratch("pristine").string();
    fs::copy(platform::SystemPath(project).string(), pristine, fs::copy_options::recursive);
    for (const bool reader : {true, false}) {
        OrvaneBaseEnv::SetProjectReadOnlyApplication(reader);
        bool reached = true;
        for (int look = 1; reached; ++look) {
            SCOPED_TRACE(testing::Message() << (reader ? "reader" : "writer") << ", failed look " << look);
            fs::remove_all(platform::SystemPath(project).string());
            fs::copy(pristine, platform::SystemPath(project).string(), fs::copy_options::recursive);
            QuietDataFolder session;
            TestManager host(&session);
            bool opened = false;
            {
                const FailingNthLook failing(platform::ToUtf8(project), look);
                opened = host.OpenProjectRevision(project, 5);
                reached = failing.Reached();
            }
            // What was read is revision 5, as the killed save found it. The look that fails may be one of the host's
            // own reads, which then finds no file and no notes.
            if (opened && host.read.back() != "<unreadable>") {
                EXPECT_EQ(host.read.back(), "native 5");
            }
            if (opened && !host.readNotes.back().empty()) {
                EXPECT_THAT(host.readNotes.back(), testing::ElementsAre(1, 2, 3, 4));
            }
            EXPECT_THAT(host.copiedFrom, testing::Each(std::wstring())) << "revision 5 was copied over the work";
            EXPECT_EQ(ReadSideFiles(work), work);
            if (HasFailure())
                return;
        }
    }
}

/// Hosts that save one revision after another as the guide's host does, each adding a note to what it read and each
/// with a database of its own, each in another process that is killed with SIGKILL after a while. Meanwhile another
/// process may read the project or change revisions' comments; between them, readers and writers open revisions.
/// OVBASE_KILL_LOOP_KILLS asks for another number of kills.
class KillLoop : public RevisionFixture {
protected:
    static std::string MarkerOf(int revision) { return "saved as " + std::to_string(revision); }
    static std::string NativeOf(int revision) { return "native " + MarkerOf(revision); }
    static std::string DatabaseOf(int revision) { return "database " + std::to_string(revision); }

    /// Starts the saving host on the newest revision, and waits until it has opened it.
    pid_t StartSavingHost(int newest) {
        int opened[2];
        EXPECT_EQ(pipe(opened), 0);
        const pid_t saver = StartSaver<QuietDataFolder>(project, newest, [&](TestManager& host) {
            if (write(opened[1], "!", 1) != 1)
                return 2;
            NoteController writer(host);
            for (;;) {
                const int next = host.GetLatestRevisionNumber(project + L"/Revision/project") + 1;
                Write(project + L"/Database/model.db", DatabaseOf(next));
                writer.marker = MarkerOf(next);
                writer.AddNote();
                if (host.SaveProjectRevision(L"", writer) != next)
                    return 3;
                writer.Saved();
                if (!Report(next, writer.notes))
                    return 4;
            }
        });
        close(opened[1]);
        char byte = 0;
        EXPECT_GE(read(opened[0], &byte, 1), 0);
        close(opened[0]);
        return saver;
    }

    /// What a saver says it saved: one line, the revision and its note ids, in one write.
    bool Report(int revision, const std::vector<int>& notes) const {
        std::string line = std::to_string(revision);
        for (const int id : notes)
            line += ' ' + std::to_string(id);
        line += '\n';
        const int file = open(m_reports.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        const bool written = file >= 0 && write(file, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        if (file >= 0)
            close(file);
        return written;
    }

    /// The notes that each saver reported, by revision; a line that a kill cut short counts for nothing.
    std::map<int, std::vector<int>> Reported() const {
        std::map<int, std::vector<int>> reported;
        std::ifstream file(m_reports);
        std::string line;
        while (std::getline(file, line) && !file.eof()) {
            std::istringstream words(line);
            int revision = 0;
            words >> revision;
            std::vector<int>& notes = reported[revision];
            for (int id = 0; words >> id;)
                notes.push_back(id);
        }
        return reported;
    }

    std::vector<int> CommittedNotes(int revision) const {
        return NoteIdsOf(Contents(RevisionFolder(revision) + L"/Top.xml"));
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
    /// The least time over which the kills are spread: about as long as two saves take on an idle machine.
    static constexpr std::chrono::microseconds kSaveTime{40000 * kSlowdown};

    int Newest() const {
        const std::map<int, int> listed = Listed();
        return listed.empty() ? 0 : listed.rbegin()->first;
    }

    /// What the listed revisions hold, against what their saves wrote.
    struct Tally {
        int checked = 0;
        int wrong = 0;      ///< Holding, in their own folders or their database stores, what another save wrote.
        int reported = 0;   ///< Whose saver lived to say what it saved.
        int unlike = 0;     ///< Whose notes differ from what their saver said.
        int duplicates = 0; ///< Holding two notes of one id.
        int notGrown = 0;   ///< Whose notes are not their parent's and one note more.
    };

    Tally CheckRevisions() const {
        TestManager query(nullptr);
        const std::map<int, std::vector<int>> reported = Reported();
        Tally tally;
        for (const auto& [revision, parent] : Listed()) {
            ++tally.checked;
            const std::wstring database = query.GetProjectRevisionDatabaseFolderPath(project, revision);
            if (Contents(RevisionFolder(revision) + L"/Top.qvrev") != NativeOf(revision) ||
                Contents(database + L"/model.db") != DatabaseOf(revision)) {
                ++tally.wrong;
                ADD_FAILURE() << "revision " << revision << " holds what another save wrote";
            }
            const std::vector<int> notes = CommittedNotes(revision);
            if (std::set<int>(notes.begin(), notes.end()).size() != notes.size()) {
                ++tally.duplicates;
                ADD_FAILURE() << "revision " << revision << " holds two notes of one id";
            }
            if (const auto said = reported.find(revision); said != reported.end()) {
                ++tally.reported;
                if (said->second != notes) {
                    ++tally.unlike;
                    ADD_FAILURE() << "revision " << revision << " holds " << notes.size() << " notes, its saver said "
                                  << said->second.size();
                }
            }
            // Revision 1 has none; every later save adds one to the notes of the revision it went on from.
            std::vector<int> grown = parent > 0 ? CommittedNotes(parent) : std::vector<int>();
            if (revision > 1)
                grown.push_back(grown.empty() ? 1 : std::ranges::max(grown) + 1);
            if (notes != grown) {
                ++tally.notGrown;
                ADD_FAILURE() << "revision " << revision << " is not revision " << parent << " and one note more";
            }
        }
        return tally;
    }

    const std::string m_reports = testing_support::Scratch("reports.txt").string();
};

TEST_F(KillLoop, OpensBetweenKilledSavesReadOnlyWhatWasCommitted) {
    const char* asked = std::getenv("OVBASE_KILL_LOOP_KILLS");
    const int kills = asked ? std::max(1, std::atoi(asked)) : kKills;
    Write(project + L"/Database/model.db", DatabaseOf(1));
    Write(xmlFile, XmlProject("notes"));
    NoteController saves(manager, MarkerOf(1));
    ASSERT_EQ(manager.SaveProjectRevision(L"", saves), 1);
    // The kills are spread over about two saves as long as this one takes, on however busy a machine.
    const auto began = std::chrono::steady_clock::now();
    Write(project + L"/Database/model.db", DatabaseOf(2));
    saves.marker = MarkerOf(2);
    saves.AddNote();
    ASSERT_EQ(manager.SaveProjectRevision(L"", saves), 2);
    const auto saveTime =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began);
    const std::chrono::microseconds window = std::max(kSaveTime, 2 * saveTime);
    ASSERT_TRUE(folder.ClearSession());

    std::mt19937 random(20261229);
    int opens = 0;
    int wrongOpens = 0;
    int refused = 0;
    int killed = 0;
    int beside[3] = {};
    for (int round = 0; killed < kills && round < 4 * kills && !HasFatalFailure(); ++round) {
        SCOPED_TRACE(round);
        // Often another process has the project while the host opens and saves, so that its open recovers nothing
        // and it goes on from what a killed save kept.
        const Other besideSaver = random() % 2 == 0   ? Other::None
                                  : random() % 2 == 0 ? Other::Reader
                                                      : Other::CommentChanger;
        std::optional<OtherProcess> during;
        during.emplace(project, besideSaver, false);
        const pid_t saver = StartSavingHost(Newest());
        std::this_thread::sleep_for(std::chrono::microseconds(random() % window.count()));
        ASSERT_EQ(kill(saver, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(saver, &status, 0), saver);
        const bool wasKilled = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        ASSERT_TRUE(wasKilled ||
                    (besideSaver != Other::None && WIFEXITED(status) && WEXITSTATUS(status) == kCannotOpen))
            << "the saving host ended by itself, status " << status;
        killed += wasKilled ? 1 : 0;
        beside[static_cast<int>(besideSaver)] += wasKilled ? 1 : 0;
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
                if (host.read.back() != NativeOf(revision) || host.readNotes.back() != CommittedNotes(revision)) {
                    ++wrongOpens;
                    ADD_FAILURE() << "revision " << revision << " read as " << host.read.back() << " with "
                                  << host.readNotes.back().size() << " notes";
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
    const Tally tally = CheckRevisions();
    EXPECT_EQ(killed, kills);
    std::cout << killed << " kills (" << beside[0] << " alone, " << beside[1] << " beside a reader, " << beside[2]
              << " beside a comment changer); " << opens << " opens read, " << wrongOpens << " of them wrong, "
              << refused << " refused while another process had the project; " << tally.checked
              << " revisions checked, " << tally.wrong << " of them wrong, " << tally.unlike << " of the "
              << tally.reported << " reported holding other notes than their saver said, " << tally.duplicates
              << " with a duplicate note id, " << tally.notGrown << " not their parent and one note more\n";
    EXPECT_EQ(wrongOpens, 0);
    EXPECT_EQ(tally.wrong, 0);
    EXPECT_EQ(tally.unlike, 0);
    EXPECT_EQ(tally.duplicates, 0);
    EXPECT_EQ(tally.notGrown, 0);
}

/// The open stops at its `g_stopChange`th change of the file system, to be killed there.
int g_stopChange = 0;
int g_stopPipe = -1;

bool StopAtTheCountedChange() {
    if (--g_stopChange != 0)
        return true;
    const char byte = '!';
    if (write(g_stopPipe, &byte, 1) == 1)
        pause();
    _exit(1);
}

using Files = std::map<std::string, std::string>;

/// The session's own files by path below the project folder: not the store's, nor hidden ones and locks, nor what an
/// open set aside.
Files SessionFilesOf(const fs::path& project) {
    Files files;
    for (auto entry = fs::recursive_directory_iterator(project); entry != fs::recursive_directory_iterator(); ++entry) {
        const std::string name = entry->path().filename().string();
        if (name.starts_with('.') || name.starts_with("aside-") || name == "Revision" || name == "Top.qvproj$" ||
            name == "Top.qvproj~") {
            entry.disable_recursion_pending();
            continue;
        }
        if (entry->is_regular_file())
            files[fs::relative(entry->path(), project).string()] = Contents(entry->path().string());
    }
    return files;
}

/// Runs `operation` with a host in another process, which is killed with SIGKILL at the operation's `change`th change
/// of the file system; `before` runs first, unhooked, and must succeed. False when the operation ended before that
/// change, with the process's status.
bool KilledAtChange(int change, const std::function<bool(TestManager&)>& before,
                    const std::function<bool(TestManager&)>& operation, int& status) {
    int stopped[2];
    if (pipe(stopped) != 0)
        return false;
    const pid_t child = fork();
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        QuietDataFolder session;
        TestManager host(&session);
        if (before && !before(host))
            _exit(3);
        g_stopChange = change;
        g_stopPipe = stopped[1];
        platform::SetFileChangeHook(StopAtTheCountedChange);
        const bool done = operation(host);
        platform::SetFileChangeHook(nullptr);
        _exit(done ? 0 : 4);
    }
    close(stopped[1]);
    char byte = 0;
    const bool reached = read(stopped[0], &byte, 1) == 1;
    close(stopped[0]);
    if (reached)
        kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return reached;
}

class KilledOpen : public RevisionCrash {
protected:
    /// What the session may hold after a killed open of revision 1 over unsaved work on revision 2, and the next
    /// writer open of revision 2: the work as it was, or revision 2 copied in over the revision 1 that went in whole.
    bool AsBeforeOrRevisionTwo(bool& asBefore) const {
        const Files before = SessionFilesOf(platform::SystemPath(pristine).string());
        // Revision 2's project files and side files, and the other files of the session as they were.
        Files two = before;
        two.erase("Database/edited.db");
        two["Top.qvproj"] = Contents(RevisionFolder(2) + L"/Top.qvrev");
        two["Top.qvprojx"] = Contents(RevisionFolder(2) + L"/Top.xml");
        for (const auto& [path, bytes] : kTwo.sideFiles)
            two[platform::ToUtf8(path)] = bytes;
        const Files now = SessionFilesOf(platform::SystemPath(project).string());
        asBefore = now == before;
        return asBefore || now == two;
    }

    /// Kills an open of revision 1 over revision 2 at its `change`th change, and saves the project folder it leaves in
    /// `saved`. False when the open ended before.
    bool KillAnOpenAt(int change, const std::wstring& saved) {
        Restart();
        int status = 0;
        if (!KilledAtChange(
                change, [&](TestManager& host) { return host.OpenProjectRevision(project, 2); },
                [&](TestManager& host) { return host.OpenProjectRevision(project, 1); }, status))
            return false;
        fs::remove_all(platform::SystemPath(saved).string());
        fs::copy(platform::SystemPath(project).string(), platform::SystemPath(saved).string(),
                 fs::copy_options::recursive);
        return true;
    }

    /// Puts the project folder back as `saved` holds it.
    void PutBack(const std::wstring& saved) const {
        const fs::path projectPath = platform::SystemPath(project).string();
        fs::remove_all(projectPath);
        fs::copy(platform::SystemPath(saved).string(), projectPath, fs::copy_options::recursive);
    }

    /// The next writer open of revision 2 finds the session as it was or revision 1 whole, and leaves nothing beside.
    void ExpectWholeAfterTheNextWriterOpen() const {
        {
            QuietDataFolder session;
            TestManager host(&session);
            ASSERT_TRUE(host.OpenProjectRevision(project, 2));
        }
        bool asBefore = false;
        EXPECT_TRUE(AsBeforeOrRevisionTwo(asBefore));
        EXPECT_EQ(BytesBesideTheSession(platform::SystemPath(project).string()), 0u);
    }
};

// A host that opens revision 1 over unsaved work on revision 2, with a large layer, is killed with SIGKILL at each
// change the open makes, in turn. The next writer open, of revision 2, finds the session as it was, byte for byte, or
// revision 1 whole, which it copies revision 2 over; and nothing that the killed open set aside or staged is left.
TEST_F(KilledOpen, TheNextWriterOpenUndoesOrFinishesItAndLeavesNothingBeside) {
    const fs::path projectPath = platform::SystemPath(project).string();
    std::string layer(4 << 20, '\0');
    for (std::size_t i = 0; i < layer.size(); ++i)
        layer[i] = static_cast<char>('a' + i * 7 % 26);
    Write(pristine + L"/PointCloud/scan.poc_layer", layer);

    constexpr int kKills = 100;
    int kills = 0;
    int undone = 0;
    int finished = 0;
    int points = 0;
    std::uintmax_t beside = 0;
    for (int change = 1; kills < kKills && !HasFailure();) {
        SCOPED_TRACE(testing::Message() << "killed at change " << change);
        Restart();
        int status = 0;
        const bool reached = KilledAtChange(
            change, [&](TestManager& host) { return host.OpenProjectRevision(project, 2); },
            [&](TestManager& host) { return host.OpenProjectRevision(project, 1); }, status);
        if (!reached) {
            // The open went through before that change: the kills begin again at its first.
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
            ASSERT_GT(change, 1);
            points = std::max(points, change - 1);
            change = 1;
            continue;
        }
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        ++kills;
        ++change;
        {
            QuietDataFolder session;
            TestManager host(&session);
            ASSERT_TRUE(host.OpenProjectRevision(project, 2));
        }
        bool asBefore = false;
        const bool whole = AsBeforeOrRevisionTwo(asBefore);
        undone += asBefore ? 1 : 0;
        finished += whole && !asBefore ? 1 : 0;
        EXPECT_TRUE(whole);
        const std::uintmax_t left = BytesBesideTheSession(projectPath);
        beside += left;
        EXPECT_EQ(left, 0u);
    }
    std::cout << kills << " opens killed at " << points << " points; after the next writer open " << undone
              << " sessions as they were, " << finished << " holding revision 2 over the revision 1 that went in, "
              << beside << " bytes beside the session\n";
    EXPECT_EQ(undone + finished, kills);
}

// The writer open after a killed open of another revision, with each look at the project failing in turn, keeps
// what it could not look at: the open after it still finds the session as it was or the revision whole.
TEST_F(KilledOpen, ALookThatFailsWhileAKilledOpenIsPutRightKeepsWhatItCouldNotSee) {
    const std::wstring killedOpen = testing_support::Scratch("killed open").wstring();
    const fs::path projectPath = platform::SystemPath(project).string();
    int sweeps = 0;
    for (const int change : {12, 40}) {
        if (!KillAnOpenAt(change, killedOpen))
            continue;
        ++sweeps;
        for (const std::string& fragment : {std::string("/aside-"), platform::ToUtf8(project)}) {
            bool reached = true;
            for (int n = 1; reached; ++n) {
                SCOPED_TRACE(testing::Message()
                             << "killed at change " << change << ", failed look " << n << " at " << fragment);
                PutBack(killedOpen);
                {
                    const FailingNthLook failing(fragment, n);
                    QuietDataFolder session;
                    TestManager host(&session);
                    host.OpenProjectRevision(project, 2);
                    reached = failing.Reached();
                }
                ExpectWholeAfterTheNextWriterOpen();
                if (HasFailure())
                    return;
            }
        }
    }
    EXPECT_GT(sweeps, 1);
}

// The writer open that puts right a killed open of another revision is itself killed with SIGKILL at each change it
// makes: the writer open after it still finds the session as it was or revision 1 whole, and leaves nothing beside.
TEST_F(KilledOpen, AKillWhileAKilledOpenIsPutRightLeavesItForTheNextWriterOpen) {
    const fs::path projectPath = platform::SystemPath(project).string();
    const std::wstring killedOpen = testing_support::Scratch("killed open").wstring();
    int recoveries = 0;
    for (const int change : {12, 30, 40, 60}) {
        if (!KillAnOpenAt(change, killedOpen))
            continue;
        for (int recovery = 1;; ++recovery) {
            SCOPED_TRACE(testing::Message() << "open killed at change " << change << ", its recovery at " << recovery);
            PutBack(killedOpen);
            int status = 0;
            if (!KilledAtChange(
                    recovery, nullptr, [&](TestManager& host) { return host.OpenProjectRevision(project, 2); }, status))
                break;
            ++recoveries;
            ExpectWholeAfterTheNextWriterOpen();
            if (HasFailure())
                return;
        }
    }
    std::cout << recoveries << " writer opens killed while they put right a killed open\n";
    EXPECT_GT(recoveries, 10);
}

// A journal whose last line was cut short, as by a short write before a kill, is noted in after its last whole line:
// a writer open that undoes the open only in part, since a file set aside cannot go back yet, leaves a journal that
// still says which files of the session are its own, and the next writer open keeps them.
TEST_F(KilledOpen, AJournalCutShortInALineStillTellsWhatWasPutBack) {
    const fs::path projectPath = platform::SystemPath(project).string();
    Restart();
    const fs::path aside = projectPath / "aside-0~";
    fs::create_directories(aside / "held/Database");
    fs::create_directories(aside / "held/Zblocked");
    std::ofstream(aside / "moves") << "revision 1\nin Database/edited.db\nin Top.qv";
    fs::rename(projectPath / "Database/edited.db", aside / "held/Database/edited.db");
    std::ofstream(projectPath / "Database/edited.db") << "revision 1's";
    // Where this set-aside file goes, a file stands in the way of its folder.
    std::ofstream(aside / "held/Zblocked/x") << "x";
    std::ofstream(projectPath / "Zblocked") << "in the way";
    for (const bool blocked : {true, false}) {
        SCOPED_TRACE(blocked ? "a set-aside file cannot go back" : "all can go back");
        if (!blocked)
            fs::remove(projectPath / "Zblocked");
        QuietDataFolder session;
        TestManager host(&session);
        EXPECT_TRUE(host.OpenProjectRevision(project, 2));
        EXPECT_EQ(Contents((projectPath / "Database/edited.db").string()), "edited");
    }
    EXPECT_EQ(Contents((projectPath / "Zblocked/x").string()), "x");
    EXPECT_FALSE(fs::exists(aside));
}

// A journal of an open that names a path not below the project folder was written by no open: the next writer open
// removes nothing on its word, neither outside the session nor a file of it reached by another spelling, and keeps it.
TEST_F(KilledOpen, AJournalLineThatLeavesTheProjectFolderMovesNothing) {
    const fs::path projectPath = platform::SystemPath(project).string();
    const fs::path outside = projectPath.parent_path() / "outside.db";
    for (const std::string& path : {std::string("../outside.db"), std::string("/Database/model.db"),
                                    std::string("Database/../Database/model.db"), std::string("Database//model.db"),
                                    std::string("./Database/model.db"), std::string("Database/model.db\0.x", 20)}) {
        SCOPED_TRACE(path);
        Restart();
        {
            QuietDataFolder session;
            TestManager host(&session);
            ASSERT_TRUE(host.OpenProjectRevision(project, 2));
        }
        std::ofstream(outside) << "not the session's";
        const Files before = SessionFilesOf(projectPath);
        const fs::path aside = projectPath / "aside-0~";
        fs::create_directory(aside);
        std::ofstream(aside / "moves") << "revision 1\nin " << path << "\n";
        const testing_support::LogCapture log;
        {
            QuietDataFolder session;
            TestManager host(&session);
            EXPECT_TRUE(host.OpenProjectRevision(project, 2));
        }
        EXPECT_EQ(Contents(outside.string()), "not the session's");
        EXPECT_EQ(SessionFilesOf(projectPath), before);
        EXPECT_TRUE(fs::exists(aside / "moves"));
        EXPECT_TRUE(log.Contains("its line 2 names no path below the project folder"));
        fs::remove(outside);
    }
}

// The writer open after a killed save removes what the save left: killed itself at each change of that cleanup, or
// with each removal failing, before its work or after, it leaves a folder that the next writer open still knows for a
// save's and removes. No folder without its information file stays.
TEST_F(KilledOpen, ACleanupOfAKilledSaveThatIsCutShortIsFinishedByTheNextWriterOpen) {
    Restart();
    ASSERT_TRUE(KillSaveOnceThere(project, 2, "three", RevisionFolder(3) + L"/Top.xml"));
    ASSERT_TRUE(fs::exists(platform::SystemPath(RevisionFolder(3) + L"/NewStores.prev").string()));
    const std::wstring killedSave = testing_support::Scratch("killed save").wstring();
    fs::copy(platform::SystemPath(project).string(), platform::SystemPath(killedSave).string(),
             fs::copy_options::recursive);
    const auto restore = [&] {
        fs::remove_all(platform::SystemPath(project).string());
        fs::copy(platform::SystemPath(killedSave).string(), platform::SystemPath(project).string(),
                 fs::copy_options::recursive);
    };
    const fs::path revisions = platform::SystemPath(project + L"/Revision/project").string();
    const auto expectNoHalfFolder = [&] {
        for (const auto& entry : fs::directory_iterator(revisions))
            EXPECT_TRUE(fs::exists(entry.path() / "RevInfo.dat")) << entry.path() << " is left";
        EXPECT_EQ(Listed(), (std::map<int, int>{{1, 0}, {2, 1}}));
    };
    const auto nextWriterOpen = [&] {
        QuietDataFolder session;
        TestManager host(&session);
        return host.OpenProjectRevision(project, 2);
    };
    int kills = 0;
    for (int change = 1;; ++change) {
        SCOPED_TRACE(testing::Message() << "killed at change " << change);
        restore();
        int status = 0;
        const bool reached = KilledAtChange(
            change, nullptr, [&](TestManager& host) { return host.OpenProjectRevision(project, 2); }, status);
        if (!reached)
            break;
        ++kills;
        EXPECT_TRUE(nextWriterOpen());
        expectNoHalfFolder();
        if (HasFailure())
            return;
    }
    EXPECT_GT(kills, 3);
    for (const int fault : {EIO, platform::kDoneButFailed}) {
        bool reached = true;
        for (int n = 1; reached; ++n) {
            SCOPED_TRACE(testing::Message() << (fault == EIO ? "unlink EIO " : "unlink made, EIO ") << n);
            restore();
            {
                // Whether it opens or not, it changes nothing that the store keeps.
                const testing_support::FailingFileCall failing(platform::OpenFileCall::Unlink, fault, n);
                nextWriterOpen();
                reached = failing.Reached();
            }
            EXPECT_TRUE(nextWriterOpen());
            expectNoHalfFolder();
            if (HasFailure())
                return;
        }
    }
    std::cout << kills << " kills in the cleanup of a killed save\n";
}

// A writer that takes up what a killed save kept, while a reader keeps it from putting them back, is killed with
// SIGKILL at each change it makes: once the reader is gone, the next writer puts back the kept files and leaves
// nothing that the killed one set aside or staged.
TEST_F(KilledSave, AWriterKilledWhileItTakesUpTheKeptFilesLeavesNothingBeside) {
    SaveThree();
    ASSERT_TRUE(KillSaveOnceThere(project, 3, "four", RevisionFolder(4) + L"/Top.qvprojx.prev"));
    Write(nativeFile, "half written");
    const std::string kept = Contents(RevisionFolder(4) + L"/Top.qvproj.prev");
    const fs::path projectPath = platform::SystemPath(project).string();
    const std::wstring killedSave = testing_support::Scratch("killed save").wstring();
    fs::copy(projectPath, platform::SystemPath(killedSave).string(), fs::copy_options::recursive);
    int kills = 0;
    for (int change = 1;; ++change) {
        SCOPED_TRACE(testing::Message() << "killed at change " << change);
        fs::remove_all(projectPath);
        fs::copy(platform::SystemPath(killedSave).string(), projectPath, fs::copy_options::recursive);
        bool reached = false;
        {
            const Holder reader(project, OvuDataFolder::LockMode::Read);
            int status = 0;
            reached = KilledAtChange(
                change, nullptr, [&](TestManager& host) { return host.OpenProjectRevision(project, 3); }, status);
        }
        if (!reached)
            break;
        ++kills;
        QuietDataFolder session;
        TestManager host(&session);
        ASSERT_TRUE(host.OpenProjectRevision(project, 3));
        EXPECT_EQ(Contents(nativeFile), kept);
        EXPECT_EQ(BytesBesideTheSession(projectPath), 0u);
        if (HasFailure())
            return;
    }
    EXPECT_GT(kills, 3);
    std::cout << kills << " kills of a writer that took up kept files\n";
}

} // namespace
} // namespace ovbase
