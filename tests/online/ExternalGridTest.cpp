#include "ovbase/draw/OvvDrawMethodManager.h"
#include "ovbase/online/OvuExternalElementManager.h"
#include "support/ChildProcess.h"
#include "support/LogCapture.h"
#include "support/TestView.h"
#include "support/basic/BusyProcessor.h"
#include "support/basic/Sandbox.h"

#include <gmock/gmock.h>

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <utility>

namespace ovbase {
namespace {

using namespace testing_support;
using Manager = OvuExternalElementManager;

constexpr int kNotes = 0;
constexpr double kLevel0WidthMM = 100000;

std::atomic<int> g_liveElements{0};
/// The point numbers of every chunk drawn, once for each time it was drawn.
std::vector<int> g_drawnPoints;
/// Makes the next chunk drawn throw, as a host's drawing code may.
bool g_failNextDraw = false;

/// A chunk of point numbers.
class PointBlock : public OvuExternalElementCustomizer::BlockData {
public:
    ~PointBlock() override { Clear(); }
    bool Allocate(int count) override {
        Clear();
        points.assign(static_cast<std::size_t>(count), -1);
        g_liveElements += count;
        return true;
    }
    bool Draw(OvvDrawMethodManager*, int) override {
        if (std::exchange(g_failNextDraw, false))
            throw std::runtime_error("drawing failed");
        g_drawnPoints.insert(g_drawnPoints.end(), points.begin(), points.end());
        return true;
    }
    bool Clear() override {
        g_liveElements -= static_cast<int>(points.size());
        const bool had = !points.empty();
        points.clear();
        return had;
    }
    std::vector<int> points;
};

/// Points on a lattice at one height, the same at every level.
class PointCustomizer : public OvuExternalElementCustomizer {
public:
    PointCustomizer() {
        for (int i = 0; i < 20; ++i) {
            for (int j = 0; j < 20; ++j)
                positions.emplace_back(i * 37000.0 + 500, j * 37000.0 + 500, 1000);
        }
    }
    ~PointCustomizer() override { Finalize(); }

    std::vector<int> Inside(const OvbBox& box) const {
        std::vector<int> found;
        for (std::size_t i = 0; i < positions.size(); ++i) {
            const OvbCoord3& p = positions[i];
            if (p.x() >= box.GetMin().x() && p.x() < box.GetMax().x() && p.y() >= box.GetMin().y() &&
                p.y() < box.GetMax().y())
                found.push_back(static_cast<int>(i));
        }
        return found;
    }
    long OnRequestExternalElementNum(const OvbBox& box, int) override {
        if (failuresLeft > 0 && failuresLeft-- > 0)
            throw std::runtime_error("the host's source is not there");
        return static_cast<long>(Inside(box).size());
    }
    void OnRequestExternalElementZRange(const OvbBox&, int, double& minimum, double& maximum) override {
        minimum = maximum = 1000;
    }
    bool OnReceiveExternalElementList(const OvbBox& box, int level, long start, BlockData& block) override {
        auto& chunk = dynamic_cast<PointBlock&>(block);
        const std::vector<int> inside = Inside(box);
        for (std::size_t i = 0; i < chunk.points.size(); ++i)
            chunk.points[i] = inside.at(static_cast<std::size_t>(start) + i);
        const std::lock_guard lock(mutex);
        ++requests[{level, box.GetMin().x(), box.GetMin().y(), start}];
        return true;
    }
    long OnGetBlockExternalElementSize() override { return 7; }
    void SetUpBlockDataArray(int count, std::vector<BlockData*>& blocks) override {
        blocks.clear();
        for (int i = 0; i < count; ++i)
            blocks.push_back(new PointBlock);
    }
    int OnGetGridStructureIndex() override {
        if (indexFailuresLeft > 0 && indexFailuresLeft-- > 0)
            throw std::runtime_error("the host has lost its structure");
        return kNotes;
    }

    std::vector<OvbCoord3> positions;
    std::mutex mutex;
    std::map<std::tuple<int, double, double, long>, int> requests;
    /// The next calls that fail by throwing, as a host's code may.
    std::atomic<int> failuresLeft{0};
    std::atomic<int> indexFailuresLeft{0};
};

/// The point numbers that are drawable in `view` at `level`.
std::set<int> Drawn(int view, int level) {
    std::set<int> points;
    Manager::GridStructure& structure = *Manager::GetInstance().ModifyGridStructureArray().at(kNotes);
    for (const auto& [key, top] : structure.m_topCells) {
        static_cast<void>(key);
        if (top->elements.at(0).levels.empty())
            continue;
        for (const auto& entry : top->elements[0].levels.at(static_cast<std::size_t>(level)).cells) {
            const Manager::GridStructure::GridData& cell = entry.second;
            const int drawn = static_cast<std::size_t>(view) < cell.drawnChunks.size()
                                  ? cell.drawnChunks[static_cast<std::size_t>(view)]
                                  : 0;
            for (int i = 0; i < drawn; ++i) {
                for (int point : static_cast<const PointBlock*>(cell.chunks[static_cast<std::size_t>(i)])->points)
                    EXPECT_TRUE(points.insert(point).second) << "point " << point << " twice";
            }
        }
    }
    return points;
}

/// The grid starts once in a process and takes its customizers only before then, so each test of it runs in a
/// process of its own, where the customizers join and the grid starts.
class ExternalGrid : public ::testing::Test {
protected:
    ExternalGrid() : view(256, 256) {}

