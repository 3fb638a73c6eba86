#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace wql {

using Float3 = std::array<float, 3>;
using Rgba = std::array<std::uint8_t, 4>;

/// Points for the writer. Each array that the options name is as long as `positions`; the others are empty.
struct WqmPointBatch {
    std::span<const Float3> positions{}; ///< mm; finite and within +-1e12.
    std::span<const Float3> normals{};
    std::span<const Rgba> colors{};
    std::span<const std::uint16_t> intensities{};
    std::span<const std::uint8_t> layers{};
    std::vector<std::span<const std::int32_t>> data{}; ///< One array for each of the options' `dataNames`.
};

struct WqmWriterOptions {
    bool useNormal = false;
    bool useColor = false;
    bool useIntensity = false;
    bool useLayer = false;
    /// Names of 32-bit per-point data, such as kScanIndexData and kSegmentIdData.
    std::vector<std::string> dataNames{};
    /// The cell width (0.001 to 1e6 mm) if the points were thinned to one per cell of a grid through the origin, else
    /// 0. It also shapes the picture: while the point size adapts to the distance, each point of the finest level is
    /// drawn at its cell of that grid and about a cell wide, so that near points close up into a surface. With 0 they
    /// are drawn at the view's base size in pixels, and a scan seen from within shows its near ground and walls as
    /// dots far apart. For a scan that was not thinned, give its usual spacing, the distance from a point to its
    /// nearest neighbour (the median of a sample, as `orvane-make-project --scan` finds it); a larger width coarsens
    /// the picture, a smaller one leaves gaps. It is also the unit of the cloud's tree.
    float densityRadius = 0;
    /// A node with more points is split.
    std::uint32_t leafCapacity = 32768;

    /// 0: one for each processor.
    int threadNum = 0;
    /// About how much memory the writer takes. Points beyond half of it are spilled to a scratch file in the
    /// out-of-core file base or, when none is set, beside the result.
    std::size_t memoryBudgetBytes = std::size_t{384} << 20;
    /// Told the finished fraction, rising to 1, on the thread that calls Finish. False cancels.
    std::function<bool(double fraction)> progress{};
};

/// Makes a ".poc" file, and its layer file, from any number of points. The file depends only on the set of points,
/// the attributes and the first group of options: not on order, batches, threads or memory.
/// Until Finish succeeds nothing appears at the path, and a file that is already there stays.
/// Use it from one thread at a time. After one failure every call fails.
class WqmPointCloudWriter {
public:
    WqmPointCloudWriter(std::string path, WqmWriterOptions options);
    ~WqmPointCloudWriter();

    /// Copies the points.
    bool Add(const WqmPointBatch& batch);

    void SetExtraInfo(const std::string& name, std::span<const std::uint8_t> bytes);
    /// Row by row, translation in the last row.
    void SetMatrix(std::span<const double, 16> elements);
    /// Type 0: no structure; 1: scanned from one position; 2: scanned along a path. The points' cells of the grid go
    /// into the per-point data kScanIndexData.
    void SetScanStructure(std::int32_t type, std::int32_t firstDimension, std::int32_t secondDimension);

    bool Finish();

    /// Why a call failed.
    const std::string& GetError() const;

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace wql
