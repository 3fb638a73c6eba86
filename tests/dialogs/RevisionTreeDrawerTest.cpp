#include "TestApplication.h"

#include "ovbase/datafolder/OvuProjectRevision.h"
#include "ovbase/dialogs/OvuProjectRevisionDialogUtil.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <numeric>
#include <utility>

namespace ovbase {
namespace {

using Drawer = OvuProjectRevisionDialogUtil::RevisionTreeDrawer;

// Revisions given as (number, parent), all listed.
Drawer Build(const std::vector<std::pair<int, int>>& history) {
    std::vector<OvuProjectRevision> revisions(history.size());
    for (std::size_t i = 0; i < history.size(); ++i) {
        revisions[i].SetRevisionNumber(history[i].first);
        revisions[i].SetParentRevisionNumber(history[i].second);
    }
    std::vector<std::size_t> positions(history.size() + 1);
    std::iota(positions.begin(), positions.end(), 0); // the last one lies past the end and is left out
    Drawer drawer;
    drawer.CreateRevisionTree(revisions, positions);
    return drawer;
}

const std::vector<std::pair<int, int>> BRANCHING = {{1, 0}, {2, 1}, {3, 2}, {4, 2}, {5, 1}};

TEST(RevisionTreeDrawer, LaysABranchingHistoryOutInLanes) {
    const Drawer drawer = Build(BRANCHING);
    struct Row {
        int revision, lane;
        std::set<int> active, branches;
        bool root, laneEnds;
    };
    const Row rows[] = {
        {1, 0, {0}, {2}, true, false},   {2, 0, {0, 2}, {1}, false, false}, {3, 0, {0, 1, 2}, {}, false, true},
        {4, 1, {1, 2}, {}, false, true}, {5, 2, {2}, {}, false, true},
    };
    for (const Row& row : rows) {
        const auto* node = drawer.FindNode(row.revision);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->lane, row.lane) << row.revision;
        EXPECT_EQ(node->activeLanes, row.active) << row.revision;
        EXPECT_EQ(node->branchLanes, row.branches) << row.revision;
        EXPECT_EQ(node->root, row.root) << row.revision;
        EXPECT_EQ(node->laneEnds, row.laneEnds) << row.revision;
    }
    EXPECT_EQ(drawer.GetLaneColumns(), (std::vector<int>{0, 1, 2}));
}

TEST(RevisionTreeDrawer, DamagedHistoryNeitherLoopsNorDrawsALaneThatIsNone) {
    // 2 names the later 3 as its parent; 4 names itself; 6 and 7 name each other.
    const Drawer drawer = Build({{2, 3}, {3, 0}, {4, 4}, {6, 7}, {7, 6}});
    EXPECT_EQ(drawer.FindNode(2)->lane, -1);
    EXPECT_TRUE(drawer.FindNode(4)->root);
    for (const int lane : drawer.GetLaneColumns())
        EXPECT_GE(lane, 0);
    testing_support::TestApplication();
    const auto draw = [&](int revision, bool withPainter) {
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(Qt::yellow);
        QPainter painter(&image);
        drawer.DrawTreeToSubItem(revision, QRect(0, 0, 40, 20), withPainter ? &painter : nullptr, false);
        painter.end();
        return image;
    };
    const auto untouched = [](const QImage& image) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) != QColor(Qt::yellow))
                    return false;
        return true;
    };
    // A row on no lane, a revision without a row and no surface leave the cell as it was.
    EXPECT_TRUE(untouched(draw(2, true)));
    EXPECT_TRUE(untouched(draw(99, true)));
    EXPECT_TRUE(untouched(draw(3, false)));
    // The root that names itself is drawn as a lone mark: white inside, ringed in its column's colour.
    const auto* self = drawer.FindNode(4);
    const int column = drawer.GetLaneColumns().at(static_cast<std::size_t>(self->lane));
    const QImage lone = draw(4, true);
    const int x = 10 * column + 5;
    EXPECT_EQ(lone.pixelColor(x, 10), QColor(Qt::white));
    EXPECT_EQ(lone.pixelColor(x + 3, 10), Drawer::GetColumnColor(column));
    EXPECT_EQ(lone.pixelColor(x, 1), QColor(Qt::yellow));
    EXPECT_EQ(lone.pixelColor(x, 18), QColor(Qt::yellow));
    for (const int revision : {6, 7})
        draw(revision, true);
}

TEST(RevisionTreeDrawer, DrawsTheRowsOfTheBranchingHistoryNewestFirst) {
    testing_support::TestApplication();
    const Drawer drawer = Build(BRANCHING);
    const auto draw = [&](int revision, bool ascending) {
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        drawer.DrawTreeToSubItem(revision, QRect(0, 0, 40, 20), &painter, ascending);
        painter.end();
        return image;
    };
    const QColor black = Drawer::GetColumnColor(0), red = Drawer::GetColumnColor(1), green = Drawer::GetColumnColor(2);
    const QImage row2 = draw(2, false);
    EXPECT_EQ(row2.pixelColor(25, 1), green);  // lane 2 passes at the top ...
    EXPECT_EQ(row2.pixelColor(25, 18), green); // ... and at the bottom
    EXPECT_EQ(row2.pixelColor(5, 1), black);   // lane 0 goes on towards newer revisions
    EXPECT_EQ(row2.pixelColor(5, 18), black);  // and comes from older ones
    EXPECT_EQ(row2.pixelColor(14, 1), red);    // the branch to lane 1 rises to the top edge at x = 15
    const QImage row1 = draw(1, false);
    EXPECT_EQ(row1.pixelColor(5, 2), black);
    EXPECT_EQ(row1.pixelColor(5, 18), QColor(Qt::white)); // the root's lane starts at its mark
    EXPECT_EQ(row1.pixelColor(15, 5), green);             // the branch to lane 2, halfway to (25, 0)
    const QImage row1Ascending = draw(1, true);
    EXPECT_EQ(row1Ascending.pixelColor(5, 18), black);
    EXPECT_EQ(row1Ascending.pixelColor(5, 1), QColor(Qt::white));
    EXPECT_EQ(Drawer::GetColumnColor(8), black);
}

} // namespace
} // namespace ovbase
