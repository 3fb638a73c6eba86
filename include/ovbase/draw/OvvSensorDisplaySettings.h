/*
 * Keeps the display options for live sensors, for detected objects and for the reference points
 * around which such objects can stand out, along with the state of a playback clock. Most setters
 * store a value for a later read and do nothing else, so a change by itself asks for no repaint.
 * The two detection thresholds are atomic because other threads read them; the remaining fields
 * have no lock and belong to one thread at a time. The clock is stepped by an explicit update
 * call, and between updates its readers get the stored time. The class serves as a base and cannot
 * be destroyed through a pointer to itself.
 */
#pragma once

#include "ovbase/draw/DrawModes.h"
#include "ovbase/foundation/Atomic.h"
#include "ovbase/foundation/Export.h"
#include "ovbase/foundation/OvbCoord3.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace ovbase {

/// How a draw-method manager shows live sensors and what they detect, and the clock that plays their recordings.
class OVBASE_API OvvSensorDisplaySettings {
public:
    void SetDynamicSensorPointSize(float value) { m_pointSize = value; }
    float GetDynamicSensorPointSize() const { return m_pointSize; }
    void SetDynamicSensorColoringMethod(DynamicSensorColoringMethod value) { m_coloringMethod = value; }
    DynamicSensorColoringMethod GetDynamicSensorColoringMethod() const { return m_coloringMethod; }
    void SetDynamicSensorColorType(DynamicSensorColorType value) { m_colorType = value; }
    DynamicSensorColorType GetDynamicSensorColorType() const { return m_colorType; }
    // Copies four bytes, so the caller's array may go away afterwards. The parameter is really a
    // pointer: the compiler does not check the length, and null is not allowed. The other colour
    // setters work the same way.
    void SetDynamicSensorSolidColor(const unsigned char rgba[4]) { std::copy_n(rgba, 4, m_solidColor); }
    void GetDynamicSensorSolidColor(unsigned char rgba[4]) const { std::copy_n(m_solidColor, 4, rgba); }

    /// The ends of the colour scale for positions (mm) and for intensities (0 to 1).
    void SetDynamicSensorColorPositioningMin(float value) { m_colorPositioningMin = value; }
    float GetDynamicSensorColorPositioningMin() const { return m_colorPositioningMin; }
    void SetDynamicSensorColorPositioningMax(float value) { m_colorPositioningMax = value; }
    float GetDynamicSensorColorPositioningMax() const { return m_colorPositioningMax; }
    // Neither end is compared with the other. Raising the minimum from 0 to 2 leaves a range of 2
    // to 1 until the maximum is set as well.
    void SetDynamicSensorColorIntensityRangeMin(float value) { m_colorIntensityRangeMin = value; }
    float GetDynamicSensorColorIntensityRangeMin() const { return m_colorIntensityRangeMin; }
    void SetDynamicSensorColorIntensityRangeMax(float value) { m_colorIntensityRangeMax = value; }
    float GetDynamicSensorColorIntensityRangeMax() const { return m_colorIntensityRangeMax; }

    /// How differences from the reference depth data are measured, and the colour of points that have none.
    void SetDynamicSensorDiffMeasureAccordingToNormal(bool on) { m_diffMeasureAccordingToNormal = on; }
    bool IsDynamicSensorDiffMeasureAccordingToNormal() const { return m_diffMeasureAccordingToNormal; }
    void SetDynamicSensorDiffUncalcPointColor(const unsigned char rgba[4]) {
        std::copy_n(rgba, 4, m_diffUncalcPointColor);
    }
    void GetDynamicSensorDiffUncalcPointColor(unsigned char rgba[4]) const {
        std::copy_n(m_diffUncalcPointColor, 4, rgba);
    }

    void SetObjectDetection(bool on) { m_detectsObjects = on; }
    bool DetectsObjects() const { return m_detectsObjects; }
    void SetDetectedObjectsLineWidth(float value) { m_detectedObjectsLineWidth = value; }
    float GetDetectedObjectsLineWidth() const { return m_detectedObjectsLineWidth; }
    void SetDetectedObjectsColor(const unsigned char rgba[4]) { std::copy_n(rgba, 4, m_detectedObjectsColor); }
    void GetDetectedObjectsColor(unsigned char rgba[4]) const { std::copy_n(m_detectedObjectsColor, 4, rgba); }

    /// Read by the detection threads.
    void SetDetectionScoreThreshold(float value) { m_detectionScoreThreshold = value; }
    // Each threshold is atomic by itself, not as a pair, so a detection thread may see a new score
    // threshold beside the old overlap threshold.
    float GetDetectionScoreThreshold() const { return m_detectionScoreThreshold; }
    void SetDetectionNMSIoUThreshold(float value) { m_detectionOverlapThreshold = value; }
    float GetDetectionNMSIoUThreshold() const { return m_detectionOverlapThreshold; }

