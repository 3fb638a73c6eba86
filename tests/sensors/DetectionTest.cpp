#include "SensorFixtures.h"
#include "ovbase/draw/elements/OvvDynamicSensorDrawMethod.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/sensors/DynamicSensorCapturedData.h"
#include "ovbase/sensors/DynamicSensorOnlineData.h"
#include "ovbase/sensors/ObjectDetectionModule.h"
#include "ovbase/sensors/OvmDynamicSensorInternal.h"
#include "support/ChildProcess.h"
#include "support/LogCapture.h"
#include "support/TestView.h"
#include "support/basic/NoRoomForThreads.h"
#include "support/basic/Sandbox.h"

#include "platform/Module.h"
#include "platform/Socket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace {

using namespace ovbase;
using namespace sensor_fixtures;
using namespace std::chrono_literals;
using Sensor = OvmDynamicSensorInternal;
using testing_support::WaitUntil;

std::vector<float> Boxes(const Sensor::DynamicSensorDataBase& source) {
    const std::lock_guard lock(source.GetMutexAfterDetection());
    return source.GetDetectedBoxes();
}

/// A replayed ring of points 5 m around the sensor, which the test module sees as one object.
struct RingReplay {
    std::unique_ptr<Sensor> sensor = std::make_unique<Sensor>();

    RingReplay() {
        const auto capture = testing_support::WriteFile(testing_support::Scratch("ring.pcap"),
                                                        MakeCapture(VelodyneStream(400, 10, 0), 2368));
        sensor->AddPcapFile(capture.wstring(), L"", Sensor::kVelodyne32, 2368);
        sensor->SetCurrentUseData(OvmDynamicSensor::kCapturedData, 0);
    }
    Sensor::DynamicSensorCapturedData& Source() { return *sensor->GetCapturedDataArray()[0]; }
    void Play(std::size_t frame) {
        bool atEnd = false;
        sensor->SetCurrentFrame(0, atEnd);
        sensor->SetCurrentFrame(Source().GetFrameIndex().at(frame).timestamp, atEnd);
    }
};

// The whole road: the module beside the program is loaded, sees each replayed frame once, again when a threshold
// changes, repaints the views, and its boxes go when detection stops.
TEST(Detection, ReplayedFramesAreDetectedThroughTheLoadedModule) {
    testing_support::TestView view;
    view->SetDetectionScoreThreshold(0.1f);
    RingReplay replay;
    replay.Source().AddView(&view.GetManager(), 0);
    EXPECT_EQ(Sensor::GetDetectionScoreThreshold(), 0.1f);
    replay.sensor->BeginDetection();
    replay.sensor->BeginDetection();
    ASSERT_TRUE(replay.Source().IsDetectingObjects()) << "the test module was not loaded";
    EXPECT_TRUE(Boxes(replay.Source()).empty()); // no frame yet

    replay.Play(1);
    ASSERT_TRUE(WaitUntil([&] { return replay.Source().GetTimeMicroSecDetected() == 1; }, 10s));
    const auto boxes = Boxes(replay.Source());
    ASSERT_EQ(boxes.size(), 8u);
    // One ring of 32 lasers at 5 m: centred on the sensor, lowest where the lowest laser looks.
    EXPECT_NEAR(boxes[0], 0.0f, 0.1f);
    EXPECT_NEAR(boxes[1], 0.0f, 0.1f);
    EXPECT_NEAR(boxes[2], -5.0 * std::sin(30.67 * std::numbers::pi / 180), 0.01);
    EXPECT_NEAR(boxes[3], 10.0f, 0.1f);
    EXPECT_FLOAT_EQ(boxes[7], 1.0f);
    EXPECT_TRUE(WaitUntil([&] { return view.repaintRequests > 0; }, 10s));

    // Thresholds that no object passes make the same frame be looked at again.
    Sensor::SetDetectionThresholds(2.0f, 0.5f);
    EXPECT_TRUE(WaitUntil([&] { return Boxes(replay.Source()).empty(); }, 10s));
    Sensor::SetDetectionThresholds(0.05f, 0.5f);
    EXPECT_TRUE(WaitUntil([&] { return Boxes(replay.Source()).size() == 8; }, 10s));

    // A manager that goes is no longer repainted.
    Sensor::ForgetDrawMethodManager(&view.GetManager());
    const int repaints = view.repaintRequests;
    replay.Play(2);
    ASSERT_TRUE(WaitUntil([&] { return replay.Source().GetTimeMicroSecDetected() == 2; }, 10s));
    EXPECT_EQ(view.repaintRequests, repaints);

    replay.sensor->EndDetection();
    replay.sensor->EndDetection();
    EXPECT_FALSE(replay.Source().IsDetectingObjects());
    EXPECT_TRUE(Boxes(replay.Source()).empty());
    EXPECT_EQ(replay.Source().GetTimeMicroSecDetected(), -1);
}

