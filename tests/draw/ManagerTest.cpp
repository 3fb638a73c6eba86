/*
 * Exercises the draw manager and the helpers around it: view ids and per-view settings, the
 * drawing lock, draw order, camera refresh, clip planes, scene layers, paths and icons. Tests of
 * plain settings use a bare manager, while those that need a host, a camera or an OpenGL context
 * go through TestView, whose arrow operator reaches its manager. Projects live in the one
 * OvmFilesManager that the tests share, so a test that creates one removes it again by its id.
 * Failure answers are mostly checked together with a LogCapture opened just before the call, so
 * that its messages belong to that call.
 */
#include "draw/DrawnClouds.h"
#include "draw/ManagerState.h"
#include "ovbase/draw/OvuFunc.h"
#include "ovbase/draw/OvvViewCondition.h"
#include "ovbase/draw/elements/OvvDwgModelDrawStatus.h"
#include "ovbase/draw/elements/OvvRefModelDrawStatus.h"
#include "ovbase/model/OvmBoxShape.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmFilesManager.h"
#include "ovbase/online/OvvGeomap.h"
#include "ovbase/online/OvvGeomapInfo.h"
#include "ovbase/spatial/OvuVisitPoints.h"
#include "platform/Clock.h"
#include "platform/Image.h"
#include "support/LogCapture.h"
#include "support/TestCloud.h"
#include "support/TestView.h"
#include "support/basic/Sandbox.h"

#include <gmock/gmock.h>

#include <functional>
#include <future>
#include <limits>
#include <random>

