// A detection module for tests: points above the floor that lie in neighbouring cells of a 0.5 m grid form an
// object; each object with enough points becomes one box around them.
#include "ovbase/sensors/ObjectDetectionModule.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace {

constexpr float kCellMetres = 0.5f;
constexpr std::size_t kMinPoints = 5;
std::atomic<bool> g_session{false};

// While held, Predict waits: a test can keep a detection from catching up with the frame shown.
std::mutex g_holdMutex;
std::condition_variable g_holdChanged;
bool g_held = false;
std::atomic<bool> g_failNext{false};
std::atomic<bool> g_failNextSession{false};

} // namespace

namespace SECOND {

extern "C" __attribute__((visibility("default"))) bool CreateSession(const std::string& pfeModelPath,
                                                                     const std::string& rpnModelPath) {
    if (g_failNextSession.exchange(false))
        throw std::runtime_error("the model files cannot be read");
    g_session = !pfeModelPath.empty() && !rpnModelPath.empty();
    return g_session;
}

extern "C" __attribute__((visibility("default"))) void Predict(const std::vector<std::vector<float>>& points,
                                                               std::vector<float>& boxes, float scoreThreshold,
                                                               float /*overlapThreshold*/) {
    {
        std::unique_lock lock(g_holdMutex);
        g_holdChanged.wait(lock, [] { return !g_held; });
    }
    if (g_failNext.exchange(false))
        throw std::runtime_error("the model cannot be run");
    if (!g_session)
        return;
    using Cell = std::pair<int, int>;
    std::map<Cell, std::vector<std::size_t>> cells;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (points[i].size() >= 4)
            cells[{static_cast<int>(std::floor(points[i][0] / kCellMetres)),
                   static_cast<int>(std::floor(points[i][1] / kCellMetres))}]
                .push_back(i);
    }
    std::map<Cell, bool> seen;
    for (const auto& [start, unused] : cells) {
        if (seen[start])
            continue;
        std::vector<Cell> todo{start};
        seen[start] = true;
        float low[3] = {1e9f, 1e9f, 1e9f};
        float high[3] = {-1e9f, -1e9f, -1e9f};
        std::size_t count = 0;
        while (!todo.empty()) {
            const Cell cell = todo.back();
            todo.pop_back();
            for (const std::size_t i : cells[cell]) {
                for (int axis = 0; axis < 3; ++axis) {
                    low[axis] = std::min(low[axis], points[i][axis]);
                    high[axis] = std::max(high[axis], points[i][axis]);
                }
                ++count;
            }
            for (int dx = -1; dx <= 1; ++dx) {
                for (int dy = -1; dy <= 1; ++dy) {
                    const Cell next{cell.first + dx, cell.second + dy};
                    if (cells.contains(next) && !seen[next]) {
                        seen[next] = true;
                        todo.push_back(next);
                    }
                }
            }
        }
        // The share of the points that the object holds stands for its score.
        const float score = static_cast<float>(count) / static_cast<float>(points.size());
        if (count < kMinPoints || score < scoreThreshold)
            continue;
        boxes.insert(boxes.end(), {(low[0] + high[0]) / 2, (low[1] + high[1]) / 2, low[2], high[0] - low[0],
                                   high[1] - low[1], high[2] - low[2], 0.0f, score});
    }
}

/// For tests only: Predict calls from now on wait until the hold is released.
extern "C" __attribute__((visibility("default"))) void HoldPredict(bool hold) {
    {
        const std::lock_guard lock(g_holdMutex);
        g_held = hold;
    }
    g_holdChanged.notify_all();
}

/// For tests only: the next CreateSession call throws, as a module's own code may.
extern "C" __attribute__((visibility("default"))) void FailNextCreateSession() {
    g_failNextSession = true;
}

/// For tests only: the next Predict call throws, as a module's own code may.
extern "C" __attribute__((visibility("default"))) void FailNextPredict() {
    g_failNext = true;
}

extern "C" __attribute__((visibility("default"))) void CloseSession() {
    g_session = false;
}

} // namespace SECOND
