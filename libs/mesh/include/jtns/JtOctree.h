#pragma once

#include "jtns/JtVector.h"
#include "jtns/JtwMultiTriangle.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace jtns {

/// The class of a cell. Cache files hold these numbers. Only the outside is free; all else counts as occupied.
enum JT_OCTREE_NODE_TYPE : std::int32_t {
    JT_OCTREE_UNCLASSIFIED = 0, ///< Clear of the surface, on a side not yet known.
    JT_OCTREE_DIVIDED = 1,      ///< Has children, which tell.
    JT_OCTREE_SURFACE = 2,
    JT_OCTREE_INSIDE = 3,
    JT_OCTREE_FULL = 4, ///< Added by dilation, or merged from occupied cells of different classes.
    JT_OCTREE_OUTSIDE = 5,
};

/// The eight children of a cell are stored together, so a cell needs one link and no geometry.
struct JtOctreeCell {
    std::uint32_t firstChild = 0;
    JT_OCTREE_NODE_TYPE type = JT_OCTREE_UNCLASSIFIED;
};

/// A cube of an octree, as a small value that is valid until the tree changes.
class JtOctreeNode {
public:
    static constexpr int kChildNum = 8;

    JT_OCTREE_NODE_TYPE GetType() const { return (*m_cells)[m_index].type; }
    const JtRealDef<double>& GetCenter() const { return m_center; }
    double GetHalfSize() const { return m_halfSize; }
    /// 1 for the root.
    int GetLevel() const { return m_level; }

    /// A node has all eight children or none.
    bool HasChildren() const { return GetType() == JT_OCTREE_DIVIDED; }
    /// The bit values 1, 2 and 4 of `octant` choose the upper half in x, y and z.
    JtOctreeNode GetChild(int octant) const;

private:
    friend class JtOctree;
    JtOctreeNode() = default;

    const std::vector<JtOctreeCell>* m_cells = nullptr;
    std::uint32_t m_index = 0;
    int m_level = 1;
    JtRealDef<double> m_center{};
    double m_halfSize = 0;
};

/// The solid that a closed mesh bounds, as a sparse octree whose size grows with the mesh's area. It errs on one side
/// only: a point in or on the solid is never in a free cell. Winding does not matter, and enclosed cavities are solid.
/// Call the operations in the order in which they are declared.
class JtOctree {
public:
    static constexpr int kMaxLevel = 24;

    /// A triangle touches the cells that it misses by at most `contactDistance`. The kernel's mesh must outlive this.
    explicit JtOctree(const JtwMultiTriangle& mesh, double contactDistance = 1e-5)
        : m_mesh(mesh), m_contactDistance(contactDistance) {}

    /// The level of the smallest cells, 1 to kMaxLevel. The root is level 1. Drops the tree.
    void SetLevelLimit(int level) {
        m_levelLimit = level;
        m_cells.clear();
    }

    /// Refines along the surface. The root is a cube about the mesh's box whose side is 1.732 times the box's largest
    /// extent plus twice `tolerance`. A tolerance of up to one smallest cell is added to the surface at once; a larger
    /// one is left to DilateFullNodes. False, leaving no tree, for a mesh without triangles or size, a bad level or
    /// tolerance, or a tree of more than a gigabyte.
    bool BuildOctree(double tolerance);

    /// Tells inside from outside. False without a tree.
    bool ClassifyNodeType();

    /// Occupies all space within `distance` of the mesh, as far as the root reaches. False, leaving no tree, when that
    /// makes it too large.
    bool DilateFullNodes(double distance);

    /// Merges children that are all free, or all occupied.
    void ReduceNodesForInterferenceTest();

    /// The node of that level that holds the point, or the leaf if it comes first. A point beyond the root counts as
    /// the nearest one in it, so level 1 always gives the root. Empty without a tree.
    std::optional<JtOctreeNode> GetNodeFromCoord(const JtRealDef<double>& point, int level) const;

private:
    class Refiner;

    JtOctreeNode Root() const;

    JtwMultiTriangle m_mesh;
    double m_contactDistance;
    int m_levelLimit = 8;
    JtRealDef<double> m_center{};
    double m_halfSize = 0;
    std::vector<JtOctreeCell> m_cells; ///< The root first; children always after their parent.
};

} // namespace jtns
