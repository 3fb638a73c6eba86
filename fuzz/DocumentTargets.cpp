// Targets for the text and index files that a project, its shared data and the update check read.
#include "FuzzTargets.h"

#include "ovbase/draw/elements/OvvTextureList.h"
#include "ovbase/foundation/OvuIniFile.h"
#include "ovbase/model/OvmBoxShape.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmNote.h"
#include "ovbase/online/OvuUpdateNoticePrepareDialog.h"
#include "ovbase/projectfile/OvuProjectFile.h"
#include "ovbase/spatial/OvuGridPointCloudInfoManager.h"
#include "platform/Crypto.h"
#include "platform/File.h"
#include "platform/FileHints.h"

#include <fmt/format.h>
#include <minizip/zip.h>

#include <algorithm>

namespace ovbase_fuzz {
namespace {

using ovbase::OvuProjectFile;

// Volatile makes each write observable, so the compiler can't drop the reads whose sizes are added
// here. Nothing tests the sum, so it may wrap around.
volatile std::size_t g_sink = 0;

// RunTextureMap takes its loop count from a list that the input has filled, so this cap keeps a
// few bytes from asking for an enormous number of lookups.
constexpr std::uint64_t kMaxListedTextures = 1024;

// The sections go in as an argument, not as part of the format string, so braces in them, such as
// those in {g-2}, are copied as they stand.
std::string Project(std::string_view sections) {
    return fmt::format("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<orvane_project>{}</orvane_project>\n", sections);
}

} // namespace

void RunTextureMap(Bytes bytes) {
    const auto path = WriteScratch("textures/TextureMap.dat", bytes);
    ovbase::OvvTextureList list(nullptr, 0, ScratchPath("textures").wstring());
    if (!list.LoadTextureImageMappingFile(path.wstring()))
        return;
    for (std::uint64_t i = 0; i < std::min(list.GetNextTextureID(), kMaxListedTextures); ++i)
        g_sink = g_sink + list.GetTextureImagePath(i, ovbase::OvvTextureList::TEXTURE_QUALITY_SIMPLE).size() +
                 list.GetTextureImagePath(i, ovbase::OvvTextureList::TEXTURE_QUALITY_DETAIL).size();
    // The copy gets a second name, so the input file stays as it was. IDs 0, 1 and 2 are asked for
    // whether or not the input had them.
    list.SaveTextureImageMappingFile(ScratchPath("textures/again.dat").wstring(), {0, 1, 2});
}

std::vector<std::string> TextureMapSeeds() {
    ovbase::OvvTextureList list(nullptr, 0, ScratchPath("seed-textures").wstring());
    for (const char* name : {"wall.png", "壁.png", "floor.png"}) {
        std::uint64_t index = 0;
        const auto simple = WriteScratch(fmt::format("seed-images/simple-{}", name), "png");
        const auto detail = WriteScratch(fmt::format("seed-images/detail-{}", name), "png");
        // Only floor.png begins with 'f', so it is registered with an empty detail path, while the
        // other two names get both images.
        list.RegisterTextureImageFile(simple.wstring(), name[0] == 'f' ? L"" : detail.wstring(), false, index);
    }
    const auto path = ScratchPath("seed-textures/TextureMap.dat");
    list.SaveTextureImageMappingFile(path.wstring(), {0, 1, 2});
    return {platform::ReadIfReadable(path).value_or("")};
}

// Nothing is done to find out which kind of element the bytes describe: the same record is tried
// as a note and then as a box shape.
void RunSharedRecord(Bytes bytes) {
    const std::string record(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    ovbase::OvmFiles project;
    ovbase::OvmNote& note = *project.GetNoteArray().at(project.CreateNote(1));
    std::string written;
    // The comparison leans on the order of the enumerators: results up to SuccessWithNewerSchema
    // count as success, and only then is the note written out again.
    if (note.UpdateByRecord(record, 3, true, nullptr) <= ovbase::OvmSharedElement::SuccessWithNewerSchema)
        note.OutputRecord(written);
    // This update runs on the same note even if the first one failed, so it meets whatever state
    // that one left, now with 4 for 3 and false for true.
    note.UpdateByRecord(record, 4, false, nullptr);
    ovbase::OvmBoxShape shape;
    if (shape.UpdateByRecord(record, 3, true, nullptr) <= ovbase::OvmSharedElement::SuccessWithNewerSchema)
        shape.OutputRecord(written);
    shape.ReadContentOnlyRecord(record, L"BoxShape", 3);
    g_sink = g_sink + written.size();
}

std::vector<std::string> SharedRecordSeeds() {
    ovbase::OvmFiles project;
    ovbase::OvmNote& note = *project.GetNoteArray().at(project.CreateNote(1));
    note.SetName(L"弁 \"1\"");
    note.SetText(L"a\nb");
    note.SetTextHeight(2.5);
    ovbase::OvmBoxShape shape;
    shape.SetName(L"box");
    shape.SetBox({{0, 0, 0}, {2, 4, 6}});
    std::vector<std::string> seeds(2);
    note.OutputRecord(seeds[0]);
    shape.OutputRecord(seeds[1]);
    return seeds;
}

void RunIni(Bytes bytes) {
    const auto path = WriteScratch("grid/GridPocInfo.ini", bytes);
    // A failed read skips only the lookups; the grid width reader and the update below still get
    // the file.
    if (const auto ini = ovbase::OvuIniFile::Read(path.wstring())) {
        // Nine pairs are asked for, present or not. The first seed has only GridWidth0 of
        // GridPocInfo among them, so the other eight are lookups of something absent.
        for (const char* section : {"GridPocInfo", "Settings", "info"})
            for (const char* key : {"GridWidth0", "Revision", "Name"}) {
                g_sink = g_sink + ini->GetText(section, key).size();
                ini->GetDouble(section, key);
                ini->GetInt(section, key);
            }
    }
    std::vector<double> widths;
    // The reader is given only the folder, so the file name used above has to be the one it looks
    // for.
    ovbase::OvuGridPointCloudInfoManager::GetGridWidthFromGridPocIniFile(path.Folder().string(), widths);
    // The update comes last because it changes the file that the readers above take. The sets are
    // chained with &&, so the first to fail skips the rest and the callback returns false.
    ovbase::OvuIniFile::Update(path.wstring(), [](ovbase::OvuIniFile& file) {
        file.RemoveSection("Settings");
        // Written raw, this value would split into two lines, the second reading as a key b with
        // the value c.
        return file.SetText("GridPocInfo", "Name", "a\r\nb=c") && file.SetInt("info", "Revision", 3) &&
               file.SetText("GridPocInfo", "GridWidth1", "0.25");
    });
}

// Between them the seeds have CRLF and LF line ends, spaces around '=', quoted values, a number
// with a unit, a comment, an empty value, and a section and key repeated in other letter case.
std::vector<std::string> IniSeeds() {
    return {
        "[GridPocInfo]\r\nGridWidth0=2000\r\nGridWidth1 = 500.5mm\r\nGridWidth2=\"1e3\"\r\n",
        "; comment\n[info]\nRevision=4\nName=\"  spaced  \"\n[INFO]\nrevision=yes\n[Settings]\nName=\n",
    };
}

// No result is checked, so a file that one reader refuses still goes to the next. The two calls
// that overwrite the file come last, since the readers need the input as it was given.
void RunProjectXml(Bytes bytes) {
    const auto path = WriteScratch("project/Top.qvprojx", bytes).wstring();
    ovbase::OvmFiles files;
    OvuProjectFile::ReadFiles(path, files, true);
    OvuProjectFile::ReadEnvInfoFromQvprojx(path);
    OvuProjectFile::ReadGridPocInfoFromQvprojx(path, files, false);
    OvuProjectFile project;
    project.Read(path);
    OvuProjectFile::OverwriteFilesWithChangingRevisionNumber(path, 7);
    // The numbers match the first seed, which has max_id 40 and a note with ID 12, so inputs close
    // to it have a note to delete. The file is by now as the revision change left it.
    OvuProjectFile::DeleteSpecifiedNoteAndOverwriteFile(path, 40, 12);
}

// The first seed fills many sections, the second leaves them nearly empty. UUIDs tie the parts
// together and must change in step: the note names body {b-7}, whose instance names group {g-1}.
// Some values are unusual, such as a red of 300 or a normal with two numbers. A closing
// parenthesis followed by a quote would end the raw string early.
std::vector<std::string> ProjectXmlSeeds() {
    return {
        Project(R"(
<env><save_date>2026-01-02</save_date><project_revision>4</project_revision></env>
<model_info><epsg>6677</epsg></model_info>
<groups><model_transform_matrix>1 0 0 0 0 1 0 0 0 0 1 0 100.5 200.25 0 1</model_transform_matrix>
  <group id="2" visible="false" type="3"><name>配管</name><uuid>{g-2}</uuid></group>
  <group id="1"><name>Plant</name><uuid>{g-1}</uuid><parent_instances><instance top="true">
    <relative_transformation_matrix>1 0 0 0 0 1 0 0 0 0 1 0 1.5 0 0 1</relative_transformation_matrix></instance>
  </parent_instances></group></groups>
<bodies><body id="7" type="1"><name>Büro</name><uuid>{b-7}</uuid>
  <parent_instances><instance visible="false"><group_uuid>{g-1}</group_uuid></instance></parent_instances></body></bodies>
<pocfiles><pocfile id="1" visible="false"><name>scan</name><filename>cloud.poc</filename><body_uuid>{p-1}</body_uuid>
  <transformation_matrix>1 0 0 0 0 1 0 0 0 0 1 0 0.5 0.25 0 1</transformation_matrix></pocfile>
  <griddata folder="Grid\g1" revision="3"><name>tiles</name><gridwidth>2.0</gridwidth><gridwidth>0.5</gridwidth></griddata>
</pocfiles>
<cadmodels><cadmodel id="5"><name>Pump</name><filepath>pump.hbx</filepath><custom_color r="300" g="2" b="3" a="255"/>
  <type>2</type></cadmodel></cadmodels>
<layers><layer id="3" visible="false"><name>Boden</name><color1 r="255"/><color2 r="1" g="2" b="3" a="4"/></layer></layers>
<lanes><lane id="3"><name>L3</name><filepath>lane3.dat</filepath></lane></lanes>
<notes max_id="40"><note id="12" pickable="false"><name>Ventil</name><text>a$CRLF$b</text>
  <position_x>123456789.125</position_x><position_y>2.5</position_y><fontcolor_r>300</fontcolor_r><uuid>{n-12}</uuid>
  <parent_body_uuid>{b-7}</parent_body_uuid></note>
  <common_setting><force_Drawbitmap_top>false</force_Drawbitmap_top><text_height>4.5</text_height></common_setting></notes>
<dimensions><dimension id="3" visible="no"><name>Abstand</name><data>12.5 m</data><pick_point1_x>1</pick_point1_x>
  <use_common>false</use_common><uuid>{dim-3}</uuid></dimension></dimensions>
<refpoints><refpoint id="0"><coordinates>1.5 2.5 3.5</coordinates><normal>0 0</normal><local_name>BM 1</local_name>
  </refpoint></refpoints>
<dynamicsensors><dynamicsensor id="1"><capturedfiles><capturedfile id="2"/></capturedfiles></dynamicsensor>
</dynamicsensors>)"),
        Project(R"(<env/><primitivemodels exist_but_not_exported="yes"/><notes max_id="1"/>)"),
    };
}

void RunPrimitiveXml(Bytes bytes) {
    const auto path = WriteScratch("primitive/models.xml", bytes).wstring();
    ovbase::OvmFiles files;
    // Only a file that reads well is written out again, while the merge further down gets each
    // input.
    if (OvuProjectFile::ReadPrimitiveXmlFile(path, files)) {
        OvuProjectFile::WriteXmlOptionInfo everything;
        everything.writePiping = everything.writeMember = everything.writePlane = everything.writeDuct = true;
        everything.writePipingColor = everything.writeMemberColor = everything.writePlaneColor = true;
        everything.writeDuctColor = true;
        OvuProjectFile::WritePrimitiveXmlFile(files, ScratchPath("primitive/again.xml").string(), everything);
    }
    // The project is written afresh for each input, so a merge never starts from one that an
    // earlier merge changed.
    const auto project =
        WriteScratch("primitive/Top.qvprojx", Project(R"(<env/><primitivemodels exist_but_not_exported="yes"/>)"));
    OvuProjectFile::MergeFileFromPrimitiveModelXml(project.wstring(), path);
}

// The first seed nests group 6 in group 5, whose ID the piping also gives, and has an element with
// nothing but its type. The second has vertices with none, one and two coordinates, an empty point
// array and a UNum of -3.
std::vector<std::string> PrimitiveXmlSeeds() {
    return {
        R"(<Models><TargetCAD>Revit</TargetCAD><Pipings>
<Piping><PrimitiveModelID>0</PrimitiveModelID><PrimitiveGroupID>5</PrimitiveGroupID><Elements>
  <Element><ElementType>9</ElementType></Element>
  <Element><ElementType>2</ElementType><RefPoint x="1"/><Radius>3</Radius></Element></Elements></Piping>
<Structure><PrimitiveModel model_id="0" system_type="0"><transform_matrix>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</transform_matrix>
  <PrimitiveGroup group_id="5" ColorR="1" ColorG="2"><PrimitiveGroup group_id="6"/></PrimitiveGroup>
</PrimitiveModel></Structure></Pipings></Models>)",
        R"(<Models><Planes><Matrix>1 0 0 0 0 1 0 0 0 0 1 0 7 8 9 1</Matrix>
<PlaneGroup><PrimitiveModelID>0</PrimitiveModelID><PrimitiveGroupID>1</PrimitiveGroupID><Elements>
  <Element><ElementType>1</ElementType><ElementID>4</ElementID>
    <AllPointArray type="inner"><Vertex/><Vertex x="1"/><Vertex x="1" y="1"/></AllPointArray><AllPointArray/>
    <AllConnectionEdgeArray><ConnectionEdge/></AllConnectionEdgeArray><TextureU x="1"/>
    <DetailTileTexture UNum="-3" VNum="2"/></Element></Elements></PlaneGroup></Planes></Models>)",
    };
}