    /// Runs `body` in a new copy of the test program, with the grid started there.
    void WithTheGridStarted(const std::function<void()>& body) {
        RunInChildProcess([&] {
            EXPECT_TRUE(Manager::GetInstance().AddCustomizer(&customizer));
            EXPECT_TRUE(Manager::GetInstance().AddCustomizer(extra.get()));
            Manager::GetInstance().StartReceiveAndDraw();
            EXPECT_FALSE(Manager::GetInstance().AddCustomizer(&late));
            body();
            // The copy ends without leaving the test, so its customizers stop here, as the fixture's end would.
            extra.reset();
            customizer.Finalize();
        });
    }

    OvvDrawMethodManagerViewInfo Camera(int viewId) {
        OvvDrawMethodManagerViewInfo camera;
        EXPECT_TRUE(camera.Update(viewId, &view, false));
        return camera;
    }

    /// Update passes for every view until none receives anything more.
    void Settle(int views) {
        std::vector<OvvDrawMethodManagerViewInfo> cameras;
        for (int v = 0; v < views; ++v)
            cameras.push_back(Camera(v));
        const std::vector<OvvClipPlanes> planes(static_cast<std::size_t>(views));
        Manager::GridStructure& structure = *Manager::GetInstance().ModifyGridStructureArray().at(kNotes);
        std::vector<std::vector<OvuExternalElementCustomizer::RestartInfo>> restart(static_cast<std::size_t>(views));
        for (int pass = 0; pass < 200; ++pass) {
            for (int v = 0; v < views; ++v)
                structure.Update(&customizer, v, cameras, planes, restart[static_cast<std::size_t>(v)],
                                 view->GetDrawScale());
        }
    }

    /// The points whose cell at `level` meets the rectangle.
    std::set<int> BruteForce(int level, double x0, double x1, double y0, double y1) const {
        const double w = kLevel0WidthMM * std::pow(2, level);
        std::set<int> points;
        for (std::size_t i = 0; i < customizer.positions.size(); ++i) {
            const double cx = std::floor(customizer.positions[i].x() / w),
                         cy = std::floor(customizer.positions[i].y() / w);
            if (cx >= std::floor(x0 / w) && cx <= std::floor(x1 / w) && cy >= std::floor(y0 / w) &&
                cy <= std::floor(y1 / w))
                points.insert(static_cast<int>(i));
        }
        return points;
    }

