/*
 * Imports images onto planes and pipes, cuts and merges tiles through an optional image module,
 * and checks the colours that fittings take from a textured pipe. An import passes from the
 * caller's files through a work folder into a texture list, which hands out the ids that the
 * element stores. Much of the code makes a step fail and then checks that sources, element, list
 * and folders are as they were. The colour tests load images on a background thread and drive the
 * clock by hand, since the kept colour depends on tick values. Hooks for files and ticks are
 * global and are cleared again after use.
 */
#include "PrimitiveFixture.h"
#include "ovbase/draw/elements/OvvTextureList.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/primitives/OvmPrimitiveElementCylinder.h"
#include "ovbase/primitives/OvmPrimitiveElementElbow.h"
#include "ovbase/primitives/OvmPrimitiveElementPlane.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/FileHints.h"
#include "platform/Image.h"
#include "support/basic/Sandbox.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace ovbase {
namespace {

using namespace testing_support;
using enum OvvTextureList::TextureQuality;

/// An image where every pixel differs from its neighbours.
platform::RgbaImage Pattern(int width, int height) {
    platform::RgbaImage image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The casts wrap at 256, so columns 256 apart look the same. The tile corners compared
            // later still differ: red is 200 at x = 200 and 400 - 256 = 144 at x = 400.
            const std::uint8_t rgba[] = {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                         static_cast<std::uint8_t>(x * 7 + y * 3), 255};
            std::memcpy(image.Pixel(x, y), rgba, 4);
        }
    }
    return image;
}

// Tests call this again for the same name to bring back a source that a successful import has
// moved away.
std::wstring WriteImage(const char* name, const platform::RgbaImage& image) {
    EXPECT_TRUE(platform::WritePng(Scratch(name), image));
    return Scratch(name).wstring();
}

/// The environment with the optional module that is built beside the library.
class TextureTest : public testing::Test {
protected:
    // The environment must be initialised before an import can find the module, and the work
    // folder has to exist beforehand, as an import does not create it.
    TextureTest() {
        OrvaneBaseEnv::GetInstance().Initialize(Scratch("temp").wstring(), false);
        platform::MakeFolder(m_work);
        m_plane.SetOuterPointArrayWithNoConnectionEdge(
            {OvbCoord3(0, 0, 0), OvbCoord3(5000, 0, 0), OvbCoord3(5000, 3000, 0), OvbCoord3(0, 3000, 0)});
        m_plane.SetNormal({0, 0, 1});
        // Tiles of 2000 on a plane of 5000 by 3000 give three columns (2000, 2000, 1000) and two
        // rows (2000, 1000).
        m_plane.SetTextureManageInfo({2000, 0, 0}, 3, 2, {});
    }
    ~TextureTest() override { OrvaneBaseEnv::GetInstance().Finalize(); }

    // Lists the ids row by row, so column 2 of row 1 is the last of six. A tile without an image
    // reads -2 after an import.
    std::vector<std::int32_t> TileIDs() const {
        std::vector<std::int32_t> ids;
        for (int row = 0; row < 2; ++row) {
            for (int column = 0; column < 3; ++column)
                ids.push_back(m_plane.GetTileTextureImageID(column, row));
        }
        return ids;
    }

    std::wstring m_work = Scratch("work").wstring();
    OvvTextureList m_list{nullptr, 0, Scratch("textures").wstring()};
    OvmPrimitiveElementPlaneData m_plane;
};

