#pragma once

#include "ovbase/sensors/OvmDynamicSensorInternal.h"
#include "platform/File.h"

#include <atomic>
#include <string>

namespace ovbase {

/// What the writer thread works on; the host's thread reads the result after joining it.
struct OvmDynamicSensorInternal::CaptureJob {
    std::wstring capturePath;
    std::wstring calibrationPath;
    DynamicSensorType kind = kVelodyneByPacket;
    std::uint16_t port = 0;
    platform::File file;
    std::atomic<bool> stop{false};
    std::atomic<int> exitCode{0};
    bool finished = false; ///< Joined, and the recording added when it succeeded.
};

} // namespace ovbase
