#pragma once

#include "ovbase/draw/OvvAsyncDrawPointCloud.h"
#include "ovbase/model/OvmFiles.h"

namespace ovbase {

/// Guards a change to the loaded data, in the one order that cannot deadlock: background drawing stops, then the
/// project-data lock is taken. A draw worker, which names its view, stops only the others and goes without the lock.
class StructuralChange {
public:
    explicit StructuralChange(int viewId = OvmFiles::kNoView) : m_stop(viewId), m_worker(viewId >= 0) {}

private:
    OvvAsyncDrawPointCloud::StopDrawing m_stop;
    OvmFiles::DrawWorkerScope m_worker;
    OvmFiles::CriticalSectionForFiles m_lock;
};

} // namespace ovbase
