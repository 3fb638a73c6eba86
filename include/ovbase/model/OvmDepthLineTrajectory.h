#pragma once

#include "ovbase/foundation/Export.h"
#include "ovbase/model/OvmDepthData.h"

#include <boost/tuple/tuple.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace ovbase {

/// The depths of a scan taken along a path: straight segments, each with a grid whose rows run along the segment and
/// whose columns run around it.
///
/// File, little-endian: the segment count in 64 bits; the columns in 32 bits; 19 floats per segment; the grids.
class OVBASE_API OvmDepthLineTrajectory : public OvmDepthData {
public:
    using Float3 = std::array<float, 3>;
    /// Angles start at the first axis and reach the second after a quarter turn; rows are counted along the third.
    using Axes = boost::tuple<Float3, Float3, Float3>;
    using Segment = boost::tuple<Float3, Axes, Float3, std::pair<float, float>, float, float>;
    /// One grid for each segment.
    using Data = std::pair<std::vector<Segment>, std::vector<Grid>>;

    /// For `segment.get<kOrigin>()` and so on.
    enum SegmentField {
        kOrigin,
        kAxes,
        kDirection, ///< Of the path, scaled so that its component along the third axis is 1.
        kRange,     ///< Low and high end along the third axis, relative to the origin.
        kStep,      ///< Length of one row.
        kFarthest,  ///< The largest distance in the segment's grid.
    };

    const Data& GetData() const { return m_data; }
    void SetData(const Data& data);
    void SwapData(Data& data);
    void ClearData();

    /// Cells beyond the end of a short file are zero. A missing file, or impossible counts or segments, leave the
    /// trajectory without data.
    void ReadDataFromFile();

    /// The rows of a segment's grid. The file does not store them, so reader and writer must both use this. Nothing
    /// when the range or the step is unusable.
    static std::optional<std::uint64_t> CalcRowCount(const Segment& segment);

protected:
    explicit OvmDepthLineTrajectory(OvmFiles* owner) : OvmDepthData(owner) {}
    ~OvmDepthLineTrajectory() override;

private:
    friend class OvmFiles;

    Data m_data;
};

} // namespace ovbase
