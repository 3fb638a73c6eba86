/*
 * Writes project files and the files they name into a scratch folder, reads them through
 * OvuProjectFile or OvmFiles, and checks the resulting model, the returned flag and the logged
 * text. One large project covers many sections and their defaults; smaller inline ones cover
 * refused names, damaged files, failed lookups, viewer keys and XML entities. The last argument of
 * ReadFiles matters throughout: false opens the point clouds and drops those whose files are gone,
 * true leaves them closed and keeps their paths. LogCapture, FailingLooks and ScopedCommaLocale
 * work by scope, so they are declared before the read they are to affect.
 */
#include "ProjectFileFixture.h"

#include "ovbase/datafolder/OvuDataFolder.h"
#include "ovbase/draw/OvvViewCondition.h"
#include "ovbase/foundation/OvbMatrix4.h"
#include "ovbase/model/OvmBody.h"
#include "ovbase/model/OvmBoxShape.h"
#include "ovbase/model/OvmDimension.h"
#include "ovbase/model/OvmDwgModel.h"
#include "ovbase/model/OvmGroup.h"
#include "ovbase/model/OvmInst.h"
#include "ovbase/model/OvmLane.h"
#include "ovbase/model/OvmNote.h"
#include "ovbase/model/OvmPointCloud.h"
#include "ovbase/model/OvmRefModel.h"
#include "ovbase/model/OvmRefPoint.h"
#include "ovbase/projectfile/OvuProjectFile.h"
#include "ovbase/spatial/OvuGridPointCloudInfoManager.h"
#include "support/LogCapture.h"
#include "support/TestCloud.h"

#include <cerrno>
#include <functional>
#include <locale>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ovbase {
namespace {

/// A locale that writes and reads "1,5" for one and a half, as a German user's would.
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

// Swaps the global locale for as long as the object lives. std::locale::global returns the locale
// it replaces, so one call both installs the new one and fills m_saved. The new locale is the
// classic one with its numpunct facet exchanged, and it owns that facet, which is why the bare new
// has no matching delete. A stream takes up the global locale when it is constructed, so this
// object has to exist before the reader makes its streams.
class ScopedCommaLocale {
public:
    ScopedCommaLocale() : m_saved(std::locale::global(std::locale(std::locale::classic(), new CommaDecimal))) {}
    ~ScopedCommaLocale() { std::locale::global(m_saved); }

private:
    std::locale m_saved;
};

// Every section, ids out of file order, paths with backslashes, names beyond ASCII.
constexpr std::string_view kWholeProject = R"(
<env><save_date>2026-01-02</save_date><project_revision>4</project_revision></env>
<model_info><epsg>6677</epsg></model_info>
<groups>
  <model_transform_matrix>1 0 0 0 0 1 0 0 0 0 1 0 100.5 200.25 0 1</model_transform_matrix>
  <group id="2" visible="false" type="3"><name>配管 系統</name><uuid>{g-2}</uuid></group>
  <group id="1"><name>Plant</name><uuid>{g-1}</uuid>
    <parent_instances><instance top="true"><relative_transformation_matrix>1 0 0 0 0 1 0 0 0 0 1 0 1.5 0 0 1</relative_transformation_matrix></instance></parent_instances>
  </group>
</groups>
<bodies>
  <body id="7" type="1"><name>Büro</name><uuid>{b-7}</uuid>
    <parent_instances><instance visible="false"><group_uuid>{g-1}</group_uuid></instance></parent_instances>
    <parent_instances><instance><group_uuid></group_uuid></instance></parent_instances>
  </body>
</bodies>
<pocfiles>
  <pocfile id="3"><name>scan three</name><filename>sub\cloud.poc</filename><body_uuid>{p-3}</body_uuid>
    <load_status>unloaded</load_status></pocfile>
  <pocfile id="1" visible="false"><name>スキャン</name><filename>cloud.poc</filename><body_uuid>{p-1}</body_uuid>
    <transformation_matrix>1 0 0 0 0 1 0 0 0 0 1 0 0.5 0.25 0 1</transformation_matrix></pocfile>
  <pocfile id="2"><name>gone</name><filename>missing.poc</filename></pocfile>
  <pocfile id="4"><name>depth only</name><filename>depth.poc</filename></pocfile>
  <griddata folder="Grid\g1" revision="3" visible="no"><name>tiles</name>
    <gridwidth>2.0</gridwidth><gridwidth>0.5</gridwidth><gridwidth>0</gridwidth><gridwidth>-1</gridwidth><gridwidth>1.0</gridwidth>
  </griddata>
</pocfiles>
<cadmodels>
  <cadmodel id="5"><name>Pump</name><filepath>C:\old\place\pump.hbx</filepath><body_uuid>{c-5}</body_uuid>
    <custom_color r="300" g="2" b="3" a="255"/><type>2</type></cadmodel>
  <cadmodel id="2"><name>No file</name></cadmodel>
  <cadmodel id="7"><name>Lost</name><filepath>nowhere.hbx</filepath></cadmodel>
</cadmodels>
<drawings>
  <drawing id="0"><name>Plan</name><body_uuid>{d-0}</body_uuid><boundary_box>0 0 0 10 20 0</boundary_box></drawing>
</drawings>
<layers>
  <layer id="3" visible="false" pickable="false"><name>Boden</name><color1 r="255"/><color2 r="1" g="2" b="3" a="4"/></layer>
</layers>
<lanes>
  <lane id="3"><name>L3</name><filepath>D:\x\lane3.dat</filepath></lane>
  <lane id="1"><name>L1</name><filepath>lost.dat</filepath></lane>
</lanes>
<notes max_id="40">
  <note id="12" pickable="false"><name>Ventil</name><text>a$CRLF$b$CRLF$$CRLF$c$CRLF</text>
    <position_x>123456789.125</position_x><position_y>2.5</position_y><position_z>-3</position_z>
    <ref_type>0</ref_type><ref_string>ignored</ref_string>
    <fontcolor_r>300</fontcolor_r><uuid>{n-12}</uuid><parent_body_uuid>{b-7}</parent_body_uuid></note>
  <note><name>Neu</name><uuid>{n-x}</uuid></note>
  <common_setting><force_Drawbitmap_top>false</force_Drawbitmap_top><text_height>4.5</text_height></common_setting>
</notes>
<dimensions>
  <dimension id="3" visible="no"><name>Abstand</name><data>12.5 m</data>
    <pick_point1_x>1</pick_point1_x><pick_point1_y>2</pick_point1_y><pick_point1_z>3</pick_point1_z>
    <pick_point2_x>4</pick_point2_x><pick_point2_y>5</pick_point2_y>
    <use_common>false</use_common><uuid>{dim-3}</uuid></dimension>
</dimensions>
<refpoints>
  <refpoint id="0"><body_uuid>{r-0}</body_uuid><coordinates>1.5 2.5 3.5</coordinates><normal>0 0</normal><local_name>BM 1</local_name></refpoint>
  <refpoint><local_name>no id</local_name></refpoint>
</refpoints>
<shapes>
  <shape id="0"><type>BoxShape</type><shape_uuid>{s-0}</shape_uuid><body_uuid>{b-7}</body_uuid><contents>not a record</contents></shape>
  <shape id="1"><type>boxshape</type><shape_uuid>{s-1}</shape_uuid></shape>
  <shape><type>BoxShape</type><shape_uuid>{s-2}</shape_uuid></shape>
</shapes>
<views><view id="0"/></views>
)";

