/*
 * Turns in-memory arrays into a point-cloud file and builds regular grids of points as input for
 * it.
 */
#include "support/TestCloud.h"

#include "platform/File.h"
#include "wql/WqmAttributes.h"

#include <stdexcept>

namespace testing_support {

platform::SystemPath TestCloud::Write(const platform::SystemPath& path) const {
    wql::WqmWriterOptions options;
    options.useNormal = !normals.empty();
    options.useColor = !colors.empty();
    options.useIntensity = !intensities.empty();
    options.useLayer = !layers.empty();
    options.leafCapacity = leafCapacity;
    options.threadNum = 1;
    wql::WqmPointBatch batch{positions, normals, colors, intensities, layers};
    // Name and values are appended together because they are matched by position.
    if (!scanIndices.empty()) {
        options.dataNames.emplace_back(wql::kScanIndexData);
        batch.data.emplace_back(scanIndices);
    }
    if (!segmentIds.empty()) {
        options.dataNames.emplace_back(wql::kSegmentIdData);
        batch.data.emplace_back(segmentIds);
    }
    // Runs after the defaults are set, so it can override any of them, but before the writer takes
    // the options.
    if (configure)
        configure(options);

    platform::MakeFolders(path.Folder());
    wql::WqmPointCloudWriter writer(path.string(), options);
    if (describe)
        describe(writer);
    if (!writer.Add(batch) || !writer.Finish())
        throw std::runtime_error(writer.GetError());
    return path;
}

std::vector<wql::Float3> Lattice(int count, float spacing) {
    // Reads the index as digits in base `count`, x running fastest: with count 12, index 157 = 1 +
    // 12 + 144 gives step 1 on each axis.
    const auto at = [&](int step) { return static_cast<float>(step % count) * spacing; };
    std::vector<wql::Float3> points;
    for (int i = 0; i < count * count * count; ++i)
        points.push_back({at(i), at(i / count), at(i / count / count)});
    return points;
}

} // namespace testing_support
