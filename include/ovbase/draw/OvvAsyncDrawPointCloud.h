#pragma once

#include "ovbase/foundation/Export.h"

namespace ovbase {

class OvvDrawMethodManager;

/// Draws each view's point clouds on a background worker, so that a frame only composites the last finished image.
///
/// Workers read project data without the project-data lock. Whoever changes that data holds a StopDrawing guard, and
/// takes it before the project-data lock.
class OVBASE_API OvvAsyncDrawPointCloud {
public:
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

    /// Waits until every worker but the one of `threadId` has given up its drawing.
    static void WaitForSuspendedAll(int threadId);

    /// Ends and joins every worker.
    static void EndThreadStatic();

private:
    OvvAsyncDrawPointCloud();
};

} // namespace ovbase
