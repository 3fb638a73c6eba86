/*
 * Drives a revision manager over real project folders and checks what it leaves on disk: numbered
 * revision folders, numbered stores shared between revisions, and the project files of the open
 * session. A typical test saves through `manager` and `controller`, damages or locks something,
 * opens or saves again, and then compares file contents, the current revision number, messages and
 * log. Failures are provoked by other lock holders and by hooks that make a chosen file look, read
 * or change fail. Those hooks are process-wide, so they have to be taken out before the next plain
 * call. Many tests clear the session first, because the lock it holds and the revision it
 * remembers both affect what an open does.
 */
#include "Holder.h"
#include "RevisionFixture.h"
#include "ovbase/foundation/OvuIniFile.h"
#include "ovbase/model/OvmFiles.h"
#include "platform/File.h"
#include "platform/FileHints.h"
#include "platform/Text.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>

namespace ovbase {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Pair;
using testing_support::Contents;
using Manager = OvuProjectRevisionManagerBase;
using LockMode = OvuDataFolder::LockMode;
using Revisions = RevisionFixture;

// One file for each of the four categories that have stores of their own. The map is both the
// input of `WriteSideFiles` and the list that `ReadSideFiles` is asked for, so a round trip can be
// checked by comparing it with itself.
const SideFiles kFirst{{L"PointCloud/scan.poc_layer", "layers 1"},
                       {L"PointCloud/scan.poc_primitive", "primitives 1"},
                       {L"TextureImage/TextureMap.dat", "textures 1"},
                       {L"Database/model.db", "database 1"}};

// Returns the store number that a revision's information file names for one category. A file that
// cannot be read and a key without a number both give -1, which keeps them apart from store 0, a
// valid answer meaning that no store was made.
int StoreOf(int revision, const char* key, const std::wstring& project) {
    const auto info = OvuIniFile::Read(project + L"/Revision/project/" + std::to_wstring(revision) + L"/RevInfo.dat");
    return info ? info->GetInt("ReferenceInfo", key).value_or(-1) : -1;
}

// Five saves in a row. The first fills store 1 of each category, the later ones may raise only the
// store number of a category whose files differ from the last save.
TEST_F(Revisions, SavingStoresOnlyTheCategoriesThatChanged) {
    WriteSideFiles(kFirst);
    const std::time_t before = std::time(nullptr);
    ASSERT_EQ(manager.SaveProjectRevision(L"first", controller), 1);
    EXPECT_EQ(manager.GetCurrentProjectRevisionNumber(), 1);
    EXPECT_THAT(Names(RevisionFolder(1)), ElementsAre(L"RevInfo.dat", L"Top.qvrev", L"Top.xml"));
    EXPECT_EQ(Contents(RevisionFolder(1) + L"/Top.qvrev"), "native first");
    EXPECT_THAT(Contents(RevisionFolder(1) + L"/Top.xml"), HasSubstr("<project_revision>1</project_revision>"));
    EXPECT_THAT(Contents(xmlFile), HasSubstr("<project_revision>1</project_revision>"));

    std::vector<OvuProjectRevision> listed;
    ASSERT_TRUE(Manager::GetProjectRevisionList(project, listed));
    ASSERT_EQ(listed.size(), 1U);
    EXPECT_EQ(listed[0].GetParentRevisionNumber(), 0);
    EXPECT_EQ(listed[0].GetRevisionCommentW(), L"first");
    // Both bounds are inclusive because the date has whole seconds: a fast save can carry the same
    // second as `before`.
    EXPECT_GE(listed[0].GetRevisionSaveDate(), before);
    EXPECT_LE(listed[0].GetRevisionSaveDate(), std::time(nullptr));
    // Packs both schema versions into one comparison: 7 * 10 + 3 gives 73.
    EXPECT_EQ(listed[0].GetPtSchemaVersion() * 10 + listed[0].GetDrSchemaVersion(), 73U);
    EXPECT_EQ(listed[0].GetAboutBoxVersionW(), L"2.1");

    // The rows build on each other, since a row writes its files over what the rows before left.
    // Changing the layer file moves layers to 2, and adding a second database file moves databases
    // to 2. The last row writes the texture file again with the same bytes and stays at 1, so a
    // newer file time alone must not make a store.
    const struct {
        SideFiles change;
        int layers, primitives, textures, databases;
    } saves[] = {
        {{}, 1, 1, 1, 1},
        {{{L"PointCloud/scan.poc_layer", "layers 2"}}, 2, 1, 1, 1},
        {{{L"Database/notes.db", "one more"}}, 2, 1, 1, 2},
        {{{L"TextureImage/TextureMap.dat", "textures 1"}}, 2, 1, 1, 2},
    };
    for (const auto& save : saves) {
        SCOPED_TRACE(&save - saves);
        WriteSideFiles(save.change);
        const int revision = manager.SaveProjectRevision(L"", controller);
        // The current revision moves on with each save, so the parent is the number before. After
        // a failed save `at(-1)` would throw and end the test here.
        EXPECT_EQ(Listed().at(revision), revision - 1);
        EXPECT_EQ(StoreOf(revision, "PocLayerRev", project), save.layers);
        EXPECT_EQ(StoreOf(revision, "PocPrimitiveRev", project), save.primitives);
        EXPECT_EQ(StoreOf(revision, "TextureMappingRev", project), save.textures);
        EXPECT_EQ(StoreOf(revision, "Database", project), save.databases);
    }
    // Revision 4 is the save of the row that added a database file. Its folder is database store
    // 2, not 4: stores are numbered on their own, apart from the revisions.
    EXPECT_EQ(manager.GetProjectRevisionDatabaseFolderPath(project, 4), project + L"/Revision/database/2");
    EXPECT_EQ(Contents(manager.GetProjectRevisionTextureMappingFilePath(project, 2)), "textures 1");
    EXPECT_EQ(manager.GetProjectRevisionTextureMappingFilePath(project, 9), L"");
}

// The information file consists of plain key lines, so a comment that kept its line breaks could
// add keys or a second [ReferenceInfo] section and send a later open to the wrong stores.
TEST_F(Revisions, InformationFileHoldsTheBrokenDownUtcTimeAndNoForgedKeys) {
    const std::wstring info = Write(project + L"/info.dat", "");
    const std::time_t march = 1709647629; // 2024-03-05 14:07:09 UTC
    const std::wstring hostile = L"a\nPocLayerRev=99\r\n[ReferenceInfo]\rDatabase=7 " + std::wstring(3000, L'x');
    ASSERT_TRUE(manager.MakeRevisionInfomationFile(info, 3, hostile, march, {4, 5, 6, 7}, L""));
    // One store number is passed instead of four. The call is refused, and the checks below still
    // find the file of the call before, so a refusal must not touch it.
    EXPECT_FALSE(manager.MakeRevisionInfomationFile(info, 3, L"", march, {1}, L""));
    const std::string text = Contents(info);
    // The date parts count as `std::tm` does: 2024 is stored as 124 years since 1900 and March as
    // month 2, because January is 0.
    EXPECT_THAT(text, HasSubstr("SaveDate_Year=124\nSaveDate_Month=2\nSaveDate_Day=5\nSaveDate_Hour=14\n"
                                "SaveDate_Min=7\nSaveDate_Sec=9\n[ReferenceInfo]\nPocLayerRev=4\nPocPrimitiveRev=5\n"
                                "TextureMappingRev=6\nDatabase=7\n"));
    // Counts the lines of the whole file. A break that survived in the comment would make it more
    // than 14, wherever it ended up.
    EXPECT_EQ(std::ranges::count(text, '\n'), 14);
    const std::optional<OvuIniFile> read = OvuIniFile::Read(info);
    const std::string comment = read->GetText("Information", "Comment");
    // The comment is cut to 1023 characters, though more than 3000 went in. The next check shows
    // that the line feed, the pair "\r\n" and the lone "\r" each became a single space.
    EXPECT_EQ(platform::ToWide(comment).size(), 1023U);
    EXPECT_THAT(comment, testing::StartsWith("a PocLayerRev=99 [ReferenceInfo] Database=7 xxx"));

    // Outer spaces and quotes are what INI readers tend to strip, so these texts check that writer
    // and reader agree on how to protect them. The empty comment has to come back empty as well.
    for (const std::wstring kept : {L"  padded  ", L"\"quoted\"", L"'single'", L""}) {
        ASSERT_TRUE(manager.MakeRevisionInfomationFile(info, 3, kept, march, {4, 5, 6, 7}, L""));
        EXPECT_EQ(platform::ToWide(OvuIniFile::Read(info)->GetText("Information", "Comment")), kept);
    }
}

// Folder names decide what is a revision ("2") and what is a backup of one ("2~1"). The set mixes
// valid names, malformed ones and folders that hold just one of the two files a listing looks at.
TEST_F(Revisions, ListsRevisionsAndBackupsByTheirFolderNames) {
    const std::wstring root = project + L"/Revision/project/";
    for (const wchar_t* name : {L"1", L"2", L"10", L"2~1", L"x", L"0", L"3~0", L"-1~2", L"4~2", L"4"}) {
        Write(root + name + L"/Top.qvrev");
        if (std::wstring_view(name) != L"4~2" && std::wstring_view(name) != L"4")
            Write(root + name + L"/RevInfo.dat", "[Information]\nParentRevision=1\nComment=c\n");
    }
    Write(root + L"4~1/RevInfo.dat", "[Information]\nComment=from 4~1\n");
    Write(root + L"5~1/RevInfo.dat");
    std::vector<OvuProjectRevision> listed;
    ASSERT_TRUE(Manager::GetProjectRevisionList(project, listed));
    // Sorted before comparing, so the test does not depend on the order in which the listing finds
    // the folders. The numbers sort by value, with 10 after 3.
    std::sort(listed.begin(), listed.end());
    std::vector<int> numbers;
    for (const OvuProjectRevision& revision : listed)
        numbers.push_back(revision.GetRevisionNumber());
    // The 3 comes from the folder "3~0": it is no backup name, and the listing takes it as
    // revision 3. Folder "4" has a project file but no "RevInfo.dat" and is left out, as are "x",
    // "0" and "-1~2".
    EXPECT_THAT(numbers, ElementsAre(1, 2, 3, 10));

    ASSERT_TRUE(Manager::GetBackupProjectRevisionList(project, listed));
    std::sort(listed.begin(), listed.end());
    // One entry per revision remains: backup 1 of revision 2 and backup 2 of revision 4. Folder
    // "4~2" has no information file, so its comment is the one from "4~1". "5~1" has no project
    // file and is not listed.
    ASSERT_EQ(listed.size(), 2U);
    EXPECT_EQ(listed[0].GetRevisionFolderPathW(), root + L"2~1");
    EXPECT_EQ(listed[1].GetRevisionCommentW(), L"from 4~1");
    EXPECT_EQ(listed[1].GetBackupRevisionNumber(), 2);
    EXPECT_GT(listed[1].GetRevisionSaveDate(), 0);
    EXPECT_TRUE(Manager::IsExistBackupRevision(project));
    // The information files written above all name parent 1, so 1 has children and 10 has none.
    // Folder 4, which the listing leaves out, does not count as a leaf either.
    EXPECT_TRUE(Manager::IsLeafProjectRevision(project, 10));
    EXPECT_FALSE(Manager::IsLeafProjectRevision(project, 1) || Manager::IsLeafProjectRevision(project, 4));

    Manager::RevisionReferenceFileInfo database;
    database.key = L"Database";
    Write(root + L"2~1/RevInfo.dat", "[ReferenceInfo]\nDatabase=5\n");
    int store = 0;
    // Backup 1 of revision 2 names database store 5. Backup 3 does not exist, and the call still
    // succeeds and sets `store` to 0, overwriting the 5 left by the line above.
    EXPECT_TRUE(manager.GetReferenceFileRevisionNumber(project + L"/Revision", 2, 1, database, store) && store == 5);
    EXPECT_TRUE(manager.GetReferenceFileRevisionNumber(project + L"/Revision", 2, 3, database, store) && store == 0);

    // The highest number wins by value; compared as text, "2" would come after "10". For backups
    // it is the highest number behind the tilde, here the 2 of "4~2".
    EXPECT_EQ(manager.GetLatestRevisionNumber(root), 10);
    EXPECT_EQ(manager.GetLatestBackupRevisionNumber(root), 2);
    // A folder that does not exist has no revisions and gives 0. The -1 expected further down is
    // kept for a folder whose contents could not be determined, and the two must not be mixed up,
    // since a caller would count on from 0.
    EXPECT_EQ(manager.GetLatestRevisionNumber(project + L"/missing"), 0);
    EXPECT_FALSE(Manager::GetProjectRevisionList(project + L"/missing", listed));
    EXPECT_TRUE(listed.empty());
    {
        // A number left out of the listing could be the latest, and a backup's file that could not be looked at
        // may name other stores than its revision's: nothing is guessed.
        const testing_support::FailingLooks failing(platform::ToUtf8(root) + "10", EIO);
        EXPECT_EQ(manager.GetLatestRevisionNumber(root), -1);
        EXPECT_EQ(manager.GetLatestBackupRevisionNumber(root), -1);
    }
    {
        const testing_support::FailingLooks failing(platform::ToUtf8(root) + "2~1/RevInfo.dat", EIO);
        EXPECT_FALSE(manager.GetReferenceFileRevisionNumber(project + L"/Revision", 2, 1, database, store));
    }

    // Names that are not a revision, one tilde and a backup number from 1 upwards give false and
    // -1 for both parts. Revision 0 is accepted in front of the tilde. The last name has a number
    // too large for an int and must be rejected rather than wrapped round.
    const struct {
        const wchar_t* name;
        bool backup;
        int revision, number;
    } names[] = {{L"3~1", true, 3, 1},      {L"0~2", true, 0, 2},     {L"3", false, -1, -1},
                 {L"3~0", false, -1, -1},   {L"-1~2", false, -1, -1}, {L"3~1x", false, -1, -1},
                 {L"3~1~2", false, -1, -1}, {L"3~", false, -1, -1},   {L"9~99999999999", false, -1, -1}};
    for (const auto& name : names) {
        // The 7s are neither an expected result nor -1, so a parse that fails without setting its
        // outputs is noticed.
        int revision = 7;
        int number = 7;
        EXPECT_EQ(TestManager::ParseBackupRevisionNumber(name.name, revision, number), name.backup) << name.name;
        // Compares both outputs at once: "3~1" gives 3 * 100 + 1 = 301, a rejected name gives -100
        // - 1 = -101.
        EXPECT_EQ(revision * 100 + number, name.revision * 100 + name.number) << name.name;
    }
}

TEST_F(Revisions, ListingFallsBackOnFileTimesAndCachesTheVersions) {
    ASSERT_EQ(manager.SaveProjectRevision(L"", controller), 1);
    const std::wstring info = RevisionFolder(1) + L"/RevInfo.dat";
    // Leaves a date with nothing but its year and takes the version keys away, so the listing has
    // to find both elsewhere: the date in the modification time of "Top.qvrev", the versions
    // outside this file.
    Write(info, "[Information]\nSaveDate_Year=124\n[ReferenceInfo]\n");
    std::vector<OvuProjectRevision> listed;
    ASSERT_TRUE(Manager::GetProjectRevisionList(project, listed));
    EXPECT_EQ(listed.at(0).GetRevisionSaveDate(), platform::FoundInfo(RevisionFolder(1) + L"/Top.qvrev")->modified);
    EXPECT_EQ(listed.at(0).GetAboutBoxVersionW(), L"2.1");
    // Listing writes as well as reads: the versions it had to look up are added to the information
    // file in a section [XmlInfo], so that the next listing finds them there.
    EXPECT_THAT(Contents(info), HasSubstr("[XmlInfo]\nPtSchemaVer=7\nDrSchemaVer=3\nAboutBoxVer=2.1\n"));

    Manager::RevisionReferenceFileInfo database;
    database.key = L"Database";
    // Starts at 5 so that the 0 expected below must have been set by the call. The file has an
    // empty [ReferenceInfo], and a category it does not name has store 0.
    int store = 5;
    EXPECT_TRUE(manager.GetReferenceFileRevisionNumber(project + L"/Revision", 1, -1, database, store));
    EXPECT_EQ(store, 0);
    // Revision 0 succeeds although it has no folder, while revision 2, which was not saved either,
    // fails. A caller can therefore ask for the stores of a session that has no revision yet.
    EXPECT_TRUE(manager.GetReferenceFileRevisionNumber(project + L"/Revision", 0, -1, database, store));
    EXPECT_FALSE(manager.GetReferenceFileRevisionNumber(project + L"/Revision", 2, -1, database, store));
}

TEST_F(Revisions, OpeningCopiesARevisionUnlessTheSessionHoldsIt) {
    const testing_support::LogCapture log;
    WriteSideFiles(kFirst);
    ASSERT_EQ(manager.SaveProjectRevision(L"", controller), 1);
    const SideFiles second{{L"PointCloud/scan.poc_layer", "layers 2"}, {L"Database/other.db", "database 2"}};
    WriteSideFiles(second);
    // `WriteSideFiles` adds and overwrites but removes nothing. Without this line the database
    // store of revision 2 would hold "model.db" beside "other.db", and the check for a lone
    // "other.db" below would fail.
    platform::RemoveFile(project + L"/Database/model.db");
    controller.marker = "second";
    ASSERT_EQ(manager.SaveProjectRevision(L"", controller), 2);

    ASSERT_TRUE(manager.OpenProjectRevision(project, 1));
    EXPECT_EQ(ReadSideFiles(kFirst), kFirst);
    EXPECT_EQ(Contents(nativeFile), "native first");
    EXPECT_THAT(Contents(xmlFile), HasSubstr("<project_revision>1</project_revision>"));
    // The session already holds revision 1 now. `copiedFrom` gets an entry for each open: the path
    // of the revision's project file for the first, an empty text for this one because nothing was
    // copied.
    ASSERT_TRUE(manager.OpenProjectRevision(project, 1));
    EXPECT_THAT(manager.copiedFrom, ElementsAre(RevisionFolder(1) + L"/Top.qvrev", L""));

    // A revision that stored no texture index leaves none, while side files of point clouds stay.
    Write(RevisionFolder(2) + L"/RevInfo.dat",
          "[ReferenceInfo]\nPocLayerRev=2\nPocPrimitiveRev=0\nTextureMappingRev=0\nDatabase=2\n");
    ASSERT_TRUE(manager.OpenProjectRevision(project, 2));
    EXPECT_EQ(manager.GetCurrentProjectRevisionNumber(), 2);
    // Database files of the revision opened before are gone and the texture index with them, as
    // its store is 0. The primitives also have store 0, yet their file stays.
    EXPECT_THAT(ReadSideFiles({}), ElementsAre(Pair(L"Database/other.db", "database 2")));
    EXPECT_EQ(Contents(project + L"/PointCloud/scan.poc_primitive"), "primitives 1");
    EXPECT_TRUE(manager.messages.empty());

    // A store that is gone is missed before the session's files are cleared for it.
    Write(RevisionFolder(1) + L"/RevInfo.dat",
          "[ReferenceInfo]\nPocLayerRev=1\nPocPrimitiveRev=1\nTextureMappingRev=1\nDatabase=9\n");
    EXPECT_FALSE(manager.OpenProjectRevision(project, 1));
    EXPECT_EQ(Contents(project + L"/Database/other.db"), "database 2");
    EXPECT_TRUE(
        log.Contains("the store " + platform::ToUtf8(project + L"/Revision/database/9") + " of revision 1 is missing"));
}

// Goes through the ways an open can fail: no such revision, an empty revision folder, a failing
// read, an open inside an open, and a project in use by others. In each case the revision number
// known before has to survive.
TEST_F(Revisions, FailedOpensLeaveTheCurrentRevisionAndSayWhy) {
    WriteSideFiles(kFirst);
    ASSERT_EQ(manager.SaveProjectRevision(L"", controller), 1);
    ASSERT_EQ(manager.SaveProjectRevision(L"", controller), 2);
    const auto text = [](const wchar_t* key) {
        return std::wstring(OrvaneBaseEnv::LoadStringFromOVBasePool(L"Revision", key));
    };

    // Fails first because folder 3 is missing and then because it is empty. The user gets the same
    // message for both, and the session folder stays set.
    EXPECT_FALSE(manager.OpenProjectRevision(project, 3));
    platform::MakeFolders(RevisionFolder(3));
    EXPECT_FALSE(manager.OpenProjectRevision(project, 3));
    EXPECT_THAT(manager.messages, ElementsAre(text(L"CannotOpenRevision"), text(L"CannotOpenRevision")));
    EXPECT_EQ(folder.GetSessionFolderW(), project);
    EXPECT_EQ(manager.GetCurrentProjectRevisionNumber(), 2);

    // Here the failure comes late, when the host reads the project. The session folder is then
    // given up and empty, but the current revision number stays at 2.
    manager.readSucceeds = false;
    EXPECT_FALSE(manager.OpenProjectRevision(project, 1));
    EXPECT_EQ(manager.GetCurrentProjectRevisionNumber(), 2);
    EXPECT_EQ(folder.GetSessionFolderW(), L"");
    manager.readSucceeds = true;

    // The hook may change the revision; an open from inside an open is refused.
    manager.beforeOpen = [&](const std::wstring& inner, int& revision) {
        // Called while the outer open is still running, so it has to return false without
        // disturbing that one. The outer open asked for 2 and ends at 1, because the hook writes
        // its choice through the reference.
        EXPECT_FALSE(manager.OpenProjectRevision(inner, 2));
        revision = 1;
        return true;
    };
    EXPECT_TRUE(manager.OpenProjectRevision(project, 2));
    EXPECT_EQ(manager.GetCurrentProjectRevisionNumber(), 1);
    manager.beforeOpen = nullptr;

    manager.messages.clear();
    {
        // Another holder with a read lock is enough to prevent copying a different revision over
        // the session's files, which that holder may be reading.
        const Holder reader(project, LockMode::Read);
        EXPECT_FALSE(manager.OpenProjectRevision(project, 2));
        // The message names the revision that is in use, taken from the session's XML project
        // file. With that file gone the number is unknown, and the second message has to be the
        // one without a number.
        platform::RemoveFile(xmlFile);
        EXPECT_FALSE(manager.OpenProjectRevision(project, 2));
    }
    std::wstring withNumber = text(L"CannotOpenRevisionOtherUseWithNum");
    withNumber.replace(withNumber.find(L"%d"), 2, L"1");
    EXPECT_THAT(manager.messages, ElementsAre(withNumber, text(L"CannotOpenRevisionOtherUse")));
    EXPECT_EQ(Contents(nativeFile), "native first");
    EXPECT_EQ(manager.GetCurrentProjectRevisionNumber(), 1);
}

// Three reasons for a failed save: the host reports failure, a store cannot be made, and the
// application is read-only. Each one must return -1 and leave the session's project files byte for
// byte as they were.
TEST_F(Revisions, FailedSavesChangeNothingAndSayWhyInTheLog) {
    const testing_support::LogCapture log;
    WriteSideFiles(kFirst);
    ASSERT_EQ(manager.SaveProjectRevision(L"", controller), 1);
    const std::string native = Contents(nativeFile);
    const std::string xml = Contents(xmlFile);
    controller.succeeds = false;
    // If anything written during the failed save stayed behind, this marker would show up in the
    // comparison with `native` and `xml` below.
    controller.marker = "broken";
    EXPECT_EQ(manager.SaveProjectRevision(L"", controller), -1);
    EXPECT_EQ(manager.GetCurrentProjectRevisionNumber(), 1);
    EXPECT_FALSE(platform::FoundThere(RevisionFolder(2)));
    EXPECT_EQ(Contents(nativeFile) + Contents(xmlFile), native + xml);
    EXPECT_TRUE(log.Contains("the host did not write the project files " + platform::ToUtf8(nativeFile)));

    controller.succeeds = true;
    Write(project + L"/Revision/database/2", "a file where the next store belongs");
    // Needed to reach the failure: with an unchanged database the save would go on using store 1
    // and not meet the file that blocks the folder of store 2. The project files are already
    // written by then and have to be put back.
    WriteSideFiles({{L"Database/model.db", "changed"}});
    EXPECT_EQ(manager.SaveProjectRevision(L"", controller), -1);
    EXPECT_EQ(Contents(nativeFile) + Contents(xmlFile), native + xml);
    EXPECT_EQ(Listed().size(), 1U);
    EXPECT_EQ(manager.GetCurrentProjectRevisionNumber(), 1);
    EXPECT_TRUE(log.Contains("cannot store the files of " + platform::ToUtf8(project + L"/Database")));

    OrvaneBaseEnv::SetProjectReadOnlyApplication(true);
    QuietDataFolder reader;
    // The read-only part uses a data folder and manager of its own, opened after the flag was set,
    // so that its session begins as a reader's rather than inheriting the writer's.
    ASSERT_TRUE(reader.ChangeSession(project));
    TestManager readOnly(&reader);
    EXPECT_EQ(readOnly.SaveProjectRevision(L"", controller), -1);
    EXPECT_TRUE(log.Contains(platform::ToUtf8(project) + " is open for reading only"));
    EXPECT_EQ(Contents(nativeFile), native);
    EXPECT_FALSE(readOnly.WriteRevisionNumberToXmlProject(xmlFile));
}

// The ".prev" files in a revision folder without "RevInfo.dat" are the mark of an unfinished save.
// They must be put back by the next open or save, and afterwards be gone, or they would later
// overwrite newer work.
TEST_F(Revisions, SaveThatACrashInterruptedIsUndoneOnceAndOnlyOnce) {
    ASSERT_EQ(manager.SaveProjectRevision(L"", controller), 1);
    // What a save killed after its host wrote the project files leaves: the files as they were, kept in its folder.
    const auto interrupt = [&](int revision, const std::string& marker) {
        // The XML file is copied from the session as it stands, so it still names the revision
        // that was being worked on. That number is how the open can tell which revision the kept
        // files belong to.
        Write(RevisionFolder(revision) + L"/Top.qvproj.prev", "native " + marker);
        Write(RevisionFolder(revision) + L"/Top.qvprojx.prev", Contents(xmlFile));
        Write(nativeFile, "torn");
    };
    interrupt(2, "first");
    ASSERT_TRUE(manager.OpenProjectRevision(project, 1));
    EXPECT_EQ(Contents(nativeFile), "native first");
    // The empty entry shows that, with the kept files back in place, the session counted as
    // holding revision 1 and nothing was copied from the revision.
    EXPECT_THAT(manager.copiedFrom, ElementsAre(L""));
    EXPECT_THAT(Names(RevisionFolder(2)), ElementsAre());

    interrupt(3, "stale");
    controller.marker = "fresh";
    // The new revision is 4, not 3: the number of the unfinished folder is not handed out again,
    // even though that folder is cleared away.
    ASSERT_EQ(manager.SaveProjectRevision(L"", controller), 4);
    ASSERT_TRUE(manager.OpenProjectRevision(project, 4));
    // "native stale" here would mean that the files kept in folder 3 were put back after the save
    // had already replaced them.
    EXPECT_EQ(Contents(nativeFile), "native fresh");
    EXPECT_THAT(Names(RevisionFolder(3)), ElementsAre());
}

TEST_F(Revisions, InterruptedSaveIsReadAsUndoneAndUndoneOnlyByAWriterThatHasTheProjectAlone) {
    ASSERT_EQ(manager.SaveProjectRevision(L"", controller), 1);
    // The host had written what it was saving, still naming revision 1, when the save was killed.
    const std::wstring keptNative = Write(RevisionFolder(2) + L"/Top.qvproj.prev", "native first");
    Write(RevisionFolder(2) + L"/Top.qvprojx.prev", Contents(xmlFile));
    Write(nativeFile, "never saved");
    {
        // Another process has the project open: what the save kept is read, and stays where it is, since the other
        // may be reading it. The writer goes on from what it read, which its host's next save writes into.
        const Holder reader(project, LockMode::Read);
        // The open succeeds with the other holder present. The session's native file gets the kept
        // contents back, but the kept file itself remains, as does its folder.
        ASSERT_TRUE(manager.OpenProjectRevision(project, 1));
        EXPECT_THAT(manager.read, ElementsAre("native first"));
        EXPECT_THAT(manager.copiedFrom, ElementsAre(L""));
        EXPECT_TRUE(manager.messages.empty());
        EXPECT_EQ(Contents(nativeFile), "native first");
        EXPECT_TRUE(platform::FoundFile(keptNative));
    }

    // A reader may not put the files back, and copies nothing that the kept files show the session to hold.
    ASSERT_TRUE(folder.ClearSession());
    // Sets up the torn state again, since the open above has repaired it, this time for an
    // application that may not write.
    Write(nativeFile, "never saved");
    OrvaneBaseEnv::SetProjectReadOnlyApplication(true);
    QuietDataFolder readerFolder;
    TestManager reader(&readerFolder);
    ASSERT_TRUE(reader.OpenProjectRevision(project, 1));
    EXPECT_THAT(reader.read, ElementsAre("native first"));
    EXPECT_THAT(reader.copiedFrom, ElementsAre(L""));
    EXPECT_EQ(Contents(nativeFile), "never saved");
    EXPECT_TRUE(platform::FoundFile(keptNative));
    // Ends the reader's session before the writer's turn. Its lock would otherwise count as
    // another user of the project and stop the writer from removing folder 2.
    ASSERT_TRUE(readerFolder.ClearSession());

    OrvaneBaseEnv::SetProjectReadOnlyApplication(false);
    // Now the writer has the project alone, so it does the full undo: the files go back and the
    // unfinished revision folder disappears.
    ASSERT_TRUE(manager.OpenProjectRevision(project, 1));
    EXPECT_EQ(manager.read.back(), "native first");
    EXPECT_EQ(Contents(nativeFile), "native first");
    EXPECT_FALSE(platform::FoundThere(RevisionFolder(2)));
}

TEST_F(Revisions, KeptFilesThatCannotBeToldStaleAreNeitherPutBackNorRead) {
    WriteSideFiles({{L"Database/model.db", "database one"}});
    ASSERT_EQ(manager.SaveProjectRevision(L"", controller), 1);
    WriteSideFiles({{L"Database/model.db", "database two"}});
    controller.marker = "second";
    ASSERT_EQ(manager.SaveProjectRevision(L"", controller), 2);
    // Save 3 was killed after keeping the session's work on revision 2; an open of revision 1 then copied that in
    // without finding the kept files, whose look failed.
    Write(nativeFile, "native work");
    // The order of these writes matters. The kept pair is taken while the session's XML file still
    // names revision 2; the lines after it replace the session's files by those of revision 1. The
    // kept files thus claim a revision that the session no longer holds.
    Write(RevisionFolder(3) + L"/Top.qvproj.prev", Contents(nativeFile));
    Write(RevisionFolder(3) + L"/Top.qvprojx.prev", Contents(xmlFile));
    Write(nativeFile, Contents(RevisionFolder(1) + L"/Top.qvrev"));
    Write(xmlFile, Contents(RevisionFolder(1) + L"/Top.xml"));
    Write(project + L"/Database/model.db", "database one");
    ASSERT_TRUE(folder.ClearSession());

    // While the session's XML project file cannot be looked at, it cannot be told that the kept files are older
    // than the revision copied in: the open neither reads them as revision 2 nor copies anything in.
    QuietDataFolder writerFolder;
    TestManager writer(&writerFolder);
    {
        const testing_support::FailingLooks failing(platform::ToUtf8(xmlFile), EIO, 2);
        EXPECT_FALSE(writer.OpenProjectRevision(project, 2));
        // Makes sure that both failures really happened. Without it the test could pass because
        // the open failed for some other reason before it looked at the XML file.
        EXPECT_EQ(failing.Failed(), 2);
    }
    EXPECT_THAT(writer.read, ElementsAre());
    EXPECT_EQ(Contents(nativeFile), Contents(RevisionFolder(1) + L"/Top.qvrev"));
    // Reading the kept files as revision 2 would have combined them with this database, which
    // belongs to revision 1. The failed open therefore has to leave the side files alone too.
    EXPECT_EQ(Contents(project + L"/Database/model.db"), "database one");
    // Once it can be, revision 2 is read as committed, not as that work over revision 1's database.
    ASSERT_TRUE(writer.OpenProjectRevision(project, 2));
    EXPECT_THAT(writer.read, ElementsAre("native second"));
    EXPECT_EQ(Contents(project + L"/Database/model.db"), "database two");
}

/// Fails with EIO every look at the session's native project file itself, and at nothing else.
class FailingLooksAtFile {
public:
    // The hook is a plain function pointer and cannot carry state, so the path goes into a static
    // member. That allows one object of this class at a time: a second would replace the path of
    // the first.
    explicit FailingLooksAtFile(const std::wstring& file) {
        s_file = platform::SystemPath(file).string();
        platform::SetFileLookHook(Fail);
    }
    FailingLooksAtFile(const FailingLooksAtFile&) = delete;
    FailingLooksAtFile& operator=(const FailingLooksAtFile&) = delete;
    // Takes the hook out instead of restoring an earlier one, so the object should not be nested
    // with another user of the look hook.
    ~FailingLooksAtFile() { platform::SetFileLookHook(nullptr); }

private:
    // Compares the whole path, so "Top.qvprojx" and the ".prev" copies, whose names begin the same
    // way, can still be looked at. A result of 0 lets the look go ahead, any other value is the
    // errno it fails with.
    static int Fail(const char* path) { return s_file == path ? EIO : 0; }
    static inline std::string s_file;
};

TEST_F(Revisions, SessionFilesThatCannotBeLookedAtAreNotReplacedByTheRevision) {
    ASSERT_EQ(manager.SaveProjectRevision(L"", controller), 1);
    // The host went on working on revision 1 and wrote the session's files again.
    Write(nativeFile, "native work");
    // Forgets the session, so that the open has to judge from the files whether they already hold
    // revision 1.
    ASSERT_TRUE(folder.ClearSession());
    {
        const testing_support::LogCapture log;
        const FailingLooksAtFile failing(nativeFile);
        EXPECT_FALSE(manager.OpenProjectRevision(project, 1));
        EXPECT_TRUE(log.Contains("cannot look at " + platform::ToUtf8(nativeFile) + ": Input/output error"));
    }
    // Treating the failed look as "no such file" would have led to copying revision 1 over this
    // work.
    EXPECT_EQ(Contents(nativeFile), "native work");
    EXPECT_THAT(Contents(xmlFile), HasSubstr("<marker>first</marker>"));
    ASSERT_TRUE(manager.OpenProjectRevision(project, 1));
    EXPECT_THAT(manager.read, ElementsAre("native work"));
}

// Tries each look of an open in turn as the one that fails, for a writer and for a reader.
// Whichever it is, the unsaved work in the project folder must be unchanged afterwards.
TEST_F(Revisions, ReopeningTheSessionsRevisionKeepsItsWorkWhicheverLookFails) {
    WriteSideFiles({{L"Database/model.db", "database one"}});
    ASSERT_EQ(manager.SaveProjectRevision(L"", controller), 1);
    // Work on revision 1 that was never saved.
    const SideFiles work{{L"Database/model.db", "database changed"}, {L"Database/work.db", "work"}};
    WriteSideFiles(work);
    Write(nativeFile, "native work");
    const std::string xml = Contents(xmlFile);
    ASSERT_TRUE(folder.ClearSession());
    for (const bool reader : {false, true}) {
        OrvaneBaseEnv::SetProjectReadOnlyApplication(reader);
        bool reached = true;
        // No fixed number of looks is assumed. `look` grows until an open finishes before reaching
        // the look that should fail; that last round ran undisturbed and ends the loop.
        for (int look = 1; reached; ++look) {
            SCOPED_TRACE(testing::Message() << (reader ? "reader" : "writer") << ", failed look " << look);
            // New objects for each round, so that neither a lock nor a remembered revision from
            // the failed round influences the next.
            QuietDataFolder session;
            TestManager host(&session);
            {
                const testing_support::LogCapture log;
                const FailingNthLook failing(platform::ToUtf8(project), look);
                // Either it reads the session as it is, or it fails and says why. The look that fails may be the
                // host's own read.
                if (host.OpenProjectRevision(project, 1))
                    EXPECT_THAT(host.read, ElementsAre(testing::AnyOf("native work", "<unreadable>")));
                else
                    EXPECT_TRUE(log.Contains("Input/output error"));
                // Asked while `failing` still exists, since the object and its count end with this
                // block.
                reached = failing.Reached();
            }
            EXPECT_THAT(host.copiedFrom, testing::Each(std::wstring())) << "the revision was copied over the session";
            EXPECT_EQ(ReadSideFiles(work), work);
            EXPECT_EQ(Contents(nativeFile), "native work");
            EXPECT_EQ(Contents(xmlFile), xml);
            // Leaves at the first failing round. The rounds share one project folder, so damage
            // done in one would be reported again by those that follow.
            if (HasFailure())
                return;
        }
    }
}

TEST_F(Revisions, FilesThatAnInterruptedSaveKeptAreNotTakenForMissingWhenTheyCannotBeLookedAt) {
    ASSERT_EQ(manager.SaveProjectRevision(L"", controller), 1);
    // Save 2 was killed after its host wrote the project files; it had kept the work done on revision 1.
    const std::wstring keptNative = Write(RevisionFolder(2) + L"/Top.qvproj.prev", "native work");
    Write(RevisionFolder(2) + L"/Top.qvprojx.prev", Contents(xmlFile));
    Write(nativeFile, "half written");
    ASSERT_TRUE(folder.ClearSession());
    {
        const testing_support::LogCapture log;
        // Part of a path is enough here, and it picks out the kept native file alone. The
        // session's own files can still be looked at.
        const testing_support::FailingLooks failing("project/2/Top.qvproj.prev", EIO);
        EXPECT_FALSE(manager.OpenProjectRevision(project, 1));
        EXPECT_TRUE(log.Contains("cannot look at " + platform::ToUtf8(keptNative) + ": Input/output error"));
    }
    EXPECT_EQ(Contents(keptNative), "native work");
    // The torn file stays as it is: the open neither takes it for revision 1 nor replaces it from
    // the revision while it cannot tell whether something was kept.
    EXPECT_EQ(Contents(nativeFile), "half written");
    ASSERT_TRUE(manager.OpenProjectRevision(project, 1));
    EXPECT_THAT(manager.read, ElementsAre("native work"));
}

/// A revision's information file as a store that did not know the database yet wrote it.
void ForgetDatabaseStore(const std::wstring& infoFile) {
    std::string info = Contents(infoFile);
    const std::size_t key = info.find("Database=");
    // In a helper, ASSERT returns from the helper and not from the test that called it, so the
    // test goes on with the file unchanged.
    ASSERT_NE(key, std::string::npos);
    // Removes the key with its line end. With "Database=1" at 120 and the line end at 130, it
    // erases 130 + 1 - 120 = 11 characters. If no line end follows, `npos + 1` wraps to 0 and the
    // count becomes huge, which `erase` limits to the rest of the text.
    info.erase(key, info.find('\n', key) + 1 - key);
    testing_support::WriteFile(infoFile, info);
}

TEST_F(Revisions, InformationFileWithoutOneStoreKeyOpensWithStoreZeroForIt) {
    WriteSideFiles(kFirst);
    ASSERT_EQ(manager.SaveProjectRevision(L"", controller), 1);
    WriteSideFiles({{L"Database/model.db", "database 2"}, {L"PointCloud/scan.poc_layer", "layers 2"}});
    controller.marker = "second";
    ASSERT_EQ(manager.SaveProjectRevision(L"", controller), 2);
    // Done after the second save, so the session holds revision 2 and opening revision 1 really
    // has to read this file and fetch the stores.
    ForgetDatabaseStore(RevisionFolder(1) + L"/RevInfo.dat");

    ASSERT_TRUE(manager.OpenProjectRevision(project, 1));
    EXPECT_TRUE(manager.messages.empty());
    EXPECT_EQ(manager.GetCurrentProjectRevisionNumber(), 1);
    SideFiles expected = kFirst;
    // The missing key means store 0, a category without files. The open succeeds, brings back the
    // other three, and clears the database file of revision 2 instead of leaving it under revision
    // 1.
    expected.erase(L"Database/model.db");
    SideFiles held = ReadSideFiles(expected);
    EXPECT_EQ(held, expected);
    EXPECT_FALSE(platform::FoundThere(project + L"/Database/model.db"));
}

TEST_F(Revisions, StoreZeroThatCannotBeLookedAtFailsTheOpenAndKeepsTheSessionsFiles) {
    WriteSideFiles(kFirst);
    ASSERT_EQ(manager.SaveProjectRevision(L"", controller), 1);
    WriteSideFiles({{L"Database/model.db", "database 2"}});
    controller.marker = "second";
    ASSERT_EQ(manager.SaveProjectRevision(L"", controller), 2);
    ForgetDatabaseStore(RevisionFolder(1) + L"/RevInfo.dat");

    // Store 0 is no files only where the system says that its folder is not there.
    {
        // A failed look must not pass for a missing folder. If it did, the open would go on as if
        // the revision had no database and delete the one in the session.
        const testing_support::FailingLooks failing("Revision/database/0", EIO);
        const testing_support::LogCapture log;
        EXPECT_FALSE(manager.OpenProjectRevision(project, 1));
        EXPECT_TRUE(log.Contains("cannot look at the store"));
        // Proves that the look at the store was made and failed, so the refused open has the
        // intended cause.
        EXPECT_GT(failing.Failed(), 0);
    }
    EXPECT_EQ(Contents(project + L"/Database/model.db"), "database 2");
    EXPECT_EQ(manager.GetCurrentProjectRevisionNumber(), 2);
}

TEST_F(Revisions, SaveThatCannotLockChangesNeitherTheSessionNorItsFolders) {
    const testing_support::LogCapture log;
    // A session begun in a folder of which the host made only the revision folder, while the lock of the project
    // folder is still held.
    ASSERT_TRUE(platform::MakeFolders(elsewhere + L"/Revision"));
    // The session folder is now `elsewhere`, but the lock that `folder` holds is still that of
    // `project`. A save has to change locks first, and that is the step which fails below.
    ASSERT_TRUE(folder.ChangeSessionWithoutCreateDirectories(elsewhere, false));
    {
        const Holder writer(elsewhere, LockMode::Write);
        // The names are taken after `writer` has locked the folder, so files that belong to its
        // lock are in both lists.
        const std::vector<std::wstring> before = Names(elsewhere);
        EXPECT_EQ(manager.SaveProjectRevision(L"", controller), -1);
        EXPECT_TRUE(folder.messages.empty());
        EXPECT_TRUE(log.Contains("cannot lock"));
        EXPECT_EQ(folder.GetSessionFolderW(), elsewhere);
        EXPECT_EQ(Names(elsewhere), before);
        // The lock kept after the failure is still the one on `project`. The next line shows it:
        // another data folder cannot begin a session there.
        EXPECT_EQ(folder.GetProjectLockMode(), LockMode::Write);
        EXPECT_FALSE(QuietDataFolder().ChangeSession(project));
    }
    // A read-only application takes no lock for a save it refuses.
    OrvaneBaseEnv::SetProjectReadOnlyApplication(true);
    EXPECT_EQ(manager.SaveProjectRevision(L"", controller), -1);
    EXPECT_TRUE(log.Contains("SetProjectReadOnlyApplication(false)"));
    EXPECT_FALSE(folder.IsSessionLocked());
    OrvaneBaseEnv::SetProjectReadOnlyApplication(false);

    EXPECT_EQ(manager.SaveProjectRevision(L"", controller), 1);
    EXPECT_TRUE(folder.IsSessionLockedForWriting());
    // The save took the lock without creating the standard project folders, which the session had
    // been begun without on purpose.
    EXPECT_FALSE(platform::FoundThere(elsewhere + L"/CadModel"));
    EXPECT_TRUE(folder.messages.empty());
}

TEST_F(Revisions, DamagedInformationFileFailsTheOpenAndLeavesTheSession) {
    const testing_support::LogCapture log;
    WriteSideFiles(kFirst);
    ASSERT_EQ(manager.SaveProjectRevision(L"", controller), 1);
    const SideFiles second{{L"PointCloud/scan.poc_layer", "layers 2"}, {L"Database/model.db", "database 2"}};
    WriteSideFiles(second);
    controller.marker = "second";
    ASSERT_EQ(manager.SaveProjectRevision(L"", controller), 2);
    const std::string xml = Contents(xmlFile);
    const SideFiles held = ReadSideFiles(kFirst);
    const std::string info = Contents(RevisionFolder(1) + L"/RevInfo.dat");
    // Four kinds of damage: an empty file, binary bytes, a file cut off before [ReferenceInfo],
    // and a store number that is not a number. The binary text has an explicit length, as it
    // begins with a zero byte and would otherwise be empty. Unlike a single missing key, none of
    // these may be read as store 0, because that would clear the session's files.
    const std::string damaged[]{
        "",
        std::string("\0\xff\xfe[Refer\0enceInfo\n=\x01", 15),
        info.substr(0, info.find("[ReferenceInfo]")),
        "[ReferenceInfo]\nPocLayerRev=1\nPocPrimitiveRev=1\nTextureMappingRev=1\nDatabase=one\n",
    };
    for (const std::string& bytes : damaged) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        Write(RevisionFolder(1) + L"/RevInfo.dat", bytes);
        manager.messages.clear();
        EXPECT_FALSE(manager.OpenProjectRevision(project, 1));
        EXPECT_THAT(
            manager.messages,
            ElementsAre(std::wstring(OrvaneBaseEnv::LoadStringFromOVBasePool(L"Revision", L"CannotReadRevision"))));
        EXPECT_TRUE(log.Contains(platform::ToUtf8(RevisionFolder(1) + L"/RevInfo.dat")));
        // Everything needed from the information file has to be read and checked before the first
        // session file is touched; otherwise a later sample would find the side files changed.
        EXPECT_EQ(ReadSideFiles(kFirst), held);
        EXPECT_EQ(Contents(xmlFile), xml);
        EXPECT_EQ(manager.GetCurrentProjectRevisionNumber(), 2);
    }
}

