/*
 * Tests how a data folder session lists, finds and takes in a project's symbols and attachments.
 * The tests put files straight into the project tree, call the session, and compare its answers
 * with what lies on disk. Closing and reopening the session separates what was stored from what
 * was only held in memory. Failed looks, a file change hook, racing processes and forked children
 * cut work short at chosen points, and the checks then ask that nothing stored before is lost,
 * replaced or reported wrongly.
 */
#include "DataFolderFixture.h"
#include "platform/FileHints.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "support/LogCapture.h"
#include "support/basic/ProcessRace.h"

#include <gmock/gmock.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>

namespace ovbase {
namespace {

using testing::ElementsAre;
using testing_support::Contents;
using Kind = OvuDataFolder::FolderClassifyType;

// Gives each test an open session on the project and a source file outside it to add from.
class ReferenceFiles : public DataFolderFixture {
protected:
    void SetUp() override { ASSERT_TRUE(folder.ChangeSession(project)); }
    // The string pool language outlives a single test, so it is put back here even when a test
    // ends early on a failed assertion.
    void TearDown() override { OrvaneBaseEnv::SetStringPoolLanguage(m_language.c_str()); }

    // Makes later answers come from the disk. A failed assertion leaves only this helper, so the
    // calling test goes on.
    void Reopen() { ASSERT_TRUE(folder.ClearSession() && folder.ChangeSession(project)); }

