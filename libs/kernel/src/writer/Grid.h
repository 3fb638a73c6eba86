#pragma once

#include "../PocFormat.h"
#include "TreeRules.h"
#include "wql/WqmPointCloudWriter.h"

#include <algorithm>
#include <cstdint>

namespace wql::detail {

/// Divides a cube into cells. The writer measures its cubes in `unit`s (mm), in which every corner and edge is exact
/// and every scale a power of two, so the grids of all cubes agree on which side of a boundary a point lies.
class Grid {
public:
    struct Place {
        std::array<std::uint32_t, 3> cell;
        Float3 inCells; ///< The position, in cells from the cube's corner.
    };

    /// 2^level cells a side, for a level from 1 to 10.
    Grid(const Cube& cube, double unit, int level)
        : m_unit(unit), m_scale((1 << level) / cube.edge), m_exactFactor(IsPowerOfTwo(unit) ? m_scale / unit : 0) {
        for (int axis = 0; axis < 3; ++axis)
            m_firstCell[axis] = static_cast<std::int64_t>(cube.corner[axis] * m_scale);
    }

    /// `position` must lie in the cube.
    Place Locate(const Float3& position) const {
        Place place;
#pragma GCC unroll 3
        for (int axis = 0; axis < 3; ++axis) {
            const double scaled =
                m_exactFactor != 0 ? position[axis] * m_exactFactor : position[axis] / m_unit * m_scale;
            const auto truncated = static_cast<std::int64_t>(scaled);
            const std::int64_t floored = truncated - (scaled < static_cast<double>(truncated));
            place.cell[axis] = static_cast<std::uint32_t>(floored - m_firstCell[axis]);
            place.inCells[axis] = static_cast<float>(scaled - static_cast<double>(m_firstCell[axis]));
        }
        return place;
    }

    /// The cell's number in the order of a depth-first walk: three bits a level, each group an octant.
    static std::uint32_t MortonKey(const Place& place) {
        return kSpread[place.cell[0]] | kSpread[place.cell[1]] << 1 | kSpread[place.cell[2]] << 2;
    }

    std::uint32_t KeyOf(const Float3& position) const {
        return MortonKey(Locate(position));
    }

    /// In cells from the corner, the centre of the cell `levelsUp` levels coarser that holds the cell `key`.
    static Float3 CellCenter(std::uint32_t key, int levelsUp) {
        Float3 center;
#pragma GCC unroll 3
        for (int axis = 0; axis < 3; ++axis) {
            const std::uint32_t coarse = Gather(key >> axis) >> levelsUp;
            center[axis] = (static_cast<float>(coarse) + 0.5F) * static_cast<float>(1 << levelsUp);
        }
        return center;
    }

private:
    /// Undoes kSpread.
    static std::uint32_t Gather(std::uint32_t bits) {
        bits &= 0x09249249;
        bits = (bits | bits >> 2) & 0x030C30C3;
        bits = (bits | bits >> 4) & 0x0300F00F;
        bits = (bits | bits >> 8) & 0x030000FF;
        return (bits | bits >> 16) & 0x3FF;
    }

    /// Bit i of the index, moved to bit 3 i.
    static constexpr auto kSpread = [] {
        std::array<std::uint32_t, 1 << kFinestLevel> table{};
        for (std::uint32_t value = 1; value < table.size(); ++value)
            table[value] = table[value >> 1] << 3 | (value & 1);
        return table;
    }();

    double m_unit;
    double m_scale; ///< A power of two.
    /// Unit and scale in one, when that changes no bit of the result; else 0.
    double m_exactFactor;
    std::array<std::int64_t, 3> m_firstCell{};
};

} // namespace wql::detail
