/*
 * Times building, opening and visiting a cloud of the benchmark room, and reports each time
 * against a yardstick: sorting as many keys, visiting the points, and looping over them in memory.
 * Build and Visit also sum the coordinates through the cloud and from the array, and CheckSums
 * fails the benchmark when the two disagree. Open compares only the point count. Build removes the
 * files it wrote, while Open and Visit read the cloud at RoomCloud().
 */
#include "bench/Ratio.h"
#include "bench/Room.h"
#include "platform/File.h"
#include "platform/FileHints.h"
#include "wql/WqmGpPointEditor.h"
#include "wql/WqmPointCloud.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace bench {
namespace {

// The addition is done in float and only the result widens to double. Both sums go through here,
// so a point adds the same amount to either.
double CoordinateSum(const float position[3]) {
    return position[0] + position[1] + position[2];
}

double SumByLoop(const std::vector<wql::Float3>& positions) {
    double sum = 0;
    for (const wql::Float3& position : positions)
        sum += CoordinateSum(position.data());
    return sum;
}

/// Goes the way the library's visitors go: asked about each point, then reading it by its index.
double SumByVisit(const wql::WqmPointCloud& cloud) {
    struct Adder : wql::WqmGpPointEditor {
        int DoForPointIndex(std::uint64_t index) override {
            float position[3];
            if (!GetPointCloud()->GetPoint(index, position))
                return 1;
            sum += CoordinateSum(position);
            return 0;
        }
        double sum = 0;
    } adder;
    // A failed visit gives 0, which CheckSums rejects whenever the expected sum is positive.
    return cloud.DoForPoint(&adder) ? adder.sum : 0;
}

void CheckSums(benchmark::State& state, double sum, double expected) {
    // Negating the comparison makes a NaN sum fail too. The tolerance is relative: an expected sum
    // of 2e11 allows a difference of 20.
    if (!(std::abs(sum - expected) <= 1e-10 * expected))
        state.SkipWithError("the cloud does not hold the room's points");
}

double SortSeconds() {
    std::vector<std::uint64_t> keys(kRoomPointNum);
    std::ranges::generate(keys, std::mt19937_64());
    // The sort is in place, so running this lambda again would time keys already in order.
    return Seconds([&] { std::sort(keys.begin(), keys.end()); });
}

void Build(benchmark::State& state) {
    const RoomPoints room(kRoomPointNum);
    const std::string path = Scratch("built.poc").string();
    wql::WqmWriterOptions options = RoomPoints::Options();
    options.threadNum = 4;
    const double seconds = Seconds([&] {
        // The writer lives inside the lambda, so its destructor is timed as well and has run
        // before the file is opened again below.
        wql::WqmPointCloudWriter writer(path, options);
        writer.Add(room.Batch());
        writer.Finish();
    });

    wql::WqmPointCloud cloud;
    cloud.ReOpenOutOfCoreFile(path);
    CheckSums(state, SumByVisit(cloud), SumByLoop(room.positions));
    double bytes = 0;
    for (const std::string& file : {path, path + "_layer"}) {
        bytes += static_cast<double>(platform::FoundInfo(file).value_or(platform::FileInfo()).size);
        platform::RemoveFile(file);
    }
    state.counters["bytes_per_point"] = bytes / kRoomPointNum;
    ReportRatio(state, seconds, SortSeconds(), 1.0);
}

void Open(benchmark::State& state) {
    const std::string path = RoomCloud().string();
    wql::WqmPointCloud clouds[5];
    wql::WqmPointCloud* next = clouds;
    // next moves on with each run, so no cloud is opened twice. The run count must not exceed the
    // size of the array.
    const double seconds = Seconds([&] { next++->ReOpenOutOfCoreFile(path); }, std::size(clouds));
    if (clouds[0].GetPointNum() != kRoomPointNum)
        state.SkipWithError("the cloud did not open");
    ReportRatio(state, seconds, Seconds([&] { SumByVisit(clouds[0]); }, 3), 0.01);
}

void Visit(benchmark::State& state) {
    const RoomPoints room(kRoomPointNum);
    wql::WqmPointCloud cloud;
    cloud.ReOpenOutOfCoreFile(RoomCloud().string());
    double sum = 0;
    double expected = 0;
    const double seconds = Seconds([&] { sum = SumByVisit(cloud); }, 3);
    const double yardstick = Seconds([&] { expected = SumByLoop(room.positions); }, 3);
    CheckSums(state, sum, expected);
    ReportRatio(state, seconds, yardstick, 10);
}

const bool kRegistered =
    Register("Kernel/Build", Build) && Register("Kernel/Open", Open) && Register("Kernel/Visit", Visit);

} // namespace
} // namespace bench
