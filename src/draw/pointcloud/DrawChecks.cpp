/*
 * Decides between nodes whether a drawing goes on, and copies drawn pixels out of GL for the
 * frames. A worker's stop is recorded in the view's draw status, which the manager holds and the
 * node walk reads again at each node. The read-back fills the view's images under a lock and marks
 * them valid last.
 */
#include "draw/pointcloud/DrawChecks.h"

#include "ovbase/draw/GLBufferLock.h"
#include "ovbase/draw/OvvAsyncDrawPointCloud.h"
#include "ovbase/draw/OvvDrawMethodManager.h"
#include "ovbase/model/OvmPointCloudInternal.h"

#include <GL/glew.h>

#include <algorithm>

namespace ovbase {

const wql::WqmPointCloud* KernelOf(const OvmPointCloud* cloud) {
    const auto* internal = dynamic_cast<const OvmPointCloudInternal*>(cloud);
    return internal ? internal->GetPointCloud() : nullptr;
}

bool WorkerMayGoOn(int viewId) {
    return OvvAsyncDrawPointCloud::GetAsyncDrawStatus(viewId) == OvvAsyncDrawPointCloud::AsyncDrawStatus::Drawing;
}

bool WorkerAskedToSuspend(int viewId) {
    return OvvAsyncDrawPointCloud::GetAsyncDrawStatus(viewId) ==
           OvvAsyncDrawPointCloud::AsyncDrawStatus::SuspendRequested;
}

bool WorkerMustStop(OvvDrawMethodManager& manager, int threadId, int viewId) {
    if (threadId < 0)
        return false;
    // Someone waits for a worker asked to suspend, so that request is answered at the next node in every mode.
    if (WorkerAskedToSuspend(viewId)) {
        manager.SetPointCloudDrawStatus(viewId, kDrawAborted);
        return true;
    }
    if (manager.IsPrinting() || manager.IsCompleteDrawMode())
        return false;
    // The drawing has ended already, so the status stays as whoever ended it left it.
    if (manager.GetPointCloudDrawStatus(viewId) != kDrawComplete)
        return true;
    if (!WorkerMayGoOn(viewId)) {
        manager.SetPointCloudDrawStatus(viewId, kDrawAborted);
        return true;
    }
    // Giving way to the frames' thread leaves the drawing unfinished rather than aborted; an
    // aborted status would make the node walk return at every further node.
    if (manager.IsNowDrawingForMainThread() || manager.IsNowWaitingMainThread()) {
        manager.SetPointCloudDrawStatus(viewId, kDrawUnfinished);
        return true;
    }
    return false;
}

bool AskHostToInterrupt(OvvDrawMethodManager& manager, int viewId) {
    auto& camera = const_cast<OvvDrawMethodManagerViewInfo&>(manager.GetViewInfo(viewId));
    const bool operated = camera.IsInViewOperating();
    const bool preview = manager.IsCreateGLBufferForViewOperatingPrevNow();
    if (preview)
        camera.SetInViewOperating(false);
    // The operating flag is cleared for this call alone and then put back, so a view being
    // operated still counts as such afterwards.
    const bool interrupt = manager.InterruptDrawing(viewId);
    if (preview)
        camera.SetInViewOperating(operated);
    return interrupt;
}

void ReadBackIntoView(OvvDrawMethodManager& manager, int viewId) {
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    OvvDrawMethodManagerViewStatus& status = manager.ModifyViewStatus(viewId);
    const GLBufferLock lock;
    // Viewport sizes are signed, and a negative one would turn into a huge unsigned size without
    // the clamp. A viewport of 800 by 600 gives 480000 depth values and 1920000 colour bytes.
    const auto pixels =
        static_cast<std::size_t>(std::max(viewport[2], 0)) * static_cast<std::size_t>(std::max(viewport[3], 0));
    status.ModifyGLColorBufferPointCloud().resize(4 * pixels);
    status.ModifyGLDepthBufferPointCloud().resize(pixels);
    glReadPixels(viewport[0], viewport[1], viewport[2], viewport[3], GL_RGBA, GL_UNSIGNED_BYTE,
                 status.ModifyGLColorBufferPointCloud().data());
    glReadPixels(viewport[0], viewport[1], viewport[2], viewport[3], GL_DEPTH_COMPONENT, GL_FLOAT,
                 status.ModifyGLDepthBufferPointCloud().data());
    status.SetValidGLDepthAndColorBuffer(true);
}

} // namespace ovbase
