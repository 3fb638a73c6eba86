#include "CloudScene.h"

#include "ovbase/draw/OvvClipPlanes.h"
#include "ovbase/draw/pointcloud/CPointCloudDispElem.h"
#include "ovbase/spatial/OvuFind3DPoint.h"
#include "support/LogCapture.h"

#include <chrono>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Two hosts' windows, each with a manager on a context of its own that shares no objects with the other's, drawing
// one project.
namespace pointcloud_test {
namespace {

constexpr int kSize = 128;
constexpr float kSpacing = 31.25f; ///< Two pixels of a 128-pixel view of the default camera.
constexpr int kColourTolerance = 8;

/// A number from the environment, or `fallback`: the hand run sets the seed, the time and the size of the cloud.
long long FromEnvironment(const char* name, long long fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::atoll(text) : fallback;
}

/// 15 columns of 30 points, two pixels apart, each point in a pixel of its own, from column `first` on; one colour,
/// with layers and intensities, so that a draw binds all three of a node's buffers.
struct SpacedCloud {
    SpacedCloud(int first, wql::Rgba rgba) : colour(rgba) {
        for (int i = first; i < first + 15; ++i) {
            for (int j = 0; j < 30; ++j) {
                points.positions.push_back({(i - 15) * kSpacing + 4, (j - 15) * kSpacing + 4, 0});
                points.colors.push_back(colour);
                points.layers.push_back(static_cast<std::uint8_t>(j % 4));
                points.intensities.push_back(static_cast<std::uint16_t>(100 * i + j));
            }
        }
    }

    TestCloud points;
    wql::Rgba colour;
};

/// A dense cloud of `side` squared points with colours, layers and intensities, below the spaced ones.
TestCloud DenseCloud(int side) {
    TestCloud cloud;
    const float step = 2000.0f / static_cast<float>(side);
    for (int i = 0; i < side; ++i) {
        for (int j = 0; j < side; ++j) {
            const float x = -1000 + (static_cast<float>(i) + 0.5f) * step;
            const float y = -1000 + (static_cast<float>(j) + 0.5f) * step;
            cloud.positions.push_back({x, y, -200 + 0.05f * x});
            cloud.colors.push_back(
                {static_cast<std::uint8_t>(i * 255 / side), static_cast<std::uint8_t>(j * 255 / side), 120, 255});
            cloud.layers.push_back(static_cast<std::uint8_t>((i / 16 + j / 16) % 4));
            cloud.intensities.push_back(static_cast<std::uint16_t>((i * 37 + j * 11) % 4096));
        }
    }
    return cloud;
}

/// One host window with `views` views, drawn on the calling thread with the settings that make each point one pixel.
struct Window {
    explicit Window(int views) {
        for (int viewId = 1; viewId < views; ++viewId)
            EXPECT_EQ(view.AddView(), viewId);
        view->SetEnabledAsyncDraw(false);
        for (int viewId = 0; viewId < views; ++viewId)
            Reset(viewId);
    }

    void Reset(int viewId) {
        view->SetEnabledAdaptivePointSize(viewId, false);
        view->SetPointSize(viewId, 1);
        view->SetEnabledEDLshader(viewId, false);
        view->SetDrawShape(viewId, DrawShape::Square);
        view->SetClipPlanes(viewId, OvvClipPlanes());
        view.Camera(viewId) = TestCamera();
        view.operating = false;
    }

    TestView view{kSize, kSize};
};

/// Whether the frame shows each point of the clouds in its own pixel and colour, and nothing else.
void ExpectShows(TestView& view, int viewId, const Frame& frame, const std::vector<const SpacedCloud*>& clouds,
                 const std::string& what) {
    int points = 0;
    int wrong = 0;
    for (const SpacedCloud* cloud : clouds) {
        for (const wql::Float3& p : cloud->points.positions) {
            const ScreenPoint pixel = view.PixelOf(OvbCoord3(p[0], p[1], p[2]), viewId);
            const Rgba shown = frame.Color(pixel.x, pixel.y);
            const Rgba expected{cloud->colour[0], cloud->colour[1], cloud->colour[2], 255};
            // Colours reach the programs in 5, 6 and 5 bits.
            wrong += shown.IsNear(expected, kColourTolerance) ? 0 : 1;
            ++points;
        }
    }
    EXPECT_EQ(wrong, 0) << what << ": points not in their colour";
    EXPECT_EQ(frame.CountOtherThan({}), points) << what << ": lit pixels";
}

class TwoManagers : public ::testing::Test {
protected:
    TwoManagers() : m_id(OvmFilesManager::GetInstance().CreateFiles()) {
        project = OvmFilesManager::GetInstance().GetFiles(m_id);
    }
    ~TwoManagers() override { OvmFilesManager::GetInstance().RemoveFiles(m_id); }