/// Keeps the test module's Predict waiting while it lives, so that a detection falls behind the frame shown.
class PredictHold {
public:
    PredictHold()
        : m_module(platform::SystemPath(OrvaneBaseEnv::GetModulePath()) / SECOND::kModuleFolder / SECOND::kModuleFile),
          m_hold(m_module.Find<void(bool)>("HoldPredict")) {
        if (m_hold)
            m_hold(true);
    }
    PredictHold(const PredictHold&) = delete;
    PredictHold& operator=(const PredictHold&) = delete;
    ~PredictHold() {
        if (m_hold)
            m_hold(false);
    }
    explicit operator bool() const { return m_hold != nullptr; }

private:
    platform::Module m_module;
    void (*m_hold)(bool);
};

// A module that throws on a frame must not end the host's process: the frame counts as looked at, with no boxes.
TEST(Detection, AModuleThatThrowsOnAFrameIsLoggedAndTheNextFrameIsDetected) {
    testing_support::RunInChildProcess([] {
        const platform::Module module(platform::SystemPath(OrvaneBaseEnv::GetModulePath()) / SECOND::kModuleFolder /
                                      SECOND::kModuleFile);
        const auto failNext = module.Find<void()>("FailNextPredict");
        ASSERT_NE(failNext, nullptr);
        RingReplay replay;
        const auto show = [&](std::size_t frame) {
            bool atEnd = false;
            replay.sensor->SetCurrentFrame(replay.Source().GetFrameIndex().at(frame).timestamp, atEnd);
        };
        replay.sensor->BeginDetection();
        ASSERT_TRUE(replay.Source().IsDetectingObjects()) << "the test module was not loaded";
        replay.Play(1);
        ASSERT_TRUE(WaitUntil(
            [&] { return replay.Source().GetTimeMicroSecDetected() == 1 && Boxes(replay.Source()).size() == 8; }, 10s));

        const testing_support::LogCapture log;
        failNext();
        show(2); // the only frame that the module is handed next
        ASSERT_TRUE(WaitUntil([&] { return replay.Source().GetTimeMicroSecDetected() == 2; }, 10s));
        EXPECT_TRUE(Boxes(replay.Source()).empty());
        EXPECT_TRUE(log.Contains("the model cannot be run"));
        show(1);
        ASSERT_TRUE(WaitUntil([&] { return replay.Source().GetTimeMicroSecDetected() == 1; }, 10s));
        EXPECT_EQ(Boxes(replay.Source()).size(), 8u);
        replay.sensor->EndDetection();
    });
}

/// A host whose repaint request fails, as a host's code may.
class ThrowingRepaintView : public testing_support::TestView {
public:
    void InvalidateView(int) override {
        ++repaintRequests;
        throw std::runtime_error("the host cannot repaint now");
    }
};

// The detection thread asks the host to repaint; a host that throws there must not end its own process.
TEST(Detection, AHostThatThrowsOnARepaintRequestIsLoggedAndDetectionGoesOn) {
    testing_support::RunInChildProcess([] {
        ThrowingRepaintView view;
        RingReplay replay;
        replay.Source().AddView(&view.GetManager(), 0);
        const testing_support::LogCapture log;
        replay.sensor->BeginDetection();
        ASSERT_TRUE(replay.Source().IsDetectingObjects()) << "the test module was not loaded";
        for (const std::int64_t frame : {1, 2}) {
            replay.Play(static_cast<std::size_t>(frame));
            ASSERT_TRUE(WaitUntil([&] { return replay.Source().GetTimeMicroSecDetected() == frame; }, 10s)) << frame;
        }
        EXPECT_EQ(Boxes(replay.Source()).size(), 8u);
        EXPECT_TRUE(WaitUntil([&] { return view.repaintRequests >= 2; }, 10s));
        EXPECT_TRUE(log.Contains("the host cannot repaint now"));
        replay.sensor->EndDetection();
        EXPECT_FALSE(replay.Source().IsDetectingObjects());
    });
}