TEST_F(Revisions, LeftoversOfInterruptedSavesGoOnlyWhileNobodyElseHasTheProject) {
    WriteSideFiles(kFirst);
    ASSERT_EQ(manager.SaveProjectRevision(L"", controller), 1);
    // The shape that counts as a half-made replacement: ".tmp-", a long identifier in groups and a
    // closing tilde. The list of kept files has near misses, one with a short identifier and one
    // without the tilde.
    const std::wstring temporary = L"/.tmp-0f8e2a4c-1b3d-4e5f-8a9b-0c1d2e3f4a5b~";
    // What saves that were killed left: an unfinished revision with the stores it noted, and half-made replacements.
    const auto leave = [&](bool storeMade) {
        // The note lists the stores that the killed save was making. Database store 2 belongs to
        // no finished revision and may go. The note also names layer store 1, but revision 1 uses
        // that one, so it has to stay.
        Write(RevisionFolder(2) + L"/NewStores.prev", "[NewStores]\ndatabase=2\npoc_layer=1\n");
        Write(RevisionFolder(2) + L"/Top.qvrev", "half copied");
        if (storeMade)
            Write(project + L"/Revision/database/2/model.db", "never committed");
        Write(RevisionFolder(1) + temporary);
        Write(project + L"/Revision/poc_layer/1" + temporary);
        // Killed opens leave them among the session's own files of the categories.
        for (const wchar_t* source : {L"/Database", L"/PointCloud", L"/TextureImage"})
            Write(project + source + temporary);
    };
    // Nothing proves these to be such: names of others, a store nobody noted, and a store a revision uses.
    const std::wstring kept[]{RevisionFolder(1) + L"~1/Top.qvrev",
                              RevisionFolder(1) + L"/.tmp-short~",
                              project + L"/Revision/project/02/Top.qvrev",
                              project + L"/Revision/project/x/Top.qvrev",
                              project + L"/Revision/database/3/model.db",
                              project + L"/Revision/poc_layer/1/scan.poc_layer",
                              project + L"/Database/.tmp-0f8e2a4c-1b3d-4e5f-8a9b-0c1d2e3f4a5b",
                              project + L"/Motion" + temporary};
    for (const std::wstring& file : kept)
        Write(file);
    leave(true);
    // Reports seven leftovers in a fixed order: the unfinished revision, its database store, then
    // the five temporary files. The comparisons below depend on that order.
    const auto left = [&] {
        return std::vector<bool>{platform::FoundThere(RevisionFolder(2)),
                                 platform::FoundThere(project + L"/Revision/database/2"),
                                 platform::FoundThere(RevisionFolder(1) + temporary),
                                 platform::FoundThere(project + L"/Revision/poc_layer/1" + temporary),
                                 platform::FoundThere(project + L"/Database" + temporary),
                                 platform::FoundThere(project + L"/PointCloud" + temporary),
                                 platform::FoundThere(project + L"/TextureImage" + temporary)};
    };
    const std::vector<bool> all(7, true);
    const std::vector<bool> none(7, false);
    {
        const Holder reader(project, LockMode::Read);
        // With another reader present, both the open and the save succeed but remove nothing. The
        // unfinished folder still occupies number 2, so the save becomes revision 3.
        ASSERT_TRUE(manager.OpenProjectRevision(project, 1));
        EXPECT_EQ(left(), all);
        controller.marker = "second";
        ASSERT_EQ(manager.SaveProjectRevision(L"", controller), 3);
        EXPECT_EQ(left(), all);
    }
    ASSERT_TRUE(manager.OpenProjectRevision(project, 1));
    EXPECT_EQ(left(), none);
    for (const std::wstring& file : kept)
        EXPECT_TRUE(platform::FoundFile(file)) << platform::ToUtf8(file);

    // A save removes them as well, but not the store that it made under the number noted before.
    ASSERT_TRUE(platform::RemoveTree(project + L"/Revision/database/3"));
    // Database store 3 has just been removed, so the next free store number is 2, the same that
    // the leftover note names. No such store exists at this point.
    leave(false);
    WriteSideFiles({{L"Database/model.db", "database 4"}});
    ASSERT_EQ(manager.SaveProjectRevision(L"", controller), 4);
    // The one `true` is database store 2. It was made by this very save, so the cleanup must not
    // delete it on the strength of the old note.
    EXPECT_EQ(left(), (std::vector<bool>{false, true, false, false, false, false, false}));
    EXPECT_EQ(StoreOf(4, "Database", project), 2);
    EXPECT_EQ(Contents(project + L"/Revision/database/2/model.db"), "database 4");
}

