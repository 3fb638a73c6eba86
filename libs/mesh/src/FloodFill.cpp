/*
 * Decides which empty octree leaves can be reached from outside the root. A union-find structure
 * holds one entry per cell and one more for the space around the root. The constructor joins all
 * empty leaves that share a face, first across the root's sides and then between the children of
 * each divided cell. After that, a leaf is outside exactly when its region has the same leader as
 * the surroundings.
 */
#include "FloodFill.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace jtns {
namespace {

// The bit of an octant number that is set in the upper half along x, y and z: octant 5 is upper in
// x and z.
constexpr std::uint32_t kAxisBits[] = {1, 2, 4};
constexpr std::uint32_t kOctantNum = JtOctreeNode::kChildNum;

/// Sorts the empty leaves into connected regions by visiting every pair of them that shares a face.
class Regions {
public:
    explicit Regions(std::span<const JtOctreeCell> cells)
        : m_cells(cells), m_surroundings(static_cast<std::uint32_t>(cells.size())), m_leaders(cells.size() + 1) {
        std::iota(m_leaders.begin(), m_leaders.end(), 0);
        for (const std::uint32_t axisBit : kAxisBits) {
            // The surroundings border on the root, cell 0, from below and then from above along
            // each axis.
            JoinAcrossFace(m_surroundings, 0, axisBit);
            JoinAcrossFace(0, m_surroundings, axisBit);
        }
        for (const JtOctreeCell& cell : cells) {
            if (cell.type == JT_OCTREE_DIVIDED)
                JoinChildren(cell.firstChild);
        }
    }

    bool IsOutside(std::uint32_t cell) { return Leader(cell) == m_surroundings; }

private:
    JT_OCTREE_NODE_TYPE Type(std::uint32_t cell) const {
        return cell == m_surroundings ? JT_OCTREE_UNCLASSIFIED : m_cells[cell].type;
    }

    /// A leaf stands for each of its own octants.
    std::uint32_t Octant(std::uint32_t cell, std::uint32_t octant) const {
        return Type(cell) == JT_OCTREE_DIVIDED ? m_cells[cell].firstChild + octant : cell;
    }

    void JoinChildren(std::uint32_t firstChild) {
        for (const std::uint32_t axisBit : kAxisBits) {
            for (std::uint32_t octant = 0; octant < kOctantNum; ++octant) {
                if (!(octant & axisBit))
                    JoinAcrossFace(firstChild + octant, firstChild + (octant | axisBit), axisBit);
            }
        }
    }

    // If either side is divided, the face is split in four: the upper octants of `lower` meet the
    // lower octants of `upper`. Along x these are the pairs 1-0, 3-2, 5-4 and 7-6. A leaf is
    // passed on unchanged until both sides are leaves.
    void JoinAcrossFace(std::uint32_t lower, std::uint32_t upper, std::uint32_t axisBit) {
        if (Type(lower) == JT_OCTREE_DIVIDED || Type(upper) == JT_OCTREE_DIVIDED) {
            for (std::uint32_t octant = 0; octant < kOctantNum; ++octant) {
                if (!(octant & axisBit))
                    JoinAcrossFace(Octant(lower, octant | axisBit), Octant(upper, octant), axisBit);
            }
        } else if (Type(lower) == JT_OCTREE_UNCLASSIFIED && Type(upper) == JT_OCTREE_UNCLASSIFIED) {
            // The higher leader must win. The surroundings have the highest index of all, so they
            // stay the leader of their region, which IsOutside relies on.
            const auto [first, last] = std::minmax({Leader(lower), Leader(upper)});
            m_leaders[first] = last;
        }
    }

    /// The highest index of the cell's region.
    std::uint32_t Leader(std::uint32_t cell) {
        while (m_leaders[cell] != cell) {
            // Halves the path on the way up, which keeps later searches short.
            m_leaders[cell] = m_leaders[m_leaders[cell]];
            cell = m_leaders[cell];
        }
        return cell;
    }

    std::span<const JtOctreeCell> m_cells;
    /// One more empty leaf, which borders on all six faces of the root.
    std::uint32_t m_surroundings;
    std::vector<std::uint32_t> m_leaders;
};

} // namespace

void FloodFromOutside(std::span<JtOctreeCell> cells) {
    Regions regions(cells);
    // Types may change during this loop because all joining was done in the constructor, and
    // IsOutside looks only at leaders.
    for (std::uint32_t cell = 0; cell < cells.size(); ++cell) {
        if (cells[cell].type == JT_OCTREE_UNCLASSIFIED)
            cells[cell].type = regions.IsOutside(cell) ? JT_OCTREE_OUTSIDE : JT_OCTREE_INSIDE;
    }
}

} // namespace jtns
