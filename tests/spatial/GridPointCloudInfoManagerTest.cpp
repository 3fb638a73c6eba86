#include "foundation/ScopeExit.h"
#include "ovbase/datafolder/OvuDataFolder.h"
#include "ovbase/draw/OvvAsyncDrawPointCloud.h"
#include "ovbase/draw/OvvDrawMethodManager.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmPointCloud.h"
#include "ovbase/model/OvmPointCloudInternal.h"
#include "ovbase/spatial/OvuGridPointCloudInfoManager.h"
#include "ovbase/spatial/OvuOpenPointCloudFile.h"
#include "platform/File.h"
#include "platform/Text.h"
#include "platform/Thread.h"
#include "support/ChildProcess.h"
#include "support/LogCapture.h"
#include "support/TestCloud.h"
#include "support/basic/BusyProcessor.h"
#include "support/basic/NoRoomForThreads.h"
#include "support/basic/Sandbox.h"
#include "wql/WqmPointCloud.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <string_view>
#include <thread>

namespace ovbase {
namespace {

using Grid = OvuGridPointCloudInfoManager;

TEST(GridPointCloudInfoManager, CellsAndNames) {
    EXPECT_EQ(Grid::CellIndex(-0.5 * 10.0, 10.0), -1);
    EXPECT_EQ(Grid::CellIndex(3 * 10.0, 10.0), 3);
    EXPECT_EQ(Grid::CellIndex((3 - 1e-11) * 10.0, 10.0), 3);
    EXPECT_EQ(Grid::GetGridPocLevelMaxNum(), 6);

    const struct {
        const char* name;
        bool layers;
        bool tile;
    } names[] = {
        {"grid_POINT_cloud_1_-2_7.POC", false, true},
        {"Grid_point_cloud_12_0_0.poc", false, false},
        {"Grid_point_cloud_0_1_2.poc_layer", false, false},
        {"Grid_point_cloud_0_1_2.poc_layer", true, true},
        {"Grid_point_cloud_0_1.poc", false, false},
        {"Grid_point_cloud_0_a_2.poc", false, false},
        {"Grid_point_cloud", false, false},
    };
    for (const auto& c : names)
        EXPECT_EQ(Grid::IsGridPointCloudFileName(c.name, c.layers), c.tile) << c.name;
}

TEST(GridPointCloudInfoManager, WidthsFromTheIniFileStopAtAGap) {
    const platform::SystemPath folder = testing_support::Scratch("grid");
    testing_support::WriteFile(folder / "GridPocInfo.ini", "[GridPocInfo]\nGridWidth0=100\nGridWidth2=400\n");
    std::vector<double> widths;
    ASSERT_TRUE(Grid::GetGridWidthFromGridPocIniFile(folder.string(), widths));
    EXPECT_EQ(widths, std::vector<double>{100.0});
    EXPECT_FALSE(Grid::GetGridWidthFromGridPocIniFile((folder / "none").string(), widths));
    EXPECT_FALSE(Grid::GetGridWidthFromGridPocIniFile("", widths));

    // A width that cannot size a cell fails the file and appends nothing.
    for (const char* bad : {"0", "-100"}) {
        SCOPED_TRACE(bad);
        testing_support::WriteFile(folder / "GridPocInfo.ini",
                                   std::string("[GridPocInfo]\nGridWidth0=100\nGridWidth1=") + bad + "\n");
        std::vector<double> appended{50.0};
        EXPECT_FALSE(Grid::GetGridWidthFromGridPocIniFile(folder.string(), appended));
        EXPECT_EQ(appended, std::vector<double>{50.0});
    }
}

class GridTiles : public testing::Test {
protected:
    void SetUp() override {
        const int index = files.CreateGridPocInfoManager();
        ASSERT_GE(index, 0);
        grid = files.GetGridPocInfoManagerArray()[static_cast<std::size_t>(index)];
        grid->SetGridPocFolder(folder.wstring());
        grid->SetGridPocWidth({100.0, 400.0});
    }

