/*
 * Tests a dynamic sensor as a body of a project: its placement, its registration and deletion, the
 * matrices between sensor and jig, and its listeners. Placement is checked mostly through the
 * project's box, which must follow changes of the sensor, of the project matrix and of the assumed
 * distance. Matrices apply from left to right, so the sensor's own matrix acts before the
 * project's. The listener tests call the frame notification directly, one of them from a second
 * thread while listeners come and go.
 */
#include "BoxRows.h"
#include "ovbase/model/OvmDynamicSensor.h"
#include "ovbase/model/OvmFiles.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace ovbase;
using namespace testing_support;

// The least a host has to supply: the overrides give fixed answers or do nothing. The using
// declaration makes the notification callable from the tests, which play the part of the frame
// source.
class HostSensor : public OvmDynamicSensor {
public:
    using OvmDynamicSensor::NotifyUpdatedCurrentFrame;

    DataType GetCurrentDataType() const override { return kCapturedData; }
    unsigned long long GetRecordTimeLength() const override { return 0; }
    void BeginOnlineDataReceive(bool) override {}
    void EndOnlineDataReceive() override {}
    bool BeginCaptureOnlineData(const std::wstring&, const std::wstring&) override { return false; }
    void EndCaptureOnlineData() override {}
    bool OnCalcCurrentFrameDiffVolume(const CutBoxArray&, bool, double, double, double&, double&) const override {
        return false;
    }
};

TEST(SensorBody, KeepsItsPlaceInTheProjectWhenTheProjectMoves) {
    OvmFiles project;
    const auto box = [&] { return BoxRows(project, &OvmFiles::GetMMBox, false); };
    {
        HostSensor sensor;
        sensor.SetAssumptionMaxDistance(-5);
        // The sign of the distance is dropped: -5 gives a box of 5 to all sides.
        EXPECT_THAT(BoxRows(sensor, &HostSensor::GetMMBoxTransformedWithMatrix), AreRows({-5, -5, -5, 5, 5, 5}));
        project.SetMatrix(Shift(10, 0, 0));
        project.RegisterDynamicSensor(&sensor);
        EXPECT_THAT(box(), AreRows({5, -5, -5, 15, 5, 5}));

        // The own matrix becomes Shift(100, 0, 0), since the project already adds 10. The
        // project's box has to notice this change, though it was asked for just before.
        sensor.SetTotalMatrix(Shift(110, 0, 0));
        EXPECT_THAT(box(), AreRows({105, -5, -5, 115, 5, 5}));
        project.SetMatrix(QuarterTurn());
        EXPECT_TRUE(sensor.GetMatrix().IsEqualMatrix(Shift(100, 0, 0), 1e-9));
        // The quarter turn takes the sensor's place from (100, 0) to (0, 100), and the box reaches
        // 5 around it. The own matrix is not touched by the project's change.
        EXPECT_THAT(box(), AreRows({-5, 95, -5, 5, 105, 5}));
        sensor.SetAssumptionMaxDistance(1);
        EXPECT_THAT(box(), AreRows({-1, 99, -1, 1, 101, 1}));
    }
    // The sensor has gone out of scope and taken itself out of the array, so the project holds no
    // dangling pointer.
    EXPECT_THAT(project.GetDynamicSensorArray(), testing::IsEmpty());
}

