/*
 * Tests that write small clouds to scratch paths, damage or move the cloud file or the "_layer"
 * file beside it, and check both the reported open status and what can still be read. OpenStatus
 * gives the status of one open, while ReadEverything walks all that an open or refused cloud
 * offers and checks that the indices stay in range. The vault base and the out-of-core switch are
 * static settings, so the tests that change them set them again at their end.
 */
#include "Clouds.h"
#include "platform/File.h"
#include "platform/FileHints.h"
#include "platform/Parallel.h"
#include "wql/WqmGpOutOfCoreManager.h"
#include "wql/WqmGpPointEditor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <cerrno>
#include <thread>

namespace kernel_tests {
namespace {

using testing_support::Contents;
using testing_support::WriteFile;
using Manager = wql::WqmGpOutOfCoreManager;

/// Two levels of inner nodes, and something in every section.
std::string WriteSmallCloud(const std::string& name) {
    // Later tests count on these five points: SetLayer takes indices 0 to 4 and refuses 5, and
    // layer 17 starts with one point.
    TestCloud input = WithAllData({{1, 2, 3}, {2, 2, 3}, {2, 3, 3}, {3, 3, 3}, {7, 6, 5}}, 2);
    input.describe = [](wql::WqmPointCloudWriter& writer) { writer.SetScanStructure(1, 2, 3); };
    return input.Write(Scratch(name)).string();
}

// The cloud is a temporary that is gone by the second line; the status is static and outlives it.
int OpenStatus(const platform::SystemPath& path) {
    WqmPointCloud().ReOpenOutOfCoreFile(path.string());
    return WqmPointCloud::GetLastReOpenStatus();
}

// Counts visits and flags an index beyond the cloud by returning 1. Adding up position[2] makes
// each visit read the coordinates.
struct CountingEditor : wql::WqmGpPointEditorBase {
    int DoForPoint(std::uint64_t index, const float position[3]) override {
        sum += position[2];
        ++count;
        return index < GetPointCloud()->GetPointNum() ? 0 : 1;
    }
    float sum = 0;
    std::uint64_t count = 0;
};

// Also called on clouds whose open was refused, and from several threads at once, so it keeps its
// state local and expects limits rather than particular contents.
void ReadEverything(const WqmPointCloud& cloud) {
    for (const WqmGpPointArrayIt& node : AllNodes(cloud)) {
        std::vector<std::uint8_t> bytes;
        cloud.GetCompressedDrawData(node, bytes);
        cloud.GetLayerData(node, bytes);
        const RawPoints raw(cloud, node);
        EXPECT_LE(cloud.GetLastIndexToBeDraw(node, 1), cloud.GetLastIndexToBeDraw(node, 1e-30));
        std::uint64_t index = 0;
        // Nothing here bounds i: the loop ends only when the conversion refuses a position past
        // the node's points.
        for (int i = 0; cloud.ConvertArrayItExpToUniqueIndex(node, i, index); ++i)
            EXPECT_LT(index, cloud.GetPointNum());
    }
    CountingEditor editor;
    EXPECT_TRUE(cloud.DoForPoint(&editor));
    EXPECT_EQ(editor.count, cloud.GetPointNum());
}

TEST(CloudFile, EveryTruncationIsRefused) {
    const std::string path = WriteSmallCloud("a.poc");
    // The layer file goes first, while the cloud is still whole. It is left empty, so the second
    // round also shows that damage in the cloud is reported ahead of damage in its layers.
    const std::pair<std::string, int> files[] = {{path + "_layer", WqmPointCloud::kReOpenDamagedLayerFile},
                                                 {path, WqmPointCloud::kReOpenDamaged}};
    for (const auto& [name, status] : files) {
        platform::File file(name, platform::File::Mode::ReadWrite);
        // The test runs before the decrement takes effect in the body, so a file of 10 bytes is
        // cut to 9, 8 and so on down to 0.
        for (std::uint64_t size = file.Size().value(); size-- > 0;) {
            ASSERT_TRUE(file.Resize(size));
            ASSERT_EQ(OpenStatus(path), status) << name << " of " << size;
        }
    }
}

TEST(CloudFile, EveryForgedByteIsRefusedOrReadSafely) {
    const std::string path = WriteSmallCloud("a.poc");
    const std::string intact = Contents(path);
    platform::File file(path, platform::File::Mode::ReadWrite);
    int opened = 0, refused = 0;
    // Covers offsets 0 to 128 and then everything from 4096 on; those between are skipped.
    for (std::size_t offset = 0; offset < intact.size(); offset = offset == 128 ? 4096 : offset + 1) {
        // The last value puts the intact byte back before the next offset, so only one byte is
        // ever wrong. Values equal to the intact byte are written but not opened: for a byte of 0,
        // only 0xFF and 1 are tried.
        for (const int forged : {0, 0xFF, intact[offset] + 1, +intact[offset]}) {
            const auto byte = static_cast<char>(forged);
            ASSERT_TRUE(file.WriteAt(offset, &byte, 1));
            if (byte == intact[offset])
                continue;
            WqmPointCloud cloud;
            ++(cloud.ReOpenOutOfCoreFile(path) ? opened : refused);
            ReadEverything(cloud);
        }
    }
    // Both must occur, or a reader that accepts or refuses everything would pass.
    EXPECT_GT(opened, 0);
    EXPECT_GT(refused, 0);
}

TEST(CloudFile, ATableThatNestsWithoutEndIsRefused) {
    std::string bytes = Contents(TestCloud().Write(Scratch("a.poc"))).substr(0, 4096) + std::string(1 << 20, '\2');
    const std::uint64_t size = bytes.size();
    // Both eight-byte fields receive the length of the grown file, 4096 + 1048576 = 1052672.
    for (const std::size_t field : {40, 48})
        bytes.replace(field, sizeof(size), reinterpret_cast<const char*>(&size), sizeof(size));
    EXPECT_EQ(OpenStatus(WriteFile(Scratch("a.poc"), bytes)), WqmPointCloud::kReOpenDamaged);
}

TEST(CloudFile, AFailedReopenSaysWhyAndLeavesTheCloudClosed) {
    const std::string path = WriteSmallCloud("a.poc");
    EXPECT_EQ(OpenStatus(WriteFile(Scratch("newer.poc"), Contents(path).replace(8, 1, "\2"))),
              WqmPointCloud::kReOpenNewerVersion);

    WqmPointCloud cloud;
    // The flag is shared by all clouds and a failed open sets it, so it is cleared for the check
    // after the good open to mean anything.
    Manager::ClearFailedFlag();
    ASSERT_TRUE(cloud.ReOpenOutOfCoreFile(path));
    // Must live until segment is read at the end, since the failed reopen closes the cloud while
    // that pointer is still held.
    const WqmPointCloud::ACCS access(&cloud);
    const std::int32_t* segment = cloud.GetData(4, 1);
    const WqmGpPointArrayIt top = AllNodes(cloud).at(0);
    EXPECT_FALSE(Manager::IsFailed());

    EXPECT_FALSE(cloud.ReOpenOutOfCoreFile(Scratch("missing.poc").string()));
    EXPECT_EQ(WqmPointCloud::GetLastReOpenStatus(), WqmPointCloud::kReOpenUnreadable);
    EXPECT_TRUE(Manager::IsFailed());
    EXPECT_FALSE(cloud.IsOutOfCore());
    EXPECT_EQ(cloud.GetLastIndexToBeDraw(top, 1), 0);
    EXPECT_EQ(*segment, 0) << "the guard keeps the file mapped";
}

TEST(CloudLayers, EditsReachSamplesAndOnlyTheSideFile) {
    const std::string path = WriteSmallCloud("a.poc");
    const std::string cloudBytes = Contents(path), firstRevision = Contents(path + "_layer");
    WqmPointCloud cloud;
    ASSERT_TRUE(cloud.ReOpenOutOfCoreFile(path));
    for (std::uint64_t index = 0; index < 5; ++index)
        ASSERT_TRUE(cloud.SetLayer(index, 200));
    EXPECT_FALSE(cloud.SetLayer(5, 200));
    EXPECT_EQ(RawPoints(cloud, AllNodes(cloud).at(0)).layers, std::vector<std::uint8_t>(5, 200));
    // Setting layers makes the counts per layer stale until they are updated.
    EXPECT_FALSE(cloud.IsValidLayerPointNum());
    cloud.UpdateLayerPointNum();
    EXPECT_TRUE(cloud.IsValidLayerPointNum());

    // Reopens the same cloud, so the count comes from the files. A refused open gives -1, which no
    // expected count equals.
    const auto countAfterReopen = [&](int layer) {
        return cloud.ReOpenOutOfCoreFile(path) ? cloud.GetLayerPointNumPtr()[layer] : -1;
    };
    ASSERT_TRUE(cloud.PrepareForSerializeStore());
    EXPECT_EQ(countAfterReopen(200), 5);
    EXPECT_TRUE(Contents(path) == cloudBytes);
    WriteFile(path + "_layer", firstRevision);
    EXPECT_EQ(countAfterReopen(17), 1);
    // Without its side file the cloud still opens, with all five points in layer 0.
    platform::RemoveFile(path + "_layer");
    EXPECT_EQ(countAfterReopen(0), 5);

    // This cloud has five points too, so a matching point count is not enough for its layers to be
    // accepted.
    WithAllData(Scene(5), 2).Write(Scratch("other.poc"));
    platform::CopyFile(Scratch("other.poc_layer"), path + "_layer");
    EXPECT_EQ(OpenStatus(path), WqmPointCloud::kReOpenDamagedLayerFile);
}

TEST(CloudLayers, LayersThatCannotBeLookedAtAreNeitherBegunAfreshNorHidden) {
    const std::string path = WriteSmallCloud("a.poc");
    const std::string beside = path + "_layer", waiting = beside + ".new", org = Scratch("org.poc").string();
    const auto layer17 = [&] {
        WqmPointCloud cloud;
        return cloud.ReOpenOutOfCoreFile(path) ? cloud.GetLayerPointNumPtr()[17] : -1;
    };
    // Failed() must be above zero, which proves that the open did look at this path and was not
    // refused for some other reason.
    const auto refusedWhileLooksFail = [&](const std::string& layers) {
        const testing_support::FailingLooks failing(layers, EIO);
        return OpenStatus(path) == WqmPointCloud::kReOpenDamagedLayerFile && failing.Failed() > 0;
    };
    {
        // Stores the name of the original file in the cloud, which lets later opens find layers
        // beside that file. The scope closes the cloud before the layers are moved.
        WqmPointCloud cloud;
        ASSERT_TRUE(cloud.ReOpenOutOfCoreFile(path, false));
        cloud.SetOrgFileName(org);
        ASSERT_TRUE(cloud.PrepareForSerializeStore());
    }
    // The layers beside the cloud, beside the file that it was made from, and waiting for the cloud to be in place.
    EXPECT_TRUE(refusedWhileLooksFail(beside));
    ASSERT_TRUE(platform::Rename(beside, org + "_layer"));
    // Shows that the layers are found at this place when looks succeed, so the refusal that
    // follows comes from the failing look alone.
    EXPECT_EQ(layer17(), 1);
    EXPECT_TRUE(refusedWhileLooksFail(org + "_layer"));
    ASSERT_TRUE(platform::Rename(org + "_layer", waiting));
    EXPECT_EQ(layer17(), 1);
    EXPECT_TRUE(refusedWhileLooksFail(waiting));
    EXPECT_EQ(layer17(), 1);
    // The opens neither created a layer file beside the cloud nor moved the waiting one there.
    EXPECT_FALSE(platform::FoundThere(beside));
}

TEST(CloudVault, ALinkStandsForItsCloudWhoseLayersStayBehind) {
    const std::string link = WriteSmallCloud("project/a.poc");
    const std::string uuid = "11111111-2222-3333-4444-555555555555";
    const platform::SystemPath inVault = Scratch("vault") / WqmPointCloud::GetFileNameInVault(uuid);
    EXPECT_FALSE(WqmPointCloud::IsLinkPoc(link));
    // Only the cloud moves into the vault. Its layers stay beside the old path, where the link is
    // then written.
    ASSERT_TRUE(platform::MakeFolder(Scratch("vault")) && platform::Rename(link, inVault));
    ASSERT_TRUE(WqmPointCloud::WriteUuidToLinkPoc(link, uuid));
    EXPECT_TRUE(WqmPointCloud::IsLinkPoc(link));
    // No vault base is set yet, so the link leads nowhere.
    EXPECT_EQ(OpenStatus(link), WqmPointCloud::kReOpenBrokenLink);

    Manager::SetOutOfCoreFileVaultBase(Scratch("vault").string());
    WqmPointCloud cloud;
    for (const bool readOnly : {true, false}) {
        ASSERT_TRUE(cloud.ReOpenOutOfCoreFile(link, readOnly));
        EXPECT_EQ(cloud.GetOutOfCoreFilePath(), link);
        EXPECT_EQ(cloud.GetLayerPointNumPtr()[17], 1);
        EXPECT_EQ(cloud.GetOrgFileName(), "");
        // Stored only in the second round, when the cloud is writable. Opening the vault file
        // directly then leads back through this name to the layers beside the link.
        cloud.SetOrgFileName(link);
        EXPECT_EQ(cloud.PrepareForSerializeStore(), !readOnly);
    }
    ASSERT_TRUE(cloud.ReOpenOutOfCoreFile(inVault.string()));
    EXPECT_EQ(cloud.GetOrgFileName(), link);
    EXPECT_EQ(cloud.GetLayerPointNumPtr()[17], 1);

    // Puts a real cloud one folder above the vault. A name that climbs out is refused both when a
    // link is written and when a handmade link is opened.
    WriteSmallCloud("outside.poc");
    EXPECT_FALSE(WqmPointCloud::WriteUuidToLinkPoc(link, "../outside"));
    EXPECT_EQ(OpenStatus(WriteFile(link, "ORVNLNK\n../outside\n")), WqmPointCloud::kReOpenBrokenLink);
    Manager::SetOutOfCoreFileVaultBase("");
}

TEST(CloudThreads, EachThreadReopensInItsOwnKeptBase) {
    constexpr std::size_t kThreadNum = 4;
    // No thread opens before all have set their base. Were the base shared, all would open the
    // same folder's cloud and the point counts, 1 to 4, would differ from what they expect.
    std::barrier allBasesSet(kThreadNum);
    // Declared after the barrier, so the threads are joined before it is destroyed.
    std::vector<std::jthread> threads;
    for (std::size_t count = 1; count <= kThreadNum; ++count) {
        const auto path = TestCloud{.positions = Scene(count)}.Write(Scratch(std::to_string(count)) / "a.poc");
        threads.emplace_back([&allBasesSet, count, path] {
            Manager::SetOutOfCoreFileKeepedBase(path.Folder().string());
            allBasesSet.arrive_and_wait();
            WqmPointCloud cloud;
            EXPECT_TRUE(cloud.ReOpenOutOfCoreFile("a.poc", true, true));
            EXPECT_EQ(cloud.GetPointNum(), count);
            EXPECT_EQ(cloud.GetOutOfCoreFilePath(), path.string());
        });
    }
}

TEST(CloudThreads, ReadsGoOnWhilePagesAreReleased) {
    WqmPointCloud cloud;
    ASSERT_TRUE(cloud.ReOpenOutOfCoreFile(WithAllData(Scene(3000), 100).Write(Scratch("a.poc")).string()));
    WqmPointCloud::SetEnableOutOfCore(true);
    cloud.SetUseMemoryMappedFile(true);
    // With a limit of 5 and four readers at once, elements have to be released while others are
    // being read.
    cloud.ChangeMaxActiveOutOfCoreElement(5, false);
    platform::ParallelFor(
        4, [&](std::size_t) { ReadEverything(cloud); }, 4);
    {
        // Raises the limit for this scope only, so every node can stay active. Once it ends,
        // another full read must bring the number back to 5 or fewer.
        const WqmPointCloud::TmpChangeMaxActiveOutOfCoreElement raised(&cloud, 30000);
        ReadEverything(cloud);
        EXPECT_EQ(cloud.GetActiveOutOfCoreElementNum(), std::ssize(AllNodes(cloud)));
    }
    ReadEverything(cloud);
    EXPECT_LE(cloud.GetActiveOutOfCoreElementNum(), 5);
    WqmPointCloud::SetEnableOutOfCore(false);
}

} // namespace
} // namespace kernel_tests
