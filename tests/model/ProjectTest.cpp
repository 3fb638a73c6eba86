/*
 * Tests of single promises that a project makes, each on a fresh OvmFiles filled through the
 * fixture's builders. They cover the lock around project data, removal and renumbering, moves
 * between projects, clearing, the layer and segment tables, and the cached counts and boxes. Many
 * of them read state back in two ways, through the array and through the object's own index or
 * owner, since the two have to agree. Notices and log messages are captured by objects that listen
 * only while they live, so where they are created decides what is counted.
 */
#include "ProjectFixture.h"
#include "ovbase/datafolder/OvuDataFolder.h"
#include "ovbase/model/OvmDepthMap.h"
#include "ovbase/model/OvmDimension.h"
#include "ovbase/model/OvmNote.h"
#include "support/LogCapture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <thread>

namespace project_fixture {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::IsEmpty;
using testing_support::LogCapture;

TEST(ProjectDataLock, IsHeldUntilTheOutermostGuardEnds) {
    std::atomic<bool> entered = false;
    // Declared outside the block, so that the guard ends before the thread is joined. Declared
    // after the guard inside it, the thread would be joined first, while it still waits for the
    // lock.
    std::jthread other;
    {
        // Neither the end of the nested guard nor that of the guard built with false may release
        // what the outer one holds.
        const OvmFiles::CriticalSectionForFiles outer(true);
        { const OvmFiles::CriticalSectionForFiles inner(true); }
        { const OvmFiles::CriticalSectionForFiles inert(false); }
        other = std::jthread([&] {
            const OvmFiles::CriticalSectionForFiles lock(true);
            entered = true;
        });
        // A slow start of the other thread cannot fail the test, since the flag is then still
        // false; the wait only gives a wrongly free lock time to show.
        std::this_thread::sleep_for(50ms);
        EXPECT_FALSE(entered);
    }
    other.join();
    EXPECT_TRUE(entered);
}

// The worker removes clouds, prepares a depth map and drops an unmanaged cloud, and must finish
// all of it without waiting for the lock that this thread holds.
TEST(ProjectDataLock, ADrawWorkerHandlesCloudsWithDepthMapsWhileAnotherThreadHoldsIt) {
    constexpr int kView = 0;
    OvmFiles files;
    for (int cloud = 0; cloud < 2; ++cloud)
        ASSERT_NE(AddCloud(files)->PrepareDepthMap(L"scan.dpm"), nullptr);

    // The future of std::async waits in its destructor, so it lives outside the guarded block; a
    // blocked worker can then go on once the lock is released.
    std::future<void> worker;
    {
        const OvmFiles::CriticalSectionForFiles lock(true);
        worker = std::async(std::launch::async, [&] {
            files.RemovePointCloud(0, kView);
            files.RemoveAllPointCloud(kView);
            auto* tile = dynamic_cast<OvmPointCloudInternal*>(files.CreateUnmanagedPointCloud(nullptr, kView));
            {
                // The calls around this one pass a view number; PrepareDepthMap takes none and
                // runs inside this scope instead.
                const OvmFiles::DrawWorkerScope scope;
                EXPECT_NE(tile->PrepareDepthMap(L"tile.dpm"), nullptr);
            }
            files.RemoveUnmanagedPointCloud(tile, kView);
        });
        // A time limit turns a deadlock into a failed expectation.
        EXPECT_EQ(worker.wait_for(60s), std::future_status::ready);
    }
    // Passes on an exception thrown in the worker, and makes sure that it is done before the
    // arrays are read.
    worker.get();
    EXPECT_THAT(files.GetPointCloudArray(), IsEmpty());
    EXPECT_THAT(files.GetDepthMapArray(), IsEmpty());
}

TEST(Project, RemovingCloudsTakesTheirDepthMapsAndRenumbersTheRest) {
    OvmFiles files;
    AddCloud(files)->PrepareDepthMap(L"first.dpm");
    // A depth map without a cloud, placed between the two that belong to clouds: the order is
    // first, loose, second.
    OvmDepthMap* loose = files.GetDepthMapArray().at(files.CreateDepthMap());
    OvmPointCloudInternal* second = AddCloud(files);
    OvmDepthMap* secondMap = second->PrepareDepthMap(L"second.dpm");

    // Takes cloud 0 and its map at index 0, so the loose map moves to 0 and the second cloud's map
    // from 2 to 1.
    files.RemovePointCloud(0);
    EXPECT_EQ(second->GetIndex(), 0);
    EXPECT_THAT(files.GetDepthMapArray(), ElementsAre(loose, secondMap));
    EXPECT_EQ(secondMap->GetIndex(), 1);

    // With true, only the maps that belong to clouds go. The cloud stays and must forget its map,
    // or it would point at a deleted object.
    files.RemoveAllDepthMap(true);
    EXPECT_THAT(files.GetDepthMapArray(), ElementsAre(loose));
    EXPECT_EQ(loose->GetIndex(), 0);
    EXPECT_EQ(second->GetDepthMap(), nullptr);
}

// Data that still holds drawing resources is set aside when its cloud goes, and deleted by
// ClearAll. The shared token counts the living data objects, plus one for the test's own copy.
TEST(Project, RendererDataThatHoldsResourcesOutlivesItsCloud) {
    struct Data : OvmPointCloud::UserData {
        Data(std::shared_ptr<int> shared, bool holds) : token(std::move(shared)), holding(holds) {}
        bool IsHoldingDrawResource() const override { return holding; }
        std::shared_ptr<int> token;
        bool holding;
    };
    const auto token = std::make_shared<int>();
    OvmFiles files;
    for (const bool holding : {true, false, true})
        AddCloud(files)->AttachUserData(new Data(token, holding));

    // Clouds one and three hold resources, so their data is set aside, while the second one's is
    // deleted at once. That leaves two tokens there and one here, three in all.
    files.RemovePointCloud(0);
    files.RemoveAllPointCloud();
    EXPECT_EQ(files.GetPointCloudUserDataToBeRemovedArray().size(), 2u);
    EXPECT_EQ(token.use_count(), 3);
    files.ClearAll();
    EXPECT_EQ(token.use_count(), 1);
}

// The data hears when a cloud takes it over and when the cloud hands it back; a cloud that deletes it says nothing.
TEST(Project, RendererDataHearsWhenACloudTakesItAndHandsItBack) {
    struct Data : OvmPointCloud::UserData {
        explicit Data(std::string& heard) : events(heard) {}
        void OnAttached() override { events += "attached "; }
        void OnReleased() override { events += "released "; }
        std::string& events;
    };
    OvmFiles files;
    OvmPointCloudInternal& cloud = *AddCloud(files);
    std::string first;
    std::string second;
    auto* data = new Data(first);
    cloud.AttachUserData(data);
    // Attaching the data that the cloud already has must neither delete it nor announce it again.
    cloud.AttachUserData(data);
    EXPECT_EQ(first, "attached ");
    EXPECT_EQ(cloud.ReleaseUserData(), data);
    EXPECT_EQ(first, "attached released ");
    EXPECT_EQ(cloud.ReleaseUserData(), nullptr);
    // After the release the data belongs to the caller, so the cloud will not delete it.
    delete data;

    cloud.AttachUserData(new Data(second));
    // Clearing deletes the data without a call to OnReleased, so only the first notice is heard.
    cloud.ClearUserData();
    EXPECT_EQ(second, "attached ");
    EXPECT_EQ(cloud.GetUserData(), nullptr);
}

// Removing the last lane also takes the null before it, which leaves one entry. Indices outside an
// array are logged and have no other effect.
TEST(Project, RemovalDropsTrailingNullsAndRefusesBadIndices) {
    OvmFiles files;
    files.CreateLane();
    files.ModifyLaneArray().push_back(nullptr);
    files.RemoveLane(files.CreateLane());
    EXPECT_EQ(files.GetLaneArray().size(), 1u);

    // Created after the valid edits, so only the refused calls below are heard.
    const EventRecorder recorder;
    const LogCapture log;
    files.RemoveLane(-1);
    files.RemoveLane(1);
    files.RemovePointCloud(0);
    files.RemoveBoxShape(0);
    files.RemoveGridPocInfoManager(0);
    // One message for each of the five refused calls. Index 1 is the first one past the single
    // lane; the other three arrays are empty, so 0 is already outside.
    EXPECT_EQ(log.Messages().size(), 5u);
    EXPECT_EQ(files.GetLaneArray().size(), 1u);
    EXPECT_THAT(recorder.events, IsEmpty());
}

// Every removal by index, with one object of each kind in place: an index outside the array is logged and changes
// nothing, whichever the kind.
TEST(Project, EveryRemovalRefusesIndicesOutsideItsArray) {
    // What the loop needs to treat all kinds alike: how to create one, remove it by index and
    // count the slots of its array.
    struct Kind {
        const char* name;
        std::function<int(OvmFiles&)> create;
        std::function<void(OvmFiles&, int)> remove;
        std::function<std::size_t(const OvmFiles&)> count;
        /// Box shapes leave a null slot behind.
        bool keepsSlot = false;
    };
// Builds the four entries from one name, so Lane gives CreateLane, RemoveLane and GetLaneArray.
// Further arguments go to the create call only, such as the -1 that asks for an automatic id.
#define OVBASE_KIND(Name, ...)                                                                                         \
    Kind {                                                                                                             \
#Name, [](OvmFiles& files) { return files.Create##Name(__VA_ARGS__); },                                       \
            [](OvmFiles& files, int index) { files.Remove##Name(index); },                                             \
            [](const OvmFiles& files) { return files.Get##Name##Array().size(); }        \
    }
    const Kind kinds[] = {
        OVBASE_KIND(Inst),
        OVBASE_KIND(Group),
        OVBASE_KIND(Body),
        OVBASE_KIND(RefModel),
        OVBASE_KIND(DwgModel),
        OVBASE_KIND(Lane),
        OVBASE_KIND(PrimitiveModel),
        OVBASE_KIND(RefPoint),
        OVBASE_KIND(Note, -1),
        OVBASE_KIND(Dimension, -1),
        OVBASE_KIND(PointCloud, nullptr),
        OVBASE_KIND(DepthMap),
        OVBASE_KIND(DepthLineTrajectory),
        OVBASE_KIND(DynamicSensor),
        OVBASE_KIND(GridPocInfoManager),
        [] {
            // The macro has no place for the flag, so this entry is built in a lambda that is
            // called on the spot.
            Kind kind = OVBASE_KIND(BoxShape);
            kind.keepsSlot = true;
            return kind;
        }(),
    };
#undef OVBASE_KIND
    OvmFiles files;
    for (const Kind& kind : kinds) {
        // Everything after this uses index 0, so a kind that starts elsewhere ends the test here.
        ASSERT_EQ(kind.create(files), 0) << kind.name;
        // With one object in place, 1 is the first index past the end; the others lie just below
        // zero, far outside, and at both ends of int.
        for (const int index : {-1, 1, 2'000'000, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}) {
            // A new capture for each index, so the expected count is one and not a running total.
            const LogCapture log;
            kind.remove(files, index);
            EXPECT_EQ(kind.count(files), 1u) << kind.name << " " << index;
            EXPECT_EQ(log.Messages().size(), 1u) << kind.name << " " << index;
        }
        kind.remove(files, 0);
        // A box shape's slot stays as a null, so its array still counts 1; the others shrink to 0.
        EXPECT_EQ(kind.count(files), kind.keepsSlot ? 1u : 0u) << kind.name;
    }
}

TEST(Project, OnlyAutomaticIdsRaiseTheMaximum) {
    OvmFiles files;
    std::vector<int> ids;
    // The automatic ids start at 0. The 7 is given by hand and does not move the maximum, so the
    // next automatic id is 2 and not 8.
    for (const int id : {-1, -1, 7, -1})
        ids.push_back(files.GetNoteArray().at(files.CreateNote(id))->GetId());
    EXPECT_THAT(ids, ElementsAre(0, 1, 7, 2));
    // The maximum can also be set directly; the next automatic id is one above it.
    files.SetMaxDimensionId(40);
    EXPECT_EQ(files.GetDimensionArray().at(files.CreateDimension(-1))->GetId(), 41);
}

TEST(Project, ShapesKeepTheirIndexUntilTheArrayIsShrunk) {
    OvmFiles files;
    OvmBoxShape* first = AddCube(files, L"first");
    OvmBoxShape* second = AddCube(files, L"second");
    // Registering a shape that the project already has moves it to the end, index 2, and leaves a
    // null in slot 0, so the second shape keeps index 1.
    EXPECT_EQ(files.RegisterBoxShape(first), 2);
    EXPECT_THAT(files.GetBoxShapeArray(), ElementsAre(nullptr, second, first));
    // Closing the gap renumbers the shapes: second becomes 0 and first becomes 1.
    files.ShrinkBoxShapeArray();
    EXPECT_THAT(files.GetBoxShapeArray(), ElementsAre(second, first));
    EXPECT_EQ(first->GetIndex(), 1);

    // Reordered by hand, the array no longer agrees with the shapes' indices; a move must take only its own shape.
    std::ranges::reverse(files.ModifyBoxShapeArray());
    // The array now reads first, second, while first still says index 1. Emptying the slot at that
    // index would drop second, so the move has to look for the shape itself.
    OvmFiles other;
    other.RegisterBoxShape(first);
    EXPECT_EQ(first->GetFiles(), &other);
    EXPECT_THAT(files.GetBoxShapeArray(), ElementsAre(nullptr, second));
    EXPECT_EQ(second->GetFiles(), &files);
}

TEST(Project, ShapesAndSensorsMoveBetweenProjectsAndTakeOnTheNewMatrix) {
    // Objects owned by the test stand before the projects and are destroyed after them, so no
    // project is left with a dangling pointer.
    OvmBoxShape hostShape;
    HostSensor sensor;
    OvmFiles target;
    target.SetMatrix(Translation(100, 0, 0));
    OvmBoxShape* shape = nullptr;
    {
        OvmFiles source;
        shape = AddCube(source, L"cube", 10);
        source.RegisterBoxShape(&hostShape);
        source.RegisterDynamicSensor(&sensor);
        // The cube around x = 10 reaches from 9 to 11 and the sensor from -5 to 5, which gives -5
        // to 11 along x.
        EXPECT_EQ(ExtentOf([&](auto box) { return source.GetMMBox(box, false); }), (Extent{-5, -5, -5, 11, 5, 5}));

        target.RegisterBoxShape(shape);
        target.RegisterDynamicSensor(&sensor);
        EXPECT_THAT(source.GetDynamicSensorArray(), IsEmpty());
        // Only the host's own shape is left. The source still answers with a box, all zeros, which
        // is not the same as having none.
        EXPECT_EQ(ExtentOf([&](auto box) { return source.GetMMBox(box, false); }), Extent{});
    }
    // The source is gone by now and has let go of the host's shape, while the shape that it
    // created lives on in the target.
    EXPECT_EQ(hostShape.GetFiles(), nullptr);
    EXPECT_TRUE(shape->IsManaged());
    // The same box as in the source, shifted by the target's 100 along x: -5 becomes 95 and 11
    // becomes 111.
    EXPECT_EQ(ExtentOf([&](auto box) { return target.GetMMBox(box, false); }), (Extent{95, -5, -5, 111, 5, 5}));
    EXPECT_EQ(target.RegisterDynamicSensor(nullptr), -1);
}

// ClearAll empties the tree, the clouds and the layer and texture settings, and resets the
// project's matrix. The box shape, the EPSG code and the data folder stay.
TEST(Project, ClearAllKeepsShapesAndWhatDescribesTheSite) {
    OvuDataFolder folder;
    OvmFiles files(folder);
    AddCloud(files);
    AddGroup(files, L"group");
    const OvmBoxShape* shape = AddCube(files, L"cube");
    files.SetMatrix(Translation(1, 2, 3));
    files.SetEPSG(6677);
    files.ChangePointCloudLayerVisible(5, 0);
    files.SetPointCloudLayerName(9, L"roof");
    ASSERT_TRUE(files.SetTextureImageFolder(L"textures"));
    files.SetTextureListID(0);
    // Once the list id is set, another folder is refused and the first one stays.
    EXPECT_FALSE(files.SetTextureImageFolder(L"other"));
    EXPECT_EQ(files.GetTextureImageFolder(), L"textures");
    // The cube itself is not shifted, so this is the z part of the project's matrix.
    EXPECT_EQ(shape->GetTotalMatrix().Value(3, 2), 3);

    const EventRecorder recorder;
    files.ClearAll();
    // The first notice comes while the cloud is still there, the second when it is gone.
    EXPECT_THAT(recorder.events, ElementsAre("clear 1", "removed 0", "grids"));
    EXPECT_THAT(files.GetInstArray(), IsEmpty());
    // The shape has survived, and with the project's matrix reset its total matrix is the
    // identity.
    EXPECT_TRUE(shape->GetTotalMatrix().IsEqualMatrix(OvbMatrix4()));
    EXPECT_EQ(files.GetEPSG(), 6677);
    EXPECT_EQ(&files.GetDataFolder(), &folder);
    EXPECT_TRUE(files.IsPointCloudLayerVisible(5));
    // Layer 0 has a name by default; the name given to layer 9 is gone.
    EXPECT_NE(files.GetPointCloudLayerName(0), L"");
    EXPECT_EQ(files.GetPointCloudLayerName(9), L"");
    EXPECT_EQ(files.GetTextureListID(), -1);
    EXPECT_EQ(files.GetTextureImageFolder(), L"");
}

// Without an earlier read there is nothing to read again. A failed read stores its path, and a
// failed second try does not wipe it.
TEST(Project, AFailedReadRemembersItsPath) {
    OvmFiles files;
    EXPECT_FALSE(files.RereadProject());
    EXPECT_FALSE(files.ReadProject(L"missing.qvprojx", 3));
    EXPECT_FALSE(files.RereadProject());
    EXPECT_EQ(files.GetLastReadProjectFilePath(), L"missing.qvprojx");
}

// The digests are those of sha256sum over the UTF-16LE text.
TEST(Project, ViewerKeysHashUtf16) {
    // The second character lies above U+FFFF and takes two UTF-16 units, so hashing wide
    // characters directly would give another digest where wchar_t has 32 bits.
    EXPECT_EQ(OvmFiles::CalcViewerKey(L"\u70B9\U00020BB7", L"id"),
              L"dbb6bad4781fe3198f0e15b9fae435e944a2d97dd921d4ec324d5832da6b855d");
    EXPECT_EQ(OvmFiles::CalcViewerKey(L"", -5), L"d91c7f30322158801ebbcb575db12fe489ee278f66c391ddbed509503fd59c82");
}

// A table that changes nothing is answered as null; the stored values live on behind it and show
// again when the table comes back into use.
TEST(ProjectLayers, ATableIsHandedOutOnlyWhileItFilters) {
    OvmFiles files;
    EXPECT_EQ(files.GetPointCloudLayerVisibleArray(), nullptr);
    files.ChangePointCloudLayerVisible(255, 0);
    ASSERT_NE(files.GetPointCloudLayerVisibleArray(), nullptr);
    EXPECT_FALSE(files.IsPointCloudLayerVisible(255));
    // Visible and pickable are kept apart, so hiding a layer leaves it pickable.
    EXPECT_TRUE(files.IsPointCloudLayerPickable(255));

    // Null ends the filtering but does not erase the stored bytes. The next change concerns layer
    // 7 only, yet it puts the table back into use and with it the zero of layer 255.
    files.ChangePointCloudLayerVisibleArray(nullptr);
    EXPECT_TRUE(files.IsPointCloudLayerVisible(255));
    files.ChangePointCloudLayerVisible(7, 1);
    EXPECT_FALSE(files.IsPointCloudLayerVisible(255));

    // A colour with alpha 0 does not count as set.
    const unsigned char unset[4] = {9, 9, 9, 0};
    const unsigned char red[4] = {255, 0, 0, 255};
    unsigned char color[4] = {1, 1, 1, 1};
    files.ChangePointCloudLayerColorHRGBA(3, unset);
    files.GetPointCloudLayerColorHRGBAArray(3, color);
    // The table is not in use yet, so the answer is zeros, neither the stored 9s nor the 1s that
    // were in the buffer.
    EXPECT_THAT(color, ElementsAre(0, 0, 0, 0));
    // One colour with alpha brings the whole table into use, and the 9s stored for layer 3 can be
    // read.
    files.ChangePointCloudLayerColorHRGBA(255, red);
    files.GetPointCloudLayerColorHRGBAArray(3, color);
    EXPECT_THAT(color, ElementsAre(9, 9, 9, 0));
    // The H colours do not touch the L table.
    EXPECT_EQ(files.GetPointCloudLayerColorLRGBAArray(), nullptr);
    // Layer 255 was the only one with alpha, so the table is out of use again.
    files.ClearPointCloudLayerColorH(255);
    EXPECT_EQ(files.GetPointCloudLayerColorHRGBAArray(), nullptr);
}

TEST(ProjectLayers, SegmentsOutsideTheTableAreVisible) {
    OvmFiles files;
    const unsigned char values[] = {1, 0, 1, 0};
    // There are no segments yet, so hiding one has no effect.
    files.ChangePointCloudSegmentVisible(0, 0);
    EXPECT_TRUE(files.IsPointCloudSegmentVisible(0));
    // Only three of the four values are taken. Segment 3 is therefore outside, and the change to
    // it on the next line is ignored.
    files.ChangePointCloudSegmentCategoryArray(values, 3);
    files.ChangePointCloudSegmentCategory(3, 9);
    // No length is passed here; the number of segments comes from the categories, which have to be
    // set first.
    files.ChangePointCloudSegmentVisibleArray(values);
    EXPECT_THAT(*files.GetPointCloudSegmentCategoryArray(), ElementsAre(1, 0, 1));
    EXPECT_FALSE(files.IsPointCloudSegmentVisible(1));
    EXPECT_TRUE(files.IsPointCloudSegmentVisible(3));
}

// Segments are addressed by unsigned int; a length beyond that, or one without an array, is refused and logged, and
// the table stays as it was.
TEST(ProjectLayers, ImpossibleSegmentCategoryArraysAreRefused) {
    OvmFiles files;
    const unsigned char values[] = {4, 5, 6};
    files.ChangePointCloudSegmentCategoryArray(values, 3);
    // The last length is 4294967297, which cut down to 32 bits would be 1 and look valid.
    for (const auto& [array, length] :
         {std::pair<const unsigned char*, unsigned long long>(nullptr, 3), std::pair(values + 0, ~0ull),
          std::pair(values + 0, std::numeric_limits<unsigned int>::max() + 2ull)}) {
        const LogCapture log;
        EXPECT_NO_THROW(files.ChangePointCloudSegmentCategoryArray(array, length));
        EXPECT_THAT(*files.GetPointCloudSegmentCategoryArray(), ElementsAre(4, 5, 6)) << length;
        EXPECT_TRUE(log.Contains("segment categories")) << length;
    }
    // Null is accepted when the length is 0, and empties the table.
    files.ChangePointCloudSegmentCategoryArray(nullptr, 0);
    EXPECT_TRUE(files.GetPointCloudSegmentCategoryArray()->empty());
}

TEST(ProjectLayers, TheSegmentVisibleTableFollowsTheCategories) {
    // Drawing reads one visibility byte for each category, from the table that the project hands it.
    OvmFiles files;
    // Serves as categories and as visibility; in the second use it hides segment 1.
    const unsigned char hidden[] = {1, 0};
    files.ChangePointCloudSegmentCategoryArray(hidden, 2);
    files.ChangePointCloudSegmentVisibleArray(hidden);
    const std::vector<unsigned char> categories(5000, 3);
    // Growing from 2 to 5000 segments keeps the zero of segment 1 and fills the new entries with
    // 1, hence 4999 visible ones.
    files.ChangePointCloudSegmentCategoryArray(categories.data(), categories.size());
    const unsigned char* visible = files.GetPointCloudSegmentVisibleArray();
    ASSERT_NE(visible, nullptr);
    const std::vector<unsigned char> table(visible, visible + categories.size());
    EXPECT_EQ(table[1], 0) << "kept";
    EXPECT_EQ(std::count(table.begin(), table.end(), 1), 4999) << "new segments are visible";
    // Shrinking to one segment drops the zero of segment 1. What is left hides nothing, so the
    // answer is null again.
    files.ChangePointCloudSegmentCategoryArray(categories.data(), 1);
    EXPECT_EQ(files.GetPointCloudSegmentVisibleArray(), nullptr) << "no segment left hidden";
}

TEST(ProjectCounts, AClosedCloudSpoilsOnlyTheLayerCountsThatIncludeIt) {
    OvmFiles files;
    AddCloud(files, WriteSmallCloud());
    // Never opened, so its points per layer are unknown.
    AddCloud(files);
    files.UpdatePointCloudLayerPointNum(false);
    // One unknown cloud makes the full count unknown, -1. The count of visible clouds leaves the
    // closed one out and still finds the 2 points in layer 7.
    EXPECT_EQ(files.GetPointCloudLayerPointNum(7, 0), -1);
    EXPECT_EQ(files.GetPointCloudLayerPointNum(7, OvmFiles::kCountVisibleOnly), 2);

    // The valid flags are 0 to 3. Values on either side are marked dirty first and then asked for,
    // and get the answers for nothing counted.
    for (const int flags : {-1, 4}) {
        files.SetDirtyAllPointNum(flags);
        EXPECT_EQ(files.GetAllPointNum(flags), 0u);
        EXPECT_EQ(files.GetAllPointCloudNum(flags), 0u);
        EXPECT_EQ(files.GetPointCloudLayerPointNum(7, flags), -1);
    }
}

TEST(ProjectCounts, BoxesAreComputedOnlyAfterAChange) {
    struct CountingSensor : HostSensor {
        // The raised counter is never 0 here, so the result is always that of the base class.
        bool CalcMMBox(double box[2][3]) const override { return ++calls && HostSensor::CalcMMBox(box); }
        mutable int calls = 0;
    } sensor;
    OvmFiles files;
    files.RegisterDynamicSensor(&sensor);
    // Asks for the full and the visible box and returns how often the sensor was computed since
    // the last time, setting the counter back to 0.
    const auto askBoth = [&] {
        double box[2][3];
        EXPECT_TRUE(files.GetMMBox(box, true) && files.CalcVisibleMMBox(box, true));
        return std::exchange(sensor.calls, 0);
    };
    // The full box and the visible one are cached apart, so the first round computes the sensor
    // once for each.
    EXPECT_EQ(askBoth(), 2);
    // Neither a note nor setting the matrix that is already in place may make the boxes stale.
    files.CreateNote(-1);
    files.SetMatrix(files.GetMatrix());
    EXPECT_EQ(askBoth(), 0);
    // Marks only the visible box, so the full one still comes from its cache.
    files.SetDirtyVisibleMMBox();
    EXPECT_EQ(askBoth(), 1);
}

} // namespace
} // namespace project_fixture
