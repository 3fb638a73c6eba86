/*
 * Writes point clouds to scratch files, reopens them and checks the octree, its levels of detail
 * and the point visit against slow, direct calculations. TreeChecker opens the cloud in its
 * constructor; CheckAll then walks the nodes, copies their raw points and hands these to the
 * separate checks. The scan index stored with a point leads back to its place in the input, which
 * is what makes the comparison possible. Further tests cover thinned, empty and closed clouds and
 * an editor that steers the visit by its return values.
 */
#include "Clouds.h"
#include "wql/WqmGpPointEditor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <set>

namespace kernel_tests {
namespace {

/// Checks a cloud against what was written into it, by brute force.
class TreeChecker {
public:
    // Keeps a reference to the input, which must outlive the checker. A temporary will do when
    // CheckAll is called in the same full expression.
    explicit TreeChecker(const TestCloud& input) : m_input(input) {
        EXPECT_TRUE(cloud.ReOpenOutOfCoreFile(input.Write(Scratch("cloud.poc")).string()));
        EXPECT_TRUE(cloud.GetDataKey(wql::kScanIndexData, m_scanKey));
        EXPECT_TRUE(cloud.GetDataKey(wql::kSegmentIdData, m_segmentKey));
    }

    void CheckAll() {
        std::vector<int> timesInLeaves(m_input.positions.size());
        const auto nodes = AllNodes(cloud);
        ASSERT_EQ(std::ssize(nodes), nodes.at(0).GetNodeSequenceSize());
        for (const WqmGpPointArrayIt& node : nodes) {
            SCOPED_TRACE(node.GetNodeSequenceIndex());
            const RawPoints raw(cloud, node);
            CheckGeometry(node);
            // Only leaves are counted, because the points of an inner node also lie in a leaf
            // below it.
            for (const std::int32_t origin : CheckData(node, raw))
                timesInLeaves.at(origin) += node.IsMosptNodeWithMospt();
            if (raw.positions.empty())
                continue;
            CheckLevels(node, raw.positions);
            CheckPacked(node, raw);
            if (node.IsMosptNodeWithMospt())
                CheckLeaf(node, raw.positions);
            // An ASSERT in a helper leaves only that helper, so the walk has to stop here.
            // HasFailure looks at the whole test: after one failed case, later cases end at their
            // first node with points.
            if (testing::Test::HasFailure())
                return;
        }
        EXPECT_EQ(std::ranges::count(timesInLeaves, 1), std::ssize(timesInLeaves));
        EXPECT_EQ(cloud.GetPointNum(), m_input.positions.size());
    }

    WqmPointCloud cloud;

private:
    /// A node's cube divided into 2^level cells a side.
    struct Cells {
        // The exponent is 1 - level because the node gives half its edge: with a half size of 800,
        // level 0 is one cell of 1600 and level 3 has cells of 200.
        Cells(const wql::WqmGpMosptNode& node, int level) : edge(std::ldexp(node.GetHalfCellSize(), 1 - level)) {
            node.GetMMBox(box);
        }
        // A cell includes its lower face: with the box at 0 and an edge of 200, 399 lies in cell 1
        // and 400 in cell 2. A point below the box gets a negative index.
        std::int64_t Index(const Float3& p, int axis) const {
            return static_cast<std::int64_t>(std::floor((double{p[axis]} - box[0][axis]) / edge));
        }
        // Packs the indices 20 bits apart, so keys are distinct as long as each index stays within
        // 0 to 2^20 - 1, that is down to level 20.
        std::int64_t Key(const Float3& p) const { return Index(p, 0) + (Index(p, 1) << 20) + (Index(p, 2) << 40); }
        /// In cells.
        double DistanceToCenter(const Float3& p) const {
            const auto along = [&](int axis) { return (double{p[axis]} - box[0][axis]) / edge - Index(p, axis) - 0.5; };
            return std::hypot(along(0), along(1), along(2));
        }
        double edge;
        float box[2][3];
    };

    const wql::WqmGpMosptNode& NodeOf(const WqmGpPointArrayIt& node) const {
        return *cloud.GetMosptNodeBySequentialIndex(node.GetNodeSequenceIndex());
    }

