#include "DataFolderFixture.h"
#include "ovbase/datafolder/OvuProjectInfoInternal.h"
#include "platform/FileHints.h"
#include "platform/Text.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

namespace ovbase {
namespace {

namespace fs = std::filesystem;
using platform::FoundThere;
using platform::SystemPath;
using testing::ElementsAre;
using testing::HasSubstr;
using testing_support::Contents;
using Kind = OvuDataFolder::FolderClassifyType;
using LockMode = OvuDataFolder::LockMode;
using Session = DataFolderFixture;
using ProjectInfo = DataFolderFixture;
using FolderTools = DataFolderFixture;

TEST_F(Session, CreatesItsFoldersAndForgetsThemWhenCleared) {
    ASSERT_TRUE(folder.ChangeSession(project));
    EXPECT_THAT(Names(project),
                testing::ElementsAreArray({L"BackgroundPointCloud", L"CadModel", L"CadValidation", L"Database",
                                           L"Drawing", L"Image", L"LayoutImage", L"LibModel", L"Motion", L"PVX",
                                           L"PointCloud", L"PointCloudImage", L"Revision", L"Scene", L"Symbol",
                                           L"TextureImage", L"Top.qvproj$", L"Top.qvproj~"}));
    EXPECT_EQ(folder.GetRegistrationFolderW(), project + L"/LayoutImage/Registration");
    EXPECT_EQ(folder.GetLaneFolderW(), L"");
    EXPECT_EQ(folder.GetMMSFolderW(), project + L"/MMS");
    EXPECT_TRUE(platform::FoundFolder(project + L"/MMS"));
    const std::wstring uuid = folder.GetProjectUUIDW();
    EXPECT_EQ(uuid.size(), 36U);
    const std::wstring scratch = Write(folder.GetLocalTempFolderW() + L"/deep/work");

    fs::create_directory_symlink(SystemPath(project).string(), SystemPath(elsewhere).string());
    EXPECT_TRUE(folder.ChangeSession(elsewhere));
    EXPECT_EQ(folder.GetSessionFolderW(), project);
    EXPECT_TRUE(FoundThere(scratch));

    EXPECT_TRUE(folder.ClearSession());
    EXPECT_EQ(folder.GetSessionFolderW() + folder.GetSceneFolderW() + folder.GetMMSFolderW() + folder.GetLogFolderW() +
                  folder.GetLocalTempFolderW() + folder.GetProjectUUIDW(),
              L"");
    EXPECT_FALSE(FoundThere(project + L"/.temp") || FoundThere(project + L"/Top.qvproj~") ||
                 FoundThere(project + L"/Top.qvproj$"));
    ASSERT_TRUE(folder.ChangeSession(project));
    EXPECT_EQ(folder.GetProjectUUIDW(), uuid);
}

TEST_F(Session, HostDecidesOnLanesAndLocking) {
    struct HostFolder : OvuDataFolder {
        bool IsNeedLaneFolder() const override { return true; }
        bool IsUseProjectLock() const override { return false; }
    } host;
    ASSERT_TRUE(host.ChangeSession(project));
    EXPECT_EQ(host.GetLaneFolderW(), project + L"/Lane");
    EXPECT_EQ(host.GetProjectLockMode(), LockMode::None);
    ASSERT_TRUE(folder.ChangeSession(project));
    EXPECT_EQ(folder.GetLaneFolderW(), L"");
}

TEST_F(Session, BegunWithoutLockAndFoldersGetsThemWhenAsked) {
    EXPECT_FALSE(folder.ChangeSessionWithoutCreateDirectories(project, false));
    Write(project + L"/Scene/a.ini");
    Write(project + L"/Top.qvprojx");
    ASSERT_TRUE(folder.ChangeSessionWithoutCreateDirectories(project, false));
    EXPECT_THAT(Names(project), ElementsAre(L"Scene", L"Top.qvprojx"));
    EXPECT_EQ(folder.GetSceneFolderW(), project + L"/Scene");
    EXPECT_EQ(folder.GetRevisionFolderW() + folder.GetProjectUUIDW() + folder.GetLocalTempFolderW(), L"");

    ASSERT_TRUE(folder.ChangeSession(project));
    EXPECT_TRUE(folder.IsSessionLockedForWriting());
    EXPECT_EQ(folder.GetRevisionFolderW(), project + L"/Revision");
    EXPECT_FALSE(folder.GetProjectUUIDW().empty());
    EXPECT_FALSE(QuietDataFolder().ChangeSession(project));
}

TEST_F(Session, OnlyTheWriterOfAFolderTouchesItsTemporaryFiles) {
    const std::wstring leftOver = Write(project + L"/.temp/crashed");
    ASSERT_TRUE(folder.ChangeSession(project));
    EXPECT_FALSE(FoundThere(leftOver));
    const std::wstring work = Write(folder.GetLocalTempFolderW() + L"/work");

    QuietDataFolder writerOfAnotherFolder;
    ASSERT_TRUE(writerOfAnotherFolder.ChangeSession(elsewhere));
    ASSERT_TRUE(writerOfAnotherFolder.ChangeSessionWithoutCreateDirectories(project, false));
    QuietDataFolder copy(folder);
    OrvaneBaseEnv::SetProjectReadOnlyApplication(true);
    QuietDataFolder reader;
    ASSERT_TRUE(reader.ChangeSession(project));
    EXPECT_EQ(reader.GetProjectLockMode(), LockMode::Read);
    for (OvuDataFolder* other : {&writerOfAnotherFolder, &copy, &reader}) {
        EXPECT_EQ(other->GetSessionFolderW(), project);
        EXPECT_EQ(other->GetLocalTempFolderW(), L"");
        other->ClearSession();
        EXPECT_TRUE(FoundThere(work));
    }
}

TEST_F(Session, FailedChangeLeavesNoSessionAndNoLock) {
    Write(elsewhere + L"/Scene", "a file where a folder belongs");
    QuietDataFolder holder;
    ASSERT_TRUE(holder.ChangeSession(project + L"-held"));
    for (const std::wstring& target : {elsewhere, project + L"-held", elsewhere + L"/Scene/cannot be made"}) {
        ASSERT_TRUE(folder.ChangeSession(project));
        EXPECT_FALSE(folder.ChangeSession(target));
        EXPECT_EQ(folder.GetSessionFolderW(), L"");
        EXPECT_EQ(folder.GetProjectLockMode(), LockMode::None);
        EXPECT_TRUE(QuietDataFolder().ChangeSession(project));
    }
    EXPECT_FALSE(folder.ChangeSession(L""));
    EXPECT_FALSE(folder.ChangeSessionWithoutCreateDirectories(L"", true));
}

TEST_F(Session, WritersSessionStaysItsOwnWhileItsFolderCannotBeLookedAt) {
    // Taken for another folder, the session would be begun again under a second lock of this process, and a writer
    // that could not tell its lock its own would read a save cut short as a reader does, without taking it over.
    ASSERT_TRUE(folder.ChangeSession(project));
    const std::wstring work = Write(folder.GetLocalTempFolderW() + L"/work");
    {
        const testing_support::FailingLooks failing(platform::ToUtf8(project), EIO);
        EXPECT_TRUE(folder.IsSessionFolder(project));
        EXPECT_TRUE(folder.IsSessionLockedForWriting());
        EXPECT_TRUE(folder.ChangeSession(project));
        EXPECT_EQ(folder.GetSessionFolderW(), project);
    }
    EXPECT_TRUE(folder.IsSessionLockedForWriting());
    EXPECT_TRUE(FoundThere(work));
}

TEST_F(Session, FolderThatCannotBeLookedAtIsTakenUpRatherThanSeemingMissing) {
    ASSERT_TRUE(folder.ChangeSession(project));
    ASSERT_TRUE(folder.ClearSession());
    const testing_support::LogCapture log;
    {
        const testing_support::FailingLooks failing(platform::ToUtf8(project + L"/Database"), EIO);
        EXPECT_TRUE(folder.ChangeSessionWithoutCreateDirectories(project, true));
    }
    EXPECT_EQ(folder.GetDatabaseFolderW(), project + L"/Database");
    EXPECT_TRUE(log.Contains("cannot look at the folder " + platform::ToUtf8(project + L"/Database") +
                             ", and takes it up as it is: Input/output error"));
}

TEST_F(ProjectInfo, AProjectFolderThatCannotBeLookedAtGivesNoOtherFolderAnIdentity) {
    // Taken for a file, the project folder would lead to the folder above it, whose revision folder would get an
    // information file naming an identity of its own.
    const std::wstring above = SystemPath(project).Folder().wstring();
    ASSERT_TRUE(platform::MakeFolders(above + L"/Revision"));
    const testing_support::LogCapture log;
    {
        const testing_support::FailingLooks failing(platform::ToUtf8(project), EIO, 1);
        EXPECT_EQ(OvuProjectInfoInternal(project).GetProjectUUID(), L"");
    }
    EXPECT_FALSE(FoundThere(above + L"/Revision/ProjectInfo.xml"));
    EXPECT_TRUE(log.Contains("cannot look at " + platform::ToUtf8(project) + ": Input/output error"));
}

TEST_F(ProjectInfo, DerivedUuidsAreThoseThatStoredProjectsUse) {
    EXPECT_EQ(folder.CalcUUIDBasedOnProjectUUIDW(L"abc"), L"d170a503-f836-5acf-a0d4-7cd8fdb485e8");
    Write(project + L"/Revision/ProjectInfo.xml",
          "<orvane_project_info><env><project_uuid>11111111-2222-3333-4444-555555555555</project_uuid>"
          "<parent_project_uuid>mother</parent_project_uuid></env></orvane_project_info>");
    ASSERT_TRUE(folder.ChangeSession(project));
    EXPECT_EQ(folder.GetParentProjectUUIDW(), L"mother");
    EXPECT_EQ(folder.CalcUUIDBasedOnProjectUUIDW(L"abc"), L"d9be88a1-2432-5ed6-9442-ad1b8a8aa4eb");
}

TEST_F(ProjectInfo, UuidIsMadeOnceAndTheRestOfTheFileStays) {
    const std::wstring projectFile = Write(project + L"/Top.qvprojx");
    EXPECT_EQ(OvuProjectInfoInternal(project).GetProjectUUID(), L"");
    EXPECT_FALSE(FoundThere(project + L"/Revision"));

    const std::wstring file = Write(project + L"/Revision/ProjectInfo.xml",
                                    "<orvane_project_info><env><project_uuid/><parent_project_uuid>old"
                                    "</parent_project_uuid></env><site>Kobe</site></orvane_project_info>");
    OvuProjectInfoInternal first(project);
    const OvuProjectInfoInternal second(projectFile);
    const std::wstring uuid = first.GetProjectUUID();
    EXPECT_EQ(uuid.size(), 36U);
    EXPECT_EQ(second.GetProjectUUID(), uuid);
    EXPECT_EQ(OvuProjectInfoInternal(project).GetParentProjectUUID(), L"old");

    EXPECT_TRUE(first.SetParentProjectUUID(L"<new>"));
    EXPECT_TRUE(first.ReadProjectInfo());
    EXPECT_EQ(first.GetProjectUUID() + first.GetParentProjectUUID(), uuid + L"<new>");
    EXPECT_THAT(Contents(file), HasSubstr("<site>Kobe</site>"));
}

TEST_F(ProjectInfo, AnIdentityInAnyTextNodeIsReadAndKept) {
    Write(project + L"/Top.qvprojx");
    for (const std::string written : {
             "<project_uuid><![CDATA[11111111-2222-3333-4444-555555555555]]></project_uuid>",
             "<project_uuid><!--kept-->11111111-2222-<![CDATA[3333-4444]]>-555555555555</project_uuid>",
         }) {
        SCOPED_TRACE(written);
        const std::string text = "<orvane_project_info><env>" + written +
                                 "<parent_project_uuid><!--m--><![CDATA[mother]]></parent_project_uuid></env>"
                                 "</orvane_project_info>";
        const std::wstring file = Write(project + L"/Revision/ProjectInfo.xml", text);
        const OvuProjectInfoInternal info(project);
        EXPECT_EQ(info.GetProjectUUID(), L"11111111-2222-3333-4444-555555555555");
        EXPECT_EQ(info.GetParentProjectUUID(), L"mother");
        EXPECT_EQ(Contents(file), text);
    }
}

TEST_F(ProjectInfo, AnIdentityThatAnotherProcessGivesMeanwhileIsTakenNotReplaced) {
    ASSERT_TRUE(platform::MakeFolders(project + L"/Revision"));
    static std::string file;
    static const std::string theirs = "<orvane_project_info><env><project_uuid>theirs</project_uuid></env>"
                                      "</orvane_project_info>";
    file = platform::ToUtf8(project + L"/Revision/ProjectInfo.xml");
    OvuProjectInfoInternal info(project);
    // The other process writes its file between our look and our write.
    platform::SetFileChangeHook([] {
        if (!platform::FoundThere(file))
            std::ofstream(file) << theirs;
        return true;
    });
    const std::wstring uuid = info.GetProjectUUID();
    platform::SetFileChangeHook(nullptr);
    EXPECT_EQ(uuid, L"theirs");
    EXPECT_EQ(Contents(file), theirs);
}

TEST_F(ProjectInfo, AFileThatCannotBeLookedAtKeepsTheProjectsIdentity) {
    const std::wstring uuid = L"11111111-2222-3333-4444-555555555555";
    const std::string text = "<orvane_project_info><env><project_uuid>11111111-2222-3333-4444-555555555555"
                             "</project_uuid><parent_project_uuid>mother</parent_project_uuid></env>"
                             "<site>Kobe</site></orvane_project_info>";
    const std::wstring file = Write(project + L"/Revision/ProjectInfo.xml", text);
    // The object reads the file when it is made and again before it would give the project an identity.
    for (const int failures : {1, 2, 3, -1}) {
        SCOPED_TRACE(failures);
        const testing_support::LogCapture log;
        {
            const testing_support::FailingLooks failing("ProjectInfo.xml", EIO, failures);
            const std::wstring found = OvuProjectInfoInternal(project).GetProjectUUID();
            EXPECT_TRUE(found.empty() || found == uuid) << platform::ToUtf8(found);
        }
        EXPECT_EQ(Contents(file), text);
        EXPECT_TRUE(log.Contains(platform::ErrorText(EIO)));
        EXPECT_EQ(OvuProjectInfoInternal(project).GetProjectUUID(), uuid);
    }
    OvuProjectInfoInternal info(project);
    {
        const testing_support::FailingLooks failing("ProjectInfo.xml", EACCES);
        EXPECT_FALSE(info.SetParentProjectUUID(L"other"));
    }
    EXPECT_EQ(Contents(file), text);
    EXPECT_EQ(info.GetParentProjectUUID(), L"mother");
}

TEST_F(ProjectInfo, FileThatCannotBeUnderstoodOrReplacedStaysAsItIs) {
    const std::wstring file = project + L"/Revision/ProjectInfo.xml";
    for (const char* text : {"<other/>", "<orvane_project_info><env><project_uuid>1111"}) {
        Write(file, text);
        EXPECT_EQ(OvuProjectInfoInternal(project).GetProjectUUID(), L"");
        EXPECT_EQ(Contents(file), text);
    }
    Write(file, "<orvane_project_info/>");
    platform::SetFileChangeHook([] { return false; });
    EXPECT_EQ(OvuProjectInfoInternal(project).GetProjectUUID(), L"");
    platform::SetFileChangeHook(nullptr);
    EXPECT_EQ(Contents(file), "<orvane_project_info/>");
}

TEST_F(FolderTools, FindsProjectFilesByTheirWholeExtension) {
    using Find = OvuDataFolder::FindProjectType;
    for (const wchar_t* name : {L"/a.qvprojx", L"/a.qvproj~", L"/folder.qvproj/b.qvproj"})
        Write(project + name);
    EXPECT_FALSE(OvuDataFolder::IsProjectFolder(project));
    Write(project + L"/B.QVPROJ");
    std::vector<std::wstring> paths;
    EXPECT_TRUE(OvuDataFolder::GetAllProjectFilePath(project, paths, Find::Native));
    EXPECT_TRUE(OvuDataFolder::GetAllProjectFilePath(project, paths, Find::Xml));
    EXPECT_TRUE(OvuDataFolder::GetAllProjectFilePath(elsewhere, paths, Find::Xml));
    EXPECT_FALSE(OvuDataFolder::GetAllProjectFilePath(project, paths, Find{2}));
    EXPECT_THAT(paths, ElementsAre(project + L"/B.QVPROJ", project + L"/a.qvprojx"));
}

TEST_F(FolderTools, ProjectFilesOfAFolderThatCannotBeListedWholeAreNotGivenInPart) {
    Write(project + L"/a.qvproj");
    Write(project + L"/b.qvproj");
    std::vector<std::wstring> paths;
    const testing_support::LogCapture log;
    {
        const testing_support::FailingLooks failing(platform::ToUtf8(project + L"/b.qvproj"), EIO);
        EXPECT_FALSE(OvuDataFolder::GetAllProjectFilePath(project, paths, OvuDataFolder::FindProjectType::Native));
    }
    EXPECT_THAT(paths, testing::IsEmpty());
    EXPECT_TRUE(log.Contains("Input/output error"));
    EXPECT_TRUE(OvuDataFolder::GetAllProjectFilePath(project, paths, OvuDataFolder::FindProjectType::Native));
    EXPECT_EQ(paths.size(), 2U);
}

TEST_F(FolderTools, ViewerModelIsTheFlagOfTheFirstXmlProjectFile) {
    EXPECT_FALSE(OvuDataFolder::IsViewerFile(project));
    for (const char* flag : {"yes", "true", "1", "no"}) {
        Write(project + L"/a.qvprojx",
              std::string("<orvane_project><env><viewer_model>") + flag + "</viewer_model></env></orvane_project>");
        EXPECT_EQ(OvuDataFolder::IsViewerFile(project), flag[0] == 'y' || flag[0] == 't') << flag;
    }
    Write(project + L"/0.qvprojx", "<orvane_project><env/></orvane_project>");
    EXPECT_FALSE(OvuDataFolder::IsViewerFile(project));
}

TEST_F(FolderTools, RecursiveDeleteSparesWhatItIsToldToAndFollowsNoLink) {
    const std::wstring precious = Write(elsewhere + L"/precious");
    const std::wstring kept = project + L"/kept";
    Write(kept + L"/file");
    Write(project + L"/a/b/file");
    fs::permissions(SystemPath(Write(project + L"/read-only")).string(), fs::perms::owner_read);
    for (const wchar_t* link : {L"/link", L"/a/link"})
        fs::create_directory_symlink(SystemPath(elsewhere).string(), SystemPath(project + link).string());

    EXPECT_TRUE(OvuDataFolder::EraseDirectoryRecur(project + L"/link/", true, nullptr, true));
    EXPECT_TRUE(OvuDataFolder::EraseDirectoryRecur(project, false, kept.c_str(), false));
    EXPECT_THAT(Names(project), ElementsAre(L"kept", L"read-only"));
    EXPECT_THAT(Names(kept), ElementsAre(L"file"));
    EXPECT_FALSE(OvuDataFolder::EraseDirectoryRecur(project, false, nullptr, true));
    {
        const testing_support::FailingLooks failing(platform::ToUtf8(project), EIO);
        EXPECT_FALSE(OvuDataFolder::EraseDirectoryRecur(project, true, nullptr, true));
    }
    EXPECT_TRUE(FoundThere(project));
    EXPECT_TRUE(OvuDataFolder::EraseDirectoryRecur(project, true, nullptr, true));
    EXPECT_FALSE(FoundThere(project));
    EXPECT_TRUE(FoundThere(precious));
    EXPECT_FALSE(OvuDataFolder::EraseDirectoryRecur(L"", true, nullptr, true));
}

TEST_F(FolderTools, ClassifiesNamesAndExtensions) {
    for (int value = 0; value < 22; ++value)
        EXPECT_EQ(OvuDataFolder::ConvertFolderNameToFolderClassifyType(OvuDataFolder::GetFolderNameW(Kind{value})),
                  Kind{value});
    for (const char* name : {"pointcloud", "Registration", ""})
        EXPECT_EQ(OvuDataFolder::ConvertFolderNameToFolderClassifyType(name), Kind::Unknown);

    using Type = OvuDataFolder::PocExtensionType;
    EXPECT_EQ(OvuDataFolder::ConvertExtensionToPocExtensionType(".POC_LAYER"), Type::Layer);
    EXPECT_EQ(OvuDataFolder::ConvertExtensionToPocExtensionType(".poc_adjinfo"), Type::AdjacentInfo);
    for (const char* extension : {".poc_sgm", "poc", ""})
        EXPECT_EQ(OvuDataFolder::ConvertExtensionToPocExtensionType(extension), Type::Unknown);
    EXPECT_EQ(OvuDataFolder::GetPocRelatedExtensionW(Type{11}), L"");
    EXPECT_TRUE(OvuDataFolder::IsDependentOnPointIndex(Type::Segment));
    EXPECT_FALSE(OvuDataFolder::IsDependentOnPointIndex(Type::Unknown));
}

} // namespace
} // namespace ovbase