    void WriteTile(int level, int x, int y) {
        testing_support::TestCloud cloud;
        cloud.positions = testing_support::Lattice(2, 1.0f);
        cloud.Write(grid->CreateGridPocFileNameWithPath(level, x, y));
    }

    const platform::SystemPath folder = testing_support::Scratch("tiles");
    OvmFiles files;
    Grid* grid = nullptr;
};

TEST_F(GridTiles, TilesAreMadeWhereTheirCellIsAndOpenedOneAtATime) {
    EXPECT_EQ(platform::SystemPath(grid->CreateGridPocFileNameWithPath(1, -3, 14)).string(),
              (folder / ("Grid_point_cloud_1_-3_14" + platform::ToUtf8(OvuDataFolder::GetPocExtensionW()))).string());
    WriteTile(0, 2, -1);
    WriteTile(1, 0, 0);
    OvmPointCloud* coarse = grid->CreateGridPointCloud(1, 0, 0, 400.0, -1);
    OvmPointCloud* fine = grid->CreateGridPointCloud(0, 2, -1, 100.0, -1);
    ASSERT_TRUE(coarse && fine);
    EXPECT_EQ(grid->CreateGridPointCloud(0, 2, -1, 100.0, -1), fine);
    EXPECT_EQ(grid->CreateGridPointCloud(2, 0, 0, 100.0, -1), nullptr);
    EXPECT_DOUBLE_EQ(fine->GetMatrix().Data()[12], 200.0);
    EXPECT_DOUBLE_EQ(fine->GetMatrix().Data()[13], -100.0);
    EXPECT_EQ(grid->GetGridPointCloud(2, -1, 0, false), fine);
    EXPECT_FALSE(fine->IsOpened());

    // The finer level first.
    EXPECT_TRUE(grid->OpenGridPoc(nullptr));
    EXPECT_TRUE(fine->IsOpened());
    EXPECT_FALSE(coarse->IsOpened());
    EXPECT_TRUE(grid->OpenGridPoc(nullptr));
    EXPECT_TRUE(coarse->IsOpened());
    EXPECT_FALSE(grid->OpenGridPoc(nullptr));

    // A cell without a file loses its tile.
    grid->CreateGridPointCloud(0, 9, 9, 100.0, -1);
    EXPECT_TRUE(grid->OpenGridPoc(nullptr));
    EXPECT_EQ(grid->GetGridPointCloudMaps()[0].size(), 1u);
}

TEST_F(GridTiles, LayerCountsAreSummedOverTheShownOpenTiles) {
    // Three tiles with points on these layers; the last is hidden.
    const std::vector<std::vector<std::uint8_t>> layers = {{1, 1, 2}, {2, 5}, {7}};
    std::vector<OvmPointCloud*> tiles;
    for (int x = 0; x < 3; ++x) {
        testing_support::TestCloud cloud;
        for (std::size_t i = 0; i < layers[x].size(); ++i)
            cloud.positions.push_back({float(i), 0, 0});
        cloud.layers = layers[x];
        cloud.Write(grid->CreateGridPocFileNameWithPath(0, x, 0));
        tiles.push_back(grid->CreateGridPointCloud(0, x, 0, 100.0, -1));
        ASSERT_TRUE(tiles.back()->ReOpenPocFile());
    }
    tiles[2]->SetShow(false);
    const auto expected = [&](int upTo) {
        std::vector<std::int64_t> sums(256, 0);
        for (int x = 0; x < upTo; ++x)
            for (const std::uint8_t layer : layers[x])
                ++sums[layer];
        return sums;
    };
    std::vector<std::int64_t> counts;
    ASSERT_TRUE(grid->CalcLayerPointNum(true, counts));
    EXPECT_EQ(counts, expected(2));
    ASSERT_TRUE(grid->CalcLayerPointNum(false, counts));
    EXPECT_EQ(counts, expected(3));
    std::vector<long long> projectCounts;
    ASSERT_TRUE(files.CalcPointCloudLayerVisiblePointNum(projectCounts,
                                                         OvmFiles::kCountGridTiles | OvmFiles::kCountVisibleOnly));
    EXPECT_EQ(std::vector<std::int64_t>(projectCounts.begin(), projectCounts.end()), expected(2));

    // A tile that is not open has no counts: it is passed over when only shown tiles count, and fails the sum
    // otherwise, which keeps what the tiles before it gave.
    grid->CreateGridPointCloud(0, 3, 0, 100.0, -1);
    ASSERT_TRUE(grid->CalcLayerPointNum(true, counts));
    EXPECT_EQ(counts, expected(2));
    EXPECT_FALSE(grid->CalcLayerPointNum(false, counts));
    EXPECT_EQ(counts, expected(3));

    grid->SetShow(false);
    ASSERT_TRUE(grid->CalcLayerPointNum(true, counts));
    EXPECT_EQ(counts, expected(0));
}

TEST_F(GridTiles, WideCellsMustLieInTheValidAreaNarrowOnesNeedOnlyTouchIt) {
    // The width that divides the two rules is a setting, read once per process: each run is a new process.
    const auto check = [&] {
        double tolerance = 500000;
        if (std::getenv("OVBASE_TEST_TOLERANCE")) {
            tolerance = 1000;
            OrvaneBaseEnv::SetCompanyName(L"Maker");
            OrvaneBaseEnv::SetApplicationName(L"Viewer");
            OrvaneBaseEnv::SetApplicationConfigFileName(L"Viewer.ini");
            ASSERT_TRUE(
                OrvaneBaseEnv::WriteUserConfig(L"GridPocInfo", L"RestrictGridPocTolerance", tolerance, nullptr));
        }
        EXPECT_EQ(Grid::GetRestrictGridPocTolerance(), tolerance);
        // A square area from 0 to 4 tolerances; each cell is given by its lower left corner, at y = 1 tolerance.
        const double t = tolerance;
        const std::vector<Grid::Polygon> area = {{{0, 0}, {4 * t, 0}, {4 * t, 4 * t}, {0, 4 * t}}};
        struct Case {
            double minX, width;
            bool excluded;
        };
        int x = 0;
        for (const Case& c :
             {Case{t, t, false}, Case{3.5 * t, t, true}, Case{3.5 * t, 0.999 * t, false}, Case{5 * t, t / 2, true}}) {
            SCOPED_TRACE(testing::Message() << c.minX / t << " " << c.width / t);
            EXPECT_EQ(grid->IsRestrictGridPoc(0, x, 0, c.minX, t, c.width, area), c.excluded);
            EXPECT_EQ(grid->IsRestrictGridPoc(0, x++, 0, c.minX, t, c.width, {}), c.excluded) << "kept per cell";
        }
    };
    testing_support::RunInChildProcess(check);
    setenv("OVBASE_TEST_TOLERANCE", "1", 1);
    testing_support::RunInChildProcess(check);
    unsetenv("OVBASE_TEST_TOLERANCE");
}

TEST_F(GridTiles, TilesOutOfRangeAreMarkedAndRemoved) {
    OvmPointCloud* near = grid->CreateGridPointCloud(0, 2, 2, 100.0, -1);
    OvmPointCloud* far = grid->CreateGridPointCloud(0, 3, 0, 100.0, -1);
    grid->RemoveOutOfRangeGridInfo(0, 2, {{0, 0}});
    EXPECT_FALSE(near->IsToBeRemoved());
    EXPECT_TRUE(far->IsToBeRemoved());
    EXPECT_EQ(grid->GetGridPointCloud(3, 0, 0, true), nullptr);
    // A cell asked for again takes its marked tile back; it never holds two.
    EXPECT_EQ(grid->CreateGridPointCloud(0, 3, 0, 100.0, -1), far);
    EXPECT_FALSE(far->IsToBeRemoved());
    far->SetToBeRemoved(true);
    grid->RemoveGridPointCloudIfToBeRemoved();
    EXPECT_EQ(grid->GetGridPointCloudMaps()[0].size(), 1u);
    // A marked tile goes only when a manager that is not drawing lets it.
    grid->RemoveOutOfRangeGridInfo(0, 0, {});
    EXPECT_FALSE(grid->OpenGridPoc(nullptr));
    EXPECT_EQ(grid->GetGridPointCloudMaps()[0].size(), 1u);
    OvvDrawMethodManager manager;
    EXPECT_FALSE(grid->OpenGridPoc(&manager));
    EXPECT_TRUE(grid->GetGridPointCloudMaps()[0].empty());

    OvuGridPointCloudInfoManager* copy = grid->Duplicate(nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetGridPocWidth(), grid->GetGridPocWidth());
    EXPECT_TRUE(copy->GetGridPointCloudMaps().empty());
}

// The opener reads a tile's file between two steps under the lock; the tile may go meanwhile, and a new one may take
// its memory. The file goes to the tile of its place and name alone.
TEST_F(GridTiles, ATileFileReadWithoutTheLockGoesOnlyToTheTileOfItsPlace) {
    WriteTile(0, 0, 0);
    WriteTile(0, 1, 0);
    OvmPointCloud* first = grid->CreateGridPointCloud(0, 0, 0, 100.0, -1);
    std::optional<Grid::TileToOpen> found = grid->FindTileToOpen(nullptr);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->cell, Grid::Cell(0, 0));
    grid->RemoveGridPointCloud(first, false, -1);
    OvmPointCloud* other = grid->CreateGridPointCloud(0, 1, 0, 100.0, -1);
    EXPECT_FALSE(grid->AdoptOpenedTile(*found, OvmPointCloudInternal::OpenPocFileApart(found->path)));
    EXPECT_FALSE(other->IsOpened());

