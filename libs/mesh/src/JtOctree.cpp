/*
 * Builds an octree around a triangle mesh and classifies its cells. BuildOctree divides down to
 * the smallest cells along the surface, ClassifyNodeType separates the remaining empty leaves into
 * inside and outside, DilateFullNodes fills outside space near the mesh, and
 * ReduceNodesForInterferenceTest merges siblings. Dilating changes only cells already classed as
 * outside, so it has to follow the classification. All cells live in one array, in which an empty
 * array means that there is no tree.
 */
#include "jtns/JtOctree.h"

#include "FloodFill.h"
#include "Triangle.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <span>

namespace jtns {
namespace {

constexpr double kRootSidePerExtent = 1.732;
// Limits the cells to 1 GiB, which also keeps their indices well within 32 bits.
constexpr std::size_t kMaxCellNum = (std::size_t{1} << 30) / sizeof(JtOctreeCell);

using Candidates = std::span<const Triangle* const>;

/// The class of the one cell that can replace these siblings, if there is one.
std::optional<JT_OCTREE_NODE_TYPE> MergedType(std::span<const JtOctreeCell> siblings) {
    const auto count = [siblings](JT_OCTREE_NODE_TYPE type) {
        return std::ranges::count(siblings, type, &JtOctreeCell::type);
    };
    if (count(JT_OCTREE_DIVIDED) > 0)
        return std::nullopt;
    if (count(siblings.front().type) == std::ssize(siblings))
        return siblings.front().type;
    // Mixed siblings that are all occupied or enclosed, such as surface next to inside, count as
    // one solid block.
    if (count(JT_OCTREE_OUTSIDE) == 0 && count(JT_OCTREE_UNCLASSIFIED) == 0)
        return JT_OCTREE_FULL;
    return std::nullopt;
}

} // namespace

/// Walks down the tree with the triangles that matter to each node, and divides where it must.
/// Both walks answer false when the tree outgrows its limit.
class JtOctree::Refiner {
public:
    explicit Refiner(JtOctree& tree) : m_tree(tree), m_candidatesByLevel(kMaxLevel + 1) {
        for (std::uint64_t index = 0; index < tree.m_mesh.GetTriangleNum(); ++index) {
            const auto [a, b, c] = tree.m_mesh.GetTriangle(index);
            m_triangles.push_back({Vec3::From(a), Vec3::From(b), Vec3::From(c)});
        }
        // Pointers are taken only now that m_triangles is complete, since its growth would move
        // the triangles.
        for (const Triangle& triangle : m_triangles)
            m_candidatesByLevel.front().push_back(&triangle);
    }

    // Nodes that no triangle touches stay undivided and keep their class, so only the
    // neighbourhood of the surface costs cells.
    bool TraceSurface(const JtOctreeNode& node, double margin) {
        const Candidates touching = KeepTouching(node, margin);
        if (touching.empty())
            return true;
        if (IsSmallest(node))
            return Mark(node, JT_OCTREE_SURFACE);
        return ForChildren(node, [&](const JtOctreeNode& child) { return TraceSurface(child, margin); });
    }

    bool Dilate(const JtOctreeNode& node, double distance) {
        if (!node.HasChildren() && node.GetType() != JT_OCTREE_OUTSIDE)
            return true;
        // The sphere around the cell bounds the distances of all its points. With half size 1 the
        // radius is 1.73; for a distance of 3, a nearest triangle at 5 leaves the cell alone, one
        // at 1 fills it and one at 2 divides it. A smallest cell in doubt is filled, so the result
        // errs towards too much.
        const double radius = std::numbers::sqrt3 * node.GetHalfSize();
        const double nearest = KeepNearest(node, radius, distance);
        if (nearest - radius > distance)
            return true;
        if (nearest + radius <= distance || IsSmallest(node))
            return Mark(node, JT_OCTREE_FULL);
        return ForChildren(node, [&](const JtOctreeNode& child) { return Dilate(child, distance); });
    }

private:
    bool IsSmallest(const JtOctreeNode& node) const { return node.GetLevel() >= m_tree.m_levelLimit; }

    bool Mark(const JtOctreeNode& node, JT_OCTREE_NODE_TYPE type) {
        m_tree.m_cells[node.m_index].type = type;
        return true;
    }

    /// A leaf is divided first, and its children inherit its class.
    template <class Visit>
    bool ForChildren(const JtOctreeNode& node, Visit visit) {
        std::vector<JtOctreeCell>& cells = m_tree.m_cells;
        if (!node.HasChildren()) {
            // Children are appended, so they always have higher indices than their parent.
            // ReduceNodesForInterferenceTest depends on this order.
            const auto firstChild = static_cast<std::uint32_t>(cells.size());
            if (firstChild + JtOctreeNode::kChildNum > kMaxCellNum)
                return false;
            cells.resize(firstChild + JtOctreeNode::kChildNum, {0, node.GetType()});
            // The cell is looked up again by index, since resizing may have moved the array.
            cells[node.m_index] = {firstChild, JT_OCTREE_DIVIDED};
        }
        for (int octant = 0; octant < JtOctreeNode::kChildNum; ++octant) {
            if (!visit(node.GetChild(octant)))
                return false;
        }
        return true;
    }

    // Filters the parent's list into the list of this node's level. Siblings can share the
    // parent's list because the walk below it writes only to deeper levels.
    Candidates KeepTouching(const JtOctreeNode& node, double margin) {
        const Vec3 center = Vec3::From(node.GetCenter());
        std::vector<const Triangle*>& kept = m_candidatesByLevel[node.GetLevel()];
        kept.clear();
        for (const Triangle* triangle : m_candidatesByLevel[node.GetLevel() - 1]) {
            if (Touches(*triangle, center, node.GetHalfSize() + margin))
                kept.push_back(triangle);
        }
        return kept;
    }

