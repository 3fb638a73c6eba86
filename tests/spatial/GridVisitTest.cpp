#include "ovbase/draw/OvvDrawMethodManager.h"
#include "ovbase/foundation/OvbBox.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmPointCloud.h"
#include "ovbase/model/OvmPointCloudInternal.h"
#include "ovbase/spatial/OvuGridPointCloudInfoManager.h"
#include "ovbase/spatial/OvuVisitPoints.h"
#include "platform/File.h"
#include "support/LogCapture.h"
#include "support/TestCloud.h"
#include "support/TestView.h"
#include "support/basic/Sandbox.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <algorithm>
#include <set>
#include <tuple>

namespace ovbase {
namespace {

using namespace testing_support;
using Grid = OvuGridPointCloudInfoManager;
using Point = std::tuple<float, float, float>;

/// A grid of 1 km tiles in a scratch folder of that name, held by the project.
Grid* AddKilometreGrid(OvmFiles& project, const char* folder) {
    Grid* grid = project.GetGridPocInfoManagerArray()[static_cast<std::size_t>(project.CreateGridPocInfoManager())];
    grid->SetGridPocFolder(Scratch(folder).wstring());
    grid->SetGridPocWidth({1000.0});
    return grid;
}

/// The tiles that drawing asks the host for; `downloading` is one the host says it is fetching already.
struct RequestListener : OvvDrawMethodManager::GridPocRequestListener {
    void NotifyGridPointCloudRequest(const std::wstring& name) override { requests.insert(name); }
    bool IsNowDownloadingGridPointCloud(const std::wstring& name) override { return name == downloading; }
    std::set<std::wstring> requests;
    std::wstring downloading;
};

/// Keeps every point it is given, in project coordinates, and answers every cell with `answer`.
struct Keeper : OvuVisitPoints {
    GridCellAnswer CheckGridPointCloudRect(int level, double minX, double minY, double maxX, double maxY) override {
        return answer ? *answer : OvuVisitPoints::CheckGridPointCloudRect(level, minX, minY, maxX, maxY);
    }
    int CheckNodeBox(const OvmPointCloud*, const float[2][3]) override { return kTestEachPoint; }
    int CheckPointPosition(const OvmPointCloud*, const float[3]) override { return kTake; }
    void VisitPoint(const OvmPointCloud* cloud, const float p[3], const float*, const unsigned char*,
                    const unsigned char*, const std::uint16_t*) override {
        const OvbCoord3 world = OvbCoord3(p) * cloud->GetTotalMatrix();
        points.insert({float(world.x()), float(world.y()), float(world.z())});
    }

    std::optional<GridCellAnswer> answer;
    std::set<Point> points;
};

/// Widths 100 and 400; coarse tiles (-1, 0) and (0, 0), fine tiles (-4, 0), (-3, 1) under the first and (1, 2) under
/// the second. Each tile holds 8 points of its own cell, 10 mm from its corner.
class GridVisit : public testing::Test {
protected:
    GridVisit() {
        grid = project.GetGridPocInfoManagerArray()[static_cast<std::size_t>(project.CreateGridPocInfoManager())];
        grid->SetGridPocFolder(Scratch("tiles").wstring());
        grid->SetGridPocWidth({100.0, 400.0});
        for (const auto& [level, x, y] : kTiles) {
            TestCloud tile{.positions = Lattice(2, 10.0f)};
            for (auto& p : tile.positions)
                p[2] += static_cast<float>(level);
            tile.Write(grid->CreateGridPocFileNameWithPath(level, x, y));
            const double w = grid->GetGridPocWidth(level);
            for (const auto& p : tile.positions)
                expected[level].insert({float(x * w + p[0]), float(y * w + p[1]), p[2]});
        }
        WriteFile(Scratch("tiles") / "Grid_point_cloud_1_5_5.xyz", "not a tile");
    }

    std::size_t TilesInMemory() const {
        std::size_t count = 0;
        for (const auto& tiles : grid->GetGridPointCloudMaps())
            count += tiles.size();
        return count;
    }

