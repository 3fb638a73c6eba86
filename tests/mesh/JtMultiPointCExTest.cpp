/*
 * Writes small scans to a scratch file and reads them through JtMultiPointCEx, which returns the
 * points sorted by the scan index stored with them. OpenScan prepares the cloud, with or without a
 * scan structure, and the tests look at the order, the grid information and the refusals.
 */
#include "jtns/JtMultiPointCEx.h"

#include "support/basic/Sandbox.h"
#include "wql/WqmPointCloud.h"
#include "wql/WqmPointCloudWriter.h"

#include <gmock/gmock.h>

namespace jtns {
namespace {

/// Point i lies at x = -i, so that the file's order is not the scan's.
void OpenScan(wql::WqmPointCloud& cloud, const std::vector<std::int32_t>& scanIndices, bool structured = true) {
    std::vector<wql::Float3> positions;
    for (std::size_t i = 0; i < scanIndices.size(); ++i)
        positions.push_back({-static_cast<float>(i), 0, 0});

    wql::WqmWriterOptions options;
    wql::WqmPointBatch batch{.positions = positions};
    if (structured) {
        options.dataNames = {wql::kScanIndexData};
        batch.data = {scanIndices};
    }
    const std::string path = testing_support::Scratch("scan.poc").string();
    wql::WqmPointCloudWriter writer(path, options);
    // A grid of 40000 * 50000 makes 1999999999 the last index, which still fits a signed 32-bit
    // number. Memory for each cell would run to gigabytes, though the test holds five points.
    if (structured)
        writer.SetScanStructure(2, 40000, 50000);
    ASSERT_TRUE(writer.Add(batch) && writer.Finish()) << writer.GetError();
    ASSERT_TRUE(cloud.ReOpenOutOfCoreFile(path));
}

TEST(JtMultiPointCEx, GivesEveryPointOnceInScanOrderHoweverSparseTheGrid) {
    wql::WqmPointCloud cloud;
    OpenScan(cloud, {70, 1999999999, 3, 70, 0});
    const JtMultiPointCEx reader(cloud);

    JtMultiPointCEx::PointCloudInfo info;
    ASSERT_TRUE(reader.ReadPointCloudInfo(info));
    EXPECT_EQ(info.type, JtMultiPointCEx::kAlongTrajectory);
    EXPECT_EQ(info.secondDimension, 50000);

    std::vector<std::uint64_t> order;
    ASSERT_TRUE(reader.ReadAllScanPointData(order));
    std::vector<float> xs;
    JtRealDef<float> position{};
    for (const std::uint64_t index : order) {
        ASSERT_TRUE(reader.GetPoint(index, position));
        xs.push_back(position[0]);
    }
    // By scan index the points are 4 (0), 2 (3), 0 and 3 (both 70) and 1 (1999999999). The tie may
    // fall either way.
    EXPECT_THAT(xs, testing::AnyOf(testing::ElementsAre(-4, -2, 0, -3, -1), testing::ElementsAre(-4, -2, -3, 0, -1)));
    EXPECT_FALSE(reader.GetPoint(5, position));
}

TEST(JtMultiPointCEx, RefusesCloudsWithoutASoundScanStructure) {
    wql::WqmPointCloud cloud;
    // Made before a file is open, so the reader has to follow the cloud through each reopening.
    const JtMultiPointCEx reader(cloud);
    JtMultiPointCEx::PointCloudInfo info;
    std::vector<std::uint64_t> order;

    OpenScan(cloud, {0, 1}, false);
    EXPECT_FALSE(reader.ReadPointCloudInfo(info));
    EXPECT_FALSE(reader.ReadAllScanPointData(order));

    // A negative scan index has no place in the grid, so the whole order is refused.
    OpenScan(cloud, {0, -1});
    EXPECT_FALSE(reader.ReadAllScanPointData(order));
}

} // namespace
} // namespace jtns
