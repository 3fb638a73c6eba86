#pragma once

#include "ovbase/draw/OvvDrawMethodManager.h"
#include "support/basic/OffscreenGl.h"

#include <atomic>
#include <deque>

namespace testing_support {

/// A camera in model coordinates, with square pixels. By default it looks straight down at the origin.
struct TestCamera {
    using Projection = ovbase::OvvDrawMethodManagerViewInfo::Projection;

    ovbase::OvbCoord3 eye{0, 0, 10000};
    ovbase::OvbCoord3 target{};
    ovbase::OvbVector3 up{0, 1, 0};
    Projection projection = Projection::Parallel;
    /// Half the height that is seen at the target's distance.
    double halfHeight = 1000;
    double zNear = 100;
    double zFar = 100000;

    /// The closed form of where a model point shows: x and y in pixels from the bottom left, z its distance ahead.
    ovbase::OvbCoord3 Project(const ovbase::OvbCoord3& point, int width, int height) const;
};

/// A host without a window: one context, a manager, and view 0. More views share the context.
/// Declare it before the projects, so that they end while its context is still there.
class TestView : public ovbase::OvvDrawMethodManager::ViewInfoGetter {
public:
    using Manager = ovbase::OvvDrawMethodManager;

    explicit TestView(int width = 128, int height = 128, std::unique_ptr<Manager> derivedManager = nullptr,
                      platform::GlBackend backend = platform::GlBackend::kEgl);

    OffscreenGl& Gl() { return m_gl; }
    Manager& GetManager() { return *m_manager; }
    Manager* operator->() { return m_manager.get(); }

    int AddView();
    TestCamera& Camera(int viewId = 0) { return m_cameras.at(viewId); }

    /// Clears, and loads the view's matrices, the depth test and a light at the eye, as a host does before a frame.
    void BeginFrame(int viewId = 0);

    /// BeginFrame and DrawFilesManager.
    bool Paint(int viewId = 0, Manager::DrawTarget target = Manager::kDrawAll);

    /// One frame's pixels. A frame that fails, fails the test.
    Frame Draw(int viewId = 0);

    /// Draws frames until the point clouds are complete, also in the background.
    Frame DrawSettled(int viewId = 0);
    bool IsSettled(int viewId = 0) const;

    /// Plays a host that repaints only when the library asks it to: pumps the timers, and draws a frame of the view
    /// for each request, until a frame has shown the finished picture and nothing has been asked for longer than the
    /// redraw monitor waits between its requests. Gives the last frame drawn, or `shown` when none was.
    Frame DrawWhenAsked(Frame shown, int viewId = 0);

    /// The pixel, counted from the bottom left as Frame does, in which a model point shows.
    ovbase::ScreenPoint PixelOf(const ovbase::OvbCoord3& point, int viewId = 0) const;

    Rgba background{};
    /// The one project that frames draw, as `Draw` draws it; all of them when null.
    ovbase::OvmFiles* drawOnly = nullptr;
    bool operating = false;
    bool interrupting = false;
    std::atomic<int> repaintRequests = 0;

    bool IsInViewOperating(int) override { return operating; }
    bool InterruptDrawing(int) override { return interrupting; }
    TestCamera::Projection GetProjection(int viewId) override { return Camera(viewId).projection; }
    void GetModelviewMatrix(int viewId, ovbase::OvbMatrix4& matrix) override;
    void GetProjectionMatrix(int viewId, ovbase::OvbMatrix4& matrix) override;
    bool GetFrustum(int viewId, double& left, double& right, double& bottom, double& top, double& zNear,
                    double& zFar) override;
    bool GetViewport(int viewId, int& left, int& right, int& bottom, int& top) override;
    void GetTargetViewForProgressiveDraw(std::vector<int>& viewIds) override;
    void InvalidateView(int) override { ++repaintRequests; }

private:
    OffscreenGl m_gl;
    std::deque<TestCamera> m_cameras;
    std::unique_ptr<Manager> m_manager;
};

} // namespace testing_support
