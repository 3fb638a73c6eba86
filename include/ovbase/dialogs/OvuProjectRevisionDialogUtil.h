#pragma once

#include "ovbase/foundation/Export.h"

#include "ovbase/datafolder/OvuProjectRevisionManagerBase.h"

#include <QColor>
#include <QRect>

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

class QPainter;

namespace ovbase {

/// Helpers of the open-project-revision dialog that know nothing of its widgets.
class OVBASE_API OvuProjectRevisionDialogUtil {
public:
    /// One listed revision's place in the revision graph.
    struct RevisionTreeNode {
        int parentRevision = -1;
        std::set<int> activeLanes; ///< lanes that cross this revision's row
        int lane = -1;             ///< -1 when damaged history left it none; such a row shows no graph
        std::set<int> branchLanes; ///< lanes that start here: the second and later children
        bool root = false;         ///< the parent is not listed, so the lane starts here
        bool laneEnds = true;      ///< no listed child continues the lane
    };

    /// Positions in `revisions` of the rows to list. `latest`: the newest revision of each branch, in ascending
    /// number. `relation`: `current`, its ancestors, then its descendants breadth first. Both or neither: all of them.
    /// A history whose parent links lead back to a revision already taken ends there instead of looping.
    static std::vector<std::size_t> FilterRevisions(const std::vector<OvuProjectRevision>& revisions, bool latest,
                                                    bool relation, int current);

    /// What a failed delete leads to: the message to show (empty for none) and whether the list is reloaded.
    struct DeleteOutcome {
        std::wstring message;
        bool reload = false;
    };
    static DeleteOutcome GetDeleteFailureOutcome(const OvuProjectRevisionManagerBase::DeleteResults& results);

    /// Revision numbers in ascending order, joined by ", ".
    static std::wstring JoinRevisionNumbers(std::vector<int> revisions);

    /// `text` with its first "%s" replaced by `argument`; the text is never used as a format.
    static std::wstring Substitute(std::wstring text, const std::wstring& argument);

    /// The revision graph: one lane per line of descent. The lowest-numbered child of a revision continues its lane;
    /// every further child opens a lane of its own. Lanes lie in columns `COLUMN_WIDTH_PX` wide.
    class OVBASE_API RevisionTreeDrawer {
    public:
        static constexpr int COLUMN_WIDTH_PX = 10;
        static constexpr int MARK_RADIUS_PX = 3;
        static constexpr int PEN_WIDTH_PX = 2;

        RevisionTreeDrawer() = default;
        RevisionTreeDrawer(const RevisionTreeDrawer&) = default;
        RevisionTreeDrawer& operator=(const RevisionTreeDrawer&) = default;
        virtual ~RevisionTreeDrawer();

        void DeleteRevisionTree();
        /// Rebuilds the graph from the revisions at `positions` (any order; those past the end and revision numbers
        /// of 0 or less are left out).
        void CreateRevisionTree(const std::vector<OvuProjectRevision>& revisions,
                                const std::vector<std::size_t>& positions);

        /// Draws the slice of the graph that crosses `revision`'s row into `cell`. `ascending` is true when older
        /// revisions lie above newer ones, so that children are below their parents.
        void DrawTreeToSubItem(int revision, const QRect& cell, QPainter* painter, bool ascending) const;

        /// Null when the revision is not in the graph.
        const RevisionTreeNode* FindNode(int revision) const;
        /// Drawing column of each lane, indexed by lane.
        const std::vector<int>& GetLaneColumns() const { return m_laneColumns; }
        /// Colour of the lanes drawn in `column`; eight colours repeat.
        static QColor GetColumnColor(int column);
        /// Centre of `column` from the cell's left edge, in pixels.
        static int GetColumnCentrePx(int column) { return COLUMN_WIDTH_PX * column + COLUMN_WIDTH_PX / 2; }

    private:
        int AssignLanes();
        void CollectActiveLanes();
        void PlaceLaneColumns(int laneCount);

        std::map<int, RevisionTreeNode> m_nodes;
        std::vector<int> m_laneColumns;
    };
};

} // namespace ovbase
