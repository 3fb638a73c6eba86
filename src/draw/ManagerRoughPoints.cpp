/*
 * Turns a cursor position into a model point by reading the saved depths around it. Each query
 * checks the view, lets ScanSquare walk the pixels under the buffer lock, keeps copies of what it
 * needs, and passes one chosen sample to ToModel after the lock is released. The queries differ in
 * that choice: close to the cursor and in front, or a quarter of the way into the sorted depths.
 * When they answer false, the outputs stay untouched.
 */
#include "ovbase/draw/OvvDrawMethodManager.h"

#include "draw/ManagerState.h"
#include "ovbase/draw/GLBufferLock.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <tuple>

// Model points under the cursor, answered from a view's saved depth image.
namespace ovbase {
namespace {

// Depth 1 counts as empty. The largest float below 1 is about 0.99999994, so this bound keeps all
// nearer depths.
constexpr double kEmptyDepth = 0.9999999999;

/// Within this many steps of the cursor, the frontmost pixel wins over the nearest.
constexpr int kCloseSteps = 2;

struct Sample {
    ScreenPoint pixel;
    float depth = 0;
};

/// Calls `visit` for the pixels of the square that show a point, row by row from the top.
template <class Visit>
void ScanSquare(const OvvDrawMethodManager& manager, int viewId, const ScreenPoint& centre, int size, Visit visit) {
    const OvvDrawMethodManagerViewInfo& camera = manager.GetViewInfo(viewId);
    const std::int64_t width = camera.GetViewportWidth();
    const std::int64_t height = camera.GetViewportHeight();
    const GLBufferLock lock;
    const std::vector<float>& depths = manager.GetGLDepthBufferPointCloud(viewId);
    // A buffer smaller than the viewport would be read past its end, so nothing is visited and the
    // callers answer false.
    if (width < 1 || height < 1 || std::ssize(depths) < width * height)
        return;

    const int left = camera.GetViewportLeft();
    const int lastRow = camera.GetViewportBottom() - 1;
    // Clamping folds a square that leaves the viewport onto its edge: with left 0 and width 100, x
    // from 145 to 155 becomes column 99 alone.
    const auto column = [&](std::int64_t x) {
        return static_cast<int>(std::clamp<std::int64_t>(x, left, left + width - 1));
    };
    const auto row = [&](std::int64_t y) {
        return static_cast<int>(std::clamp<std::int64_t>(y, camera.GetViewportTop(), lastRow));
    };
    const std::int64_t half = size / 2;
    for (int y = row(centre.y - half); y <= row(centre.y + half); ++y) {
        for (int x = column(centre.x - half); x <= column(centre.x + half); ++x) {
            // The image starts with the bottom row: at width 200, the pixel one row above the last
            // and 3 from the left is at 1 * 200 + 3 = 203.
            if (const float depth = depths[(lastRow - y) * width + (x - left)]; depth < kEmptyDepth)
                visit(Sample{{x, y}, depth});
        }
    }
}

double DeviceDepth(const Sample& sample) {
    return 2.0 * sample.depth - 1;
}

// Drawing coordinates are model coordinates times the draw scale: at scale 2, a drawn 10 is a
// model 5.
void ToModel(const OvvDrawMethodManager& manager, int viewId, const Sample& sample, double point[3]) {
    OvbCoord3 drawn;
    manager.GetViewInfo(viewId).ScreenToWorld(sample.pixel, DeviceDepth(sample), drawn);
    (drawn / manager.GetDrawScale()).GetComponents(point);
}

} // namespace

bool OvvDrawMethodManager::GetRough3DPoint(int viewId, const ScreenPoint& pixel, int size, double point[3],
                                           double& depth, ScreenPoint& found) const {
    if (!m_state->CheckView(viewId))
        return false;
    std::optional<Sample> nearest;
    std::optional<Sample> frontmost;
    // Above the step count of pixels in an unclamped square, yet still a limit: with size 10 it is
    // 30, so a cursor 40 pixels left of the viewport finds nothing.
    std::int64_t fewestSteps = 2 * std::int64_t{size} + 10;
    ScanSquare(*this, viewId, pixel, size, [&](const Sample& sample) {
        const std::int64_t steps =
            std::abs(std::int64_t{pixel.x} - sample.pixel.x) + std::abs(std::int64_t{pixel.y} - sample.pixel.y);
        if (steps < fewestSteps) {
            fewestSteps = steps;
            nearest = sample;
        }
        // Depth 0.4 two steps away thus beats 0.6 right under the cursor.
        if (steps <= kCloseSteps && (!frontmost || sample.depth < frontmost->depth))
            frontmost = sample;
    });

    const std::optional<Sample>& chosen = frontmost ? frontmost : nearest;
    if (!chosen)
        return false;
    ToModel(*this, viewId, *chosen, point);
    depth = DeviceDepth(*chosen);
    found = chosen->pixel;
    return true;
}

bool OvvDrawMethodManager::GetRough3DPoint(int viewId, const ScreenPoint& pixel, int size, double point[3],
                                           ScreenPoint& found) const {
    double depth = 0;
    return GetRough3DPoint(viewId, pixel, size, point, depth, found);
}

bool OvvDrawMethodManager::GetRoughGroundPoint(int viewId, const ScreenPoint& pixel, int size, double point[3],
                                               ScreenPoint& found) const {
    if (!m_state->CheckView(viewId))
        return false;
    std::vector<Sample> samples;
    ScanSquare(*this, viewId, pixel, size, [&](const Sample& sample) { samples.push_back(sample); });
    if (samples.empty())
        return false;

    // By depth; among equals, the lowest row and then the leftmost pixel first.
    std::ranges::sort(samples, {}, [](const Sample& s) { return std::tuple(s.depth, -s.pixel.y, s.pixel.x); });
    // With 8 samples the index is 2, which passes over a few stray pixels in front. The search
    // then returns to the first sample of that depth, so the order among equals decides. Fewer
    // than 4 samples give the frontmost.
    const Sample& chosen = *std::ranges::find(samples, samples[samples.size() / 4].depth, &Sample::depth);
    ToModel(*this, viewId, chosen, point);
    found = chosen.pixel;
    return true;
}

} // namespace ovbase
