#pragma once

#include "platform/Path.h"
#include "wql/WqmPointCloudWriter.h"

#include <cstdint>
#include <vector>

// A synthetic scan for the benchmarks: points on the walls, floor, ceiling and pipes of a room, with a millimetre of
// noise, in random order.
namespace testing_support {
struct TestCamera;
}

namespace bench {

/// In mm, from the origin.
constexpr wql::Float3 kRoomSize{20000, 12000, 5000};
constexpr std::uint64_t kRoomPointNum = 20'000'000;

struct RoomPoints {
    /// Points `first` to `first + count - 1` of an endless sequence that is the same in every run.
    explicit RoomPoints(std::uint64_t count, std::uint64_t first = 0);

    /// Refers to the vectors.
    wql::WqmPointBatch Batch() const { return {positions, {}, colors, intensities, layers}; }
    /// For a cloud of these batches.
    static wql::WqmWriterOptions Options() { return {.useColor = true, .useIntensity = true, .useLayer = true}; }

    std::vector<wql::Float3> positions;
    std::vector<wql::Rgba> colors;
    std::vector<std::uint16_t> intensities;
    std::vector<std::uint8_t> layers; ///< 0 floor, 1 ceiling, 2 to 5 walls, 6 pipes.
};

/// The cloud file of the first `pointNum` points, written once in a run. Throws on failure.
platform::SystemPath RoomCloud(std::uint64_t pointNum = kRoomPointNum);

/// In perspective, from a corner near the floor towards the far end.
void LookFromCorner(testing_support::TestCamera& camera);

/// A project of the registry holding the cloud of the first `pointNum` points, removed again with this.
struct RegisteredRoom {
    explicit RegisteredRoom(std::uint64_t pointNum);
    RegisteredRoom(const RegisteredRoom&) = delete;
    RegisteredRoom& operator=(const RegisteredRoom&) = delete;
    ~RegisteredRoom();

    int id = -1;
};

} // namespace bench