    static constexpr std::tuple<int, int, int> kTiles[] = {{1, -1, 0}, {1, 0, 0}, {0, -4, 0}, {0, -3, 1}, {0, 1, 2}};
    OvmFiles project;
    Grid* grid = nullptr;
    std::set<Point> expected[2];
};

TEST_F(GridVisit, EveryLevelOrTheFinestTilesAreVisitedAndNoTemporaryTileIsLeft) {
    Keeper all;
    ASSERT_TRUE(project.AcceptWithDynamicLoadGridPointCloud(&all));
    std::set<Point> both = expected[0];
    both.insert(expected[1].begin(), expected[1].end());
    EXPECT_EQ(all.points, both);
    EXPECT_EQ(TilesInMemory(), 0u);

    Keeper finest;
    finest.answer = GridCellAnswer{GridVisitCheckResult::kInside, GridVisitAccessRequest::kFinerElseTile};
    ASSERT_TRUE(project.AcceptWithDynamicLoadGridPointCloud(&finest));
    EXPECT_EQ(finest.points, expected[0]);
    EXPECT_EQ(TilesInMemory(), 0u);

    Keeper none;
    none.answer = GridCellAnswer{GridVisitCheckResult::kOutside, GridVisitAccessRequest::kTileOnly};
    ASSERT_TRUE(project.AcceptWithDynamicLoadGridPointCloud(&none));
    EXPECT_TRUE(none.points.empty());

    // A tile that was there before the visit stays.
    OvmPointCloud* kept = grid->CreateGridPointCloud(1, 0, 0, 400.0, -1);
    Keeper again;
    ASSERT_TRUE(project.AcceptWithDynamicLoadGridPointCloud(&again));
    EXPECT_EQ(grid->GetGridPointCloud(0, 0, 1, false), kept);
    EXPECT_EQ(TilesInMemory(), 1u);
}

TEST_F(GridVisit, WidthsTooFarApartLeaveTheFinerLevelUnvisited) {
    // A coarse cell would stand for 10^14 finer ones; only the coarse tiles are read.
    grid->SetGridPocWidth({100.0, 1e9});
    EXPECT_FALSE(grid->IsExistLowerLevelGrid({1, -1, 0}));
    Keeper all;
    ASSERT_TRUE(project.AcceptWithDynamicLoadGridPointCloud(&all));
    // Each tile's points stand as high above its cell as its level.
    ASSERT_FALSE(all.points.empty());
    EXPECT_TRUE(std::ranges::all_of(all.points, [](const Point& p) { return std::get<2>(p) >= 1; }));
    EXPECT_EQ(TilesInMemory(), 0u);
}

TEST_F(GridVisit, SummariesOfTheFilesAndTheTilesInMemory) {
    std::vector<std::vector<Grid::Cell>> cells;
    grid->SearchCurrentAllGridPocFileInfo(cells);
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(std::set<Grid::Cell>(cells[0].begin(), cells[0].end()), (std::set<Grid::Cell>{{-4, 0}, {-3, 1}, {1, 2}}));
    EXPECT_EQ(cells[1].size(), 2u);

    Grid::CellIndex3 found;
    EXPECT_EQ(grid->GetLeafLevelGridIndex({0, -2, 3}, found), grid->CreateGridPocFileNameWithPath(1, -1, 0));
    EXPECT_EQ(found, Grid::CellIndex3(1, -1, 0));
    EXPECT_EQ(grid->GetLeafLevelGridIndex({0, 1, 2}, found), grid->CreateGridPocFileNameWithPath(0, 1, 2));
    EXPECT_TRUE(grid->GetLeafLevelGridIndex({0, 9, 9}, found).empty());
    EXPECT_TRUE(grid->IsExistLowerLevelGrid({1, -1, 0}));
    EXPECT_FALSE(grid->IsExistLowerLevelGrid({1, 1, 0}));
    EXPECT_FALSE(grid->IsExistLowerLevelGrid({0, 1, 2}));

    // The box of the finest level's outermost tiles, each opened for the purpose and dropped again.
    OvbBox box;
    ASSERT_TRUE(grid->CalcRoughMMBox(box, false));
    EXPECT_TRUE(box.IsEqualBox(OvbBox({-400, 0, 0}, {110, 210, 10}), 1e-3))
        << box.GetMin().x() << " " << box.GetMin().y() << " " << box.GetMax().x() << " " << box.GetMax().y();
    EXPECT_EQ(TilesInMemory(), 0u);
    EXPECT_FALSE(grid->CalcRoughMMBoxForDraw(box, false));

    OvmPointCloud* fine = grid->CreateGridPointCloud(0, 1, 2, 100.0, -1);
    OvmPointCloud* coarse = grid->CreateGridPointCloud(1, 0, 0, 400.0, -1);
    fine->ReOpenPocFile();
    EXPECT_FALSE(grid->CalcRoughMMBoxForDraw(box, false)) << "the coarsest level with tiles has none open";
    coarse->ReOpenPocFile();
    ASSERT_TRUE(grid->CalcRoughMMBoxForDraw(box, false));
    EXPECT_TRUE(box.IsEqualBox(OvbBox({0, 0, 1}, {10, 10, 11}), 1e-3));
    EXPECT_EQ(grid->CalcAllPointNum(true), 16u);
    EXPECT_EQ(grid->CalcAllPointCloudNum(true), 2u);
    EXPECT_EQ(project.CalcAllPointNum(OvmFiles::kCountGridTiles | OvmFiles::kCountVisibleOnly), 16u);
    grid->SetShow(false);
    EXPECT_EQ(grid->CalcAllPointNum(true), 0u);
    EXPECT_EQ(grid->CalcAllPointNum(false), 16u);
    std::vector<std::int64_t> layers;
    EXPECT_TRUE(grid->CalcLayerPointNum(true, layers));
    EXPECT_EQ(layers.size(), 256u);
}

TEST(GridTilesInAFrame, TheTilesAroundTheCameraAreMadeAndFarOnesMarked) {
    TestView view;
    OvmFiles project;
    Grid* grid = AddKilometreGrid(project, "frame-tiles");
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{-2, 1}, std::pair{3, 0}}) {
        TestCloud tile{.positions = Lattice(2, 10.0f)};
        tile.Write(grid->CreateGridPocFileNameWithPath(0, x, y));
    }
    OvmPointCloud* far = nullptr;
    {
        const OvmFiles::CriticalSectionForFiles lock;
        far = grid->CreateGridPointCloud(0, 40, 40, 1000.0, -1);
    }
    view->SetShowBackgroundPointCloud(true);
    view.Camera().eye = {500, 500, 10000};
    view.Camera().target = {500, 500, 0};
    view.Paint();
    const auto& tiles = grid->GetGridPointCloudMaps().at(0);
    EXPECT_TRUE(tiles.contains({0, 0}));
    EXPECT_TRUE(tiles.contains({-2, 1}));
    EXPECT_FALSE(tiles.contains({3, 0})) << "beyond the prefetch range";
    EXPECT_TRUE(far->IsToBeRemoved());

