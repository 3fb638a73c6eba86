/*
 * Builds repeatable point clouds for the kernel tests and reads a written cloud back node by node.
 * Scene makes the positions, and WithAllData derives the attributes from a point's place, so that
 * a test can tell from the scan index which input point it got back. Subtree and AllNodes flatten
 * the tree into a list, and RawPoints copies what the raw access delivers for one node of it.
 */
#pragma once

#include "support/TestCloud.h"
#include "support/basic/Sandbox.h"
#include "wql/WqmPointCloud.h"

#include <functional>
#include <random>
#include <vector>

namespace kernel_tests {

using testing_support::Scratch;
using testing_support::TestCloud;
using wql::Float3;
using wql::WqmGpPointArrayIt;
using wql::WqmPointCloud;

/// A floor, a wall and a dense clump, 12 m across and around the origin.
inline std::vector<Float3> Scene(std::size_t count) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> wide(-6000, 6000);
    std::normal_distribution<float> clump(-700, 15);
    std::vector<Float3> points;
    // Three candidates are drawn on each pass and one is kept, so the point at a given place does
    // not depend on `count`: Scene(3000) is the start of Scene(6000).
    while (points.size() < count) {
        const Float3 choices[] = {{wide(random), wide(random), 0},
                                  {1024, wide(random), wide(random) / 4},
                                  {clump(random), clump(random), clump(random)}};
        points.push_back(choices[points.size() % 3]);
    }
    return points;
}

/// Gives the points every kind of data. The scan index is a point's place in `positions`.
inline TestCloud WithAllData(std::vector<Float3> positions, std::uint32_t leafCapacity) {
    TestCloud cloud{.positions = std::move(positions), .leafCapacity = leafCapacity};
    for (std::int32_t i = 0; i < std::ssize(cloud.positions); ++i) {
        // Wraps modulo 256: for i = 100, byte(3) is 300 - 256 = 44.
        const auto byte = [i](int factor) { return static_cast<std::uint8_t>(i * factor); };
        cloud.normals.push_back({static_cast<float>(i), 1, -2});
        cloud.colors.push_back({byte(3), byte(5), byte(7), byte(11)});
        cloud.intensities.push_back(static_cast<std::uint16_t>(i * 13));
        cloud.layers.push_back(byte(17));
        cloud.scanIndices.push_back(i);
        cloud.segmentIds.push_back(i / 10);
    }
    return cloud;
}

/// Parents come before their children.
inline std::vector<WqmGpPointArrayIt> Subtree(const WqmPointCloud& cloud, const WqmGpPointArrayIt& top) {
    std::vector nodes{top};
    // The list grows while it is walked, hence the index: insert may move the elements, which
    // would invalidate an iterator.
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (WqmGpPointArrayIt children[8]; cloud.GetChildPointCloudPart(nodes[i], children))
            nodes.insert(nodes.end(), children, children + 8);
    }
    return nodes;
}

inline std::vector<WqmGpPointArrayIt> AllNodes(const WqmPointCloud& cloud) {
    WqmGpPointArrayIt top;
    return cloud.GetTopPointCloudPart(top) ? Subtree(cloud, top) : std::vector<WqmGpPointArrayIt>();
}

/// A copy of what the raw access hands over for a whole node.
struct RawPoints {
    std::vector<Float3> positions, normals;
    std::vector<wql::Rgba> colors;
    std::vector<std::uint8_t> layers;
    std::vector<std::uint16_t> intensities;

    RawPoints(const WqmPointCloud& cloud, const WqmGpPointArrayIt& node) {
        // A size of 1e-30 is finer than the levels, so the returned count takes in whatever the
        // node stores.
        cloud.AccessRawPointDrawData(node, cloud.GetLastIndexToBeDraw(node, 1e-30), this, &Take);
    }

private:
    static bool Take(void* context, int count, const float* xyz, const float* normal, const std::uint8_t* rgba,
                     const std::uint8_t* layer, const std::uint16_t* intensity) {
        const auto copy = [count]<class T>(std::vector<T>& to, const void* from) {
            // A null array leaves its vector empty. The count is in elements of T, so for
            // positions it spans 3 * count floats.
            if (from)
                to.assign(static_cast<const T*>(from), static_cast<const T*>(from) + count);
        };
        auto& self = *static_cast<RawPoints*>(context);
        copy(self.positions, xyz);
        copy(self.normals, normal);
        copy(self.colors, rgba);
        copy(self.layers, layer);
        copy(self.intensities, intensity);
        return true;
    }
};

} // namespace kernel_tests
