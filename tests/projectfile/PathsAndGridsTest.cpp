/*
 * Checks how OvuProjectFile handles paths: file sizes, finding a file that moved, the identity
 * kept in a project folder, and the folders of grids. A grid goes from one OvmFiles into a DOM or
 * the project file, and from the project file into another OvmFiles. On the way out a folder below
 * the given base is cut to its relative part, and the tests fix which folders must stay whole.
 */
#include "ProjectFileFixture.h"

#include "foundation/Xml.h"
#include "ovbase/datafolder/OvuDataFolder.h"
#include "ovbase/foundation/OvxDOMDocument.h"
#include "ovbase/foundation/OvxDOMNode.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/projectfile/OvuProjectFile.h"
#include "ovbase/spatial/OvuGridPointCloudInfoManager.h"

namespace ovbase {
namespace {

class PathsAndGridsTest : public ProjectFileFixture {
protected:
    // CreateGridPocInfoManager returns the index of the new entry, and files holds the object.
    // Widths and name are equal for the grids made here, so the folder tells them apart.
    OvuGridPointCloudInfoManager& AddGrid(OvmFiles& files, const std::wstring& folderText) {
        OvuGridPointCloudInfoManager& grid =
            *files.GetGridPocInfoManagerArray()[static_cast<std::size_t>(files.CreateGridPocInfoManager())];
        grid.SetGridPocFolder(folderText);
        grid.SetGridPocWidth({1.5, 6.0});
        grid.SetGridPocName(L"Kachel");
        return grid;
    }
};

TEST_F(PathsAndGridsTest, SizesPathsAndIdentities) {
    // An empty file gives 0 while a folder or a missing file gives -1, so callers can tell them
    // apart.
    EXPECT_EQ(OvuProjectFile::GetFileSize(WriteFile("empty", "").c_str()), 0);
    EXPECT_EQ(OvuProjectFile::GetFileSize(WriteFile("five", "12345").c_str()), 5);
    EXPECT_EQ(OvuProjectFile::GetFileSize(folder.c_str()), -1);
    EXPECT_EQ(OvuProjectFile::GetFileSize((folder + L"/none").c_str()), -1);

    const std::wstring moved = WriteFile("CadModel/pump.hbx", "x");
    const std::wstring elsewhere = WriteFile("../other/file.txt", "x");
    const std::wstring cadFolder = folder + L"\\CadModel\\";
    // The file name is cut from the old path and looked up in the given folder. Failing that, a
    // path that exists where it says is returned as it stands; otherwise the answer is empty. An
    // empty name needs its own care, since the folder plus nothing is a folder that exists.
    EXPECT_EQ(OvuProjectFile::FindActualFilePath(cadFolder, L"C:\\old\\pump.hbx"), cadFolder + L"pump.hbx");
    EXPECT_EQ(OvuProjectFile::FindActualFilePath(cadFolder, L"pump.hbx"), cadFolder + L"pump.hbx");
    EXPECT_EQ(OvuProjectFile::FindActualFilePath(cadFolder, elsewhere), elsewhere);
    EXPECT_EQ(OvuProjectFile::FindActualFilePath(cadFolder, L"C:\\old\\gone.hbx"), L"");
    EXPECT_EQ(OvuProjectFile::FindActualFilePath(cadFolder, L""), L"");
    static_cast<void>(moved);

    // The identity is kept in the revision store of the folder, once there is one.
    EXPECT_EQ(OvuProjectFile::GetProjectUUID(folder), L"");
    // The store's folder must exist before an identity can be kept. The first call after that
    // yields one, and the next returns the same, even when given the project file instead of the
    // folder.
    platform::MakeFolders(folder + L"/" + OvuDataFolder::GetFolderNameW(OvuDataFolder::FolderClassifyType::Revision));
    const std::wstring uuid = OvuProjectFile::GetProjectUUID(folder);
    EXPECT_FALSE(uuid.empty());
    EXPECT_EQ(OvuProjectFile::GetProjectUUID(WriteProject("")), uuid);
    EXPECT_EQ(OvuProjectFile::GetParentProjectUUID(folder), L"");
}

TEST_F(PathsAndGridsTest, GridsAreWrittenRelativeToTheirBase) {
    const std::wstring path = WriteProject("<pocfiles/>");
    OvmFiles files;
    ASSERT_TRUE(OvuProjectFile::ReadFiles(path, files, true));
    const std::wstring session = files.GetDataFolder().GetSessionFolderW();
    AddGrid(files, session + L"\\Grid\\inside").SetShow(false);
    AddGrid(files, L"/elsewhere/grid");
    AddGrid(files, session + L"2\\g");
    AddGrid(files, L"relative\\g");

    {
        // Declared first so that it is destroyed last: the Xerces document must be released while
        // the platform is still initialised.
        const OvxXMLPlatformUtils::UseXML useXml;
        const xml::Document document = xml::CreateDocument(u"pocfiles");
        OvxDOMDocument wrapper(document.get());
        OvxDOMElement parent(document->getDocumentElement(), &wrapper);
        ASSERT_TRUE(files.AddGridPocInfoElement(&wrapper, &parent, true));
        EXPECT_FALSE(files.AddGridPocInfoElement(nullptr, &parent, true));
        EXPECT_FALSE(files.AddGridPocInfoElement(&wrapper, nullptr, true));
        ASSERT_TRUE(xml::WriteFile(*document, folder + L"/grids.xml"));
        const std::string text = Read(folder + L"/grids.xml");
        // The session grid is left out here; the AddOneGridPocInfoElementToXml call further down
        // writes it, relative to the session folder.
        EXPECT_EQ(text.find("inside"), std::string::npos);
        EXPECT_NE(text.find("folder=\"/elsewhere/grid\""), std::string::npos);
        // A sibling folder whose name only starts like the base stays whole.
        EXPECT_NE(text.find("2\\g"), std::string::npos);
        EXPECT_NE(text.find(platform::ToUtf8(session) + "2\\g"), std::string::npos);
        EXPECT_NE(text.find("folder=\"relative\\g\""), std::string::npos);
    }

    ASSERT_TRUE(OvuProjectFile::AddOneGridPocInfoElementToXml(path, session, files.GetGridPocInfoManagerArray()[0]));
    EXPECT_FALSE(OvuProjectFile::AddOneGridPocInfoElementToXml(path, session, nullptr));
    EXPECT_NE(Read(path).find("folder=\"Grid\\inside\""), std::string::npos);

    OvmFiles again;
    ASSERT_TRUE(OvuProjectFile::ReadGridPocInfoFromQvprojx(path, again, false));
    ASSERT_EQ(again.GetGridPocInfoManagerArray().size(), 1u);
    EXPECT_EQ(again.GetGridPocInfoManagerArray()[0]->GetGridPocName(), L"Kachel");
    EXPECT_FALSE(again.GetGridPocInfoManagerArray()[0]->IsShow());
    EXPECT_TRUE(OvuProjectFile::IsExistGridPocInfoFromQvprojx(path));

    // Of four grids, the one with an empty folder and the one of width 0 are skipped, leaving "a"
    // and "c". With true the reader gives one of them, with false both.
    const std::wstring two = WriteProject(R"(<pocfiles><griddata folder="a"><gridwidth>1</gridwidth></griddata>
<griddata folder=""><gridwidth>1</gridwidth></griddata><griddata folder="b"><gridwidth>0</gridwidth></griddata>
<griddata folder="c"><gridwidth>2</gridwidth></griddata></pocfiles>)");
    OvmFiles first;
    ASSERT_TRUE(OvuProjectFile::ReadGridPocInfoFromQvprojx(two, first, true));
    EXPECT_EQ(first.GetGridPocInfoManagerArray().size(), 1u);
    OvmFiles all;
    ASSERT_TRUE(OvuProjectFile::ReadGridPocInfoFromQvprojx(two, all, false));
    EXPECT_EQ(all.GetGridPocInfoManagerArray().size(), 2u);

    EXPECT_FALSE(OvuProjectFile::IsExistGridPocInfoFromQvprojx(folder + L"/none.qvprojx"));
}

} // namespace
} // namespace ovbase