    // Restricted to the first cell, the view asks for no tile elsewhere.
    {
        const OvmFiles::CriticalSectionForFiles lock;
        grid->RemoveGridPointCloud(grid->GetGridPointCloud(-2, 1, 0, false), false, -1);
    }
    view->SetValidAreaForRestrictDraw({{{100, 100}, {900, 100}, {900, 900}, {100, 900}}});
    view->SetRestrictDrawAreaMode(true);
    view.Paint();
    EXPECT_TRUE(grid->GetGridPointCloudMaps().at(0).contains({0, 0}));
    EXPECT_FALSE(grid->GetGridPointCloudMaps().at(0).contains({-2, 1}));
}

TEST(GridTilesInAFrame, TheCameraCellIsInModelUnitsAtAnyDrawScale) {
    TestView view;
    OvmFiles project;
    Grid* grid = AddKilometreGrid(project, "scaled-tiles");
    for (const int x : {0, 5})
        TestCloud{.positions = Lattice(2, 10.0f)}.Write(grid->CreateGridPocFileNameWithPath(0, x, 0));
    view->SetShowBackgroundPointCloud(true);
    view->SetDrawScale(0.001);
    view.Camera().eye = {5500, 500, 10000};
    view.Camera().target = {5500, 500, 0};
    view.Paint();
    const auto& tiles = grid->GetGridPointCloudMaps().at(0);
    EXPECT_TRUE(tiles.contains({5, 0}));
    EXPECT_FALSE(tiles.contains({0, 0})) << "five cells away";
}