TEST_F(Revisions, SessionBegunWithoutTheLockTakesItToSave) {
    ASSERT_TRUE(folder.ClearSession());
    ASSERT_TRUE(folder.ChangeSessionWithoutCreateDirectories(project, false));
    // A session can be begun without any lock. The save below takes the write lock itself and
    // keeps it afterwards.
    EXPECT_EQ(folder.GetProjectLockMode(), LockMode::None);
    EXPECT_EQ(manager.SaveProjectRevision(L"", controller), 1);
    EXPECT_TRUE(folder.IsSessionLockedForWriting());

    // Still holding the lock of the folder it served before.
    ASSERT_TRUE(folder.ChangeSession(elsewhere));
    // Changes the session back to `project` while the lock is still that of `elsewhere`.
    // `IsSessionLocked` answers for the session's folder, hence false although a lock is held.
    ASSERT_TRUE(folder.ChangeSessionWithoutCreateDirectories(project, false));
    EXPECT_FALSE(folder.IsSessionLocked());
    EXPECT_EQ(manager.SaveProjectRevision(L"", controller), 2);
    EXPECT_TRUE(folder.IsSessionLockedForWriting());
    // The save exchanged the locks, so the folder served before is free for others.
    EXPECT_TRUE(QuietDataFolder().ChangeSession(elsewhere));
}