    found = grid->FindTileToOpen(nullptr);
    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE(grid->AdoptOpenedTile(*found, OvmPointCloudInternal::OpenPocFileApart(found->path)));
    EXPECT_TRUE(other->IsOpened());
    EXPECT_EQ(other->GetPointNum(), 8u);
    EXPECT_FALSE(grid->FindTileToOpen(nullptr).has_value());
}

TEST_F(GridTiles, ATileKeptForItsDepthMapDoesNotHoldUpThoseBehindIt) {
    OvmPointCloud* depthOnly = grid->CreateGridPointCloud(0, 0, 0, 100.0, -1);
    auto* internal = dynamic_cast<OvmPointCloudInternal*>(depthOnly);
    ASSERT_NE(internal, nullptr);
    testing_support::WriteFile(internal->GetCorrespondingDpmFilePath(), std::string(16, '\0'));
    WriteTile(0, 1, 0);
    OvmPointCloud* behind = grid->CreateGridPointCloud(0, 1, 0, 100.0, -1);
    EXPECT_TRUE(grid->OpenGridPoc(nullptr));
    EXPECT_FALSE(depthOnly->IsOpened());
    EXPECT_EQ(depthOnly->GetPointCloudType(), OvmPointCloud::kPanoramicScan);
    EXPECT_TRUE(grid->OpenGridPoc(nullptr));
    EXPECT_TRUE(behind->IsOpened());
    EXPECT_FALSE(grid->OpenGridPoc(nullptr));
    EXPECT_EQ(grid->GetGridPointCloudMaps()[0].size(), 2u);
}

} // namespace

