/*
 * Exercises the registry of projects, the single OvmFilesManager that the whole process shares.
 * Projects enter it by being constructed or through CreateFiles, get an id there, and leave it
 * when removed or destroyed. The tests cover ids and their order, the events sent to listeners,
 * the choice of drawn projects, and the questions and walks that run over several projects at
 * once. As the registry outlives each test, the fixture has to put it back to an empty state.
 */
#include "ProjectFixture.h"
#include "ovbase/model/FilesManagerPrimitiveModelEnumerator.h"
#include "ovbase/primitives/OvmPrimitiveModelEnumeratorRAII.h"
#include "ovbase/spatial/OvuVisitPoints.h"
#include "support/LogCapture.h"

#include <limits>

namespace project_fixture {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class Registry : public testing::Test {
protected:
    ~Registry() override {
        // This runs after the locals of the test body are gone. The registry must not keep a
        // pointer to a factory that was such a local, nor pass projects on to the next test, whose
        // expected ids start at 0.
        registry.SetFilesCreater(nullptr);
        registry.ClearFilesForDraw();
        registry.RemoveAllFiles();
    }

    std::vector<int> Ids(void (OvmFilesManager::*gather)(std::vector<int>&)
                             const = &OvmFilesManager::GatherAllFilesID) const {
        // The stale 99 would show up in the result if a gather call appended to the vector instead
        // of replacing its contents.
        std::vector<int> ids{99};
        (registry.*gather)(ids);
        return ids;
    }

