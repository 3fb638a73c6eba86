/*
 * Computes a box around a point cloud from the leaf cells of its tree, so that a few far-off
 * points do not stretch it. CollectLeaves walks the tree from node 0 and records each leaf that
 * has points as one slab per axis. CalcTrimmedBox then sorts the slabs of an axis, cuts the
 * outermost by point count from both ends and widens what is left.
 */
#include "model/TrimmedBox.h"

#include "wql/WqmPointCloud.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace ovbase {
namespace {

constexpr int kChildCount = 8;
/// At most one point in this many is cut at each end.
constexpr std::uint64_t kTrimDivisor = 40;
constexpr float kMarginRatio = 0.1f;

/// A leaf as seen along one axis.
struct Slab {
    float centre;
    float halfSize;
    std::uint32_t pointCount;

    // Compares the centre first, which is what puts the slabs in order along their axis.
    auto operator<=>(const Slab&) const = default;
};

struct Leaves {
    std::array<std::vector<Slab>, 3> alongAxis;
    std::uint64_t pointCount = 0;

    void Add(const wql::WqmGpMosptNode& leaf, const float cell[2][3]) {
        for (std::size_t axis = 0; axis < 3; ++axis)
            alongAxis[axis].push_back(
                {(cell[0][axis] + cell[1][axis]) / 2, leaf.GetHalfCellSize(), leaf.GetPointNum()});
        pointCount += leaf.GetPointNum();
    }
};

bool CollectLeaves(const wql::WqmPointCloud& cloud, std::int32_t nodeIndex, Leaves& leaves) {
    const wql::WqmGpMosptNode* node = cloud.GetMosptNodeBySequentialIndex(nodeIndex);
    float cell[2][3];
    if (!node || !node->GetMMBox(cell))
        return false;
    // A minimum above the maximum marks a node to pass over with all below it; that is no failure.
    if (cell[0][0] > cell[1][0])
        return true;
    if (node->IsLeaf()) {
        if (node->GetPointNum() > 0)
            leaves.Add(*node, cell);
        return true;
    }
    for (int child = 0; child < kChildCount; ++child) {
        if (!CollectLeaves(cloud, node->GetFirstChildIndex() + child, leaves))
            return false;
    }
    return true;
}

/// The first slab that cannot be cut. There is one, since the slabs hold all `pointCount` points.
template <class Iterator>
Slab FirstKept(const Iterator& begin, const Iterator& end, std::uint64_t pointCount) {
    std::uint64_t passed = 0;
    return *std::find_if(begin, end, [&](const Slab& slab) {
        passed += slab.pointCount;
        // Of 1000 points, slabs with 25 in all are cut, since 40 * 25 does not exceed 1000; the
        // slab that brings the 26th is kept.
        return kTrimDivisor * passed > pointCount;
    });
}

} // namespace

bool CalcTrimmedBox(const wql::WqmPointCloud& cloud, double box[2][3]) {
    Leaves leaves;
    if (!CollectLeaves(cloud, 0, leaves) || leaves.pointCount == 0)
        return false;

    // Filled apart from `box`, which must stay untouched when a later axis fails.
    double trimmed[2][3];
    for (std::size_t axis = 0; axis < 3; ++axis) {
        std::vector<Slab>& slabs = leaves.alongAxis[axis];
        std::sort(slabs.begin(), slabs.end());
        const Slab first = FirstKept(slabs.begin(), slabs.end(), leaves.pointCount);
        const Slab last = FirstKept(slabs.rbegin(), slabs.rend(), leaves.pointCount);
        const float low = first.centre - first.halfSize;
        const float high = last.centre + last.halfSize;
        if (low > high)
            return false;
        // 10 to 30 gives a margin of 2 and so 8 to 32.
        const float margin = kMarginRatio * (high - low);
        trimmed[0][axis] = low - margin;
        trimmed[1][axis] = high + margin;
    }
    std::memcpy(box, trimmed, sizeof trimmed);
    return true;
}

} // namespace ovbase
