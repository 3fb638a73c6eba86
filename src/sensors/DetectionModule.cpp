#include "sensors/DetectionModule.h"

#include "foundation/OutsideCode.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "platform/Module.h"
#include "platform/Path.h"

namespace ovbase {

std::mutex DetectionModule::s_mutex;
bool DetectionModule::s_bSessionInitialized = false;
std::unique_ptr<platform::Module> DetectionModule::s_hOnnxDll;
std::atomic<SECOND::PredictFunction*> DetectionModule::s_fpPredictSecond{nullptr};

SECOND::PredictFunction* DetectionModule::Load() {
    const std::lock_guard lock(s_mutex);
    if (s_bSessionInitialized)
        return s_fpPredictSecond.load();
    s_bSessionInitialized = true;
    // Without the program's folder the module would be looked for below the working folder.
    if (OrvaneBaseEnv::GetModulePath().empty())
        return nullptr;
    // The folder is kept as the system's text, so a folder with any characters in its name works.
    const platform::SystemPath folder = platform::SystemPath(OrvaneBaseEnv::GetModulePath()) / SECOND::kModuleFolder;
    s_hOnnxDll = std::make_unique<platform::Module>(folder / SECOND::kModuleFile);
    auto* create = s_hOnnxDll->Find<SECOND::CreateSessionFunction>(SECOND::kCreateSessionSymbol);
    auto* predict = s_hOnnxDll->Find<SECOND::PredictFunction>(SECOND::kPredictSymbol);
    // The module is outside the library and may throw, for a model file that is missing or damaged, say: detection
    // is then unavailable, as without the module.
    RunOutsideCode("the detection module cannot start a session", [&] {
        if (create && predict &&
            create((folder / "PointPillars/pfe.onnx").string(), (folder / "PointPillars/rpn.onnx").string()))
            s_fpPredictSecond = predict;
    });
    return s_fpPredictSecond.load();
}

SECOND::PredictFunction* DetectionModule::GetPredict() {
    return s_fpPredictSecond.load();
}

void DetectionModule::Unload() {
    const std::lock_guard lock(s_mutex);
    if (!s_bSessionInitialized)
        return;
    if (s_hOnnxDll && s_fpPredictSecond.load()) {
        // Called from a sensor's destructor, which must not throw.
        if (auto* close = s_hOnnxDll->Find<SECOND::CloseSessionFunction>(SECOND::kCloseSessionSymbol))
            RunOutsideCode("the detection module cannot close its session", close);
    }
    // Handle and entry go with the flag, so that nothing uses a module that is gone.
    s_fpPredictSecond = nullptr;
    s_hOnnxDll.reset();
    s_bSessionInitialized = false;
}

} // namespace ovbase
