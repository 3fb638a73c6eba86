/*
 * Plays the host of a draw manager: it supplies matrices, frustum and viewport from simple test
 * cameras, draws into an OpenGL surface and reads the picture back. View ids double as indices
 * into the cameras. A picture may take several draws to complete, so there are ways to draw once,
 * to redraw until settled, and to redraw only when the manager asks for it.
 */
#include "support/TestView.h"

#include "ovbase/draw/OvvAsyncDrawPointCloud.h"
#include "platform/Timer.h"
#include "support/basic/Sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <numeric>
#include <thread>

namespace testing_support {
namespace {

using namespace ovbase;

/// Right, up and backwards.
std::array<OvbVector3, 3> AxesOf(const TestCamera& camera) {
    // `up` must not be parallel to the line of sight, or the cross product is zero. It need not be
    // perpendicular, since the true upward axis is computed from the other two.
    const OvbVector3 back = (camera.eye - camera.target).Normalize();
    const OvbVector3 right = (camera.up * back).Normalize();
    return {right, back * right, back};
}

// In perspective the camera's half height holds at the distance of the target and grows in
// proportion: half as far away, half as high.
double HalfHeightAt(const TestCamera& camera, double distance) {
    const bool parallel = camera.projection == TestCamera::Projection::Parallel;
    return camera.halfHeight * (parallel ? 1 : distance / (camera.target - camera.eye).Length());
}

} // namespace

OvbCoord3 TestCamera::Project(const OvbCoord3& point, int width, int height) const {
    const auto [right, upwards, back] = AxesOf(*this);
    const OvbVector3 offset = point - eye;
    // Positive in front of the eye, as `back` points away from the target. The pixel coordinates
    // below count y from the bottom edge.
    const double distance = -(offset % back);
    const double pixelsPerMm = 0.5 * height / HalfHeightAt(*this, distance);
    return {0.5 * width + offset % right * pixelsPerMm, 0.5 * height + offset % upwards * pixelsPerMm, distance};
}

TestView::TestView(int width, int height, std::unique_ptr<Manager> derivedManager, platform::GlBackend backend)
    : m_gl(width, height, backend),
      m_manager(derivedManager ? std::move(derivedManager) : std::make_unique<Manager>()) {
    // The getter is set before the first view is registered.
    m_manager->SetViewInfoGetter(this, false);
    AddView();
}

int TestView::AddView() {
    const int viewId = m_manager->RegisterNewViewID();
    m_cameras.resize(m_manager->GetViewNum());
    return viewId;
}

void TestView::BeginFrame(int viewId) {
    m_gl.Clear(background);
    OvbMatrix4 matrix;
    GetProjectionMatrix(viewId, matrix);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixd(matrix.Data());

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const GLfloat fromTheEye[] = {0, 0, 1, 0};
    // OpenGL transforms a light position by the modelview matrix of the moment. Setting it under
    // the identity ties the light to the eye, so this has to precede loading the camera's matrix;
    // the final 0 makes it directional.
    glLightfv(GL_LIGHT0, GL_POSITION, fromTheEye);
    for (const GLenum capability : {GL_LIGHT0, GL_NORMALIZE, GL_DEPTH_TEST})
        glEnable(capability);
    GetModelviewMatrix(viewId, matrix);
    glLoadMatrixd(matrix.Data());
}

bool TestView::Paint(int viewId, Manager::DrawTarget target) {
    BeginFrame(viewId);
    return drawOnly ? m_manager->Draw(viewId, drawOnly, target) : m_manager->DrawFilesManager(viewId, target);
}

Frame TestView::Draw(int viewId) {
    EXPECT_TRUE(Paint(viewId));
    return m_gl.Read();
}

// A complete picture is not enough with asynchronous drawing: a repaint that is still waiting may
// change it.
bool TestView::IsSettled(int viewId) const {
    const OvvDrawMethodManagerViewStatus& status = m_manager->GetViewStatus(viewId);
    return status.GetPointCloudDrawStatus() == kDrawComplete &&
           !(m_manager->IsEnabledAsyncDraw() && status.IsInvalidateViewWait());
}

Frame TestView::DrawSettled(int viewId) {
    Frame frame = Draw(viewId);
    EXPECT_TRUE(WaitUntil([&] {
        // While a worker runs, only waits, so a new draw starts once the background work has
        // ended.
        if (!IsSettled(viewId) && !OvvAsyncDrawPointCloud::DoesExistExecutingThread())
            frame = Draw(viewId);
        return IsSettled(viewId);
    })) << "the picture never became complete";
    return frame;
}

Frame TestView::DrawWhenAsked(Frame shown, int viewId) {
    using Clock = std::chrono::steady_clock;
    // The monitor asks at most once a second while background workers draw.
    constexpr auto kQuiet = std::chrono::milliseconds(2000);
    const auto deadline = Clock::now() + std::chrono::minutes(2);
    auto lastAsked = Clock::now();
    bool settled = IsSettled(viewId);
    // Leaves early only when the picture is settled and no request has come for the quiet period,
    // since a late one could still bring a newer picture.
    while (Clock::now() < deadline && !(settled && Clock::now() - lastAsked > kQuiet)) {
        // Read before the timers run, because a request raised by one of them must show as a
        // difference.
        const int asked = repaintRequests;
        platform::PumpTimers();
        if (repaintRequests != asked) {
            shown = Draw(viewId);
            settled = IsSettled(viewId);
            lastAsked = Clock::now();
        }
        const std::uint32_t waitMs = std::min<std::uint32_t>(platform::MillisecondsToNextTimer().value_or(5), 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
    }
    EXPECT_TRUE(settled) << "the host was never asked for the finished picture";
    return shown;
}

ScreenPoint TestView::PixelOf(const OvbCoord3& point, int viewId) const {
    const OvbCoord3 exact = m_cameras.at(viewId).Project(point, m_gl.Width(), m_gl.Height());
    // Rounds down rather than towards zero, so -0.5 becomes pixel -1 and not the visible pixel 0.
    return {static_cast<int>(std::floor(exact.x())), static_cast<int>(std::floor(exact.y()))};
}

void TestView::GetModelviewMatrix(int viewId, OvbMatrix4& matrix) {
    const auto axes = AxesOf(Camera(viewId));
    // The eye is scaled like the drawn geometry, and so are the frustum's lengths.
    const OvbVector3 eye = (Camera(viewId).eye - OvbCoord3()) * m_manager->GetDrawScale();
    matrix.Initialize();
    for (int column = 0; column < 3; ++column) {
        for (int row = 0; row < 3; ++row)
            matrix.Value(row, column) = axes[column][row];
        // Points are row vectors, so the translation is in the last row; it moves the eye to the
        // origin.
        matrix.Value(3, column) = -(axes[column] % eye);
    }
}

void TestView::GetProjectionMatrix(int viewId, OvbMatrix4& matrix) {
    double left, right, bottom, top, zNear, zFar;
    GetFrustum(viewId, left, right, bottom, top, zNear, zFar);
    const double depth = zFar - zNear;
    const bool parallel = GetProjection(viewId) == TestCamera::Projection::Parallel;
    matrix.SetZero();
    // The frustum is symmetric, so the terms for an off-centre window stay 0.
    matrix.Value(0, 0) = (parallel ? 1 : zNear) / right;
    matrix.Value(1, 1) = (parallel ? 1 : zNear) / top;
    matrix.Value(2, 2) = (parallel ? -2 : -(zFar + zNear)) / depth;
    matrix.Value(3, 2) = (parallel ? -(zFar + zNear) : -2 * zFar * zNear) / depth;
    // Sets w to the distance in front of the eye for perspective and to 1 for parallel. A point on
    // the near plane then comes out at depth -1, one on the far plane at 1.
    matrix.Value(parallel ? 3 : 2, 3) = parallel ? 1 : -1;
}

bool TestView::GetFrustum(int viewId, double& left, double& right, double& bottom, double& top, double& zNear,
                          double& zFar) {
    const TestCamera& camera = Camera(viewId);
    const double scale = m_manager->GetDrawScale();
    // The window is measured at the near plane, as for glFrustum.
    top = HalfHeightAt(camera, camera.zNear) * scale;
    right = top * m_gl.Width() / m_gl.Height();
    bottom = -top;
    left = -right;
    zNear = camera.zNear * scale;
    zFar = camera.zFar * scale;
    return true;
}

bool TestView::GetViewport(int, int& left, int& right, int& bottom, int& top) {
    // Here y runs downwards, with top at 0, unlike in PixelOf.
    left = top = 0;
    right = m_gl.Width();
    bottom = m_gl.Height();
    return true;
}

void TestView::GetTargetViewForProgressiveDraw(std::vector<int>& viewIds) {
    // Names every view, relying on ids that count up from 0.
    viewIds.resize(m_manager->GetViewNum());
    std::iota(viewIds.begin(), viewIds.end(), 0);
}

} // namespace testing_support