TEST(SensorBody, AProjectMatrixWithoutInverseIsLoggedAndTheSensorKeepsItsPlaceInTheModelSpace) {
    OvmFiles project;
    const double flatElements[16]{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    OvbMatrix4 flat;
    flat.SetElements(flatElements);
    project.SetMatrix(flat);
    HostSensor sensor;
    project.RegisterDynamicSensor(&sensor);

    const LogCapture log;
    sensor.SetTotalMatrix(Shift(1, 2, 3));
    // With the project matrix flattened in z, no own matrix can be derived from the total one. The
    // call has to log this and not throw.
    EXPECT_NO_THROW(sensor.GetMatrix());
    EXPECT_TRUE(log.Contains("no inverse"));
    EXPECT_NO_THROW(project.SetMatrix(Shift(100, 0, 0)));
    EXPECT_TRUE(sensor.GetTotalMatrix().IsEqualMatrix(Shift(1, 2, 3), 1e-9));
    // Now that the project matrix can be inverted, the own matrix follows from the total that was
    // kept: 1 - 100 = -99 in x.
    EXPECT_TRUE(sensor.GetMatrix().IsEqualMatrix(Shift(-99, 2, 3), 1e-9));
}

// A sensor that the project made warns once when it is deleted directly; the host's own sensor leaves quietly. Either
// way the project's array no longer holds it.
TEST(SensorBody, ADeletedSensorLeavesItsProjectAndOnlyTheProjectsOwnWarns) {
    OvmFiles project;
    const LogCapture log;
    // Reads the log anew at each call, so the same count can be compared before and after a
    // deletion.
    const auto warnings = [&] {
        const std::vector<std::string> messages = log.Messages();
        return std::ranges::count_if(messages, [](const std::string& message) {
            return message.find("Please destruct by using OvmFiles::RemoveDynamicSensor() or "
                                "OvmFiles::RemoveAllDynamicSensor().") != std::string::npos;
        });
    };
    {
        HostSensor own;
        ASSERT_EQ(project.RegisterDynamicSensor(&own), 0);
    }
    EXPECT_THAT(project.GetDynamicSensorArray(), testing::IsEmpty());
    EXPECT_EQ(warnings(), 0);

    const int index = project.CreateDynamicSensor();
    ASSERT_GE(index, 0);
    const OvmDynamicSensor* made = project.GetDynamicSensorArray().at(static_cast<std::size_t>(index));
    delete made;
    EXPECT_EQ(warnings(), 1);
    EXPECT_THAT(project.GetDynamicSensorArray(), testing::Not(testing::Contains(made)));
}

TEST(SensorBody, JigMovementIsSeenInSensorCoordinates) {
    HostSensor sensor;
    sensor.SetSensorPosByJigCS({10, 0, 0});
    // The directions need neither unit length nor a right angle. X becomes (0, 1, 0); Y loses its
    // part along X, 7, and the remaining (-3, 0, 0) is scaled to (-1, 0, 0). Together they are a
    // quarter turn.
    sensor.SetSensorXDirByJigCS({0, 2, 0});
    sensor.SetSensorYDirByJigCS({-3, 7, 0});
    EXPECT_TRUE(sensor.CreateSensorToJigMatrix().IsEqualMatrix(QuarterTurn() * Shift(10, 0, 0), 1e-12));

    // The jig turns on its own axis, which carries the sensor from (10, 0) to (0, 10) on the jig.
    sensor.SetCurrentJigToTSMatrix(Shift(500, 0, 0));
    OvbMatrix4 nextToCurrent;
    ASSERT_TRUE(sensor.CalcNextToCurrentSensorMatrix(QuarterTurn() * Shift(500, 0, 0), nextToCurrent));
    // The origin of the next sensor lies at (0, 10) on the current jig. Seen from the current
    // sensor at (10, 0) that is an offset of (-10, 10), and undoing the sensor's quarter turn
    // makes it (10, 10). The shift by 500 is in both jig matrices and cancels out.
    const OvbMatrix4 expected = QuarterTurn() * Shift(10, 10, 0);
    EXPECT_TRUE(nextToCurrent.IsEqualMatrix(expected, 1e-9));

    // A jig matrix scaled to zero has no inverse. The identity is set again afterwards so that the
    // next refusal comes only from Y being parallel to X. The result of the last good call stays
    // untouched both times.
    sensor.SetCurrentJigToTSMatrix(OvbMatrix4().Scale(0));
    EXPECT_FALSE(sensor.CalcNextToCurrentSensorMatrix({}, nextToCurrent));
    sensor.SetCurrentJigToTSMatrix({});
    sensor.SetSensorYDirByJigCS({0, 1, 0});
    EXPECT_FALSE(sensor.CalcNextToCurrentSensorMatrix({}, nextToCurrent));
    EXPECT_TRUE(nextToCurrent.IsEqualMatrix(expected, 1e-9));
}

TEST(SensorBody, ListenerMayRemoveItselfAndTheNextOne) {
    struct Listener : OvmDynamicSensor::OvmDynamicSensorEventListener {
        void OnUpdatedCurrentFrame(const OvmDynamicSensor*) override { onFrame(); }
        std::function<void()> onFrame;
    } listeners[3];
    HostSensor sensor;
    std::string heard;
    listeners[0].onFrame = [&] {
        heard += 'a';
        // Removal during a notification takes effect at once: the second listener is skipped in
        // the same round, yet the third is still reached. The first round gives "ac" and the
        // second "c".
        EXPECT_TRUE(sensor.RemoveListener(&listeners[0]) && sensor.RemoveListener(&listeners[1]));
    };
    listeners[1].onFrame = [&] { heard += 'b'; };
    listeners[2].onFrame = [&] { heard += 'c'; };
    for (Listener& listener : listeners)
        sensor.AddListener(&listener);
    sensor.NotifyUpdatedCurrentFrame();
    sensor.NotifyUpdatedCurrentFrame();
    EXPECT_EQ(heard, "acc");
}

// Frames come from the reception thread while the host changes its listeners: once a listener is removed it is not
// being called, so the host may destroy it at once.
TEST(SensorBody, ListenersChangeWhileAnotherThreadNotifies) {
    struct Counter : OvmDynamicSensor::OvmDynamicSensorEventListener {
        void OnUpdatedCurrentFrame(const OvmDynamicSensor*) override { ++calls; }
        // Written by the notifying thread and read by the test's thread, hence atomic.
        std::atomic<int> calls = 0;
    };
    HostSensor sensor;
    std::atomic<bool> stop = false;
    std::thread frames([&] {
        while (!stop)
            sensor.NotifyUpdatedCurrentFrame();
    });
    for (int round = 0; round < 200; ++round) {
        Counter counter;
        sensor.AddListener(&counter);
        // Waits for at least one call, so that the removal happens while notifications are really
        // running.
        while (counter.calls == 0)
            std::this_thread::yield();
        ASSERT_TRUE(sensor.RemoveListener(&counter));
        // The count must not move after RemoveListener returns. The counter dies at the end of
        // this round, and a late call would reach a destroyed object.
        const int heard = counter.calls;
        std::this_thread::yield();
        EXPECT_EQ(counter.calls, heard);
    }
    stop = true;
    frames.join();
}

} // namespace
