#include "ovbase/foundation/OrvaneBaseEnv.h"

#include "foundation/TextArgument.h"
#include "foundation/WorkFolder.h"
#include "hbx/HbxWork.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/foundation/OvuOptionalLibManager.h"
#include "ovbase/model/OvmFilesManager.h"
#include "ovbase/online/OvuUpdateNotice.h"
#include "platform/Clock.h"
#include "platform/Crypto.h"
#include "platform/Process.h"
#include "wql/GTolerance.h"
#include "wql/WqmGpOutOfCoreManager.h"
#include "wql/WqmPointCloud.h"

#include <fmt/chrono.h>

#include <algorithm>
#include <ctime>
#include <deque>
#include <mutex>

namespace ovbase {
namespace {

constexpr double kMaxMatrixTolerance = 1e-20;

class FinalizeQueue {
public:
    using Function = void (*)();

    /// Never destroyed: finalisation at unload still needs it.
    static FinalizeQueue& GetInstance() {
        static auto& instance = *new FinalizeQueue;
        return instance;
    }

    void Add(Function function) {
        const std::lock_guard lock(m_mutex);
        m_functions.push_back(function);
    }

    void RunAll() {
        while (const Function function = TakeNext())
            function();
    }

private:
    Function TakeNext() {
        const std::lock_guard lock(m_mutex);
        if (m_functions.empty())
            return nullptr;
        const Function function = m_functions.front();
        m_functions.pop_front();
        return function;
    }

    std::mutex m_mutex;
    std::deque<Function> m_functions;
};

void EnableOutOfCore() {
    wql::WqmPointCloud::SetSerializeTypeDefault(wql::WqmPointCloud::kSerializeTypeOutOfCore);
    wql::WqmPointCloud::SetEnableOutOfCore(true);

    const platform::SystemPath workFolder = WorkFolder::GetInstance().Get();
    if (workFolder.empty())
        return;
    wql::WqmGpOutOfCoreManager::SetOutOfCoreFileBase(workFolder.string());
    const std::string cadFolderName = fmt::format(
        "hbxwork-{:%Y%m%d-%H%M%S}-{}", platform::LocalTime(std::time(nullptr)), platform::CurrentProcessId());
    hbx::HbxSetWork((workFolder / cadFolderName).wstring());
}

void CapMatrixTolerance() {
    wql::GTolerance* tolerance = wql::GTolerance::GetInstance();
    tolerance->SetMatrixEpsf(std::min(tolerance->GetMatrixEpsf(), kMaxMatrixTolerance));
}

} // namespace

OrvaneBaseEnv::OrvaneBaseEnv() {
    // Built first, the registry is destroyed last, so finalisation at unload still finds it.
    OvmFilesManager::GetInstance();
}

OrvaneBaseEnv::~OrvaneBaseEnv() {
    Finalize();
}

OrvaneBaseEnv& OrvaneBaseEnv::GetInstance() {
    static OrvaneBaseEnv instance;
    return instance;
}

void OrvaneBaseEnv::Initialize(const std::wstring& rootTempPath, bool useOutOfCore) {
    if (m_initialized)
        return;
    SetRootTempPath(rootTempPath.c_str());
    WorkFolder::GetInstance().Restore();
    if (useOutOfCore)
        EnableOutOfCore();
    CapMatrixTolerance();
    if (!m_optionalLibManager)
        m_optionalLibManager = std::make_unique<OvuOptionalLibManager>();
    if (!m_updateNotice)
        m_updateNotice = std::make_unique<OvuUpdateNotice>();
    m_initialized = true;
    LogInfo("Initialize ok.");
}

void OrvaneBaseEnv::Finalize() {
    if (!m_initialized)
        return;
    m_initialized = false;
    EraseUnusedTempFiles(true);
    FinalizeQueue::GetInstance().RunAll();
    OvmFilesManager::GetInstance().RemoveAllFiles();
    LogInfo("End.");
    NotifyFinalize();
    m_listeners.Clear();
    m_optionalLibManager.reset();
    m_updateNotice.reset();
}

void OrvaneBaseEnv::AddListener(OrvaneBaseEnvEventListener* listener) {
    m_listeners.Add(listener);
}

bool OrvaneBaseEnv::RemoveListener(OrvaneBaseEnvEventListener* listener) {
    return m_listeners.Remove(listener);
}

void OrvaneBaseEnv::NotifyFinalize() {
    m_listeners.ForEach([](OrvaneBaseEnvEventListener& listener) { listener.OnFinalizeOrvaneBaseEnv(); });
}

void OrvaneBaseEnv::AddFuncForFinalize(void (*function)()) {
    if (function)
        FinalizeQueue::GetInstance().Add(function);
}

bool OrvaneBaseEnv::SetRootTempPath(const wchar_t* root) {
    return WorkFolder::GetInstance().SetRoot(Wide(root));
}

std::wstring OrvaneBaseEnv::GetWorkFolderPath() {
    return WorkFolder::GetInstance().Get().wstring();
}

bool OrvaneBaseEnv::EraseUnusedTempFiles(bool own) {
    return WorkFolder::GetInstance().EraseUnused(own);
}

void OrvaneBaseEnv::PointCloud_SetMaxActiveOutOfCoreElement(int count) {
    wql::WqmPointCloud::SetMaxActiveOutOfCoreElement(count);
}

unsigned long OrvaneBaseEnv::GetTickCount() {
    return platform::Tick();
}

std::wstring OrvaneBaseEnv::CreateNewUUID() {
    return platform::ToWide(platform::RandomUuid());
}

} // namespace ovbase