TEST(GridTilesInAFrame, TheTilesAreDrawnWhileTheScansAreHidden) {
    TestView view;
    OvmFiles project;
    Grid* grid = AddKilometreGrid(project, "tiles-alone");
    TestCloud{.positions = Lattice(2, 10.0f)}.Write(grid->CreateGridPocFileNameWithPath(0, 0, 0));
    view->SetShowPointCloud(false);
    view->SetShowBackgroundPointCloud(true);
    view.Camera().eye = {500, 500, 10000};
    view.Camera().target = {500, 500, 0};
    // A printed frame opens the tile itself, rather than leaving it to the tile opener.
    view->SetPrinting(true);
    const Frame paper = view.Draw();
    view->SetPrinting(false);
    EXPECT_GT(paper.CountOtherThan({}), 0);
}

// A tile left out for a look that failed would make a wrong answer pass: a height over no points, too small a box, a
// coarse tile standing in for a finer one that may be there.
TEST_F(GridVisit, TilesThatCannotBeLookedAtFailTheAnswersThatWouldLeaveThemOut) {
    const struct {
        const char* unreadable;
        bool coarseVisited;
    } cases[] = {{"tiles", false}, {"Grid_point_cloud_0_-3_1", true}};
    for (const auto& [unreadable, coarseVisited] : cases) {
        const LogCapture log;
        const FailingLooks failing(unreadable, EIO);
        Keeper all;
        EXPECT_FALSE(project.AcceptWithDynamicLoadGridPointCloud(&all)) << unreadable;
        EXPECT_EQ(std::ranges::includes(all.points, expected[1]), coarseVisited) << unreadable;
        OvbBox box;
        EXPECT_FALSE(grid->CalcRoughMMBox(box, false)) << unreadable;
        EXPECT_TRUE(log.Contains("cannot list the grid tiles in")) << unreadable;
        EXPECT_EQ(TilesInMemory(), 0u) << unreadable;
    }
    Grid::CellIndex3 found;
    const FailingLooks failing("Grid_point_cloud_0_-2_3", EIO);
    EXPECT_TRUE(grid->GetLeafLevelGridIndex({0, -2, 3}, found).empty());
    EXPECT_EQ(failing.Failed(), 1);
}

TEST(GridTilesInAFrame, MissingFilesAreAskedForOnceTheCameraHasMoved) {
    RequestListener listener;
    TestView view;
    OvmFiles project;
    Grid* grid = AddKilometreGrid(project, "requested-tiles");
    TestCloud{.positions = Lattice(2, 10.0f)}.Write(grid->CreateGridPocFileNameWithPath(0, 0, 0));
    listener.downloading = grid->CreateGridPocFileNameWithPath(0, 1, 0);
    view->AddGridPocRequestListener(&listener);
    view->SetShowBackgroundPointCloud(true);
    view.Camera().eye = {500, 500, 10000};
    view.Camera().target = {500, 500, 0};
    view.Paint();
    const auto range = static_cast<std::size_t>(Grid::GetGridPocPrefetchRange(0));
    EXPECT_EQ(listener.requests.size(), range * range - 2);
    EXPECT_TRUE(listener.requests.contains(grid->CreateGridPocFileNameWithPath(0, -1, 0)));
    EXPECT_FALSE(listener.requests.contains(listener.downloading));
    EXPECT_TRUE(grid->GetGridPointCloudMaps().at(0).contains({0, 0}));

    listener.requests.clear();
    view.Camera().eye = {505, 504, 10000};
    view.Camera().target = {505, 504, 0};
    view.Paint();
    EXPECT_TRUE(listener.requests.empty()) << "9 mm is too little";
    view.Camera().eye = {520, 500, 10000};
    view.Camera().target = {520, 500, 0};
    view.Paint();
    EXPECT_EQ(listener.requests.size(), range * range - 2);
    view->RemoveGridPocRequestListener(&listener);
}

