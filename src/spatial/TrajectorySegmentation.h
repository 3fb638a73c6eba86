#pragma once

#include "ovbase/model/OvmDepthLineTrajectory.h"

#include <cstdint>
#include <span>
#include <vector>

namespace jtns {
class JtMultiPointCEx;
}
namespace wql {
class WqmPointCloud;
}

namespace ovbase::trajectory {

/// The fixed inputs of one segmentation. Lengths in millimetres.
struct Scan {
    const jtns::JtMultiPointCEx& reader;
    const wql::WqmPointCloud& cloud;
    /// Point indices in scanning order; a scan position indexes this.
    std::span<const std::uint64_t> order;
    std::size_t windowSize;
    /// Consecutive points off a plane that end its run.
    std::size_t outlierRun;
    double planeTolerance;
    double cellSize;
    double pitch;
    int columns;
    /// Null or 256 bytes each, indexed by layer.
    const unsigned char* visibleLayers;
    const unsigned char* pickableLayers;
};

/// The chain of segments that covers the scan, in scanning order, each with its record and grid; fewer than three
/// when the scan cannot be cut up so. Runs on the default team of parallel threads.
OvmDepthLineTrajectory::Data Segment(const Scan& scan);

} // namespace ovbase::trajectory