    /// Objects within the given distance (mm) of a reference point can stand out.
    void ChangeDetectedObjectsSettingsNearRefPoints(bool on) { m_marksNearObjects = on; }
    bool ChangesDetectedObjectsSettingsNearRefPoints() const { return m_marksNearObjects; }
    void SetDetectedObjectsLineWidthNearRefPoints(float value) { m_nearLineWidth = value; }
    float GetDetectedObjectsLineWidthNearRefPoints() const { return m_nearLineWidth; }
    void SetDetectedObjectsColorNearRefPoints(const unsigned char rgba[4]) { std::copy_n(rgba, 4, m_nearColor); }
    void GetDetectedObjectsColorNearRefPoints(unsigned char rgba[4]) const { std::copy_n(m_nearColor, 4, rgba); }
    void SetHorizontalDistanceFromRefPoints(float value) { m_nearDistance = value; }
    float GetHorizontalDistanceFromRefPoints() const { return m_nearDistance; }
    // Taken by value and moved in, so a caller that passes a temporary or moves its vector avoids
    // a copy. The whole list is replaced.
    void SetRefPoints(std::vector<OvbCoord3> points) { m_refPoints = std::move(points); }
    // Refers to the member itself; iterators and element pointers taken from it do not outlast the
    // next SetRefPoints.
    const std::vector<OvbCoord3>& GetRefPoints() const { return m_refPoints; }

    /// Circles that show that distance.
    void SetDrawCircles(bool on) { m_drawsCircles = on; }
    bool DrawsCircles() const { return m_drawsCircles; }
    void SetCircleLineWidth(float value) { m_circleLineWidth = value; }
    float GetCircleLineWidth() const { return m_circleLineWidth; }
    void SetCircleColor(const unsigned char rgba[4]) { std::copy_n(rgba, 4, m_circleColor); }
    void GetCircleColor(unsigned char rgba[4]) const { std::copy_n(m_circleColor, 4, rgba); }

    /// Steps of four bytes, RGBA. False, with nothing changed, for any other length.
    bool SetDynamicSensorCustomColor(const std::vector<unsigned char>& steps);
    // Returns a copy, which stays usable after the steps are replaced but may allocate on each
    // call.
    std::vector<unsigned char> GetDynamicSensorCustomColor() const { return m_customColor; }
    // Counts steps, not bytes: 12 bytes make 3 steps, and an empty table gives 0.
    std::size_t GetDynamicSensorCustomColorStepNum() const { return m_customColor.size() / 4; }

    /// The playback clock counts microseconds into the recordings, and moves once a frame.
    void SetDynamicSensorBaseTime(std::uint64_t microseconds);
    void SetPlayDynamicSensor(bool play);
    bool IsPlayingDynamicSensor() const { return m_playing; }
    void UpdateDynamicSensorCurrentTime();
    // Reads the stored time without advancing it, so calls between two updates agree.
    std::uint64_t GetDynamicSensorTimeMicroSec() const { return m_currentTimeUs; }

protected:
    // Protected and not virtual: derived objects destroy this part, and no virtual table is needed
    // for it.
    ~OvvSensorDisplaySettings() = default;

private:
    float m_pointSize = 1;
    // Empty braces give the type's zero value instead of an indeterminate one.
    DynamicSensorColoringMethod m_coloringMethod = {};
    DynamicSensorColorType m_colorType = {};
    unsigned char m_solidColor[4] = {255, 255, 255, 255};
    // In millimetres, so the default scale spans 200 m, centred on 0.
    float m_colorPositioningMin = -100000;
    float m_colorPositioningMax = 100000;
    float m_colorIntensityRangeMin = 0;
    float m_colorIntensityRangeMax = 1;
    bool m_diffMeasureAccordingToNormal = true;
    unsigned char m_diffUncalcPointColor[4] = {0, 0, 0, 255};
    bool m_detectsObjects = false;
    float m_detectedObjectsLineWidth = 2;
    unsigned char m_detectedObjectsColor[4] = {0, 0, 0, 255};
    Atomic<float> m_detectionScoreThreshold = 0.05f;
    Atomic<float> m_detectionOverlapThreshold = 0.5f;
    bool m_marksNearObjects = false;
    float m_nearLineWidth = 2;
    unsigned char m_nearColor[4] = {255, 0, 0, 255};
    // In millimetres: 3 m.
    float m_nearDistance = 3000;
    bool m_drawsCircles = false;
    float m_circleLineWidth = 1;
    unsigned char m_circleColor[4] = {0, 0, 255, 255};
    std::vector<OvbCoord3> m_refPoints;
    // Flat RGBA bytes: step i starts at byte 4 * i, so step 2 occupies bytes 8 to 11.
    std::vector<unsigned char> m_customColor;

    bool m_playing = false;
    // 64 bits wide because a 32-bit count of microseconds would wrap after about 71 minutes.
    std::uint64_t m_baseTimeUs = 0;
    std::uint64_t m_currentTimeUs = 0;
    // Unsigned, so a 32-bit difference survives one wrap of the counter: from 0xFFFFFFF0 to 0x10
    // is 32 ticks.
    std::uint32_t m_startTick = 0;
};

} // namespace ovbase
