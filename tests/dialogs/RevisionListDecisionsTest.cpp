/*
 * Checks the decisions behind the revision list without any widget or project folder. Small
 * histories and delete results go in as plain values; the rows to show, the message, the reload
 * flag and the substituted text are compared with tables of expected results.
 */
#include "ovbase/datafolder/OvuProjectRevision.h"
#include "ovbase/dialogs/OvuProjectRevisionDialogUtil.h"

#include <gtest/gtest.h>

#include <utility>

namespace ovbase {
namespace {

using Util = OvuProjectRevisionDialogUtil;
using Base = OvuProjectRevisionManagerBase;

// Takes (number, parent) pairs, with parent 0 for a root, and keeps their order, since the
// filter's answer refers to positions in this list.
std::vector<OvuProjectRevision> History(const std::vector<std::pair<int, int>>& numbersAndParents) {
    std::vector<OvuProjectRevision> revisions(numbersAndParents.size());
    for (std::size_t i = 0; i < revisions.size(); ++i) {
        revisions[i].SetRevisionNumber(numbersAndParents[i].first);
        revisions[i].SetParentRevisionNumber(numbersAndParents[i].second);
    }
    return revisions;
}

// Revision numbers of the picked rows, in the order picked.
std::vector<int> Picked(const std::vector<OvuProjectRevision>& revisions, bool latest, bool relation, int current) {
    std::vector<int> numbers;
    // The filter returns positions, not revision numbers; at() throws on one outside the list, so
    // a wrong position fails the test.
    for (const std::size_t position : Util::FilterRevisions(revisions, latest, relation, current))
        numbers.push_back(revisions.at(position).GetRevisionNumber());
    return numbers;
}

TEST(RevisionListDecisions, FiltersTheLatestOfEachBranchOrTheRelatedRevisions) {
    // Listed out of order, as a folder listing may give them.
    const auto tree = History({{3, 2}, {1, 0}, {4, 2}, {2, 1}});
    struct Case {
        bool latest, relation;
        int current;
        std::vector<int> expected;
    };
    // Neither flag or both together keep every row in list order. The latest are 3 and 4, which
    // nobody names as parent. A relation starts with the current revision, then its ancestors,
    // then its descendants: from 2 that is 2, 1, 3, 4. An unlisted current revision, 9, gives no
    // rows.
    const Case cases[] = {
        {false, false, 3, {3, 1, 4, 2}},
        {true, true, 3, {3, 1, 4, 2}},
        {true, false, -1, {3, 4}},
        {false, true, 3, {3, 2, 1}},
        {false, true, 2, {2, 1, 3, 4}},
        {false, true, 1, {1, 2, 3, 4}},
        {false, true, 9, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Picked(tree, c.latest, c.relation, c.current), c.expected)
            << c.latest << c.relation << " current " << c.current;
}

TEST(RevisionListDecisions, ARelationWalkThroughACycleEnds) {
    // 2 and 3 name each other as parents; 5 names itself; 7's parent 6 is not listed.
    const auto damaged = History({{2, 3}, {3, 2}, {4, 3}, {5, 5}, {7, 6}});
    // From 4 the walk takes 3 and then 2, whose parent 3 has already been taken, so it stops
    // there.
    EXPECT_EQ(Picked(damaged, false, true, 4), (std::vector<int>{4, 3, 2}));
    EXPECT_EQ(Picked(damaged, false, true, 2), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(Picked(damaged, false, true, 5), (std::vector<int>{5}));
    EXPECT_EQ(Picked(damaged, false, true, 7), (std::vector<int>{7}));
    // 2, 3 and 5 are each named as a parent, 5 by itself, which leaves 4 and 7.
    EXPECT_EQ(Picked(damaged, true, false, -1), (std::vector<int>{4, 7}));
}

TEST(RevisionListDecisions, AFailedDeleteLeadsToItsMessage) {
    const std::wstring failed = L"Some revisions could not be deleted.";
    struct Case {
        Base::DeleteResults results;
        std::wstring message;
        bool reload;
    };
    // An empty result counts as a failure. A project that cannot be locked gives no message and no
    // reload, while a revision not found is silent but still reloads. Open revisions are named
    // first, then the failed ones in ascending order: 9 and 3 become "3, 9".
    const Case cases[] = {
        {{}, failed, true},
        {{{2, Base::DeleteResult_CannotLockProject}}, L"", false},
        {{{2, Base::DeleteResult_CannotLockExclusively}}, failed, false},
        {{{2, Base::DeleteResult_AllRevisions}},
         L"At least one revision must remain; not all revisions can be deleted.",
         false},
        {{{7, Base::DeleteResult_CurrentRevision}, {2, Base::DeleteResult_Succeeded}},
         L"These revisions are open and were not deleted: 7\n",
         true},
        {{{4, Base::DeleteResult_Succeeded},
          {9, Base::DeleteResult_Failed},
          {7, Base::DeleteResult_CurrentRevision},
          {3, Base::DeleteResult_Failed}},
         L"These revisions are open and were not deleted: 7\n" + failed + L" (revision 3, 9)",
         true},
        {{{4, Base::DeleteResult_NotFound}}, L"", true},
    };
    for (const Case& c : cases) {
        const Util::DeleteOutcome outcome = Util::GetDeleteFailureOutcome(c.results);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(outcome.reload, c.reload);
    }
}

TEST(RevisionListDecisions, SubstitutesThePlaceholderAsPlainText) {
    // The inserted text contains %s itself and must not be scanned again.
    EXPECT_EQ(Util::Substitute(L"version %s here", L"%n%s 2.1"), L"version %n%s 2.1 here");
    EXPECT_EQ(Util::Substitute(L"no placeholder", L"x"), L"no placeholder");
}

} // namespace
} // namespace ovbase