    TestView view;
    PointCustomizer customizer;
    PointCustomizer late;
    std::unique_ptr<PointCustomizer> extra = std::make_unique<PointCustomizer>();
};

class Collect : public OvuExternalElementCustomizer::SearchOperationInterface {
public:
    bool OnSearchBlock(OvuExternalElementCustomizer::BlockData* block) override {
        for (int point : static_cast<PointBlock*>(block)->points)
            points.insert(point);
        return true;
    }
    std::set<int> points;
};

void LookDownAt(TestCamera& camera, double x, double y) {
    camera.eye = OvbCoord3(x, y, 50000);
    camera.target = OvbCoord3(x, y, 0);
    camera.halfHeight = 60000;
}

/// The same scene at each draw scale: the view's matrices and frustum follow the scale, the cells stay in millimetres.
class ExternalGridAtScale : public ExternalGrid, public ::testing::WithParamInterface<double> {
protected:
    ExternalGridAtScale() { view->SetDrawScale(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(DrawScales, ExternalGridAtScale, ::testing::Values(1.0, 0.001));

TEST_P(ExternalGridAtScale, AParallelViewReceivesAndDrawsTheCellsItCoversAtEveryLevel) {
    WithTheGridStarted([&] {
        TestCamera& camera = view.Camera();
        camera.eye = OvbCoord3(250000, 330000, 50000);
        camera.target = OvbCoord3(250000, 330000, 0);
        camera.halfHeight = 60000;
        Settle(1);
        std::vector<int> received;
        for (int level = 0; level < 5; ++level) {
            const std::set<int> drawable = Drawn(0, level);
            EXPECT_EQ(drawable, BruteForce(level, 190000, 310000, 270000, 390000)) << "level " << level;
            received.insert(received.end(), drawable.begin(), drawable.end());
        }

        // Drawing walks the same cells: every received chunk is drawn once.
        g_drawnPoints.clear();
        Manager::GetInstance().ModifyGridStructureArray().at(kNotes)->Draw(&view.GetManager(), 0, Camera(0),
                                                                           OvvClipPlanes());
        std::ranges::sort(received);
        std::ranges::sort(g_drawnPoints);
        EXPECT_FALSE(received.empty());
        EXPECT_EQ(g_drawnPoints, received);
    });
}

TEST_F(ExternalGrid, ACellWhoseDrawingFailedIsFreeForTheNextFrame) {
    WithTheGridStarted([&] {
        LookDownAt(view.Camera(), 250000, 330000);
        Settle(1);
        Manager::GridStructure& structure = *Manager::GetInstance().ModifyGridStructureArray().at(kNotes);
        g_failNextDraw = true;
        EXPECT_THROW(structure.Draw(&view.GetManager(), 0, Camera(0), OvvClipPlanes()), std::runtime_error);

        g_drawnPoints.clear();
        structure.Draw(&view.GetManager(), 0, Camera(0), OvvClipPlanes());
        std::vector<int> received;
        for (int level = 0; level < 5; ++level) {
            const std::set<int> drawable = Drawn(0, level);
            received.insert(received.end(), drawable.begin(), drawable.end());
        }
        std::ranges::sort(received);
        std::ranges::sort(g_drawnPoints);
        EXPECT_FALSE(received.empty());
        EXPECT_EQ(g_drawnPoints, received);
    });
}

TEST_P(ExternalGridAtScale, APerspectiveViewLookingDownReceivesItsOwnCell) {
    WithTheGridStarted([&] {
        TestCamera& camera = view.Camera();
        camera.projection = TestCamera::Projection::Perspective;
        camera.eye = OvbCoord3(260000, 340000, 50000);
        camera.target = OvbCoord3(260000, 340000, 0);
        Settle(1);
        for (int level = 0; level < 5; ++level)
            EXPECT_EQ(Drawn(0, level), BruteForce(level, 260000, 260000, 340000, 340000)) << "level " << level;
    });
}

TEST_P(ExternalGridAtScale, TwoViewsShareChunksAndMovingAwayFreesEverything) {
    WithTheGridStarted([&] {
        view.AddView();
        for (int v = 0; v < 2; ++v) {
            TestCamera& camera = view.Camera(v);
            camera.eye = OvbCoord3(250000 + v * 20000, 330000, 50000);
            camera.target = OvbCoord3(250000 + v * 20000, 330000, 0);
            camera.halfHeight = 60000;
        }
        Settle(2);
        ASSERT_FALSE(customizer.requests.empty());
        for (const auto& [request, times] : customizer.requests)
            EXPECT_EQ(times, 1);
        EXPECT_FALSE(Drawn(1, 0).empty());
        EXPECT_GT(g_liveElements.load(), 0);

        for (int v = 0; v < 2; ++v) {
            view.Camera(v).eye = OvbCoord3(9e9, 9e9, 50000);
            view.Camera(v).target = OvbCoord3(9e9, 9e9, 0);
        }
        Settle(2);
        EXPECT_EQ(g_liveElements.load(), 0);
        // A cell that one view drops is cleared for every view, so no view goes on counting it.
        for (const auto& byView : Manager::GetInstance().ModifyGridStructureArray().at(kNotes)->m_drawnCounts)
            for (const auto& byLevel : byView)
                EXPECT_THAT(byLevel, testing::Each(0));
        // Only the empty top cells where the views are now remain.
        for (const auto& [key, top] : Manager::GetInstance().ModifyGridStructureArray().at(kNotes)->m_topCells) {
            EXPECT_GT(key.m_x, 5000);
            EXPECT_EQ(top->inUse, 0);
        }
    });
}

TEST_F(ExternalGrid, SearchingAndClearingActOnTheCellsAtAPosition) {
    WithTheGridStarted([&] {
        LookDownAt(view.Camera(), 250000, 330000);
        Settle(1);
        Manager& manager = Manager::GetInstance();
        const OvbCoord3 position = customizer.positions[6 * 20 + 8]; // In level-0 cell (2, 3).
        Collect found;
        manager.DrawBlockSearcher(found, position + OvbVector3(0, 0, -5e6), OvbVector3(0, 0, 1), kNotes, 0, 0);
        EXPECT_EQ(found.points, BruteForce(4, 0, 0, 0, 0)); // The top cell holds them all.
        // Behind the point counts too.
        Collect behind;
        manager.DrawBlockSearcher(behind, position + OvbVector3(0, 0, 5e6), OvbVector3(0, 0, 1), kNotes, 0, 0);
        EXPECT_EQ(behind.points, found.points);

        const std::set<int> before = Drawn(0, 0);
        manager.ClearGridData(kNotes, 0, {position, OvbCoord3(-9e9, -9e9, 0)});
        std::set<int> expected = before;
        for (int point : BruteForce(0, position.x(), position.x(), position.y(), position.y()))
            expected.erase(point);
        EXPECT_EQ(Drawn(0, 0), expected);
        // The count follows what is drawn, so the view receives again up to its maximum.
        const auto& counts = manager.ModifyGridStructureArray().at(kNotes)->m_drawnCounts;
        EXPECT_EQ(counts.at(0).at(0).at(0), static_cast<long>(expected.size()));

        manager.SetCurrentViewInfo({Camera(0)}, {OvvClipPlanes()});
        manager.SetNeedInvalidateView(0, false);
        manager.ChangeVisibleExternalElement(kNotes, 0, {});
        EXPECT_FALSE(manager.IsNeedInvalidateView(0));
        manager.ChangeVisibleExternalElement(kNotes, 0, {{{position, L"name"}, false}});
        EXPECT_TRUE(manager.IsNeedInvalidateView(0));
        EXPECT_FALSE(manager.IsNeedInvalidateView(-1));
        EXPECT_FALSE(manager.IsNeedInvalidateView(99));
        // No view has an id this large, so none is flagged for it, nor does its flag take memory.
        for (const int id : {OvvDrawMethodManager::MAX_VIEW_NUM, 2000000, std::numeric_limits<int>::max()}) {
            manager.SetNeedInvalidateView(id, true);
            EXPECT_FALSE(manager.IsNeedInvalidateView(id)) << id;
        }
    });
}

TEST_F(ExternalGrid, AViewIdOrCustomizerIndexThatIsNoneIsRefusedByEveryCallThatTakesOne) {
    WithTheGridStarted([&] {
        LookDownAt(view.Camera(), 250000, 330000);
        Settle(1);
        Manager& manager = Manager::GetInstance();
        Manager::GridStructure& structure = *manager.ModifyGridStructureArray().at(kNotes);
        const OvbCoord3 position(250000, 330000, 1000);
        for (const int id : {-1, OvvDrawMethodManager::MAX_VIEW_NUM, 2000000, INT_MAX}) {
            SCOPED_TRACE(id);
            const LogCapture log;
            manager.SetNeedInvalidateView(id, true);
            EXPECT_FALSE(manager.IsNeedInvalidateView(id));
            g_drawnPoints.clear();
            structure.Draw(&view.GetManager(), id, Camera(0), OvvClipPlanes());
            EXPECT_TRUE(g_drawnPoints.empty());
            Collect found;
            manager.DrawBlockSearcher(found, position, OvbVector3(0, 0, -1), kNotes, 0, id);
            EXPECT_TRUE(found.points.empty());
            EXPECT_GE(log.Messages().size(), 3u);
        }
        // The records by view id are those of the one view there is.
        EXPECT_EQ(structure.m_drawnCounts.at(0).size(), 1u);
        // So are customizer indices beyond those added: each call that takes one logs it and does nothing.
        const std::set<int> drawn = Drawn(0, 0);
        for (const int index : {-1, 2, INT_MAX}) {
            SCOPED_TRACE(index);
            const LogCapture log;
            Collect found;
            manager.DrawBlockSearcher(found, position, OvbVector3(0, 0, -1), kNotes, index, 0);
            EXPECT_TRUE(found.points.empty());
            manager.ChangeVisibleExternalElement(kNotes, index, {{{position, L"name"}, false}});
            manager.ClearGridData(kNotes, index, {position});
            EXPECT_GE(log.Messages().size(), 3u);
        }
        EXPECT_EQ(Drawn(0, 0), drawn);
        Collect found;
        manager.DrawBlockSearcher(found, position, OvbVector3(0, 0, -1), kNotes, 0, 0);
        EXPECT_FALSE(found.points.empty());
    });
}

TEST_F(ExternalGrid, TheLevelCountAndMagnificationAreThoseOfTheStructureAsked) {
    WithTheGridStarted([&] {
        Manager& manager = Manager::GetInstance();
        const Manager::GridStructure::Param& param = manager.ModifyGridStructureArray().at(kNotes)->m_param;
        ASSERT_GT(param.levelNum, 0);
        EXPECT_EQ(manager.GetLevelNum(kNotes), param.levelNum);
        EXPECT_EQ(manager.GetGridWidthMagni(kNotes), param.magnification);
        for (int missing : {-1, Manager::GRID_STRUCTURE_MAX}) {
            EXPECT_EQ(manager.GetLevelNum(missing), -1);
            EXPECT_EQ(manager.GetGridWidthMagni(missing), -1);
        }
    });
}

TEST_F(ExternalGrid, ADestroyedCustomizerLeavesItsSlotAndOthersKeepTheirs) {
    WithTheGridStarted([&] {
        Manager& manager = Manager::GetInstance();
        EXPECT_EQ(manager.GetCustomizer(kNotes, 1), extra.get());
        ASSERT_TRUE(extra->StartReceiveThread());
        EXPECT_TRUE(extra->StartReceiveThread());
        extra.reset();
        EXPECT_EQ(manager.GetCustomizer(kNotes, 1), nullptr);
        EXPECT_EQ(manager.GetCustomizer(kNotes, 0), &customizer);
        EXPECT_FALSE(manager.IsExistRunningCustomizer());
        LookDownAt(view.Camera(), 250000, 330000);
        Settle(1);
        EXPECT_FALSE(Drawn(0, 0).empty());
    });
}

TEST_F(ExternalGrid, DrawingClearingSearchingAndStoppingTogether) {
    WithTheGridStarted([&] {
        LookDownAt(view.Camera(), 250000, 330000);
        const OvvDrawMethodManagerViewInfo camera = Camera(0);
        const OvvClipPlanes planes;
        Manager& manager = Manager::GetInstance();
        manager.SetCurrentViewInfo({camera}, {planes});
        customizer.SetEndReceiveThreadWaitingInterval(1);
        ASSERT_TRUE(customizer.StartReceiveThread());
        Manager::GridStructure& structure = *manager.ModifyGridStructureArray().at(kNotes);
        const OvbCoord3 position = customizer.positions[6 * 20 + 8];
        for (int round = 0; round < 200; ++round) {
            structure.Draw(&view.GetManager(), 0, camera, planes);
            Collect found;
            manager.DrawBlockSearcher(found, position, OvbVector3(0, 0, 1), kNotes, 0, 0);
            if (round % 10 == 0)
                manager.ClearGridData(kNotes, 0, {position});
            if (round % 50 == 25)
                customizer.ClearAllExternalElementInfo();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        customizer.EndReceiveThread();
        EXPECT_FALSE(customizer.IsRunningReceiveThread());
        EXPECT_GE(g_liveElements.load(), 0);
    });
}

TEST_F(ExternalGrid, AHostThatThrowsInTheReceiveThreadGetsAnErrorEntryAndTheThreadGoesOn) {
    WithTheGridStarted([&] {
        LookDownAt(view.Camera(), 250000, 330000);
        Manager::GetInstance().SetCurrentViewInfo({Camera(0)}, {OvvClipPlanes()});
        customizer.failuresLeft = 3;
        customizer.indexFailuresLeft = 2;
        const LogCapture log;
        customizer.SetEndReceiveThreadWaitingInterval(1);
        ASSERT_TRUE(customizer.StartReceiveThread());
        const auto received = [&] {
            const std::lock_guard lock(customizer.mutex);
            return !customizer.requests.empty();
        };
        for (int wait = 0; wait < 500 && !received(); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        customizer.EndReceiveThread();
        EXPECT_TRUE(received());
        EXPECT_EQ(customizer.failuresLeft.load(), 0);
        EXPECT_EQ(customizer.indexFailuresLeft.load(), 0);
        EXPECT_TRUE(log.Contains("the host's source is not there"));
        EXPECT_TRUE(log.Contains("the host has lost its structure"));
    });
}

TEST_F(ExternalGrid, ARunningScanOfAWideViewStopsWhenAsked) {
    WithTheGridStarted([&] {
        TestCamera& camera = view.Camera();
        LookDownAt(camera, 0, 0);
        camera.halfHeight = 1e9; // Millions of cells at the finest level.
        camera.zFar = 1e10;
        Manager::GetInstance().SetCurrentViewInfo({Camera(0)}, {OvvClipPlanes()});
        customizer.SetEndReceiveThreadWaitingInterval(1);
        ASSERT_TRUE(customizer.StartReceiveThread());
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto start = std::chrono::steady_clock::now();
        customizer.EndReceiveThread();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_FALSE(customizer.IsRunningReceiveThread());
    });
}

std::mutex g_visibilityThreadsMutex;
/// The thread of every call of a chunk's `SetVisible`.
std::vector<std::thread::id> g_visibilityThreads;

/// Point chunks that show and hide their points by the name "point-N".
class NamedBlock : public PointBlock {
public:
    bool SetVisible(const std::wstring& name, bool visible) override {
        {
            const std::lock_guard lock(g_visibilityThreadsMutex);
            g_visibilityThreads.push_back(std::this_thread::get_id());
        }
        for (int point : points) {
            if (name == L"point-" + std::to_wstring(point)) {
                if (visible)
                    hidden.erase(point);
                else
                    hidden.insert(point);
                return true;
            }
        }
        return false;
    }
    bool Draw(OvvDrawMethodManager* manager, int view) override;
    std::set<int> hidden;
};

/// Holds one call on purpose until the test lets it go.
class Gate {
public:
    void Arm() {
        const std::lock_guard lock(m_mutex);
        m_armed = true;
    }
    /// Waits here when armed, once.
    void PassThrough() {
        std::unique_lock lock(m_mutex);
        if (!m_armed)
            return;
        m_armed = false;
        m_inside = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
    }
    bool WaitInside() {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_inside; });
    }
    void Open() {
        const std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_armed = false;
    bool m_inside = false;
    bool m_open = false;
};

Gate g_drawGate;

bool NamedBlock::Draw(OvvDrawMethodManager* manager, int view) {
    g_drawGate.PassThrough();
    return PointBlock::Draw(manager, view);
}

constexpr int kTopLevel = 4;

/// A receiver that can be made slow on purpose: once armed, it holds the first later chunk of a top-level cell in
/// the host's call.
class SlowCustomizer : public PointCustomizer {
public:
    bool OnReceiveExternalElementList(const OvbBox& box, int level, long start, BlockData& block) override {
        if (level == kTopLevel && start > 0)
            gate.PassThrough();
        return PointCustomizer::OnReceiveExternalElementList(box, level, start, block);
    }
    void SetUpBlockDataArray(int count, std::vector<BlockData*>& blocks) override {
        blocks.clear();
        for (int i = 0; i < count; ++i)
            blocks.push_back(new NamedBlock);
    }
    Gate gate;
};

/// A parallel view over the lattice whose top-level cell, holding all 400 points in chunks of 7, has received three
/// chunks when the receiver is held in the fourth (points 21 to 27).
/// Each test runs in a process of its own, where the grid starts (see ExternalGrid).
class ExternalGridSlowReceiver : public ::testing::Test {
protected:
    ExternalGridSlowReceiver() : view(256, 256) {}

    /// Runs `body` in a new copy of the test program, with the grid started there and the cells under the camera
    /// received.
    void WithTheGridStarted(const std::function<void()>& body) {
        RunInChildProcess([&] {
            EXPECT_TRUE(Manager::GetInstance().AddCustomizer(&customizer));
            Manager::GetInstance().StartReceiveAndDraw();
            LookDownAt(view.Camera(), 250000, 330000);
            EXPECT_TRUE(camera.Update(0, &view, false));
            for (int pass = 0; pass < 3; ++pass)
                Pass();
            body();
            customizer.gate.Open();
            g_drawGate.Open();
            if (worker.joinable())
                worker.join();
            customizer.Finalize();
        });
    }

    Manager::GridStructure& Structure() { return *Manager::GetInstance().ModifyGridStructureArray().at(kNotes); }
    void Pass() { Structure().Update(&customizer, 0, {camera}, {planes}, restart, view->GetDrawScale()); }
    long DrawnCount(int level) { return Structure().m_drawnCounts.at(0).at(0).at(static_cast<std::size_t>(level)); }
    Manager::GridStructure::GridData& TopLevelCell() {
        return Structure().m_topCells.at(Manager::GridIndex(0, 0))->elements.at(0).levels.at(kTopLevel).cells.at(0);
    }
    /// An update pass on another thread, held while it receives points 21 to 27.
    void HoldReceiving() {
        ASSERT_EQ(Drawn(0, kTopLevel),
                  (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
        customizer.gate.Arm();
        worker = std::thread([this] { Pass(); });
        ASSERT_TRUE(customizer.gate.WaitInside());
    }
    void LetGo() {
        customizer.gate.Open();
        g_drawGate.Open();
        worker.join();
    }
    std::vector<int> AllDrawable() {
        std::vector<int> points;
        for (int level = 0; level <= kTopLevel; ++level) {
            const std::set<int> drawn = Drawn(0, level);
            points.insert(points.end(), drawn.begin(), drawn.end());
        }
        std::ranges::sort(points);
        return points;
    }

    TestView view;
    SlowCustomizer customizer;
    OvvDrawMethodManagerViewInfo camera;
    const OvvClipPlanes planes;
    std::vector<OvuExternalElementCustomizer::RestartInfo> restart;
    std::thread worker;
    const OvbCoord3 position{250000, 330000, 0};
};

// What a cell has received stays on screen and can be found while its next chunk is on its way.
TEST_F(ExternalGridSlowReceiver, DrawingAndSearchingGoOnWhileACellReceives) {
    WithTheGridStarted([&] {
        HoldReceiving();
        const std::vector<int> expected = AllDrawable();
        g_drawnPoints.clear();
        Structure().Draw(&view.GetManager(), 0, camera, planes);
        std::ranges::sort(g_drawnPoints);
        EXPECT_EQ(g_drawnPoints, expected);

        // Finer cells hold copies of the same points, so the chunks themselves are looked for.
        struct Chunks : OvuExternalElementCustomizer::SearchOperationInterface {
            bool OnSearchBlock(OvuExternalElementCustomizer::BlockData* block) override {
                found.insert(block);
                return true;
            }
            std::set<const OvuExternalElementCustomizer::BlockData*> found;
        } search;
        Manager::GetInstance().DrawBlockSearcher(search, position, OvbVector3(0, 0, 1), kNotes, 0, 0);
        for (std::size_t chunk = 0; chunk < 3; ++chunk)
            EXPECT_TRUE(search.found.contains(TopLevelCell().chunks.at(chunk))) << "chunk " << chunk;
        LetGo();
        EXPECT_EQ(Drawn(0, kTopLevel).size(), 28u);
    });
}

// A change asked for while the cell receives reaches the chunks received before and the one on its way, on the
// host's thread: the one that asked, at its next call once the cell is free.
TEST_F(ExternalGridSlowReceiver, AVisibilityChangeReachesACellThatIsReceiving) {
    WithTheGridStarted([&] {
        HoldReceiving();
        Manager& manager = Manager::GetInstance();
        manager.ChangeVisibleExternalElement(kNotes, 0,
                                             {{{position, L"point-3"}, false}, {{position, L"point-24"}, false}});
        LetGo();
        // Finer cells hold copies of the same points; this is about the top-level cell's own chunks.
        const auto& chunks = TopLevelCell().chunks;
        ASSERT_EQ(chunks.size(), 58u);
        const auto hidden = [&chunks](std::size_t chunk) {
            return static_cast<const NamedBlock*>(chunks[chunk])->hidden;
        };
        // A later change of the same name, asked for while the first still waits, stays the last word.
        manager.ChangeVisibleExternalElement(kNotes, 0, {{{position, L"point-24"}, true}});
        EXPECT_EQ(hidden(0), std::set<int>{3});
        EXPECT_EQ(hidden(3), std::set<int>{});
        manager.ChangeVisibleExternalElement(kNotes, 0, {{{position, L"point-24"}, false}});
        EXPECT_EQ(hidden(3), std::set<int>{24});

        const std::lock_guard lock(g_visibilityThreadsMutex);
        EXPECT_FALSE(g_visibilityThreads.empty());
        EXPECT_THAT(g_visibilityThreads, testing::Each(std::this_thread::get_id()));
    });
}

// A change that waited for a cell is made by the next frame, on the host's thread, when no other call of the host
// comes first.
TEST_F(ExternalGridSlowReceiver, AVisibilityChangeThatWaitedIsMadeByTheNextFrame) {
    WithTheGridStarted([&] {
        HoldReceiving();
        Manager::GetInstance().ChangeVisibleExternalElement(kNotes, 0, {{{position, L"point-24"}, false}});
        LetGo();
        {
            const std::lock_guard lock(g_visibilityThreadsMutex);
            g_visibilityThreads.clear();
        }
        Structure().Draw(&view.GetManager(), 0, camera, planes);
        EXPECT_EQ(static_cast<const NamedBlock*>(TopLevelCell().chunks.at(3))->hidden, std::set<int>{24});
        const std::lock_guard lock(g_visibilityThreadsMutex);
        EXPECT_FALSE(g_visibilityThreads.empty());
        EXPECT_THAT(g_visibilityThreads, testing::Each(std::this_thread::get_id()));
    });
}

// A host that holds a cell keeps it from being drawn or cleared, and may only take a cell that nobody fills. A
// clearing asked for meanwhile empties the cell when the host lets it go, and the cell is received and drawn anew.
TEST_F(ExternalGridSlowReceiver, ACellClearedWhileAHostHoldsItIsClearedWhenLetGo) {
    WithTheGridStarted([&] {
        using Guard = Manager::GridStructure::TopLevelGridData::AutoLockGridDataStatus;
        HoldReceiving();
        {
            Guard guard;
            EXPECT_FALSE(guard.Acquire(TopLevelCell(), 0));
        }
        LetGo();
        ASSERT_EQ(TopLevelCell().chunks.size(), 58u);
        ASSERT_EQ(DrawnCount(kTopLevel), 28);

        Guard guard;
        ASSERT_TRUE(guard.Acquire(TopLevelCell(), 0));
        Manager::GetInstance().ClearGridData(kNotes, 0, {position});
        EXPECT_EQ(DrawnCount(kTopLevel), 0);
        // The finer cells at the position were free and went at once; the held one keeps its four chunks of seven.
        EXPECT_EQ(TopLevelCell().chunks.size(), 58u);
        const int liveWhileHeld = g_liveElements.load();
        guard.Release();
        EXPECT_TRUE(TopLevelCell().chunks.empty());
        EXPECT_FALSE(TopLevelCell().clearPending);
        EXPECT_EQ(g_liveElements.load(), liveWhileHeld - 28);

        for (int pass = 0; pass < 200; ++pass)
            Pass();
        EXPECT_EQ(TopLevelCell().chunks.size(), 58u);
        EXPECT_EQ(Drawn(0, kTopLevel).size(), 400u);
        g_drawnPoints.clear();
        Structure().Draw(&view.GetManager(), 0, camera, planes);
        std::set<int> drawn(g_drawnPoints.begin(), g_drawnPoints.end());
        EXPECT_EQ(drawn.size(), 400u);
    });
}

// A top cell that nobody needs any more stays while a host holds one of its cells, even one without elements, so
// that the guard never points into a dropped top cell; once let go, the top cell goes with the next pass.
TEST_F(ExternalGridSlowReceiver, ATopCellStaysWhileAHostHoldsOneOfItsCells) {
    WithTheGridStarted([&] {
        // Top cells are 1600 km wide; the one west and south of the origin holds no element.
        const Manager::GridIndex empty(-1, -1);
        LookDownAt(view.Camera(), -800000, -800000);
        ASSERT_TRUE(camera.Update(0, &view, false));
        Pass();
        ASSERT_TRUE(Structure().m_topCells.contains(empty));
        Manager::GridStructure::GridData& held =
            Structure().m_topCells.at(empty)->elements.at(0).levels.at(kTopLevel).cells.at(0);
        ASSERT_TRUE(held.chunks.empty());

        Manager::GridStructure::TopLevelGridData::AutoLockGridDataStatus guard;
        ASSERT_TRUE(guard.Acquire(held, 0));
        LookDownAt(view.Camera(), 9e9, 9e9);
        ASSERT_TRUE(camera.Update(0, &view, false));
        Pass();
        Pass();
        EXPECT_TRUE(Structure().m_topCells.contains(empty));
        guard.Release();
        Pass();
        EXPECT_FALSE(Structure().m_topCells.contains(empty));
    });
}

// Clearing a cell that receives takes its counts at once and its elements as soon as the chunk is in.
TEST_F(ExternalGridSlowReceiver, ClearingACellThatIsReceivingEmptiesItOnceTheChunkIsIn) {
    WithTheGridStarted([&] {
        HoldReceiving();
        ASSERT_EQ(DrawnCount(kTopLevel), 21);
        Manager::GetInstance().ClearGridData(kNotes, 0, {position});
        EXPECT_EQ(DrawnCount(kTopLevel), 0);
        EXPECT_TRUE(Drawn(0, kTopLevel).empty());
        LetGo();
        EXPECT_TRUE(TopLevelCell().chunks.empty());
        EXPECT_EQ(DrawnCount(kTopLevel), 0);
        // It is received anew on the next pass.
        Pass();
        EXPECT_EQ(Drawn(0, kTopLevel), (std::set<int>{0, 1, 2, 3, 4, 5, 6}));
    });
}

// A view that moves away while a cell is drawn gives back the cell's counts, and the cell is cleared after drawing.
TEST_F(ExternalGridSlowReceiver, AViewLeavingACellThatIsDrawnGivesBackItsCounts) {
    WithTheGridStarted([&] {
        g_drawGate.Arm();
        worker = std::thread([this] { Structure().Draw(&view.GetManager(), 0, camera, planes); });
        ASSERT_TRUE(g_drawGate.WaitInside());
        const OvbCoord3 far(9e9, 9e9, 0);
        LookDownAt(view.Camera(), far.x(), far.y());
        ASSERT_TRUE(camera.Update(0, &view, false));
        Pass();
        for (int level = 0; level <= kTopLevel; ++level)
            EXPECT_EQ(DrawnCount(level), 0) << "level " << level;
        LetGo();
        EXPECT_EQ(g_liveElements.load(), 0);
    });
}

/// Notes whose counting records the scheduling of the thread that asks.
class PolicyProbe : public PointCustomizer {
public:
    long OnRequestExternalElementNum(const OvbBox& box, int level) override {
        const Scheduling asking = SchedulingOf(gettid());
        nice = asking.nice;
        policy = asking.policy;
        return PointCustomizer::OnRequestExternalElementNum(box, level);
    }
    std::atomic<int> nice{0};
    std::atomic<int> policy{-1};
};

/// A view over the lattice, served by the receive thread of `customizer`, which waits for its stops 1 ms at a time.
void ServeOneView(TestView& view, PointCustomizer& customizer) {
    Manager& manager = Manager::GetInstance();
    ASSERT_TRUE(manager.AddCustomizer(&customizer));
    manager.StartReceiveAndDraw();
    LookDownAt(view.Camera(), 250000, 330000);
    OvvDrawMethodManagerViewInfo camera;
    ASSERT_TRUE(camera.Update(0, &view, false));
    manager.SetCurrentViewInfo({camera}, {OvvClipPlanes()});
    customizer.SetEndReceiveThreadWaitingInterval(1);
}

// The receive thread works at the lowest priority of the normal policy: below the drawing thread's, yet never
// starved. In a process of its own, since the grid starts once in a process.
TEST(ExternalGridThread, TheReceiveThreadRunsAtTheLowestOrdinaryPriority) {
    RunInChildProcess([&] {
        TestView view(64, 64);
        PolicyProbe probe;
        ServeOneView(view, probe);
        ASSERT_EQ(sched_getscheduler(0), SCHED_OTHER);
        ASSERT_TRUE(probe.StartReceiveThread());
        ASSERT_TRUE(WaitUntil([&] { return probe.policy.load() != -1; }, std::chrono::seconds(10)));
        probe.EndReceiveThread();
        EXPECT_EQ(probe.policy.load(), SCHED_OTHER);
        EXPECT_EQ(probe.nice.load(), 19);
    });
}

/// A host whose receiving costs processor time, as decoding elements does: half a millisecond of this thread's own
/// processor time a chunk, however long that takes on the clock.
class CostlyCustomizer : public PointCustomizer {
public:
    bool OnReceiveExternalElementList(const OvbBox& box, int level, long start, BlockData& block) override {
        const auto used = [] {
            timespec now{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
            return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
        };
        const auto until = used() + std::chrono::microseconds(500);
        while (used() < until) {
        }
        return PointCustomizer::OnReceiveExternalElementList(box, level, start, block);
    }
};

// With the processor taken by threads of normal priority, chunks still come in, and dropping what a customizer
// delivered or stopping its thread, both of which wait for the thread, do not hold up the host.
TEST(ExternalGridThread, OnABusyProcessorChunksComeAndTheReceiverStopsInTime) {
    RunInChildProcess([&] {
        using Clock = std::chrono::steady_clock;
        using std::chrono::milliseconds;
        const auto since = [](Clock::time_point start) {
            return std::chrono::duration_cast<milliseconds>(Clock::now() - start);
        };
        const auto requests = [](PointCustomizer& customizer) {
            const std::lock_guard lock(customizer.mutex);
            return customizer.requests.size();
        };
        TestView view(64, 64);
        CostlyCustomizer customizer;
        ServeOneView(view, customizer);
        const BusyProcessor busy;
        auto start = Clock::now();
        ASSERT_TRUE(customizer.StartReceiveThread());
        ASSERT_TRUE(WaitUntil([&] { return requests(customizer) >= 10; }));
        const milliseconds receiving = since(start);
        start = Clock::now();
        customizer.ClearAllExternalElementInfo();
        const milliseconds clearing = since(start);
        // The clearing started the thread again; it is stopped in the middle of its work.
        std::this_thread::sleep_for(milliseconds(30));
        start = Clock::now();
        customizer.EndReceiveThread();
        const milliseconds stopping = since(start);
        // Ten chunks take 5 ms of processor time: about 0.5 s here, some 2 s while the other tests load the machine
        // too, and never for a thread that runs only when nothing else wants the processor, while the spinners spin.
        EXPECT_LT(receiving, milliseconds(4000 * kSanitizedSlowdown)) << receiving.count() << " ms";
        EXPECT_LT(clearing, milliseconds(700 * kSanitizedSlowdown)) << clearing.count() << " ms";
        EXPECT_LT(stopping, milliseconds(700 * kSanitizedSlowdown)) << stopping.count() << " ms";
    });
}

// A stop wakes the receive thread from its pause between passes instead of waiting for the pause to run out.
TEST(ExternalGridThread, AStopWakesTheReceiverFromItsPause) {
    RunInChildProcess([] {
        using Clock = std::chrono::steady_clock;
        // Without views every pass is empty at once, so the thread spends its time in the pause.
        PointCustomizer customizer;
        std::vector<Clock::duration> stops;
        for (int round = 0; round < 20; ++round) {
            ASSERT_TRUE(customizer.StartReceiveThread());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const auto start = Clock::now();
            customizer.EndReceiveThread();
            stops.push_back(Clock::now() - start);
        }
        std::ranges::sort(stops);
        // A pause of 10 ms left to run out would make a typical stop wait about 8 ms.
        const Clock::duration median = stops[stops.size() / 2];
        EXPECT_LT(median, std::chrono::milliseconds(3))
            << std::chrono::duration_cast<std::chrono::microseconds>(median).count() << " us";
    });
}

// A customizer of static storage made before the grid ends after it, and must not reach back into it then. The
// process of its own ends normally, past both.
TEST(ExternalGridLifetime, ACustomizerThatOutlivesTheGridLeavesItAlone) {
    RunInChildProcess([] {
        static PointCustomizer survivor;
        EXPECT_TRUE(Manager::GetInstance().AddCustomizer(&survivor));
        EXPECT_EQ(Manager::GetInstance().GetCustomizer(kNotes, 0), &survivor);
    });
}

} // namespace
} // namespace ovbase