// Puts down files that kWholeProject refers to, but leaves out missing.poc, nowhere.hbx and
// lost.dat, so that one read meets both found and lost files. googletest builds a new fixture
// object for each test, so every test starts with an empty model in `files`.
class ReadProjectTest : public ProjectFileFixture {
protected:
    void SetUp() override {
        testing_support::TestCloud cloud;
        cloud.positions = testing_support::Lattice(3, 1.0f);
        cloud.Write(platform::SystemPath(folder) / "PointCloud/cloud.poc");
        // The project writes this name as sub\cloud.poc, so the cloud is found only if the reader
        // turns the backslash into a folder separator.
        cloud.Write(platform::SystemPath(folder) / "PointCloud/sub/cloud.poc");
        // There is a depth.dpm but no depth.poc, while the project names depth.poc. The pair gives
        // a cloud that cannot be opened and is still not treated as lost.
        WriteFile("PointCloud/depth.dpm", "depth");
        WriteFile("CadModel/pump.hbx", "model");
        WriteFile("Lane/lane3.dat", "lane");
        WriteFile("TextureImage/TextureMap.dat", "map");
    }

    OvmFiles files;
};

TEST_F(ReadProjectTest, ReadsEverySectionUnderACommaLocale) {
    const std::wstring path = WriteProject(kWholeProject);
    const ScopedCommaLocale comma;
    // An ASSERT, because the lines below index into arrays that a failed read would leave empty.
    ASSERT_TRUE(OvuProjectFile::ReadFiles(path, files, false));

    EXPECT_FALSE(files.IsViewerModel());
    EXPECT_EQ(files.GetEPSG(), 6677);
    // The sixteen numbers are stored row by row with the translation in the last row, so x, y and
    // z stand at indices 12, 13 and 14. Under the comma locale a reader that followed it would
    // stop at the point and give 100 instead of 100.5.
    EXPECT_DOUBLE_EQ(files.GetModelTransformMatrix().Data()[12], 100.5);
    EXPECT_DOUBLE_EQ(files.GetModelTransformMatrix().Data()[13], 200.25);

    ASSERT_EQ(files.GetGroupArray().size(), 2u);
    // Groups keep the order of the file, so id 2 comes before id 1. Clouds, reference models and
    // lanes are put in id order instead.
    const OvmGroup& second = *files.GetGroupArray()[0];
    EXPECT_EQ(second.GetName(), L"配管 系統");
    EXPECT_EQ(second.GetId(), 2);
    EXPECT_EQ(second.GetAssemblyType(), 3);
    const OvmGroup& first = *files.GetGroupArray()[1];
    ASSERT_EQ(first.GetParentInstArray().size(), 1u);
    EXPECT_TRUE(first.GetParentInstArray()[0]->IsTop());
    EXPECT_DOUBLE_EQ(first.GetParentInstArray()[0]->GetRelativeMatrix().Data()[12], 1.5);

    ASSERT_EQ(files.GetBodyArray().size(), 1u);
    const OvmBody& body = *files.GetBodyArray()[0];
    EXPECT_EQ(body.GetName(), L"Büro");
    // The body has two parent_instances elements with one instance each, and the instances of both
    // are gathered. Reading just the first element would give one.
    ASSERT_EQ(body.GetParentInstArray().size(), 2u);
    EXPECT_FALSE(body.GetParentInstArray()[0]->IsVisible());
    EXPECT_EQ(body.GetParentInstArray()[0]->GetParentGroupUniqKey(), L"{g-1}");

    // Clouds in id order; the missing one is dropped, the one with a depth file stays as a panoramic scan.
    ASSERT_EQ(files.GetPointCloudArray().size(), 3u);
    const OvmPointCloud& one = *files.GetPointCloudArray()[0];
    // The file lists the ids as 3, 1, 2, 4. Cloud 2 names missing.poc and drops out, which leaves
    // 1, 3, 4 at indices 0, 1, 2.
    EXPECT_EQ(one.GetId(), 1);
    EXPECT_EQ(one.GetName(), L"スキャン");
    EXPECT_TRUE(one.IsOpened());
    EXPECT_FALSE(one.IsShow());
    EXPECT_DOUBLE_EQ(one.GetMatrix().Data()[12], 0.5);
    const OvmPointCloud& three = *files.GetPointCloudArray()[1];
    EXPECT_EQ(three.GetId(), 3);
    // Opened and loaded are separate states: load_status "unloaded" holds back the loading, but
    // the file is still opened.
    EXPECT_TRUE(three.IsOpened());
    EXPECT_FALSE(three.IsLoaded());
    EXPECT_EQ(three.GetBodyUniqKey(), L"{p-3}");
    const OvmPointCloud& depth = *files.GetPointCloudArray()[2];
    EXPECT_EQ(depth.GetId(), 4);
    EXPECT_FALSE(depth.IsOpened());
    EXPECT_EQ(depth.GetPointCloudType(), OvmPointCloud::kPanoramicScan);

    ASSERT_EQ(files.GetGridPocInfoManagerArray().size(), 1u);
    const OvuGridPointCloudInfoManager& grid = *files.GetGridPocInfoManagerArray()[0];
    // The widths are written as 2.0, 0.5, 0, -1, 1.0. Those that are not above zero are dropped
    // and the rest sorted upwards, giving 0.5, 1.0, 2.0.
    EXPECT_EQ(grid.GetGridPocWidth(), (std::vector<double>{0.5, 1.0, 2.0}));
    EXPECT_EQ(grid.GetGridPocFolder(), L"Grid\\g1");
    EXPECT_EQ(grid.GetGeneratedRevisionNumber(), 3);
    EXPECT_EQ(grid.GetGridPocName(), L"tiles");
    // The section says visible="no", where others say "false"; both read as hidden.
    EXPECT_FALSE(grid.IsShow());

    // A model found by its name in the CadModel folder; one without a file; the lost one dropped; id order.
    ASSERT_EQ(files.GetRefModelArray().size(), 2u);
    // Id 2 comes before id 5 although the file lists them the other way round. A model with no
    // filepath at all is kept, unlike id 7, whose path is given but leads nowhere.
    EXPECT_EQ(files.GetRefModelArray()[0]->GetName(), L"No file");
    const OvmRefModel& pump = *files.GetRefModelArray()[1];
    EXPECT_EQ(pump.GetHbxFilePath(), folder + L"\\CadModel\\pump.hbx");
    // Components are cut to one byte, not clamped: 300 becomes 300 - 256 = 44. Clamping would give
    // 255.
    EXPECT_EQ(pump.GetCustomColor(), (std::vector<unsigned char>{44, 2, 3, 255}));
    ASSERT_EQ(files.GetDwgModelArray().size(), 1u);
    EXPECT_EQ(files.GetDwgModelArray()[0]->GetName(), L"Plan");

    EXPECT_EQ(files.GetPointCloudLayerName(3), L"Boden");
    EXPECT_FALSE(files.IsPointCloudLayerVisible(3));
    unsigned char rgba[4];
    files.GetPointCloudLayerColorLRGBAArray(3, rgba);
    // The colour comes from color2. color1 in the same layer has just r="255", so a mix-up of the
    // two would show in the first component.
    EXPECT_EQ(std::vector<unsigned char>(rgba, rgba + 4), (std::vector<unsigned char>{1, 2, 3, 4}));
    // Layer 2 is not in the project, and a layer nobody has described counts as visible.
    EXPECT_TRUE(files.IsPointCloudLayerVisible(2));

    ASSERT_EQ(files.GetLaneArray().size(), 2u);
    EXPECT_EQ(files.GetLaneArray()[0]->GetName(), L"L1");
    // The lane whose file is lost stays in the array with an empty path, whereas a cloud or model
    // in that position is dropped. So the paths of lanes have to be checked before use.
    EXPECT_EQ(files.GetLaneArray()[0]->GetFilePath(), L"");
    EXPECT_EQ(files.GetLaneArray()[1]->GetFilePath(), folder + L"\\Lane\\lane3.dat");

    ASSERT_EQ(files.GetNoteArray().size(), 2u);
    const OvmNote& note = *files.GetNoteArray()[0];
    // The token for a line break is "$CRLF$" with both dollar signs. Taken from the left,
    // a$CRLF$b$CRLF$$CRLF$c$CRLF yields a, break, b, two breaks, c; the last piece lacks its
    // closing dollar sign and so stays in the text as it is.
    EXPECT_EQ(note.GetText(), L"a\nb\n\nc$CRLF");
    // Large coordinates must pass through double all the way. A float near this value can only
    // hold multiples of 8 and would give 123456792.
    EXPECT_DOUBLE_EQ(note.GetPosition().x(), 123456789.125);
    EXPECT_DOUBLE_EQ(note.GetPosition().y(), 2.5);
    EXPECT_FALSE(note.IsPickable());
    // The note has a ref_string, but its ref_type is 0, and with that type the string is not taken
    // over.
    EXPECT_EQ(note.GetReferentAddress(), L"");
    // Missing colour components repeat the one before.
    const unsigned char* font = note.GetNoteDrawSetting().GetFontColorRGBA();
    // fontcolor_r is 300, which becomes 44 in a byte. Green and blue are not in the file, so 44 is
    // carried on to both.
    EXPECT_EQ(std::vector<unsigned char>(font, font + 3), (std::vector<unsigned char>{44, 44, 44}));
    EXPECT_EQ(note.GetParentBodyUUID(), L"{b-7}");
    // A note without an id takes the one after the maximum before "max_id" is read, which then replaces it.
    EXPECT_EQ(files.GetNoteArray()[1]->GetId(), 0);
    EXPECT_EQ(files.GetMaxNoteId(), 40);
    EXPECT_FALSE(files.GetForceDrawNoteBitmapTop());
    EXPECT_DOUBLE_EQ(files.GetNoteDrawCommonSetting().GetTextHeight(), 4.5);

    ASSERT_EQ(files.GetDimensionArray().size(), 1u);
    const OvmDimension& dimension = *files.GetDimensionArray()[0];
    EXPECT_EQ(dimension.GetName(), L"Abstand");
    EXPECT_FALSE(dimension.IsShow());
    EXPECT_DOUBLE_EQ(dimension.GetPickPoint1().z(), 3.0);
    // The second point has x = 4 and y = 5 but no z. A point is taken only with all three
    // coordinates, so x stays 0 instead of becoming 4.
    EXPECT_DOUBLE_EQ(dimension.GetPickPoint2().x(), 0.0);
    EXPECT_FALSE(dimension.IsShowBackGround());

    ASSERT_EQ(files.GetRefPointArray().size(), 1u);
    EXPECT_DOUBLE_EQ(files.GetRefPointArray()[0]->GetCoordinates().y(), 2.5);
    EXPECT_EQ(files.GetRefPointArray()[0]->GetLocalName(), L"BM 1");
    // The record has neither a radius nor a type, so these two lines pin down the values a point
    // gets without them.
    EXPECT_DOUBLE_EQ(files.GetRefPointArray()[0]->GetRadius(), 0.0);
    EXPECT_EQ(files.GetRefPointArray()[0]->GetType(), 2);

    // Only the box shape with an id is made, even from a record it cannot use.
    ASSERT_EQ(files.GetBoxShapeArray().size(), 1u);
    EXPECT_EQ(files.GetBoxShapeArray()[0]->GetUUID(), L"{s-0}");

    // No section of the project names this folder or its mapping file. The reader looks for them
    // beside the project file.
    EXPECT_EQ(files.GetTextureImageFolder(), folder + L"\\TextureImage");
    EXPECT_EQ(files.GetTextureImageMappingFile(), folder + L"\\TextureImage\\TextureMap.dat");
}

