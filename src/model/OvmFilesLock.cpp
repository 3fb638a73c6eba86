#include "ovbase/model/OvmFiles.h"

#include <mutex>

namespace ovbase {
namespace {

thread_local bool t_isDrawWorker = false;

/// Never destroyed, because projects and the registry still need it while the library unloads.
std::recursive_mutex& ProjectDataMutex() {
    static auto* const mutex = new std::recursive_mutex;
    return *mutex;
}

} // namespace

OvmFiles::CriticalSectionForFiles::CriticalSectionForFiles(bool lock) : m_locked(lock && !t_isDrawWorker) {
    if (m_locked)
        ProjectDataMutex().lock();
}

OvmFiles::CriticalSectionForFiles::~CriticalSectionForFiles() {
    if (m_locked)
        ProjectDataMutex().unlock();
}

OvmFiles::DrawWorkerScope::DrawWorkerScope(bool isWorker) : m_wasWorker(t_isDrawWorker) {
    t_isDrawWorker = m_wasWorker || isWorker;
}

OvmFiles::DrawWorkerScope::~DrawWorkerScope() {
    t_isDrawWorker = m_wasWorker;
}

} // namespace ovbase
