/*
 * Exercises point clouds from opening a file to moving it into a vault. TestCloud writes small
 * files into a scratch folder, AddCloud opens them in an OvmFiles project, and the tests compare
 * boxes, layer counts, scan tables and depth data with values worked out by hand or counted
 * separately. The Vault fixture adds a vault folder and a hook that makes file operations fail, to
 * show that a cloud stays usable whether or not its move succeeds. Vault base and hook are global
 * settings, so the fixture resets them after each test.
 */
#include "BoxRows.h"
#include "ovbase/model/OvmDepthLineTrajectory.h"
#include "ovbase/model/OvmDepthMap.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmPointCloudInternal.h"
#include "ovbase/model/OvuCalcMMBox.h"
#include "platform/File.h"
#include "platform/FileHints.h"
#include "support/TestCloud.h"
#include "support/basic/Sandbox.h"
#include "wql/WqmAttributes.h"
#include "wql/WqmGpOutOfCoreManager.h"
#include "wql/WqmPointCloud.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <memory>
#include <random>
#include <thread>

namespace {

using namespace ovbase;
using namespace testing_support;
using testing::IsEmpty;

// Gives six values, the minimum corner and then the maximum, or an empty vector if the cloud has
// no box.
std::vector<double> WorldBox(const OvmPointCloud& cloud, bool trimmed = false) {
    return BoxRows(cloud, &OvmPointCloud::GetMMBoxTransformedWithMatrix, trimmed);
}

/// Three points whose x is their scan index.
TestCloud Scan(int type, int firstDimension, int secondDimension, std::vector<std::int32_t> indices = {4, 0, 5}) {
    TestCloud scan{.scanIndices = indices};
    for (const std::int32_t index : indices)
        scan.positions.push_back({static_cast<float>(index), 0, 0});
    // The lambda runs later, when the file is written, so it must capture by value: the parameters
    // are gone by then.
    scan.describe = [=](auto& writer) { writer.SetScanStructure(type, firstDimension, secondDimension); };
    return scan;
}

TEST(PointCloud, BoxesFollowTheStoredTheOwnAndTheProjectMatrix) {
    TestCloud file{.positions = {{0, 0, 0}, {10, 20, 30}}};
    file.describe = [](auto& writer) { writer.SetMatrix(std::span<const double, 16>(Shift(100, 0, 0).Data(), 16)); };
    OvmFiles project;
    auto& cloud = AddCloud(project, file.Write(Scratch("a.poc")));
    EXPECT_THAT(WorldBox(cloud), AreRows({100, 0, 0, 110, 20, 30}));

    // The stored shift applies first, then the project's turn: x 100 to 110 and y 0 to 20 become x
    // -20 to 0 and y 100 to 110.
    project.SetMatrix(QuarterTurn());
    EXPECT_THAT(WorldBox(cloud), AreRows({-20, 100, 0, 0, 110, 30}));
    EXPECT_TRUE((OvbCoord3(0, 100, 0) * cloud.GetTotalMatrixInv()).IsEqualCoord(OvbCoord3(), 1e-9));
    EXPECT_THAT(BoxRows(project, &OvmFiles::GetMMBox, false), AreRows({-20, 100, 0, 0, 110, 30}));

    // The cloud's own matrix replaces the stored one and isn't added to it, so the shift by 100
    // disappears. The project box must follow without being told.
    cloud.SetMatrix(Shift(0, 0, 5));
    EXPECT_THAT(BoxRows(project, &OvmFiles::GetMMBox, false), AreRows({-20, 0, 5, 0, 10, 35}));

    // Reopening takes the matrix from the file again and discards the one set above.
    ASSERT_TRUE(cloud.ReOpenPocFile());
    EXPECT_THAT(BoxRows(project, &OvmFiles::GetMMBox, false), AreRows({-20, 100, 0, 0, 110, 30}));

    cloud.ClearPointCloud();
    EXPECT_THAT(WorldBox(cloud), IsEmpty());
    EXPECT_THAT(BoxRows(project, &OvmFiles::GetMMBox, false), IsEmpty());
}

TEST(PointCloud, SeveralThreadsMayFillTheCachesAtOnce) {
    OvmFiles project;
    auto& cloud = AddCloud(project, TestCloud{.positions = Lattice(2, 10)}.Write(Scratch("a.poc")));
    cloud.SetMatrix(Shift(1, 2, 3));
    // Declared after the project, so the threads are joined before the project and its cloud are
    // destroyed.
    std::vector<std::jthread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] { EXPECT_THAT(WorldBox(cloud), AreRows({1, 2, 3, 11, 12, 13})); });
}