TEST_F(Revisions, DeletingGivesChildrenTheirGrandparent) {
    // 1 <- 2 <- 3 <- 4, and 5 on 2.
    for (int revision = 1; revision <= 4; ++revision)
        ASSERT_EQ(manager.SaveProjectRevision(L"", controller), revision);
    ASSERT_TRUE(manager.OpenProjectRevision(project, 2));
    ASSERT_EQ(manager.SaveProjectRevision(L"", controller), 5);

    Manager::DeleteResults results;
    // A project must keep at least one revision. The request names all five, so it is refused as a
    // whole before anything is deleted, and each number gets the same result.
    EXPECT_FALSE(manager.DeleteProjectRevision(project, {1, 2, 3, 4, 5}, results));
    EXPECT_THAT(results,
                ElementsAre(Pair(1, Manager::DeleteResult_AllRevisions), Pair(2, Manager::DeleteResult_AllRevisions),
                            Pair(3, Manager::DeleteResult_AllRevisions), Pair(4, Manager::DeleteResult_AllRevisions),
                            Pair(5, Manager::DeleteResult_AllRevisions)));
    EXPECT_EQ(Listed().size(), 5U);

    // A mixed request is carried out as far as possible: 3 and 2 go, 5 stays because it is
    // current, and 8 does not exist. The return value is false as soon as one number fails, so a
    // caller has to read `results`, which runs from the highest number down.
    EXPECT_FALSE(manager.DeleteProjectRevision(project, {2, 3, 5, 8}, results));
    EXPECT_THAT(results,
                ElementsAre(Pair(8, Manager::DeleteResult_NotFound), Pair(5, Manager::DeleteResult_CurrentRevision),
                            Pair(3, Manager::DeleteResult_Succeeded), Pair(2, Manager::DeleteResult_Succeeded)));
    // Revision 4 was on 3, 3 on 2 and 2 on 1. With 3 and 2 both gone, 4 has to end at 1 and not at
    // a deleted number, and 5 moves from 2 to 1.
    EXPECT_THAT(Listed(), ElementsAre(Pair(1, 0), Pair(4, 1), Pair(5, 1)));
    EXPECT_FALSE(platform::FoundThere(RevisionFolder(2)));
    EXPECT_EQ(manager.SaveProjectRevision(L"", controller), 6);

    // A number far beyond the others costs nothing to look its children up by.
    Write(RevisionFolder(2000000000) + L"/RevInfo.dat", "[Information]\nParentRevision=4\n");
    // Revision 4 has parent 1, so its child 2000000000 moves to 1. A loop over all numbers up to
    // the highest one would take far too long here.
    EXPECT_TRUE(manager.DeleteProjectRevision(project, {4}, results));
    EXPECT_EQ(Listed().at(2000000000), 1);
}