/// Reaches the opener's start and end, which only the drawing core calls.
class OpenPointCloudFileTest : public testing::Test {
protected:
    ~OpenPointCloudFileTest() override { End(); }

    static void Start(OvvDrawMethodManager* manager) {
        OvuOpenPointCloudFile::GetInstance().StartOpenGridPocFileThread(manager);
    }
    static void End() { OvuOpenPointCloudFile::GetInstance().EndOpenGridPocFileThread(); }
};

namespace {

/// A project with `grids` grids (one by default), each with tiles at (i, 0) of level 0 that have files.
struct TiledProject {
    TiledProject(const char* name, int tiles, int grids = 1) {
        for (int g = 0; g < grids; ++g) {
            Grid* made = files.GetGridPocInfoManagerArray()[static_cast<std::size_t>(files.CreateGridPocInfoManager())];
            made->SetGridPocFolder(testing_support::Scratch(std::string(name) + std::to_string(g)).wstring());
            made->SetGridPocWidth({100.0});
            for (int i = 0; i < tiles; ++i) {
                testing_support::TestCloud cloud{.positions = testing_support::Lattice(2, 1.0f)};
                cloud.Write(made->CreateGridPocFileNameWithPath(0, i, 0));
                const OvvAsyncDrawPointCloud::StopDrawing stop; // before the project-data lock, as every caller
                const OvmFiles::CriticalSectionForFiles lock;
                made->CreateGridPointCloud(0, i, 0, 100.0, -1);
            }
        }
        grid = files.GetGridPocInfoManagerArray().front();
    }

