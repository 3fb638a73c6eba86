/*
 * Checks how the texture manager keeps views and texture lists within its memory budgets, and how
 * the images reach the screen. PrepareDrawing() opens a frame: it makes a view current, removes
 * lists scheduled for closing and frees memory. GetGLTextureName() then gives a texture, or 0
 * while the image is still to come, so many tests repeat frames until a name appears. The budgets
 * are static and shared by the whole process, so tests that change them hold a BudgetGuard. The
 * last tests draw a textured plane and let two windows open the lists of the same projects.
 */
#include "ovbase/draw/elements/OvvTextureManager.h"

#include "ovbase/draw/OvvDrawMethodManager.h"
#include "ovbase/draw/elements/OvvPrimitiveModelDrawMethod.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmFilesManager.h"
#include "ovbase/primitives/OvmPrimitiveElementPlane.h"
#include "platform/Image.h"
#include "support/LogCapture.h"
#include "support/TestView.h"
#include "support/basic/OffscreenGl.h"
#include "support/basic/Sandbox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <thread>

namespace ovbase {
namespace {

using namespace testing_support;
using enum OvvTextureList::TextureQuality;

constexpr int kImageSide = 16;
// 1024 bytes: 16 x 16 pixels of four bytes. The budgets in the tests below are set around this
// size.
constexpr std::uint64_t kImageBytes = 4 * kImageSide * kImageSide;

/// Puts the process-wide budgets back as they were.
class BudgetGuard {
public:
    // Being a destructor, it also runs when a failed ASSERT leaves the test early, so later tests
    // do not inherit a tiny budget.
    ~BudgetGuard() {
        OvvTextureManager::s_iMaxGPUMemorySizeAllowed = m_gpu;
        OvvTextureManager::s_iMaxImageBufferMemorySizeAllowed = m_buffer;
        OvvTextureManager::s_iEmergencyImageBufferMemoryReleaseDecisionBound = m_emergency;
        OvvTextureManager::s_iMaxImageBufferMemorySizeAllowedForPrintingMode = m_printingBuffer;
        OvvTextureManager::s_iEmergencyImageBufferMemoryReleaseDecisionBoundForPrintingMode = m_printingEmergency;
    }

private:
    // Read when the guard is built, so the guard has to stand before the first change of a budget.
    // The emergency bounds are saved too, because the setters change them along with the budgets.
    std::uint64_t m_gpu = OvvTextureManager::s_iMaxGPUMemorySizeAllowed;
    std::uint64_t m_buffer = OvvTextureManager::s_iMaxImageBufferMemorySizeAllowed;
    std::uint64_t m_emergency = OvvTextureManager::s_iEmergencyImageBufferMemoryReleaseDecisionBound;
    std::uint64_t m_printingBuffer = OvvTextureManager::s_iMaxImageBufferMemorySizeAllowedForPrintingMode;
    std::uint64_t m_printingEmergency =
        OvvTextureManager::s_iEmergencyImageBufferMemoryReleaseDecisionBoundForPrintingMode;
};

TEST(TextureManager, BudgetsAndViews) {
    const BudgetGuard budgets;
    OvvTextureManager::SetMaxImageBufferMemorySizeAllowed(1000);
    EXPECT_EQ(OvvTextureManager::s_iEmergencyImageBufferMemoryReleaseDecisionBound, 1500u);
    EXPECT_EQ(OvvTextureManager::GetImageMappingFileStandardName(), L"TextureMap.dat");

    OffscreenGl gl;
    OvvTextureManager manager;
    EXPECT_TRUE(manager.IsAllowedUseImageBufferMemory());
    OvvTextureManager::SetMaxImageBufferMemorySizeAllowed(0);
    EXPECT_FALSE(manager.IsAllowedUseImageBufferMemory());
    {
        const LogCapture log;
        // View 3 is not registered. The frame is refused and no view becomes current; this call
        // and the question about the view below together log two messages.
        manager.PrepareDrawing(3, true, true, false, false, false);
        EXPECT_EQ(manager.GetCurrentViewID(), -1);
        EXPECT_FALSE(manager.IsNeedInvalidateView(3));
        EXPECT_EQ(log.Messages().size(), 2u);
    }
    manager.RegisterNewViewID(1);
    // The draw number is 1 after this frame, so the refused one above was not counted.
    manager.PrepareDrawing(1, false, false, false, false, false);
    EXPECT_EQ(manager.GetCurrentViewID(), 1);
    EXPECT_EQ(manager.GetTextureDrawNumber(), 1u);
    EXPECT_GE(manager.GetSupportMaxTextureSize(), 2048);
    EXPECT_TRUE(manager.IsSupportNonPow2Texture());
    // Makes eight frames with the one above. The view remembers the numbers of its last five, 4 to
    // 8.
    for (int frame = 0; frame < 7; ++frame)
        manager.PrepareDrawing(1, false, false, false, false, false);
    EXPECT_EQ(manager.GetViewInfo(1)->recentDrawNumbers, (std::deque<std::uint32_t>{4, 5, 6, 7, 8}));

    // The wish to free memory makes the view ask for another frame, and preparing that frame
    // clears it again.
    manager.SetNeedFreeUnusedTexture(1, true);
    EXPECT_TRUE(manager.IsNeedInvalidateView(1));
    manager.PrepareDrawing(1, false, false, false, false, false);
    EXPECT_FALSE(manager.IsNeedInvalidateView(1));
}

TEST(TextureManager, EmergencyBoundsAreHalfAgainTheBudgetAndSaturate) {
    const BudgetGuard budgets;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    // The bound is the budget and half of it. 2^63 gives 3 * 2^62, which still fits in 64 bits,
    // although tripling before halving would overflow. 3 * 2^62 would give 4.5 * 2^62, which is
    // beyond 2^64, so the bound stops at the maximum.
    const std::pair<std::uint64_t, std::uint64_t> cases[] = {{0, 0},
                                                             {1000, 1500},
                                                             {std::uint64_t{1} << 63, std::uint64_t{3} << 62},
                                                             {std::uint64_t{3} << 62, kMax},
                                                             {kMax, kMax}};
    for (const auto& [budget, bound] : cases) {
        SCOPED_TRACE(budget);
        OvvTextureManager::SetMaxImageBufferMemorySizeAllowed(budget);
        EXPECT_EQ(OvvTextureManager::s_iEmergencyImageBufferMemoryReleaseDecisionBound, bound);
        OvvTextureManager::SetMaxImageBufferMemorySizeAllowedForPrintingMode(budget);
        EXPECT_EQ(OvvTextureManager::s_iEmergencyImageBufferMemoryReleaseDecisionBoundForPrintingMode, bound);
    }
}

TEST(TextureManager, RegistersOnlyTheViewIdsThatAManagerCanGive) {
    OvvTextureManager manager;
    constexpr int kLast = OvvDrawMethodManager::MAX_VIEW_NUM - 1;
    // A view id of -1 is ignored in silence, while ids from MAX_VIEW_NUM upwards are refused with
    // a message. `errors` counts the messages of the registration alone.
    const struct {
        int viewId;
        bool registered;
        std::size_t errors;
    } cases[] = {{-1, false, 0},
                 {kLast, true, 0},
                 {kLast + 1, false, 1},
                 {2'000'000, false, 1},
                 {std::numeric_limits<int>::max(), false, 1}};
    for (const auto& [viewId, registered, errors] : cases) {
        SCOPED_TRACE(viewId);
        const LogCapture log;
        manager.RegisterNewViewID(viewId);
        EXPECT_EQ(log.Messages().size(), errors);
        // Looking up an unknown view logs a message of its own, hence the one added in the next
        // check.
        EXPECT_EQ(manager.GetViewInfo(viewId) != nullptr, registered);
        EXPECT_EQ(log.Messages().size(), errors + (registered ? 0 : 1)) << "an unknown view is logged";
    }
}

TEST(TextureManager, RegistersDrawMethodsAndTellsThemOfPrinting) {
    OffscreenGl gl;
    OvvTextureManager manager;
    manager.RegisterNewViewID(0);
    // Passing the manager to the constructor is the only tie between the two, and it is enough for
    // the manager's PrepareDrawing() to reach the method.
    OvvPrimitiveModelDrawMethod method(nullptr, &manager);
    const double threshold = method.GetBoundaryAreaForDetailTextureForPlane();
    // Raises the area from which a plane gets its detail texture, so fewer planes use one.
    method.ReduceDetailTextureObject();
    EXPECT_GT(method.GetBoundaryAreaForDetailTextureForPlane(), threshold);
    // The fifth argument is the printing mode. It only sets the raised threshold aside: the next
    // ordinary frame brings it back.
    manager.PrepareDrawing(0, false, false, false, true, false);
    EXPECT_EQ(method.GetBoundaryAreaForDetailTextureForPlane(), threshold) << "printing uses the fixed threshold";
    manager.PrepareDrawing(0, false, false, false, false, false);
    EXPECT_GT(method.GetBoundaryAreaForDetailTextureForPlane(), threshold);
}

// Holds one view and one list with three images at indices 0 to 2. They have a detail quality
// only, so a request for the simple one finds no image.
class TextureBudgetTest : public testing::Test {
protected:
    TextureBudgetTest() {
        m_manager->RegisterNewViewID(0);
        m_listID = m_manager->CreateNewTextureList(Scratch("textures").wstring());
        for (int i = 0; i < 3; ++i) {
            platform::RgbaImage image(kImageSide, kImageSide);
            std::fill(image.pixels.begin(), image.pixels.end(), static_cast<std::uint8_t>(60 * i + 30));
            const platform::SystemPath path = Scratch("detail" + std::to_string(i) + ".png");
            EXPECT_TRUE(platform::WritePng(path, image));
            std::uint64_t index = 0;
            // Copied, not moved: a later test registers detail0.png from the scratch folder again.
            EXPECT_TRUE(List().RegisterTextureImageFile(L"", path.wstring(), false, index));
        }
    }