// The number of file changes left until the one that fails. It is global because the change hook
// is a function pointer, to which only a lambda without captures converts.
int g_changesUntilFailure = 0;

TEST_F(Revisions, DeleteCutShortLeavesNothingThatLooksLikeASaveToUndo) {
    ASSERT_EQ(manager.SaveProjectRevision(L"", controller), 1);
    controller.marker = "second";
    WriteSideFiles({{L"Database/model.db", "database 2"}});
    ASSERT_EQ(manager.SaveProjectRevision(L"", controller), 2);
    ASSERT_EQ(StoreOf(2, "Database", project), 2);
    // The current revision cannot be deleted, so the session goes back to 1 before 2 is.
    ASSERT_TRUE(manager.OpenProjectRevision(project, 1));
    // What a save that was killed just after its commit keeps beside "RevInfo.dat", with its note of the stores it
    // made: the store stays, as every store of a deleted revision does.
    Write(RevisionFolder(2) + L"/Top.qvproj.prev", "stale");
    Write(RevisionFolder(2) + L"/NewStores.prev", "[NewStores]\ndatabase=2\n");
    Manager::DeleteResults results;
    // Lets the first change fail, then the second, and so on, until a delete gets through and
    // folder 2 is gone. Each round goes on from what the last one left. The limit of 100 stops the
    // test if the folder can never be removed.
    for (int failing = 1; platform::FoundThere(RevisionFolder(2)) && failing < 100; ++failing) {
        SCOPED_TRACE(failing);
        g_changesUntilFailure = failing;
        // False exactly once: with 3 as the start, the count goes 2, 1, 0, and the third change
        // fails. Below zero it is true again, so later changes work.
        platform::SetFileChangeHook([] { return --g_changesUntilFailure != 0; });
        manager.DeleteProjectRevision(project, {2}, results);
        platform::SetFileChangeHook(nullptr);
        // If a cut-short delete had removed "RevInfo.dat" before the ".prev" file, the folder
        // would look like an unfinished save of revision 2, and this open would put "stale" into
        // the session.
        ASSERT_TRUE(manager.OpenProjectRevision(project, 1));
        EXPECT_EQ(Contents(nativeFile), "native first");
        EXPECT_TRUE(platform::FoundFolder(project + L"/Revision/database/2"));
    }
    EXPECT_FALSE(platform::FoundThere(RevisionFolder(2)));
}