// The host would fetch a tile that could not be looked at anew, over the file that is there.
TEST(GridTilesInAFrame, AFileThatCannotBeLookedAtIsNotAskedFor) {
    RequestListener listener;
    TestView view;
    OvmFiles project;
    Grid* grid = AddKilometreGrid(project, "requested-tiles");
    TestCloud{.positions = Lattice(2, 10.0f)}.Write(grid->CreateGridPocFileNameWithPath(0, 0, 0));
    TestCloud{.positions = Lattice(2, 10.0f)}.Write(grid->CreateGridPocFileNameWithPath(0, -1, 0));
    view->AddGridPocRequestListener(&listener);
    view->SetShowBackgroundPointCloud(true);
    view.Camera().eye = {500, 500, 10000};
    view.Camera().target = {500, 500, 0};
    const LogCapture log;
    {
        const FailingLooks failing("Grid_point_cloud_0_-1_0", EIO);
        view.Paint();
    }
    const auto range = static_cast<std::size_t>(Grid::GetGridPocPrefetchRange(0));
    EXPECT_EQ(listener.requests.size(), range * range - 2);
    EXPECT_FALSE(listener.requests.contains(grid->CreateGridPocFileNameWithPath(0, -1, 0)));
    EXPECT_TRUE(listener.requests.contains(grid->CreateGridPocFileNameWithPath(0, 1, 0)));
    EXPECT_TRUE(log.Contains("cannot look at the grid tile"));
    view->RemoveGridPocRequestListener(&listener);
}

TEST(GridTilesInAFrame, APrintedFrameAlsoDrawsTheTilesOnThePaperBeyondTheCamerasCells) {
    TestView view;
    OvmFiles project;
    Grid* grid = AddKilometreGrid(project, "printed-tiles");
    // The tiles made by hand below have files too, or the opener would drop them as it may any tile it cannot open.
    for (const int x : {0, 3, 15, 40}) {
        TestCloud tile{.positions = Lattice(2, 10.0f)};
        tile.Write(grid->CreateGridPocFileNameWithPath(0, x, 0));
    }
    view->SetShowBackgroundPointCloud(true);
    view->SetThresholdForDrawGridByAreaOnScreen(0);
    view.Camera().eye = {500, 500, 10000};
    view.Camera().target = {500, 500, 0};
    view.Camera().halfHeight = 4000;
    const Frame screen = view.Draw();
    EXPECT_FALSE(grid->GetGridPointCloudMaps().at(0).contains({3, 0})) << "beyond the prefetch range";

    OvmPointCloud *near = nullptr, *far = nullptr;
    {
        const OvmFiles::CriticalSectionForFiles lock;
        near = grid->CreateGridPointCloud(0, 15, 0, 1000.0, -1);
        far = grid->CreateGridPointCloud(0, 40, 0, 1000.0, -1);
    }
    view->SetPrinting(true);
    const Frame paper = view.Draw();
    const auto& tiles = grid->GetGridPointCloudMaps().at(0);
    EXPECT_GT(paper.CountOtherThan({}), screen.CountOtherThan({}));
    EXPECT_FALSE(tiles.contains({3, 0})) << "a tile made for the paper alone is removed after it";
    EXPECT_FALSE(near->IsToBeRemoved());
    EXPECT_FALSE(far->IsToBeRemoved()) << "no tile is marked far from the cameras while printing";

    // Kept for later, the printed tiles stay, and the others are kept over 20 cells of the finest level.
    view->SetAutoRemoveCreatedGridPocForPrinting(false);
    view.Camera().halfHeight = 4001; // A new picture, not the last one again.
    view.Draw();
    ASSERT_TRUE(tiles.contains({3, 0}));
    EXPECT_TRUE(tiles.at({3, 0})->IsOpened());
    EXPECT_TRUE(tiles.contains({15, 0}));
    EXPECT_FALSE(near->IsToBeRemoved());
    EXPECT_FALSE(tiles.contains({40, 0})) << "marked, and removed when the printed frame ends";
    view->SetPrinting(false);
}

