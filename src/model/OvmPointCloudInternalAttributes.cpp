#include "ovbase/model/OvmPointCloudInternal.h"

#include "ovbase/foundation/OvuLog.h"
#include "platform/Bytes.h"
#include "wql/WqmAttributes.h"
#include "wql/WqmGpPointEditor.h"
#include "wql/WqmPointCloud.h"

#include <algorithm>
#include <new>
#include <span>

namespace ovbase {
namespace {

/// Enters each point into the table at its scan index.
class st_CollectScanData final : public wql::WqmGpPointEditor {
public:
    st_CollectScanData(const OvmPointCloud& cloud, std::span<std::uint64_t> table, std::uint64_t& count)
        : m_cloud(cloud), m_table(table), m_count(count) {}

    int DoForPointIndex(std::uint64_t index) override {
        int scanIndex = 0;
        if (!m_cloud.ReadScanIndex(index, scanIndex)) {
            LogError("a point has no scan index");
            return kUnreadable;
        }
        if (scanIndex < 0 || static_cast<std::size_t>(scanIndex) >= m_table.size()) {
            LogError("a scan index lies outside the scan grid");
            return kOutsideGrid;
        }
        m_table[static_cast<std::size_t>(scanIndex)] = index;
        ++m_count;
        return kGoOn;
    }

private:
    enum Status { kGoOn = 0, kUnreadable = 1, kOutsideGrid = 2 };

    const OvmPointCloud& m_cloud;
    std::span<std::uint64_t> m_table;
    std::uint64_t& m_count;
};

/// A cropped or thinned scan leaves most of its grid empty, but a few points must not justify gigabytes.
bool IsPlausibleScanGrid(std::uint64_t cellCount, std::uint64_t pointCount) {
    constexpr std::uint64_t kAddressableCells = std::uint64_t{1} << 31;
    constexpr std::uint64_t kAlwaysAllowedCells = std::uint64_t{1} << 26;
    constexpr std::uint64_t kCellsPerPoint = 1000;
    return cellCount <= std::min(kAddressableCells, kAlwaysAllowedCells + kCellsPerPoint * pointCount);
}

} // namespace

bool OvmPointCloudInternal::CheckAttributesReadable() const {
    return m_cloud->GetSerializeType() == wql::WqmPointCloud::kSerializeTypeOutOfCore ||
           Fail("this kind of point cloud has no attributes");
}

bool OvmPointCloudInternal::ReadMatrix(OvbMatrix4& matrix) const {
    if (!m_cloud || !CheckAttributesReadable())
        return false;
    std::vector<std::uint8_t> bytes;
    if (!m_cloud->GetExtraInfo(wql::kMatrixAttribute, bytes))
        return Fail("the point cloud stores no matrix");
    platform::ByteReader reader(bytes.data(), bytes.size());
    if (const std::vector<double> elements = reader.ReadArray<double>(16); reader.Ok())
        matrix.SetElements(elements.data());
    return true;
}

bool OvmPointCloudInternal::ReadPointCloudInfo(PointCloudType& type, int& firstDimension, int& secondDimension) const {
    if (!m_cloud)
        return Fail("the point cloud is not open");
    if (!CheckAttributesReadable())
        return false;
    type = kPlainCloud;
    firstDimension = secondDimension = 0;
    std::vector<std::uint8_t> bytes;
    if (!m_cloud->GetExtraInfo(wql::kPointCloudInfoAttribute, bytes))
        return Fail("the point cloud stores no scan structure");

    platform::ByteReader reader(bytes.data(), bytes.size());
    const std::vector<std::int32_t> fields = reader.ReadArray<std::int32_t>(3);
    if (!reader.Ok() || fields[1] < 0 || fields[2] < 0)
        return Fail("the point cloud's scan structure is damaged");
    type = static_cast<PointCloudType>(fields[0]);
    firstDimension = fields[1];
    secondDimension = fields[2];
    return true;
}

bool OvmPointCloudInternal::ReadScanIndex(std::uint64_t pointIndex, int& scanIndex) const {
    if (!m_cloud || !CheckAttributesReadable())
        return false;
    if (m_scanIndexKey < 0) {
        std::uint32_t key = 0;
        if (!m_cloud->GetDataKey(wql::kScanIndexData, key))
            return Fail("the point cloud stores no scan indices");
        m_scanIndexKey = key;
    }
    const std::int32_t* stored = m_cloud->GetData(pointIndex, static_cast<std::uint32_t>(m_scanIndexKey));
    if (!stored)
        return Fail("there is no such point");
    scanIndex = *stored;
    return true;
}

bool OvmPointCloudInternal::ReadAllScanPointData(std::uint64_t& count, std::uint64_t*& table) const {
    table = nullptr;
    PointCloudType type = kPlainCloud;
    int firstDimension = 0;
    int secondDimension = 0;
    if (!ReadPointCloudInfo(type, firstDimension, secondDimension) || type == kPlainCloud)
        return Fail("the point cloud is not a structured scan");

    const auto cellCount = static_cast<std::uint64_t>(std::int64_t{firstDimension} * secondDimension);
    if (IsPlausibleScanGrid(cellCount, GetPointNum()))
        table = new (std::nothrow) std::uint64_t[cellCount];
    if (!table)
        return Fail("the scan grid is too large");
    std::fill_n(table, cellCount, kNoScanPoint);

    st_CollectScanData collector(*this, {table, cellCount}, count);
    return m_cloud->DoForPoint(&collector) || Fail("the scan table is incomplete");
}

} // namespace ovbase