    OvmPointCloudInternal& Add(const TestCloud& cloud) {
        return AddCloud(*project, cloud.Write(Scratch("two-managers-" + std::to_string(m_clouds++) + ".poc")));
    }

    // The windows come first, so that the project ends while their contexts are there.
    Window windows[2] = {Window(2), Window(2)};
    OvmFiles* project = nullptr;
    const SpacedCloud left{0, {230, 40, 40, 255}};
    const SpacedCloud right{15, {40, 90, 230, 255}};

private:
    int m_id;
    int m_clouds = 0;
};

// Each window first draws a cloud of its own, so that each context makes its programs and buffers in the same order
// and their names coincide; then both draw both clouds. A window that drew with the other's names would show the
// other cloud's points, or none, or read a buffer without storage.
TEST_F(TwoManagers, EachDrawsWithTheObjectsOfItsOwnContext) {
    OvmPointCloudInternal& first = Add(left.points);
    ExpectShows(windows[0].view, 0, windows[0].view.DrawSettled(), {&left}, "the first window alone");
    first.SetShow(false);
    Add(right.points);
    ExpectShows(windows[1].view, 0, windows[1].view.DrawSettled(), {&right}, "the second window alone");
    first.SetShow(true);
    for (int round = 0; round < 2; ++round) {
        for (int w = 0; w < 2; ++w) {
            for (const int viewId : {0, 1}) {
                TestView& view = windows[w].view;
                view->InvalidateGLDepthAndColorBuffer(viewId);
                ExpectShows(view, viewId, view.DrawSettled(viewId), {&left, &right},
                            "round " + std::to_string(round) + ", window " + std::to_string(w) + ", view " +
                                std::to_string(viewId));
            }
        }
    }
}

// A cloud that ends while the first window's context is current leaves the second window's buffers of it to that
// window, which deletes them at its next draw: its memory does not grow with each cloud that comes and goes.
TEST_F(TwoManagers, ACloudRemovedUnderTheOtherContextFreesEachWindowsBuffers) {
    using Element = OvvPointCloudDrawMethod::CPointCloudDispElem;
    Add(left.points);
    OvmPointCloudInternal& gone = Add(right.points);
    ExpectShows(windows[0].view, 0, windows[0].view.DrawSettled(), {&left, &right}, "the first window");
    ExpectShows(windows[1].view, 0, windows[1].view.DrawSettled(), {&left, &right}, "the second window");
    const Element* element = Element::Find(gone, &windows[1].view.GetManager());
    ASSERT_NE(element, nullptr);
    std::vector<GLuint> names; // of the points' buffers: a plain draw leaves the others' names without storage
    for (const auto& buffers : element->GetBufferObjects()) {
        if (buffers.capacity > 0)
            names.push_back(buffers.bufferNames[0]);
    }
    ASSERT_FALSE(names.empty());
    windows[1].view.Gl().Clear(); // makes the second window's context current
    for (const GLuint name : names)
        EXPECT_TRUE(glIsBuffer(name));

    // The first window's frame is the first after the removal, so the cloud ends with its context current.
    project->RemovePointCloud(1);
    windows[0].view->InvalidateGLDepthAndColorBuffer(0);
    ExpectShows(windows[0].view, 0, windows[0].view.DrawSettled(), {&left}, "the first window without the cloud");
    windows[1].view->InvalidateGLDepthAndColorBuffer(0);
    ExpectShows(windows[1].view, 0, windows[1].view.DrawSettled(), {&left}, "the second window without the cloud");
    windows[1].view.Gl().Clear();
    for (const GLuint name : names)
        EXPECT_FALSE(glIsBuffer(name)) << "buffer " << name << " of the removed cloud";
}

/// How many names of buffers and of textures the calling thread's context holds, among the first few thousand.
std::pair<int, int> LiveNames() {
    std::pair<int, int> live;
    for (GLuint name = 1; name < 4096; ++name) {
        live.first += glIsBuffer(name) ? 1 : 0;
        live.second += glIsTexture(name) ? 1 : 0;
    }
    return live;
}

// The second window alone draws a cloud C, with layer colours, and the first window alone a dense cloud; C then ends
// while the first window's context is current, five times over. The first window's picture stays as it was to the
// pixel, and so do its objects; the second window deletes C's objects at its next frame, so that its live names do not
// grow from one round to the next.
TEST_F(TwoManagers, ACloudEndingUnderTheOtherContextLeavesThatWindowsObjectsAndFreesItsOwn) {
    for (int layer = 0; layer < 4; ++layer) {
        const unsigned char rgba[4] = {static_cast<unsigned char>(60 * layer), 200, 90, 255};
        project->ChangePointCloudLayerColorHRGBA(static_cast<unsigned char>(layer), rgba);
    }
    OvmPointCloudInternal& dense = Add(DenseCloud(300));
    OvmPointCloudInternal& small = Add(left.points);
    TestView& first = windows[0].view;
    TestView& second = windows[1].view;
    dense.SetShow(false);
    const Frame ofSmall = second.DrawSettled();
    ASSERT_GT(ofSmall.CountOtherThan({}), 0);
    second.Gl().Clear();
    const std::pair<int, int> secondNames = LiveNames();
    Frame ofDense;
    std::pair<int, int> firstNames;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        OvmPointCloudInternal& gone = Add(right.points);
        dense.SetShow(false);
        small.SetShow(true);
        second->InvalidateGLDepthAndColorBuffer(0);
        ASSERT_GT(second.DrawSettled().CountOtherThan({}), 0);
        small.SetShow(false);
        gone.SetShow(false);
        dense.SetShow(true);
        first->InvalidateGLDepthAndColorBuffer(0);
        const Frame before = first.DrawSettled();
        ASSERT_GT(before.CountOtherThan({}), 0);
        if (round == 0)
            ofDense = before;
        EXPECT_EQ(before.colors, ofDense.colors);
        first.Gl().Clear();
        const std::pair<int, int> namesBefore = LiveNames();
        if (round == 0)
            firstNames = namesBefore;

        project->RemovePointCloud(2); // with the first window's context current
        first->InvalidateGLDepthAndColorBuffer(0);
        const Frame after = first.DrawSettled();
        EXPECT_EQ(after.colors, before.colors) << "the first window's picture changed";
        EXPECT_EQ(after.depths, before.depths);
        first.Gl().Clear();
        EXPECT_EQ(LiveNames(), namesBefore) << "the first window lost objects of its own";
        EXPECT_EQ(namesBefore, firstNames);

        dense.SetShow(false);
        small.SetShow(true);
        second->InvalidateGLDepthAndColorBuffer(0);
        const Frame without = second.DrawSettled();
        EXPECT_EQ(without.colors, ofSmall.colors) << "the second window without the cloud";
        EXPECT_EQ(without.depths, ofSmall.depths);
        second.Gl().Clear();
        EXPECT_EQ(LiveNames(), secondNames)
            << "the second window keeps objects of the ended clouds (buffers, textures)";
    }
}

// Both windows draw in the background and the host repaints them in turn, the cameras still. Each settles on the
// picture that the calling thread draws: the window whose manager the workers follow in the background, the other on
// the calling thread, and neither one's frames end the other's workers.
TEST_F(TwoManagers, TwoWindowsDrawingInTheBackgroundRepaintedInTurnBothSettle) {
    Add(DenseCloud(300));
    Add(left.points);
    Frame synchronous[2];
    for (int w = 0; w < 2; ++w)
        synchronous[w] = windows[w].view.DrawSettled();
    ASSERT_GT(synchronous[0].CountOtherThan({}), 0);
    Frame shown[2];
    for (Window& window : windows) {
        window.view->SetEnabledAsyncDraw(true);
        window.view->InvalidateGLDepthAndColorBuffer(0);
    }
    const auto settled = [&] { return windows[0].view.IsSettled() && windows[1].view.IsSettled(); };
    int rounds = 0;
    const bool bothSettled = WaitUntil(
        [&] {
            for (int w = 0; w < 2; ++w)
                shown[w] = windows[w].view.Draw();
            ++rounds;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return rounds > 2 && settled();
        },
        std::chrono::seconds(40));
    ASSERT_TRUE(bothSettled) << "after " << rounds << " rounds: window 0 " << windows[0].view.IsSettled()
                             << ", window 1 " << windows[1].view.IsSettled();
    for (int w = 0; w < 2; ++w) {
        EXPECT_EQ(shown[w].colors, synchronous[w].colors) << "window " << w;
        EXPECT_EQ(shown[w].depths, synchronous[w].depths) << "window " << w;
    }
}

// A host ends one window's manager while the other window's context is current, as the header forbids. The manager
// deletes nothing of that context, says so, and the other window draws on: its picture and its objects are as they
// were, to the pixel and to the name.
TEST(TwoWindows, AManagerEndedUnderTheOtherWindowsContextLeavesThatWindowBe) {
    const int id = OvmFilesManager::GetInstance().CreateFiles();
    OvmFiles& project = *OvmFilesManager::GetInstance().GetFiles(id);
    {
        Window kept(1);
        std::optional<Window> ended(std::in_place, 1);
        AddCloud(project, DenseCloud(300).Write(Scratch("dense.poc")));
        // The ending window draws first, so that its names are the same numbers as the kept window's.
        ASSERT_GT(ended->view.DrawSettled().CountOtherThan({}), 0);
        const Frame before = kept.view.DrawSettled();
        ASSERT_GT(before.CountOtherThan({}), 0);
        kept.view.Gl().Clear();
        const std::pair<int, int> names = LiveNames();

        const LogCapture log;
        ended.reset(); // with the kept window's context current
        EXPECT_TRUE(log.Contains("another window's context is current"));
        kept.view.Gl().Clear(); // the ended window's context has ended too
        EXPECT_EQ(LiveNames(), names) << "objects of the kept window were deleted";
        kept.view->InvalidateGLDepthAndColorBuffer(0);
        const Frame after = kept.view.DrawSettled();
        EXPECT_EQ(after.colors, before.colors);
        EXPECT_EQ(after.depths, before.depths);
    }
    OvmFilesManager::GetInstance().RemoveFiles(id);
}

// The windows draw in random turns of 1 to 8 frames, operated or not, with the host's changes between turns; then,
// with the settings back, each view must show the spaced clouds exactly. OVBASE_STRESS_SEED, OVBASE_STRESS_SECONDS
// and OVBASE_STRESS_SIDE (of the dense cloud) make a longer run by hand.
TEST_F(TwoManagers, DrawInRandomTurnsWithTheHostsChangesBetween) {
    const auto seed = static_cast<std::uint32_t>(FromEnvironment("OVBASE_STRESS_SEED", 7));
    const auto seconds = FromEnvironment("OVBASE_STRESS_SECONDS", 3);
    const int side = static_cast<int>(FromEnvironment("OVBASE_STRESS_SIDE", 300));
    std::mt19937 random(seed);
    const auto pick = [&](int n) { return std::uniform_int_distribution(0, n - 1)(random); };
    const auto chance = [&](int percent) { return pick(100) < percent; };
    const LogCapture log;

    OvmPointCloudInternal& dense = Add(DenseCloud(side));
    OvmPointCloudInternal& ofFirst = Add(left.points);
    windows[0].view.Draw(0);
    dense.SetShow(false);
    ofFirst.SetShow(false);
    OvmPointCloudInternal& ofSecond = Add(right.points);
    windows[1].view.Draw(0);
    dense.SetShow(true);
    ofFirst.SetShow(true);
    OvmPointCloudInternal* clouds[] = {&dense, &ofFirst, &ofSecond};
    // A cloud that comes and goes, and a third window that comes and goes, each ending under either window's context
    // or its own.
    bool transient = false;
    std::optional<Window> third;
    int thirdEnds = 0;
    const auto underAWindowsContext = [&] { windows[pick(2)].view.Gl().Clear(); };

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int frames = 0;
    while (std::chrono::steady_clock::now() < deadline && !HasFailure()) {
        TestView& view = windows[pick(2)].view;
        const int viewId = pick(2);
        switch (pick(12)) {
        case 11: view->SetEnabledAsyncDraw(!view->IsEnabledAsyncDraw()); break;
        case 9:
            underAWindowsContext();
            if (transient)
                project->RemovePointCloud(3);
            else
                Add(right.points);
            transient = !transient;
            break;
        case 10:
            if (!third) {
                third.emplace(1);
                third->view.Draw(0);
            } else {
                if (chance(50))
                    underAWindowsContext();
                third.reset();
                ++thirdEnds;
            }
            break;
        case 0: {
            const double input[3] = {0, 0, 0};
            double output[3];
            OvuFind3DPoint::DoFindFilesManager(viewId, &view.GetManager(), input, {pick(kSize), pick(kSize)}, output);
            break;
        }
        case 1: {
            const OvmFiles::CriticalSectionForFiles locked;
            OvmPointCloudInternal& cloud = *clouds[pick(3)];
            cloud.SetShow(!cloud.IsShow() || chance(50));
            break;
        }
        case 2: {
            const OvmFiles::CriticalSectionForFiles locked;
            project->ChangePointCloudLayerVisible(static_cast<unsigned char>(pick(4)), chance(70) ? 1 : 0);
            break;
        }
        case 3: {
            const OvmFiles::CriticalSectionForFiles locked;
            const auto layer = static_cast<unsigned char>(pick(4));
            const unsigned char rgba[4] = {static_cast<unsigned char>(pick(256)), 40, 200, 255};
            if (chance(50))
                project->ChangePointCloudLayerColorHRGBA(layer, rgba);
            else
                project->ClearPointCloudLayerColorH(layer);
            break;
        }
        case 4: view->SetPointSize(viewId, static_cast<float>(1 + pick(4))); break;
        case 5: view->SetEnabledAdaptivePointSize(viewId, chance(50)); break;
        case 6: view->SetEnabledEDLshader(viewId, chance(50)); break;
        case 7: view->SetDrawShape(viewId, static_cast<DrawShape>(pick(3))); break;
        default: {
            OvvClipPlanes planes;
            if (chance(60)) {
                planes.SetPlane(0, 1, 0, 0, pick(800));
                planes.SetEnabledPlane(0, true);
            }
            view->SetClipPlanes(viewId, planes);
            break;
        }
        }
        view.operating = chance(40);
        view.Camera(viewId).projection =
            chance(50) ? TestCamera::Projection::Parallel : TestCamera::Projection::Perspective;
        for (int frame = 1 + pick(8); frame > 0; --frame, ++frames) {
            view.Camera(viewId).eye = OvbCoord3(pick(400) - 200.0, pick(400) - 200.0, 10000);
            view.Camera(viewId).target = OvbCoord3(view.Camera(viewId).eye.x(), view.Camera(viewId).eye.y(), 0);
            view.Draw(viewId);
        }
    }
    EXPECT_GT(frames, 0);
    if (transient)
        project->RemovePointCloud(3);
    third.reset();

    dense.SetShow(false);
    ofFirst.SetShow(true);
    ofSecond.SetShow(true);
    for (int layer = 0; layer < 4; ++layer) {
        project->ChangePointCloudLayerVisible(static_cast<unsigned char>(layer), 1);
        project->ClearPointCloudLayerColorH(static_cast<unsigned char>(layer));
    }
    for (int w = 0; w < 2; ++w) {
        for (const int viewId : {0, 1}) {
            TestView& view = windows[w].view;
            windows[w].Reset(viewId);
            view->InvalidateGLDepthAndColorBuffer(viewId);
            ExpectShows(view, viewId, view.DrawSettled(viewId), {&left, &right},
                        "after " + std::to_string(frames) + " frames of seed " + std::to_string(seed) + ", window " +
                            std::to_string(w) + ", view " + std::to_string(viewId));
        }
    }
    EXPECT_FALSE(log.Contains("fewer points than are to be drawn"));
    for (int w = 0; w < 2; ++w) {
        windows[w].view.Gl().Clear();
        const std::pair<int, int> names = LiveNames();
        RecordProperty("window" + std::to_string(w) + "_live_buffers", names.first);
        RecordProperty("window" + std::to_string(w) + "_live_textures", names.second);
    }
    RecordProperty("frames", frames);
    RecordProperty("third_window_ends", thirdEnds);
}

} // namespace
} // namespace pointcloud_test