TEST_F(TextureTest, DetailImageIsCutIntoTilesAndMergedAgain) {
    const platform::RgbaImage detail = Pattern(500, 300);
    const std::wstring detailPath = WriteImage("detail.png", detail);
    // The fourth argument lets the import take the source away, which is why the file is gone
    // afterwards.
    ASSERT_EQ(m_plane.ImportTextureImage(L"", detailPath, &m_list, true, m_work), OV_RESULT_SUCCESS);
    EXPECT_FALSE(platform::FoundThere(detailPath));
    // The reduced image is registered first and gets id 0; the tiles follow row by row with 1 to
    // 6.
    EXPECT_EQ(m_plane.GetTextureImageID(), 0);
    EXPECT_EQ(TileIDs(), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_FALSE(platform::FoundThere(m_work + L"/reductionImage.png"));

    // Tiles are 2000 mm, or 200 pixels, wide; those of the last column and row are narrower.
    const auto corner = platform::ReadPng(m_list.GetTextureImagePath(6, TEXTURE_QUALITY_DETAIL));
    ASSERT_TRUE(corner);
    EXPECT_EQ(std::pair(corner->width, corner->height), std::pair(100, 100));
    // Id 6 is column 2 of row 1, so its first pixel comes from 2 * 200 = 400 across and 200 down.
    EXPECT_EQ(0, std::memcmp(corner->Pixel(0, 0), detail.Pixel(400, 200), 4));
    const auto middle = platform::ReadPng(m_list.GetTextureImagePath(5, TEXTURE_QUALITY_DETAIL));
    ASSERT_TRUE(middle);
    EXPECT_EQ(std::pair(middle->width, middle->height), std::pair(200, 100));
    EXPECT_EQ(0, std::memcmp(middle->Pixel(0, 0), detail.Pixel(200, 200), 4));
    const auto reduced = platform::ReadPng(m_list.GetTextureImagePath(0, TEXTURE_QUALITY_SIMPLE));
    ASSERT_TRUE(reduced);
    // The reduction is 64 wide and keeps the proportions: 300 * 64 / 500 = 38.4, cut to 38.
    EXPECT_EQ(std::pair(reduced->width, reduced->height), std::pair(64, 38));

    const auto [simple, merged] =
        m_plane.ExportTextureImage(Scratch("simple-out.png").wstring(), Scratch("detail-out.png").wstring(), &m_list);
    EXPECT_EQ(simple, OV_RESULT_SUCCESS);
    ASSERT_EQ(merged, OV_RESULT_SUCCESS);
    const auto result = platform::ReadPng(Scratch("detail-out.png"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->width, 500);
    EXPECT_EQ(result->height, 300);
    // Cutting and merging must lose nothing, so the pixels are compared exactly.
    EXPECT_TRUE(result->pixels == detail.pixels);
    EXPECT_EQ(Contents(Scratch("simple-out.png")), Contents(m_list.GetTextureImagePath(0, TEXTURE_QUALITY_SIMPLE)));
}

TEST_F(TextureTest, SmallDetailImageServesAsTheSimpleOne) {
    // A leftover tile id shows that the import clears the tiles even when it makes none.
    m_plane.SetTileTextureImageID(0, 0, 9);
    const std::wstring detailPath = WriteImage("small.png", Pattern(40, 30));
    ASSERT_EQ(m_plane.ImportTextureImage(L"", detailPath, &m_list, false, m_work), OV_RESULT_SUCCESS);
    EXPECT_TRUE(platform::FoundThere(detailPath));
    EXPECT_EQ(TileIDs(), std::vector<std::int32_t>(6, -2));
    // At 40 by 30 the image is already small enough, so its bytes are stored unchanged as the
    // simple image and no tiles are cut.
    EXPECT_EQ(Contents(m_list.GetTextureImagePath(0, TEXTURE_QUALITY_SIMPLE)), Contents(detailPath));
    EXPECT_TRUE(m_list.GetTextureImagePath(0, TEXTURE_QUALITY_DETAIL).empty());
    const auto [simple, merged] = m_plane.ExportTextureImage(L"", Scratch("out.png").wstring(), &m_list);
    // No path was given for the simple image, so it is reported as missing although the list holds
    // one.
    EXPECT_EQ(simple, OV_RESULT_NO_TEXTURE);
    EXPECT_EQ(merged, OV_RESULT_FAILED); // no tile has an image
}

TEST_F(TextureTest, ImportFailuresKeepTheSources) {
    const std::wstring simplePath = WriteImage("simple.png", Pattern(64, 40));
    const std::wstring detailPath = WriteImage("detail.png", Pattern(500, 300));
    struct Case {
        const char* what;
        std::wstring simple;
        std::wstring detail;
        std::wstring work;
        OV_RESULT result;
    };
    // In these cases the plane must keep -1, its value for no image, whether the input is refused
    // at once or the module fails on it later.
    const Case cases[] = {
        {"no images", L"", L"", m_work, OV_RESULT_MISSING_INPUT},
        {"missing simple image", Scratch("none.png").wstring(), detailPath, m_work, OV_RESULT_MISSING_INPUT},
        {"no work folder", L"", detailPath, Scratch("none").wstring(), OV_RESULT_MISSING_INPUT},
        {"not an image", L"", WriteFile(Scratch("text.png"), "text").wstring(), m_work, OV_RESULT_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(m_plane.ImportTextureImage(c.simple, c.detail, &m_list, true, c.work), c.result);
        EXPECT_EQ(m_plane.GetTextureImageID(), -1);
    }
    EXPECT_EQ(m_plane.ImportTextureImage(simplePath, detailPath, nullptr, true, m_work), OV_RESULT_MISSING_INPUT);

    // The list cannot take the tiles when its detail folder is gone.
    ASSERT_TRUE(platform::RemoveTree(Scratch("textures/Detail")));
    // A plain file under the folder's name also keeps the list from creating the folder again.
    WriteFile(Scratch("textures/Detail"), "in the way");
    EXPECT_EQ(m_plane.ImportTextureImage(simplePath, detailPath, &m_list, true, m_work), OV_RESULT_IMAGE_REFUSED);
    EXPECT_TRUE(platform::FoundThere(simplePath));
    EXPECT_TRUE(platform::FoundThere(detailPath));
    EXPECT_EQ(TileIDs(), std::vector<std::int32_t>(6, -2));
    // Refused means nothing was imported: no simple image either, in the plane, the list or its folder.
    EXPECT_EQ(m_plane.GetTextureImageID(), -1);
    // The next id is still 0, so the refused import has used up no number.
    EXPECT_EQ(m_list.GetNextTextureID(), 0u);
    EXPECT_TRUE(platform::ListWhatCanBeSeen(Scratch("textures/Simple")).empty());
    EXPECT_TRUE(platform::ListWhatCanBeSeen(m_work).empty());

    // A plane that was never given a tile layout takes no texture, even with valid images.
    OvmPrimitiveElementPlaneData noLayout;
    EXPECT_EQ(noLayout.ImportTextureImage(simplePath, detailPath, &m_list, false, m_work), OV_RESULT_NO_TEXTURE);
    EXPECT_EQ(noLayout.ExportTextureImage(L"a", L"b", &m_list), std::pair(OV_RESULT_NO_TEXTURE, OV_RESULT_NO_TEXTURE));
}

TEST_F(TextureTest, EveryFailingFileOperationKeepsTheSources) {
    // Static, so that the hook below can reach them without a capture.
    static int operation;
    static int failAt;
    // Fails the first file operation, then the second, and so on, until an import finishes before
    // the chosen one is reached. The limit of 100 ends the loop should that never happen.
    for (failAt = 1;; ++failAt) {
        SCOPED_TRACE(failAt);
        ASSERT_LT(failAt, 100);
        // Sources, list and plane are made anew each round, because an import that succeeds moves
        // the files and changes the other two.
        const std::wstring simplePath = WriteImage("simple.png", Pattern(64, 40));
        const std::wstring detailPath = WriteImage("detail.png", Pattern(500, 300));
        OvvTextureList list(nullptr, 0, Scratch("list-" + std::to_string(failAt)).wstring());
        OvmPrimitiveElementPlaneData plane = m_plane;
        operation = 0;
        // Set after the sources are written and cleared before the checks, so that the count
        // covers the import alone.
        platform::SetFileChangeHook([] { return ++operation != failAt; });
        const OV_RESULT result = plane.ImportTextureImage(simplePath, detailPath, &list, true, m_work);
        platform::SetFileChangeHook(nullptr);
        // Fewer operations than failAt means that none was made to fail, so this round must be a
        // full success and ends the search.
        if (operation < failAt) {
            EXPECT_EQ(result, OV_RESULT_SUCCESS);
            EXPECT_FALSE(platform::FoundThere(detailPath));
            break;
        }
        // A round can succeed despite the failed operation, for example when a copy stands in for
        // a move. The sources may then be gone.
        if (result != OV_RESULT_SUCCESS) {
            EXPECT_TRUE(platform::FoundThere(simplePath));
            EXPECT_TRUE(platform::FoundThere(detailPath));
        }
    }
}

TEST_F(TextureTest, ARefusedTileTakesBackTheWholeImport) {
    // Two file operations in a row fail, so that moving and then copying one image both fail: whichever image that is,
    // a refused import leaves the plane, the list and its folder as they were, and the caller's images in place.
    static int operation;
    static int failAt;
    int refusedAfterSomeTiles = 0;
    for (failAt = 1;; ++failAt) {
        SCOPED_TRACE(failAt);
        ASSERT_LT(failAt, 100);
        const std::wstring simplePath = WriteImage("simple.png", Pattern(64, 40));
        const std::wstring detailPath = WriteImage("detail.png", Pattern(500, 300));
        const platform::SystemPath folder = Scratch("refusing-" + std::to_string(failAt));
        OvvTextureList list(nullptr, 0, folder.wstring());
        OvmPrimitiveElementPlaneData plane = m_plane;
        plane.SetTextureImageID(-1);
        operation = 0;
        // Returning false makes an operation fail. With failAt = 5, operations 5 and 6 fail and
        // all others go through.
        platform::SetFileChangeHook([] {
            ++operation;
            return operation != failAt && operation != failAt + 1;
        });
        const OV_RESULT result = plane.ImportTextureImage(simplePath, detailPath, &list, true, m_work);
        // Read before the checks, so that the end of the search depends on the import's operations
        // alone.
        const int reached = operation;
        platform::SetFileChangeHook(nullptr);
        if (reached < failAt) {
            ASSERT_EQ(result, OV_RESULT_SUCCESS);
            break;
        }
        // Rounds that succeed, or that fail in another way than by refusal, are outside this test.
        if (result != OV_RESULT_IMAGE_REFUSED)
            continue;
        // The list may have taken some images before the refusal, so ids, stored files, work files
        // and tile entries must all be taken back.
        EXPECT_EQ(plane.GetTextureImageID(), -1);
        EXPECT_EQ(list.GetNextTextureID(), 0u);
        for (const char* quality : {"Simple", "Detail"})
            EXPECT_TRUE(platform::ListWhatCanBeSeen(folder / quality).empty()) << quality;
        EXPECT_TRUE(platform::ListWhatCanBeSeen(m_work).empty());
        EXPECT_TRUE(platform::FoundThere(simplePath));
        EXPECT_TRUE(platform::FoundThere(detailPath));
        for (int row = 0; row < 2; ++row) {
            for (int column = 0; column < 3; ++column)
                EXPECT_EQ(plane.GetTileTextureImageID(column, row), -2);
        }
        // Adds one for a refusal in a later round. The check after the loop needs at least three,
        // so the test cannot pass without having met them.
        refusedAfterSomeTiles += failAt > 4;
    }
    EXPECT_GE(refusedAfterSomeTiles, 3);
}

TEST_F(TextureTest, ATileThatCannotBeLookedAtFailsTheImportAndKeepsTheSources) {
    const std::wstring simplePath = WriteImage("simple.png", Pattern(64, 40));
    const std::wstring detailPath = WriteImage("detail.png", Pattern(500, 300));
    OV_RESULT result = OV_RESULT_SUCCESS;
    {
        // The module writes every tile; the fourth one is there, but looks at it fail.
        const FailingLooks failing("Detail_3.png", EIO);
        // The failing looks end with this block, so the checks below see the real state of the
        // files.
        result = m_plane.ImportTextureImage(simplePath, detailPath, &m_list, true, m_work);
    }
    // An error while looking is not the same as a missing file, yet the import must give up here
    // too and undo the tiles already taken.
    EXPECT_EQ(result, OV_RESULT_IMAGE_REFUSED);
    EXPECT_TRUE(platform::FoundThere(simplePath));
    EXPECT_TRUE(platform::FoundThere(detailPath));
    EXPECT_EQ(m_plane.GetTextureImageID(), -1);
    EXPECT_EQ(TileIDs(), std::vector<std::int32_t>(6, -2));
    EXPECT_EQ(m_list.GetNextTextureID(), 0u);
    EXPECT_TRUE(platform::ListWhatCanBeSeen(m_work).empty());
}

TEST_F(TextureTest, CylinderTakesOneImageOrItsReduction) {
    OvmPrimitiveElementCylinderData pipe;
    const std::wstring simplePath = WriteImage("simple.png", Pattern(64, 40));
    ASSERT_EQ(pipe.ImportTextureImage(simplePath, L"", &m_list, true, m_work), OV_RESULT_SUCCESS);
    EXPECT_FALSE(platform::FoundThere(simplePath));
    // A cylinder has no tiles and stores a single id. With a simple image alone, the export of a
    // detail image has nothing to give.
    EXPECT_EQ(pipe.GetTextureImageID(), 0);
    EXPECT_EQ(pipe.ExportTextureImage(Scratch("out.png").wstring(), Scratch("detail-out.png").wstring(), &m_list),
              std::pair(OV_RESULT_SUCCESS, OV_RESULT_NO_TEXTURE));

    const std::wstring detailPath = WriteImage("detail.png", Pattern(500, 300));
    ASSERT_EQ(pipe.ImportTextureImage(L"", detailPath, &m_list, false, m_work), OV_RESULT_SUCCESS);
    EXPECT_EQ(pipe.GetTextureImageID(), 1);
    // The detail image is stored whole and unchanged under the same id as its reduction, which is
    // again 64 wide.
    EXPECT_EQ(Contents(m_list.GetTextureImagePath(1, TEXTURE_QUALITY_DETAIL)), Contents(detailPath));
    EXPECT_EQ(platform::ReadPng(m_list.GetTextureImagePath(1, TEXTURE_QUALITY_SIMPLE))->width, 64);
    EXPECT_FALSE(platform::FoundThere(m_work + L"/reductionImage.png"));
    EXPECT_EQ(pipe.ImportTextureImage(L"", L"", &m_list, false, m_work), OV_RESULT_MISSING_INPUT);

    // A list that cannot take the detail image keeps both sources.
    ASSERT_TRUE(platform::RemoveTree(Scratch("textures/Detail")));
    WriteFile(Scratch("textures/Detail"), "in the way");
    const std::wstring again = WriteImage("again.png", Pattern(64, 40));
    EXPECT_EQ(pipe.ImportTextureImage(again, detailPath, &m_list, true, m_work), OV_RESULT_IMAGE_REFUSED);
    EXPECT_TRUE(platform::FoundThere(again));
    EXPECT_TRUE(platform::FoundThere(detailPath));
    // The pipe keeps the id from the last import that succeeded.
    EXPECT_EQ(pipe.GetTextureImageID(), 1);
}

TEST_F(TextureTest, WithoutTheEnvironmentThereIsNoModule) {
    // The fixture's destructor calls Finalize once more, so a second call has to be harmless.
    OrvaneBaseEnv::GetInstance().Finalize();
    const std::wstring detailPath = WriteImage("detail.png", Pattern(500, 300));
    EXPECT_EQ(m_plane.ImportTextureImage(L"", detailPath, &m_list, false, m_work), OV_RESULT_NO_MODULE_LOADER);
    // Gives one tile an id, so that there is something to merge when the export asks for the
    // module.
    m_plane.SetTileTextureImageID(0, 0, 0);
    EXPECT_EQ(m_plane.ExportTextureImage(L"", L"out.png", &m_list).second, OV_RESULT_NO_MODULE_LOADER);
}

/// A cylinder whose texture is red along its start and blue along its end, with fittings at both ends.
/// A 2 x 2 image whose top row has one colour and whose bottom row another.
platform::RgbaImage TwoRows(std::array<std::uint8_t, 4> top, std::array<std::uint8_t, 4> bottom) {
    // The rows differ so that samples from the top and bottom edges can be told apart.
    platform::RgbaImage image(2, 2);
    for (int x = 0; x < 2; ++x) {
        std::memcpy(image.Pixel(x, 0), top.data(), 4);
        std::memcpy(image.Pixel(x, 1), bottom.data(), 4);
    }
    return image;
}

/// Registers the image as the list's simple image and waits until its edges are sampled.
std::uint64_t LoadSimpleImage(OvvTextureList& list, const char* name, const platform::RgbaImage& image) {
    std::uint64_t texture = 0;
    EXPECT_TRUE(list.RegisterTextureImageFile(WriteImage(name, image), L"", false, texture));
    // The image is read in the background, so the thread has to run for the request to be served,
    // and the wait below keeps tests from asking for a colour too early.
    list.BeginOpenImageThread();
    list.RequestPreLoadImage(texture, TEXTURE_QUALITY_SIMPLE);
    float color[3];
    EXPECT_TRUE(WaitUntil([&] { return list.GetTextureSampleColor(texture, OvvTextureList::SAMPLE_TOP, color); }));
    return texture;
}

/// A cylinder whose texture is red along its start and blue along its end, with fittings at both ends.
class TextureModeColor : public PrimitiveFixture {
protected:
    TextureModeColor() {
        const std::uint64_t texture = LoadSimpleImage(m_list, "pipe.png", TwoRows({255, 0, 0, 255}, {0, 0, 255, 255}));
        // The pipe has id 1, and its last two arguments are the ids of the elbows added below.
        // Elbow 2 names the pipe as its first connection and elbow 3 as its second.
        auto& pipe = AddRun<OvmPrimitiveElementCylinder>(PRIMITIVE_CYLINDER, 1, kStart, kStart + kX * 1000, 2, 3);
        pipe.SetTextureImageID(static_cast<std::int32_t>(texture));
        Add<OvmPrimitiveElementElbow>(PRIMITIVE_ELBOW, 2).SetConnection1(1);
        Add<OvmPrimitiveElementElbow>(PRIMITIVE_ELBOW, 3).SetConnection2(1);
        // Nothing in the model has id 7, so this elbow has no pipe to take a colour from.
        Add<OvmPrimitiveElementElbow>(PRIMITIVE_ELBOW, 4).SetConnection1(7);
    }

    // Asks the fitting with the given id for its colour and turns a false result into an empty
    // optional. A null list means m_list here, so the case of no list at all has to be tested by a
    // direct call. An unknown id or an element of another kind throws.
    std::optional<std::array<float, 3>> Color(std::int32_t id, const OvvTextureList* list = nullptr) const {
        const auto& data =
            dynamic_cast<const OvmPrimitiveElementPipingConnectionData&>(*m_model->GetMapIdToElementData().at(id));
        std::array<float, 3> color{};
        return data.GetTextureModeDrawingColor(list ? list : &m_list, color.data()) ? std::optional(color)
                                                                                    : std::nullopt;
    }

    OvvTextureList m_list{nullptr, 0, Scratch("textures").wstring()};
};

TEST_F(TextureModeColor, FittingsTakeTheEdgeOfThePipeTheyJoin) {
    // Elbow 2 gets red from the start of the pipe and elbow 3 blue from its end.
    EXPECT_EQ(Color(2), (std::array<float, 3>{1, 0, 0}));
    EXPECT_EQ(Color(3), (std::array<float, 3>{0, 0, 1}));
    EXPECT_EQ(Color(4), std::nullopt);
    float color[3];
    EXPECT_FALSE(dynamic_cast<const OvmPrimitiveElementPipingConnectionData&>(*m_model->GetMapIdToElementData().at(2))
                     .GetTextureModeDrawingColor(nullptr, color));
}

// At namespace scope, so that the tick hook can read it without a capture.
std::uint32_t g_now = 0;

TEST_F(TextureModeColor, IsKeptOrComputedAgainByTheAgeOfTheLastComputation) {
    // A list with no textures gives no colour; one whose image is green at the top gives green. Which list answers
    // shows whether the cached colour was used or computed again.
    const OvvTextureList empty(nullptr, 0, Scratch("empty").wstring());
    OvvTextureList green(nullptr, 1, Scratch("green").wstring());
    LoadSimpleImage(green, "green.png", TwoRows({0, 255, 0, 255}, {0, 255, 0, 255}));
    const std::optional<std::array<float, 3>> red = std::array<float, 3>{1, 0, 0};
    const std::optional<std::array<float, 3>> isGreen = std::array<float, 3>{0, 1, 0};
    // One day in milliseconds: 24 * 60 * 60 * 1000.
    constexpr std::uint32_t kDay = 86'400'000;

    platform::SetTickSource([] { return g_now; });
    // What counts is the time from the change to the first computation, not the wait before the
    // second question. A missing colour is tried again if that time was over 1000 ms, and a found
    // one is computed again if it was over a day.
    struct Case {
        const char* what;
        std::uint32_t computedAfterChange; ///< ms from the model's last colour change to the first computation
        const OvvTextureList* first;
        std::optional<std::array<float, 3>> firstColor;
        std::optional<std::array<float, 3>> thenWithGreen; ///< asked again later, with the green list
    } cases[] = {
        {"none found soon after a change: not retried", 1000, &empty, std::nullopt, std::nullopt},
        {"none found long after a change: retried", 1001, &empty, std::nullopt, isGreen},
        {"found within a day of a change: kept", kDay, &m_list, red, red},
        {"found over a day after a change: computed again", kDay + 1, &m_list, red, isGreen},
    };
    g_now = 50'000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Moves the clock on, so that this change is later than the last computation of the case
        // before.
        ++g_now;
        m_model->InvalidateTextureModeDrawingColor();
        // For the first case the change is at 50001 and the computation at 51001, a gap of 1000
        // that is just within the limit.
        g_now += c.computedAfterChange;
        EXPECT_EQ(Color(2, c.first), c.firstColor);
        // The same long wait in all cases shows that waiting alone does not decide whether the
        // colour is kept.
        g_now += 2 * kDay;
        EXPECT_EQ(Color(2, &green), c.thenWithGreen);
    }
    // A change to the model after the computation makes the next call compute again.
    ++g_now;
    m_model->InvalidateTextureModeDrawingColor();
    EXPECT_EQ(Color(2), red);
    // Change and computation share a tick, a gap of 0, so red is kept although the green list is
    // passed.
    EXPECT_EQ(Color(2, &green), red);
    ++g_now;
    m_model->InvalidateTextureModeDrawingColor();
    // The new change is one tick later than the computation, so the kept red no longer counts and
    // the green list answers.
    EXPECT_EQ(Color(2, &green), isGreen);
    platform::SetTickSource(nullptr);
}

} // namespace
} // namespace ovbase