namespace ovbase {
namespace {

using namespace testing_support;
using Manager = OvvDrawMethodManager;

TEST(DrawManager, ViewIdsAreDenseAndUnknownOnesGetTheFixedAnswers) {
    Manager manager;
    for (int id = 0; id < Manager::MAX_VIEW_NUM; ++id)
        ASSERT_EQ(manager.RegisterNewViewID(), id);
    // With every id handed out, a further request gets -1 and adds no record, as the unchanged
    // size on the next line shows.
    EXPECT_EQ(manager.RegisterNewViewID(), -1);
    EXPECT_EQ(manager.GetAllGeomapInfo().size(), static_cast<std::size_t>(Manager::MAX_VIEW_NUM));
    // The value is written through the geomap and read through the manager, so both must reach the
    // same record. View 6 still has 255, which shows that the setting belongs to one view.
    manager.GetGeomap()->WithGeomapInfo(7, [](OvvGeomapInfo& info) { info.SetMapOpacity(99); });
    ASSERT_TRUE(manager.GetGeomapInfo(7).has_value());
    EXPECT_EQ(manager.GetGeomapInfo(7)->GetMapOpacity(), 99);
    EXPECT_EQ(manager.GetGeomapInfo(6)->GetMapOpacity(), 255);
    // These are the nearest ids on either side of the valid range 0 to MAX_VIEW_NUM - 1, where an
    // off-by-one in the range check would show.
    for (const int unknown : {-1, Manager::MAX_VIEW_NUM}) {
        const LogCapture log;
        EXPECT_FALSE(manager.GetGeomapInfo(unknown).has_value()) << unknown;
        EXPECT_EQ(log.Messages().size(), 1u) << unknown;
    }
    // A reset takes back the ids, so numbering starts at 0 again. After this only view 0 exists,
    // which makes 1 an unknown id below.
    manager.ResetDrawMethodManager();
    EXPECT_EQ(manager.RegisterNewViewID(), 0);

    const LogCapture log;
    // The refused radius of 9 is not kept: reading it for the same unknown id gives 1.4. The
    // shader query answers true for an unknown id but false for the real view 0, so the two cases
    // can be told apart. The three messages match the three calls with an unknown id.
    manager.SetEDLradius(1, 9);
    EXPECT_EQ(manager.GetEDLradius(1), 1.4f);
    EXPECT_TRUE(manager.IsEnabledEDLshader(-1));
    EXPECT_FALSE(manager.IsEnabledEDLshader(0));
    EXPECT_EQ(log.Messages().size(), 3u);
}

/// Takes every point, so that a walk that ran would show in the count.
struct TakeAll : OvuVisitPoints {
    int CheckNodeBox(const OvmPointCloud*, const float[2][3]) override { return kTake; }
    int CheckPointPosition(const OvmPointCloud*, const float[3]) override { return kTake; }
    void VisitPoint(const OvmPointCloud*, const float[3], const float*, const unsigned char*, const unsigned char*,
                    const std::uint16_t*) override {
        ++points;
    }
    int CheckPointCloud(const OvmPointCloud*) override { return 1; }
    bool CheckAborted() override { return false; }
    // Never set back to zero, so a walk started for one id would still show in the checks for the
    // ids after it.
    int points = 0;
};

// Every call that takes a view id answers one that the manager did not hand out with its failure result and a log
// entry, and never makes a record for it. (DrawBackground, which says nothing, has a test of its own.)
TEST(DrawManager, EveryPerViewCallRefusesAnIdItDidNotHandOut) {
    TestView view; // View 0.
    Manager& manager = view.GetManager();
    const int projectId = OvmFilesManager::GetInstance().CreateFiles();
    OvmFiles& project = *OvmFilesManager::GetInstance().GetFiles(projectId);
    TakeAll visitor;
    const float rgb[3] = {1, 0, 0};
    double point[3] = {};
    double depth = 0;
    ScreenPoint found;
    // Left without values on purpose of the check below: the refused call itself has to fill the
    // array with zeros.
    double equations[8][4];
    // refused makes the call with the given id and returns true when the answer was the failure
    // answer. Calls with no result to look at return true outright; for them the log entry and the
    // view count checked in the loop are the whole test.
    struct Call {
        const char* name;
        std::function<bool(int)> refused;
    };
    const Call calls[] = {
        {"Draw", [&](int id) { return !manager.Draw(id, &project); }},
        {"DrawFilesManager", [&](int id) { return !manager.DrawFilesManager(id); }},
        {"Accept", [&](int id) { return !manager.Accept(&visitor, id, &project) && visitor.points == 0; }},
        {"GetRough3DPoint",
         [&](int id) {
             return !manager.GetRough3DPoint(id, {1, 1}, 5, point, depth, found);
         }},
        {"GetRoughGroundPoint",
         [&](int id) {
             return !manager.GetRoughGroundPoint(id, {1, 1}, 5, point, found);
         }},
        {"GetGeomapInfo", [&](int id) { return !manager.GetGeomapInfo(id).has_value(); }},
        {"GetBackground", [&](int id) { return manager.GetBackground(id) == nullptr; }},
        {"SetBackgroundGradationColorUpside",
         [&](int id) {
             manager.SetBackgroundGradationColorUpside(id, rgb);
             return true;
         }},
        {"GetSectionExInfo", [&](int id) { return manager.GetSectionExInfo(id) == nullptr; }},
        {"GetSectionExCoefficient",
         [&](int id) {
             // The first and the last element are looked at, so clearing only a part of the eight
             // rows from either end is noticed.
             manager.GetSectionExCoefficient(id, equations, false, true);
             return equations[0][0] == 0 && equations[7][3] == 0;
         }},
        {"SetClipPlanes",
         [&](int id) {
             manager.SetClipPlanes(id, OvvClipPlanes());
             return true;
         }},
        {"IsInViewOperating",
         [&](int id) {
             // The flag is up during the call, so a false answer cannot come from an idle host. It
             // is lowered again before returning, because the calls after this one use the same
             // view.
             view.operating = true;
             const bool operating = manager.IsInViewOperating(id);
             view.operating = false;
             return !operating;
         }},
        {"InterruptDrawing",
         [&](int id) {
             view.interrupting = true;
             const bool interrupted = manager.InterruptDrawing(id);
             view.interrupting = false;
             return !interrupted;
         }},
        {"InvalidateView",
         [&](int id) {
             // Compares with the count before the call rather than with zero, since the view lives
             // through the whole table and may have had requests already.
             const int before = view.repaintRequests;
             manager.InvalidateView(id);
             return view.repaintRequests == before;
         }},
        {"SetPointSize",
         [&](int id) {
             // Reads view 0, the only real one, to see that a size meant for an unknown id did not
             // land there.
             manager.SetPointSize(id, 7);
             return manager.GetPointSize(0) != 7;
         }},
        {"ResetPointCloudDrawStatus",
         [&](int id) {
             manager.ResetPointCloudDrawStatus(id);
             return true;
         }},
        {"GetHbxView", [&](int id) { return manager.GetHbxView(id) == nullptr; }},
        {"GetRefModelDrawStatus", [&](int id) { return manager.GetRefModelDrawStatus(id) == nullptr; }},
        {"GetAllDwgModelDrawStatus", [&](int id) { return manager.GetAllDwgModelDrawStatus(id) == nullptr; }},
        {"GetPointColorOverrideMethod", [&](int id) { return manager.GetPointColorOverrideMethod(id) == nullptr; }},
    };
    // GetViewNum() is 1 here, the first id not handed out. The very large ids would be costly or
    // impossible for code that grew its records to fit the id, and the view count below must stay
    // 1.
    for (const int id : {-1, manager.GetViewNum(), 2'000'000, std::numeric_limits<int>::max()}) {
        for (const Call& call : calls) {
            // A new capture for each call, so that a message from an earlier call cannot stand in
            // for a missing one.
            const LogCapture log;
            EXPECT_TRUE(call.refused(id)) << call.name << " " << id;
            EXPECT_FALSE(log.Messages().empty()) << call.name << " " << id;
            EXPECT_EQ(manager.GetViewNum(), 1) << call.name << " " << id;
        }
    }
    OvmFilesManager::GetInstance().RemoveFiles(projectId);
}

TEST(DrawManager, ModelTimeBudgetsAreSetPerViewAndLimitsOnlyRaiseTheAreas) {
    Manager manager;
    manager.RegisterNewViewID();
    manager.RegisterNewViewID();
    // The defaults are read before anything is set. Later view 0 must still answer 30 after view 1
    // was given 50.
    EXPECT_EQ(manager.GetRefModelGoalViewingDrawTime(1), 30u);
    EXPECT_EQ(manager.GetRefModelLargeModelThreshold(1), 1.0);
    EXPECT_EQ(manager.GetRefModelRoughModelThreshold(1), 0.004);
    EXPECT_EQ(manager.GetDwgModelMinScreenAreaLimit(1), 100.0);
    manager.SetRefModelGoalViewingDrawTime(1, 50);
    manager.SetDwgModelGoalViewingDrawTime(1, 70);
    EXPECT_EQ(manager.GetRefModelGoalViewingDrawTime(1), 50u);
    EXPECT_EQ(manager.GetDwgModelGoalViewingDrawTime(1), 70u);
    EXPECT_EQ(manager.GetRefModelGoalViewingDrawTime(0), 30u);

    // The reference is taken once and read after each change below, so it has to stay the view's
    // live record and not a snapshot.
    const OvvRefModelDrawStatus& status = *manager.GetRefModelDrawStatus(1);
    // A limit acts as a lower bound on the areas. With 2 the areas stay at 4, as they are already
    // larger; with 10 both rise to 10.
    manager.SetRefModelMinScreenAreaLimit(1, 2);
    EXPECT_EQ(manager.GetRefModelMinScreenAreaLimit(1), 2.0);
    EXPECT_EQ(status.GetViewingMinScreenArea(), 4.0);
    EXPECT_EQ(status.GetDetailDrawMinScreenArea(), 4.0);
    manager.SetRefModelMinScreenAreaLimit(1, 10);
    EXPECT_EQ(status.GetViewingMinScreenArea(), 10.0);
    EXPECT_EQ(status.GetDetailDrawMinScreenArea(), 10.0);
    manager.SetDwgModelMinScreenAreaLimit(1, 200);
    EXPECT_EQ(manager.GetAllDwgModelDrawStatus(1)->GetViewingMinScreenArea(), 200.0);

    const LogCapture log;
    // Only views 0 and 1 exist, so -1 and 2 are both unknown. The setter and the getter log once
    // each, and the getter answers 0.
    manager.SetRefModelGoalViewingDrawTime(-1, 50);
    EXPECT_EQ(manager.GetRefModelGoalViewingDrawTime(2), 0u);
    EXPECT_EQ(log.Messages().size(), 2u);
}

TEST(DrawManager, OnlyARealChangeInvalidatesTheImages) {
    Manager manager;
    manager.RegisterNewViewID();
    manager.SetValidGLDepthAndColorBuffer(0, true);
    // As a float this is the next value after 1, about 1.2e-7 higher. It must count as no change,
    // or rounding in a host would throw away images that are still good. The two calls after it
    // hand in what the manager already has.
    manager.SetPointSize(0, 1.0000001f);
    manager.SetDrawShape(0, manager.GetDrawShape(0));
    manager.SetCondition(OvvViewCondition());
    EXPECT_TRUE(manager.IsValidGLDepthAndColorBuffer(0));
    // A difference of 0.1 is a real change, so the flag set above falls and the images have to be
    // drawn again.
    manager.SetPointSize(0, 1.1f);
    EXPECT_FALSE(manager.IsValidGLDepthAndColorBuffer(0));

    // A manager without primitives still takes a condition's display settings.
    struct WithoutPrimitives : Manager {
        // Returning null takes the primitives away, so SetCondition must check the pointer and
        // still carry on to the other settings.
        OvvPrimitiveModelDrawMethod* GetPrimitiveModelDrawMethod() override { return nullptr; }
    } plain;
    OvvViewCondition condition;
    condition.SetShowNote(true);
    plain.SetCondition(condition);
    EXPECT_TRUE(plain.IsShowNote());
}

TEST(DrawManager, DerivedLineWeightsKeyColoursAndThePlaybackClock) {
    Manager manager;
    // The 10 given for Thin comes back for none of the seven weights, while the values for Normal
    // and Thick return as they were set.
    manager.SetTableLineWeight(LineWeight::Normal, 200);
    manager.SetTableLineWeight(LineWeight::Thick, 301);
    manager.SetTableLineWeight(LineWeight::Thin, 10);
    std::vector<int> weights;
    for (int i = 0; i <= 6; ++i)
        weights.push_back(manager.GetTableLineWeight(static_cast<LineWeight>(i)));
    EXPECT_THAT(weights, testing::ElementsAre(200, 301, 500, 100, 250, 400, 0));

    float r, g, b;
    // The expected values follow from the key: 23 * 123 = 2829, which leaves 13 modulo 256, so red
    // is 0.4 * 13 / 255, about 0.02. 53 * 123 = 6519 leaves 119, so blue is 0.4 * 119 / 255 + 0.6,
    // about 0.79.
    Manager::FloatToRGB(1, r, g, b); // Key 123, whose hue is blue.
    EXPECT_FLOAT_EQ(r, 0.4f * (23 * 123 % 256) / 255);
    EXPECT_FLOAT_EQ(b, 0.4f * (53 * 123 % 256) / 255 + 0.6f);

    // Static, so that the tick source below can read it without a capture.
    static std::uint32_t now;
    // The clock starts 500 ticks before its largest value. Adding 2000 wraps it to 1499 in the
    // first pass, and only an unsigned 32-bit difference still gives 2000.
    now = UINT32_MAX - 500;
    platform::SetTickSource([] { return now; });
    // Time passes in all three rounds but counts only while playing. Two rounds of 2000 ms give
    // 4,000,000 microseconds; the paused one must not be added when playing resumes.
    for (const bool play : {true, false, true}) {
        manager.SetPlayDynamicSensor(play);
        now += 2000;
        manager.UpdateDynamicSensorCurrentTime();
    }
    EXPECT_EQ(manager.GetDynamicSensorTimeMicroSec(), 4'000'000u);
}

TEST(DrawManager, TheDrawingLockNestsOnItsThreadAndTimesOutOnOthers) {
    // The lock object is a temporary, so a lock that was acquired is given back before the answer
    // is used. get() waits for that answer.
    const auto tryElsewhere = [] {
        return std::async([] { return Manager::TryCriticalSectionForDrawPointCloud(5).IsAcquired(); }).get();
    };
    {
        const Manager::CriticalSectionForDrawPointCloud held;
        // The same thread gets the lock again without waiting although it holds it already. This
        // inner lock ends with the statement, and the outer one must still keep others out on the
        // next line.
        EXPECT_TRUE(Manager::TryCriticalSectionForDrawPointCloud(0).IsAcquired());
        EXPECT_FALSE(tryElsewhere());
    }
    // The holder went out of scope with the block above, which released the lock.
    EXPECT_TRUE(tryElsewhere());
}

// Each entry is (highlighted, squared distance, point count); the project index names it.
TEST(DrawnClouds, HighlightedFirstThenNearestAndOfEquallyNearTheLargest) {
    // The largest double stands for a cloud that cannot be drawn and so sorts behind every real
    // distance.
    constexpr double kUndrawable = std::numeric_limits<double>::max();
    struct Case {
        const char* name;
        std::vector<DrawnCloud> clouds;
        std::vector<std::size_t> order;
    };
    // In the perspective case cloud 3 comes first because it is highlighted, although it is
    // farthest away. Cloud 0 follows at 50. Clouds 1 and 2 are only 0.0004 apart, which counts as
    // equally near, so the one with 20 points goes before the one with 10. In the parallel case
    // the drawable clouds all have distance 0, and the point count alone orders them: 30 before 5.
    const std::vector<Case> cases = {
        {"perspective",
         {{nullptr, 0, false, 50, 5},
          {nullptr, 1, false, 100.0004, 10},
          {nullptr, 2, false, 100.0, 20},
          {nullptr, 3, true, 1e9, 1}},
         {3, 0, 2, 1}},
        {"parallel",
         {{nullptr, 0, false, 0, 5}, {nullptr, 1, false, kUndrawable, 0}, {nullptr, 2, false, 0, 30}},
         {2, 0, 1}},
        // Closer than 0.001 to the first of a run counts, not to its neighbour: no chain of small steps.
        {"run",
         {{nullptr, 0, false, 10.0, 1}, {nullptr, 1, false, 10.0009, 2}, {nullptr, 2, false, 10.0018, 3}},
         {1, 0, 2}},
    };
    // Each case is copied because SortForDrawing reorders the vector it is given and the table is
    // const. In the run case the second cloud is 0.0009 from the first and joins it, so its larger
    // count puts it ahead. The third is 0.0018 from the first and starts a run of its own, despite
    // having the most points.
    for (Case c : cases) {
        SortForDrawing(c.clouds);
        std::vector<std::size_t> order;
        for (const DrawnCloud& cloud : c.clouds)
            order.push_back(cloud.projectIndex);
        EXPECT_EQ(order, c.order) << c.name;
    }
}

TEST(DrawManager, AFrameOfAViewThatIsNotThereFailsAndLogs) {
    TestView view(16, 16);
    // An empty project is enough here, as only the result and the log matter.
    const int id = OvmFilesManager::GetInstance().CreateFiles();
    view.BeginFrame();
    for (const int viewId : {-1, 1}) {
        const LogCapture log;
        EXPECT_FALSE(view->DrawFilesManager(viewId, Manager::kDrawAll)) << viewId;
        EXPECT_FALSE(log.Messages().empty()) << viewId;
    }
    // The same frame succeeds for view 0, so the failures above were due to the id and not to the
    // context or the project.
    EXPECT_TRUE(view->DrawFilesManager(0, Manager::kDrawAll));
    OvmFilesManager::GetInstance().RemoveFiles(id);
}

/// A host whose camera cannot be read for one frame.
class FailingCameraHost : public TestView {
public:
    FailingCameraHost() : TestView(32, 32) {}