void RunReleaseInformation(Bytes bytes) {
    const auto path = WriteScratch("release/info.xml", bytes).wstring();
    ovbase::OvuUpdateNoticePrepareDialog dialog;
    // These values fit the seed: it has a product for "viewer", and 1.2 lies between its
    // prohibited version 1.0 and its newer ones, 1.5 and 2.0.
    dialog.SetCheckSubject(L"viewer", L"1.2", L"One", L"Viewer");
    // Modal, the pages are unpacked whatever the versions say.
    dialog.SetModal(true);
    if (!dialog.FetchReleaseInformation(path))
        return;
    g_sink = g_sink + dialog.GetReleasePagePath().size() + dialog.GetVersionInfoPagePath().size() +
             dialog.GetDownloadURL().size();
    dialog.IsOpenableLink(L"en/version.htm");
}

std::vector<std::string> ReleaseInformationSeeds() {
    // Release pages packed as the server sends them.
    const auto zipPath = ScratchPath("seed-pages.zip");
    zipFile zip = zipOpen64(zipPath.c_str(), APPEND_STATUS_CREATE);
    // Each name appears again as a path in the XML below, so a page renamed here must be renamed
    // there too.
    for (const char* name : {"ja/release.html", "any/release.html", "en/version.htm"}) {
        const std::string page = fmt::format("<html>{}</html>", name);
        zipOpenNewFileInZip64(zip, name, nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION,
                              0);
        zipWriteInFileInZip(zip, page.data(), static_cast<unsigned>(page.size()));
        zipCloseFileInZip(zip);
    }
    // Closing writes the archive's central directory, so the file can be read back as a whole
    // archive only after this.
    zipClose(zip, nullptr);
    const std::string archive = platform::ReadIfReadable(zipPath).value_or("");
    // The archive is binary, which XML text can't hold, so it goes into Data as Base64. The XML is
    // itself the format string, so a literal brace added to it would have to be doubled.
    return {fmt::format(R"(<?xml version="1.0" encoding="UTF-8"?>
<ProductUpdateInfo>
  <Product target_app_id="other"><DistributeVersion><Version internal_version="9.9"/></DistributeVersion></Product>
  <Product target_app_id="viewer">
    <DistributeVersion><Version internal_version="2.0" product_version="Two"/></DistributeVersion>
    <AvailableVersion><Version internal_version="1.5"/><Version/></AvailableVersion>
    <ProhibitedVersion><Version internal_version="1.0"/></ProhibitedVersion>
    <VersionInfoData><Data>{}</Data>
      <ReleaseInfoPath lang="jpn">ja/release.html</ReleaseInfoPath>
      <ReleaseInfoPath>any/release.html</ReleaseInfoPath>
      <VersionInfoPath lang="Eng">en/version.htm</VersionInfoPath>
    </VersionInfoData>
    <DownloadUrl lang="ENG">https://example.invalid/en</DownloadUrl>
  </Product>
</ProductUpdateInfo>)",
                        platform::EncodeBase64(archive))};
}

} // namespace ovbase_fuzz
