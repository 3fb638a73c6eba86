/*
 * Turns a list of project revisions into a graph of coloured lanes and paints it one table row at
 * a time. CreateRevisionTree rebuilds the nodes and then runs three steps in a fixed order: lanes
 * are assigned, the lanes crossing each row are collected, and lanes get display columns.
 * DrawTreeToSubItem only reads that result, so a tree must exist before rows are painted. The
 * steps count on the nodes being visited in ascending revision number.
 */
#include "ovbase/datafolder/OvuProjectRevision.h"
#include "ovbase/dialogs/OvuProjectRevisionDialogUtil.h"

#include <QPainter>

#include <array>

namespace ovbase {

using Drawer = OvuProjectRevisionDialogUtil::RevisionTreeDrawer;

Drawer::~RevisionTreeDrawer() = default;

void Drawer::DeleteRevisionTree() {
    m_nodes.clear();
    m_laneColumns.clear();
}

void Drawer::CreateRevisionTree(const std::vector<OvuProjectRevision>& revisions,
                                const std::vector<std::size_t>& positions) {
    // AssignLanes clears laneEnds and adds to branchLanes without resetting either, so it needs
    // fresh nodes.
    DeleteRevisionTree();
    for (const std::size_t position : positions) {
        if (position >= revisions.size())
            continue;
        const OvuProjectRevision& revision = revisions[position];
        if (revision.GetRevisionNumber() <= 0)
            continue;
        m_nodes[revision.GetRevisionNumber()].parentRevision = revision.GetParentRevisionNumber();
    }
    const int laneCount = AssignLanes();
    CollectActiveLanes();
    PlaceLaneColumns(laneCount);
}

// Parents come before their children, since a new revision is numbered above all others. A child whose parent has a
// higher number (damaged history) takes over the parent's lane before the parent has one, so it stays on lane -1.
int Drawer::AssignLanes() {
    int laneCount = 0;
    for (auto& [number, node] : m_nodes) {
        const auto parent = m_nodes.find(node.parentRevision);
        // A revision whose parent was not selected, or that names itself as parent, starts a lane
        // of its own.
        if (parent == m_nodes.end() || parent->first == number) {
            node.root = true;
            node.lane = laneCount++;
        } else if (parent->second.laneEnds) {
            // The lowest-numbered child continues the parent's lane; later ones open new lanes.
            // With 2 and 3 both children of 1, and 4 a child of 2, revisions 1, 2 and 4 share lane
            // 0 and 3 gets lane 1.
            parent->second.laneEnds = false;
            node.lane = parent->second.lane;
        } else {
            parent->second.branchLanes.insert(laneCount);
            node.lane = laneCount++;
        }
    }
    return laneCount;
}

void Drawer::CollectActiveLanes() {
    std::set<int> active;
    for (auto& [number, node] : m_nodes) {
        if (node.root)
            active.insert(node.lane);
        // Copied before this node's branches join, because a branch first crosses the row of the
        // next higher revision. In the example above the rows 1 to 4 hold {0}, {0,1}, {0,1} and
        // {0}.
        node.activeLanes = active;
        active.insert(node.branchLanes.begin(), node.branchLanes.end());
        if (node.laneEnds)
            active.erase(node.lane);
    }
}

// Depth first: the lane that branched off last sits right beside its parent lane, and its own branches follow it.
void Drawer::PlaceLaneColumns(int laneCount) {
    m_laneColumns.assign(static_cast<std::size_t>(laneCount), -1);
    std::vector<std::vector<int>> childLanes(static_cast<std::size_t>(laneCount));
    for (const auto& [number, node] : m_nodes)
        if (node.lane >= 0)
            childLanes[static_cast<std::size_t>(node.lane)].insert(
                childLanes[static_cast<std::size_t>(node.lane)].end(), node.branchLanes.begin(),
                node.branchLanes.end());
    int column = 0;
    std::vector<int> stack;
    for (int start = 0; start < laneCount; ++start) {
        // Already placed as a branch of an earlier lane.
        if (m_laneColumns[static_cast<std::size_t>(start)] >= 0)
            continue;
        stack.push_back(start);
        while (!stack.empty()) {
            const int lane = stack.back();
            stack.pop_back();
            if (m_laneColumns[static_cast<std::size_t>(lane)] >= 0)
                continue;
            m_laneColumns[static_cast<std::size_t>(lane)] = column++;
            const std::vector<int>& children = childLanes[static_cast<std::size_t>(lane)];
            // The last child pushed is popped first. If lane 0 has branches 1 and 2, and lane 2
            // has branch 3, the columns run 0, 2, 3, 1.
            stack.insert(stack.end(), children.begin(), children.end());
        }
    }
}

const OvuProjectRevisionDialogUtil::RevisionTreeNode* Drawer::FindNode(int revision) const {
    const auto node = m_nodes.find(revision);
    // The pointer is valid only until the tree is deleted or rebuilt.
    return node == m_nodes.end() ? nullptr : &node->second;
}

QColor Drawer::GetColumnColor(int column) {
    static constexpr std::array<std::array<int, 3>, 8> PALETTE = {
        {{0, 0, 0}, {172, 0, 0}, {0, 172, 0}, {0, 0, 172}, {172, 86, 0}, {172, 0, 172}, {0, 172, 172}, {172, 172, 0}}};
    // Keeps the index in 0 to 7 for negative columns too: 9 gives 1, and -1 gives 7.
    const auto& rgb = PALETTE[static_cast<std::size_t>(((column % 8) + 8) % 8)];
    return {rgb[0], rgb[1], rgb[2]};
}

void Drawer::DrawTreeToSubItem(int revision, const QRect& cell, QPainter* painter, bool ascending) const {
    const RevisionTreeNode* node = FindNode(revision);
    const int laneCount = static_cast<int>(m_laneColumns.size());
    const auto inRange = [laneCount](int lane) { return lane >= 0 && lane < laneCount; };
    if (!painter || !node || !inRange(node->lane))
        return;
    const int height = cell.height();
    const int mid = height / 2;
    const int childEdge = ascending ? height : 0;
    const int parentEdge = ascending ? 0 : height;
    const auto columnOf = [this](int lane) { return m_laneColumns[static_cast<std::size_t>(lane)]; };
    const auto xOf = [&](int lane) { return GetColumnCentrePx(columnOf(lane)); };
    const auto penOf = [&](int lane) {
        return QPen(GetColumnColor(columnOf(lane)), PEN_WIDTH_PX, Qt::SolidLine, Qt::FlatCap);
    };

    painter->save();
    // Set before the translation, since the cell is given in untranslated coordinates.
    painter->setClipRect(cell);
    painter->translate(cell.topLeft());
    painter->setRenderHint(QPainter::Antialiasing, false);
    for (const int lane : node->activeLanes) {
        if (lane == node->lane || !inRange(lane))
            continue;
        painter->setPen(penOf(lane));
        painter->drawLine(xOf(lane), parentEdge, xOf(lane), childEdge);
    }
    const int x = xOf(node->lane);
    for (const int lane : node->branchLanes) {
        if (!inRange(lane))
            continue;
        painter->setPen(penOf(lane));
        // Ends where the branch's vertical line enters the neighbouring row.
        painter->drawLine(x, mid, xOf(lane), childEdge);
    }
    painter->setPen(penOf(node->lane));
    // A root has no line towards the parent edge, and a lane's last revision none towards the
    // child edge.
    painter->drawLine(x, node->root ? mid : parentEdge, x, node->laneEnds ? mid : childEdge);
    painter->setBrush(Qt::white);
    // Drawn last so that its white fill covers the lines meeting at the middle.
    painter->drawEllipse(QRect(x - MARK_RADIUS_PX, mid - MARK_RADIUS_PX, 2 * MARK_RADIUS_PX, 2 * MARK_RADIUS_PX));
    painter->restore();
}

} // namespace ovbase
