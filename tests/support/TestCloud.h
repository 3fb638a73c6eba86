#pragma once

#include "platform/Path.h"
#include "wql/WqmPointCloudWriter.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace ovbase {
class OvmFiles;
class OvmPointCloudInternal;
} // namespace ovbase

namespace testing_support {

/// The contents of a small point-cloud file. An empty array is left out of the file.
struct TestCloud {
    std::vector<wql::Float3> positions{};
    std::vector<wql::Float3> normals{};
    std::vector<wql::Rgba> colors{};
    std::vector<std::uint16_t> intensities{};
    std::vector<std::uint8_t> layers{};
    std::vector<std::int32_t> scanIndices{};
    std::uint32_t leafCapacity = wql::WqmWriterOptions().leafCapacity;
    /// Sets the matrix, the scan structure or other attributes.
    std::function<void(wql::WqmPointCloudWriter&)> describe{};
    std::vector<std::int32_t> segmentIds{};
    /// Sets the density radius or other options.
    std::function<void(wql::WqmWriterOptions&)> configure{};

    /// Writes the file, making its folders, and returns its path. Throws on failure.
    platform::SystemPath Write(const platform::SystemPath& path) const;
};

/// `count` cubed points, `spacing` apart, from the origin upwards.
std::vector<wql::Float3> Lattice(int count, float spacing);

/// Adds a cloud to the project and opens the file in it. Throws on failure.
ovbase::OvmPointCloudInternal& AddCloud(ovbase::OvmFiles& project, const platform::SystemPath& path);

} // namespace testing_support