    // Looks the list up at every call. Once a closed list has been removed the manager returns
    // null, so this must not be called after that.
    OvvTextureList& List() { return *m_manager->GetTextureList(m_listID); }

    // The first two flags stay on, because a frame prepared with both off stops the loaders. With
    // `operating` set, buffers slightly over their budget are left alone, so LoadDetail() can
    // bring in several images before one is freed.
    void Prepare(bool operating = false) { m_manager->PrepareDrawing(0, true, true, operating, false, false); }

    /// Frames, as a view would draw them, until the detail texture of `index` is on the GPU.
    std::uint32_t LoadDetail(std::uint64_t index) {
        std::uint32_t name = 0;
        // Asking for the name is what starts the load, so the request is repeated in every frame.
        // The sleep gives the loader thread time between two frames.
        EXPECT_TRUE(WaitUntil([&] {
            Prepare(true);
            name = List().GetGLTextureName(index, TEXTURE_QUALITY_DETAIL);
            if (name == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return name != 0;
        }));
        return name;
    }

    // Members are destroyed in reverse order, so this order matters: the manager goes while the GL
    // context still exists, and the budgets are restored last, when no manager uses them any more.
    BudgetGuard m_budgets;
    OffscreenGl m_gl;
    std::unique_ptr<OvvTextureManager> m_manager = std::make_unique<OvvTextureManager>();
    std::int64_t m_listID = -1;
};

TEST_F(TextureBudgetTest, ASmallBufferBudgetFreesTheOldestFirst) {
    // Three buffers exceed the budget; freeing down to 70 % of it takes the oldest one only.
    OvvTextureManager::SetMaxImageBufferMemorySizeAllowed(3000);
    for (std::uint64_t index = 0; index < 3; ++index)
        LoadDetail(index);
    // 3 * 1024 = 3072 bytes is over the budget of 3000. Nothing has been freed yet, since the
    // frames were prepared as operating and the emergency bound is 4500.
    EXPECT_EQ(m_manager->GetCurrentUsageImageBufferMemorySize(), 3 * kImageBytes);
    EXPECT_EQ(m_manager->GetCurrentUsageGPUMemorySize(), 3 * kImageBytes);

    // The first frame that is not operating. Freeing aims at 70 % of 3000, which is 2100; without
    // one buffer 2048 bytes are left, so the other two stay.
    Prepare(false);
    EXPECT_EQ(m_manager->GetCurrentUsageImageBufferMemorySize(), 2 * kImageBytes);
    // Changes nothing, which shows that the buffer of image 0 was the one freed. Freeing that of
    // image 1 does lower the usage by 1024.
    List().FreeImageBufferMemory(0, TEXTURE_QUALITY_DETAIL);
    EXPECT_EQ(m_manager->GetCurrentUsageImageBufferMemorySize(), 2 * kImageBytes) << "the oldest went";
    List().FreeImageBufferMemory(1, TEXTURE_QUALITY_DETAIL);
    EXPECT_EQ(m_manager->GetCurrentUsageImageBufferMemorySize(), kImageBytes);
}

TEST_F(TextureBudgetTest, NoBufferBudgetKeepsNoBufferAndNoTextureOutlivesTheManager) {
    OvvTextureManager::SetMaxImageBufferMemorySizeAllowed(0);
    std::vector<GLuint> names;
    for (std::uint64_t index = 0; index < 3; ++index)
        names.push_back(LoadDetail(index));
    // A buffer serves only until its texture is on the GPU. The textures stay valid without it.
    EXPECT_EQ(m_manager->GetCurrentUsageImageBufferMemorySize(), 0u);
    for (const GLuint name : names)
        EXPECT_TRUE(glIsTexture(name));

    // Destroyed by hand while the context is still there, so that glIsTexture() can be asked about
    // the names afterwards.
    m_manager.reset();
    for (const GLuint name : names)
        EXPECT_FALSE(glIsTexture(name));
}

TEST_F(TextureBudgetTest, AClosedListStaysUntilAPreparationCanFreeIt) {
    LoadDetail(0);
    // Only notes that the list is to go. The next PrepareDrawing() removes it together with its
    // GPU memory.
    m_manager->ScheduleCloseTextureList(m_listID);
    EXPECT_NE(m_manager->GetTextureList(m_listID), nullptr);
    Prepare();
    EXPECT_EQ(m_manager->GetTextureList(m_listID), nullptr);
    EXPECT_EQ(m_manager->GetCurrentUsageGPUMemorySize(), 0u);
    const LogCapture log;
    // The id has no list any more. Scheduling it and preparing once more leave a single message.
    m_manager->ScheduleCloseTextureList(m_listID);
    Prepare();
    EXPECT_EQ(log.Messages().size(), 1u);
}

TEST_F(TextureBudgetTest, OverTheGPUBudgetAViewFreesWhatItsLastFiveFramesDidNotUse) {
    // Room for one image and a half: the second still fits under the budget, the third is refused until the first,
    // unused for five frames, has gone.
    OvvTextureManager::s_iMaxGPUMemorySizeAllowed = kImageBytes * 3 / 2;
    const GLuint first = LoadDetail(0);
    LoadDetail(1);
    // The budget is 1536 bytes and is compared with the usage before an upload: with 1024 in use
    // the second image is let in and brings it to 2048, and from there a third is refused.
    ASSERT_EQ(m_manager->GetCurrentUsageGPUMemorySize(), 2 * kImageBytes);
    // A view remembers five frames. After these, texture 1 was used in every remembered frame and
    // texture 0 in none.
    for (int frame = 0; frame < 5; ++frame) {
        Prepare(true);
        EXPECT_NE(List().GetGLTextureName(1, TEXTURE_QUALITY_DETAIL), 0u);
    }
    // The refusal is what makes the view ask for another frame. Preparing that frame then frees
    // the texture that was not used.
    EXPECT_EQ(List().GetGLTextureName(2, TEXTURE_QUALITY_DETAIL), 0u) << "over the budget";
    EXPECT_TRUE(m_manager->IsNeedInvalidateView(0));

    Prepare(true);
    EXPECT_FALSE(glIsTexture(first));
    EXPECT_EQ(m_manager->GetCurrentUsageGPUMemorySize(), kImageBytes) << "the texture used in the last frames stays";
    // Usage is down to 1024, under the budget of 1536 again, so the image refused before can now
    // be uploaded.
    EXPECT_NE(LoadDetail(2), 0u);
    EXPECT_EQ(m_manager->GetCurrentUsageGPUMemorySize(), 2 * kImageBytes);
}

// A view over its budget asks for the frames that free what it no longer uses, and no more: one that stands still,
// using every texture it has, is not repainted for ever; one that looks elsewhere is, until what it sees has come.
TEST_F(TextureBudgetTest, AStillViewOverItsBudgetAsksForFramesOnlyWhileAFreeCanHelp) {
    OvvTextureManager::s_iMaxGPUMemorySizeAllowed = kImageBytes * 3 / 2;
    LoadDetail(0);
    LoadDetail(1);
    // Draws one frame and tells whether the view asks for another. The names are dropped because
    // the request alone counts as a use.
    const auto frame = [&](std::initializer_list<std::uint64_t> seen) {
        Prepare();
        for (const std::uint64_t index : seen)
            List().GetGLTextureName(index, TEXTURE_QUALITY_DETAIL);
        return m_manager->IsNeedInvalidateView(0);
    };
    constexpr int kFramesAtRest = 200;
    int asked = 0;
    // Image 2 is refused as 2048 bytes are in use against a budget of 1536. Textures 0 and 1 are
    // both used in every frame, so there is nothing to free and asking for a repaint would gain
    // nothing.
    for (int still = 0; still < kFramesAtRest; ++still)
        asked += frame({0, 1, 2}) ? 1 : 0;
    EXPECT_EQ(asked, 0) << "of " << kFramesAtRest << " frames at rest";
    EXPECT_EQ(List().GetGLTextureName(2, TEXTURE_QUALITY_DETAIL), 0u) << "still over the budget";

    // Looking at 1 and 2 only, it asks for the frames that free 0 until 2 has come, and then no more.
    asked = 0;
    // Texture 0 is no longer requested. Once it has dropped out of the remembered frames it is
    // freed, and image 2 takes its place.
    EXPECT_TRUE(WaitUntil([&] {
        asked += frame({1, 2}) ? 1 : 0;
        return List().GetGLTextureName(2, TEXTURE_QUALITY_DETAIL) != 0;
    }));
    EXPECT_GT(asked, 0);
    EXPECT_FALSE(frame({1, 2}));
}

// An image file that cannot be decoded is read again when a later frame asks for it, but a still view whose elements
// share it is not repainted for ever: each repaint would ask again and fail again.
TEST_F(TextureBudgetTest, AStillViewIsNotRepaintedForEverForAnImageThatCannotBeDecoded) {
    for (const OvvTextureList::TextureQuality quality : {TEXTURE_QUALITY_DETAIL, TEXTURE_QUALITY_SIMPLE}) {
        SCOPED_TRACE(quality);
        const std::wstring image = Scratch("detail0.png").wstring();
        std::uint64_t broken = 0;
        // Only the quality under test gets a source; the empty path leaves the entry without the
        // other one.
        ASSERT_TRUE(List().RegisterTextureImageFile(quality == TEXTURE_QUALITY_SIMPLE ? image : L"",
                                                    quality == TEXTURE_QUALITY_DETAIL ? image : L"", false, broken));
        // Spoils the list's own copy, and does so before the first frame asks for it. The source
        // in the scratch folder stays intact for the second round of the loop.
        WriteFile(List().GetTextureImagePath(broken, quality), "not an image");
        const auto frame = [&] {
            Prepare();
            // Two elements share the image, so a frame asks for it twice. The second request could
            // start a new reading right after the first one has learnt of the failure.
            for (int element = 0; element < 2; ++element)
                EXPECT_EQ(List().GetGLTextureName(broken, quality), 0u);
            return m_manager->IsNeedInvalidateView(0);
        };
        // Painted again while it asks, as the redraw monitor does.
        int frames = 0;
        // Ends with the first frame that asks for no other. The failure is not remembered for
        // good, as the check after the wait shows: one more frame requests the file again and so
        // asks for a repaint.
        EXPECT_TRUE(WaitUntil(
            [&] {
                ++frames;
                if (!frame())
                    return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                return false;
            },
            std::chrono::seconds(10)))
            << "still asking after " << frames << " frames";
        EXPECT_TRUE(frame()) << "a frame drawn later, as the user moves the view, reads the file again";
    }
}

TEST_F(TextureBudgetTest, EachRequestOfADetailTextureIsOneUse) {
    LoadDetail(0);
    // Loading took an unknown number of frames and requests, so uses are counted from here.
    const std::size_t before = m_manager->GetDetailTextureUsageHistoryCount();
    // No frame is prepared in between, so three requests within one frame count as three uses and
    // not as one.
    for (int request = 1; request <= 3; ++request) {
        EXPECT_NE(List().GetGLTextureName(0, TEXTURE_QUALITY_DETAIL), 0u);
        EXPECT_EQ(m_manager->GetDetailTextureUsageHistoryCount(), before + request);
    }
    // The simple quality is no detail use.
    List().GetGLTextureName(1, TEXTURE_QUALITY_SIMPLE);
    EXPECT_EQ(m_manager->GetDetailTextureUsageHistoryCount(), before + 3);
}

TEST_F(TextureBudgetTest, PrintingWithoutALoaderDecodesOnTheDrawingThread) {
    // Preparing without textures stops the loaders; printing then waits for every image, so it must read them itself.
    m_manager->PrepareDrawing(0, false, false, false, true, false);
    ASSERT_FALSE(List().IsRunningOpenImageThread());
    // Asked once and without WaitUntil(): the texture must be there on the first request, and
    // waiting would hide a load that was merely put off.
    const GLuint name = List().GetGLTextureName(0, TEXTURE_QUALITY_DETAIL);
    EXPECT_TRUE(glIsTexture(name));
    EXPECT_EQ(m_manager->GetCurrentUsageGPUMemorySize(), kImageBytes);
}

} // namespace
} // namespace ovbase

namespace ovbase {
namespace {

TEST(TexturedPlane, WhiteWithOutlinesUntilItsImageIsLoadedThenTexturedWithout) {
    OffscreenGl gl(64, 64);
    OvvTextureManager manager;
    manager.RegisterNewViewID(0);
    OvvTextureList& list = *manager.GetTextureList(manager.CreateNewTextureList(Scratch("planes").wstring()));
    // Magenta differs from the white of a plane without its image, from the grey outline and from
    // the black background, so the colour of a pixel tells how the plane was drawn.
    platform::RgbaImage magenta(8, 8);
    for (std::size_t i = 0; i < magenta.pixels.size(); i += 4) {
        const std::uint8_t rgba[4] = {255, 0, 255, 255};
        std::copy(rgba, rgba + 4, &magenta.pixels[i]);
    }
    ASSERT_TRUE(platform::WritePng(Scratch("magenta.png"), magenta));
    std::uint64_t index = 0;
    ASSERT_TRUE(list.RegisterTextureImageFile(Scratch("magenta.png").wstring(), L"", false, index));

    OvmPrimitiveElementPlaneData plane;
    plane.SetOuterPointArrayWithNoConnectionEdge({{0, 0, 0}, {2000, 0, 0}, {2000, 2000, 0}, {0, 2000, 0}});
    plane.SetNormal({0, 0, 1});
    plane.SetTextureManageInfo({2000, 0, 0}, 1, 1, {});
    plane.SetTextureImageID(static_cast<std::int32_t>(index));

    OvvPrimitiveModelDrawMethod method(nullptr, &manager);
    method.SetPrimitivePlaneDisplayType(PlaneDisplayType::Texture);
    glMatrixMode(GL_PROJECTION);
    // Shows 3000 units on 64 pixels, about 47 units each. The plane of 2000 units covers roughly
    // pixels 11 to 53, and (32, 32) lies near its middle. glOrtho() multiplies the current matrix,
    // so this relies on the identity that a new context starts with.
    glOrtho(-500, 2500, -500, 2500, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    glDisable(GL_LIGHTING);
    // Takes the plane by reference, so a change of its texture id shows in the next frame.
    const auto frame = [&] {
        manager.PrepareDrawing(0, true, false, false, false, false);
        method.PrepareDrawing();
        gl.Clear();
        method.DrawPrimitiveElement(plane, false, false, OvbMatrix4(), {0, 0, 1}, false, OvbMatrix4(), &list, false,
                                    1e6, nullptr, 1, false);
        return gl.Read();
    };
    // This frame is the first to request the image, so it is drawn before the image has come.
    const Frame first = frame();
    EXPECT_TRUE(first.Color(32, 32).IsNear({255, 255, 255})) << "texture-mode white";
    EXPECT_GT(first.Count({51, 51, 51}, 3), 20) << "with its grey outline";

    Frame textured;
    EXPECT_TRUE(WaitUntil([&] {
        textured = frame();
        return textured.Color(32, 32).IsNear({255, 0, 255});
    }));
    EXPECT_EQ(textured.Count({51, 51, 51}, 3), 0) << "no outline on a textured plane";
    EXPECT_GT(manager.GetCurrentUsageGPUMemorySize(), 0u);

    // A reserved id instead of an index of the list. The plane keeps its points, yet every pixel
    // stays black, so the outline is left out as well.
    plane.SetTextureImageID(OvmPrimitiveElementData::kTransparentTexture);
    EXPECT_EQ(frame().CountOtherThan({0, 0, 0}, 0), 0) << "a transparent texture draws nothing";
}

} // namespace
} // namespace ovbase

namespace ovbase {
namespace {

/// A project of the registry that names a texture folder and its index.
struct TexturedProject {
    // The id is set in the initialiser list because Files(), used in the body, looks the project
    // up by it.
    explicit TexturedProject(const std::string& name)
        : folder(Scratch(name).wstring()), id(OvmFilesManager::GetInstance().CreateFiles()) {
        EXPECT_TRUE(Files().SetTextureImageFolder(folder));
        EXPECT_TRUE(Files().SetTextureImageMappingFile(Scratch(name + ".dat").wstring()));
    }
    ~TexturedProject() { OvmFilesManager::GetInstance().RemoveFiles(id); }
    OvmFiles& Files() { return *OvmFilesManager::GetInstance().GetFiles(id); }

