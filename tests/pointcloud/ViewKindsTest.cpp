/*
 * Draws small synthetic clouds through a test view and compares pixels of the settled frame with
 * positions and colours computed in the test. A test fills a TestCloud, adds it to a scene,
 * changes the camera, colouring, segment tables or view mode, and asks for the finished frame.
 * Segment ids travel with the points, while their categories and visibility come from the
 * project's arrays, indexed by id. The stereo test registers its own files instead and has to
 * remove them again. The last test also inspects the GPU buffers of the cloud's display element.
 */
#include "CloudScene.h"

#include "ovbase/draw/pointcloud/CPointCloudDispElem.h"
#include "ovbase/draw/pointcloud/OvvPointCloudDrawMethod.h"
#include "ovbase/model/OvuColorManager.h"

#include <gmock/gmock.h>

#include <cmath>
#include <numbers>

// Panorama and stereo views, segments, and memory-saving mode.
namespace pointcloud_test {
namespace {

using RenderTarget = OvvDrawMethodManagerViewInfo::RenderTarget;

TEST(Panorama, PointsLandWhereTheSphereIsLaidOutFlat) {
    CloudScene scene;
    TestCamera& camera = scene.view.Camera();
    camera.projection = TestCamera::Projection::Panorama;
    camera.halfHeight = 3000;
    const TestCloud cloud{.positions = {{2000, 0, 0}, {-1000, 1500, 0}, {0, -2500, 0}},
                          .colors = {{252, 2, 4, 255}, {4, 254, 4, 255}, {4, 2, 252, 255}}};
    scene.Add(cloud);
    const Frame frame = scene.Settled();
    Keep(frame, "panorama");
    for (std::size_t i = 0; i < cloud.positions.size(); ++i) {
        // Eye coordinates: the camera at z = 10000 looks down.
        const double x = cloud.positions[i][0];
        const double y = cloud.positions[i][1];
        // The points lie at z = 0, so z is -10000 here and -z is the distance ahead of the camera.
        // For the point at x = 2000, phi = atan2(2000, 10000) = 0.197, which puts px at 0.531 of
        // the width, a little right of the middle.
        const double z = -camera.eye.z();
        const double phi = std::atan2(x, -z);
        // Theta is measured from the up axis, so y = 0 lands at half the height and a positive y
        // in a smaller row. The second point has y / r = 1500 / 10161 = 0.148 and theta = 1.423,
        // or 0.453 of the height.
        const double theta = std::acos(y / std::sqrt(x * x + y * y + z * z));
        const int px = static_cast<int>((phi / std::numbers::pi + 1) / 2 * frame.width);
        const int py = static_cast<int>(theta / std::numbers::pi * frame.height);
        const auto& c = cloud.colors[i];
        EXPECT_TRUE(frame.Color(px, py).IsNear({c[0], c[1], c[2]}, 6)) << i << " at " << px << ", " << py;
    }
    EXPECT_GE(frame.CountOtherThan({}), 3 * 9); // stretched a little away from the horizon
    EXPECT_LT(frame.CountOtherThan({}), 3 * 16);
}

/// A view that renders one eye of a stereo pair, the second eye shifted sideways.
class StereoView : public TestView {
public:
    RenderTarget target = RenderTarget::FirstEye;
    RenderTarget GetRenderTarget(int) override { return target; }
    // Starts from the first eye's matrix and lowers its x translation by 60, which moves the scene
    // left in eye space, as seen by an eye further to the right.
    void GetModelviewMatrixOfSecondEye(int viewId, OvbMatrix4& matrix) override {
        GetModelviewMatrix(viewId, matrix);
        matrix.Value(3, 0) -= 60;
    }
};

TEST(Stereo, BothEyesDrawInParallelAndPerspectiveViews) {
    for (const auto projection : {TestCamera::Projection::Parallel, TestCamera::Projection::Perspective}) {
        StereoView view;
        OvmFilesManager& registry = OvmFilesManager::GetInstance();
        const int id = registry.CreateFiles();
        // With the adaptive size off a point covers one pixel, so the two points must give a count
        // of exactly 2 below.
        view->SetEnabledAdaptivePointSize(0, false);
        AddCloud(*registry.GetFiles(id), TestCloud{.positions = {{0, 0, 0}, {300, 200, 0}},
                                                   .colors = {{252, 254, 252, 255}, {252, 254, 252, 255}}}
                                             .Write(Scratch("stereo.poc")));
        view.Camera().projection = projection;
        for (const RenderTarget eye : {RenderTarget::FirstEye, RenderTarget::SecondEye}) {
            view.target = eye;
            // The target has just been switched in the test's own field, so the buffers are
            // invalidated to have this eye drawn from scratch rather than on top of the other one.
            view->InvalidateGLDepthAndColorBuffer(0);
            const Frame frame = view.DrawSettled();
            EXPECT_EQ(frame.CountOtherThan({}), 2) << int(projection) << " eye " << int(eye);
        }
        // The registry is a singleton and outlives the view, so files left in it would still be
        // there for the next projection and for later tests.
        registry.RemoveFiles(id);
    }
}

/// Two points of segments 1 and 2 and one of segment 7, which lies beyond the project's table of three segments.
struct SegmentScene {
    SegmentScene() {
        scene.Add({.positions = {{-300, 0, 0}, {0, 0, 0}, {300, 0, 0}},
                   .colors = {{252, 254, 252, 255}, {252, 254, 252, 255}, {252, 254, 252, 255}},
                   .segmentIds = {1, 2, 7}});
        // The index is the segment id: segment 1 has category 5 and segment 2 category 9. Id 7 has
        // no entry.
        const unsigned char categories[3] = {0, 5, 9};
        scene.project->ChangePointCloudSegmentCategoryArray(categories, 3);
    }

