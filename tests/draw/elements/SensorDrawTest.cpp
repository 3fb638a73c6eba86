#include "ovbase/draw/elements/OvvDynamicSensorDrawMethod.h"

#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmFilesManager.h"
#include "ovbase/sensors/DynamicSensorCapturedData.h"
#include "ovbase/sensors/FrameData.h"
#include "ovbase/sensors/OvmDynamicSensorInternal.h"
#include "sensors/SensorFixtures.h"
#include "support/TestView.h"
#include "support/basic/Sandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace ovbase {
namespace {

using namespace testing_support;
using Sensor = OvmDynamicSensorInternal;

constexpr std::uint16_t kPort = 2368;

/// A replayed ring of points about 5 m around a sensor at the origin, seen from above.
class SensorDrawTest : public testing::Test {
protected:
    SensorDrawTest() {
        const auto capture = WriteFile(
            Scratch("ring.pcap"), sensor_fixtures::MakeCapture(sensor_fixtures::VelodyneStream(400, 10, 0), kPort));
        m_sensor->AddPcapFile(capture.wstring(), L"", Sensor::kVelodyne32, kPort);
        m_sensor->SetCurrentUseData(OvmDynamicSensor::kCapturedData, 0);
        bool atEnd = false;
        m_sensor->SetCurrentFrame(0, atEnd); // Opens the recording.
        auto& source = *m_sensor->GetCapturedDataArray()[0];
        m_sensor->SetCurrentFrame(source.GetFrameIndex().at(1).timestamp, atEnd);

        m_id = OvmFilesManager::GetInstance().CreateFiles();
        m_view.Camera().halfHeight = 8000;
        m_view->SetEnabledAsyncDraw(false);
        m_view.Paint();
    }
    ~SensorDrawTest() override { OvmFilesManager::GetInstance().RemoveFiles(m_id); }

    const Sensor::FrameData& Frame() const { return *m_sensor->GetCurrentFrameData(); }

    testing_support::Frame Draw() {
        m_view.BeginFrame();
        glDisable(GL_LIGHTING);
        bool unused = false;
        EXPECT_TRUE(m_view->GetDynamicSensorDrawMethod()->Draw(0, m_sensor.get(), unused));
        return m_view.Gl().Read();
    }

    /// Pixels near `color` on either side of the sensor, leaving out the columns of points that lie right above it.
    static std::pair<int, int> LeftAndRight(const testing_support::Frame& frame, Rgba color) {
        int left = 0, right = 0;
        for (int y = 0; y < frame.height; ++y) {
            for (int x = 0; x < frame.width; ++x) {
                if (std::abs(x - frame.width / 2) > 2 && frame.Color(x, y).IsNear(color, 3))
                    ++(x < frame.width / 2 ? left : right);
            }
        }
        return {left, right};
    }