    void CheckGeometry(const WqmGpPointArrayIt& node) const {
        float box[2][3], center[3], radius = 0;
        ASSERT_TRUE(node.GetMMBox(box) && node.GetCenter(center) && node.GetRadius(radius));
        const Cells cube(NodeOf(node), 0);
        EXPECT_FLOAT_EQ(radius, cube.edge * std::sqrt(0.75));
        // A leaf reports its cube as its box, an inner node the box around its sphere. With an
        // edge of 1000 the box reaches 500 from the centre in a leaf and about 866 in an inner
        // node.
        const float reach = node.IsMosptNodeWithMospt() ? cube.edge / 2 : radius;
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_FLOAT_EQ(center[axis], cube.box[0][axis] + cube.edge / 2);
            EXPECT_FLOAT_EQ(box[0][axis], center[axis] - reach);
            EXPECT_FLOAT_EQ(box[1][axis], center[axis] + reach);
        }
    }

    /// Returns each point's place in the input.
    std::vector<std::int32_t> CheckData(const WqmGpPointArrayIt& node, const RawPoints& raw) const {
        std::vector<std::uint8_t> layers;
        std::vector<std::uint16_t> intensities;
        EXPECT_TRUE(cloud.GetLayerData(node, layers) && layers == raw.layers);
        EXPECT_TRUE(cloud.GetIntensityData(node, intensities) && intensities == raw.intensities);

        std::vector<std::int32_t> origins;
        std::uint64_t index = 0;
        for (int i = 0; cloud.ConvertArrayItExpToUniqueIndex(node, i, index); ++i) {
            const std::int32_t origin = origins.emplace_back(*cloud.GetData(index, m_scanKey));
            // Holds the input against both ways of reading, the raw arrays and the unique index.
            // It must follow the getter in the && chain, which fills `byIndex` first.
            const auto matches = [&](const auto& given, const auto& stored, const auto& byIndex) {
                return given[origin] == stored[i] && given[origin] == byIndex;
            };
            Float3 position{}, normal{};
            wql::Rgba color{};
            std::uint8_t layer = 0;
            std::uint16_t intensity = 0;
            EXPECT_TRUE(cloud.GetPoint(index, position.data()) && matches(m_input.positions, raw.positions, position) &&
                        cloud.GetNormal(index, normal.data()) && matches(m_input.normals, raw.normals, normal) &&
                        cloud.GetColor(index, color.data()) && matches(m_input.colors, raw.colors, color) &&
                        cloud.GetLayer(index, layer) && matches(m_input.layers, raw.layers, layer) &&
                        cloud.GetIntensity(index, intensity) &&
                        matches(m_input.intensities, raw.intensities, intensity) &&
                        *cloud.GetData(index, m_segmentKey) == m_input.segmentIds[origin]);
        }
        EXPECT_EQ(origins.size(), raw.positions.size());
        return origins;
    }

    // Collects from leaves alone. unique drops equal neighbours only, so equal points that lie
    // apart in the list stay; CheckLevels does not mind, as it keeps one entry per cell.
    std::vector<Float3> DistinctPointsUnder(const WqmGpPointArrayIt& top) const {
        std::vector<Float3> points;
        for (const WqmGpPointArrayIt& node : Subtree(cloud, top)) {
            if (node.IsMosptNodeWithMospt())
                std::ranges::copy(RawPoints(cloud, node).positions, std::back_inserter(points));
        }
        points.erase(std::unique(points.begin(), points.end()), points.end());
        return points;
    }