/// The contents of the files in the project folder outside its revisions, wherever an open may have set them aside.
std::multiset<std::string> SessionContents(const std::wstring& project) {
    // Collects contents and not paths, because a file that was set aside counts as kept wherever
    // it lies.
    std::multiset<std::string> contents;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(platform::ToUtf8(project))) {
        const std::string path = entry.path().string();
        if (entry.is_regular_file() && path.find("/Revision/") == std::string::npos)
            contents.insert(Contents(platform::ToWide(path)));
    }
    return contents;
}

int g_change = 0;
// The change that fails, as counted by `g_change`. The hook also refuses the one after it: with 3,
// changes 1 and 2 pass, 3 and 4 fail, and from 5 on they pass again.
int g_failingChange = 0;

// A move into the session that fails, and whose undoing fails as well, still loses nothing of the session's own.
TEST_F(Revisions, AnOpenThatCannotPutTheSessionBackKeepsWhatItSetAside) {
    WriteSideFiles(kFirst);
    ASSERT_EQ(manager.SaveProjectRevision(L"", controller), 1);
    controller.marker = "second";
    const SideFiles work{{L"Database/model.db", "database edited"}, {L"Database/work.db", "work"}};
    WriteSideFiles(work);
    ASSERT_EQ(manager.SaveProjectRevision(L"", controller), 2);
    const std::string native = Contents(nativeFile);
    const std::string xml = Contents(xmlFile);
    bool opened = false;
    // Moves the pair of failing changes on by one each round until an open succeeds. The limit of
    // 200 ends the loop should that not happen, and the check after the loop then reports it.
    for (int failing = 1; !opened && failing < 200; ++failing) {
        SCOPED_TRACE(failing);
        g_change = 0;
        g_failingChange = failing;
        // That change, and the first that would undo it.
        platform::SetFileChangeHook([] { return ++g_change < g_failingChange || g_change > g_failingChange + 1; });
        opened = manager.OpenProjectRevision(project, 1);
        platform::SetFileChangeHook(nullptr);
        if (opened)
            break;
        // Taken after the hook is out and before the session is restored, so it shows just what
        // the failed open left behind.
        const std::multiset<std::string> found = SessionContents(project);
        for (const std::string& kept : {native, xml, std::string("database edited"), std::string("work")})
            EXPECT_TRUE(found.contains(kept)) << kept;
        // Puts the session back as it was before the round, because the failed open may have left
        // files moved away or replaced.
        platform::ReplaceFile(nativeFile, native);
        platform::ReplaceFile(xmlFile, xml);
        WriteSideFiles(work);
        // What this run set aside, so that the next one is judged on its own.
        for (const auto& entry : std::filesystem::directory_iterator(platform::ToUtf8(project))) {
            if (entry.path().filename().string().starts_with("aside-"))
                std::filesystem::remove_all(entry.path());
        }
        if (HasFailure())
            return;
    }
    EXPECT_TRUE(opened);
}

