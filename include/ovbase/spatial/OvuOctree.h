#pragma once

#include "ovbase/foundation/OvuLog.h"
#include "ovbase/spatial/OvuOctreeUtil.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace ovbase {

/// Octree policy: whether an element is to be shown.
template <class T, class U>
struct OvmVisibleCheck {
    bool operator()(T element) const { return element->IsVisibleElement(); }
};

/// Octree policy: an element's box as minimum and maximum row. False when it has none.
template <class T, class U>
struct OvmGetRoughMMBoxForOctree {
    bool operator()(T element, double box[2][3]) const { return element->GetRoughMMBoxForOctree(box); }
};

/// Stores each element pointer once, in the deepest node that wholly holds its box, and hands the elements back
/// nearest first, without those that are out of view or too small on screen. It does not own them.
///
/// Enumerating updates cached areas, so even a const tree serves one thread at a time.
template <class T, class U = void*, class VisibleCheck = OvmVisibleCheck<T, U>,
          class GetRoughBox = OvmGetRoughMMBoxForOctree<T, U>>
class OvuOctree {
public:
    /// Column and row of a plane's texture tile.
    using TileKey = std::pair<int, int>;
    static constexpr TileKey kWholeElement{-1, -1};

    struct NodeData {
        T element;
        OvbBox box;
        /// The box's faces across x, y and z as fractions of those of its node's cube.
        std::array<double, 3> faceRatios;
        TileKey tileKey;
        /// Valid for the screen matrix of generation `areaGeneration`.
        mutable double area = 0.0;
        mutable std::uint64_t areaGeneration = 0;

        const TileKey& GetTileKey() const { return tileKey; }
    };

    struct Node {
        OvbCoord3 center;
        bool split = false;
        std::array<std::unique_ptr<Node>, 8> children;
        std::vector<NodeData> data;
    };

    class NodeDataEnumerator;

    /// Empties the tree and lays it over `dataBox`, which must hold every box to come. Many elements get a shallower
    /// tree than few.
    void Initialize(const OvbBox& dataBox, std::uint64_t elementCount) {
        Clear();
        const double side =
            std::max({std::abs(dataBox.Width()), std::abs(dataBox.Height()), std::abs(dataBox.Depth())});
        m_dataBox = dataBox;
        m_rootCube = OvbBox(dataBox.GetMin(), dataBox.GetMin() + OvbVector3(side, side, side));
        m_root.center = m_rootCube.GetCenter();
        m_depthLimit = elementCount == 0
                           ? kMaxDepthLimit
                           : std::clamp(static_cast<int>(1'000'000 / elementCount), kMinDepthLimit, kMaxDepthLimit);
    }

    /// Initialises the tree over the union of the elements' boxes and inserts them. Null entries are passed over.
    template <class Elements>
    void Rebuild(const Elements& elements) {
        OvbBox all;
        bool first = true;
        for (T element : elements) {
            OvbBox box;
            if (!element || !GetBoxOf(element, box))
                continue;
            if (std::exchange(first, false))
                all = box;
            else
                all += box;
        }
        Initialize(all, std::size(elements));
        for (T element : elements) {
            if (element)
                Insert(element);
        }
    }

    /// An element without a box is logged and left out.
    void Insert(T element) {
        if (OvbBox box; GetBoxOf(element, box))
            Insert(element, box, kWholeElement);
        else
            LogError("an element without a box is left out of the octree");
    }

    void Insert(T element, const OvbBox& box, const TileKey& tileKey) {
        Node* node = &m_root;
        OvbBox cube = m_rootCube;
        int depth = 0;
        for (; depth < m_depthLimit && node->split; ++depth) {
            int octant = 0;
            OvbBox childCube;
            if (!SelectChildOctant(*node, cube, box, octant, childCube))
                break;
            node = node->children[octant].get();
            cube = childCube;
        }
        node->data.push_back({element, box, FaceRatios(box, cube), tileKey});
        if (!node->split)
            SplitNode(*node, cube, depth);
    }

    /// Drops the elements; the tree's extent and depth limit stay.
    void Clear() {
        m_root.children = {};
        m_root.data.clear();
    }

    const Node& GetRoot() const { return m_root; }
    int GetDepthLimit() const { return m_depthLimit; }

private:
    static constexpr int kMinDepthLimit = 10;
    static constexpr int kMaxDepthLimit = 20;
    static constexpr std::size_t kSplitCount = 2;

