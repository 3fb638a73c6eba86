#include "ovbase/foundation/OrvaneBaseEnv.h"

#include "platform/File.h"
#include "platform/FileHints.h"
#include "support/ChildProcess.h"
#include "support/LogCapture.h"
#include "support/basic/Sandbox.h"
#include "wql/WquFilePath.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cerrno>

namespace ovbase {
namespace {

using namespace testing_support;
using Env = OrvaneBaseEnv;
using platform::SystemPath;

TEST(Paths, SplitAtTheLastSeparatorOrColon) {
    const std::wstring longest(260, L'点');
    const std::array<std::wstring, 3> cases[] = {
        {L"C:\\dir\\file.ini", L"C:\\dir", L"file.ini"},
        {L"/a\\b/点", L"/a\\b", L"点"},
        {L"C:file", L"C", L"file"},
        {L"dir/", L"dir", L""},
        {longest, L"", longest},
        {longest + L"x", L"", L""},
        {L"", L"", L""},
    };
    for (const auto& [path, expectedFolder, expectedName] : cases) {
        wchar_t folder[261] = L"?";
        wchar_t name[261] = L"?";
        EXPECT_EQ(Env::SplitFileName(path.c_str(), folder, name), expectedFolder.empty() && expectedName.empty());
        EXPECT_EQ(folder, expectedFolder);
        EXPECT_EQ(name, expectedName);
    }

    std::wstring path = L"a/b/c";
    std::wstring name;
    Env::SplitFileName(path.c_str(), path, name);
    EXPECT_EQ(path, L"a/b");

    const wql::WquFilePath kernelPath(wql::WquString("C:\\a/点.poc"));
    EXPECT_EQ(kernelPath.GetFolder().GetUTF8String(), "C:\\a");
    EXPECT_EQ(kernelPath.GetFileName().GetUTF8String(), "点.poc");
}

// A path that deep folders make too long is refused, and the log tells the user which one and why.
TEST(Paths, RefusedSplitIsLogged) {
    const std::wstring deep = L"/projects/" + std::wstring(300, L'd') + L"/plant.ovp";
    std::wstring folder;
    std::wstring name;
    {
        const LogCapture log;
        EXPECT_EQ(Env::SplitFileName(deep.c_str(), folder, name), 1);
        EXPECT_TRUE(log.Contains("SplitFileName: illegal inputs: the path has 320 characters, more than the 260"));
        EXPECT_TRUE(log.Contains("/plant.ovp"));
    }
    const LogCapture log;
    EXPECT_EQ(Env::SplitFileName(L"", folder, name), 1);
    EXPECT_TRUE(log.Contains("SplitFileName: illegal inputs: the path is empty"));
}

TEST(Paths, ExtensionFollowsTheLastDot) {
    std::wstring text;
    const auto outcome = [&](bool result) { return (result ? L"+" : L"-") + text; };
    EXPECT_EQ(outcome(Env::GetExtention(L"C:\\dir.v1\\file", text)), L"+v1\\file");
    EXPECT_EQ(outcome(Env::GetExtention(L"file", text)), L"-");
    EXPECT_EQ(outcome(Env::AddExtention(L"data.txt", L"ini", text)), L"+data.txt.ini");
    EXPECT_EQ(outcome(Env::AddExtention(L"data.INI", L"ini", text)), L"+data.INI");
    EXPECT_EQ(outcome(Env::AddExtention(L"other", nullptr, text)), L"-data.INI");
    EXPECT_EQ(outcome(Env::DelExtention(L"Viewer.txt", L"ini", text)), L"-Viewer.txt");
    EXPECT_EQ(outcome(Env::DelExtention(L"a.b.C", L"c", text)), L"+a.b");
    EXPECT_EQ(outcome(Env::DelExtention(text.c_str(), nullptr, text)), L"+a");
}

TEST(Paths, CreateDirectoriesIsTrueOnlyWhenItMadeTheFolder) {
    const std::wstring folder = Scratch().wstring() + L"\\a/点\\c\\";
    EXPECT_FALSE(Env::IsFileExist(folder.c_str()));
    EXPECT_TRUE(Env::CreateDirectories(folder.c_str()));
    EXPECT_TRUE(platform::FoundFolder(Scratch("a/点/c")));
    EXPECT_TRUE(Env::IsFileExist(folder.c_str()));
    for (const wchar_t* refused : {folder.c_str(), L"rel\\dir", L"C:\\dir", L""})
        EXPECT_FALSE(Env::CreateDirectories(refused)) << refused;
}

// A host that removes what the call says it made must not be told so of a folder that could not be looked at.
TEST(Paths, CreateDirectoriesClaimsNoFolderThatCouldNotBeLookedAt) {
    const SystemPath folder = Scratch("kept");
    WriteFile(folder / "work", "precious");
    const LogCapture log;
    const FailingLooks failing("kept", EIO, 1);
    EXPECT_FALSE(Env::CreateDirectories(folder.wstring().c_str()));
    EXPECT_TRUE(log.Contains("cannot look at " + folder.string()));
    EXPECT_EQ(Contents(folder / "work"), "precious");
}

TEST(Paths, FullPathsAreResolvedAgainstAnExistingBase) {
    const std::wstring base = WriteFile(Scratch("x/y/file"), "").Folder().wstring();
    EXPECT_EQ(Env::MakeFullPath(L"..\\a\\", base.c_str()), Scratch("x/a").wstring());
    EXPECT_EQ(Env::MakeFullPath(L"/a/./b", base.c_str()), L"/a/b");
    EXPECT_EQ(Env::MakeFullPath(L"C:\\x\\y\\..\\a", base.c_str()), L"C:/x/a");
    EXPECT_EQ(Env::MakeFullPath(L"a", nullptr), Env::GetCurrentPath() + L"/a");
    EXPECT_EQ(Env::MakeFullPath(L"a", (base + L"/none").c_str()), L"");
    EXPECT_EQ(Env::MakeFullPath(nullptr, nullptr), L"");

    for (const wchar_t* full : {L"/a", L"\\\\server\\a", L"c:a"})
        EXPECT_TRUE(Env::IsFullPath(full)) << full;
    for (const wchar_t* relative : {L"a/b", L"1:", L""})
        EXPECT_FALSE(Env::IsFullPath(relative)) << relative;
}

// Changing into a folder and back would disturb other threads, and fails where the working folder is gone.
TEST(Paths, AreResolvedWithoutTheWorkingFolder) {
    RunInChildProcess([] {
        const SystemPath base = WriteFile(Scratch("x/y/file"), "").Folder();
        platform::MakeFolder(Scratch("gone"));
        ASSERT_EQ(chdir(Scratch("gone").c_str()), 0);
        platform::RemoveEmptyFolder(Scratch("gone"));

        EXPECT_EQ(Env::MakeFullPath(L"../a", base.wstring().c_str()), Scratch("x/a").wstring());
        EXPECT_TRUE(Env::IsFileExist(base.wstring().c_str()));
        EXPECT_TRUE(Env::CreateDirectories((base / "new").wstring().c_str()));
        EXPECT_EQ(Env::MakeFullPath(L"a"), L"");
    });
}

TEST(Paths, ProgramAndLibraryKnowTheirFolders) {
    EXPECT_TRUE(platform::FoundFile(Env::GetModulePath() + L"/foundation-tests"));
    EXPECT_TRUE(platform::FoundFile(Env::GetOrvaneSDKModuleFolderPath() + L"/libOrvaneBase.so"));
    EXPECT_EQ(Env::GetModuleSymbolFolderPath(), platform::AbsolutePath("../Config/Symbol", GetModulePathA()).wstring());
}

} // namespace
} // namespace ovbase