TEST(PointCloud, UnionPassesOverNullAndEmptyClouds) {
    OvmFiles project;
    const auto path = TestCloud{.positions = Lattice(2, 10)}.Write(Scratch("a.poc"));
    auto& empty = AddCloud(project, TestCloud().Write(Scratch("empty.poc")));
    auto& first = AddCloud(project, path);
    auto& second = AddCloud(project, path);
    // The two boxes span 50 to 60 on each axis, and (100, 20, 50) to (110, 30, 60). Their union is
    // (50, 20, 50) to (110, 60, 60).
    first.SetMatrix(Shift(50, 50, 50));
    second.SetMatrix(Shift(100, 20, 50));

    for (const auto unite : {OvuCalcMMBox::CalcPocFilesMMB, OvuCalcMMBox::GetPocFilesMMB}) {
        double box[2][3]{};
        EXPECT_TRUE(unite({nullptr, &first, &empty, &second}, box, false));
        // With no cloud to contribute, the result is false and the box keeps the union from the
        // call before, which the checks below rely on.
        EXPECT_FALSE(unite({nullptr, &empty}, box, false));
        EXPECT_FALSE(unite({&empty}, box, true));
        EXPECT_THAT(box[0], testing::ElementsAre(50, 20, 50));
        EXPECT_THAT(box[1], testing::ElementsAre(110, 60, 60));
    }
}

TEST(PointCloud, TrimmedBoxOfOneLeafIsItsCellAndATenthOnEverySide) {
    OvmFiles project;
    auto& cloud = AddCloud(project, TestCloud{.positions = Lattice(10, 10)}.Write(Scratch("a.poc")));
    const wql::WqmGpMosptNode& root = *cloud.GetPointCloud()->GetMosptNodeBySequentialIndex(0);
    // The expected margin holds for a single leaf only, so the test first makes sure the tree was
    // not split.
    ASSERT_TRUE(root.IsLeaf());
    float centre[3];
    root.GetCenter(centre);
    const std::vector<double> box = WorldBox(cloud, true);
    ASSERT_EQ(box.size(), 6u);
    for (std::size_t axis = 0; axis < 3; ++axis) {
        // The cell is two half sizes wide, so a tenth of its width is 0.2 half sizes, which puts
        // each face at 1.2 from the centre.
        EXPECT_NEAR(box[axis], centre[axis] - 1.2 * root.GetHalfCellSize(), 1e-3);
        EXPECT_NEAR(box[axis + 3], centre[axis] + 1.2 * root.GetHalfCellSize(), 1e-3);
    }
}