TEST_F(Revisions, DeletingWaitsForSoleUseOfTheProject) {
    ASSERT_EQ(manager.SaveProjectRevision(L"", controller), 1);
    ASSERT_EQ(manager.SaveProjectRevision(L"", controller), 2);
    // Gives up the test's own lock, so the holders below are the ones that stand in the way.
    ASSERT_TRUE(folder.ClearSession());
    Manager::DeleteResults results;
    {
        const Holder writer(project, LockMode::Write);
        EXPECT_FALSE(manager.DeleteProjectRevision(project, {1}, results));
        // Two results for two situations: here the project can be shared but not had alone. Below,
        // where a holder has it to himself, not even a shared lock can be had and the result is
        // CannotLockProject.
        EXPECT_THAT(results, ElementsAre(Pair(1, Manager::DeleteResult_CannotLockExclusively)));
    }
    const std::wstring info = RevisionFolder(2) + L"/RevInfo.dat";
    Write(info, "[Information]\nComment=old\n");
    {
        // Nor do other changes to the store reach a project that somebody has to himself.
        const Holder sole(project, LockMode::Read, true);
        EXPECT_FALSE(manager.DeleteProjectRevision(project, {1}, results));
        EXPECT_THAT(results, ElementsAre(Pair(1, Manager::DeleteResult_CannotLockProject)));
        EXPECT_FALSE(manager.ChangeProjectRevisionComment(project, 2, L"new"));
        EXPECT_EQ(Listed().size(), 2U);
        // The listing in the line above worked but could not add its [XmlInfo] section, since it
        // has no right to write while somebody has the project to himself.
        EXPECT_EQ(Contents(info), "[Information]\nComment=old\n");
    }
    // This listing runs after the holder is gone and writes the versions that the next line looks
    // for, so the two lines cannot be swapped.
    EXPECT_EQ(Listed().size(), 2U);
    EXPECT_THAT(Contents(info), HasSubstr("[XmlInfo]"));
    EXPECT_EQ(folder.messages.size(), 1U);
    EXPECT_EQ(Listed().size(), 2U);
    EXPECT_TRUE(manager.DeleteProjectRevision(project, {1}, results));
    // Revision 2 was on 1, which itself had no parent, so it inherits 0.
    EXPECT_THAT(Listed(), ElementsAre(Pair(2, 0)));
    EXPECT_THAT(Names(project), testing::Not(testing::Contains(L"Top.qvproj$")));
}

TEST_F(Revisions, CommentsAndParentsAreRewrittenWhole) {
    ASSERT_EQ(manager.SaveProjectRevision(L"first", controller), 1);
    ASSERT_EQ(manager.SaveProjectRevision(L"second", controller), 2);
    // The same folding as in a save: the line break becomes a space, so the text cannot turn into
    // a Database key. The check of store 1 below shows that the real key outlived the rewrite.
    EXPECT_TRUE(manager.ChangeProjectRevisionComment(project, 1, L"line\nDatabase=9"));
    EXPECT_FALSE(manager.ChangeProjectRevisionComment(project, 3, L"none"));
    EXPECT_FALSE(platform::FoundThere(RevisionFolder(3)));
    // The new parent is written as given, without a check that a revision 7 exists.
    manager.ChangeParentRevision(project, 2, 7);
    std::vector<OvuProjectRevision> listed;
    ASSERT_TRUE(Manager::GetProjectRevisionList(project, listed));
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed[0].GetRevisionCommentW(), L"line Database=9");
    EXPECT_EQ(listed[1].GetParentRevisionNumber(), 7);
    EXPECT_EQ(StoreOf(1, "Database", project), 1);
    EXPECT_THAT(Names(RevisionFolder(1)), ElementsAre(L"RevInfo.dat", L"Top.qvrev", L"Top.xml"));
}

TEST_F(Revisions, ComparesFilesByTheirBytes) {
    const std::string bytes(2048, 'b');
    std::string changed = bytes;
    // The same length and one different byte in the middle, so comparing sizes or just the
    // beginning of the files is not enough.
    changed[1500] = 'c';
    const std::wstring a = Write(project + L"/a", bytes);
    EXPECT_TRUE(Manager::IsSameFile(a, Write(project + L"/b", bytes)));
    EXPECT_FALSE(Manager::IsSameFile(a, Write(project + L"/c", changed)));
    EXPECT_FALSE(Manager::IsSameFile(a, Write(project + L"/d", bytes + "x")));
    // A missing file equals nothing, while two empty files, as checked next, are the same.
    EXPECT_FALSE(Manager::IsSameFile(a, project + L"/missing"));
    EXPECT_TRUE(Manager::IsSameFile(Write(project + L"/e", ""), Write(project + L"/f", "")));
}

