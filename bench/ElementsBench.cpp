#include "bench/Ratio.h"
#include "ovbase/draw/elements/OvvPrimitiveModelDrawMethod.h"
#include "ovbase/primitives/OvmPrimitiveElementCylinder.h"
#include "support/basic/OffscreenGl.h"

#include <memory>
#include <vector>

// A frame of 100,000 pipes on a square grid, with the view on 1 % of them, against the same frame with all in view:
// the view-box test must cost little next to drawing.
namespace {

using namespace ovbase;

constexpr int kSide = 316;     ///< Pipes along each side of the grid, about 100,000 in all.
constexpr double kPitch = 100; ///< Millimetres between pipes.
constexpr double kGridWidth = kSide * kPitch;

std::vector<std::unique_ptr<OvmPrimitiveElementCylinderData>> Pipes() {
    std::vector<std::unique_ptr<OvmPrimitiveElementCylinderData>> pipes;
    for (int row = 0; row < kSide; ++row) {
        for (int column = 0; column < kSide; ++column) {
            auto pipe = std::make_unique<OvmPrimitiveElementCylinderData>();
            pipe->SetElementID(static_cast<std::int32_t>(pipes.size()));
            pipe->SetRefPoint({column * kPitch, row * kPitch, 0});
            pipe->SetAxis({60, 0, 0});
            pipe->SetRadius(20);
            pipes.push_back(std::move(pipe));
        }
    }
    return pipes;
}

/// Draws the pipes that pass the view-box test of an orthographic view of `width` millimetres from the grid's corner.
int DrawFrame(OvvPrimitiveModelDrawMethod& method,
              const std::vector<std::unique_ptr<OvmPrimitiveElementCylinderData>>& pipes, double width) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, 0, width, -1000, 1000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const OvbMatrix4 identity;
    int drawn = 0;
    for (const auto& pipe : pipes) {
        float depth = 0;
        if (!OvvPrimitiveModelDrawMethod::IsElementInViewBox(*pipe, true, 0, width, 0, width, -1000, 1000, identity,
                                                             depth))
            continue;
        method.DrawPrimitiveElement(*pipe, false, false, identity, {0, 0, 1}, false, identity, nullptr, false, 0,
                                    nullptr, 1, false);
        ++drawn;
    }
    glFinish();
    return drawn;
}

void Culled(benchmark::State& state) {
    testing_support::OffscreenGl gl(256, 256);
    OvvPrimitiveModelDrawMethod method(nullptr, nullptr);
    const auto pipes = Pipes();
    DrawFrame(method, pipes, kGridWidth); // Tessellates every pipe once.
    int culledCount = 0;
    int allCount = 0;
    const double culled = bench::Seconds([&] { culledCount = DrawFrame(method, pipes, kGridWidth * 0.1); }, 3);
    const double all = bench::Seconds([&] { allCount = DrawFrame(method, pipes, kGridWidth); }, 3);
    const int expectedInView = (kSide / 10 + 1) * (kSide / 10 + 1);
    if (allCount != kSide * kSide || culledCount < expectedInView / 2 || culledCount > expectedInView * 2) {
        state.SkipWithError("the view-box test let the wrong pipes through");
        return;
    }
    state.counters["in_view"] = culledCount;
    bench::ReportRatio(state, culled, all, 0.05);
}

const bool kRegistered = bench::Register("Elements/Culled", Culled);

} // namespace