// The calling thread's printed frame drops a tile it cannot open only when the tile is marked for removal, and never
// one with a depth map beside it; the unmarked tile stays, listed as not opened, for a later frame to try again.
TEST(GridTilesInAFrame, APrintedFrameDropsOnlyTheMarkedTilesItCannotOpen) {
    TestView view;
    OvmFiles project;
    constexpr int kGrids = 3; // unmarked; with a depth map; marked
    Grid* grids[kGrids] = {};
    OvmPointCloud* tiles[kGrids] = {};
    for (int i = 0; i < kGrids; ++i) {
        grids[i] = project.GetGridPocInfoManagerArray()[static_cast<std::size_t>(project.CreateGridPocInfoManager())];
        grids[i]->SetGridPocFolder(Scratch("unopenable-tiles-" + std::to_string(i)).wstring());
        grids[i]->SetGridPocWidth({1000.0});
    }
    view->SetShowBackgroundPointCloud(true);
    view.Camera().eye = {500, 500, 10000};
    view.Camera().target = {500, 500, 0};
    {
        // Held over the frame, which takes it again, so that the tile opener cannot drop the tiles first.
        const OvmFiles::CriticalSectionForFiles lock;
        // Every tile lies in the camera's cell and has no file.
        for (int i = 0; i < kGrids; ++i)
            tiles[i] = grids[i]->CreateGridPointCloud(0, 0, 0, 1000.0, -1);
        const auto* withDepth = dynamic_cast<const OvmPointCloudInternal*>(tiles[1]);
        ASSERT_NE(withDepth, nullptr);
        WriteFile(platform::SystemPath(withDepth->GetCorrespondingDpmFilePath()), "depth");
        tiles[2]->SetToBeRemoved(true);
        view->SetPrinting(true);
        view.Draw();
        view->SetPrinting(false);
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(grids[i]->GetGridPointCloudMaps().at(0).contains({0, 0})) << i;
            EXPECT_EQ(grids[i]->GetGridPointCloudMaps().at(0).at({0, 0}), tiles[i]) << i;
        }
        EXPECT_FALSE(grids[2]->GetGridPointCloudMaps().at(0).contains({0, 0}));
        EXPECT_EQ(view->GetViewStatus(0).GetPointCloudDrawStatus(), kDrawUnfinished) << "a tile is still to open";
    }
}

/// A view's choice of tiles: widths 100 and 400, the coarse tile (0, 0) and the 16 fine ones under it.
class TilesOnScreen : public testing::Test {
protected:
    struct Chooser : Grid::SearchAreaOnScreenOperationInterface {
        using SearchAreaOnScreenOperationInterface::SearchAreaOnScreenOperationInterface;
        void AccessGridPointCloud(double width, OvmPointCloud* tile) override {
            chosen.emplace(tile->GetGridLevelIndex(), tile->GetGridIndexX(), tile->GetGridIndexY());
            widths.insert(width);
        }
        std::set<Grid::CellIndex3> chosen;
        std::set<double> widths;
    };

    TilesOnScreen() {
        grid = project.GetGridPocInfoManagerArray()[static_cast<std::size_t>(project.CreateGridPocInfoManager())];
        grid->SetGridPocFolder(Scratch("screen-tiles").wstring());
        grid->SetGridPocWidth({100.0, 400.0});
        Write(1, 0, 0);
        for (int x = 0; x < 4; ++x)
            for (int y = 0; y < 4; ++y)
                Write(0, x, y);
        // A pixel of 2 mm: 256 mm across 128 pixels.
        view.Camera().eye = {200, 200, 10000};
        view.Camera().target = {200, 200, 0};
        view.Camera().halfHeight = 128;
    }

    /// Points at the corners of the cell.
    void Write(int level, int x, int y) {
        TestCloud tile{.positions = Lattice(2, static_cast<float>(grid->GetGridPocWidth(level) - 1))};
        tile.Write(grid->CreateGridPocFileNameWithPath(level, x, y));
    }