    bool GetFrustum(int viewId, double& left, double& right, double& bottom, double& top, double& zNear,
                    double& zFar) override {
        // When the flag is set, the base class is not asked and the output arguments stay as the
        // caller left them, so a caller must not use them after a false result.
        return !failFrustum && TestView::GetFrustum(viewId, left, right, bottom, top, zNear, zFar);
    }
    bool GetViewport(int viewId, int& left, int& right, int& bottom, int& top) override {
        return !failViewport && TestView::GetViewport(viewId, left, right, bottom, top);
    }
    // The hooks only count, so that a test can see whether each frame calls them as a pair.
    void OnPreDraw(int) override { ++preDraws; }
    void OnPostDraw(int) override { ++postDraws; }

    bool failFrustum = false;
    bool failViewport = false;
    int preDraws = 0;
    int postDraws = 0;
};

// A frame whose camera cannot be refreshed logs it and draws with the camera it had, rather than drawing nothing.
TEST(DrawManager, AFrameWhoseCameraCannotBeReadDrawsWithTheLastOne) {
    FailingCameraHost view;
    const int id = OvmFilesManager::GetInstance().CreateFiles();
    OvmFiles& project = *OvmFilesManager::GetInstance().GetFiles(id);
    OvmBoxShape& box = *project.GetBoxShapeArray().at(static_cast<std::size_t>(project.CreateBoxShape()));
    box.SetBox(OvbBox({-300, -300, -100}, {300, 300, 0}));
    const float white[4] = {1, 1, 1, 1};
    box.SetColor(white);
    // This good frame gives the manager a camera to fall back on, and its pixel count is what the
    // failing frames are measured against.
    const int shown = view.Draw().CountOtherThan(Rgba{});
    ASSERT_GT(shown, 0);

    // Frustum and viewport fail one at a time, so each refresh has to cope with its own failure.
    // The flag is cleared at the end of a round, before the other one is set.
    for (bool* fail : {&view.failFrustum, &view.failViewport}) {
        view.BeginFrame(); // The host itself still has its camera.
        *fail = true;
        view.preDraws = view.postDraws = 0;
        const LogCapture log;
        EXPECT_TRUE(view->DrawFilesManager(0, Manager::kDrawAll));
        // The same number of pixels as in the good frame means that the box was drawn with the
        // same camera, not merely that something appeared.
        EXPECT_EQ(view.Gl().Read().CountOtherThan(Rgba{}), shown);
        // A failed refresh must not skip or repeat the hooks, since a host may pair work done in
        // one with work done in the other.
        EXPECT_EQ(view.preDraws, 1);
        EXPECT_EQ(view.postDraws, 1);
        EXPECT_FALSE(log.Messages().empty()) << "the failed refresh is logged";
        EXPECT_EQ(view->GetViewInfo(0).GetViewportRight(), 32) << "the last frame's viewport is kept";
        *fail = false;
    }
    // Without any host to ask there is no frame.
    Manager bare;
    // The id is valid here, so the failure below comes from the missing host alone. Having no
    // earlier camera, this manager has nothing to fall back on.
    ASSERT_EQ(bare.RegisterNewViewID(), 0);
    const LogCapture log;
    EXPECT_FALSE(bare.DrawFilesManager(0, Manager::kDrawAll));
    EXPECT_FALSE(log.Messages().empty());
    OvmFilesManager::GetInstance().RemoveFiles(id);
}

// The preview of a background view is read into pixel buffer objects, which are made again, at the same size, once
// the host has freed them.
TEST(DrawManager, ThePreviewBuffersAreMadeAgainAfterTheyWereFreed) {
    TestView view(64, 64);
    const int id = OvmFilesManager::GetInstance().CreateFiles();
    AddCloud(*OvmFilesManager::GetInstance().GetFiles(id),
             TestCloud{.positions = Lattice(10, 50)}.Write(Scratch("preview.wqm")));
    view->SetEnabledAsyncDraw(true);
    for (int round = 0; round < 2; ++round) {
        view.Camera().eye = OvbCoord3(round * 100.0, 0, 10000); // A new view, which needs a new preview.
        view.DrawSettled();
        // A reference to the manager's own record, so the check after CleanGLRC sees the names
        // return to 0 without asking for the status again.
        const OvvDrawMethodManagerViewStatus& status = view->GetViewStatus(0);
        EXPECT_NE(status.GetPBOcolor(), 0u) << "round " << round;
        EXPECT_NE(status.GetPBOdepth(), 0u) << "round " << round;
        // Frees the buffers while the view's size stays the same. The second round therefore only
        // passes if a name of 0, and not just a change of size, makes the manager create them
        // again.
        view->CleanGLRC();
        EXPECT_EQ(status.GetPBOcolor(), 0u);
    }
    OvmFilesManager::GetInstance().RemoveFiles(id);
}

TEST(ViewInfo, PixelsAgreeWithTheClosedFormAndMeetATiltedPlane) {
    TestView view(200, 100);
    view.Camera() = {.eye = {3000, -4000, 5000}, .target = {100, 200, 0}, .up = {0, 0, 1}};
    const OvbCoord3 point(400, -150, 320);
    OvvDrawMethodManagerViewInfo info;

    for (const auto projection : {TestCamera::Projection::Perspective, TestCamera::Projection::Parallel}) {
        view.Camera().projection = projection;
        ASSERT_TRUE(info.Update(0, &view, true));
        // The camera's own projection formula is the yardstick, worked out apart from the matrices
        // in info. It counts y from the bottom and the screen counts from the top, hence 100 - y
        // for a view 100 pixels high.
        const OvbCoord3 expected = view.Camera().Project(point, 200, 100);
        double pixel[2];
        info.WorldToScreenDouble(point, pixel);
        EXPECT_NEAR(pixel[0], expected.x(), 1e-9);
        EXPECT_NEAR(pixel[1], 100 - expected.y(), 1e-9);

        OvbCoord3 met;
        // The plane is given by a point and a normal. The offset (700, 0, -700) is perpendicular
        // to (1, 2, 1), as 700 + 0 - 700 = 0, so the plane also passes through the original point
        // and the pixel's line must meet it there. In perspective the call answers false and the
        // point is not compared.
        const bool meets = info.ScreenToWorldDouble(pixel, met, point + OvbVector3(700, 0, -700), {1, 2, 1});
        EXPECT_EQ(meets, info.IsParallel());
        EXPECT_TRUE(!meets || met.IsEqualCoord(point, 1e-6));
    }
}

TEST(ViewInfo, ANarrowParallelViewCountsAsHugeSooner) {
    TestView view;
    // The camera looks straight down at x = 2,000,000 in both checks, so only the height of the
    // view decides: a half height of 500 counts as huge, 10000 does not.
    view.Camera() = {.eye = {2e6, 0, 1000}, .target = {2e6, 0, 0}, .halfHeight = 500};
    EXPECT_TRUE(view.IsHugeCoordinate(0));
    view.Camera().halfHeight = 10000;
    EXPECT_FALSE(view.IsHugeCoordinate(0));
}

TEST(ClipPlanes, APlacedBoxKeepsWhatBruteForceKeepsWithAnySetOfPlanes) {
    const OvbBox box({-100, -50, -20}, {200, 80, 60});
    // A fixed seed, so that a failure can be repeated.
    std::mt19937 random(1);
    std::uniform_real_distribution<double> coordinate(-250, 250);
    // Mirroring reverses the handedness of the placement. Plane normals worked out from the placed
    // corners could then point outwards, and the planes would keep the wrong side.
    for (const double mirror : {1.0, -1.0}) {
        const OvbMatrix4 placed = OvbMatrix4().Scale(mirror, 1, 1).Rotate(0.7, {1, 2, 3}).Translate({500, -300, 90});
        OvvClipPlanes planes;
        planes.SetAllPlanesByBox(box, placed);
        // Each of the 64 values is a set of planes, with bit i switching plane i. At 0 no plane is
        // on and every point is kept.
        for (int enabled = 0; enabled < 64; ++enabled) {
            for (int i = 0; i < 6; ++i)
                planes.SetEnabledPlane(i, enabled >> i & 1);
            for (int n = 0; n < 50; ++n) {
                // The ranges are about 250, 125 and 83 to either side, wider than the box on every
                // axis, so points fall both inside and beyond each plane.
                const OvbCoord3 p(coordinate(random), coordinate(random) / 2, coordinate(random) / 3);
                bool kept = true;
                // Plane i belongs to axis i / 2, with even numbers for the lower side and odd ones
                // for the upper. Plane 3, for example, keeps y <= 80.
                for (int i = 0; i < 6; ++i) {
                    if (enabled >> i & 1)
                        kept = kept && (i % 2 ? p[i / 2] <= box.GetMax()[i / 2] : p[i / 2] >= box.GetMin()[i / 2]);
                }
                ASSERT_EQ(planes.IsInterference(p * placed), kept) << "planes " << enabled;
                // A box without size, given in the coordinates before placing. For a single point
                // the box test has no room to be cautious, so it must agree exactly with the point
                // test.
                const float speck[2][3] = {{float(p.x()), float(p.y()), float(p.z())},
                                           {float(p.x()), float(p.y()), float(p.z())}};
                int status[6] = {};
                ASSERT_EQ(planes.MayInterference(status, placed, speck), kept);
            }
        }
    }
}

TEST(SectionPlanes, TheViewsPlanesComeFirstThenItsFarAndNearPlanes) {
    TestView view;
    view.Camera() = {.eye = {3000, -4000, 5000}, .target = {100, 200, 0}, .up = {0, 0, 1}, .zNear = 100, .zFar = 20000};
    const int project = OvmFilesManager::GetInstance().CreateFiles(); // Without one a frame reads no camera.
    // A frame is needed for the manager to take over the camera, from which it later derives the
    // far and near planes.
    view.Draw();
    OvmFilesManager::GetInstance().RemoveFiles(project);
    OvvClipPlanes planes;
    // Plane 0 gets coefficients but is not switched on, while plane 2 gets both. The two queries
    // below differ in how they treat plane 0.
    planes.SetPlane(0, 1, 0, 0, 7);
    planes.SetPlane(2, 0, 2, 0, -5);
    planes.SetEnabledPlane(2, true);
    view->SetClipPlanes(0, planes);

    double rows[8][4];
    // With both flags true, planes that are off read as zero rows, so only row 2 carries its
    // coefficients, and rows 6 and 7 hold the far and near planes.
    view->GetSectionExCoefficient(0, rows, true, true);
    EXPECT_THAT(rows[2], testing::ElementsAre(0, 2, 0, -5));
    for (const int row : {0, 1, 3, 4, 5})
        EXPECT_THAT(rows[row], testing::Each(0.0)) << row;
    // Along the line of sight, row 6 keeps what lies before the far plane and row 7 what lies beyond the near one.
    const OvbVector3 sight = (view.Camera().target - view.Camera().eye).Normalize();
    // Puts a point at the given distance from the eye into the row's plane equation; a positive
    // result means the point is kept. The distances used below lie just to either side of the far
    // plane at 20000 and the near plane at 100.
    const auto value = [&](int row, double distance) {
        const OvbCoord3 p = view.Camera().eye + sight * distance;
        return rows[row][0] * p.x() + rows[row][1] * p.y() + rows[row][2] * p.z() + rows[row][3];
    };
    EXPECT_GT(value(6, 19000), 0);
    EXPECT_LT(value(6, 21000), 0);
    EXPECT_GT(value(7, 110), 0);
    EXPECT_LT(value(7, 90), 0);

    // With both flags false, plane 0 shows its coefficients although it is off, and the row for
    // the far plane is zero.
    view->GetSectionExCoefficient(0, rows, false, false);
    EXPECT_THAT(rows[0], testing::ElementsAre(1, 0, 0, 7));
    EXPECT_THAT(rows[6], testing::Each(0.0));
    const LogCapture log;
    // Row 0 still holds 1, 0, 0, 7 from the call before, so zeros here prove that the call for an
    // unknown view clears the array.
    view->GetSectionExCoefficient(1, rows, false, true);
    EXPECT_THAT(rows[0], testing::Each(0.0));
    EXPECT_EQ(log.Messages().size(), 1u);
}

TEST(SceneInfo, LayerArraysThatSayNothingReadBackAsNull) {
    OvvSceneInfo scene;
    std::vector<unsigned char> bytes(1024, 1);
    // One hidden layer is enough for the array to carry information, so it is kept. Once every
    // byte is 1 again nothing is hidden, and the getter gives null.
    bytes[7] = 0;
    scene.SetLayerVisibleArray(bytes.data());
    ASSERT_TRUE(scene.GetLayerVisibleArray());
    bytes[7] = 1;
    scene.SetLayerVisibleArray(bytes.data());
    EXPECT_FALSE(scene.GetLayerVisibleArray());
}

TEST(SceneInfo, ArraysCopyFromSceneToSceneAlsoWhenTheySayNothing) {
    // A host copies a scene's layers by handing one scene's getters to another's setters; null is their "nothing".
    std::vector<unsigned char> visible(OvvSceneInfo::LAYER_MAX_NUM, 1);
    // One entry in each array departs from the neutral value, so that the target has something to
    // lose: layer 3 is hidden, and byte 23, the alpha of layer 5, is 255.
    visible[3] = 0;
    std::vector<unsigned char> colors(4 * OvvSceneInfo::LAYER_MAX_NUM, 0);
    colors[4 * 5 + 3] = 255;
    OvvSceneInfo target;
    target.SetLayerVisibleArray(visible.data());
    target.SetLayerColorHRGBAArray(colors.data());
    target.SetLayerColorLRGBAArray(colors.data());

    const OvvSceneInfo plain;
    // The setters must accept null and drop what they held. Ignoring it would leave the old layers
    // in the target after a copy from a plain scene.
    target.SetLayerVisibleArray(plain.GetLayerVisibleArray());
    target.SetLayerColorHRGBAArray(plain.GetLayerColorHRGBAArray());
    target.SetLayerColorLRGBAArray(plain.GetLayerColorLRGBAArray());
    EXPECT_FALSE(target.GetLayerVisibleArray());
    EXPECT_FALSE(target.GetLayerColorHRGBAArray());
    EXPECT_FALSE(target.GetLayerColorLRGBAArray());
}

TEST(OvuFunc, ABaseIsStrippedOnlyAtASeparator) {
    // The path is taken by value because DeleteBasePath changes it in place. The prefix marks a
    // false result and also shows that the path was left as it was.
    const auto strip = [](std::wstring path, const std::wstring& base) {
        return OvuFunc::DeleteBasePath(path, base) ? path : L"kept " + path;
    };
    // Slash and backslash match each other, and both separators after the base are removed. A path
    // equal to its base becomes empty and still counts as stripped.
    EXPECT_EQ(strip(L"C:\\data\\\\proj\\a.png", L"C:/data"), L"proj\\a.png");
    EXPECT_EQ(strip(L"C:\\data", L"C:\\data"), L"");
    // The base is a prefix of the text, but the next character is 2 and not a separator. The case
    // after it shows that letter case matters.
    EXPECT_EQ(strip(L"C:\\data2\\a", L"C:\\data"), L"kept C:\\data2\\a");
    EXPECT_EQ(strip(L"C:\\data\\a", L"C:\\Data"), L"kept C:\\data\\a");
}

TEST(OvuFunc, AnIconIsTheImageStretchedAndTurnedBottomUp) {
    platform::RgbaImage image(3, 2); // Top row red, bottom row blue, half transparent.
    for (int x = 0; x < 3; ++x) {
        const std::uint8_t top[4] = {255, 0, 0, 128}, bottom[4] = {0, 0, 255, 128};
        std::copy_n(top, 4, image.Pixel(x, 0));
        std::copy_n(bottom, 4, image.Pixel(x, 1));
    }
    // 32 x 32 pixels of 4 bytes are 4096 bytes. The filler 7 occurs nowhere in the image, so bytes
    // left unwritten would be seen.
    std::vector<std::uint8_t> icon(4096, 7);
    std::int32_t height = 0, width = 0;
    // With false as the last argument the icon comes out opaque: the alpha of 128 in the image
    // turns into 255 below. The larger icon is made with true and keeps 128.
    OvuFunc::CreateSymbolIcon(image, icon.data(), height, width, false);
    EXPECT_EQ(height, 32);
    EXPECT_EQ(width, 32);
    EXPECT_THAT(std::vector(icon.begin(), icon.begin() + 4), testing::ElementsAre(0, 0, 255, 255)); // Bottom left.
    EXPECT_THAT(std::vector(icon.end() - 4, icon.end()), testing::ElementsAre(255, 0, 0, 255));     // Top right.

    std::vector<std::uint8_t> large;
    OvuFunc::CreateVariableSizeSymbolIcon(image, 40, large, height, width, true);
    // The pixels need 40 * 40 * 4 = 6400 bytes and the buffer is larger, so byte 6400 is the first
    // one after them and must be 0.
    EXPECT_EQ(large.size(), 8192u);
    EXPECT_EQ(large[3], 128);
    EXPECT_EQ(large[4 * 40 * 40], 0); // Beyond the pixels.
    // A side of 1,048,576 pixels would need 2^42 bytes. The height still reads 40 from the call
    // before.
    OvuFunc::CreateVariableSizeSymbolIcon(image, 1 << 20, large, height, width, true);
    EXPECT_EQ(height, 40); // Refused: nothing written.
}

} // namespace
} // namespace ovbase
