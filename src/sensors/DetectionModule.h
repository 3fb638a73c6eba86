#pragma once

#include "ovbase/sensors/ObjectDetectionModule.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace platform {
class Module;
}

namespace ovbase {

/// The detection module of the process, loaded when detection first starts and unloaded with the last sensor.
class DetectionModule {
public:
    /// Loads it unless that was tried already. The prediction entry, or null when detection is unavailable.
    static SECOND::PredictFunction* Load();
    /// Null unless loaded with a session.
    static SECOND::PredictFunction* GetPredict();
    /// Closes the session and unloads the module; the next Load tries again.
    static void Unload();

private:
    static std::mutex s_mutex;
    static bool s_bSessionInitialized; ///< Loading was tried.
    static std::unique_ptr<platform::Module> s_hOnnxDll;
    static std::atomic<SECOND::PredictFunction*> s_fpPredictSecond; ///< Set only while a session is open.
};

} // namespace ovbase