    std::set<Grid::CellIndex3> Choose() {
        view.Paint();
        Chooser chooser(&view.GetManager(), 0, view.Camera().eye, -1);
        const OvmFiles::CriticalSectionForFiles lock;
        grid->VisitByAreaOnScreen(&chooser);
        return chooser.chosen;
    }

    TestView view;
    OvmFiles project;
    Grid* grid = nullptr;
};

TEST_F(TilesOnScreen, AParallelViewTakesTheCoarsestLevelThatIsDenseEnough) {
    // Level 1 holds a point per 5 · 400 / 100 = 20 mm, 10 pixels.
    view->SetThresholdForDrawGridByDensity(10);
    EXPECT_EQ(Choose(), (std::set<Grid::CellIndex3>{{1, 0, 0}}));
    view->SetThresholdForDrawGridByDensity(9.99);
    const auto fine = Choose();
    EXPECT_EQ(fine.size(), 16u);
    EXPECT_TRUE(std::ranges::all_of(fine, [](const auto& cell) { return std::get<0>(cell) == 0; }));
}

TEST_F(TilesOnScreen, APerspectiveViewTakesEveryTileLargeEnoughAndAFarPlaneBeyondAllStaysBounded) {
    view.Camera().projection = TestCamera::Projection::Perspective;
    view.Camera().halfHeight = 400;
    view->SetThresholdForDrawGridByAreaOnScreen(0);
    EXPECT_EQ(Choose().size(), 17u);
    view->SetThresholdForDrawGridByAreaOnScreen(1e9);
    EXPECT_TRUE(Choose().empty());

    // Looking along the ground to a far plane at 10^12 mm would span more cells than there are integers.
    view->SetThresholdForDrawGridByAreaOnScreen(0);
    view.Camera().eye = {200, -5000, 1000};
    view.Camera().target = {200, 200, 0};
    view.Camera().zFar = 1e12;
    EXPECT_FALSE(Choose().empty());
}

// The view's matrices take drawing coordinates, the cells millimetres: a host that draws in metres sees the same tiles.
TEST_F(TilesOnScreen, TheChoiceIsTheSameAtAnyDrawScale) {
    view->SetThresholdForDrawGridByDensity(9.99);
    view->SetThresholdForDrawGridByAreaOnScreen(0);
    const auto parallel = Choose();
    view.Camera().projection = TestCamera::Projection::Perspective;
    view.Camera().halfHeight = 400;
    const auto perspective = Choose();
    ASSERT_EQ(parallel.size(), 16u);
    ASSERT_EQ(perspective.size(), 17u);
    view->SetDrawScale(0.001);
    EXPECT_EQ(Choose(), perspective);
    view.Camera().projection = TestCamera::Projection::Parallel;
    view.Camera().halfHeight = 128;
    EXPECT_EQ(Choose(), parallel);
}

TEST_F(TilesOnScreen, ACoarseCellWithoutAFileHidesTheFinerTiles) {
    platform::RemoveFile(platform::SystemPath(grid->CreateGridPocFileNameWithPath(1, 0, 0)));
    view->SetThresholdForDrawGridByDensity(9.99);
    EXPECT_TRUE(Choose().empty());
}

// The tiles beside the camera's cell are drawn and visited where the view sees them, at any draw scale.
TEST(GridTilesInAFrame, TheNeighboursOfTheCameraCellAreTakenAtAnyDrawScale) {
    TestView view;
    OvmFiles project;
    Grid* grid = AddKilometreGrid(project, "neighbour-tiles");
    for (const int x : {0, 1}) {
        TestCloud tile{.positions = Lattice(4, 200.0f)};
        tile.Write(grid->CreateGridPocFileNameWithPath(0, x, 0));
    }
    view->SetShowBackgroundPointCloud(true);
    view.Camera().eye = {900, 500, 10000};
    view.Camera().target = {900, 500, 0};
    view.Camera().halfHeight = 1500;
    for (const double scale : {1.0, 0.001}) {
        SCOPED_TRACE(scale);
        view->SetDrawScale(scale);
        const Frame frame = view.DrawSettled();
        // The second tile lies right of the middle, beyond the camera's cell.
        int right = 0;
        for (int y = 0; y < frame.height; ++y)
            for (int x = frame.width / 2 + 20; x < frame.width; ++x)
                right += frame.Color(x, y).IsNear({}, 0) ? 0 : 1;
        EXPECT_GT(right, 4);
        Keeper keeper;
        EXPECT_TRUE(view->Accept(&keeper, 0, &project));
        EXPECT_TRUE(keeper.points.contains({1200, 200, 200})) << "the second tile is visited";
    }
}