    // Each level must be a prefix of the stored points with one point per occupied cell. In a
    // leaf, the points that a level adds must also be the ones nearest to their cell's centre.
    void CheckLevels(const WqmGpPointArrayIt& node, const std::vector<Float3>& stored) const {
        const bool isLeaf = node.IsMosptNodeWithMospt();
        const std::vector<Float3> all = DistinctPointsUnder(node);
        const int levelNum = NodeOf(node).GetLevelNum();
        EXPECT_TRUE(isLeaf || levelNum > 5);

        for (int level = 0, coarser = 0; level < levelNum; ++level) {
            SCOPED_TRACE(level);
            const Cells cells(NodeOf(node), level);
            // The size of a level is 0.866 of its cell edge in a leaf and about 0.75 in an inner
            // node: an edge of 100 gives 86.6 and 75.
            const double levelSize = cells.edge * (isLeaf ? 0.866 : 0.866 * 0.866);
            float size = 0;
            bool wholeLeaf = false;
            // Neighbouring levels differ by a factor of 2, so 0.1 percent more or less settles
            // which level is meant without resting on rounding.
            const int count = cloud.GetLastIndexToBeDraw(node, levelSize * 1.001, &size, &wholeLeaf);
            EXPECT_FLOAT_EQ(size, levelSize);
            EXPECT_EQ(wholeLeaf, isLeaf && count == std::ssize(stored));
            // Slightly more detail than this level is refused just at the last level of an inner
            // node. A leaf counts as sufficient at each level, having no nodes below it.
            EXPECT_EQ(cloud.IsSufficientDrawDataExist(node, levelSize * 0.999), isLeaf || level < levelNum - 1);

            std::map<std::int64_t, double> nearest;
            for (const Float3& point : all) {
                const double distance = isLeaf ? cells.DistanceToCenter(point) : 0;
                double& least = nearest.try_emplace(cells.Key(point), distance).first->second;
                least = std::min(least, distance);
            }
            ASSERT_EQ(count, std::ssize(nearest));
            for (int i = 0; i < count; ++i) {
                // extract takes the cell out of the map, so a second point in it finds nothing. As
                // `count` equals the number of cells, the prefix covers each occupied cell exactly
                // once.
                const auto cell = nearest.extract(cells.Key(stored[i]));
                ASSERT_TRUE(cell) << "a second point in one cell";
                // Points before `coarser` were picked for the larger cells of earlier levels and
                // need not be nearest in this one. The allowance is a thousandth of a cell.
                ASSERT_TRUE(!isLeaf || i < coarser || cells.DistanceToCenter(stored[i]) < cell.mapped() + 1e-3);
            }
            coarser = count;
        }
    }

    // Expects 24 bytes of header, with the grid's corner and step in the first 16 and the point
    // count in the last 4, then two 32-bit words for each point.
    void CheckPacked(const WqmGpPointArrayIt& node, const RawPoints& raw) const {
        std::vector<std::uint8_t> bytes;
        ASSERT_TRUE(cloud.GetCompressedDrawData(node, bytes));
        ASSERT_EQ(bytes.size(), 24 + 8 * raw.positions.size());
        float grid[4];
        std::vector<std::uint32_t> words(bytes.size() / 4);
        std::memcpy(grid, bytes.data(), sizeof(grid));
        std::memcpy(words.data(), bytes.data(), bytes.size());
        EXPECT_EQ(grid[3], Cells(NodeOf(node), 16).edge);
        EXPECT_EQ(words[5], raw.positions.size());

        for (std::size_t i = 0; i < raw.positions.size(); ++i) {
            const std::uint32_t xy = words[6 + 2 * i], zColor = words[7 + 2 * i];
            const std::uint32_t steps[] = {xy >> 16, xy & 0xFFFF, zColor >> 16};
            // A step decodes to its middle: with a corner at 0 and a step of 0.5, 10.3 falls in
            // step 20 and decodes to 10.25, so the error stays within half a step.
            for (int axis = 0; axis < 3; ++axis)
                ASSERT_NEAR(grid[axis] + (steps[axis] + 0.5) * grid[3], raw.positions[i][axis], 0.500001 * grid[3]);
            const wql::Rgba& color = raw.colors[i];
            // The first three channels take 5, 6 and 5 bits: {200, 100, 50} gives 25 * 2048 + 25 *
            // 32 + 6 = 52006.
            ASSERT_EQ(zColor & 0xFFFF, color[0] / 8 * 2048U + color[1] / 4 * 32U + color[2] / 8);
        }
    }

