/*
 * Keeps a playback clock: the current time is a base time plus, while playing, the milliseconds
 * since the start tick, times 1000.
 */
#include "ovbase/draw/OvvSensorDisplaySettings.h"

#include "platform/Clock.h"

namespace ovbase {

bool OvvSensorDisplaySettings::SetDynamicSensorCustomColor(const std::vector<unsigned char>& steps) {
    if (steps.size() % 4 != 0)
        return false;
    m_customColor = steps;
    return true;
}

void OvvSensorDisplaySettings::SetDynamicSensorBaseTime(std::uint64_t microseconds) {
    m_baseTimeUs = microseconds;
    m_startTick = platform::Tick();
}

void OvvSensorDisplaySettings::SetPlayDynamicSensor(bool play) {
    if (play == m_playing)
        return;
    // Pausing makes the time of the last update the new base, so that playback resumes from there;
    // starting keeps the base and renews the tick.
    SetDynamicSensorBaseTime(play ? m_baseTimeUs : m_currentTimeUs);
    m_playing = play;
}

void OvvSensorDisplaySettings::UpdateDynamicSensorCurrentTime() {
    const std::uint64_t playedMs = m_playing ? platform::MillisecondsSince(m_startTick) : 0;
    m_currentTimeUs = m_baseTimeUs + playedMs * 1000;
}

} // namespace ovbase
