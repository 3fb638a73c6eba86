#include "sensors/DetectionModule.h"

#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "platform/Module.h"
#include "platform/Path.h"

#include <atomic>
#include <memory>

namespace ovbase {
namespace {

struct ModuleState {
    std::mutex mutex;
    bool sessionInitialized = false; ///< Loading was tried.
    std::unique_ptr<platform::Module> module;
    std::atomic<SECOND::PredictFunction*> predict{nullptr};
};

ModuleState& State() {
    static ModuleState state;
    return state;
}

} // namespace

SECOND::PredictFunction* DetectionModule::Load() {
    ModuleState& state = State();
    const std::lock_guard lock(state.mutex);
    if (state.sessionInitialized)
        return state.predict.load();
    state.sessionInitialized = true;
    // The folder is kept as the system's text, so a folder with any characters in its name works.
    const platform::SystemPath folder = platform::SystemPath(OrvaneBaseEnv::GetModulePath()) / SECOND::kModuleFolder;
    state.module = std::make_unique<platform::Module>(folder / SECOND::kModuleFile);
    auto* create = state.module->Find<SECOND::CreateSessionFunction>(SECOND::kCreateSessionSymbol);
    auto* predict = state.module->Find<SECOND::PredictFunction>(SECOND::kPredictSymbol);
    if (create && predict &&
        create((folder / "PointPillars/pfe.onnx").string(), (folder / "PointPillars/rpn.onnx").string()))
        state.predict = predict;
    return state.predict.load();
}

SECOND::PredictFunction* DetectionModule::GetPredict() {
    return State().predict.load();
}

void DetectionModule::Unload() {
    ModuleState& state = State();
    const std::lock_guard lock(state.mutex);
    if (!state.sessionInitialized)
        return;
    if (state.module && state.predict.load()) {
        if (auto* close = state.module->Find<SECOND::CloseSessionFunction>(SECOND::kCloseSessionSymbol))
            close();
    }
    // Handle and entry go with the flag, so that nothing uses a module that is gone.
    state.predict = nullptr;
    state.module.reset();
    state.sessionInitialized = false;
}

} // namespace ovbase
