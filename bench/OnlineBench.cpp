#include "bench/Ratio.h"
#include "ovbase/online/OvuExternalElementManager.h"
#include "support/TestView.h"

#include <cmath>

// External notes on a lattice 10 m apart, of which a view sees the same few whatever the size of the source.
namespace {

using namespace ovbase;
using Structure = OvuExternalElementManager::GridStructure;

constexpr double kSpacingMM = 10000;
constexpr int kLevels = 5;

std::atomic<long> g_drawnNotes{0};

class CountedBlock : public OvuExternalElementCustomizer::BlockData {
public:
    bool Allocate(int count) override {
        m_count = count;
        return true;
    }
    bool Clear() override { return std::exchange(m_count, 0) > 0; }
    bool Draw(OvvDrawMethodManager*, int) override {
        g_drawnNotes += m_count;
        return true;
    }

private:
    int m_count = 0;
};

/// `side` by `side` notes from the origin; only level 0 holds them. Counts are closed-form, as a host's index would
/// answer them.
class Lattice : public OvuExternalElementCustomizer {
public:
    explicit Lattice(long side) : m_side(side) {}
    ~Lattice() override { Finalize(); }

    long Along(double from, double to) const {
        const long first = std::max(0L, static_cast<long>(std::ceil(from / kSpacingMM)));
        const long last = std::min(m_side - 1, static_cast<long>(std::ceil(to / kSpacingMM)) - 1);
        return std::max(0L, last - first + 1);
    }
    long OnRequestExternalElementNum(const OvbBox& box, int level) override {
        if (level != 0)
            return 0;
        return Along(box.GetMin().x(), box.GetMax().x()) * Along(box.GetMin().y(), box.GetMax().y());
    }
    void OnRequestExternalElementZRange(const OvbBox&, int, double& minimum, double& maximum) override {
        minimum = maximum = 0;
    }
    bool OnReceiveExternalElementList(const OvbBox&, int, long, BlockData&) override { return true; }
    long OnGetBlockExternalElementSize() override { return 50; }
    void SetUpBlockDataArray(int count, std::vector<BlockData*>& blocks) override {
        blocks.clear();
        for (int i = 0; i < count; ++i)
            blocks.push_back(new CountedBlock);
    }
    int OnGetGridStructureIndex() override { return 0; }

private:
    long m_side;
};

/// A structure of its own, with the parameters of the notes' grid.
void SetUp(Structure& structure, Lattice& source) {
    Structure::Param& param = structure.m_param;
    param.levelNum = kLevels;
    param.drawTimeMs = 100;
    param.magnification = 2;
    for (int level = 0; level < kLevels; ++level)
        param.widths.push_back(100000 * std::pow(2, level));
    param.innerRadius.assign(kLevels, 1);
    param.outerRadius.assign(kLevels, 2);
    source.SetExternalElementStructureIndex(0);
    structure.m_customizers.push_back(&source);
    structure.m_drawnCounts.resize(1);
}

/// Seconds of a settled frame's drawing of the grid; false unless it draws exactly the notes in view.
bool SettledFrame(long side, testing_support::TestView& view, double& seconds) {
    Lattice source(side);
    Structure structure;
    SetUp(structure, source);
    OvvDrawMethodManagerViewInfo camera;
    if (!camera.Update(0, &view, false))
        return false;
    const std::vector<OvvDrawMethodManagerViewInfo> cameras{camera};
    const std::vector<OvvClipPlanes> planes(1);
    std::vector<OvuExternalElementCustomizer::RestartInfo> restart;
    for (int pass = 0; pass < 50; ++pass)
        structure.Update(&source, 0, cameras, planes, restart);

    long drawn = 0;
    seconds = bench::Seconds(
        [&] {
            g_drawnNotes = 0;
            structure.Draw(&view.GetManager(), 0, camera, planes[0]);
            drawn = g_drawnNotes;
        },
        20);
    // The level-0 cell under the view, 100 m square at the origin: 10 by 10 notes.
    return drawn == 100;
}

void Grid(benchmark::State& state) {
    testing_support::TestView view(256, 256);
    testing_support::TestCamera& camera = view.Camera();
    camera.eye = {50000, 50000, 50000};
    camera.target = {50000, 50000, 0};
    camera.halfHeight = 20000;
    double small = 0;
    double large = 0;
    if (!SettledFrame(100, view, small) || !SettledFrame(1000, view, large)) {
        state.SkipWithError("the frame did not draw the notes in view");
        return;
    }
    bench::ReportRatio(state, large, small, 2);
}

const bool kRegistered = bench::Register("Online/Grid", Grid);

} // namespace