TEST_F(ReadProjectTest, SideFoldersThatCannotBeLookedAtAreTakenUpWithAWarning) {
    const std::wstring project = WriteProject(kWholeProject);
    const testing_support::LogCapture log;
    {
        // The inner block ends the failing lookups right after the read, so the checks below run
        // against a file system that answers normally. EIO says nothing about whether the file
        // exists, unlike an answer that it is missing, and the reader must keep the two apart.
        const testing_support::FailingLooks failing("TextureImage", EIO);
        ASSERT_TRUE(OvuProjectFile::ReadFiles(project, files, true));
    }
    EXPECT_EQ(files.GetTextureImageFolder(), folder + L"\\TextureImage");
    EXPECT_EQ(files.GetTextureImageMappingFile(), folder + L"\\TextureImage\\TextureMap.dat");
    EXPECT_TRUE(log.Contains("TextureImage/TextureMap.dat cannot be looked at, and is taken up as it is: "
                             "Input/output error"));
    // The project has no Database folder, which the system says.
    EXPECT_EQ(files.GetDatabaseFolder(), L"");
}

TEST_F(ReadProjectTest, NoOpenKeepsEveryCloudClosedWithItsPath) {
    ASSERT_TRUE(OvuProjectFile::ReadFiles(WriteProject(kWholeProject), files, true));
    // All four clouds are here, where the opening read keeps three. The missing one has id 2 and
    // therefore stands at index 1.
    ASSERT_EQ(files.GetPointCloudArray().size(), 4u);
    for (const OvmPointCloud* cloud : files.GetPointCloudArray())
        EXPECT_FALSE(cloud->IsOpened());
    EXPECT_EQ(files.GetPointCloudArray()[1]->GetPocFilePath(), folder + L"\\PointCloud\\missing.poc");
    // Unresolved paths stand as written.
    EXPECT_EQ(files.GetRefModelArray().size(), 3u);
}