    OvmFilesManager& registry = OvmFilesManager::GetInstance();
};

TEST_F(Registry, DeletesOnlyTheProjectsItMadeAndReusesTheirIds) {
    // A local class cannot use the automatic variables of its function, so the counter is static.
    static int alive;
    struct HostProject : OvmFiles {
        HostProject() { ++alive; }
        ~HostProject() override { --alive; }
    };
    struct Factory : OvmFilesCreater {
        OvmFiles* Create() override { return new HostProject; }
    } factory;
    registry.SetFilesCreater(&factory);
    EXPECT_EQ(registry.CreateFiles(), 0);
    EXPECT_EQ(registry.CreateFiles(), 1);
    EXPECT_EQ(registry.CreateFiles(), 2);
    registry.RemoveFiles(0);
    EXPECT_EQ(alive, 2);
    // Deleting a project directly also takes it out of the registry. Ids 0 and 2 are free now, and
    // the next project gets the lower one but goes to the end of the order, which gives (1, 0).
    delete registry.GetFiles(2);

    const HostProject own;
    EXPECT_THAT(Ids(), ElementsAre(1, 0));
    registry.RemoveAllFiles();
    // Of the two projects left, the one from the factory is deleted. The test's own object is only
    // taken off the list, with its id set to -1, and remains the one still alive.
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(own.GetID(), -1);
}

TEST_F(Registry, AnnouncesOnlyRealChanges) {
    OvmFiles projects[4];
    // Made after the projects, so it hears only what follows.
    EventRecorder recorder;
    const unsigned count = registry.GetFilesStructureChangeCount();
    // None of these calls changes anything: {0, 1} is already the front of the order, ids 4 and -1
    // belong to no project, and no project has been chosen for drawing.
    registry.ChangePriorityOrder({});
    registry.ChangePriorityOrder({0, 1});
    registry.RemoveFiles(4);
    registry.RemoveFiles(-1);
    registry.ClearFilesForDraw();
    EXPECT_THAT(recorder.events, IsEmpty());

    // The unknown 9 and the second 2 are skipped. Projects that are not named follow in their
    // former order, so (0, 1, 2, 3) becomes (2, 0, 1, 3).
    registry.ChangePriorityOrder({2, 9, 0, 2});
    EXPECT_THAT(Ids(), ElementsAre(2, 0, 1, 3));
    // Choosing which projects are drawn changes nothing that they hold.
    registry.SetFilesForDraw(&projects[1]);
    registry.SetFilesForDraw(&projects[1]);
    EXPECT_THAT(Ids(&OvmFilesManager::GatherDrawFilesID), ElementsAre(1));
    // Removing a project also takes it off the drawn list. The two events expected below are the
    // new order and this removal.
    registry.RemoveFiles(1);
    EXPECT_THAT(Ids(&OvmFilesManager::GatherDrawFilesID), IsEmpty());
    registry.ClearFilesForDraw();
    EXPECT_THAT(recorder.events, ElementsAre("structure", "structure"));
    EXPECT_EQ(registry.GetFilesStructureChangeCount(), count + 2);
}

TEST_F(Registry, RefusesIdsOfNoProject) {
    OvmFiles projects[2];
    // Id 1 was in use and is free again, while 2 was never given out. Both have to be refused just
    // like the extreme values.
    registry.RemoveFiles(1);
    for (const int id : {-1, 1, 2, 2'000'000, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}) {
        const testing_support::LogCapture log;
        EXPECT_EQ(registry.GetFiles(id), nullptr) << id;
        registry.RemoveFiles(id);
        registry.ChangePriorityOrder({id, 0});
        // One message from each of the three calls. The order that names the bad id first still
        // leaves project 0 in place.
        EXPECT_EQ(log.Messages().size(), 3u) << id;
        EXPECT_THAT(Ids(), ElementsAre(0)) << id;
    }
    EXPECT_EQ(registry.GetFiles(0), &projects[0]);
}

TEST_F(Registry, ListenersSeeAConsistentRegistryAndMayRemoveEachOther) {
    struct Remover : EventRecorder {
        void OnChangedFilesStructure() override {
            // The event comes after the change: the list already holds the new project 0 when the
            // listener asks for it.
            OvmFilesManager::GetInstance().GatherAllFilesID(seen);
            OvmFilesManager::GetInstance().RemoveListener(this);
            // The second listener is removed during the same round of calls, before its turn, and
            // must not be called any more. Its own pointer to another listener is therefore never
            // used and may stay null.
            OvmFilesManager::GetInstance().RemoveListener(other);
        }
        Remover* other = nullptr;
        std::vector<int> seen;
    } listeners[2];
    listeners[0].other = &listeners[1];
    registry.CreateFiles();
    EXPECT_THAT(listeners[0].seen, ElementsAre(0));
    EXPECT_THAT(listeners[1].seen, IsEmpty());
}

TEST_F(Registry, AnswersForAllProjects) {
    HostSensor live(HostSensor::kOnlineData, 900);
    HostSensor hidden(HostSensor::kCapturedData, 500);
    HostSensor shown(HostSensor::kCapturedData, 300);
    OvmFiles projects[2];
    EXPECT_FALSE(ExtentOf([&](auto box) { return registry.CalcVisibleMMBox(box, false); }));

    projects[0].RegisterDynamicSensor(&live);
    projects[0].RegisterDynamicSensor(&hidden);
    projects[1].RegisterDynamicSensor(&shown);
    hidden.SetShow(false);
    projects[1].SetMatrix(Translation(20, 0, 0));
    // Each sensor reaches 5 to all sides. The one in the second project is moved by 20 and spans
    // 15 to 25 in x, so the union runs from -5 to 25.
    EXPECT_EQ(ExtentOf([&](auto box) { return registry.CalcVisibleMMBox(box, true); }), (Extent{-5, -5, -5, 25, 5, 5}));
    // Only captured data counts, so the 900 of the online sensor is left out both times. The flag
    // restricts the answer to shown sensors, which drops the hidden 500 and leaves 300.
    EXPECT_EQ(registry.GetDynamicSensorMaxRecordTimeLength(false), 500u);
    EXPECT_EQ(registry.GetDynamicSensorMaxRecordTimeLength(true), 300u);
    registry.SetFilesForDraw(&projects[1]);
    // Row 3 of a matrix holds the translation, so Value(3, 0) is the shift in x.
    EXPECT_EQ(registry.GetFirstDrawnFilesMatrix().Value(3, 0), 20);
}

TEST_F(Registry, TheFirstShownCloudDecidesEvenWhenItIsClosed) {
    OvmFiles files;
    OvmPointCloud* closed = AddCloud(files);
    OvmPointCloudInternal* open = AddCloud(files, WriteSmallCloud());
    open->SetMatrix(Translation(3, 0, 0));
    wql::WqmPointCloud* kernelCloud = nullptr;
    OvbMatrix4 matrix;
    // The closed cloud comes first and is shown, so the answer is false although an open cloud
    // follows. Once it is hidden the search goes past it.
    EXPECT_FALSE(registry.GetFirstDrawnKernelPointCloud(kernelCloud, matrix));
    closed->SetShow(false);
    EXPECT_TRUE(registry.GetFirstDrawnKernelPointCloud(kernelCloud, matrix));
    EXPECT_EQ(kernelCloud, open->GetPointCloud());
    EXPECT_EQ(matrix.Value(3, 0), 3);
}

TEST_F(Registry, VisitsThePointsOfAllProjectsUntilTheVisitorAborts) {
    struct Counter : OvuVisitPoints {
        bool CheckAborted() override { return points >= limit; }
        // A hidden cloud answers 0 and is left out of the walk, which keeps the closed cloud from
        // making it fail.
        int CheckPointCloud(const OvmPointCloud* cloud) override { return cloud->IsShow(); }
        int CheckNodeBox(const OvmPointCloud*, const float[2][3]) override { return kTake; }
        int CheckPointPosition(const OvmPointCloud*, const float[3]) override { return kTake; }
        void VisitPoint(const OvmPointCloud*, const float*, const float*, const unsigned char*, const unsigned char*,
                        const std::uint16_t*) override {
            ++points;
        }
        int points = 0;
        int limit = std::numeric_limits<int>::max();
    };
    const std::wstring path = WriteSmallCloud();
    OvmFiles projects[2];
    // Three open clouds of three points each make the nine points counted below; the closed cloud
    // comes last.
    for (const int project : {0, 0, 1})
        AddCloud(projects[project], path);
    OvmPointCloud* closed = AddCloud(projects[1]);

    // The walk is given the registry rather than the fixture: under the sanitizers at -Og, g++ 12 hands this generic
    // lambda a wrong `this` (the frame address shifted by three bits) on its second instantiation.
    OvmFilesManager& manager = registry;
    const auto check = [&](auto accept) {
        Counter all, first, failing;
        first.limit = 3;
        closed->SetShow(false);
        EXPECT_TRUE((manager.*accept)(&all));
        EXPECT_EQ(all.points, 9);
        closed->SetShow(true);
        // An abort counts as success. The walk ends after three points and does not get as far as
        // the closed cloud, which makes the unlimited walk after it fail.
        EXPECT_TRUE((manager.*accept)(&first));
        EXPECT_EQ(first.points, 3);
        EXPECT_FALSE((manager.*accept)(&failing));
        EXPECT_FALSE((manager.*accept)(nullptr));
    };
    // Both ways of walking have to keep the same rules, so they share one check.
    check(&OvmFilesManager::Accept);
    check(&OvmFilesManager::AcceptWithDynamicLoadGridPointCloud);
    EXPECT_FALSE(projects[0].Accept(nullptr));
}

TEST_F(Registry, EnumeratesThePrimitiveModelsOfTheDrawnProjects) {
    OvmFiles projects[3];
    projects[0].CreatePrimitiveModel();
    // The null entry between two models must be skipped without ending the enumeration.
    projects[0].ModifyPrimitiveModelArray().push_back(nullptr);
    projects[0].CreatePrimitiveModel();
    projects[2].CreatePrimitiveModel();
    projects[0].SetTextureListID(10);
    projects[2].SetTextureListID(12);
    const auto textureLists = [&] {
        std::vector<std::int64_t> ids;
        OvmPrimitiveModelEnumeratorRAII models(&registry.GetPrimitiveModelEnumerator());
        while (models.FindNextPrimitiveModel())
            ids.push_back(models.GetTextureListID());
        // Once the models are used up there is no current one, and the id falls back to -1.
        EXPECT_EQ(models.GetTextureListID(), -1);
        return ids;
    };
    // As long as no project is chosen for drawing, all of them count as drawn. Project 1 has no
    // models and adds nothing.
    EXPECT_THAT(textureLists(), ElementsAre(10, 10, 12));
    registry.SetFilesForDraw(&projects[2]);
    EXPECT_THAT(textureLists(), ElementsAre(12));
}

} // namespace
} // namespace project_fixture
