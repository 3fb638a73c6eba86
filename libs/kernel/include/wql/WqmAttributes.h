#pragma once

namespace wql {

/// Named attribute: the cloud's matrix as 16 little-endian doubles, row by row, translation in the last row.
inline constexpr char kMatrixAttribute[] = "_Matrix_JtMultiPoint";

/// Named attribute: scan type and the two dimensions of the scan grid, as little-endian signed 32-bit values.
inline constexpr char kPointCloudInfoAttribute[] = "_PointCloudInfo_JtMultiPoint";

/// Named attribute reserved for hosts.
inline constexpr char kPrimitiveInfoAttribute[] = "_PrimitiveInfo_JtMultiPoint";

/// Per-point data: the cell of the scan grid in which the point was measured.
inline constexpr char kScanIndexData[] = "_ScanIndex_JtMultiPoint";

/// Per-point data: the segment that the point belongs to.
inline constexpr char kSegmentIdData[] = "__SEGMENT_ID__";

} // namespace wql