    /// Over all grids.
    int Opened() const {
        const OvmFiles::CriticalSectionForFiles lock;
        int count = 0;
        for (const Grid* each : files.GetGridPocInfoManagerArray()) {
            for (const auto& [cell, tile] : each->GetGridPointCloudMaps().at(0))
                count += tile->IsOpened();
        }
        return count;
    }

    OvmFiles files;
    Grid* grid = nullptr; ///< The first.
};

TEST_F(OpenPointCloudFileTest, TheWorkerOpensTilesOfTheDrawnProjectsInTurnAndIsJoined) {
    TiledProject first("first", 3), second("second", 3);
    testing_support::LogCapture log;
    End();
    EXPECT_FALSE(log.Contains("OpenGridPocFileThread end."));
    OvvDrawMethodManager manager;
    Start(&manager);
    Start(&manager);
    EXPECT_TRUE(OvuOpenPointCloudFile::GetInstance().IsRunning());
    ASSERT_TRUE(testing_support::WaitUntil([&] { return first.Opened() + second.Opened() == 6; }));
    End();
    EXPECT_FALSE(OvuOpenPointCloudFile::GetInstance().IsRunning());
    const auto messages = log.Messages();
    EXPECT_EQ(std::ranges::count_if(messages, [](const std::string& m) { return m.find("start.") != m.npos; }), 1);
    EXPECT_TRUE(log.Contains("OpenGridPocFileThread end."));
}

/// The scheduling of this process's thread of that name; policy -1 when there is none.
testing_support::Scheduling SchedulingOfThread(std::string_view name) {
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        // The kernel's files tell no size, so they are read as a stream.
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        if (comm == name)
            return testing_support::SchedulingOf(std::stoi(task.path().filename().string()));
    }
    return {};
}