TEST_F(ReadProjectTest, ReadsThroughTheObjectWithItsViews) {
    OvuProjectFile project;
    const std::wstring path = WriteProject(kWholeProject);
    ASSERT_TRUE(project.Read(path));
    EXPECT_EQ(project.Files().GetNoteArray().size(), 2u);
    // The path is remembered as it was passed in, which a host can use to tell where the model
    // came from.
    EXPECT_EQ(project.Files().GetLastReadProjectFilePath(), path);
}

TEST_F(ReadProjectTest, HugeIdsCostOneEntryAndNegativeOnesNone) {
    // Ids up to 10000000 are accepted and 10000001 is already too large; a negative or absent id
    // is refused as well. The arrays must not be sized by the id, or one short line in a file
    // would cost ten million entries.
    ASSERT_TRUE(OvuProjectFile::ReadFiles(WriteProject(R"(
<lanes><lane id="10000000"><name>far</name></lane><lane id="10000001"/><lane id="-1"/><lane><name>none</name></lane></lanes>
<dynamicsensors><dynamicsensor id="10000000"><capturedfiles><capturedfile id="10000000"/></capturedfiles></dynamicsensor></dynamicsensors>
<groups><group id="10000001"><parent_instances><instance/></parent_instances></group></groups>)"),
                                          files, false));
    ASSERT_EQ(files.GetLaneArray().size(), 1u);
    EXPECT_EQ(files.GetLaneArray()[0]->GetName(), L"far");
    // The refused group carries an instance. It must vanish together with its group, or the
    // project would hold an instance that belongs to nothing.
    EXPECT_TRUE(files.GetInstArray().empty());
}

TEST_F(ReadProjectTest, NamesThatLeaveTheProjectFolderAreNeverOpenedButKeptAsWritten) {
    // A cloud right beside the project folder, which "..\" would reach.
    testing_support::TestCloud cloud;
    cloud.positions = testing_support::Lattice(2, 1.0f);
    // Written before the watch below is set, so that the opens made by the test itself are not
    // counted.
    const platform::SystemPath outside = cloud.Write(platform::SystemPath(folder) / "outside.poc");
    const std::wstring path =
        WriteProject(R"(<pocfiles><pocfile id="0"><filename>..\outside.poc</filename></pocfile></pocfiles>)");
    // The system tells of every open of the file, also of one only to learn its size.
    const int opens = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(opens, 0);
    ASSERT_GE(inotify_add_watch(opens, outside.c_str(), IN_OPEN), 0);
    {
        const testing_support::LogCapture log;
        ASSERT_TRUE(OvuProjectFile::ReadFiles(path, files, false));
        EXPECT_TRUE(files.GetPointCloudArray().empty());
        // The name is joined to the PointCloud folder first and then judged. The logged path shows
        // it unshortened, with the "..\" still in it.
        EXPECT_TRUE(log.Contains("PointCloud\\..\\outside.poc: the name leads out of its folder"));
    }
    // Read without opening, a host that saves again writes the name back as it stood.
    ASSERT_TRUE(OvuProjectFile::ReadFiles(path, files, true));
    ASSERT_EQ(files.GetPointCloudArray().size(), 1u);
    EXPECT_FALSE(files.GetPointCloudArray()[0]->IsOpened());
    EXPECT_EQ(files.GetPointCloudArray()[0]->GetPocFilePath(), folder + L"\\PointCloud\\..\\outside.poc");
    // Room for the fixed part of an event and the longest file name with its terminating zero.
    // With too small a buffer the read would fail with EINVAL, and that negative result would look
    // just like "no event".
    char event[sizeof(inotify_event) + 256];
    EXPECT_LT(::read(opens, event, sizeof event), 0) << "a read of the project opened the file outside its folder";
    ::close(opens);
}