    TestView m_view{128, 128};
    std::unique_ptr<Sensor> m_sensor = std::make_unique<Sensor>();
    int m_id = -1;
};

TEST_F(SensorDrawTest, SolidColourAndCutBoxesByPixel) {
    ASSERT_GT(Frame().GetPointCount(), 1000u);
    m_view->SetDynamicSensorPointSize(2);
    const unsigned char red[4] = {255, 0, 0, 255};
    m_view->SetDynamicSensorSolidColor(red);
    const auto [left, right] = LeftAndRight(Draw(), {255, 0, 0});
    EXPECT_GT(left, 50);
    EXPECT_GT(right, 50);

    // Two boxes: only the right half of the ring lies in the second.
    OvbBox far({100000, 100000, 100000}, {200000, 200000, 200000});
    OvbBox rightHalf({0, -10000, -10000}, {10000, 10000, 10000});
    m_sensor->SetCutBoxInDrawing({{far, OvbMatrix4()}, {rightHalf, OvbMatrix4()}});
    m_sensor->SetEnableCutBoxInDrawing(true);
    const auto [cutLeft, cutRight] = LeftAndRight(Draw(), {255, 0, 0});
    EXPECT_EQ(cutLeft, 0);
    EXPECT_NEAR(cutRight, right, right * 0.1);
}

// In a frame the sensor is placed like every other element, the draw scale included.
TEST_F(SensorDrawTest, TheFrameDrawsTheSensorsOfItsProjectsAtTheDrawScale) {
    OvmFiles& project = *OvmFilesManager::GetInstance().GetFiles(m_id);
    project.RegisterDynamicSensor(m_sensor.get());
    m_view->SetShowDynamicSensor(true);
    m_view->SetDynamicSensorPointSize(2);
    const unsigned char red[4] = {255, 0, 0, 255};
    m_view->SetDynamicSensorSolidColor(red);
    const testing_support::Frame whole = m_view.Draw();
    const auto [left, right] = LeftAndRight(whole, {255, 0, 0});
    EXPECT_GT(left, 50);
    EXPECT_GT(right, 50);
    m_view->SetDrawScale(0.5);
    const testing_support::Frame halved = m_view.Draw();
    m_view->SetDrawScale(1);
    EXPECT_EQ(halved.colors, whole.colors);
    project.RemoveAllDynamicSensor(); // Forgets the sensor, which the test owns.
}

TEST_F(SensorDrawTest, ColourMapsByPixel) {
    m_view->SetDynamicSensorPointSize(2);
    // Hue by azimuth runs from green at 0 through blue and magenta to yellow at a full turn.
    m_view->SetDynamicSensorColoringMethod(DynamicSensorColoringMethod::Azimuth);
    m_view->SetDynamicSensorColorType(DynamicSensorColorType::Hue);
    const testing_support::Frame hue = Draw();
    EXPECT_GT(hue.Count({255, 0, 255}, 40) + hue.Count({0, 0, 255}, 40), 20);
    EXPECT_GT(hue.Count({0, 255, 0}, 60) + hue.Count({255, 255, 0}, 60), 20);

    // A custom table of one step gives every point that step.
    m_view->SetDynamicSensorColorType(DynamicSensorColorType::Custom);
    m_view->SetDynamicSensorCustomColor({10, 200, 30, 255});
    const testing_support::Frame custom = Draw();
    EXPECT_EQ(custom.Count({10, 200, 30}, 2), custom.CountOtherThan({0, 0, 0}, 0));
    EXPECT_GT(custom.Count({10, 200, 30}, 2), 100);

    // An unknown method draws white, with an error entry.
    m_view->SetDynamicSensorColoringMethod(static_cast<DynamicSensorColoringMethod>(42));
    const testing_support::Frame white = Draw();
    EXPECT_EQ(white.Count({255, 255, 255}, 0), white.CountOtherThan({0, 0, 0}, 0));
}

TEST_F(SensorDrawTest, AFrameWithFewerIntensitiesThanPointsIsDrawnSafely) {
    // A damaged frame: the recording's decoder would never leave it so, but a frame is outside input all the same.
    auto& frame = const_cast<Sensor::FrameData&>(Frame());
    frame.ModifyIntensityArray().resize(10);
    m_view->SetDynamicSensorPointSize(2);
    m_view->SetDynamicSensorColoringMethod(DynamicSensorColoringMethod::Intensity);
    const unsigned char uncalculated[4] = {0, 0, 255, 255};
    m_view->SetDynamicSensorDiffUncalcPointColor(uncalculated);
    const testing_support::Frame drawn = Draw();
    EXPECT_GT(drawn.Count({0, 0, 255}, 0), 100) << "points without an intensity take the uncalculated colour";
}

// Through the frames of a view: a sensor of a project is drawn where it stands, at any draw scale, the playback clock
// moves on once a frame, and playing stops when the recording has ended.
TEST_F(SensorDrawTest, FramesPlayTheRecordingWhereTheSensorStands) {
    OvmFiles& project = *OvmFilesManager::GetInstance().GetFiles(m_id);
    const OvbCoord3 standing{2500, 1500, 0};
    m_sensor->SetMatrix(OvbMatrix4().Translate(standing - OvbCoord3()));
    ASSERT_GE(project.RegisterDynamicSensor(m_sensor.get()), 0);
    m_view->SetShowDynamicSensor(true);
    m_view->SetDynamicSensorPointSize(2);
    const unsigned char red[4] = {255, 0, 0, 255};
    m_view->SetDynamicSensorSolidColor(red);
    const auto& source = *m_sensor->GetCapturedDataArray()[0];
    const auto index = source.GetFrameIndex();
    ASSERT_GE(index.size(), 3u);
    m_view->SetDynamicSensorBaseTime(index[1].timestamp);
    const ScreenPoint centre = m_view.PixelOf(standing);
    for (const double scale : {1.0, 0.001}) {
        SCOPED_TRACE(scale);
        m_view->SetDrawScale(scale);
        const testing_support::Frame frame = m_view.Draw();
        EXPECT_EQ(source.GetCurrentFrameTime(), 1u);
        // The ring's pixels lie around the sensor's place.
        double sumX = 0, sumY = 0;
        const int count = frame.Count({255, 0, 0}, 3);
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x)
                if (frame.Color(x, y).IsNear({255, 0, 0}, 3))
                    sumX += x, sumY += y;
        ASSERT_GT(count, 100);
        EXPECT_NEAR(sumX / count, centre.x, 3);
        EXPECT_NEAR(sumY / count, centre.y, 3);
    }

    m_view->SetPlayDynamicSensor(true);
    EXPECT_TRUE(WaitUntil(
        [&] {
            m_view.Draw();
            return !m_view->IsPlayingDynamicSensor();
        },
        std::chrono::seconds(30)));
    EXPECT_EQ(source.GetCurrentFrameTime(), index.size() - 1);
}

TEST_F(SensorDrawTest, RefusesWhatItCannotDraw) {
    bool unused = false;
    EXPECT_FALSE(m_view->GetDynamicSensorDrawMethod()->Draw(7, m_sensor.get(), unused));
    EXPECT_FALSE(m_view->GetDynamicSensorDrawMethod()->Draw(0, nullptr, unused));
    OvvDynamicSensorDrawMethod alone(nullptr);
    EXPECT_FALSE(alone.Draw(0, m_sensor.get(), unused));
}

} // namespace
} // namespace ovbase