    /// Keeps the triangles that may be the nearest to some point within `radius` of the node's centre, and at most
    /// `distance` from it. Returns the distance of the nearest from the centre.
    double KeepNearest(const JtOctreeNode& node, double radius, double distance) {
        const Vec3 center = Vec3::From(node.GetCenter());
        const Candidates candidates = m_candidatesByLevel[node.GetLevel() - 1];
        // Stays infinite without candidates, which Dilate takes as out of reach.
        double nearest = std::numeric_limits<double>::infinity();
        m_distances.clear();
        for (const Triangle* triangle : candidates)
            nearest = std::min(nearest, m_distances.emplace_back(Distance(*triangle, center)));

        // A point of the cell has its nearest triangle at most nearest + radius away, and beyond
        // `distance` it does not matter; seen from the centre, another radius is added. With
        // nearest 4, radius 1 and distance 10 the reach is 6; with distance 3 it is 4.
        const double reach = std::min(nearest + radius, distance) + radius;
        std::vector<const Triangle*>& kept = m_candidatesByLevel[node.GetLevel()];
        kept.clear();
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            if (m_distances[i] <= reach)
                kept.push_back(candidates[i]);
        }
        return nearest;
    }

    JtOctree& m_tree;
    std::vector<Triangle> m_triangles;
    /// For each node on the way from the root to the current one; all triangles at 0.
    std::vector<std::vector<const Triangle*>> m_candidatesByLevel;
    // Scratch space of KeepNearest, which has finished with it before the walk goes deeper.
    std::vector<double> m_distances;
};

// The node must have children. Bit 0, 1 or 2 of `octant` selects the upper half in x, y or z:
// octant 5 of a node at the origin with half size 4 has its centre at (2, -2, 2) and half size 2.
JtOctreeNode JtOctreeNode::GetChild(int octant) const {
    JtOctreeNode child = *this;
    child.m_index = (*m_cells)[m_index].firstChild + octant;
    child.m_level = m_level + 1;
    child.m_halfSize = m_halfSize / 2;
    for (int axis = 0; axis < 3; ++axis)
        child.m_center[axis] += octant >> axis & 1 ? child.m_halfSize : -child.m_halfSize;
    return child;
}

bool JtOctree::BuildOctree(double tolerance) {
    // Cleared first, so that a failed build leaves no old tree behind.
    m_cells.clear();
    float box[2][3];
    if (m_levelLimit < 1 || m_levelLimit > kMaxLevel || tolerance < 0 || m_mesh.GetTriangleNum() == 0 ||
        !m_mesh.GetMinMaxBox(box))
        return false;

    const Vec3 extent = Vec3::From(box[1]) - Vec3::From(box[0]);
    const double side = kRootSidePerExtent * std::max({extent.x, extent.y, extent.z}) + 2 * tolerance;
    // Refuses a mesh shrunk to one point when the tolerance is 0, as well as infinite and NaN
    // sizes.
    if (!std::isnormal(side))
        return false;
    m_center = (Vec3::From(box[0]) + extent / 2).ToArray();
    m_halfSize = side / 2;

    // A caller works out the cell size for itself to decide on dilating; its rounding must not open a gap.
    constexpr double kRoundingAllowance = 1.001;
    // With side 16 and level limit 5 the smallest cells have side 16 / 2^4 = 1, so a tolerance up
    // to 1.001 widens the trace. A larger one only enlarges the root.
    const bool isSmallTolerance = tolerance <= kRoundingAllowance * std::ldexp(side, 1 - m_levelLimit);
    m_cells.emplace_back();
    if (!Refiner(*this).TraceSurface(Root(), m_contactDistance + (isSmallTolerance ? tolerance : 0)))
        m_cells.clear();
    return !m_cells.empty();
}

bool JtOctree::ClassifyNodeType() {
    if (m_cells.empty())
        return false;
    FloodFromOutside(m_cells);
    return true;
}

bool JtOctree::DilateFullNodes(double distance) {
    // A distance of 0 or less changes nothing and still succeeds if there is a tree. Outgrowing
    // the limit discards the tree.
    if (!m_cells.empty() && distance > 0 && !Refiner(*this).Dilate(Root(), distance))
        m_cells.clear();
    return !m_cells.empty();
}

void JtOctree::ReduceNodesForInterferenceTest() {
    // Backwards, children are merged before their parent is looked at.
    for (auto cell = m_cells.rbegin(); cell != m_cells.rend(); ++cell) {
        // Merged children remain in the array, so the indices of other cells stay valid.
        if (cell->type == JT_OCTREE_DIVIDED)
            cell->type = MergedType({&m_cells[cell->firstChild], JtOctreeNode::kChildNum}).value_or(cell->type);
    }
}

std::optional<JtOctreeNode> JtOctree::GetNodeFromCoord(const JtRealDef<double>& point, int level) const {
    if (m_cells.empty())
        return std::nullopt;
    JtOctreeNode node = Root();
    while (node.GetLevel() < level && node.HasChildren()) {
        int octant = 0;
        // A point on a dividing plane belongs to the upper half. A point outside the root is not
        // refused but leads to a node at the root's border.
        for (int axis = 0; axis < 3; ++axis)
            octant |= (point[axis] >= node.GetCenter()[axis] ? 1 : 0) << axis;
        node = node.GetChild(octant);
    }
    return node;
}

JtOctreeNode JtOctree::Root() const {
    JtOctreeNode root;
    // Nodes refer to the tree's own array, so they must not be used after the tree is gone.
    root.m_cells = &m_cells;
    root.m_center = m_center;
    root.m_halfSize = m_halfSize;
    return root;
}

} // namespace jtns