TEST_F(ReadProjectTest, CloudsLeftOutForTheirFilesAreLoggedWithTheReason) {
    testing_support::TestCloud cloud;
    cloud.positions = testing_support::Lattice(4, 1.0f);
    // The bytes of a valid cloud are the raw material for the cases: cut.poc takes the first half,
    // noise.poc has the full length but only the letter x, and unseen.poc is an intact copy, so
    // that only the failed lookup can keep it out.
    const std::string whole = Read(cloud.Write(platform::SystemPath(folder) / "PointCloud/whole.poc").wstring());
    WriteFile("PointCloud/cut.poc", whole.substr(0, whole.size() / 2));
    WriteFile("PointCloud/noise.poc", std::string(whole.size(), 'x'));
    WriteFile("PointCloud/unseen.poc", whole);
    // Writing a file below folder.poc makes folder.poc itself a folder, which exists under the
    // right name but cannot be read as a cloud.
    WriteFile("PointCloud/folder.poc/inside", "");
    // Pairs the file a project names with the end of the reason expected in the log. None of these
    // clouds has a .dpm beside it, so none can be kept as a panoramic scan.
    struct Case {
        const char* file;
        const char* logged;
    } cases[] = {
        {"gone.poc", "/PointCloud/gone.poc is missing"},
        {"cut.poc", "/PointCloud/cut.poc is cut short or damaged"},
        {"noise.poc", "/PointCloud/noise.poc is cut short or damaged"},
        {"unseen.poc", "/PointCloud/unseen.poc cannot be looked at: Input/output error"},
        {"folder.poc", "/PointCloud/folder.poc is no file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const testing_support::LogCapture log;
        // Set up in every round but matters just for unseen.poc, as the other names do not match.
        // It has to live until the read is done.
        const testing_support::FailingLooks failing("unseen.poc", EIO);
        ASSERT_TRUE(OvuProjectFile::ReadFiles(WriteProject("<pocfiles><pocfile id=\"0\"><name>scan</name><filename>" +
                                                           std::string(c.file) + "</filename></pocfile></pocfiles>"),
                                              files, false));
        EXPECT_TRUE(files.GetPointCloudArray().empty());
        EXPECT_TRUE(log.Contains("the point cloud scan is left out"));
        EXPECT_TRUE(log.Contains(c.logged));
    }
}

TEST_F(ReadProjectTest, CloudWhoseDepthFileCannotBeLookedAtStaysInTheProject) {
    // Left out, it would be gone from the project at its next save, although its depth file may well be there.
    const testing_support::LogCapture log;
    // depth.poc is plainly missing, and the lookup of depth.dpm gives an error rather than an
    // answer. The doubt is settled in favour of keeping the cloud, with the same type as if the
    // depth file had been found.
    const testing_support::FailingLooks failing("depth.dpm", EIO);
    ASSERT_TRUE(OvuProjectFile::ReadFiles(
        WriteProject("<pocfiles><pocfile id=\"4\"><name>depth only</name><filename>depth.poc</filename></pocfile>"
                     "</pocfiles>"),
        files, false));
    ASSERT_EQ(files.GetPointCloudArray().size(), 1u);
    EXPECT_EQ(files.GetPointCloudArray()[0]->GetId(), 4);
    EXPECT_EQ(files.GetPointCloudArray()[0]->GetPointCloudType(), OvmPointCloud::kPanoramicScan);
    EXPECT_TRUE(log.Contains("the point cloud depth only is kept without its file: its depth file"));
    EXPECT_TRUE(log.Contains("/PointCloud/depth.dpm cannot be looked at: Input/output error"));
}

TEST_F(ReadProjectTest, EveryItemOfAReferenceModelReachesTheModel) {
    // Each file lies in the CadModel folder and is named by a path from elsewhere, so each item is also resolved.
    for (const char* name : {"pump.hbx", "pump.step", "pump.exchange", "pump.tri", "pump.png", "pump-top.dwg"})
        WriteFile(std::string("CadModel/") + name, "x");
    ASSERT_TRUE(OvuProjectFile::ReadFiles(WriteProject(R"(<cadmodels><cadmodel id="4" visible="false">
  <name>Pump 4</name><body_uuid>{c-4}</body_uuid><type>1</type><modelname>P-4</modelname>
  <filepath>D:\plant\pump.hbx</filepath><orgfilepath>D:\plant\pump.step</orgfilepath>
  <orgexchangefilepath>D:\plant\pump.exchange</orgexchangefilepath>
  <orgmultitrianglefilepath>D:\plant\pump.tri</orgmultitrianglefilepath>
  <thumbnailfilepath>D:\plant\pump.png</thumbnailfilepath>
  <dwgfilepath><top>D:\plant\pump-top.dwg</top></dwgfilepath>
  <custom_color r="10" g="20" b="30" a="40"/>
  <transformation_matrix>1 0 0 0 0 1 0 0 0 0 1 0 100 200 300 1</transformation_matrix>
</cadmodel></cadmodels>)"),
                                          files, false));
    ASSERT_EQ(files.GetRefModelArray().size(), 1u);
    const OvmRefModel& model = *files.GetRefModelArray()[0];
    const std::wstring in = folder + L"\\CadModel\\";
    EXPECT_EQ(model.GetName(), L"Pump 4");
    EXPECT_EQ(model.GetUUID(), L"{c-4}");
    EXPECT_EQ(model.GetType(), 1);
    EXPECT_EQ(model.GetModelName(), L"P-4");
    EXPECT_FALSE(model.IsShow());
    EXPECT_EQ(model.GetHbxFilePath(), in + L"pump.hbx");
    EXPECT_EQ(model.GetOrgFilePath(), in + L"pump.step");
    EXPECT_EQ(model.GetOrgExchangeFilePath(), in + L"pump.exchange");
    EXPECT_EQ(model.GetOrgMultiTriangleDumpFilePath(), in + L"pump.tri");
    EXPECT_EQ(model.GetThumbnailFilePath(), in + L"pump.png");
    EXPECT_EQ(model.GetTopDwgFilePath(), in + L"pump-top.dwg");
    EXPECT_EQ(model.GetCustomColor(), (std::vector<unsigned char>{10, 20, 30, 40}));
    // Points are row vectors that stand to the left of the matrix. With 100 200 300 in the last
    // row, (1, 2, 3) moves to (101, 202, 303); a transposed matrix would not give that.
    const OvbCoord3 placed = OvbCoord3(1, 2, 3) * model.GetMatrix();
    EXPECT_EQ(placed, OvbCoord3(101, 202, 303));
}

TEST_F(ReadProjectTest, AHostThatMakesNoDrawingModelGetsNoneInTheProject) {
    // OnCreateDwgModel is the hook through which a host supplies its own drawing class, and null
    // is a permitted answer. CreateDwgModel then reports -1 in place of an index, and the array
    // gets no null entry that later code would stumble over.
    struct WithoutDrawings : OvmFiles {
        OvmDwgModel* OnCreateDwgModel() override { return nullptr; }
    };
    WithoutDrawings project;
    const testing_support::LogCapture log;
    EXPECT_EQ(project.CreateDwgModel(), -1);
    EXPECT_TRUE(log.Contains("the host made no drawing model"));
    // The read as a whole still succeeds; only the drawing is left out.
    EXPECT_TRUE(OvuProjectFile::ReadFiles(
        WriteProject("<drawings><drawing id=\"0\"><name>Plan</name></drawing></drawings>"), project, false));
    EXPECT_TRUE(project.GetDwgModelArray().empty());
}

TEST_F(ReadProjectTest, ModelsAndDrawingsWhoseFilesCannotBeLookedAtStayInTheProject) {
    // Left out, they would be gone from the project at its next save, although their files may well be there.
    WriteFile("Drawing/plan.dwg", "drawing");
    // Loads one model and one drawing while lookups of the name in `failing` give EIO, and returns
    // how many of each remain. The model is local, so no call sees what an earlier one loaded. A
    // name that matches no file, such as "nothing", leaves all lookups working.
    const auto read = [&](const std::string& model, const std::string& drawing, const char* failing) {
        const testing_support::FailingLooks looks(failing, EIO);
        OvmFiles project;
        EXPECT_TRUE(OvuProjectFile::ReadFiles(
            WriteProject("<cadmodels><cadmodel id=\"5\"><name>Pump</name><filepath>" + model +
                         "</filepath></cadmodel></cadmodels><drawings><drawing id=\"2\"><name>Plan</name><filepath>" +
                         drawing + "</filepath></drawing></drawings>"),
            project, false));
        return std::pair(project.GetRefModelArray().size(), project.GetDwgModelArray().size());
    };
    const auto both = [](std::size_t count) { return std::pair(count, count); };
    const testing_support::LogCapture log;
    // The failure hits one of the two files at a time; the other is found normally. Both counts
    // must be 1 either way, so a failed lookup costs neither the item concerned nor its neighbour.
    EXPECT_EQ(read("C:\\old\\pump.hbx", "plan.dwg", "pump.hbx"), both(1));
    EXPECT_TRUE(log.Contains("pump.hbx cannot be looked at, and is taken up as it is written: Input/output error"));
    EXPECT_EQ(read("C:\\old\\pump.hbx", "plan.dwg", "plan.dwg"), both(1));
    // What the system says is not there is still left out.
    EXPECT_EQ(read("gone.hbx", "gone.dwg", "nothing"), both(0));
}

TEST_F(ReadProjectTest, AttachmentsAndLaneFilesThatCannotBeLookedAtKeepTheirPaths) {
    // An address or a path left empty would be written so at the next save, and sent so to peers.
    WriteFile("Attachment/manual.pdf", "manual");
    const std::wstring project =
        WriteProject("<notes><note id=\"1\"><ref_type>2</ref_type><ref_string>C:\\old\\manual.pdf</ref_string></note>"
                     "</notes><lanes><lane id=\"3\"><filepath>D:\\old\\lane3.dat</filepath></lane></lanes>");
    // Reads the same project with one file name failing and returns the note's address and the
    // lane's path. Both are copied into strings before `loaded` goes out of scope.
    const auto read = [&](const char* failing) {
        const testing_support::FailingLooks looks(failing, EIO);
        OvmFiles loaded;
        EXPECT_TRUE(OvuProjectFile::ReadFiles(project, loaded, false));
        EXPECT_EQ(loaded.GetNoteArray().size(), 1u);
        EXPECT_EQ(loaded.GetLaneArray().size(), 1u);
        // EXPECT does not stop the lambda, and ASSERT cannot be used here because it returns
        // without a value. This test therefore keeps a failed read from indexing an empty array
        // and hands back two empty strings.
        return loaded.GetNoteArray().empty() || loaded.GetLaneArray().empty()
                   ? std::pair<std::wstring, std::wstring>()
                   : std::pair(loaded.GetNoteArray()[0]->GetReferentAddress(), loaded.GetLaneArray()[0]->GetFilePath());
    };
    const std::wstring attachment = folder + L"\\Attachment\\manual.pdf";
    const std::wstring lane = folder + L"\\Lane\\lane3.dat";
    // With working lookups both paths turn from their old places to the files in the project
    // folder. In the two calls after it, only the path whose lookup failed stays as written, and
    // the other is still resolved.
    EXPECT_EQ(read("nothing"), std::pair(attachment, lane));
    EXPECT_EQ(read("manual.pdf"), std::pair(std::wstring(L"C:\\old\\manual.pdf"), lane));
    EXPECT_EQ(read("lane3.dat"), std::pair(attachment, std::wstring(L"D:\\old\\lane3.dat")));
}

TEST_F(ReadProjectTest, AFileThatCannotBeReadLeavesTheLoadedProjectAsItWas) {
    ASSERT_TRUE(OvuProjectFile::ReadFiles(WriteProject(kWholeProject), files, false));
    const std::size_t clouds = files.GetPointCloudArray().size();
    const std::size_t notes = files.GetNoteArray().size();
    // Guards the comparison at the end: with no clouds loaded, a reader that emptied the model
    // before failing would go unnoticed.
    ASSERT_GT(clouds, 0u);

    const std::wstring locked = WriteFile("locked.qvprojx", "<orvane_project/>");
    const std::wstring empty = WriteFile("empty.qvprojx", "");
    ASSERT_EQ(::chmod(platform::SystemPath(locked).c_str(), 0), 0);
    // Even as root, this thread now reads only what the permissions let it.
    const testing_support::WithoutPermissionOverride asAnyUser;
    // A file's size can be had without permission to read it, so -1 here means that the function
    // answers only for what can really be read. An empty file gives 0, which keeps "nothing in it"
    // apart from "no use trying"; folders and missing paths also give -1.
    EXPECT_EQ(OvuProjectFile::GetFileSize(locked.c_str()), -1);
    EXPECT_EQ(OvuProjectFile::GetFileSize(empty.c_str()), 0);
    EXPECT_EQ(OvuProjectFile::GetFileSize(folder.c_str()), -1);
    EXPECT_EQ(OvuProjectFile::GetFileSize((folder + L"/none").c_str()), -1);
    EXPECT_EQ(OvuProjectFile::GetFileSize(WriteFile("seven", "7 bytes").c_str()), 7);

    const testing_support::LogCapture log;
    // The model already holds kWholeProject. A failed read may not clear it first, so the counts
    // have to match those taken before.
    EXPECT_FALSE(OvuProjectFile::ReadFiles(locked, files, false));
    EXPECT_TRUE(log.Contains("locked.qvprojx cannot be read: Permission denied"));
    EXPECT_EQ(files.GetPointCloudArray().size(), clouds);
    EXPECT_EQ(files.GetNoteArray().size(), notes);
}

TEST_F(ReadProjectTest, AProjectFolderWithoutARevisionSaysWhatToReadInstead) {
    // A folder that holds its project file and has no revision saved yet, read as a host first tries it.
    const std::wstring project = WriteFile("Top.qvprojx", "<orvane_project/>");
    // -1 is the test's own sign for leaving the revision out; 0 and 1 are passed on. All three
    // calls must end in the same advice.
    for (const int revision : {-1, 0, 1}) {
        SCOPED_TRACE(revision);
        const testing_support::LogCapture log;
        EXPECT_FALSE(revision < 0 ? files.ReadProject(folder) : files.ReadProject(folder, revision));
        EXPECT_TRUE(log.Contains(platform::ToUtf8(folder) + " is a project folder without a saved revision"));
        EXPECT_TRUE(log.Contains("read its project file " + platform::ToUtf8(project)));
        EXPECT_TRUE(log.Contains("ReadProject(folder, 1)"));
        // The general message for a missing file would send the reader of the log the wrong way,
        // since the folder does exist.
        EXPECT_FALSE(log.Contains("no project file at"));
    }
    const testing_support::LogCapture log;
    EXPECT_FALSE(files.ReadProject(folder + L"/Nothing"));
    EXPECT_TRUE(log.Contains("no project file at " + platform::ToUtf8(folder) + "/Nothing"));
    // PointCloud exists but holds no project file of its own, so it is reported as a plain folder
    // and gets no advice about revisions.
    EXPECT_FALSE(files.ReadProject(folder + L"/PointCloud"));
    EXPECT_TRUE(log.Contains("PointCloud is a folder, not a project file"));
}

TEST_F(ReadProjectTest, EachReaderSaysWhyAPathHoldsNothingToRead) {
    const std::string empty = platform::ToUtf8(WriteFile("empty.xml", ""));
    const std::string subfolder = platform::ToUtf8(folder) + "/Parts";
    platform::MakeFolders(subfolder);
    const std::string missing = platform::ToUtf8(folder) + "/gone.xml";
    // Each entry joins a reading function to the word its messages use for the kind of file. A
    // further reader is covered by adding a line here, and the loops below run it against a
    // missing path, an empty file and a folder.
    const struct {
        const char* kind;
        std::function<bool(const std::wstring&)> read;
    } readers[] = {
        {"project file", [this](const std::wstring& path) { return files.ReadProject(path); }},
        {"project file",
         [](const std::wstring& path) {
             OvvViewCondition condition;
             return OvuProjectFile::ReadViewCondition(path, condition, true);
         }},
        {"primitive-model file",
         [this](const std::wstring& path) { return OvuProjectFile::ReadPrimitiveXmlFile(path, files); }},
    };
    for (const auto& reader : readers) {
        const std::string kind = reader.kind;
        // `told` is the whole expected message with the path in it, and it serves as the trace
        // too, so a failure names both the reader and the path.
        for (const auto& [path, told] : {std::pair{missing, "no " + kind + " at " + missing},
                                         std::pair{empty, "the " + kind + " " + empty + " is empty"},
                                         std::pair{subfolder, subfolder + " is a folder, not a " + kind}}) {
            SCOPED_TRACE(told);
            const testing_support::LogCapture log;
            EXPECT_FALSE(reader.read(platform::ToWide(path)));
            EXPECT_TRUE(log.Contains(told));
        }
    }
}

TEST_F(ReadProjectTest, ViewerProjectsCheckTheirKeys) {
    // Keys made with sha256sum over UTF-16LE "OVVK" + save date + "-" + input.
    const std::string good = R"(<env><save_date>2026-01-02 10:00:00</save_date></env>
<groups><group id="1"><uuid>{g-1}</uuid><viewer_key>fce1d4c3627b7eb21b61dd2212ab50e850f1148b09528d551bee9937d00c2c88</viewer_key></group></groups>
<bodies><body id="1"><uuid>{b-1}</uuid><viewer_key>e9af89e89dc7d7d6e6721d55323595acd9b4d711fd3da075b21318a06f72c122</viewer_key></body></bodies>
<pocfiles><pocfile id="0"><filename>none.poc</filename><viewer_key>f8ea351e11c33eb16e8bf7098dfeaf9f4eca58c5632bc4d6efc29b2c11d5d91d</viewer_key></pocfile></pocfiles>)";
    // The root element alone makes this a viewer project, and with it the keys are checked. The
    // cloud's file does not exist, yet that does not fail the read.
    ASSERT_TRUE(OvuProjectFile::ReadFiles(WriteProject(good, "orvane_viewer_project"), files, false));
    EXPECT_TRUE(files.IsViewerModel());
    EXPECT_EQ(files.GetGroupArray().size(), 1u);

    // The first case puts the valid key of {g-1} on {g-2}, which shows that the uuid goes into the
    // key. The third has the right uuid and key, but no save date has been read when the group is
    // checked, so the sum comes out different.
    struct Case {
        const char* name;
        std::string sections;
        const char* logged;
    } cases[] = {
        {"wrong key", R"(<env><save_date>2026-01-02 10:00:00</save_date></env><groups><group id="1"><uuid>{g-2}</uuid>
<viewer_key>fce1d4c3627b7eb21b61dd2212ab50e850f1148b09528d551bee9937d00c2c88</viewer_key></group></groups>)",
         "viewer_key is wrong"},
        {"no key", R"(<env><save_date>2026-01-02 10:00:00</save_date></env><bodies><body id="1"/></bodies>)",
         "failed to read viewer_key"},
        {"env after the groups", R"(<groups><group id="1"><uuid>{g-1}</uuid>
<viewer_key>fce1d4c3627b7eb21b61dd2212ab50e850f1148b09528d551bee9937d00c2c88</viewer_key></group></groups>)",
         "viewer_key is wrong"},
        {"no save date", R"(<env><save_date/></env>)", "failed to read env"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = WriteProject(c.sections, "orvane_viewer_project");
        const testing_support::LogCapture log;
        EXPECT_FALSE(OvuProjectFile::ReadFiles(path, files, false));
        EXPECT_TRUE(log.Contains(c.logged));
        // Opened for editing, keys are not asked for, but the save date still is.
        EXPECT_EQ(OvuProjectFile::ReadFiles(path, files, true), std::string(c.name) != "no save date");
    }
}

