/*
 * Walks the points of a project's clouds with a visitor that counts them, and checks what the walk
 * reaches, what it refuses, and what it does with a camera outside a grid's cells. The walk goes
 * by the view's last frame, so a test draws or paints before it expects a walk to follow the
 * camera. The fixture gives each test a view and a project with one cloud of 4 * 4 * 4 points.
 */
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmFilesManager.h"
#include "ovbase/model/OvmPointCloudInternal.h"
#include "ovbase/spatial/OvuGridPointCloudInfoManager.h"
#include "ovbase/spatial/OvuVisitPoints.h"
#include "support/LogCapture.h"
#include "support/TestCloud.h"
#include "support/TestView.h"
#include "support/basic/Sandbox.h"

#include <gmock/gmock.h>

#include <cmath>
#include <limits>

namespace ovbase {
namespace {

using namespace testing_support;

/// Takes every point, and can refuse clouds or end the walk.
struct CountingVisitor : OvuVisitPoints {
    // Boxes and single points are always taken, so the counts depend on the answer for the cloud
    // and on the walk itself.
    int CheckNodeBox(const OvmPointCloud*, const float[2][3]) override { return kTake; }
    int CheckPointPosition(const OvmPointCloud*, const float[3]) override { return kTake; }
    void VisitPoint(const OvmPointCloud*, const float position[3], const float*, const unsigned char*,
                    const unsigned char*, const std::uint16_t*) override {
        ++points;
        // Lets a test tell that the right points came, where the number alone would also fit one
        // point visited 64 times.
        sumX += position[0];
    }
    int CheckPointCloud(const OvmPointCloud*) override { return cloudAnswer; }
    bool CheckAborted() override { return abort; }

    int points = 0;
    double sumX = 0;
    // As the first test shows, 0 refuses a cloud, while 1 and -1 both let it through.
    int cloudAnswer = 1;
    bool abort = false;
};

class PointWalk : public testing::Test {
protected:
    PointWalk() {
        TestCloud cloud{.positions = Lattice(4, 100)};
        AddCloud(project, cloud.Write(Scratch("lattice.wqm")));
    }
    // Runs before the members are destroyed, so the project is removed while the view still
    // exists.
    ~PointWalk() override { OvmFilesManager::GetInstance().RemoveFiles(projectId); }

    TestView view;
    // Must stay above the project, which is looked up by this number: members are initialised in
    // the order they are declared.
    const int projectId = OvmFilesManager::GetInstance().CreateFiles();
    OvmFiles& project = *OvmFilesManager::GetInstance().GetFiles(projectId);
};

TEST_F(PointWalk, VisitsEveryPointOfTheShownClouds) {
    view.Draw(); // The walk sees what the view's last frame saw.
    CountingVisitor visitor;
    ASSERT_TRUE(view->Accept(&visitor, 0, &project));
    EXPECT_EQ(visitor.points, 64);
    // Each of the four x values belongs to 4 * 4 = 16 points, which gives 16 * 600 = 9600.
    EXPECT_DOUBLE_EQ(visitor.sumX, 16 * (0 + 100 + 200 + 300));

    CountingVisitor refusing;
    refusing.cloudAnswer = 0;
    // Refusing each cloud is no failure: the walk succeeds and visits nothing.
    ASSERT_TRUE(view->AcceptFilesManager(&refusing, 0));
    EXPECT_EQ(refusing.points, 0);
    CountingVisitor negative; // Only tiles are skipped by a negative answer.
    negative.cloudAnswer = -1;
    // The number 999 adds no points and does not make the walk fail.
    ASSERT_TRUE(view->AcceptFilesManager(&negative, 0, {projectId, 999}));
    EXPECT_EQ(negative.points, 64);
}

// Two sorts of refusal: a null project, a null visitor and a view number out of range each write a
// log entry, while an empty list of projects and hidden clouds fail silently, so the count stays
// at 3.
TEST_F(PointWalk, RefusesWhatItCannotWalk) {
    CountingVisitor visitor;
    const LogCapture log;
    EXPECT_FALSE(view->Accept(&visitor, 0, nullptr));
    EXPECT_FALSE(view->AcceptFilesManager(nullptr, 0));
    EXPECT_FALSE(view->AcceptFilesManager(&visitor, 5));
    EXPECT_EQ(log.Messages().size(), 3u);
    EXPECT_FALSE(view->AcceptFilesManager(&visitor, 0, {}));
    view->SetShowPointCloud(false);
    view->SetShowBackgroundPointCloud(false);
    EXPECT_FALSE(view->AcceptFilesManager(&visitor, 0));
    EXPECT_EQ(log.Messages().size(), 3u);
    EXPECT_EQ(visitor.points, 0);
}

// The cells of a grid are numbered by int; a camera beyond them, or at no number, is refused with a log entry.
TEST_F(PointWalk, ACameraOutsideTheGridsCellsFailsTheWalkAndLeavesOutTheGridsTiles) {
    OvuGridPointCloudInfoManager& grid =
        *project.GetGridPocInfoManagerArray().at(static_cast<std::size_t>(project.CreateGridPocInfoManager()));
    grid.SetGridPocFolder(Scratch("far-tiles").wstring());
    grid.SetGridPocWidth({1000.0});
    view->SetShowBackgroundPointCloud(true);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Beyond the cells; in the last cell but one, whose neighbours two cells on are beyond; at no number.
    for (const double x : {3e12, (std::numeric_limits<int>::max() - 0.5) * 1000, -3e12, nan}) {
        view.Camera().eye = {x, 0, 10000};
        // Only the eye gets no number; the target stays finite.
        view.Camera().target = {std::isnan(x) ? 0 : x, 0, 0};
        // Made anew for each camera, so an entry from the camera before cannot satisfy the check.
        const LogCapture log;
        for (const bool printing : {false, true}) {
            view->SetPrinting(printing);
            view.Paint();
        }
        view->SetPrinting(false);
        EXPECT_TRUE(log.Contains("for the cells of a grid")) << x;
        CountingVisitor visitor;
        // The project's own cloud is not visited either: the walk fails as a whole, before the
        // first point.
        EXPECT_FALSE(view->AcceptFilesManager(&visitor, 0)) << x;
        EXPECT_EQ(visitor.points, 0) << x;
    }
}

} // namespace
} // namespace ovbase