TEST(PointCloud, TrimmedBoxDropsAtMostOnePointInForty) {
    constexpr float kFar = 1e6f;
    OvmFiles project;
    for (const float side : {-kFar, kFar}) {
        // The lattice has 10 x 10 x 10 = 1000 points and one in forty is 25: 20 or 25 strays are
        // trimmed away, 26 are too many and stay in the box.
        for (const auto& [strays, kept] : {std::pair(20, false), {25, false}, {26, true}}) {
            TestCloud file{.positions = Lattice(10, 100), .leafCapacity = 64};
            // Strays move along y alone, below the lattice in one round and above it in the other,
            // so both ends of the trimming are covered.
            for (int i = 0; i < strays; ++i)
                file.positions[static_cast<std::size_t>(i)][1] += side;
            const std::vector<double> box = WorldBox(AddCloud(project, file.Write(Scratch("a.poc"))), true);
            ASSERT_EQ(box.size(), 6u);
            EXPECT_TRUE(box[1] <= 0 && box[4] >= 900);
            if (kept)
                EXPECT_TRUE(box[1] < side && side < box[4]);
            else
                EXPECT_LT(box[4] - box[1], 10'000) << strays;
        }
    }
}

TEST(PointCloud, LayerCountsMatchThePoints) {
    TestCloud file{.positions = Lattice(8, 100), .leafCapacity = 64};
    OvmFiles project;
    std::vector<std::int64_t> expected(256);
    // Starts with a wrong size and value to show that the call replaces the contents. A file
    // without layers yields 256 zeros.
    std::vector<std::int64_t> counts{7};
    ASSERT_TRUE(AddCloud(project, file.Write(Scratch("plain.poc"))).GetLayerPointNum(counts));
    EXPECT_EQ(counts, expected);

    std::mt19937 random(1);
    // The new layer is added to the file and counted in one step, since emplace_back returns the
    // stored value, which serves as the index. The fixed seed keeps runs repeatable.
    while (file.layers.size() < file.positions.size())
        ++expected[file.layers.emplace_back(static_cast<std::uint8_t>(random()))];
    auto& cloud = AddCloud(project, file.Write(Scratch("layers.poc")));
    ASSERT_TRUE(cloud.GetLayerPointNum(counts));
    EXPECT_EQ(counts, expected);

    for (std::uint64_t i = 0; i < cloud.GetPointNum(); ++i)
        cloud.ModifyPointCloud()->SetLayer(i, 255);
    // Editing layers makes the counts stale; they are refused until UpdateLayerPointNum recounts
    // them, here all 8 x 8 x 8 = 512 points in layer 255.
    EXPECT_FALSE(cloud.GetLayerPointNum(counts));
    cloud.UpdateLayerPointNum();
    ASSERT_TRUE(cloud.GetLayerPointNum(counts));
    EXPECT_EQ(counts[255], 512);
}

TEST(PointCloud, MissingFileKeepsThePointsAndDamagedFileClosesThem) {
    OvmFiles project;
    auto& cloud = AddCloud(project, TestCloud{.positions = Lattice(2, 1)}.Write(Scratch("点群.poc")));
    EXPECT_EQ(cloud.GetName(), L"点群.poc");
    // The path can't be replaced while a cloud is open; the same call succeeds below, once the
    // damaged file has closed it.
    EXPECT_FALSE(cloud.SetPocFile(L"other.poc"));

    // A missing file still changes the path, and with it the name and the .dpm path, although the
    // call fails and the 8 points stay loaded.
    EXPECT_FALSE(cloud.ReOpenPocFile(L"C:\\scans\\gone.xyz"));
    EXPECT_EQ(cloud.GetName(), L"gone.xyz");
    EXPECT_EQ(cloud.GetCorrespondingDpmFilePath(), L"C:\\scans\\gone.dpm");
    EXPECT_EQ(project.GetAllPointNum(0), 8u);

    EXPECT_FALSE(cloud.ReOpenPocFile(WriteFile(Scratch("bad.poc"), "no cloud").wstring()));
    EXPECT_FALSE(cloud.IsOpened());
    EXPECT_EQ(cloud.GetPocFileVersion(), -1);
    EXPECT_EQ(project.GetAllPointNum(0), 0u);
    EXPECT_TRUE(cloud.SetPocFile(L"ab"));
    // The path has no extension to exchange, so it comes back unchanged.
    EXPECT_EQ(cloud.GetCorrespondingDpmFilePath(), L"ab");
}

TEST(PointCloud, BorrowedCloudIsNeitherReplacedNorDeleted) {
    const auto path = TestCloud{.positions = Lattice(2, 1)}.Write(Scratch("a.poc"));
    // Declared before the project, which merely borrows it, so it outlives the wrapper. Removing
    // the wrapper must leave its points in place.
    wql::WqmPointCloud kernel;
    ASSERT_TRUE(kernel.ReOpenOutOfCoreFile(path.string()));
    OvmFiles project;
    ASSERT_EQ(project.CreatePointCloud(&kernel), 0);
    OvmPointCloud& cloud = *project.GetPointCloudArray()[0];
    EXPECT_EQ(cloud.GetPocFilePath(), path.wstring());
    EXPECT_FALSE(cloud.ReOpenPocFile());
    EXPECT_TRUE(cloud.IsOpened());
    project.RemovePointCloud(0);
    EXPECT_EQ(kernel.GetPointNum(), 8u);

    // Wrapping needs the file on disk, even though the kernel already has it open; without it the
    // result is -1 instead of an index.
    platform::RemoveFile(path);
    EXPECT_EQ(project.CreatePointCloud(&kernel), -1);
}

TEST(PointCloud, ScanTableGivesEachCellItsPoint) {
    OvmFiles project;
    auto& cloud = AddCloud(project, Scan(1, 2, 3).Write(Scratch("a.poc")));
    std::uint64_t count = 0;
    std::uint64_t* table = nullptr;
    ASSERT_TRUE(cloud.ReadAllScanPointData(count, table));
    // The table comes from new[] and belongs to the caller, so it is wrapped at once, before a
    // check can leave the test.
    const std::unique_ptr<std::uint64_t[]> owner(table);
    EXPECT_EQ(count, 3u);
    std::vector<float> found;
    for (int cell = 0; cell < 6; ++cell) {
        // Points carry their scan index as x, so a filled cell must show its own number. A cell
        // without a point skips GetPoint and keeps -1: indices 4, 0 and 5 in a 2 by 3 grid give 0,
        // -1, -1, -1, 4, 5.
        float position[3] = {-1};
        EXPECT_TRUE(table[cell] == OvmPointCloud::kNoScanPoint ||
                    cloud.GetPointCloud()->GetPoint(table[cell], position));
        found.push_back(position[0]);
    }
    EXPECT_THAT(found, testing::ElementsAre(0, -1, -1, -1, 4, 5));
}

TEST(PointCloud, ForgedScanStructureIsRefused) {
    TestCloud shortAttribute = Scan(1, 2, 3);
    shortAttribute.describe = [](auto& writer) {
        writer.SetExtraInfo(wql::kPointCloudInfoAttribute, std::vector<std::uint8_t>{1, 0, 0, 0, 2, 0, 0, 0, 3});
    };
    TestCloud withoutIndices = Scan(1, 2, 3);
    withoutIndices.scanIndices.clear();

    OvmFiles project;
    // Six cells allow indices 0 to 5, so 6 and -1 fall outside. The dimensions -2 and -3 multiply
    // to a plausible 6, so checking the product alone would not reject them; 40,000 x 40,000 asks
    // for 1.6 billion cells for three points.
    for (const TestCloud& file : {Scan(0, 2, 3), Scan(1, 2, 3, {0, 6}), Scan(1, 2, 3, {-1}), Scan(1, -2, -3),
                                  Scan(1, 40'000, 40'000), Scan(1, 0, 0), shortAttribute, withoutIndices}) {
        std::uint64_t count = 0;
        std::uint64_t* table = nullptr;
        EXPECT_FALSE(AddCloud(project, file.Write(Scratch("a.poc"))).ReadAllScanPointData(count, table));
        // The pointer starts as null, so this is valid whether or not the refused call allocated a
        // table.
        delete[] table;
    }
}

TEST(PointCloud, DepthDataFollowsTheTypeAndThePathOfTheFile) {
    OvmFiles project;
    auto& cloud = AddCloud(project, TestCloud{.positions = Lattice(2, 1)}.Write(Scratch("plain.poc")));
    EXPECT_EQ(cloud.PrepareDepthMap(), nullptr);
    EXPECT_TRUE(cloud.IsDirtyPointCloudInfo());

    // Type 2 yields a depth line trajectory and no depth map; type 1 below yields the map.
    ASSERT_TRUE(cloud.ReOpenPocFile(Scan(2, 2, 3).Write(Scratch("line.poc")).wstring()));
    EXPECT_EQ(cloud.PrepareDepthMap(), nullptr);
    EXPECT_THAT(project.GetDepthLineTrajectoryArray(), testing::ElementsAre(cloud.GetDepthLineTrajectory()));

    ASSERT_TRUE(cloud.ReOpenPocFile(Scan(1, 2, 3).Write(Scratch("first.poc")).wstring()));
    OvmDepthMap* map = cloud.GetDepthMap();
    ASSERT_NE(map, nullptr);
    map->SetData({{{1, 2}}});
    // The map object survives reopening, so pointers to it stay valid, but its data came from the
    // first file and has to go, and its path follows the new file.
    ASSERT_TRUE(cloud.ReOpenPocFile(Scan(1, 2, 3).Write(Scratch("second.poc")).wstring()));
    ASSERT_EQ(cloud.PrepareDepthMap(), map);
    EXPECT_FALSE(map->HasData());
    EXPECT_EQ(map->GetDpmFilePath(), Scratch("second.dpm").wstring());

    cloud.SetShow(false);
    cloud.SetMatrix(Shift(1, 2, 3));
    EXPECT_FALSE(map->IsShow());
    EXPECT_TRUE(map->GetTotalMatrixInv().IsEqualMatrix(Shift(-1, -2, -3), 1e-12));
    // Removal from the project must also clear the cloud's pointers, or they would dangle.
    project.RemoveAllDepthMap(false);
    project.RemoveAllDepthLineTrajectory(false);
    EXPECT_EQ(cloud.GetDepthMap(), nullptr);
    EXPECT_EQ(cloud.GetDepthLineTrajectory(), nullptr);
}

TEST(PointCloud, DrawWorkerOpensAScanWhileAnotherThreadHoldsTheLock) {
    const auto path = Scan(1, 2, 3).Write(Scratch("tile.poc"));
    OvmFiles project;
    project.CreatePointCloud(nullptr);
    const OvmFiles::CriticalSectionForFiles lock;
    // The main thread holds the lock until after the join, so if opening a scan inside
    // DrawWorkerScope waited for that lock, the test would hang. The scan also adds its depth map
    // to the project meanwhile.
    std::jthread([&] {
        const OvmFiles::DrawWorkerScope worker;
        EXPECT_TRUE(project.GetPointCloudArray()[0]->ReOpenPocFile(path.wstring()));
    }).join();
    EXPECT_EQ(project.GetDepthMapArray().size(), 1u);
}

class Vault : public testing::Test {
protected:
    static constexpr char kUuid[] = "0b5e6a52-7d0c-4b0e-9d57-3f1c2a9e8b11";

    void SetUp() override {
        ASSERT_TRUE(platform::MakeFolder(m_vault));
        wql::WqmGpOutOfCoreManager::SetOutOfCoreFileVaultBase(m_vault.string());
    }

    void TearDown() override {
        platform::SetFileChangeHook(nullptr);
        wql::WqmGpOutOfCoreManager::SetOutOfCoreFileVaultBase("");
    }

    OvmPointCloudInternal& AddFreshCloud() {
        // Clears what an earlier move left in the vault, since an occupied target makes
        // MoveToVault refuse.
        platform::RemoveFile(m_target);
        return AddCloud(m_project, TestCloud{.positions = {{1, 2, 3}}, .layers = {4}}.Write(m_home));
    }

    // Looks at state, box and layer data, so a cloud that merely reports itself open isn't enough.
    // The file is written with layer 4; another value shows an edit was kept.
    static void ExpectUsable(const OvmPointCloudInternal& cloud, int layer) {
        ASSERT_TRUE(cloud.IsOpened());
        EXPECT_THAT(WorldBox(cloud), AreRows({1, 2, 3, 1, 2, 3}));
        std::uint8_t stored = 0;
        EXPECT_TRUE(cloud.GetPointCloud()->GetLayer(0, stored));
        EXPECT_EQ(stored, layer);
    }

    const platform::SystemPath m_home = Scratch("project/a.poc");
    const platform::SystemPath m_vault = Scratch("vault");
    // Built from m_vault, which therefore has to be declared first.
    const platform::SystemPath m_target = m_vault / wql::WqmPointCloud::GetFileNameInVault(kUuid);
    OvmFiles m_project;
};

TEST_F(Vault, MovedCloudKeepsItsLayerEditsAndOpensThroughTheLink) {
    auto& cloud = AddFreshCloud();
    // Changed in memory only. The second cloud, opened through the home path after the move, must
    // also read 9, so the edit has to reach the file in the vault.
    cloud.ModifyPointCloud()->SetLayer(0, 9);
    ASSERT_TRUE(cloud.MoveToVault(kUuid));
    EXPECT_EQ(cloud.GetPocFilePath(), m_target.wstring());
    EXPECT_TRUE(wql::WqmPointCloud::IsLinkPoc(m_home.string()));
    ExpectUsable(cloud, 9);
    ExpectUsable(AddCloud(m_project, m_home), 9);

    // A cloud already in the vault can't be moved again under another UUID, and the refusal leaves
    // it able to reopen.
    EXPECT_FALSE(cloud.MoveToVault("1b5e6a52-7d0c-4b0e-9d57-3f1c2a9e8b11"));
    ASSERT_TRUE(cloud.ReOpenPocFile());
    ExpectUsable(cloud, 9);
}

TEST_F(Vault, RefusedMoveChangesNothing) {
    auto& cloud = AddFreshCloud();
    WriteFile(m_target, "taken");
    EXPECT_FALSE(cloud.MoveToVault(kUuid));
    {
        // If looking up the target fails with an I/O error, the move must be refused instead of
        // taking the target for free. The count proves that the lookup was really attempted.
        const FailingLooks failing(m_target.Name().string(), EIO);
        EXPECT_FALSE(cloud.MoveToVault(kUuid));
        EXPECT_GT(failing.Failed(), 0);
    }
    // A name that is no UUID could lead out of the vault folder, and an empty base means there is
    // no vault to move to.
    EXPECT_FALSE(cloud.MoveToVault("../escape"));
    wql::WqmGpOutOfCoreManager::SetOutOfCoreFileVaultBase("");
    EXPECT_FALSE(cloud.MoveToVault(kUuid));
    EXPECT_EQ(Contents(m_target), "taken");
    EXPECT_EQ(cloud.GetPocFilePath(), m_home.wstring());
    ExpectUsable(cloud, 4);
}

// The first operation is the rename; failing it as well stands for a vault on another file system.
TEST_F(Vault, EveryFailingFileOperationLeavesTheCloudUsableAndAllowsARetry) {
    // Static, so that the hook, a lambda without captures, can reach them.
    static int operation;
    static int failAt;
    static bool canRename;
    for (const bool sameFileSystem : {true, false}) {
        canRename = sameFileSystem;
        failAt = 0;
        // Each round fails one operation further on. If a move took three operations, rounds 1 to
        // 3 would each hit one and round 4 none, which ends the loop because operation stays below
        // failAt.
        do {
            SCOPED_TRACE(testing::Message() << "operation " << ++failAt << ", rename " << canRename);
            auto& cloud = AddFreshCloud();
            operation = 0;
            // Returning false makes the operation fail. Without rename, operation 1 fails in every
            // round in addition to the chosen one.
            platform::SetFileChangeHook([] { return ++operation != failAt && (canRename || operation > 1); });
            const bool moved = cloud.MoveToVault(kUuid);
            platform::SetFileChangeHook(nullptr);
            ExpectUsable(cloud, 4);
            if (!moved) {
                EXPECT_EQ(cloud.GetPocFilePath(), m_home.wstring());
                // A failed move must leave no partial file behind, as it would block the retry
                // below.
                EXPECT_THAT(platform::ListWhatCanBeSeen(m_vault), IsEmpty());
                EXPECT_TRUE(cloud.MoveToVault(kUuid));
            }
            ExpectUsable(AddCloud(m_project, m_home), 4);
        } while (operation >= failAt);
    }
}

/// The recorded room, in millimetres, with one point in fifty thrown far along x and layers by height.
TestCloud RoomWithStrays(const platform::SystemPath& xyz, float strayX) {
    TestCloud room{.leafCapacity = 256};
    std::ifstream in(xyz.string());
    for (float x, y, z; in >> x >> y >> z;) {
        room.positions.push_back({1000 * x, 1000 * y, 1000 * z});
        // Each layer is 0.2 m high: z = 1.3 gives floor(6.5) + 100 = 106. The offset keeps heights
        // below zero in range, and floor makes those bands equally high: z = -0.3 gives 98.
        room.layers.push_back(static_cast<std::uint8_t>(std::floor(5 * z) + 100));
    }
    // One in fifty stays under the one in forty that trimming may drop, so the trimmed box is
    // expected to exclude the strays.
    for (std::size_t i = 0; i < room.positions.size(); i += 50)
        room.positions[i][0] = strayX;
    return room;
}

TEST_F(Vault, RecordedRoomIsCountedTrimmedMovedAndReopenedThroughTheLink) {
    REQUIRE_TEST_DATA(xyz, "scans/room.xyz");
    constexpr float kStrayX = 1e6f;
    const TestCloud room = RoomWithStrays(xyz, kStrayX);
    ASSERT_EQ(room.positions.size(), 112'586u);
    std::vector<std::int64_t> expected(256);
    for (const std::uint8_t layer : room.layers)
        ++expected[layer];
    // Below the strays the room must still lie inside its trimmed box, all but 5 % of it at each end of each axis.
    std::array<std::vector<float>, 3> byAxis;
    for (const wql::Float3& position : room.positions) {
        for (std::size_t axis = 0; axis < 3; ++axis) {
            if (position[0] != kStrayX)
                byAxis[axis].push_back(position[axis]);
        }
    }
    std::array<float, 6> core{};
    for (std::size_t axis = 0; axis < 3; ++axis) {
        std::ranges::sort(byAxis[axis]);
        // After sorting, a twentieth of the points lies below this value and a twentieth above the
        // next one; the trimmed box must enclose the range between them.
        core[axis] = byAxis[axis][byAxis[axis].size() / 20];
        core[axis + 3] = byAxis[axis][byAxis[axis].size() * 19 / 20];
    }

    auto& cloud = AddCloud(m_project, room.Write(m_home));
    // Run on the cloud before the move, after a failed one, after a successful one and on a second
    // cloud opened through the link, so the same results must hold in all four states.
    const auto check = [&](const OvmPointCloudInternal& opened) {
        std::vector<std::int64_t> counts;
        ASSERT_TRUE(opened.GetLayerPointNum(counts));
        EXPECT_EQ(counts, expected);
        EXPECT_EQ(WorldBox(opened).at(3), kStrayX);
        const std::vector<double> trimmed = WorldBox(opened, true);
        ASSERT_EQ(trimmed.size(), 6u);
        EXPECT_LT(trimmed[3], kStrayX / 10);
        for (std::size_t axis = 0; axis < 3; ++axis)
            EXPECT_TRUE(trimmed[axis] <= core[axis] && core[axis + 3] <= trimmed[axis + 3]) << axis;
    };
    check(cloud);

    // Here no file operation succeeds at all, and the cloud must still pass the same checks.
    platform::SetFileChangeHook([] { return false; });
    EXPECT_FALSE(cloud.MoveToVault(kUuid));
    platform::SetFileChangeHook(nullptr);
    check(cloud);
    ASSERT_TRUE(cloud.MoveToVault(kUuid));
    EXPECT_TRUE(wql::WqmPointCloud::IsLinkPoc(m_home.string()));
    check(cloud);
    check(AddCloud(m_project, m_home));
}

} // namespace