    // The length is given because the first byte is zero: without it the string would end there
    // and be empty. The line end and the 0xff byte show up any copy that treats the file as text.
    const std::string bytes{"\0\xff\r\n", 4};
    // The second dot matters: a number for a taken name goes before the last extension only, as in
    // "写真.v2 (1).png".
    const std::wstring source = Write(elsewhere + L"/写真.v2.png", bytes);
    const std::wstring symbols = project + L"/Symbol";
    const std::wstring attachments = project + L"/Attachment";
    // A folder in spite of its extension. Each file in it is named by a UUID and holds the file
    // name of one attachment.
    const std::wstring management = attachments + L"/__FileManage.filelist";

private:
    std::wstring m_language = OrvaneBaseEnv::GetStringPoolLanguage();
};

TEST_F(ReferenceFiles, SymbolListsAreReadInTheUsersLanguage) {
    OrvaneBaseEnv::SetStringPoolLanguage(L"JPN");
    for (const wchar_t* image : {L"/System/pin.png", L"/System/flag.png", L"/System/tree.png", L"/flag.bmp"})
        Write(symbols + image);
    // Rows are the image, then pairs of language and name. In Japanese, pin has its own name and
    // flag falls back to English, its quotes keeping the comma inside. The other rows give no
    // symbol: tree has only a French name, missing.png has no image, one row lacks a name and the
    // last leads out of the System folder.
    Write(symbols + L"/System/NoteSymbol_System_utf8.ini",
          "pin.png,ENG,Pin,JPN,ピン\r\nflag.png,ENG,\"Flag, red\"\r\ntree.png,FRA,Arbre\n"
          "missing.png,ENG,Missing\ntree.png,ENG\n../flag.bmp,ENG,Outside\n");
    // The user's rows have no language. Only the first counts: the second has no name and the
    // third points into another folder.
    Write(symbols + L"/NoteSymbol.ini", "flag.bmp,My flag\r\nflag.bmp\r\nSystem\\pin.png,Outside");

    EXPECT_THAT(folder.GetAllSymbolNameW(), ElementsAre(L"ピン", L"Flag, red", L"My flag"));
    EXPECT_EQ(folder.FindSymbolPathBySymbolUUIDW(L"pin"), symbols + L"/System/pin.png");
    // The UUID is the file name without its extension, so System/flag.png and flag.bmp share one.
    // The user's file wins the look-up, although both names stay in the list.
    EXPECT_EQ(folder.FindSymbolFileNameBySymbolUUIDW(L"flag"), L"flag.bmp");
    EXPECT_EQ(folder.FindSymbolUUIDBySymbolNameW(L"ピン"), L"pin");
    // The pool keeps languages that are not in use, so a name that the list leaves out is still
    // found here.
    EXPECT_EQ(folder.GetSymbolNameLanguagePoolW().at(L"FRA").at(L"tree"), L"Arbre");
    EXPECT_FALSE(folder.ExistReferenceFile(Kind::Symbol, L"tree") || folder.ExistReferenceFile(Kind::CadModel, L"pin"));
}

// The application's list lies beside the program, so the test installs a copy of itself and runs there.
TEST_F(ReferenceFiles, ApplicationSymbolsGoBeforeTheProjectsAndYieldToTheUsers) {
    // The test plays two parts. Under its usual name it only installs and starts the copy; the
    // copy finds its own name here and goes on to the checks.
    if (platform::ExecutablePath().value().Name() != platform::SystemPath("installed-host")) {
        folder.ClearSession(); // The copy works in this same sandbox.
        const platform::SystemPath host = elsewhere + L"/bin/installed-host";
        platform::MakeFolders(host.Folder());
        std::filesystem::copy_file(platform::ExecutablePath().value().string(), host.string());
        const std::string filter = testing::UnitTest::GetInstance()->current_test_info()->name();
        // The filter runs this one test in the copy, whose failed checks come back as a nonzero
        // exit code with their output.
        const auto result = platform::RunCommand({.arguments = {host.string(), "--gtest_filter=*." + filter}});
        ASSERT_TRUE(result);
        EXPECT_EQ(result->exitCode, 0) << result->output << result->errors;
        return;
    }
    // Two folders up from the program: elsewhere/bin/installed-host gives elsewhere/Config/Symbol.
    const std::wstring installed = (platform::ExecutablePath().value().Folder().Folder() / "Config/Symbol").wstring();
    for (const std::wstring& image : {installed + L"/pin.png", installed + L"/flag.png", symbols + L"/System/pin.png",
                                      symbols + L"/System/tree.png", symbols + L"/flag.png"})
        Write(image);
    Write(installed + L"/NoteSymbol_System_utf8.ini", "pin.png,ENG,Pin\nflag.png,ENG,Flag\n");
    Write(symbols + L"/System/NoteSymbol_System_utf8.ini", "pin.png,ENG,Old pin\ntree.png,ENG,Tree\n");
    Write(symbols + L"/NoteSymbol.ini", "flag.png,My flag\r\n");

    // For pin the application's name replaces the project's "Old pin". The user's flag does not
    // replace a name, so both "Flag" and "My flag" are listed.
    EXPECT_THAT(folder.GetAllSymbolNameW(), ElementsAre(L"Pin", L"Flag", L"Tree", L"My flag"));
    EXPECT_EQ(folder.FindSymbolPathBySymbolUUIDW(L"pin"), installed + L"/pin.png");
    EXPECT_EQ(folder.FindSymbolPathBySymbolUUIDW(L"flag"), symbols + L"/flag.png");
}

TEST_F(ReferenceFiles, AddedSymbolsGetFreeNamesAndOutliveTheSession) {
    Write(symbols + L"/old.png");
    // Without a line end, a row that is simply appended would run into this one and spoil both.
    Write(symbols + L"/NoteSymbol.ini", "old.png,No line end");
    const std::wstring name = L"弁, \"A\"";
    std::wstring uuid;
    ASSERT_TRUE(folder.AddUserSymbolDataMapW(source, name, uuid));
    // The user may not give a name twice, whereas a peer's symbol of the same name is taken in
    // below with a number added.
    EXPECT_FALSE(folder.AddUserSymbolDataMapW(source, name, uuid));
    std::wstring path;
    std::wstring info;
    ASSERT_TRUE(folder.GetReferenceFileInfo(Kind::Symbol, uuid, path, info));
    EXPECT_EQ(path, symbols + L'/' + uuid + L".png");
    EXPECT_EQ(info, L"1\n" + name);

    // Refused because the UUID is taken; the next call is refused because no name follows the line
    // break.
    EXPECT_FALSE(folder.AddReferenceFile(Kind::Symbol, uuid, source, L"a.bmp", info));
    EXPECT_FALSE(folder.AddReferenceFile(Kind::Symbol, L"peer", source, L"a.bmp", L"1\n"));
    EXPECT_TRUE(folder.AddReferenceFile(Kind::Symbol, L"peer", source, L"a.bmp", info));
    Reopen();
    EXPECT_THAT(folder.GetAllSymbolNameW(), ElementsAre(L"No line end", name, name + L" (1)"));
    EXPECT_EQ(Contents(symbols + L"/peer.bmp"), bytes);
    // The two images added, old.png and the list: the refused calls left no file behind.
    EXPECT_EQ(Names(symbols).size(), 4U);
}

// Two users of one project add symbols at the same time; each symbol that was added is in the list afterwards.
TEST_F(ReferenceFiles, SymbolsThatTwoProcessesAddAtOnceAreAllListed) {
    constexpr int kSymbols = 60;
    const auto name = [](int user, int symbol) {
        return L"user " + std::to_wstring(user) + L" symbol " + std::to_wstring(symbol);
    };
    const auto user = [&](int number) {
        // The number is copied because the parameter of the outer lambda is gone by the time this
        // one runs.
        return [&, number] {
            // A session without the project's lock, so that both processes can work on the project
            // at once.
            UnlockedDataFolder session;
            testing_support::RaceTally added;
            // An entry stays -1 unless its symbol was reported as added, which sets it to 1.
            added.last.assign(kSymbols, -1);
            if (!session.ChangeSession(project))
                return added;
            for (int symbol = 0; symbol < kSymbols; ++symbol) {
                std::wstring uuid;
                if (session.AddUserSymbolDataMapW(source, name(number, symbol), uuid)) {
                    ++added.ok;
                    added.last[symbol] = 1;
                }
            }
            return added;
        };
    };
    testing_support::RacingProcess first(user(1));
    testing_support::RacingProcess second(user(2));
    const std::optional<testing_support::RaceTally> added[] = {first.Wait(), second.Wait()};
    Reopen();
    const std::vector<std::wstring> listed = folder.GetAllSymbolNameW();
    int missing = 0;
    for (int number = 1; number <= 2; ++number) {
        // A process that gave no tally ends the test here, before the empty optional is read.
        ASSERT_TRUE(added[number - 1]);
        EXPECT_EQ(added[number - 1]->ok, kSymbols);
        // A symbol reported as added must be listed exactly once, so a doubled row counts as
        // missing too.
        for (int symbol = 0; symbol < kSymbols; ++symbol)
            missing += added[number - 1]->last[symbol] == 1 && std::ranges::count(listed, name(number, symbol)) != 1;
    }
    std::cout << added[0]->ok + added[1]->ok << " symbols added, " << missing << " of them missing from the list\n";
    EXPECT_EQ(missing, 0);
}

TEST_F(ReferenceFiles, ASymbolListThatCannotBeReadIsNotBegunAfresh) {
    Write(symbols + L"/old.png");
    const std::string list = "old.png,Old\r\n";
    Write(symbols + L"/NoteSymbol.ini", list);
    std::wstring uuid;
    {
        // An I/O error does not say that the list is absent. Beginning a new one on it would drop
        // the symbols already listed.
        const testing_support::FailingLooks failing("NoteSymbol.ini", EIO);
        const testing_support::LogCapture log;
        EXPECT_FALSE(folder.AddUserSymbolDataMapW(source, L"New", uuid));
        EXPECT_TRUE(log.Contains("NoteSymbol.ini") && log.Contains(platform::ErrorText(EIO)));
    }
    EXPECT_EQ(Contents(symbols + L"/NoteSymbol.ini"), list);
    Reopen();
    ASSERT_TRUE(folder.AddUserSymbolDataMapW(source, L"New", uuid));
    // The new row follows the old ones, which stay byte for byte as they were.
    EXPECT_EQ(Contents(symbols + L"/NoteSymbol.ini"), list + platform::ToUtf8(uuid) + ".png,New\r\n");
}

TEST_F(ReferenceFiles, ASymbolThatCannotBeSeenIsNotOverwrittenByAPeersCopy) {
    const std::wstring uuid = L"0a1b2c3d-0000-4000-8000-000000000001";
    const std::wstring image = Write(symbols + L'/' + uuid + L".png", "the project's own flag");
    const std::string list = platform::ToUtf8(uuid) + ".png,Flag\r\n";
    Write(symbols + L"/NoteSymbol.ini", list);
    Reopen();
    {
        // With the look failing, the image could pass for absent and its path for free, and the
        // peer's copy would then replace it.
        const testing_support::FailingLooks failing(platform::ToUtf8(image), EIO);
        const testing_support::LogCapture log;
        EXPECT_FALSE(folder.AddReferenceFile(Kind::Symbol, uuid, source, L"flag.png", L"1\nFlag"));
        EXPECT_TRUE(log.Contains("cannot look at " + platform::ToUtf8(image) + ": Input/output error"));
    }
    EXPECT_EQ(Contents(image), "the project's own flag");
    EXPECT_EQ(Contents(symbols + L"/NoteSymbol.ini"), list);
    Reopen();
    std::wstring name;
    EXPECT_TRUE(folder.FindSymbolNameBySymbolUUIDW(uuid, name) && name == L"Flag");
}

TEST_F(ReferenceFiles, AttachmentsGetFreeNamesAndKeepTheirUuids) {
    EXPECT_FALSE(folder.IsAssignedUUIDtoAttachmentFile());
    // Lies in the folder without a record, yet the look-up below must give it a UUID that still
    // holds after reopening.
    Write(attachments + L"/by hand.txt");
    const std::wstring first = folder.AddAttachmentFileW(source);
    const std::wstring second = folder.AddAttachmentFileW(source);
    const std::wstring byHand = folder.FindAttachmentFileUUIDfromFileNameW(L"by hand.txt");
    // The file is already in the attachment folder, so it is recorded where it lies and keeps its
    // name.
    const std::wstring late = folder.AddAttachmentFileW(Write(attachments + L"/late.txt"));
    // Only the last part of the peer's path is used, with backslashes as separators too. It is the
    // third file of that name, hence "(2)".
    EXPECT_TRUE(folder.AddReferenceFile(Kind::Attachment, L"peer", source, L"C:\\x\\写真.v2.png", L""));
    EXPECT_FALSE(folder.AddReferenceFile(Kind::Attachment, L"peer", source, L"again.png", L""));
    EXPECT_EQ(folder.AddAttachmentFileW(elsewhere + L"/missing"), L"");
    Reopen();

    EXPECT_TRUE(folder.IsAssignedUUIDtoAttachmentFile());
    EXPECT_EQ(folder.AddAttachmentFileW(attachments + L"/写真.v2.png"), first);
    EXPECT_EQ(folder.FindAttachmentFilePathW(second), attachments + L"/写真.v2 (1).png");
    EXPECT_EQ(folder.FindAttachmentFilePathW(byHand), attachments + L"/by hand.txt");
    EXPECT_EQ(folder.FindAttachmentFilePathW(late), attachments + L"/late.txt");
    EXPECT_EQ(Contents(management + L"/peer"), "写真.v2 (2).png");
    EXPECT_EQ(Contents(folder.FindAttachmentFilePathW(L"peer")), bytes);
    // One record each for first, second, by hand, late and peer; the refused calls added none.
    EXPECT_EQ(Names(management).size(), 5U);
}

TEST_F(ReferenceFiles, AnAttachmentWhoseRecordCannotBeReadKeepsItsUuid) {
    const std::wstring uuid = folder.AddAttachmentFileW(source);
    ASSERT_FALSE(uuid.empty());
    const std::wstring name = L"写真.v2.png";
    {
        const testing_support::FailingLooks failing(platform::ToUtf8(uuid), EIO);
        const testing_support::LogCapture log;
        // Reopened while the look fails, so that the session has to start without being able to
        // read the record.
        Reopen();
        // An empty answer, not a fresh UUID: a second record for the same file would cut it off
        // from the UUID that others know.
        EXPECT_EQ(folder.FindAttachmentFileUUIDfromFileNameW(name), L"");
        EXPECT_EQ(folder.AddAttachmentFileW(attachments + L"/" + name), L"");
        EXPECT_TRUE(log.Contains(platform::ErrorText(EIO)));
    }
    EXPECT_THAT(Names(management), ElementsAre(uuid));
    Reopen();
    EXPECT_EQ(folder.FindAttachmentFileUUIDfromFileNameW(name), uuid);
}

TEST_F(ReferenceFiles, APeersAttachmentWhoseRecordCannotBeReadIsNotTakenIn) {
    // The record may name the attachment already, which a new record would cut off from its UUID.
    ASSERT_TRUE(folder.AddReferenceFile(Kind::Attachment, L"peer", source, L"first.png", L""));
    Reopen();
    {
        const testing_support::FailingLooks failing("peer", EIO);
        const testing_support::LogCapture log;
        EXPECT_FALSE(folder.AddReferenceFile(Kind::Attachment, L"peer", source, L"second.png", L""));
        EXPECT_TRUE(log.Contains("__FileManage.filelist/peer cannot be read: " + platform::ErrorText(EIO)));
    }
    EXPECT_EQ(Contents(management + L"/peer"), "first.png");
    // The refused file was not left in the folder without a record.
    EXPECT_THAT(Names(attachments), ElementsAre(L"__FileManage.filelist", L"first.png"));
}

TEST_F(ReferenceFiles, AttachmentNameThatAnotherProcessTakesMeanwhileStaysItsOwn) {
    EXPECT_EQ(folder.FindAttachmentFileUUIDfromFileNameW(L"none"), L"");
    // Static because the hook's lambda captures nothing and can reach only variables of static
    // duration.
    static std::string theirs;
    theirs = platform::SystemPath(attachments + L"/写真.v2.png").string();
    // The first change finds the name free and takes it for the other process; later calls see the
    // file and let the work go on. The name is thus taken after the add has begun.
    platform::SetFileChangeHook(
        [] { return platform::FoundThere(theirs) || static_cast<bool>(std::ofstream(theirs) << "theirs"); });
    const std::wstring uuid = folder.AddAttachmentFileW(source);
    platform::SetFileChangeHook(nullptr);
    EXPECT_EQ(Contents(attachments + L"/写真.v2.png"), "theirs");
    EXPECT_EQ(folder.FindAttachmentFilePathW(uuid), attachments + L"/写真.v2 (1).png");
    EXPECT_EQ(Contents(attachments + L"/写真.v2 (1).png"), bytes);
}

std::set<std::string> EverythingInTheSandbox() {
    // Sorted, because the order in which a directory is walked is unspecified and two listings are
    // compared.
    std::set<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(testing_support::Scratch().string()))
        paths.insert(entry.path().string());
    return paths;
}

TEST_F(ReferenceFiles, NamesFromPeersReachNothingOutsideTheirFolder) {
    ASSERT_TRUE(folder.AddReferenceFile(Kind::Symbol, L"pin", Write(elsewhere + L"/pin", "pin"), L"a.png", L"1\nPin"));
    Write(management + L"/leak", "../../../elsewhere/pin");
    // The file holds its own name, so it would pass as a record: from the record folder,
    // "../inside.txt" leads here and names a real attachment. Only refusing such a UUID gives the
    // false expected below.
    Write(attachments + L"/inside.txt", "inside.txt");
    EXPECT_FALSE(folder.ExistReferenceFile(Kind::Attachment, L"leak"));
    EXPECT_FALSE(folder.ExistReferenceFile(Kind::Attachment, L"../inside.txt"));
    const auto before = EverythingInTheSandbox();

    // Ways out of the folder by slash, backslash and absolute path, then a line break, which could
    // split a row of the list, and no UUID at all.
    for (const std::wstring& uuid :
         std::vector<std::wstring>{L"../../../out", L"..\\..\\out", elsewhere + L"/out", L"a\nb", L""}) {
        EXPECT_FALSE(folder.AddReferenceFile(Kind::Attachment, uuid, source, L"a.png", L""));
        EXPECT_FALSE(folder.AddReferenceFile(Kind::Symbol, uuid, source, L"a.png", L"1\nEvil"));
    }
    EXPECT_FALSE(folder.AddReferenceFile(Kind::Attachment, L"fine", source, L"../..", L""));
    // The UUID and the extension together would name NoteSymbol.ini, the list itself.
    EXPECT_FALSE(folder.AddReferenceFile(Kind::Symbol, L"NoteSymbol", source, L"a.ini", L"1\nEvil"));
    // The name has no extension, so the file would be pin.png, the image of the symbol added
    // above.
    EXPECT_FALSE(folder.AddReferenceFile(Kind::Symbol, L"pin.png", source, L"a", L"1\nEvil"));
    EXPECT_EQ(EverythingInTheSandbox(), before);
    EXPECT_EQ(Contents(symbols + L"/pin.png"), "pin");
    EXPECT_EQ(Contents(symbols + L"/NoteSymbol.ini"), "pin.png,Pin\r\n");

    // The folders are cut off and out.png remains, unlike "../..", which leaves no file name. The
    // UUID is still free after that refusal.
    EXPECT_TRUE(folder.AddReferenceFile(Kind::Attachment, L"fine", source, L"../../out.png", L""));
    EXPECT_EQ(folder.FindAttachmentFilePathW(L"fine"), attachments + L"/out.png");
}

int operationsUntilFailure = 0;

TEST_F(ReferenceFiles, SuccessIsReportedOnlyForWhatTheNextSessionFinds) {
    // Fails one file change per round, a later one each time, until an add runs through without
    // reaching the failure.
    for (const Kind kind : {Kind::Attachment, Kind::Symbol}) {
        bool failureWasReached = true;
        for (int failing = 1; failureWasReached; ++failing) {
            SCOPED_TRACE(failing);
            // A new UUID each round, so that what an earlier round stored cannot make this add
            // fail.
            const std::wstring uuid = L"file-" + std::to_wstring(failing);
            operationsUntilFailure = failing;
            // Only one call fails: with failing at 2, the counter gives 1, 0 and -1, and the hook
            // returns true, false and true.
            platform::SetFileChangeHook([] { return --operationsUntilFailure != 0; });
            const bool added = folder.AddReferenceFile(kind, uuid, source, L"a.png", L"1\nName");
            platform::SetFileChangeHook(nullptr);
            // Still above zero means that the add made fewer changes than counted, which ends the
            // loop after this round's checks.
            failureWasReached = operationsUntilFailure <= 0;
            EXPECT_TRUE(added || failureWasReached);

            Reopen();
            std::wstring path;
            std::wstring info;
            const bool found = folder.GetReferenceFileInfo(kind, uuid, path, info);
            // An add may report failure although the file was stored, but never success for a file
            // that is not found. Whatever is found must be whole.
            EXPECT_TRUE(found || !added);
            EXPECT_TRUE(!found || Contents(path) == bytes);
        }
    }
}

// Differs from the child's own 0 and 1, so the parent can tell a child stopped midway from one
// that finished.
constexpr int kKilledExit = 41;
int changesUntilDeath = 0;

bool DieAtTheCountedChange() {
    // Ends the process at once, with no destructors or exit handlers to tidy up, much as a kill
    // would.
    if (--changesUntilDeath == 0)
        _exit(kKilledExit);
    return true;
}

TEST_F(ReferenceFiles, AttachmentCopyKilledMidwayLeavesOnlyWholeAttachments) {
    for (int change = 1; change < 100; ++change) {
        SCOPED_TRACE(change);
        const pid_t child = fork();
        if (child == 0) {
            changesUntilDeath = change;
            platform::SetFileChangeHook(DieAtTheCountedChange);
            // The child must not return into the test runner, which would run the remaining tests
            // a second time.
            _exit(folder.AddAttachmentFileW(source).empty() ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        Reopen();
        // Copies from earlier rounds stay, so each round checks them all. A partial file under any
        // name fails the comparison.
        for (const std::wstring& name : Names(attachments)) {
            if (name == L"__FileManage.filelist")
                continue;
            const std::wstring uuid = folder.FindAttachmentFileUUIDfromFileNameW(name);
            EXPECT_EQ(Contents(folder.FindAttachmentFilePathW(uuid)), bytes) << platform::ToUtf8(name);
        }
        // The counted change was never reached, so every earlier stopping point has been tried.
        if (WEXITSTATUS(status) != kKilledExit)
            return;
    }
    ADD_FAILURE() << "the copy never ended";
}

} // namespace
} // namespace ovbase
