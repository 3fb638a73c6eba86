#pragma once

#include "ovbase/foundation/Export.h"
#include "platform/GlContext.h"

namespace ovbase {

class OvvDrawMethodManager;
struct DrawRequest;

/// Draws each view's point clouds on a background worker, so that a frame only composites the last finished image.
///
/// Workers read project data without the project-data lock. Whoever changes that data holds a StopDrawing guard, and
/// takes it before the project-data lock.
class OVBASE_API OvvAsyncDrawPointCloud {
public:
    enum class AsyncDrawStatus : int {
        NeverStarted = 0,
        Idle = 1,
        DrawRequested = 2,
        CancelRequested = 3, ///< Only a host sets this: the woken worker then skips its drawing.
        Drawing = 4,         ///< The only state in which a worker may go on drawing.
        SuspendRequested = 5,
        Cancelled = 7,
        Ended = 8
    };

    /// One view's worker; defined in the library.
    class OneThreadInfo;

    /// While one lives, on any thread, every worker is suspended, none is woken and frames return at once.
    class OVBASE_API StopDrawing {
    public:
        /// A worker passes its own `threadId`, and then waits only for the others.
        explicit StopDrawing(int threadId = -1);
        StopDrawing(const StopDrawing&) = delete;
        StopDrawing& operator=(const StopDrawing&) = delete;
        virtual ~StopDrawing();

        /// Makes the calling thread's guards inert, for a drawing thread that creates or removes grid tiles under the
        /// point-cloud drawing lock.
        class OVBASE_API Skip {
        public:
            Skip();
            Skip(const Skip&) = delete;
            Skip& operator=(const Skip&) = delete;
            virtual ~Skip();
        };

    private:
        bool m_active = false;
    };

    static OvvAsyncDrawPointCloud& GetInstance();

    OvvAsyncDrawPointCloud(const OvvAsyncDrawPointCloud&) = delete;
    OvvAsyncDrawPointCloud& operator=(const OvvAsyncDrawPointCloud&) = delete;
    virtual ~OvvAsyncDrawPointCloud();

    /// Worker i serves view i.
    static int GetThreadID(int viewId, bool = false) { return viewId; }

    static bool DoesExistExecutingThread();
    static bool IsAsyncDrawing(int viewId);
    /// True, with an error entry, for a view that has made no request.
    static bool IsSuspended(int viewId, bool = false);
    static AsyncDrawStatus GetAsyncDrawStatus(int viewId);
    static void SetAsyncDrawStatus(int viewId, AsyncDrawStatus status);

    /// The views that have made a request, and so have a worker record.
    static int GetThreadNum();

    /// Whether this is the context of a view or of a worker, which all share their buffer objects.
    static bool IsRelatedRC(platform::GlContextHandle context);
    /// The same, and the workers draw for `manager`: another manager's contexts need not share its objects.
    static bool IsRelatedRC(platform::GlContextHandle context, const OvvDrawMethodManager* manager);

    /// Waits until every worker but the one of `threadId` has given up its drawing.
    static void WaitForSuspendedAll(int threadId);

    /// Ends and joins every worker.
    static void EndThreadStatic();

private:
    friend class DrawFrame;
    friend class OvvDrawMethodManager;

    OvvAsyncDrawPointCloud() = default;

    /// Draws a view's point clouds now, or composites what its worker has and wakes it when more is needed.
    static void StartAsyncDraw(int viewId, bool onCallingThread, bool restart);
    static void DrawOnCallingThread(OvvDrawMethodManager& manager, int viewId, bool restart);
    static void DrawOnWorker(DrawRequest& request, platform::GlContext& context);

    /// Ends the workers and their contexts; the next request makes new ones.
    static void CleanAllThreadInfo();
    static void SetDrawMethodManager(OvvDrawMethodManager* manager);
    static OvvDrawMethodManager* GetDrawMethodManager();
    static bool IsStopped();
};

} // namespace ovbase