    void CheckLeaf(const WqmGpPointArrayIt& node, const std::vector<Float3>& points) const {
        const Cells cells(NodeOf(node), 3);
        EXPECT_LE(cells.edge, 650);
        // Splitting cannot part coincident points, so a leaf may exceed the capacity once its
        // cells are tiny.
        EXPECT_TRUE(points.size() <= m_input.leafCapacity || cells.edge < 1e-3);

        std::uint64_t expected[8] = {}, words[8];
        for (const Float3& p : points) {
            ASSERT_EQ(Cells(NodeOf(node), 0).Key(p), 0) << "outside its leaf";
            // One word for each z layer and one bit for each cell: x = 3, y = 2, z = 5 sets bit 19
            // of word 5. The check above keeps the indices within 0 to 7.
            expected[cells.Index(p, 2)] |= std::uint64_t{1} << (8 * cells.Index(p, 1) + cells.Index(p, 0));
        }
        int side = 0;
        ASSERT_TRUE(NodeOf(node).GetMospt()->GetPointExistBitFlag(words, side));
        EXPECT_EQ(side, 8);
        EXPECT_TRUE(std::ranges::equal(words, expected));
    }

    const TestCloud& m_input;
    std::uint32_t m_scanKey = 0;
    std::uint32_t m_segmentKey = 0;
};

TEST(PointTree, AgreesWithBruteForce) {
    std::vector<Float3> coincident(500, {-3.25F, 0, 100});
    coincident.push_back({7, 8, 9});
    const std::pair<const char*, std::vector<Float3>> cases[] = {
        {"surfaces", Scene(3000)},
        {"one point", {{1, 2, 3}}},
        {"coincident points", coincident},
        {"points on cell boundaries", testing_support::Lattice(9, 256)},
        {"few points far apart", {{-4e6F, 0, 0}, {4e6F, 1e6F, 5}, {0, 0, 0}}},
    };
    for (const auto& [name, points] : cases) {
        SCOPED_TRACE(name);
        TreeChecker(WithAllData(points, 200)).CheckAll();
    }
}

TEST(PointTree, AgreesWithBruteForceOnARealScan) {
    REQUIRE_TEST_DATA(scan, "scans/room.xyz");
    std::vector<Float3> points;
    std::ifstream file(scan.string());
    for (float x, y, z; file >> x >> y >> z;)
        points.push_back({x * 1000, y * 1000, z * 1000});
    // Reading ends at the first number that does not parse, so the count shows that the whole file
    // was read.
    ASSERT_EQ(points.size(), 112586U);
    TreeChecker(WithAllData(points, wql::WqmWriterOptions().leafCapacity)).CheckAll();
}

TEST(PointTree, CellsOfAThinnedCloudAreThoseItWasThinnedOn) {
    constexpr float kWidth = 7.3F;
    TestCloud input{.leafCapacity = 100, .configure = [](auto& options) { options.densityRadius = kWidth; }};
    // In units of kWidth, x runs from -13.9 to 25.1 and y from 500.9 to 539.9, which puts one
    // point in each cell of a grid that starts at a multiple of the width.
    for (int i = 0; i < 40 * 40; ++i)
        input.positions.push_back({(i % 40 - 13.9F) * kWidth, (i / 40 + 500.9F) * kWidth, -0.5F * kWidth});
    WqmPointCloud cloud;
    ASSERT_TRUE(cloud.ReOpenOutOfCoreFile(input.Write(Scratch("a.poc")).string()));
    EXPECT_EQ(cloud.GetDensityRadius(), kWidth);

    const double rootCells = 2.0 * cloud.GetMosptNodeBySequentialIndex(0)->GetHalfCellSize() / kWidth;
    EXPECT_EQ(rootCells, 64);
    int atNativeSize = 0, atTwice = 0;
    for (const WqmGpPointArrayIt& node : AllNodes(cloud)) {
        if (node.IsMosptNodeWithMospt()) {
            atNativeSize += cloud.GetLastIndexToBeDraw(node, 0.866 * kWidth);
            atTwice += cloud.GetLastIndexToBeDraw(node, 0.866 * 2 * kWidth);
        }
    }
    EXPECT_EQ(atNativeSize, 40 * 40);
    // Cells twice as wide must pair up -14 with -13 and 500 with 501, which gives 20 a side. A
    // grid shifted by one width would give 21.
    EXPECT_EQ(atTwice, 20 * 20);
}

TEST(PointTree, EmptyAndClosedClouds) {
    WqmPointCloud cloud;
    const WqmPointCloud::ACCS noCloud(nullptr);
    float box[2][3];
    EXPECT_FALSE(cloud.GetMMBox(box));
    EXPECT_TRUE(AllNodes(cloud).empty());
    EXPECT_EQ(cloud.GetData(0, 0), nullptr);
    EXPECT_EQ(cloud.GetLastIndexToBeDraw({}, 1), 0);

    const TestCloud input{.configure = [](auto& options) { options.useLayer = true; }};
    ASSERT_TRUE(cloud.ReOpenOutOfCoreFile(input.Write(Scratch("a.poc")).string()));
    ASSERT_TRUE(cloud.GetMMBox(box));
    // A cloud without points still has a box, turned inside out, whereas the closed cloud above
    // has none.
    EXPECT_LT(box[1][0], box[0][0]);
    EXPECT_TRUE(cloud.IsUseLayer());
    EXPECT_FALSE(cloud.IsUseColor() || cloud.IsSetDensityRadius() || cloud.GetPoint(0, box[0]));
    const auto nodes = AllNodes(cloud);
    ASSERT_EQ(nodes.size(), 1U);
    EXPECT_TRUE(nodes[0].IsMosptNodeWithMospt() && nodes[0].GetMMBox(box));
    EXPECT_EQ(cloud.GetLastIndexToBeDraw(nodes[0], 1e-30), 0);
}

/// Takes the points with x >= 0.
struct HalfSpaceEditor : wql::WqmGpPointEditor {
    // Answers -1 to skip a node, 1 to take it whole and 0 to have its points tested: a box from -5
    // to 3 in x gives 0.
    int CheckNodeBox(const float box[2][3]) override { return box[1][0] < 0 ? -1 : box[0][0] >= 0 ? 1 : 0; }
    int CheckPoint(const float position[3]) override {
        ++pointsTested;
        return position[0] >= 0 ? 0 : -1;
    }
    // A result other than 0 ends the visit as a failure. 11 stands apart from the `status` values
    // used below, so a failed read is not taken for a requested one.
    int DoForPointIndex(std::uint64_t index) override {
        return GetPointCloud()->GetPoint(index, taken.emplace_back().data()) ? status : 11;
    }
    bool CheckAborted() override { return taken.size() >= abortAfter; }

