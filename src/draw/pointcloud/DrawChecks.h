#pragma once

namespace wql {
class WqmPointCloud;
}

// What both ways of drawing ask and do between nodes.
namespace ovbase {

class OvmPointCloud;
class OvvDrawMethodManager;

/// The kernel's cloud of a body; null when it has none or is not open.
const wql::WqmPointCloud* KernelOf(const OvmPointCloud* cloud);

/// Whether the view's background worker may go on drawing.
bool WorkerMayGoOn(int viewId);

/// Whether a stop guard or a new request waits for the view's background worker to give up its drawing.
bool WorkerAskedToSuspend(int viewId);

/// On a worker: whether it must stop now. In every mode it must when it is asked to suspend (status 2); when it is
/// neither printing nor drawing completely, also when its view's drawing has ended (status 1 or 2), its state is no
/// longer drawing (status 2), or the frames' thread wants the GPU (status 1). The status is set as said. Always false
/// on the frames' thread.
bool WorkerMustStop(OvvDrawMethodManager& manager, int threadId, int viewId);

/// Asks the host whether to stop the view's drawing, with the view counted as still while a preview is made.
bool AskHostToInterrupt(OvvDrawMethodManager& manager, int viewId);

/// Reads the current viewport into the view's point-cloud images, under the read-back lock, so that the frames show
/// what a worker has drawn so far.
void ReadBackIntoView(OvvDrawMethodManager& manager, int viewId);

} // namespace ovbase
