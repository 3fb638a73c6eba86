/*
 * Generates the synthetic room and writes it to a cloud file in batches. A point's index seeds its
 * own Dice, which decides surface, position and intensity, so a point comes out the same whichever
 * thread or batch makes it. RoomCloud keeps one file per point count in the scratch folder, and
 * RegisteredRoom adds that cloud to a new project, which it removes from the registry when
 * destroyed.
 */
#include "bench/Room.h"

#include "bench/Ratio.h"
#include "ovbase/model/OvmFilesManager.h"
#include "platform/File.h"
#include "platform/FileHints.h"
#include "platform/Parallel.h"
#include "support/TestCloud.h"
#include "support/TestView.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

namespace bench {
namespace {

constexpr std::uint8_t kPipeLayer = 6;
constexpr int kPipeNum = 12;
constexpr float kPipeRadius = 150;

/// Each surface's share of the points, about that of its area, and its colour.
constexpr struct {
    float share;
    wql::Rgba color;
} kSurfaces[] = {{0.23F, {120, 110, 100, 255}}, {0.23F, {225, 225, 220, 255}}, {0.10F, {200, 190, 160, 255}},
                 {0.10F, {170, 190, 200, 255}}, {0.06F, {190, 200, 170, 255}}, {0.06F, {200, 170, 170, 255}},
                 {0.22F, {60, 110, 200, 255}}};

/// Uniform numbers in [0, 1) that depend only on a point's index (the SplitMix64 generator).
class Dice {
public:
    // Each point owns 8 states, 8i + 1 to 8i + 8, and a pipe point uses them all: surface 1,
    // position 3, noise 1, pipe 1, angle 1, intensity 1. A ninth draw would repeat the next
    // point's first number, so raise the factor before adding one.
    explicit Dice(std::uint64_t index) : m_state(8 * index) {}

    float operator()() {
        std::uint64_t bits = ++m_state * 0x9E3779B97F4A7C15;
        bits = (bits ^ bits >> 30) * 0xBF58476D1CE4E5B9;
        bits = (bits ^ bits >> 27) * 0x94D049BB133111EB;
        // The top 24 bits fit a float's significand exactly, so the result cannot round up to 1.
        return static_cast<float>(bits >> 40) / (1 << 24);
    }

private:
    std::uint64_t m_state;
};

std::uint8_t PickSurface(float draw) {
    std::uint8_t surface = 0;
    // For a draw of 0.5, taking off 0.23 twice leaves 0.04, and the next 0.10 makes it negative:
    // surface 2. The pipes' share is never taken off, so they also catch what rounding leaves
    // over.
    while (surface < kPipeLayer && (draw -= kSurfaces[surface].share) >= 0)
        ++surface;
    return surface;
}

wql::Float3 PointOn(std::uint8_t surface, Dice& dice) {
    wql::Float3 point{dice() * kRoomSize[0], dice() * kRoomSize[1], dice() * kRoomSize[2]};
    const float noise = 2 * dice() - 1;
    if (surface < kPipeLayer) {
        // Surfaces 0 and 1 are fixed in z, 2 and 3 in y, 4 and 5 in x, the odd one at the far
        // side. Surface 3 thus gets y = 12000 plus noise.
        const int axis = 2 - surface / 2;
        point[axis] = static_cast<float>(surface % 2) * kRoomSize[axis] + noise;
        return point;
    }
    // The pipes run the length of the room, on three heights.
    const auto pipe = static_cast<int>(dice() * kPipeNum);
    const float angle = dice() * 2 * std::numbers::pi_v<float>;
    point[1] = 700 + 950 * static_cast<float>(pipe) + (kPipeRadius + noise) * std::cos(angle);
    point[2] = 2800 + 700 * static_cast<float>(pipe % 3) + (kPipeRadius + noise) * std::sin(angle);
    return point;
}

} // namespace

RoomPoints::RoomPoints(std::uint64_t count, std::uint64_t first)
    : positions(count), colors(count), intensities(count), layers(count) {
    platform::ParallelForRanges(count, 1 << 16, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            Dice dice(first + i);
            layers[i] = PickSurface(dice());
            positions[i] = PointOn(layers[i], dice);
            intensities[i] = static_cast<std::uint16_t>(dice() * 65536);
            colors[i] = kSurfaces[layers[i]].color;
            // Adds 0 to 15 by intensity. The brightest colour channel in the table is 225, so the
            // sum stays within 240 and cannot wrap.
            for (int channel = 0; channel < 3; ++channel)
                colors[i][channel] += intensities[i] >> 12;
        }
    });
}

platform::SystemPath RoomCloud(std::uint64_t pointNum) {
    constexpr std::uint64_t kBatchPointNum = 1 << 20;
    const platform::SystemPath path = Scratch("room-" + std::to_string(pointNum) + ".poc");
    if (platform::FoundThere(path))
        return path;

    wql::WqmPointCloudWriter writer(path.string(), RoomPoints::Options());
    // The last batch may be short: 20,000,000 points make 19 full batches and one of 77,056.
    for (std::uint64_t first = 0; first < pointNum; first += kBatchPointNum)
        writer.Add(RoomPoints(std::min(kBatchPointNum, pointNum - first), first).Batch());
    if (!writer.Finish())
        throw std::runtime_error(writer.GetError());
    return path;
}

void LookFromCorner(testing_support::TestCamera& camera) {
    camera.projection = testing_support::TestCamera::Projection::Perspective;
    camera.eye = {1000, 1000, 2500};
    camera.target = {12000, 7000, 2000};
    camera.halfHeight = 4000;
    camera.zNear = 100;
}

RegisteredRoom::RegisteredRoom(std::uint64_t pointNum) {
    ovbase::OvmFilesManager& registry = ovbase::OvmFilesManager::GetInstance();
    id = registry.CreateFiles();
    testing_support::AddCloud(*registry.GetFiles(id), RoomCloud(pointNum));
}

RegisteredRoom::~RegisteredRoom() {
    ovbase::OvmFilesManager::GetInstance().RemoveFiles(id);
}

} // namespace bench
