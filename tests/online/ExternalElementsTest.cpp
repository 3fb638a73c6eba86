/*
 * Tests elements that a host delivers on demand, images and notes, which are grouped in chunks. A
 * customizer says how many elements a box holds and fills the chunks it is handed. The note test
 * works on a chunk directly, while the image test registers a customizer, starts the manager and
 * updates its grid until a cell is filled. The image names carry their place in the box, which
 * ties a found image to its chunk and position.
 */
#include "ovbase/model/OvmImageElement.h"
#include "ovbase/model/OvmNote.h"
#include "ovbase/online/OvuExternalElementManager.h"
#include "ovbase/online/OvuExternalImageCustomizer.h"
#include "ovbase/online/OvuExternalNoteCustomizer.h"
#include "support/ChildProcess.h"
#include "support/TestView.h"

#include <gtest/gtest.h>

#include <string>

namespace ovbase {
namespace {

using namespace testing_support;
using Manager = OvuExternalElementManager;

/// 250 images in every box, named by their place.
class Images : public OvuExternalImageCustomizer {
public:
    // Called here and not left to the base class, because virtual calls made from a base
    // destructor no longer reach the overrides of this class.
    ~Images() override { Finalize(); }
    long OnRequestExternalElementNum(const OvbBox&, int) override { return 250; }
    void OnRequestExternalElementZRange(const OvbBox&, int, double& minimum, double& maximum) override {
        minimum = 0;
        maximum = 10;
    }
    bool OnReceiveExternalElementList(const OvbBox&, int, long start, BlockData& block) override {
        auto& images = dynamic_cast<BlockDataForImage&>(block);
        // The name counts from the start of the box, not of the chunk: entry 10 of a chunk that
        // starts at 200 becomes image-210.
        for (std::size_t i = 0; i < images.m_images.size(); ++i)
            images.m_images[i]->SetUUID(L"image-" + std::to_wstring(start + static_cast<long>(i)));
        return true;
    }
};

class Notes : public OvuExternalNoteCustomizer {
public:
    ~Notes() override { Finalize(); }
    long OnRequestExternalNoteNum(const OvbBox&, int) override { return 3; }
    void OnRequestExternalElementZRange(const OvbBox&, int, double& minimum, double& maximum) override {
        minimum = maximum = 0;
    }
    bool OnReceiveExternalNoteList(const OvbBox&, int, long, std::vector<OvmNote*>& notes) override {
        return notes.size() <= 3;
    }
    long OnGetBlockExternalNoteSize() override { return 2; }
};

TEST(ExternalElements, NoteChunksHoldNotesOfNoProjectAndDrawOnlyWhenShown) {
    TestView view;
    OvuExternalNoteCustomizer::BlockDataForNote chunk;
    // A chunk without an allocation has nothing to clear and says so; after Allocate the same call
    // succeeds at the end of the test.
    EXPECT_FALSE(chunk.Clear());
    ASSERT_TRUE(chunk.Allocate(2));
    for (const OvmNote* note : chunk.m_notes)
        EXPECT_EQ(note->GetId(), -1);
    EXPECT_FALSE(chunk.Draw(nullptr, 0));
    view->SetShowExternalNote(false);
    // With external notes switched off, leaving them undrawn counts as success, unlike the null
    // manager above.
    EXPECT_TRUE(chunk.Draw(&view.GetManager(), 0));

    Notes notes;
    OvuExternalImageCustomizer::BlockDataForImage images;
    // A block of images is refused by the note customizer before its own list method could see it.
    // The note chunk passes with its two notes, as that method accepts up to three.
    EXPECT_FALSE(notes.OnReceiveExternalElementList(OvbBox(), 0, 0, images));
    EXPECT_TRUE(notes.OnReceiveExternalElementList(OvbBox(), 0, 0, chunk));
    EXPECT_TRUE(chunk.Clear());
}

// The grid starts once in a process and takes its customizers only before then: in a process of its own.
TEST(ExternalElements, ImagesArriveInChunksAndHideByTheirName) {
    RunInChildProcess([&] {
        TestView view(256, 256);
        Images images;
        Manager& manager = Manager::GetInstance();
        // Registration has to come before the start. The images are then found at index 1 of the
        // grid structures, the same number that is passed to ChangeVisibleExternalElement below.
        ASSERT_TRUE(manager.AddCustomizer(&images));
        manager.StartReceiveAndDraw();

        TestCamera& camera = view.Camera();
        // Looks straight down on (10000, 10000), the position used later to find the image by
        // place and name.
        camera.eye = OvbCoord3(10000, 10000, 50000);
        camera.target = OvbCoord3(10000, 10000, 0);
        camera.halfHeight = 5000;
        OvvDrawMethodManagerViewInfo record;
        ASSERT_TRUE(record.Update(0, &view, false));
        std::vector<OvuExternalElementCustomizer::RestartInfo> restart;
        Manager::GridStructure& structure = *manager.ModifyGridStructureArray().at(1);
        // The test drives the update itself, in repeated passes, before it looks for a filled
        // cell.
        for (int pass = 0; pass < 20; ++pass)
            structure.Update(&images, 0, {record}, {OvvClipPlanes()}, restart);

        // The finest cell under the camera: 250 images in chunks of 100, 100 and 50.
        const Manager::GridStructure::GridData* cell = nullptr;
        for (const auto& [key, top] : structure.m_topCells) {
            static_cast<void>(key);
            for (const auto& [index, data] : top->elements.at(0).levels.at(0).cells) {
                static_cast<void>(index);
                if (!data.chunks.empty())
                    cell = &data;
            }
        }
        ASSERT_NE(cell, nullptr);
        ASSERT_EQ(cell->chunks.size(), 3u);
        const auto count = [](const OvuExternalElementCustomizer::BlockData* chunk) {
            // The static cast holds because this structure is filled by the image customizer
            // alone.
            return static_cast<const OvuExternalImageCustomizer::BlockDataForImage*>(chunk)->m_images.size();
        };
        EXPECT_EQ(count(cell->chunks[0]), 100u);
        EXPECT_EQ(count(cell->chunks[2]), 50u);

        const auto* third = static_cast<const OvuExternalImageCustomizer::BlockDataForImage*>(cell->chunks[2]);
        // The third chunk starts after 100 + 100 images, so its entry 10 is number 210.
        const OvmImageElement* image = third->m_images.at(10);
        EXPECT_EQ(image->GetUUID(), L"image-210");
        manager.ChangeVisibleExternalElement(1, 0, {{{OvbCoord3(10000, 10000, 0), L"image-210"}, false}});
        EXPECT_FALSE(image->IsShow());
        // The first chunk holds numbers 0 to 99 only. A chunk answers false for a name it does not
        // contain, which lets a search go on to the next one.
        EXPECT_FALSE(cell->chunks[0]->SetVisible(L"image-210", true));
    });
}

} // namespace
} // namespace ovbase