TEST_F(Revisions, ARevisionNumberThatAnotherWriterTookMeanwhileStaysTheirs) {
    ASSERT_EQ(manager.SaveProjectRevision(L"", controller), 1);
    // Another host, writing the project without its lock, makes revision folder 2 just before this save does.
    static std::string theirs;
    // Prepared beforehand in a static variable, as the hook cannot capture. The hook then uses
    // `mkdir` and a plain stream, which do not go through the platform calls that would run the
    // hook again.
    theirs = platform::SystemPath(RevisionFolder(2)).string();
    platform::SetFileChangeHook([] {
        // `mkdir` succeeds the first time the hook runs and fails with an existing folder from
        // then on, so the foreign file is written just once.
        if (mkdir(theirs.c_str(), 0777) == 0)
            std::ofstream(theirs + "/Top.qvrev") << "theirs";
        return true;
    });
    controller.marker = "mine";
    const int saved = manager.SaveProjectRevision(L"", controller);
    platform::SetFileChangeHook(nullptr);
    EXPECT_EQ(saved, -1);
    // The save must fail when it finds the folder taken, and its cleanup must not remove it: it
    // did not create that folder, so the contents are not its own to delete.
    EXPECT_THAT(Names(RevisionFolder(2)), ElementsAre(L"Top.qvrev"));
    EXPECT_EQ(Contents(RevisionFolder(2) + L"/Top.qvrev"), "theirs");
    EXPECT_EQ(manager.GetCurrentProjectRevisionNumber(), 1);
}

TEST_F(Revisions, FilesThatCannotBeReadAreNeverTheSame) {
    // Of equal length, differing only in their last byte, beyond the first block.
    const std::string bytes(3 * (1 << 20) + 5, 'b');
    // The files are 3 * 1048576 + 5 = 3145733 bytes long and differ in the last one. A comparison
    // that stopped early on a failed read would have seen equal bytes up to there.
    std::string changed = bytes;
    changed.back() = 'c';
    const std::wstring a = Write(project + L"/a", bytes);
    const std::wstring b = Write(project + L"/b", changed);
    const std::wstring same = Write(project + L"/same", bytes);
    for (const auto call : {platform::OpenFileCall::Status, platform::OpenFileCall::Read}) {
        // Fails the first call, then the second, and so on. The loop ends with the first `n` that
        // the comparison does not reach.
        for (int n = 1;; ++n) {
            SCOPED_TRACE(testing::Message() << (call == platform::OpenFileCall::Status ? "fstat" : "read") << " " << n);
            bool different = false;
            bool equal = false;
            bool reached = false;
            {
                const testing_support::FailingFileCall failing(call, EIO, n);
                different = Manager::IsSameFile(a, b);
                reached = failing.Reached();
            }
            {
                const testing_support::FailingFileCall failing(call, EIO, n);
                equal = Manager::IsSameFile(a, same);
                // The answer may be "same" exactly when no call failed. A failure has to give
                // false even for equal files, since a wrong "same" would let a save skip storing
                // changed files.
                EXPECT_EQ(equal, !failing.Reached());
            }
            EXPECT_FALSE(different);
            if (!reached || HasFailure())
                break;
        }
    }
}

TEST_F(Revisions, HooksRunInTheirOrder) {
    ASSERT_EQ(manager.SaveProjectRevision(L"", controller), 1);
    ASSERT_TRUE(folder.ClearSession());
    ASSERT_TRUE(manager.OpenProjectRevision(project, 1));
    manager.readSucceeds = false;
    EXPECT_FALSE(manager.OpenProjectRevision(project, 1));
    manager.CloseProjectRevision();
    // The sequence covers a save, an open without a session, an open within one and a close. The
    // second open reports "pre in session" instead of "pre", and lacks "opened" because its read
    // failed.
    EXPECT_THAT(manager.calls, ElementsAre("saved", "check", "pre", "need copy", "read", "opened", "check",
                                           "pre in session", "need copy", "read", "close"));
}

TEST_F(Revisions, NamesAndRevisionNumberOfTheSession) {
    EXPECT_EQ(manager.GetStandardProjectFileName(), L"Top.qvproj");
    EXPECT_EQ(Manager::GetProjectRevisionThumbnailFilePath(project, 4), RevisionFolder(4) + L"/Thumbnail.png");
    const std::string untouched = XmlProject("x");
    // No revision has been saved or opened here. The call returns false and must leave the file's
    // bytes as they were.
    Write(xmlFile, untouched);
    EXPECT_FALSE(manager.WriteRevisionNumberToXmlProject(xmlFile));
    EXPECT_EQ(Contents(xmlFile), untouched);
}

} // namespace
} // namespace ovbase

namespace ovbase {
namespace {

TEST_F(Revisions, ProjectOpensRevisionsThroughAManagerOfItsOwn) {
    WriteSideFiles(kFirst);
    ASSERT_EQ(manager.SaveProjectRevision(L"", controller), 1);
    ASSERT_TRUE(folder.ClearSession());
    // Makes the session's files differ from revision 1, so the open has to copy the revision in
    // and the check for "native first" means something.
    Write(nativeFile, "changed since");
    Write(xmlFile, XmlProject("another revision"));

    OvmFiles files(folder);
    {
        const testing_support::LogCapture log;
        // Before a revision was opened through `files` there is no manager that could save one.
        // The call fails and logs the reason; after `ReadProject` with a number the same call
        // succeeds.
        EXPECT_FALSE(files.CreateNewProjectRevision(L"", controller));
        EXPECT_TRUE(log.Contains("no revision manager"));
    }
    EXPECT_TRUE(files.ReadProject(project, 1));
    EXPECT_EQ(files.GetLastReadProjectFilePath(), xmlFile);
    EXPECT_EQ(Contents(nativeFile), "native first");
    EXPECT_EQ(files.GetCurrentProjectRevisionNumber(), 1);
    controller.marker = "second";
    EXPECT_TRUE(files.CreateNewProjectRevision(L"from the project", controller));
    EXPECT_EQ(files.GetCurrentProjectRevisionNumber(), 2);
    EXPECT_THAT(Listed(), ElementsAre(Pair(1, 0), Pair(2, 1)));
    // Revision 0 reads the path as a plain project. The current number drops to 0, and the last
    // path read is then the folder itself and not the XML file inside it.
    files.ReadProject(project, 0);
    EXPECT_EQ(files.GetCurrentProjectRevisionNumber(), 0);
    EXPECT_EQ(files.GetLastReadProjectFilePath(), project);
}

TEST_F(Revisions, AProjectFolderReadAsAProjectFileNamesItsNewestRevision) {
    // The folder of a project with saved revisions, passed where a project file is read.
    ASSERT_EQ(manager.SaveProjectRevision(L"", controller), 1);
    ASSERT_EQ(manager.SaveProjectRevision(L"", controller), 2);
    OvmFiles files(folder);
    // Here -1 stands for the call without a revision number. Both forms have to fail and point to
    // the same way out, naming revision 2 as the newest.
    for (const int revision : {-1, 0}) {
        SCOPED_TRACE(revision);
        const testing_support::LogCapture log;
        EXPECT_FALSE(revision < 0 ? files.ReadProject(project) : files.ReadProject(project, revision));
        EXPECT_TRUE(log.Contains(platform::ToUtf8(project) + " is a project folder, not a project file"));
        EXPECT_TRUE(log.Contains("the newest with ReadProject(folder, 2)"));
        EXPECT_FALSE(log.Contains("without a saved revision"));
    }
}

TEST_F(Revisions, ProjectReadsWhatAnInterruptedSaveKeptAsItsSessionsOwn) {
    ASSERT_EQ(manager.SaveProjectRevision(L"", controller), 1);
    ASSERT_TRUE(folder.ClearSession());
    Write(RevisionFolder(2) + L"/Top.qvproj.prev", Contents(nativeFile));
    Write(RevisionFolder(2) + L"/Top.qvprojx.prev", Contents(xmlFile));
    Write(nativeFile, "half written");
    // Cut off in the middle but still naming revision 1, so the number in it can be found although
    // the file cannot be read as a whole.
    Write(xmlFile, "<orvane_project><env><project_revision>1</project_revision></env><half");

    // With another reader present the kept files may be copied but not moved, so the XML file in
    // folder 2 is still there for the last comparison.
    const Holder reader(project, LockMode::Read);
    OvmFiles files(folder);
    EXPECT_TRUE(files.ReadProject(project, 1));
    EXPECT_EQ(folder.GetSessionFolderW(), project);
    EXPECT_EQ(files.GetLastReadProjectFilePath(), xmlFile);
    EXPECT_EQ(Contents(nativeFile), Contents(RevisionFolder(1) + L"/Top.qvrev"));
    EXPECT_EQ(Contents(xmlFile), Contents(RevisionFolder(2) + L"/Top.qvprojx.prev"));
}

} // namespace
} // namespace ovbase
