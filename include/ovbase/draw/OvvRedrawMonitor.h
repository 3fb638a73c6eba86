#pragma once

#include "ovbase/foundation/Export.h"
#include "platform/Timer.h"

#include <cstdint>

namespace ovbase {

class OvvDrawMethodManager;

/// Turns what finishes between frames (points, textures, map tiles, external elements) into repaints. It is a timer
/// of the thread that draws, so it runs only when the host calls platform::PumpTimers() there. It serves the first
/// manager that draws, until that one ends.
class OVBASE_API OvvRedrawMonitor {
public:
    static OvvRedrawMonitor& GetInstance();

    OvvRedrawMonitor(const OvvRedrawMonitor&) = delete;
    OvvRedrawMonitor& operator=(const OvvRedrawMonitor&) = delete;
    virtual ~OvvRedrawMonitor();

private:
    friend class DrawFrame;
    friend class OvvDrawMethodManager;

    OvvRedrawMonitor() = default;

    OvvDrawMethodManager* GetDrawMethodManager() const { return m_manager; }
    void StartMonitor(OvvDrawMethodManager* manager);
    void EndMonitor();
    static void EndMonitorStatic();
    void CheckAndDoInvalidate(std::uint32_t tick);

    platform::Timer m_timer;
    OvvDrawMethodManager* m_manager = nullptr;
    std::uint32_t m_lastCheckTick = 0;
};

} // namespace ovbase
