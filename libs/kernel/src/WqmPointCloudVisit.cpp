/*
 * Runs an editor over the points of a cloud, going down the node tree and leaving out what the
 * editor rejects. DoForPoint starts a Walk at the root, whose VisitNode asks the editor about each
 * box and descends, and whose leaves pass their points on in blocks. The first abort or failure
 * ends the whole pass.
 */
#include "wql/WqmPointCloud.h"

#include "OpenCloud.h"
#include "wql/WqmGpPointEditor.h"

#include <algorithm>
#include <utility>

namespace wql {
namespace {

// A leaf of 600 points is visited in blocks of 256, 256 and 88, with one abort check before each.
constexpr std::uint64_t kPointsPerAbortPoll = 256;

} // namespace

/// One pass of an editor over a cloud, which it lends to the editor meanwhile.
class WqmPointCloud::Walk {
public:
    enum class Outcome { Done, Aborted, Failed };

    Walk(const WqmPointCloud& cloud, WqmGpPointEditorBase& editor)
        : m_cloud(cloud), m_editor(editor), m_outerCloud(std::exchange(editor.m_pointCloud, &cloud)) {}
    // Puts back the cloud that the editor had before, so an editor may start another walk from
    // within its own callbacks.
    ~Walk() { m_editor.m_pointCloud = m_outerCloud; }

    Outcome VisitNode(const WqmGpMosptNode& node, bool takeAll) {
        if (node.GetPointNum() == 0)
            return Outcome::Done;
        if (m_editor.CheckAborted())
            return Outcome::Aborted;
        // A negative answer skips the node, 0 tests its children or points one by one, and a
        // positive one accepts everything below without further tests.
        const int answer = takeAll ? 1 : m_editor.CheckNodeBox(node.m_box);
        if (answer < 0)
            return Outcome::Done;
        if (node.IsLeaf())
            return VisitLeaf(node, answer > 0);

        Outcome outcome = Outcome::Done;
        for (int octant = 0; octant < 8 && outcome == Outcome::Done; ++octant)
            outcome = VisitNode(m_cloud.m_open->nodes[node.GetFirstChildIndex() + octant], answer > 0);
        return outcome;
    }

private:
    Outcome VisitLeaf(const WqmGpMosptNode& leaf, bool takeAll) {
        m_cloud.m_open->Activate(leaf, m_cloud.ActiveNodeLimit());
        const std::uint64_t end = leaf.m_start + leaf.GetPointNum();
        for (std::uint64_t first = leaf.m_start; first < end; first += kPointsPerAbortPoll) {
            if (m_editor.CheckAborted())
                return Outcome::Aborted;
            if (!VisitPoints(first, std::min(first + kPointsPerAbortPoll, end), takeAll))
                return Outcome::Failed;
        }
        return Outcome::Done;
    }

    bool VisitPoints(std::uint64_t first, std::uint64_t end, bool takeAll) {
        WqmGpPointEditorBase& editor = m_editor;
        const float* position = m_cloud.m_positions + 3 * first;
        for (std::uint64_t index = first; index < end; ++index, position += 3) {
            // A point is accepted from 0 upwards, whereas any result but 0 from the editor's
            // DoForPoint means failure.
            if ((takeAll || editor.CheckPoint(position) >= 0) && editor.DoForPoint(index, position) != 0)
                return false;
        }
        return true;
    }

    const WqmPointCloud& m_cloud;
    WqmGpPointEditorBase& m_editor;
    const WqmPointCloud* m_outerCloud;
};

bool WqmPointCloud::DoForPoint(WqmGpPointEditorBase* editor) const {
    if (!editor)
        return false;
    // An abort counts as success, and so does a cloud without an open file; only a failure gives
    // false.
    return !m_open || Walk(*this, *editor).VisitNode(m_open->nodes.front(), false) != Walk::Outcome::Failed;
}

} // namespace wql