    std::vector<Float3> taken;
    std::size_t pointsTested = 0;
    std::size_t abortAfter = SIZE_MAX;
    int status = 0;
};

TEST(PointVisit, FollowsTheEditorsAnswers) {
    const TestCloud input{.positions = Scene(6000), .leafCapacity = 100};
    WqmPointCloud cloud;
    ASSERT_TRUE(cloud.ReOpenOutOfCoreFile(input.Write(Scratch("a.poc")).string()));
    std::multiset<Float3> expected(input.positions.begin(), input.positions.end());
    std::erase_if(expected, [](const Float3& point) { return point[0] < 0; });

    HalfSpaceEditor whole, aborting, failing;
    EXPECT_TRUE(cloud.DoForPoint(&whole));
    EXPECT_TRUE(std::multiset(whole.taken.begin(), whole.taken.end()) == expected);
    EXPECT_GT(whole.pointsTested, 0U);
    EXPECT_LT(whole.pointsTested, expected.size()) << "nodes that are taken or skipped need no test of their points";
    // The editor is tied to a cloud only while the visit lasts.
    EXPECT_EQ(whole.GetPointCloud(), nullptr);

    aborting.abortAfter = 10;
    EXPECT_TRUE(cloud.DoForPoint(&aborting));
    // Fewer than 10 points before the last leaf and at most 100 in it make 109 the most that can
    // be taken. An abort, unlike a failure, still counts as success.
    EXPECT_LT(aborting.taken.size(), 110U);

    failing.status = 2;
    EXPECT_FALSE(cloud.DoForPoint(&failing));
    EXPECT_EQ(failing.taken.size(), 1U);
    EXPECT_FALSE(cloud.DoForPoint(nullptr));
}

} // namespace
} // namespace kernel_tests