// A module that throws as it starts its session leaves detection unavailable until the next start.
TEST(Detection, AModuleThatThrowsAsItStartsIsLoggedAndTriedAgainLater) {
    testing_support::RunInChildProcess([] {
        const platform::Module module(platform::SystemPath(OrvaneBaseEnv::GetModulePath()) / SECOND::kModuleFolder /
                                      SECOND::kModuleFile);
        const auto failNext = module.Find<void()>("FailNextCreateSession");
        ASSERT_NE(failNext, nullptr);
        failNext();
        {
            const testing_support::LogCapture log;
            RingReplay replay;
            EXPECT_NO_THROW(replay.sensor->BeginDetection());
            EXPECT_FALSE(replay.Source().IsDetectingObjects());
            EXPECT_TRUE(log.Contains("the model files cannot be read"));
        }
        // The last sensor has gone, and with it the module: the next one loads it afresh.
        RingReplay replay;
        replay.sensor->BeginDetection();
        EXPECT_TRUE(replay.Source().IsDetectingObjects());
        replay.sensor->EndDetection();
    });
}

// A recording's boxes are drawn only while the frame shown lies fewer than 20 frames from the one they were found on.
TEST(Detection, ReplayedBoxesAreDrawnNearTheirFrameOnly) {
    testing_support::TestView view;
    view.Camera().halfHeight = 8000;
    view->SetDynamicSensorPointSize(1);
    const unsigned char black[4] = {0, 0, 0, 255};
    view->SetDynamicSensorSolidColor(black);
    const unsigned char green[4] = {0, 255, 0, 255};
    view->SetDetectedObjectsColor(green);
    // 200 turns a second: some 40 frames of one ring each.
    std::unique_ptr<Sensor> sensor = std::make_unique<Sensor>();
    const auto capture = testing_support::WriteFile(testing_support::Scratch("fast.pcap"),
                                                    MakeCapture(VelodyneStream(400, 200, 0), 2368));
    sensor->AddPcapFile(capture.wstring(), L"", Sensor::kVelodyne32, 2368);
    sensor->SetCurrentUseData(OvmDynamicSensor::kCapturedData, 0);
    auto& source = *sensor->GetCapturedDataArray()[0];
    const auto play = [&](std::size_t frame) {
        bool atEnd = false;
        sensor->SetCurrentFrame(0, atEnd);
        sensor->SetCurrentFrame(source.GetFrameIndex().at(frame).timestamp, atEnd);
        ASSERT_EQ(source.GetCurrentFrameTime(), frame);
    };
    const auto boxPixels = [&] {
        view.BeginFrame();
        glDisable(GL_LIGHTING);
        bool unused = false;
        EXPECT_TRUE(view->GetDynamicSensorDrawMethod()->Draw(0, sensor.get(), unused));
        return view.Gl().Read().Count({0, 255, 0}, 2);
    };

    sensor->BeginDetection();
    ASSERT_TRUE(source.IsDetectingObjects()) << "the test module was not loaded";
    play(1);
    ASSERT_TRUE(WaitUntil([&] { return source.GetTimeMicroSecDetected() == 1 && Boxes(source).size() == 8; }, 10s));
    ASSERT_GE(source.GetFrameIndex().size(), 30u);
    EXPECT_GT(boxPixels(), 20);

    {
        const PredictHold hold;
        ASSERT_TRUE(hold);
        for (const std::size_t frame : {21u, 30u}) {
            play(frame);
            EXPECT_EQ(source.GetTimeMicroSecDetected(), 1);
            EXPECT_EQ(boxPixels(), 0) << "frame " << frame;
        }
        play(20);
        EXPECT_EQ(source.GetTimeMicroSecDetected(), 1);
        EXPECT_GT(boxPixels(), 20);
    }
    sensor->EndDetection();
}

// The last sensor unloads the module; the next start loads it again.
TEST(Detection, ModuleIsLoadedAgainAfterTheLastSensor) {
    for (int round = 0; round < 2; ++round) {
        RingReplay replay;
        ASSERT_EQ(Sensor::GetSensorCount(), 1u);
        replay.sensor->BeginDetection();
        ASSERT_TRUE(replay.Source().IsDetectingObjects());
        replay.Play(1);
        EXPECT_TRUE(WaitUntil([&] { return Boxes(replay.Source()).size() == 8; }, 10s));
        replay.sensor.reset(); // detection is ended by the destructor
        EXPECT_EQ(Sensor::GetSensorCount(), 0u);
    }
}

// What a detector is given: metres, and 0.5 where the frame has no intensity for each point.
TEST(Detection, InputIsInMetresWithIntensities) {
    Sensor::FrameData frame;
    frame.AddPoint(1000, -2000, 500, 0, 0.25f, 0, 0, 1000, 0);
    frame.AddPoint(10, 20, 30, 0, 0.75f, 0, 0, 1000, 0);
    std::vector<std::vector<float>> input;
    frame.GetDetectObjectsInputArray(input);
    EXPECT_EQ(input, (std::vector<std::vector<float>>{{1.0f, -2.0f, 0.5f, 0.25f},
                                                      {10 * 0.001f, 20 * 0.001f, 30 * 0.001f, 0.75f}}));
    frame.ModifyIntensityArray().pop_back();
    frame.GetDetectObjectsInputArray(input);
    EXPECT_EQ(input[0][3], 0.5f);
    EXPECT_EQ(input[1][3], 0.5f);
}

