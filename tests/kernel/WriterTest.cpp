/*
 * Checks the files that the cloud writer produces and what is left on disk when it fails. The same
 * points must give the same bytes whatever the threads, memory, order or batches, so most
 * comparisons are of whole files. Bad input, cancelling and failed file operations must leave
 * either nothing or one complete cloud.
 */
#include "Clouds.h"
#include "platform/Bytes.h"
#include "platform/File.h"
#include "platform/FileHints.h"
#include "wql/WqmGpOutOfCoreManager.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <numeric>

namespace kernel_tests {
namespace {

using testing_support::Contents;
using wql::WqmPointCloudWriter;
using wql::WqmWriterOptions;

std::function<void(WqmWriterOptions&)> Using(int threadNum, std::size_t memoryBytes) {
    // Captures by value, because the returned function outlives the arguments.
    return [=](WqmWriterOptions& options) {
        options.threadNum = threadNum;
        options.memoryBudgetBytes = memoryBytes;
    };
}

std::string BothFiles(const platform::SystemPath& path) {
    return Contents(path) + Contents(path.string() + "_layer");
}

TEST(CloudWriter, FileDoesNotDependOnThreadsOrSpilling) {
    std::vector<Float3> points = Scene(20000);
    // The 3000 copies of one point exceed the leaf capacity of 500, and no split can part them.
    points.insert(points.end(), 3000, points[5]);
    TestCloud input = WithAllData(points, 500);
    const std::string expected = BothFiles(input.Write(Scratch("plain.poc")));

    // 256 MiB, and 1.5 MiB as a middle way between that and the budget of 0.
    constexpr std::size_t kPlenty = 1 << 28, kForSome = 3 << 19;
    for (const auto& [threadNum, memoryBytes] : {std::pair(8, kPlenty), {1, 0}, {8, 0}, {3, kForSome}}) {
        input.configure = Using(threadNum, memoryBytes);
        EXPECT_TRUE(BothFiles(input.Write(Scratch("other/a.poc"))) == expected) << threadNum << " " << memoryBytes;
        // Just the cloud and its "_layer" file may be there, with no temporary files beside them.
        EXPECT_EQ(platform::ListWhatCanBeSeen(Scratch("other")).size(), 2U);
    }
}

TEST(CloudWriter, FileDoesNotDependOnOrderOrBatches) {
    std::vector<Float3> points = Scene(3000);
    // These two compare equal but differ in the sign bit of y, so the bytes match after the
    // reversal only if the order of the two does not follow the input.
    points.insert(points.end(), {{9000, 0, 0}, {9000, -0.0F, 0}});
    const std::string expected = Contents(TestCloud{.positions = points, .leafCapacity = 100}.Write(Scratch("a.poc")));

    std::ranges::reverse(points);
    WqmPointCloudWriter writer(Scratch("b.poc").string(), {.leafCapacity = 100});
    const std::span all(points);
    for (const auto batch : {all.first(7), all.first(0), all.subspan(7)})
        ASSERT_TRUE(writer.Add({batch}));
    ASSERT_TRUE(writer.Finish());
    EXPECT_TRUE(Contents(Scratch("b.poc")) == expected);
    EXPECT_FALSE(writer.Add({all}));
}

TEST(CloudWriter, StoresBoxAndAttributes) {
    std::array<double, 16> matrix;
    // Sixteen different values, 0.5 to 15.5, so that a misplaced element shows.
    std::iota(matrix.begin(), matrix.end(), 0.5);
    const TestCloud input{.positions = {{1, -2, 1e12F}, {-1e12F, 5, 6}}, .describe = [&](WqmPointCloudWriter& writer) {
                              writer.SetMatrix(matrix);
                              writer.SetScanStructure(1, 2, 0x0300);
                          }};
    WqmPointCloud cloud;
    ASSERT_TRUE(cloud.ReOpenOutOfCoreFile(input.Write(Scratch("a.poc")).string()));

    float box[2][3];
    ASSERT_TRUE(cloud.GetMMBox(box));
    EXPECT_THAT(box[0], testing::ElementsAre(-1e12F, -2, 6));
    EXPECT_THAT(box[1], testing::ElementsAre(1, 5, 1e12F));
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(cloud.GetExtraInfo("_Matrix_JtMultiPoint", bytes));
    EXPECT_THAT(platform::ByteReader(bytes.data(), bytes.size()).ReadArray<double>(16),
                testing::ElementsAreArray(matrix));
    ASSERT_TRUE(cloud.GetExtraInfo("_PointCloudInfo_JtMultiPoint", bytes));
    // Three 32-bit numbers, low byte first: 0x0300 becomes 0, 3, 0, 0.
    EXPECT_THAT(bytes, testing::ElementsAre(1, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 0));
    EXPECT_FALSE(cloud.GetExtraInfo(wql::kPrimitiveInfoAttribute, bytes));
}

TEST(CloudWriter, RefusesBadInputAndWritesNothing) {
    const std::vector<Float3> good(2), notANumber{{0, std::numeric_limits<float>::quiet_NaN(), 0}}, far{{0, 0, 2e12F}};
    const std::vector<wql::Rgba> oneColor(1);
    // In order: a NaN, a coordinate out of range (1e12 still passes above), one colour for two
    // points, normals that the options do not ask for, a named data column without values, and two
    // bad options, which must show at Add at the latest.
    const std::pair<WqmWriterOptions, wql::WqmPointBatch> cases[] = {
        {{}, {notANumber}},
        {{}, {far}},
        {{.useColor = true}, {.positions = good, .colors = oneColor}},
        {{}, {.positions = good, .normals = good}},
        {{.dataNames = {"a"}}, {good}},
        {{.densityRadius = -1}, {good}},
        {{.leafCapacity = 0}, {good}},
    };
    for (const auto& [options, batch] : cases) {
        WqmPointCloudWriter writer(Scratch("a.poc").string(), options);
        EXPECT_FALSE(writer.Add(batch));
        EXPECT_FALSE(writer.Finish());
        EXPECT_NE(writer.GetError(), "");
        EXPECT_FALSE(platform::FoundThere(Scratch("a.poc")));
    }
}

TEST(CloudWriter, ReportsProgressAndCanBeCancelled) {
    std::vector<double> fractions;
    double cancelAbove = 0.5;
    TestCloud input = WithAllData(Scene(6000), 200);
    input.configure = [&](WqmWriterOptions& options) {
        options.memoryBudgetBytes = 0;
        // Returning false cancels the run. The limit is captured by reference, so raising
        // `cancelAbove` to 1 lets the same input run to its end.
        options.progress = [&](double fraction) { return fractions.emplace_back(fraction) <= cancelAbove; };
    };
    EXPECT_THROW(input.Write(Scratch("out/a.poc")), std::runtime_error);
    EXPECT_TRUE(platform::ListWhatCanBeSeen(Scratch("out")).empty());

    fractions.clear();
    cancelAbove = 1;
    input.Write(Scratch("out/a.poc"));
    EXPECT_GT(fractions.size(), 4U);
    EXPECT_TRUE(std::ranges::is_sorted(fractions));
    EXPECT_EQ(fractions.back(), 1);
}

// Atomic because the cloud is written with two threads, which may call the hook at the same time.
std::atomic<int> g_changesBeforeFailure;

TEST(CloudWriter, WhicheverFileOperationFailsOneWholeCloudRemains) {
    const TestCloud old{.positions = Scene(10), .layers = std::vector<std::uint8_t>(10, 1)};
    const TestCloud fresh{.positions = testing_support::Lattice(11, 100),
                          .layers = std::vector<std::uint8_t>(1331, 2),
                          .leafCapacity = 1000,
                          .configure = Using(2, 0)};
    int failing = 0;
    // A negative counter after a pass means that an operation was made to fail. The loop ends with
    // the first pass that finishes before the counter runs out: if a write makes 12 changes, that
    // is the pass with 12.
    do {
        const auto path = old.Write(Scratch(std::to_string(failing)) / "a.poc");
        g_changesBeforeFailure = failing++;
        // Passes as many changes as the counter says, fails the next one and lets the rest
        // through. Starting from 2 that is pass, pass, fail, pass.
        platform::SetFileChangeHook([] { return g_changesBeforeFailure-- != 0; });
        // A failed change need not make Write throw. Where it does not, the new cloud has to be
        // there in full.
        const TestCloud* expected = &fresh;
        try {
            fresh.Write(path);
        } catch (const std::runtime_error&) {
            expected = &old;
        }
        platform::SetFileChangeHook(nullptr);

        WqmPointCloud cloud;
        ASSERT_TRUE(cloud.ReOpenOutOfCoreFile(path.string())) << failing;
        // Layer 1 with 10 points marks the old cloud, layer 2 with 1331 points the new one.
        EXPECT_EQ(cloud.GetLayerPointNumPtr()[expected->layers[0]], std::ssize(expected->layers)) << failing;
    } while (g_changesBeforeFailure < 0);
    EXPECT_GT(failing, 10);
}

} // namespace
} // namespace kernel_tests