    static constexpr int AxisBit(int axis) { return 4 >> axis; }

    static bool GetBoxOf(T element, OvbBox& box) {
        double rows[2][3] = {};
        if (!GetRoughBox{}(element, rows))
            return false;
        box = OvbBox(OvbCoord3(rows[0]), OvbCoord3(rows[1]));
        return true;
    }

    static std::array<double, 3> FaceRatios(const OvbBox& box, const OvbBox& cube) {
        constexpr double kMinFace = 1e-10;
        return {box.Height() * box.Depth() / std::max(cube.Height() * cube.Depth(), kMinFace),
                box.Width() * box.Depth() / std::max(cube.Width() * cube.Depth(), kMinFace),
                box.Width() * box.Height() / std::max(cube.Width() * cube.Height(), kMinFace)};
    }

    static OvbBox ChildCube(const Node& node, const OvbBox& cube, int octant) {
        OvbCoord3 low = cube.GetMin();
        OvbCoord3 high = cube.GetMax();
        for (int axis = 0; axis < 3; ++axis)
            (octant & AxisBit(axis) ? low : high)[axis] = node.center[axis];
        return {low, high};
    }

    /// False when the box touches a centre plane. Otherwise makes the child if it is missing.
    static bool SelectChildOctant(Node& node, const OvbBox& cube, const OvbBox& box, int& octant, OvbBox& childCube) {
        octant = 0;
        for (int axis = 0; axis < 3; ++axis) {
            if (node.center[axis] < box.GetMin()[axis])
                octant += AxisBit(axis);
            else if (!(node.center[axis] > box.GetMax()[axis]))
                return false;
        }
        childCube = ChildCube(node, cube, octant);
        if (!node.children[octant]) {
            node.children[octant] = std::make_unique<Node>();
            node.children[octant]->center = childCube.GetCenter();
        }
        return true;
    }

    /// Moves down what fits into one octant, and goes on into a child that received everything.
    void SplitNode(Node& node, const OvbBox& cube, int depth) {
        if (node.data.size() < kSplitCount)
            return;
        node.split = true;
        if (depth + 1 >= m_depthLimit)
            return;

        const std::vector<NodeData> all = std::exchange(node.data, {});
        int octant = 0;
        OvbBox childCube;
        for (const NodeData& datum : all) {
            if (SelectChildOctant(node, cube, datum.box, octant, childCube))
                node.children[octant]->data.push_back(
                    {datum.element, datum.box, FaceRatios(datum.box, childCube), datum.tileKey});
            else
                node.data.push_back(datum);
        }
        if (node.data.empty() && node.children[octant]->data.size() == all.size())
            SplitNode(*node.children[octant], childCube, depth + 1);
    }

    /// A number that changes whenever the screen matrix does, however quickly the changes follow each other.
    std::uint64_t GenerationOf(const OvbMatrix4& modelToScreen) const {
        if (!modelToScreen.IsEqualMatrix(m_lastMatrix, 1e-10)) {
            m_lastMatrix = modelToScreen;
            ++m_matrixGeneration;
        }
        return m_matrixGeneration;
    }

    Node m_root;
    OvbBox m_dataBox;
    OvbBox m_rootCube;
    int m_depthLimit = kMinDepthLimit;
    mutable OvbMatrix4 m_lastMatrix;
    mutable std::uint64_t m_matrixGeneration = 1;
};

/// One walk, depth first and nearest child first, a node's own elements before its children's. It must not outlive
/// the tree or a change of it.
template <class T, class U, class VisibleCheck, class GetRoughBox>
class OvuOctree<T, U, VisibleCheck, GetRoughBox>::NodeDataEnumerator {
public:
    /// Yields nothing.
    NodeDataEnumerator() = default;

    /// `tree` may be null. With `approximateArea` an element's screen area is estimated from its node's, which saves
    /// projecting its box.
    NodeDataEnumerator(const OvuOctree* tree, const OvbMatrix4& modelToScreen, std::vector<OvbPlane> cullingPlanes,
                       const OvbCoord3& eyePoint, bool approximateArea, U /*userData*/ = {})
        : m_planes(std::move(cullingPlanes)),
          m_modelToScreen(modelToScreen),
          m_eyePoint(eyePoint),
          m_approximateArea(approximateArea) {
        if (!tree)
            return;
        const auto side = Classify(tree->m_dataBox);
        if (side == OvuOctreeUtil::kOutside)
            return;
        m_pending.push_back({&tree->m_root, side == OvuOctreeUtil::kCrossing, tree->m_rootCube});
        if (!approximateArea)
            m_generation = tree->GenerationOf(modelToScreen);
    }

