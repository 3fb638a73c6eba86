/*
 * Exercises notes, reference points, dimensions and lanes, mainly through an OvmFiles project
 * built on the stack. The project creates and keeps its notes and lanes, while reference points
 * are locals given the project's address. A test then changes one property and reads what depends
 * on it: boxes under the project matrix, links between notes and points, drawing caches, or paths
 * resolved in the data folder. Points are declared after the project, so they are destroyed before
 * it.
 */
#include "BoxRows.h"
#include "ovbase/datafolder/OvuDataFolder.h"
#include "ovbase/model/OvmDimension.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmLane.h"
#include "ovbase/model/OvmNote.h"
#include "ovbase/model/OvmRefPoint.h"
#include "platform/File.h"
#include "support/basic/Sandbox.h"

#include <gtest/gtest.h>

namespace {

using namespace ovbase;
using namespace testing_support;

// The project keeps the note, so the reference ends with RemoveAllNote; adding further notes
// leaves it valid.
OvmNote& AddNote(OvmFiles& project) {
    project.CreateNote(-1);
    return *project.GetNoteArray().back();
}

TEST(Note, BoxSpansAnchorAndLabelInTheProjectsFrame) {
    OvmFiles project;
    OvmNote& note = AddNote(project);
    const auto box = [&] { return BoxRows(note, &OvmNote::GetMMBoxTransformedWithMatrix); };
    // Only the direction of the axes counts: (2, 0, 0) is read back as (1, 0, 0), so the offset 10
    // along U stays 10 and is not doubled.
    note.SetVectorU({2, 0, 0});
    note.SetVectorV({0, 3, 0});
    note.SetUVPosition({10, -5, 1});
    EXPECT_THAT(box(), AreRows({0, -5, 0, 10, 0, 1}));
    EXPECT_EQ(note.GetVectorU(), OvbVector3(1, 0, 0));
    note.SetPosition({0, 0, 7});
    EXPECT_THAT(box(), AreRows({0, -5, 7, 10, 0, 8}));
    // The quarter turn takes (x, y) to (-y, x): the label at (10, -5, 8) lands on (5, 10, 8),
    // while the anchor (0, 0, 7) stays put.
    project.SetMatrix(QuarterTurn());
    EXPECT_THAT(box(), AreRows({0, 0, 7, 5, 10, 8}));
}

TEST(Note, PointIsTakenFromItsFormerNoteAndHidesTheNewOne) {
    OvmFiles project;
    OvmNote& first = AddNote(project);
    OvmNote& second = AddNote(project);
    {
        OvmRefPoint point(&project);
        point.SetShow(false);
        first.SetParentRefPointPtr(&point);
        // Setting the same parent twice must keep the link and not undo it.
        first.SetParentRefPointPtr(&point);
        EXPECT_FALSE(first.IsShowForDraw());
        // A point has one child note, so giving it to the second note also has to clear the first
        // note's parent; otherwise the first would stay hidden with the point.
        second.SetParentRefPointPtr(&point);
        EXPECT_EQ(point.GetChildNote(), &second);
        EXPECT_TRUE(first.IsShowForDraw());
        EXPECT_FALSE(second.IsShowForDraw());
    }
    // The point's destructor has released the note, which no longer takes its visibility from it.
    EXPECT_TRUE(second.IsShowForDraw());
    const OvmSharedElement::TemporarySharedElementHiddenChanger hide(second);
    EXPECT_FALSE(second.IsShowForDraw());
}

TEST(Note, DyingNoteLeavesEveryPointThatHoldsIt) {
    OvmFiles project;
    OvmRefPoint parent(&project);
    OvmRefPoint holder(&project);
    OvmNote& note = AddNote(project);
    note.SetParentRefPointPtr(&parent);
    // This link is one-sided: the note's parent remains the other point. Clearing only the note's
    // parent on removal would leave this holder with a dangling pointer.
    holder.SetChildNote(&note);
    EXPECT_EQ(note.GetParentRefPointPtr(), &parent);
    project.RemoveAllNote();
    EXPECT_EQ(parent.GetChildNote(), nullptr);
    EXPECT_EQ(holder.GetChildNote(), nullptr);
}

TEST(Note, DrawingCachesAreDroppedOnlyByWhatTheyShow) {
    OvmFiles project;
    OvmNote& note = AddNote(project);
    note.SetSymbol(L"a.png");
    note.SetSymbolDirty(false);
    note.SetStringBitmap({.bits = {1, 2, 3, 4}, .width = 32, .height = 1});
    // Setting an equal symbol name or moving the note changes nothing in the cached pictures, so
    // neither cache may be dropped.
    note.SetSymbol(L"a.png");
    note.SetPosition({1, 2, 3});
    EXPECT_FALSE(note.IsSymbolDirty());
    EXPECT_FALSE(note.GetStringBitmap()->IsEmpty());
    note.SetSymbol(L"b.png");
    note.SetText(L"valve");
    EXPECT_TRUE(note.IsSymbolDirty());
    EXPECT_TRUE(note.GetStringBitmap()->IsEmpty());

    // Addresses are compared, so a copy with equal values would fail: the note draws from the
    // project's own setting until common use is switched off.
    EXPECT_EQ(&note.GetNoteDrawSettingForDraw(), &project.GetNoteDrawCommonSetting());
    note.SetUseCommon(false);
    EXPECT_EQ(&note.GetNoteDrawSettingForDraw(), &note.GetNoteDrawSetting());
}

TEST(Note, AttachmentsAndSymbolsAreResolvedThroughTheDataFolder) {
    OvmFiles project;
    OvuDataFolder& folder = project.ModifyDataFolder();
    platform::MakeFolder(Scratch("project"));
    ASSERT_TRUE(folder.ChangeSession(Scratch("project").wstring()));
    folder.AddAttachmentFileW(WriteFile(Scratch("report.txt"), "leaks").wstring());
    const std::wstring attachment = folder.FindAttachmentFileUUIDfromFileNameW(L"report.txt");
    std::wstring symbol;
    ASSERT_TRUE(folder.AddUserSymbolDataMapW(WriteFile(Scratch("pump.png"), "image").wstring(), L"Pump", symbol));

    OvmNote& note = AddNote(project);
    note.OnSetReferentByAttachmentFileUUID(attachment);
    EXPECT_EQ(Contents(note.GetReferentAddress()), "leaks");
    OvmNote& byAddress = AddNote(project);
    // The reverse lookup from address to UUID depends on the referent type: the same address gives
    // the UUID as an attachment and an empty string as a hyperlink.
    byAddress.SetReferentData(OvmNote::REFERENT_ATTACHMENT);
    byAddress.SetReferentAddress(note.GetReferentAddress());
    EXPECT_EQ(byAddress.OnGetAttachmentFileUUID(), attachment);
    byAddress.SetReferentData(OvmNote::REFERENT_HYPERLINK);
    EXPECT_EQ(byAddress.OnGetAttachmentFileUUID(), L"");
    // A UUID the folder can't resolve is still remembered, with an empty address, so the reference
    // isn't lost.
    note.OnSetReferentByAttachmentFileUUID(L"not fetched yet");
    EXPECT_EQ(note.GetReferentAddress(), L"");
    EXPECT_EQ(note.OnGetAttachmentFileUUID(), L"not fetched yet");

    note.SetSymbolUUID(symbol);
    EXPECT_EQ(Contents(platform::SystemPath(note.GetUserSymbolPath()) / note.GetSymbol()), "image");
    EXPECT_EQ(note.GetSymbolUUID(), symbol);
    // An unknown symbol UUID becomes the symbol name itself.
    note.SetSymbolUUID(L"unknown");
    EXPECT_EQ(note.GetSymbol(), L"unknown");
}

TEST(RefPoint, BoxAndScaleFollowRadiusAndType) {
    OvmFiles project;
    project.SetMatrix(QuarterTurn());
    OvmRefPoint point(&project);
    point.SetCoordinates({100, 0, 0});
    // The box reaches at least 10 to each side, so radius 4 gives 90 to 110 around x = 100; radius
    // 25 is used as it is.
    point.SetRadius(4);
    EXPECT_THAT(BoxRows(point, &OvmRefPoint::CalcMMBox), AreRows({90, -10, -10, 110, 10, 10}));
    point.SetRadius(25);
    EXPECT_THAT(BoxRows(point, &OvmRefPoint::CalcMMBoxTransformedWithMatrix), AreRows({-25, 75, -25, 25, 125, 25}));

    EXPECT_EQ(point.GetBaseScale(), 100);
    point.SetType(OvmRefPoint::Type::kLocalSphere);
    EXPECT_EQ(point.GetBaseScale(), 50);
    // A negative radius gives a fixed scale of 400 instead of a negative one.
    point.SetRadius(-1);
    EXPECT_EQ(point.GetBaseScale(), 400);
}

TEST(Dimension, StoredKeysAndDerivedText) {
    EXPECT_EQ(OvmDimension::GetDirectionStringKey(OvmDimension::DIRECTION{6}), L"DirectionCalcWayDistance");
    // Values without a key give an empty string, negative ones included.
    EXPECT_EQ(OvmDimension::GetDirectionStringKey(OvmDimension::DIRECTION{14}), L"");
    EXPECT_EQ(OvmDimension::GetElementNameStringKey(OvmDimension::ELEMENT_TYPE{8}), L"PMI2");
    EXPECT_EQ(OvmDimension::GetElementNameStringKey(OvmDimension::ELEMENT_TYPE{-1}), L"");
    const OvmDimension dimension(nullptr);
    EXPECT_EQ(dimension.GetUUIDGenerationStringForOldVersionDimension(), L"AnDimension_-1");
    EXPECT_NE(dimension.GetUUID(), OvmDimension(nullptr).GetUUID());
}

TEST(Lane, IsNamedAfterItsFileUntilItHasAName) {
    OvmFiles project;
    project.CreateLane();
    OvmLane& lane = *project.GetLaneArray().at(0);
    // The fallback name is the part after the last backslash; a name set explicitly takes
    // precedence.
    lane.SetFilePath(L"C:\\data\\lanes\\lane01.lan");
    EXPECT_EQ(lane.GetName(), L"lane01.lan");
    lane.SetName(L"North");
    EXPECT_EQ(lane.GetName(), L"North");
}

} // namespace