    // Reads row 64, where points with y = 0 are expected, so it suits the points of this scene and
    // not arbitrary ones.
    Rgba At(const Frame& frame, double x) { return frame.Color(scene.view.PixelOf({x, 0, 0}).x, 64); }

    CloudScene scene;
};

// The expected colour of a segment id; id 1 gives (87, 101, 65) and id 2 gives (110, 138, 66). For
// ids from 0 up the channels are at least 64, so a segment cannot be mistaken for the empty
// background Rgba{}.
Rgba SegmentColor(int id) {
    return {static_cast<std::uint8_t>(23 * id % 192 + 64), static_cast<std::uint8_t>(37 * id % 192 + 64),
            static_cast<std::uint8_t>(id % 53 + 64)};
}

TEST(Segments, EachSegmentHasItsColourAndHiddenOnesVanish) {
    SegmentScene s;
    s.scene.Colouring().SetDrawSegmentType(PointCloudDrawSegmentType::SegmentId);
    Frame frame = s.scene.Settled();
    EXPECT_TRUE(s.At(frame, -300).IsNear(SegmentColor(1), 3)) << s.At(frame, -300);
    EXPECT_TRUE(s.At(frame, 0).IsNear(SegmentColor(2), 3)) << s.At(frame, 0);
    // Beyond the table: visible, with no colour of its segment, so in its own.
    EXPECT_TRUE(s.At(frame, 300).IsNear({252, 254, 252}, 3)) << s.At(frame, 300);

    const unsigned char visible[3] = {1, 1, 0};
    // The call takes no length, so the array needs as many entries as the category table set
    // before it. The zero at index 2 hides segment 2.
    s.scene.project->ChangePointCloudSegmentVisibleArray(visible);
    frame = s.scene.Settled();
    EXPECT_EQ(s.At(frame, 0), Rgba{});
    EXPECT_TRUE(s.At(frame, -300).IsNear(SegmentColor(1), 3));
}

TEST(Segments, AHiddenSegmentStaysHiddenInCompleteDrawMode) {
    // Enough points for inner nodes, whose samples are given no segment ids.
    TestCloud cloud{.leafCapacity = 40};
    // The points run from x = -300 to 298.5. Segment 1 takes the first 200, up to x = -1.5, and
    // segment 2 starts exactly at x = 0, so the centre column divides visible from hidden. At 40
    // points a leaf, 400 points need at least ten leaves.
    for (int i = 0; i < 400; ++i) {
        cloud.positions.push_back({static_cast<float>(i - 200) * 1.5f, 0, 0});
        cloud.colors.push_back({252, 254, 252, 255});
        cloud.segmentIds.push_back(i < 200 ? 1 : 2);
    }
    CloudScene scene;
    scene.Add(cloud);
    const unsigned char categories[3] = {0, 5, 9};
    scene.project->ChangePointCloudSegmentCategoryArray(categories, 3);
    const unsigned char visible[3] = {1, 1, 0};
    scene.project->ChangePointCloudSegmentVisibleArray(visible);
    scene.Colouring().SetDrawSegmentType(PointCloudDrawSegmentType::SegmentId);
    scene.view->SetCompleteDrawMode(true);
    const Frame frame = scene.Settled();
    const int centre = scene.view.PixelOf({0, 0, 0}).x;
    constexpr int kSpritePixels = 3; // the last visible point's sprite reaches past the centre
    int left = 0;
    int right = 0;
    // The columns from the centre up to three further right count as left, because the last
    // visible sprite may spill into them. Lit pixels beyond that strip can come from the hidden
    // segment alone.
    for (int x = 0; x < frame.width; ++x) {
        for (int y = 0; y < frame.height; ++y) {
            if (frame.Color(x, y) != Rgba{})
                ++(x < centre ? left : x > centre + kSpritePixels ? right : left);
        }
    }
    EXPECT_GT(left, 50);
    EXPECT_EQ(right, 0);
}

TEST(Segments, ChangingTheSegmentTypeFillsTheLayerBuffersAnew) {
    SegmentScene s;
    OvvPointColorOverrideMethod& colouring = s.scene.Colouring();
    // The first type comes back at the end, so the test also fails if the buffers keep the
    // category colours after the switch back.
    for (const auto type : {PointCloudDrawSegmentType::SegmentId, PointCloudDrawSegmentType::SegmentCategory,
                            PointCloudDrawSegmentType::SegmentId}) {
        colouring.SetDrawSegmentType(type);
        const Frame frame = s.scene.Settled();
        // Segment 1 is looked up at x = -300. By id its colour comes from SegmentColor, by
        // category it is colour 5 of the colour manager, since the table maps segment 1 to
        // category 5.
        const Rgba expected = type == PointCloudDrawSegmentType::SegmentId ? SegmentColor(1) : [] {
            const unsigned char* c = OvuColorManager::GetInstance().GetColor(5);
            return Rgba{c[0], c[1], c[2]};
        }();
        EXPECT_TRUE(s.At(frame, -300).IsNear(expected, 3)) << int(type) << ": " << s.At(frame, -300);
    }
}

TEST(MemorySaving, UploadsAreBookedByDrawNumberAndReleasedBelowOne) {
    CloudScene scene;
    scene.view->SetMemorySavingMode(true);
    TestCloud cloud{.leafCapacity = 64};
    // A grid of 50 columns and 40 rows with a spacing of 40. With 64 points a leaf it needs at
    // least 32 leaves, so there are many buffers to book.
    for (int i = 0; i < 2000; ++i) {
        cloud.positions.push_back({static_cast<float>(i % 50) * 40 - 1000, static_cast<float>(i / 50) * 40 - 800, 0});
        cloud.colors.push_back({252, 254, 252, 255});
    }
    OvmPointCloudInternal& added = scene.Add(cloud);
    const Frame first = scene.Settled();
    // The display element is read from the user data after the first settled frame; the cast gives
    // null if something else, or nothing, is stored there.
    auto* element = dynamic_cast<OvvPointCloudDrawMethod::CPointCloudDispElem*>(added.GetUserData());
    ASSERT_NE(element, nullptr);

    // Every point on the GPU is booked under the draw that uploaded it.
    std::uint64_t held = 0;
    unsigned newest = 0;
    for (const auto& buffers : element->GetBufferObjects()) {
        held += buffers.capacity;
        newest = std::max(newest, buffers.uploadDrawNumber);
    }
    std::uint64_t booked = 0;
    // A draw number without a record returns null and adds nothing to the sum, so the loop can run
    // over the whole range of draws.
    for (unsigned n = 1; n <= scene.view->GetCurrentDrawNumber(); ++n) {
        if (const auto* record = scene.view->GetDrawNumberInfo(static_cast<int>(n)))
            booked += record->pointNum;
    }
    EXPECT_GT(held, 0u);
    EXPECT_EQ(booked, held);

    // The limit is exclusive: buffers uploaded in the newest draw must survive this call, and
    // raising the limit by one below releases them too.
    element->ClearBufferObjectUnder(newest);
    std::uint64_t kept = 0;
    for (const auto& buffers : element->GetBufferObjects())
        kept += buffers.uploadDrawNumber == newest ? buffers.capacity : 0;
    EXPECT_GT(kept, 0u);
    element->ClearBufferObjectUnder(newest + 1);
    for (const auto& buffers : element->GetBufferObjects())
        EXPECT_EQ(buffers.capacity, 0u);
    // The next draw loads what it needs again.
    EXPECT_EQ(scene.Settled().colors, first.colors);
}

} // namespace
} // namespace pointcloud_test
