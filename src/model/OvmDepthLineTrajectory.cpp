/*
 * Loads a depth-line trajectory, a list of segments with one depth grid each, from its file and
 * holds it in memory. The segments are read first, because the row count of each grid is not
 * stored but calculated from its segment. Reading fills a separate object that is swapped in only
 * on success, so a failed load leaves the trajectory empty.
 */
#include "ovbase/model/OvmDepthLineTrajectory.h"

#include "model/DepthGridReader.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/OvmPointCloudInternal.h"
#include "platform/Bytes.h"
#include "platform/File.h"
#include "platform/MappedFile.h"

#include <algorithm>
#include <cmath>

namespace ovbase {
namespace {

using Trajectory = OvmDepthLineTrajectory;

constexpr std::size_t kFloatsPerSegment = 19;

/// Nothing when a value is not finite.
std::optional<Trajectory::Segment> ReadSegment(platform::ByteReader& bytes) {
    // The 19 floats are a triple, three axis triples, another triple, a pair and two single
    // values: 3 + 9 + 3 + 2 + 1 + 1.
    const std::vector<float> values = bytes.ReadArray<float>(kFloatsPerSegment);
    if (!bytes.Ok() || !std::ranges::all_of(values, [](float value) { return std::isfinite(value); }))
        return std::nullopt;
    const auto triple = [&](std::size_t at) { return Trajectory::Float3{values[at], values[at + 1], values[at + 2]}; };
    return Trajectory::Segment(triple(0), Trajectory::Axes(triple(3), triple(6), triple(9)), triple(12),
                               std::pair(values[15], values[16]), values[17], values[18]);
}

bool ReadTrajectory(platform::ByteReader bytes, Trajectory::Data& data) {
    auto& [segments, grids] = data;
    const auto segmentCount = bytes.Read<std::uint64_t>();
    const auto columns = bytes.Read<std::int32_t>();
    // The count comes from the file, so no memory is reserved for it; a count that is too high
    // ends at the first segment that cannot be read.
    while (segments.size() < segmentCount) {
        const auto segment = ReadSegment(bytes);
        if (!segment)
            return false;
        segments.push_back(*segment);
    }

    DepthGridReader gridReader(bytes);
    for (const Trajectory::Segment& segment : segments) {
        const auto rows = Trajectory::CalcRowCount(segment);
        if (!rows || !gridReader.Read(static_cast<std::int64_t>(*rows), columns, grids.emplace_back()))
            return false;
    }
    // Without segments the loop above never looks at the column count, so a negative one is
    // refused here.
    return columns >= 0;
}

} // namespace

OvmDepthLineTrajectory::~OvmDepthLineTrajectory() {
    // The cloud points back at this object and must not keep the pointer after it is gone.
    if (m_cloud)
        m_cloud->m_trajectory = nullptr;
}

void OvmDepthLineTrajectory::SetData(const Data& data) {
    m_data = data;
    m_hasData = true;
}

void OvmDepthLineTrajectory::SwapData(Data& data) {
    // The caller receives the previous data in exchange.
    m_data.swap(data);
    m_hasData = true;
}

void OvmDepthLineTrajectory::ClearData() {
    m_data = Data();
    m_hasData = false;
}

void OvmDepthLineTrajectory::ReadDataFromFile() {
    ClearData();
    const platform::File file(GetDpmFilePath(), platform::File::Mode::Read);
    const platform::MappedFile mapped(file);
    // A file that cannot be opened or mapped in full leaves the trajectory empty, without a log
    // entry.
    if (!file || mapped.Bytes().size() != file.Size())
        return;

    if (Data data; ReadTrajectory(platform::ByteReader(mapped.Bytes()), data))
        SwapData(data);
    else
        LogError("the depth-line trajectory has impossible segments");
}

std::optional<std::uint64_t> OvmDepthLineTrajectory::CalcRowCount(const Segment& segment) {
    constexpr float kMaxRows = 1e9f;
    const auto [low, high] = segment.get<kRange>();
    const float step = segment.get<kStep>();
    // Written as a negation so that a step that is not a number is refused too.
    if (!(step > 0.0f))
        return std::nullopt;

    // Stored grids were sized by exactly these single-precision operations.
    const float rowsPerLength = 1.0f / step;
    const float below = std::ceil(-low * rowsPerLength);
    const float above = std::ceil(high * rowsPerLength);
    // Must come before the integer conversions, which are undefined for values out of range. It
    // also refuses a range whose end lies below its start by whole rows.
    if (!(std::abs(below) < kMaxRows && std::abs(above) < kMaxRows && below + above >= 0.0f))
        return std::nullopt;
    // Rows on both sides of zero are rounded up separately: a range of -1 to 2.5 with step 0.5
    // gives 2 + 5 = 7.
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(below) + static_cast<std::int64_t>(above));
}

} // namespace ovbase
