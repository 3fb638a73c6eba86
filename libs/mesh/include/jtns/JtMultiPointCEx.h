#pragma once

#include "jtns/JtVector.h"

#include <cstdint>
#include <vector>

namespace wql {
class WqmPointCloud;
}

namespace jtns {

/// Reads a cloud in the order in which it was scanned. Several threads may share one reader.
class JtMultiPointCEx {
public:
    enum PointCloudType : std::int32_t { kUnstructured = 0, kFromOnePosition = 1, kAlongTrajectory = 2 };

    struct PointCloudInfo {
        PointCloudType type = kUnstructured; ///< As stored, so possibly none of the above.
        std::int32_t firstDimension = 0;
        std::int32_t secondDimension = 0;
    };

    /// The cloud must outlive the reader.
    explicit JtMultiPointCEx(const wql::WqmPointCloud& cloud) : m_cloud(cloud) {}

    /// False when the cloud does not say how it was scanned.
    bool ReadPointCloudInfo(PointCloudInfo& info) const;

    /// The index of every point, once each, in scanning order: grid cells without a point leave no gap, and points
    /// that share a cell are all there. False when a point has no scan index, or a negative one.
    bool ReadAllScanPointData(std::vector<std::uint64_t>& pointIndices) const;

    bool GetPoint(std::uint64_t pointIndex, JtRealDef<float>& position) const;

private:
    const wql::WqmPointCloud& m_cloud;
};

} // namespace jtns
