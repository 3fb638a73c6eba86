/*
 * Tests the share status of an element as a state machine: a table gives, for a starting word and
 * an operation, the words reported on the way, the final word and the revisions, and is run again
 * with the status frozen. The low byte of a word is the state, 0 NotShared, 1 Synchronized, 2
 * Modified, 3 Added, 4 Deleted; the bits above it mark errors, 0x100 being the conflict. Later
 * tests feed records to a box, to see when incoming and local changes conflict and how damaged or
 * newer envelopes are treated.
 */
#include "StatusRecorder.h"
#include "ovbase/model/OvmBoxShape.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace ovbase {
namespace {

using Element = OvmSharedElement;

constexpr int kBase = 5;     // The revision that every element starts from.
constexpr int kConflict = 7; // The revision that it conflicts with, if it has that bit.
constexpr int kNew = 9;

// The name is set before the status, since a change to a Synchronized element would make it
// Modified. Every box gets the conflict revision, but it is reported as -1 while the conflict bit
// is unset.
struct Box : OvmBoxShape {
    explicit Box(int word = NotShared, int revision = kBase) {
        SetName(L"base");
        SetShareStatusForDeserialize(static_cast<ShareStatus>(word));
        SetRevisionNumberForDeserialize(revision);
        SetConflictRevisionNumberForDeserialize(kConflict);
    }
    using OvmBoxShape::OnFinishCommit;
};

std::string Record(const std::wstring& name, bool visible = true) {
    Box box;
    box.SetName(name);
    box.SetShow(visible);
    std::string record;
    EXPECT_TRUE(box.OutputRecord(record));
    return record;
}

using Operation = bool (*)(Box&);
// The lambdas capture nothing and become plain function pointers, so the freeze test can compare a
// row's operation by address.
const Operation kAdd = [](Box& box) { return box.AddAsSharedElement(); };
const Operation kDelete = [](Box& box) { return box.DeleteAsSharedElement(); };
// The comma supplies true for calls whose own result is not looked at.
const Operation kEdit = [](Box& box) { return box.SetName(L"edited"), true; };
const Operation kCommit = [](Box& box) { return box.OnFinishCommit(kNew), true; };
const Operation kStoreDeletes = [](Box& box) { return box.TransitionToPostDeletionState(kNew), true; };
const Operation kStoreDeletedAtBase = [](Box& box) { return box.TransitionToPostDeletionState(kBase), true; };
// A null pointer says that the store has no such element; the flag asks to drop the element
// instead of keeping it. From 0x102, keeping it against nothing ends in Added, since it has to be
// sent anew, and dropping it ends in NotShared.
const Operation kKeepAgainstNothing = [](Box& box) { return box.ResolveConflict(nullptr, false); };
const Operation kDropAgainstNothing = [](Box& box) { return box.ResolveConflict(nullptr, true); };
const Operation kKeepAgainstEqual = [](Box& box) {
    const Box latest;
    return box.ResolveConflict(&latest, false);
};
const Operation kKeepAgainstOther = [](Box& box) {
    Box latest;
    latest.SetPickable(false);
    return box.ResolveConflict(&latest, false);
};
const Operation kDropAgainstRecord = [](Box& box) {
    const Box latest;
    return box.ResolveConflict(&latest, true);
};
// Revision 9 is newer than the box's 5, and the null pointer leaves no store to ask for the base.
// An equal record is then accepted, while a different one conflicts with a local modification.
const Operation kReceiveEqual = [](Box& box) { return box.UpdateByRecord(Record(L"base"), kNew, false, nullptr) == 0; };
const Operation kReceiveOther = [](Box& box) { return box.UpdateByRecord(Record(L"new"), kNew, false, nullptr) == 0; };
const Operation kReceiveBase = [](Box& box) { return box.UpdateByRecord(Record(L"old"), kBase, false, nullptr) == 0; };

struct Transition {
    Operation operation;
    int from;
    bool result;
    std::vector<int> notices; // The last one is the final word.
    int revision = kBase;
    int conflictRevision = -1;
};

// Read {kAdd, 4, true, {2}} as: adding a Deleted element succeeds and makes it Modified. Deleting
// an Added one ends in NotShared with revision -1, without waiting for a commit. Two notices show
// a state in between: an unshared element that receives a different record becomes Added, then
// conflicted, 3 and 0x103. A commit leaves a conflicted element as it is, revision included;
// resolving the conflict moves its revision to 7.
const std::vector<Transition> kTransitions{
    {kAdd, 0, true, {3}},
    {kAdd, 0x200, true, {3}},
    {kAdd, 1, false, {}},
    {kAdd, 2, false, {}},
    {kAdd, 3, false, {}},
    {kAdd, 4, true, {2}},
    {kAdd, 0x104, true, {0x102}, kBase, kConflict},
    {kAdd, 5, false, {}},

    {kDelete, 0, false, {}},
    {kDelete, 1, true, {4}},
    {kDelete, 0x202, true, {0x204}},
    {kDelete, 0x103, true, {0}, -1},
    {kDelete, 4, false, {}},

    {kEdit, 0, true, {}},
    {kEdit, 1, true, {2}},
    {kEdit, 0x201, true, {0x202}},
    {kEdit, 2, true, {}},
    {kEdit, 3, true, {}},
    {kEdit, 4, true, {}},

    {kCommit, 0, true, {1}, kNew},
    {kCommit, 1, true, {}, kNew},
    {kCommit, 2, true, {1}, kNew},
    {kCommit, 3, true, {1}, kNew},
    {kCommit, 4, true, {0}, kNew},
    {kCommit, 0x102, true, {}, kBase, kConflict},

    {kStoreDeletes, 0x200, true, {0}, -1},
    {kStoreDeletes, 1, true, {}},
    {kStoreDeletes, 0x202, true, {2, 0x102}, kBase, kNew},
    {kStoreDeletes, 3, true, {0x103}, kBase, kNew},
    {kStoreDeletes, 4, true, {}},
    {kStoreDeletedAtBase, 3, true, {}},
    {kStoreDeletedAtBase, 2, true, {0x102}, kBase, kBase},

    {kKeepAgainstEqual, 2, false, {}},
    {kKeepAgainstEqual, 0x102, true, {2, 1}, kConflict},
    {kKeepAgainstOther, 0x303, true, {0x203, 0x202}, kConflict},
    {kKeepAgainstNothing, 0x102, true, {2, 3}, kConflict},
    {kDropAgainstRecord, 0x102, true, {2, 4}, kConflict},
    {kDropAgainstNothing, 0x102, true, {2, 0}, kConflict},

    {kReceiveEqual, 0, true, {3, 1}, kNew},
    {kReceiveEqual, 0x201, true, {1}, kNew},
    {kReceiveEqual, 0x102, true, {2, 1}, kNew},
    {kReceiveEqual, 3, true, {1}, kNew},
    {kReceiveEqual, 4, true, {0x104}, kBase, kNew},

    {kReceiveOther, 0, true, {3, 0x103}, kBase, kNew},
    {kReceiveOther, 1, true, {2, 1}, kNew},
    {kReceiveOther, 2, true, {0x102}, kBase, kNew},
    {kReceiveBase, 0x102, true, {2}},
    {kReceiveBase, 4, true, {}},
    {kReceiveBase, 3, true, {0x103}, kBase, kBase},
};

TEST(ShareStatus, EveryOperationInEveryState) {
    for (const Transition& t : kTransitions) {
        SCOPED_TRACE(testing::Message() << "row " << &t - kTransitions.data() << ", from 0x" << std::hex << t.from);
        Box box(t.from);
        // The recorder is attached after the box has its starting word, so the setup adds no
        // notices.
        StatusRecorder recorder(box);
        EXPECT_EQ(t.operation(box), t.result);
        EXPECT_EQ(recorder.Take(), t.notices);
        EXPECT_EQ(box.GetShareStatus(), t.notices.empty() ? t.from : t.notices.back());
        EXPECT_EQ(box.GetRevisionNumber(), t.revision);
        EXPECT_EQ(box.GetConflictRevisionNumber(), t.conflictRevision);
    }
}

TEST(ShareStatus, FreezeKeepsTheWordButNotTheRevisions) {
    for (const Transition& t : kTransitions) {
        SCOPED_TRACE(testing::Message() << "row " << &t - kTransitions.data());
        Box box(t.from);
        StatusRecorder recorder(box);
        // The inner freeze ends at once and must not lift the outer one, so ending a freeze cannot
        // simply switch it off.
        const Element::SetKeepShareStatusForDeserialize outer;
        { const Element::SetKeepShareStatusForDeserialize inner; }
        EXPECT_EQ(t.operation(box), t.result);
        EXPECT_TRUE(recorder.Take().empty());
        EXPECT_EQ(box.GetShareStatus(), t.from);
        // A frozen element cannot become Added, so it takes the record instead of conflicting with it.
        EXPECT_EQ(box.GetRevisionNumber(), t.operation == kReceiveOther && t.from == 0 ? kNew : t.revision);
    }
}

TEST(ShareStatus, WhatTheUserIsShownAndOffered) {
    // An error bit hides the state from the user, and 0x200 goes before 0x100, so 0x302 is shown
    // as 0x200. With the conflict bit, 4 is no longer committable but stays deletable.
    const struct {
        int word, shown;
        bool committable, deletable;
    } cases[] = {{0, 0, false, false},         {1, 1, false, true},          {2, 2, true, false},
                 {3, 3, true, false},          {4, 4, true, true},           {0x104, 0x100, false, true},
                 {0x302, 0x200, false, false}, {0x402, 0xff00, false, false}};
    for (const auto& c : cases) {
        const Box box(c.word);
        EXPECT_EQ(box.GetShareStatusForUI(), c.shown) << c.word;
        EXPECT_EQ(box.IsCommittable(), c.committable) << c.word;
        EXPECT_EQ(box.IsDeletable(), c.deletable) << c.word;
    }
}

/// Holds the record of the base revision; an empty one stands for a deletion, none for a store that does not answer.
struct Store : Element::FetchElementRecordInterface {
    // The element may ask only for its own base revision. With no base set, the record is empty
    // and deleted is true as well, so the caller has to look at the returned false first.
    bool FetchElementRecord(const std::wstring&, int revision, std::string& record, bool& deleted) override {
        EXPECT_EQ(revision, kBase);
        record = base.value_or("");
        deleted = record.empty();
        return base.has_value();
    }
    std::optional<std::string> base;
};

// The box is Modified at revision 5, with its own name and not pickable. If the incoming record
// equals the base, or differs from it only by a value the box has too, the box stays Modified and
// moves on to 9. Any other difference is a conflict, even in a parameter the box left alone, and
// so is a base that is deleted or cannot be fetched. An unreadable base is an error that leaves
// word and revision as they were.
TEST(ConflictCheck, ComparesLocalBaseAndIncomingAndNeverMerges) {
    const std::string base = Record(L"base");
    const struct {
        const char* what;
        std::optional<std::string> base;
        std::string incoming;
        int word, revision, result = Element::Success;
    } cases[] = {
        {"the store changed nothing", base, base, 2, kNew},
        {"the store made one of our changes", base, Record(L"mine"), 2, kNew},
        {"both changed the name", base, Record(L"theirs"), 0x102, kBase},
        {"the store changed another parameter", base, Record(L"base", false), 0x102, kBase},
        {"no answer", std::nullopt, base, 0x102, kBase},
        {"deleted at the base", "", base, 0x102, kBase},
        {"unreadable base", "{", base, 2, kBase, Element::FailedToCheckConflict},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Box box(Element::Synchronized);
        box.SetName(L"mine");
        box.SetPickable(false);
        Store store;
        store.base = c.base;
        EXPECT_EQ(box.UpdateByRecord(c.incoming, kNew, false, &store), c.result);
        EXPECT_EQ(box.GetShareStatus(), c.word);
        EXPECT_EQ(box.GetRevisionNumber(), c.revision);
        // Whatever the outcome, the local values stay; nothing is taken over from the record.
        EXPECT_TRUE(box.GetName() == L"mine" && box.IsShow() && !box.IsPickable());
    }
}

// Without revisions, the incoming record cannot be recognised as the one the local change started
// from. With equal numbers a Deleted element stays 4, as the table shows; here it becomes 0x104,
// and Modified becomes 0x102.
TEST(ConflictCheck, InAStoreWithoutRevisionsEveryLocalChangeConflicts) {
    for (const int word : {Element::Modified, Element::Deleted}) {
        Box box(word, Element::kNoRevision);
        Store store;
        EXPECT_EQ(box.UpdateByRecord(Record(L"old"), Element::kNoRevision, false, &store), Element::Success);
        EXPECT_EQ(box.GetShareStatus(), word | Element::ErrorConflicted);
    }
}

TEST(Record, EnvelopeIsCheckedBeforeTheContentsAreTouched) {
    const auto record = [](const std::string& versions) {
        return R"({"elementType":"BoxShape","contents":{"name":"new"},)" + versions + "}";
    };
    // Up to result 1 the contents are taken, at 1 with 0x201 because the schema is newer.
    // Fractions are cut, so 3.9 passes where 4 is too new, and a requireVersion given as a string
    // is ignored. One that is too high refuses the contents and still sets 0x200. As a
    // schemaVersion, 1e300 is a number but no usable version (4), while 1e999 does not even fit a
    // double (2). A million open brackets must fail as bad JSON, not exhaust the stack.
    const struct {
        std::string text;
        int result, word = 1;
    } cases[] = {
        {record(R"("schemaVersion":3.9,"requireVersion":3.9)"), 0},
        {record(R"("schemaVersion":3)") + " \r\n", 0},
        {record(R"("schemaVersion":3)") + "x", 3},
        {record(R"("schemaVersion":3)") + record(R"("schemaVersion":3)"), 3},
        {record(R"("schemaVersion":1,"requireVersion":"9")"), 0},
        {record(R"("schemaVersion":4)"), 1, 0x201},
        {record(R"("schemaVersion":4,"requireVersion":4)"), 5, 0x201},
        {record(R"("schemaVersion":3,"requireVersion":1e300)"), 5, 0x201},
        {record(R"("schemaVersion":1e300)"), 4},
        {record(R"("schemaVersion":1e999)"), 2},
        {record(R"("schemaVersion":"3")"), 4},
        {R"({"elementType":"BoxShape","schemaVersion":4})", 4, 0x201},
        {R"({"elementType":"BoxShape","schemaVersion":3,"contents":"x"})", 2},
        {R"({"elementType":"boxshape","schemaVersion":3,"contents":{}})", 4},
        {R"({"schemaVersion":3,"contents":{}})", 4},
        {"[]", 3},
        {"", 3},
        {R"({"elementType":)", 3},
        {std::string(1'000'000, '['), 3},
    };
    for (const auto& c : cases) {
        // The text is cut because one of them is a million characters long.
        SCOPED_TRACE(c.text.substr(0, 120));
        Box box(Element::Synchronized);
        EXPECT_EQ(box.UpdateByRecord(c.text, kNew, false, nullptr), c.result);
        EXPECT_EQ(box.GetShareStatus(), c.word);
        EXPECT_EQ(box.GetName(), c.result <= 1 ? L"new" : L"base");
        EXPECT_EQ(box.GetRevisionNumber(), c.result <= 1 ? kNew : kBase);
    }
}

// JSON cannot express infinity or NaN, so both outputs must fail. They share one string, and
// finding "before" at the end shows that neither of them wrote to it.
TEST(Record, ValueThatIsNotFiniteFailsAndLeavesTheOutput) {
    Box wide;
    wide.SetBox({{0, 0, 0}, {std::numeric_limits<double>::infinity(), 1, 1}});
    Box colored;
    const float color[4]{std::numeric_limits<float>::quiet_NaN(), 0, 0, 1};
    colored.SetColor(color);
    for (const Box* box : {&wide, &colored}) {
        std::string record = "before";
        EXPECT_FALSE(box->OutputRecord(record));
        EXPECT_FALSE(box->OutputContentOnlyRecord(record));
        EXPECT_EQ(record, "before");
    }
}

} // namespace
} // namespace ovbase