    void EnableVisibleCheck() { m_checkVisible = true; }

    /// Also tests each element's own box against the planes, and not only the cubes of nodes.
    void EnableCullingCheckForData() { m_cullData = true; }

    /// Drops smaller elements, and smaller nodes with all they hold. May be changed during the walk.
    void SetMinArea(double area) { m_minArea = area; }

    /// False when the walk is over.
    bool GetNext(const NodeData*& datum, double& area) {
        do {
            while (!m_remaining.empty()) {
                const NodeData& next = m_remaining.front();
                m_remaining = m_remaining.subspan(1);
                if (IsHiddenOrCulled(next))
                    continue;
                area = ScreenArea(next);
                if (area >= m_minArea) {
                    datum = &next;
                    return true;
                }
            }
        } while (EnterNextNode());
        return false;
    }

private:
    struct PendingNode {
        const Node* node;
        bool crossesPlane;
        OvbBox cube;
    };

    OvuOctreeUtil::InterferenceResult Classify(const OvbBox& box) const {
        return OvuOctreeUtil::CheckInterferenceCullingPlaneAndBox(m_planes, box);
    }

    std::array<double, 3> FaceAreas(const OvbBox& box) const {
        std::array<double, 3> areas{};
        OvuOctreeUtil::CalcAreaOnScreen(box, m_modelToScreen, areas[0], areas[1], areas[2]);
        return areas;
    }

    static double Sum(const std::array<double, 3>& areas) { return areas[0] + areas[1] + areas[2]; }

    bool IsHiddenOrCulled(const NodeData& datum) const {
        if (m_checkVisible && !VisibleCheck{}(datum.element))
            return true;
        return m_cullData && m_nodeCrossesPlane && Classify(datum.box) == OvuOctreeUtil::kOutside;
    }

    double ScreenArea(const NodeData& datum) const {
        if (m_approximateArea) {
            return m_nodeAreas[0] * datum.faceRatios[0] + m_nodeAreas[1] * datum.faceRatios[1] +
                   m_nodeAreas[2] * datum.faceRatios[2];
        }
        if (datum.areaGeneration != m_generation) {
            datum.area = Sum(FaceAreas(datum.box));
            datum.areaGeneration = m_generation;
        }
        return datum.area;
    }

    bool EnterNextNode() {
        while (!m_pending.empty()) {
            const PendingNode next = m_pending.back();
            m_pending.pop_back();
            m_nodeAreas = FaceAreas(next.cube);
            if (m_minArea > 0.0 && Sum(m_nodeAreas) < m_minArea)
                continue;
            m_remaining = next.node->data;
            m_nodeCrossesPlane = next.crossesPlane;
            PushChildren(next);
            return true;
        }
        return false;
    }

    /// Farthest first, so that the nearest is taken next; of equally near ones the lowest octant.
    void PushChildren(const PendingNode& parent) {
        std::array<std::pair<double, int>, 8> order;
        for (int octant = 0; octant < 8; ++octant)
            order[octant] = {(ChildCube(*parent.node, parent.cube, octant).GetCenter() - m_eyePoint).LengthSQ(),
                             octant};
        std::ranges::sort(order, std::ranges::greater{});

        for (const auto& [distance, octant] : order) {
            const Node* child = parent.node->children[octant].get();
            if (!child)
                continue;
            const OvbBox cube = ChildCube(*parent.node, parent.cube, octant);
            const auto side = parent.crossesPlane ? Classify(cube) : OvuOctreeUtil::kInside;
            if (side != OvuOctreeUtil::kOutside)
                m_pending.push_back({child, side == OvuOctreeUtil::kCrossing, cube});
        }
    }

    std::vector<OvbPlane> m_planes;
    OvbMatrix4 m_modelToScreen;
    OvbCoord3 m_eyePoint;
    bool m_approximateArea = false;
    std::uint64_t m_generation = 0;

    bool m_checkVisible = false;
    bool m_cullData = false;
    double m_minArea = -1.0;

    std::vector<PendingNode> m_pending;
    std::span<const NodeData> m_remaining;
    bool m_nodeCrossesPlane = false;
    std::array<double, 3> m_nodeAreas{};
};

} // namespace ovbase