// The stream is detected on as its frames arrive.
TEST(Detection, OnlineFramesAreDetected) {
    const std::uint16_t port = FreeUdpPort();
    Sensor sensor;
    sensor.SetEnableOnline(true);
    sensor.SetOnlineDynamicSensorInfo(L"", Sensor::kVelodyne32, port);
    sensor.BeginOnlineDataReceive(true);
    ASSERT_TRUE(sensor.GetOnlineData().IsDetectingObjects());
    platform::UdpSender sender;
    const auto packets = VelodyneStream(600, 10, 0);
    EXPECT_TRUE(WaitUntil(
        [&] {
            for (const auto& packet : packets)
                sender.SendTo("127.0.0.1", port, std::as_bytes(std::span(packet)));
            return Boxes(sensor.GetOnlineData()).size() == 8;
        },
        20s));
    sensor.EndOnlineDataReceive();
    EXPECT_FALSE(sensor.GetOnlineData().IsDetectingObjects());
    EXPECT_TRUE(Boxes(sensor.GetOnlineData()).empty());
}

// A detection whose thread cannot start is logged, leaves the source not detecting and throws nothing into the host.
TEST(Detection, AThreadThatCannotStartIsLoggedAndNotThrownIntoTheHost) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const testing_support::NoStacksKeptInChildren noStacksKept;
    EXPECT_EXIT(
        {
            RingReplay replay;
            // Loaded once while threads still start, so that only the thread is missing later.
            replay.sensor->BeginDetection();
            if (!replay.Source().IsDetectingObjects())
                std::_Exit(2); // the test module was not loaded
            replay.sensor->EndDetection();
            if (!testing_support::LeaveNoRoomForAThread())
                std::_Exit(0); // nothing to show under a sanitizer
            const testing_support::LogCapture log;
            replay.sensor->BeginDetection();
            std::_Exit(replay.Source().IsDetectingObjects() ? 3 : !log.Contains("detection") ? 4 : 0);
        },
        testing::ExitedWithCode(0), "");
}

// Each threshold is stored whether or not the other one changes with it.
TEST(Detection, BothThresholdsAreStored) {
    const std::pair<float, float> settings[] = {{0.3f, 0.7f}, {0.3f, 0.2f}, {0.6f, 0.2f}, {0.05f, 0.5f}};
    for (const auto& [score, overlap] : settings) {
        Sensor::SetDetectionThresholds(score, overlap);
        EXPECT_EQ(Sensor::GetDetectionScoreThreshold(), score);
        EXPECT_EQ(Sensor::GetDetectionNMSIoUThreshold(), overlap);
    }
}

// A stream that has stopped keeps its last frame, and new thresholds still change what is found on it.
TEST(Detection, APausedStreamIsDetectedAgainWithNewThresholds) {
    const std::uint16_t port = FreeUdpPort();
    Sensor sensor;
    sensor.SetEnableOnline(true);
    sensor.SetOnlineDynamicSensorInfo(L"", Sensor::kVelodyne32, port);
    sensor.BeginOnlineDataReceive(false);
    platform::UdpSender sender;
    const auto packets = VelodyneStream(600, 10, 0);
    auto& online = sensor.GetOnlineData();
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (const auto& packet : packets)
                sender.SendTo("127.0.0.1", port, std::as_bytes(std::span(packet)));
            return online.GetCompletedFrameCount() >= 2;
        },
        20s));
    // No frame comes from here on.
    sensor.EndOnlineDataReceive();
    const std::uint64_t frames = online.GetCompletedFrameCount();
    sensor.BeginDetection();
    ASSERT_TRUE(online.IsDetectingObjects());
    EXPECT_TRUE(WaitUntil([&] { return Boxes(online).size() == 8; }, 10s));
    Sensor::SetDetectionThresholds(2.0f, 0.5f); // No object reaches this score.
    EXPECT_TRUE(WaitUntil([&] { return Boxes(online).empty(); }, 10s));
    Sensor::SetDetectionThresholds(0.05f, 0.5f);
    EXPECT_TRUE(WaitUntil([&] { return Boxes(online).size() == 8; }, 10s));
    EXPECT_EQ(online.GetCompletedFrameCount(), frames);
    sensor.EndDetection();
}

} // namespace
