/*
 * Reads scan information, scan order and positions from a point cloud. The two Read methods write
 * their output only after everything they need has been found, so a false result leaves it as it
 * was.
 */
#include "jtns/JtMultiPointCEx.h"

#include "wql/WqmPointCloud.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace jtns {

bool JtMultiPointCEx::ReadPointCloudInfo(PointCloudInfo& info) const {
    std::vector<std::uint8_t> bytes;
    std::int32_t fields[3];
    if (!m_cloud.GetExtraInfo(wql::kPointCloudInfoAttribute, bytes) || bytes.size() < sizeof fields)
        return false;
    // Copied rather than cast, since the bytes need not be aligned for integers. Bytes after the
    // third field are ignored.
    std::memcpy(fields, bytes.data(), sizeof fields);
    info = {static_cast<PointCloudType>(fields[0]), fields[1], fields[2]};
    return true;
}

bool JtMultiPointCEx::ReadAllScanPointData(std::vector<std::uint64_t>& pointIndices) const {
    std::uint32_t key = 0;
    if (!m_cloud.GetDataKey(wql::kScanIndexData, key))
        return false;

    // Sorting takes memory by the points that are there; a table of the grid would trust the file for its size.
    std::vector<std::pair<std::int32_t, std::uint64_t>> byScanIndex;
    byScanIndex.reserve(m_cloud.GetPointNum());
    for (std::uint64_t point = 0; point < m_cloud.GetPointNum(); ++point) {
        const std::int32_t* scanIndex = m_cloud.GetData(point, key);
        // One point without a valid scan index fails the whole call.
        if (!scanIndex || *scanIndex < 0)
            return false;
        byScanIndex.emplace_back(*scanIndex, point);
    }
    // Equal scan indices are ordered by point index: scan indices 7, 2, 7 give the points 1, 0, 2.
    std::ranges::sort(byScanIndex);

    pointIndices.resize(byScanIndex.size());
    std::ranges::transform(byScanIndex, pointIndices.begin(), [](const auto& entry) { return entry.second; });
    return true;
}

bool JtMultiPointCEx::GetPoint(std::uint64_t pointIndex, JtRealDef<float>& position) const {
    return m_cloud.GetPoint(pointIndex, position.data());
}

} // namespace jtns