// The lowest priority of the normal policy: below drawing, yet never starved.
TEST_F(OpenPointCloudFileTest, AWorkerThatCannotStartIsLoggedAndNotThrownIntoTheHost) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (!testing_support::LeaveNoRoomForAThread())
                std::_Exit(0); // nothing to show under a sanitizer
            const testing_support::LogCapture log;
            Start(nullptr);
            std::_Exit(OvuOpenPointCloudFile::GetInstance().IsRunning() || log.Messages().size() != 1 ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(OpenPointCloudFileTest, TheWorkerRunsAtTheLowestOrdinaryPriority) {
    OvvDrawMethodManager manager;
    Start(&manager);
    testing_support::Scheduling worker;
    EXPECT_TRUE(testing_support::WaitUntil(
        [&] {
            worker = SchedulingOfThread("ovbase-tiles");
            return worker.policy == SCHED_OTHER && worker.nice == 19;
        },
        std::chrono::seconds(10)))
        << "policy " << worker.policy << ", nice " << worker.nice;
    End();
}

// With the processor taken by threads of normal priority, tiles still open at close to their pace of one a pass, and
// stopping the worker does not hold up the thread that stops it. Forty grids make a pass long enough to be cut short
// by the spinners (fewer in the sanitizers' slower builds); a worker that only gets what they leave takes seconds for
// either.
TEST_F(OpenPointCloudFileTest, TilesOpenAndTheWorkerStopsInTimeOnABusyProcessor) {
    using Clock = std::chrono::steady_clock;
    using std::chrono::milliseconds;
    constexpr int kGrids = 40 / testing_support::kSanitizedSlowdown;
    TiledProject project("busy", 3, kGrids);
    OvvDrawMethodManager manager;
    const testing_support::BusyProcessor busy;
    const auto start = Clock::now();
    Start(&manager);
    ASSERT_TRUE(testing_support::WaitUntil([&] { return project.Opened() == 3 * kGrids; }));
    const auto opening = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
    // Stopped in a pause, where it waits to be woken.
    std::this_thread::sleep_for(milliseconds(150));
    const auto stopStart = Clock::now();
    End();
    const auto stopping = std::chrono::duration_cast<milliseconds>(Clock::now() - stopStart);
    // Three passes 100 ms apart take 0.2 s on an idle processor and up to 0.75 s on this one, and some 2 s while the
    // other tests load the machine too; a worker that only runs when nothing else wants the processor would not get
    // there while the spinners spin.
    EXPECT_LT(opening, milliseconds(4000 * testing_support::kSanitizedSlowdown)) << opening.count() << " ms";
    EXPECT_LT(stopping, milliseconds(700 * testing_support::kSanitizedSlowdown)) << stopping.count() << " ms";
}

/// Counts the looks at the tile files of the grids named `waits`, each of which takes a millisecond, as on a busy
/// disk: a pass over many grids then always outlasts the time between two frames.
std::atomic<int> g_tileLooks{0};
int CountSlowTileLook(const char* path) {
    const std::string_view looked(path);
    if (looked.find("waits") != looked.npos && looked.find("Grid_point_cloud") != looked.npos) {
        ++g_tileLooks;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 0;
}

/// What the frames of an operated view met while the opener opened the tiles: the longest wait for the project-data
/// lock, and the most tile steps that went on during one wait.
struct FrameWaits {
    std::chrono::microseconds longest{0};
    double mostSteps = 0;
    int frames = 0;
    int over16ms = 0;
    int over50ms = 0;
};

/// Frames every 16 ms until `tiles` tiles are open: each takes the project-data lock first, as the draw cycle does,
/// and draws for 2 ms.
template <class Project>
FrameWaits WaitsOfFrames(const Project& project, int tiles) {
    using Clock = std::chrono::steady_clock;
    FrameWaits waits;
    int mostLooks = 0;
    int opened = 0;
    for (const auto deadline = Clock::now() + std::chrono::seconds(60); opened < tiles && Clock::now() < deadline;) {
        const auto asked = Clock::now();
        const int looksBefore = g_tileLooks;
        {
            const OvmFiles::CriticalSectionForFiles frame;
            const auto waited = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - asked);
            waits.longest = std::max(waits.longest, waited);
            ++waits.frames;
            waits.over16ms += waited > std::chrono::milliseconds(16);
            waits.over50ms += waited > std::chrono::milliseconds(50);
            mostLooks = std::max(mostLooks, g_tileLooks - looksBefore);
            opened = project.Opened();
            for (const auto drawn = Clock::now() + std::chrono::milliseconds(2); Clock::now() < drawn;) {
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(14));
    }
    EXPECT_EQ(opened, tiles) << "the tiles did not open in time";
    // Every tile's step looks at its file as often as the others'.
    waits.mostSteps = g_tileLooks > 0 ? static_cast<double>(mostLooks) * tiles / g_tileLooks : 0;
    return waits;
}

// An operated view's frames come every 16 ms while 40 grids open their tiles on a processor that threads of normal
// priority keep busy. The opener holds the project-data lock for one tile's step at a time, so a frame waits at most
// for the step under way and perhaps one more; holding it for a pass over all grids made frames wait for tens of
// steps. Counted in steps, the waits do not depend on how busy the machine is.
TEST_F(OpenPointCloudFileTest, AFrameWaitsForTheOpenerNoLongerThanOneTilesStep) {
    constexpr int kGrids = 40 / testing_support::kSanitizedSlowdown;
    constexpr int kTiles = 4;
    TiledProject project("waits", kTiles, kGrids);
    OvvDrawMethodManager manager;
    g_tileLooks = 0;
    platform::SetFileLookHook(CountSlowTileLook);
    const ScopeExit unhook([] { platform::SetFileLookHook(nullptr); });
    FrameWaits waits;
    {
        const testing_support::BusyProcessor busy;
        Start(&manager);
        waits = WaitsOfFrames(project, kGrids * kTiles);
        End();
    }
    std::printf("longest wait of a frame: %.1f ms, %.1f tile steps; of %d frames %d waited over 16 ms, %d over 50 ms\n",
                waits.longest.count() / 1000.0, waits.mostSteps, waits.frames, waits.over16ms, waits.over50ms);
    EXPECT_LE(waits.mostSteps, 2.0) << "a frame waited " << waits.longest.count() << " us";
}

TEST_F(OpenPointCloudFileTest, ProjectsTakeTurns) {
    TiledProject first("first", 4), second("second", 4);
    OvvDrawMethodManager manager;
    Start(&manager);
    // Whenever one project has two tiles more than the other, it opened two in a row.
    int largestLead = 0;
    ASSERT_TRUE(testing_support::WaitUntil([&] {
        largestLead = std::max(largestLead, std::abs(first.Opened() - second.Opened()));
        return first.Opened() + second.Opened() == 8;
    }));
    End();
    EXPECT_LE(largestLead, 1);
}

TEST_F(OpenPointCloudFileTest, RunsBesideADrawWorkerThatChangesTheTiles) {
    TiledProject project("tiles", 8);
    OvvDrawMethodManager manager;
    Start(&manager);
    // As the point-cloud pass of a worker does: under the drawing lock and a Skip guard, without the project lock.
    std::thread worker([&] {
        const OvmFiles::DrawWorkerScope scope;
        for (int round = 0; round < 200; ++round) {
            const OvvDrawMethodManager::CriticalSectionForDrawPointCloud drawing(true);
            const OvvAsyncDrawPointCloud::StopDrawing::Skip skip;
            OvmPointCloud* tile = project.grid->CreateGridPointCloud(0, 100 + round % 5, 1, 100.0, 0);
            tile->SetToBeRemoved(round % 2 == 0);
            project.grid->RemoveOutOfRangeGridInfo(0, 3, {{round % 10, 0}});
        }
    });
    worker.join();
    // By now every first tile may have been marked and dropped; a cell asked for again is opened once more.
    OvmPointCloud* again = nullptr;
    {
        const OvvAsyncDrawPointCloud::StopDrawing stop; // before the project-data lock, as every caller
        const OvmFiles::CriticalSectionForFiles lock;
        again = project.grid->CreateGridPointCloud(0, 0, 0, 100.0, -1);
    }
    ASSERT_TRUE(testing_support::WaitUntil([&] {
        const OvmFiles::CriticalSectionForFiles lock;
        return project.grid->GetGridPointCloud(0, 0, 0, true) == again && again->IsOpened();
    }));
    End();
}

} // namespace
} // namespace ovbase
