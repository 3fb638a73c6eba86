#include "ovbase/draw/OvvAsyncDrawPointCloud.h"

#include <atomic>

namespace ovbase {
namespace {

thread_local int t_skipDepth = 0;
std::atomic<int> g_stopGuards = 0;

} // namespace

OvvAsyncDrawPointCloud::StopDrawing::StopDrawing(int threadId) : m_active(t_skipDepth == 0) {
    if (!m_active)
        return;
    ++g_stopGuards;
    WaitForSuspendedAll(threadId);
}

OvvAsyncDrawPointCloud::StopDrawing::~StopDrawing() {
    if (m_active)
        --g_stopGuards;
}

OvvAsyncDrawPointCloud::StopDrawing::Skip::Skip() {
    ++t_skipDepth;
}

OvvAsyncDrawPointCloud::StopDrawing::Skip::~Skip() {
    --t_skipDepth;
}

OvvAsyncDrawPointCloud& OvvAsyncDrawPointCloud::GetInstance() {
    static OvvAsyncDrawPointCloud instance;
    return instance;
}

OvvAsyncDrawPointCloud::OvvAsyncDrawPointCloud() = default;
OvvAsyncDrawPointCloud::~OvvAsyncDrawPointCloud() = default;

void OvvAsyncDrawPointCloud::WaitForSuspendedAll(int) {
    // TODO(draw): wait for the workers
}

void OvvAsyncDrawPointCloud::EndThreadStatic() {
    // TODO(draw): join the workers
}

} // namespace ovbase
