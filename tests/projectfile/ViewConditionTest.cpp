/*
 * Checks how view settings and saved scenes pass between a project's files and OvvViewCondition.
 * Views come from the project's XML, where the active one sets the display and clip boxes are
 * collected from inactive ones too. Scenes are numbered .dat files in the project's Scene folder,
 * made either by WriteSceneFile or by hand, and read back through ReadViewCondition. Further tests
 * make looking at a file or folder fail, and check that such an error is not taken for a missing
 * file.
 */
#include "ProjectFileFixture.h"

#include "ovbase/draw/OvvClipPlanes.h"
#include "ovbase/draw/OvvSceneInfo.h"
#include "ovbase/draw/OvvViewCondition.h"
#include "ovbase/projectfile/OvuProjectFile.h"
#include "platform/File.h"
#include "platform/FileHints.h"
#include "support/LogCapture.h"
#include "support/basic/Sandbox.h"

#include <fmt/format.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <vector>

namespace ovbase {
namespace {

// The active view has the higher id but comes first, so file order and id order differ. The last
// view has neither an active attribute nor a clip box, so neither its note flag nor a third set of
// planes may show up.
constexpr std::string_view kViews = R"(<views>
<view id="5" active="true">
  <translate_matrix>1 0 0 0 0 1 0 0 0 0 1 0 10 20 30 1</translate_matrix>
  <rotate_matrix>0 1 0 0 -1 0 0 0 0 0 1 0 0 0 0 1</rotate_matrix>
  <viewbox><pers_mode>perspective</pers_mode></viewbox>
  <show_refmodel>true</show_refmodel><show_note>1</show_note><show_dimension/>
  <drawmode_refmodel>3</drawmode_refmodel><pipe_display_mode>5</pipe_display_mode>
  <edl_shader><strength>0.75</strength></edl_shader>
  <clipbox focus_section="top"><box>-1 -2 -3 1 2 3</box></clipbox>
</view>
<view id="0" active="false"><show_pointcloud>false</show_pointcloud>
  <clipbox enabled="false" focus_section="front"><box>0 0 0 1 1 1</box></clipbox></view>
<view id="10000001"><show_note>true</show_note></view>
</views>)";

class ViewConditionTest : public ProjectFileFixture {};

TEST_F(ViewConditionTest, TheActiveViewGivesTheDisplayAndEveryClipBoxASet) {
    const std::wstring path = WriteProject(std::string(kViews));
    OvvViewCondition condition;
    ASSERT_TRUE(OvuProjectFile::ReadViewCondition(path, condition, false));
    EXPECT_TRUE(condition.IsShowRefModel());
    // No "show_polygon" or "show_ground": they follow the reference models.
    EXPECT_TRUE(condition.IsShowPolygon());
    EXPECT_TRUE(condition.IsShowGroundPolygon());
    // The active view writes 1 here, which does not count as true, and an empty element such as
    // show_dimension does not either.
    EXPECT_FALSE(condition.IsShowNote());
    EXPECT_FALSE(condition.IsShowDimension());
    // The inactive view's flag does not count.
    EXPECT_TRUE(condition.IsShowPointCloud());
    EXPECT_EQ(condition.GetRefModelViewMode(), RefModelViewMode::SemiTransparent);
    EXPECT_EQ(condition.GetPipeDisplayMode(), 5);
    // The view gives only a strength for the shader, and that is enough to turn it on.
    EXPECT_TRUE(condition.IsEnabledEDLshader());
    EXPECT_FLOAT_EQ(condition.GetEDLshaderStrength(), 0.75f);

    ASSERT_TRUE(condition.IsExistInitialSceneInfo());
    const OvvSceneInfo& scene = condition.GetInitialSceneInfo();
    EXPECT_EQ(scene.GetPersMode(), OvvSceneInfo::PersMode::Perspective);
    // Rotated, then translated: the last row of the product is the translation.
    const double* m = scene.GetModelviewMatrix().Data();
    // Points are row vectors, so the product is rotation times translation. In the other order the
    // translation itself would be rotated, and (10, 20, 30) would become (-20, 10, 30), putting
    // -20 in m[12].
    EXPECT_DOUBLE_EQ(m[1], 1.0);
    EXPECT_DOUBLE_EQ(m[12], 10.0);
    EXPECT_DOUBLE_EQ(m[14], 30.0);

    ASSERT_EQ(condition.GetClipPlanesArray().size(), 2u);
    // Sets come in id order, so view 0 is first although it is written second.
    const OvvClipPlanes& inactive = condition.GetClipPlanesArray()[0];
    EXPECT_FALSE(inactive.IsActive());
    EXPECT_FALSE(inactive.IsEnabledAtLeastOne());
    const OvvClipPlanes& active = condition.GetClipPlanesArray()[1];
    EXPECT_TRUE(active.IsActive());
    // This clip box has no enabled attribute, which leaves all its planes on. The other box turns
    // them off by saying false.
    EXPECT_TRUE(active.IsEnabledAll());
    EXPECT_TRUE(active.IsBoxType());
    EXPECT_EQ(active.GetFocusSectionType(), OvvClipPlanes::FocusSectionType::Top);
    // The box runs from (-1, -2, -3) to (1, 2, 3). The first point lies within it on all three
    // axes, and the second passes the upper z limit, 3.5 against 3.
    EXPECT_TRUE(active.IsInterference(OvbCoord3(0.5, 1.5, 2.5)));
    EXPECT_FALSE(active.IsInterference(OvbCoord3(0, 0, 3.5)));

    OvvClipPlanes fetched;
    ASSERT_TRUE(OvuProjectFile::ReadActiveClipPlanes(path, fetched, false));
    EXPECT_TRUE(fetched.IsActive());
    // A second read appends.
    ASSERT_TRUE(OvuProjectFile::ReadViewCondition(path, condition, false));
    EXPECT_EQ(condition.GetClipPlanesArray().size(), 4u);

    const testing_support::LogCapture log;
    EXPECT_FALSE(OvuProjectFile::ReadViewCondition(WriteFile("x.qvprojx", "<other/>"), condition, false));
    // The project itself is readable here, but without an active view there are no planes to
    // fetch, and that counts as failure.
    EXPECT_FALSE(OvuProjectFile::ReadActiveClipPlanes(WriteProject("<views/>"), fetched, false));
}

TEST_F(ViewConditionTest, ScenesComeBackFromTheirFiles) {
    const std::wstring path = WriteProject("");
    OvvSceneInfo scene;
    scene.SetSceneName(L"Übersicht");
    // The large value needs twelve significant digits. Written with the usual six of a stream or
    // printf it would come back as 123457000, and the comparison below would fail.
    const double modelview[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 123456789.125, -0.5, 7, 1};
    scene.SetModelviewMatrix(OvbMatrix4(modelview));
    scene.SetPersMode(OvvSceneInfo::PersMode::Perspective);
    std::array<unsigned char, OvvSceneInfo::LAYER_MAX_NUM> visible;
    visible.fill(1);
    // One layer differs from the rest, so that checking it and its neighbour shows both a lost
    // value and a shifted index.
    visible[7] = 0;
    scene.SetLayerVisibleArray(visible.data());
    const double placed[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    scene.SetCadModelInfo({{L"{a}", {true, OvbMatrix4(placed)}},
                           {L"{b}", {false, OvbMatrix4()}},
                           {L"{c}", {true, OvbMatrix4()}},
                           {L"{d}", {true, OvbMatrix4()}}});
    scene.SetPocFileInfo({{L"{p}", {false, OvbMatrix4(placed)}}});
    ASSERT_TRUE(OvuProjectFile::WriteSceneFile(path, 0, scene));
    // Written again with fewer bodies: the old sections must not come back.
    scene.SetCadModelInfo({{L"{a}", {true, OvbMatrix4(placed)}}});
    ASSERT_TRUE(OvuProjectFile::WriteSceneFile(path, 0, scene));
    // The folder is given in place of the project file. Both lead to the same Scene folder, as the
    // read through the project file finds this scene too.
    ASSERT_TRUE(OvuProjectFile::WriteSceneFile(folder, 1, OvvSceneInfo()));
    // Number 2 is left out on purpose. Reading goes up from 0 and ends at the first missing
    // number, so scene 3 is not found and two scenes remain.
    ASSERT_TRUE(OvuProjectFile::WriteSceneFile(path, 3, OvvSceneInfo()));

    OvvViewCondition condition;
    ASSERT_TRUE(OvuProjectFile::ReadViewCondition(path, condition, true));
    ASSERT_EQ(condition.GetSceneInfoArray().size(), 2u);
    const OvvSceneInfo& read = condition.GetSceneInfoArray()[0];
    EXPECT_EQ(read.GetSceneName(), L"Übersicht");
    EXPECT_EQ(read.GetPersMode(), OvvSceneInfo::PersMode::Perspective);
    for (int i = 0; i < 16; ++i)
        EXPECT_DOUBLE_EQ(read.GetModelviewMatrix().Data()[i], modelview[i]) << i;
    ASSERT_NE(read.GetLayerVisibleArray(), nullptr);
    EXPECT_EQ(read.GetLayerVisibleArray()[7], 0);
    EXPECT_EQ(read.GetLayerVisibleArray()[8], 1);
    ASSERT_EQ(read.GetCadModelInfo().size(), 1u);
    // Element 13 is the y part of the translation in the last row, 6 in the matrix placed above.
    EXPECT_DOUBLE_EQ(read.GetCadModelInfo().at(L"{a}").second.Data()[13], 6.0);
    ASSERT_EQ(read.GetPocFileInfo().size(), 1u);
    EXPECT_FALSE(read.GetPocFileInfo().at(L"{p}").first);
    // A scene without layer flags reads back as having none, not as having all layers hidden, so
    // callers must check for null before indexing.
    EXPECT_EQ(condition.GetSceneInfoArray()[1].GetLayerVisibleArray(), nullptr);

    // A scene that cannot be written is reported as such.
    WriteFile("blocked/Scene", "a file where the folder should be");
    EXPECT_FALSE(OvuProjectFile::WriteSceneFile(folder + L"/blocked", 0, scene));
}

TEST_F(ViewConditionTest, ASceneWrittenOverManyOldBodySectionsKeepsWhatIsNotTheirs) {
    // Bodies of an earlier scene, in any case and however many, go; what another writer put there stays.
    constexpr int kStale = 20000;
    // The file opens with a UTF-8 byte order mark and a section that scenes do not use. Both must
    // survive the rewrite byte for byte.
    std::string text = "\xEF\xBB\xBF[Mine]\nkey=1\n";
    for (int i = 0; i < kStale; ++i)
        text += fmt::format("[PocFile{0}]\nbody_uuid={{p{0}}}\nVisible=true\n", i);
    // Two body sections differ only in case, and both must go. The last section is indented, has a
    // trailing blank and follows directly on a removed one, so removal must stop exactly at its
    // line.
    text += "[cadmodel7]\nVisible=true\n[CadModel7]\nbody_uuid={c}\n  [mine2] \nkey=2\n";
    const std::wstring path = WriteProject("");
    const std::wstring scene = folder + L"/Scene/0.dat";
    WriteFile("Scene/0.dat", text);

    // Reading goes over the file once for each value it looks up, a few dozen times; writing must not go over it once
    // for each old section.
    OvvViewCondition condition;
    // The limit is set against a read of the same file, so it grows with the speed of the machine
    // and the build. The extra second absorbs chance delays when both times are small.
    const auto startRead = std::chrono::steady_clock::now();
    ASSERT_TRUE(OvuProjectFile::ReadViewCondition(path, condition, true));
    const auto read = std::chrono::steady_clock::now() - startRead;
    const auto startWrite = std::chrono::steady_clock::now();
    // The new scene has no bodies, so a body section found afterwards can only be an old one.
    ASSERT_TRUE(OvuProjectFile::WriteSceneFile(path, 0, OvvSceneInfo()));
    const auto write = std::chrono::steady_clock::now() - startWrite;
    EXPECT_LT(write, 2 * read + std::chrono::seconds(1));

    const std::string written = testing_support::Contents(scene);
    EXPECT_TRUE(written.starts_with("\xEF\xBB\xBF[Mine]\nkey=1\n"));
    EXPECT_NE(written.find("  [mine2] \nkey=2\n"), std::string::npos);
    for (const char* gone : {"[PocFile0]", "{p19999}", "[cadmodel7]", "{c}"})
        EXPECT_EQ(written.find(gone), std::string::npos) << gone;
    // The old body sections alone take about 918,000 bytes, so this fails if more than a small
    // part of them is left.
    EXPECT_LT(written.size(), 10000u);
}

TEST_F(ViewConditionTest, ASceneFileThatCannotBeLookedAtFailsTheRead) {
    // Taking the scenes before it for all of them would have a host that adds one write it over a later scene.
    const std::wstring path = WriteProject("");
    // The scenes are written before the failure is set up, because writing has to look at the same
    // folder.
    for (int number = 0; number < 3; ++number)
        ASSERT_TRUE(OvuProjectFile::WriteSceneFile(path, number, OvvSceneInfo()));
    OvvViewCondition condition;
    // An I/O error differs from a missing file: a missing number ends the list normally, but here
    // it is unknown whether scene 1 exists.
    const testing_support::FailingLooks failing("Scene/1.dat", EIO);
    const testing_support::LogCapture log;
    EXPECT_FALSE(OvuProjectFile::ReadViewCondition(path, condition, true));
    EXPECT_TRUE(log.Contains("Scene/1.dat"));
    EXPECT_TRUE(log.Contains(platform::ErrorText(EIO)));
    // Scene 0 was read before the error and stays in the condition, so only the return value tells
    // that the list is incomplete.
    EXPECT_EQ(condition.GetSceneInfoArray().size(), 1u);
}

TEST_F(ViewConditionTest, AProjectFolderThatCannotBeLookedAtGetsNoScenesInItsParent) {
    // The path may name a project file or its folder. If a folder that cannot be looked at were
    // taken for a file, the scene would land beside it, in the parent's Scene folder.
    const testing_support::FailingLooks failing("測量 A", EIO, 1);
    EXPECT_FALSE(OvuProjectFile::WriteSceneFile(folder, 0, OvvSceneInfo()));
    EXPECT_FALSE(platform::FoundThere(testing_support::Scratch("site/Scene")));
}

TEST_F(ViewConditionTest, HandWrittenEntrySectionsFollowTheirRules) {
    const std::wstring path = WriteProject("");
    // The first {spaced} entry has blanks around its equals sign and a suffix that is no number,
    // yet it counts. {three rows} lacks the last matrix row and {lower} has no rows, so neither
    // gives an entry.
    WriteFile("Scene/0.dat", R"([Title]
Name=Hand
[PocFile]
Num=1
[PocFileX]
body_uuid = {spaced}
Visible=True
MatrixRow0=1 0 0 0
MatrixRow1=0 1 0 0
MatrixRow2=0 0 1 0
MatrixRow3=9 8 7 1
[PocFile1]
body_uuid={three rows}
MatrixRow0=1 0 0 0
MatrixRow1=0 1 0 0
MatrixRow2=0 0 1 0
[PocFile2]
body_uuid={spaced}
MatrixRow0=1 0 0 0
MatrixRow1=0 1 0 0
MatrixRow2=0 0 1 0
MatrixRow3=0 0 0 1
[pocfile3]
body_uuid={lower}
)");
    OvvViewCondition condition;
    ASSERT_TRUE(OvuProjectFile::ReadViewCondition(path, condition, true));
    ASSERT_EQ(condition.GetSceneInfoArray().size(), 1u);
    const OvvSceneInfo::BodyInfo& clouds = condition.GetSceneInfoArray()[0].GetPocFileInfo();
    ASSERT_EQ(clouds.size(), 1u);
    // Visible is compared with its case, so "True" leaves the body hidden.
    EXPECT_FALSE(clouds.at(L"{spaced}").first);
    // Two sections name {spaced}. The first one wins: its last row starts with 9, while the later
    // one would give 0.
    EXPECT_DOUBLE_EQ(clouds.at(L"{spaced}").second.Data()[12], 9.0);
}

TEST_F(ViewConditionTest, LayerColoursOfAHandWrittenSceneAreRead) {
    // Values longer than a short string's own buffer, so that a text read from a freed copy would show.
    const std::wstring path = WriteProject("");
    // The second table goes out of range on purpose: 300 is 256 + 44 and is kept as 44, and -1
    // becomes 255.
    WriteFile("Scene/0.dat", R"([LayerHRGBA]
Layer2=    200     100      50     255
[LayerLRGBA]
Layer0=1 2 3 4
Layer1=         300      -1      7      8
)");
    OvvViewCondition condition;
    ASSERT_TRUE(OvuProjectFile::ReadViewCondition(path, condition, true));
    ASSERT_EQ(condition.GetSceneInfoArray().size(), 1u);
    const OvvSceneInfo& scene = condition.GetSceneInfoArray()[0];
    // One layer in the file is enough for the whole array to exist, and layers not named there are
    // zero in all four bytes.
    ASSERT_NE(scene.GetLayerColorHRGBAArray(), nullptr);
    ASSERT_NE(scene.GetLayerColorLRGBAArray(), nullptr);
    // Colours lie one after another, four bytes to a layer, so layer 2 takes bytes 8 to 11. The
    // bytes are widened to int to compare them as numbers.
    const auto rgba = [](const unsigned char* colors, int layer) {
        return std::vector<int>(colors + 4 * layer, colors + 4 * layer + 4);
    };
    EXPECT_EQ(rgba(scene.GetLayerColorHRGBAArray(), 2), (std::vector{200, 100, 50, 255}));
    EXPECT_EQ(rgba(scene.GetLayerColorHRGBAArray(), 0), (std::vector{0, 0, 0, 0})); // not in the file
    EXPECT_EQ(rgba(scene.GetLayerColorLRGBAArray(), 0), (std::vector{1, 2, 3, 4}));
    // Each value keeps its low byte.
    EXPECT_EQ(rgba(scene.GetLayerColorLRGBAArray(), 1), (std::vector{300 & 0xFF, 0xFF, 7, 8}));
}

} // namespace
} // namespace ovbase