    std::wstring folder;
    int id;
};

/// One host window: a manager on a context of its own, whose frames open the texture lists of the projects.
struct TexturedWindow {
    TexturedWindow() { view->GetPrimitiveModelDrawMethod()->SetPrimitivePlaneDisplayType(PlaneDisplayType::Texture); }

    /// The folder of the list that a frame of this window gives the project; empty when it gives none.
    std::wstring FolderOf(OvmFiles& project) {
        // The drawing has to come first, because a window opens the lists of the projects during a
        // frame.
        view.Draw();
        // The id comes from the project but the list from this window's manager, so two windows
        // hold separate lists under the same id.
        const OvvTextureList* list = view->GetTextureManager().GetTextureList(project.GetTextureListID());
        return list ? list->GetTextureFolderPath() : std::wstring();
    }

    TestView view{64, 64};
};

// The order of the calls is what makes this test tell. If each manager numbered its lists by
// itself, green in the second window and red in the first could get the same number, and the
// second window would then answer with the green folder when asked for red.
TEST(TextureManager, EachManagerOpensAProjectsOwnListAndClosesItWithTheProject) {
    // The second window opens the green project's list first; the red project comes after and the first window
    // opens its list; then each window draws the project that the other opened.
    TexturedWindow first;
    TexturedWindow second;
    TexturedProject green("green");
    EXPECT_EQ(second.FolderOf(green.Files()), green.folder);
    TexturedProject red("red");
    EXPECT_EQ(first.FolderOf(red.Files()), red.folder);
    EXPECT_EQ(second.FolderOf(red.Files()), red.folder) << "not the green project's list";
    EXPECT_EQ(first.FolderOf(green.Files()), green.folder);

    // Clearing the red project closes its list in both windows and leaves the green one's.
    const std::int64_t redList = red.Files().GetTextureListID();
    red.Files().ClearAll();
    EXPECT_EQ(red.Files().GetTextureListID(), -1);
    for (TexturedWindow* window : {&first, &second}) {
        // One frame is enough for a window to drop the list of the cleared project. Each window
        // needs a frame of its own, since each manager has its own list to close.
        window->view.Draw();
        EXPECT_EQ(window->view->GetTextureManager().GetTextureList(redList), nullptr);
        EXPECT_EQ(window->FolderOf(green.Files()), green.folder);
    }
}

} // namespace
} // namespace ovbase