TEST_F(ReadProjectTest, BrokenAndHostileFilesFailCleanly) {
    const std::string whole =
        "<?xml version=\"1.0\"?>\n<orvane_project>" + std::string(kWholeProject) + "</orvane_project>\n";
    // Every cut of the file fails; none crashes or reads a part as if it were all.
    for (std::size_t length = 0; length < whole.size() - 2; length += 97) {
        SCOPED_TRACE(length);
        EXPECT_FALSE(OvuProjectFile::ReadFiles(WriteFile("Top.qvprojx", whole.substr(0, length)), files, true));
    }
    WriteFile("secret.txt", "secret");
    // The second text expands to no more than 100 characters, ten times ten, so it has to be
    // refused for its entities and not for its size. The last two have no entity: one has a
    // foreign root element, the other is empty.
    const std::string hostile[] = {
        "<!DOCTYPE p [<!ENTITY x SYSTEM \"secret.txt\">]><orvane_project><notes><note><text>&x;</text></note></notes>"
        "</orvane_project>",
        "<!DOCTYPE p [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
        "<orvane_project><notes><note><text>&b;</text></note></notes></orvane_project>",
        "<other/>",
        "",
    };
    for (const std::string& text : hostile) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(OvuProjectFile::ReadFiles(WriteFile("Top.qvprojx", text), files, true));
        EXPECT_TRUE(files.GetNoteArray().empty());
    }

    // Every other reader and every edit refuses the entity too.
    const std::string named = "<!DOCTYPE p [<!ENTITY x SYSTEM \"secret.txt\">]><orvane_project><env><save_date>&x;"
                              "</save_date></env><primitivemodels exist_but_not_exported=\"yes\"/>"
                              "<views><view id=\"0\"><clipbox><box>0 0 0 1 1 1</box></clipbox></view></views>"
                              "</orvane_project>";
    const std::wstring path = WriteFile("Top.qvprojx", named);
    EXPECT_FALSE(OvuProjectFile::ReadEnvInfoFromQvprojx(path).envFound);
    OvvViewCondition condition;
    EXPECT_FALSE(OvuProjectFile::ReadViewCondition(path, condition, false));
    EXPECT_FALSE(OvuProjectFile::JudgePrimitiveExistButNotExported(path));
    EXPECT_FALSE(OvuProjectFile::ReadPrimitiveXmlFile(path, files));
    EXPECT_FALSE(OvuProjectFile::IsExistGridPocInfoFromQvprojx(path));
    EXPECT_FALSE(OvuProjectFile::OverwriteFilesWithChangingRevisionNumber(path, 3));
    EXPECT_FALSE(OvuProjectFile::MergeFileFromPrimitiveModelXml(path, path));
    // The two editing calls above were given this same path. Comparing the bytes shows that they
    // failed before writing anything.
    EXPECT_EQ(Read(path), named);
}