// A frame that shows the camera cell's tile while a neighbour in view still waits for the tile opener is unfinished,
// so that the view is drawn again once that tile has opened. The opener is held off by the project-data lock and its
// steps are taken here, one at a time.
TEST(GridTilesInAFrame, ANeighbourInViewThatIsStillToOpenLeavesThePictureUnfinished) {
    struct Case {
        const char* what;
        OvbCoord3 target;
        double halfHeight;
        bool neighbourFile; ///< Without one, the neighbour's tile is made by hand and has a depth map alone.
        DrawStatus whileWaiting;
    };
    const Case cases[] = {
        {"a neighbour in view", {900, 500, 0}, 1500, true, kDrawUnfinished},
        // The view spans 100 to 900 mm across; the neighbour's cell starts at 1000.
        {"a neighbour out of view", {500, 500, 0}, 400, true, kDrawComplete},
        {"a neighbour kept for its depth map", {900, 500, 0}, 1500, false, kDrawComplete},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestView view;
        OvmFiles project;
        Grid* grid = AddKilometreGrid(project, "waiting-neighbour");
        // The cases share the folder.
        platform::RemoveFile(platform::SystemPath(grid->CreateGridPocFileNameWithPath(0, 1, 0)));
        for (const int x : {0, 1}) {
            if (x == 0 || c.neighbourFile)
                TestCloud{.positions = Lattice(4, 200.0f)}.Write(grid->CreateGridPocFileNameWithPath(0, x, 0));
        }
        view->SetShowBackgroundPointCloud(true);
        // Each frame draws its clouds whole, so that only a tile still to open leaves it unfinished.
        view->SetCompleteDrawMode(true);
        view.Camera().eye = c.target + OvbVector3(0, 0, 10000);
        view.Camera().target = c.target;
        view.Camera().halfHeight = c.halfHeight;
        const auto status = [&] { return view->GetViewStatus(0).GetPointCloudDrawStatus(); };

        const OvmFiles::CriticalSectionForFiles heldOff;
        view.Draw();
        if (!c.neighbourFile) {
            auto* depthOnly = dynamic_cast<OvmPointCloudInternal*>(grid->CreateGridPointCloud(0, 1, 0, 1000.0, -1));
            ASSERT_NE(depthOnly, nullptr);
            WriteFile(depthOnly->GetCorrespondingDpmFilePath(), std::string(16, '\0'));
        }
        ASSERT_EQ(grid->GetGridPointCloudMaps().at(0).size(), 2u);
        EXPECT_EQ(status(), kDrawUnfinished) << "the camera cell's tile is not open yet";
        // The opener takes the finer levels' tiles in the order of their cells: the camera cell's first.
        ASSERT_TRUE(grid->OpenGridPoc(&view.GetManager()));
        ASSERT_TRUE(grid->GetGridPointCloud(0, 0, 0, true)->IsOpened());
        if (!c.neighbourFile) {
            ASSERT_TRUE(grid->OpenGridPoc(&view.GetManager()));
        }
        view.Draw();
        EXPECT_EQ(status(), c.whileWaiting);
        if (c.whileWaiting != kDrawUnfinished)
            continue;

        ASSERT_TRUE(grid->OpenGridPoc(&view.GetManager()));
        const Frame frame = view.Draw();
        EXPECT_EQ(status(), kDrawComplete);
        int right = 0;
        for (int y = 0; y < frame.height; ++y)
            for (int x = frame.width / 2 + 20; x < frame.width; ++x)
                right += frame.Color(x, y).IsNear({}, 0) ? 0 : 1;
        EXPECT_GT(right, 4) << "the neighbour is drawn once it has opened";
    }
}

} // namespace
} // namespace ovbase