TEST_F(ReadProjectTest, AnEmptyRootReadsAndKeepsTheEpsgCode) {
    files.SetEPSG(4326);
    // Without a model_info section the code set beforehand stays; a reader that reset it to a
    // default would lose the 4326.
    ASSERT_TRUE(OvuProjectFile::ReadFiles(WriteProject(""), files, false));
    EXPECT_EQ(files.GetEPSG(), 4326);
    EXPECT_FALSE(files.IsViewerModel());
}

TEST_F(ReadProjectTest, OldNotesAndDimensionsTakeUuidsDerivedFromTheProject) {
    platform::MakeFolders(folder + L"/" + OvuDataFolder::GetFolderNameW(OvuDataFolder::FolderClassifyType::Revision));
    // The identities below are derived from the project's own UUID, so the test ends here if there
    // is none. The revision folder is made first.
    ASSERT_FALSE(OvuProjectFile::GetProjectUUID(folder).empty());
    const std::wstring path =
        WriteProject(R"(<notes><note id="5"/></notes><dimensions><dimension id="6"><uuid/></dimension></dimensions>)");
    ASSERT_TRUE(OvuProjectFile::ReadFiles(path, files, true));
    // at() throws on an empty array, which googletest reports as a failure, while an index would
    // be undefined behaviour.
    const std::wstring note = files.GetNoteArray().at(0)->GetUUID();
    const std::wstring dimension = files.GetDimensionArray().at(0)->GetUUID();
    // The text behind a note's identity is "AnNote_" followed by its id, here 5. Changing that
    // prefix would give old notes new identities. The dimension has an empty uuid element, which
    // counts the same as having none.
    EXPECT_EQ(note, files.GetDataFolder().CalcUUIDBasedOnProjectUUIDW(L"AnNote_5"));
    EXPECT_EQ(dimension, files.GetDataFolder().CalcUUIDBasedOnProjectUUIDW(
                             OvmDimension::GetUUIDGenerationStringForOldVersionDimension(6)));
    EXPECT_FALSE(note.empty());
    EXPECT_NE(note, dimension);
    // The same project gives the same identities on every read.
    OvmFiles again;
    ASSERT_TRUE(OvuProjectFile::ReadFiles(path, again, true));
    EXPECT_EQ(again.GetNoteArray().at(0)->GetUUID(), note);
}

} // namespace
} // namespace ovbase
