/*
 * Checks how notes are read from and written to JSON records, and how they are compared, copied
 * and marked as modified. The fixture creates notes inside an OvmFiles and fills them from JSON;
 * the tests then change them and look at the text written back, the share status or the comparison
 * list. kContents is the shared sample: several tests rely on its exact text and on its values
 * differing from the defaults.
 */
#include "StatusRecorder.h"
#include "ovbase/model/OvmBoxShape.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmNote.h"

#include <gmock/gmock.h>

namespace ovbase {
namespace {

using testing::HasSubstr;
using testing::Not;

// Every value differs from that of a new note.
const std::string kContents =
    R"({"UVPosition":[10,5,0.5],"backColor":[5,6,7,8],"category":"leak","fontColor":[1,2,3,4],)"
    R"("hyperlinkAddress":"mailto:a@b.c","leaderColor":[9,10,11,12],"lineWeight":2,"name":"弁 \"1\"","noteFontMode":1,)"
    R"("pickable":false,"position":[1234567.5,-2,3],"referentData":1,"show":false,"showBackground":true,)"
    R"("showReferencePosition":true,"showText":false,"symbolUUID":"pin","text":"a\nb","textHeight":2.5,)"
    R"("textRealHeight":75,"useCommon":false,"vectorU":[1,0,0],"vectorV":[0,1,0]})";

// GoogleTest builds a new fixture for each test, so the notes and ids of one test do not reach
// another.
class NoteRecord : public testing::Test {
protected:
    // The default "{}" sets no property, leaving a note with its initial values. The note stays in
    // `files`, so the reference must not outlive the fixture.
    OvmNote& NewNote(const std::string& contents = "{}") {
        const int index = files.CreateNote(nextId++);
        OvmNote& note = *files.GetNoteArray()[index];
        // EXPECT rather than ASSERT, because ASSERT can only be used in functions returning void.
        EXPECT_TRUE(note.ReadContentOnlyRecord(contents, L"AnNote", 1));
        return note;
    }

    static std::string Contents(const OvmNote& note) {
        std::string contents;
        EXPECT_TRUE(note.OutputContentOnlyRecord(contents));
        return contents;
    }

    OvmFiles files;
    // The first note of a test gets id 12, which is where "AnNote_12" below comes from.
    int nextId = 12;
};

TEST_F(NoteRecord, ComesBackAsItWasRead) {
    // The output is compared as a string, so key order, spacing and number format all matter.
    const std::string record =
        R"({"contents":)" + kContents + R"(,"elementType":"AnNote","requireVersion":1,"schemaVersion":1})";
    OvmNote& note = NewNote();
    ASSERT_EQ(note.UpdateByRecord(record, 3, true, nullptr), OvmSharedElement::Success);
    std::string written;
    EXPECT_TRUE(note.OutputRecord(written));
    EXPECT_EQ(written, record);
    EXPECT_EQ(note.GetUUIDGenerationStringForOldVersionNote(), L"AnNote_12");

    // Started only after the first update, so that it sees just the later status changes. Reading
    // equal contents again must report none.
    StatusRecorder recorder(note);
    note.UpdateByRecord(record, 4, false, nullptr);
    EXPECT_TRUE(recorder.Take().empty());
    note.SetText(L"mine");
    // The edited text must survive this update, and the edit and the update together may report
    // Modified only once.
    note.UpdateByRecord(record, 4, false, nullptr);
    EXPECT_EQ(recorder.Take(), std::vector<int>{OvmSharedElement::Modified});
    EXPECT_EQ(note.GetText(), L"mine");
}

TEST_F(NoteRecord, ParametersAreNamedShownAndCopiedOneByOne) {
    // The position in this list is the parameter id. Some parameters join several properties: id 5
    // holds both vectors and the UV position, id 6 the referent type and its address.
    const std::vector<std::pair<std::wstring, std::wstring>> expected{
        {L"[D]Show", L"False"},
        {L"[D]Pickable", L"False"},
        {L"[D]Name", L"弁 \"1\""},
        {L"[D]Text", L"a\nb"},
        {L"[D]Reference Position", L"(X: 1.23457e+06, Y: -2, Z: 3)"},
        {L"[D]Text Position",
         L"[D] vecU: (X: 1, Y: 0, Z: 0), [D] vecV: (X: 0, Y: 1, Z: 0), [D] pos: (X: 10, Y: 5, Z: 0.5)"},
        {L"[D]Referent", L"[D] type: 1, [D] address: mailto:a@b.c"},
        {L"[D]Category", L"leak"},
        {L"[D]Symbol", L"pin"},
        {L"[D]Use Common", L"False"},
        {L"[D]Show Text", L"False"},
        {L"[D]Text Height", L"2.5"},
        {L"[D]Font Color", L"R: 1, G: 2, B: 3, A: 4"},
        {L"[D]Show Background", L"True"},
        {L"[D]Back Color", L"R: 5, G: 6, B: 7, A: 8"},
        {L"[D]Leader Color", L"R: 9, G: 10, B: 11, A: 12"},
        {L"[D]Line Weight", L"2"},
        {L"[D]Note Font Mode", L"1"},
        {L"[D]Text Real Height", L"75"},
        {L"[D]Show Reference Position", L"True"}};
    OvmNote& sample = NewNote(kContents);
    OvmSharedElement::ComparisonList list;
    std::wstring name;
    std::wstring text;
    for (int id = 0; id < 20; ++id) {
        SCOPED_TRACE(id);
        OvmNote& note = NewNote();
        // Starting from Synchronized shows that the copy itself causes the change to Modified.
        note.SetShareStatusForDeserialize(OvmSharedElement::Synchronized);
        EXPECT_TRUE(note.CopyParameter(sample, id));
        EXPECT_EQ(note.GetShareStatus(), OvmSharedElement::Modified);
        EXPECT_TRUE(note.ConvertCompareParameterIDToStr(id, name) && note.GetParameterValueStr(id, text));
        EXPECT_EQ(std::pair(name, text), expected[id]);
        note.CompareSharedElement(sample, list);
        ASSERT_EQ(list.size(), 20U);
        // Only the copied parameter may now equal the sample: for id 7 just entry 7 is true. This
        // works because no sample value matches a default.
        for (int other = 0; other < 20; ++other)
            EXPECT_EQ(list[other], std::pair(other, other == id));
    }

    // An element of another kind compares as Same with an empty list. The list still held 20
    // entries from the loop, so this also shows that it is cleared.
    const OvmBoxShape box;
    EXPECT_EQ(sample.CompareSharedElement(box, list), OvmSharedElement::Same);
    EXPECT_TRUE(list.empty());
    // Each call must refuse: a source of another kind, then ids just outside the valid 0 to 19.
    EXPECT_FALSE(sample.CopyParameter(box, 0) || sample.CopyParameter(sample, 20) ||
                 sample.GetParameterValueStr(-1, text));
}

TEST_F(NoteRecord, NumbersAreCutAndUnusableValuesSkipped) {
    OvmNote& note = NewNote(kContents);
    note.SetShareStatusForDeserialize(OvmSharedElement::Synchronized);
    // Either the input is unusable, like a three-part colour or a number for a name, or it reduces
    // to what the note already holds. 2.7 is cut to 2, and 261, 6.9, 7, -248 become 5, 6, 7, 8 as
    // whole bytes; the fifth entry is surplus.
    EXPECT_TRUE(note.ReadContentOnlyRecord(
        R"({"lineWeight":2.7,"noteFontMode":1e10,"referentData":7,"fontColor":[255,0,0],"backColor":[261,6.9,7,-248,0],)"
        R"("leaderColor":[0,0,0,1e30],"position":[0,0],"vectorU":[1,0,1e-7,9],"show":1,"name":5,"attachFileUUID":""})",
        L"AnNote", 1));
    note.SetFontColorRGBA(nullptr);
    EXPECT_EQ(Contents(note), kContents);
    // As no value really changed, the note must not count as modified.
    EXPECT_EQ(note.GetShareStatus(), OvmSharedElement::Synchronized);
}

TEST_F(NoteRecord, AttachmentTravelsByItsUuidAndIsListedBeforeTheSymbol) {
    EXPECT_THAT(Contents(NewNote()), testing::AllOf(Not(HasSubstr("hyperlink")), Not(HasSubstr("attachFile"))));

    const OvmNote& note = NewNote(R"({"referentData":2,"attachFileUUID":"file-1","symbolUUID":"pin"})");
    EXPECT_THAT(Contents(note), testing::AllOf(HasSubstr(R"("attachFileUUID":"file-1")"), Not(HasSubstr("hyperlink"))));
    std::wstring text;
    // With referent type 2, parameter 6 shows the file's UUID in place of an address.
    note.GetParameterValueStr(6, text);
    EXPECT_EQ(text, L"[D] type: 2, [D] UUID: file-1");

    std::vector<OvmSharedElement::ReferenceFileData> list;
    note.GetReferenceFileList(list);
    // Uses the same list on purpose: the size of 2 shows that the call appends without clearing,
    // and that a note with no files adds nothing.
    NewNote(R"({"referentData":2})").GetReferenceFileList(list);
    ASSERT_EQ(list.size(), 2U);
    EXPECT_EQ(list[0].GetReferenceFileUUID(), L"file-1");
    EXPECT_EQ(list[0].GetManageFolder(), OvuDataFolder::FolderClassifyType::Attachment);
    EXPECT_EQ(list[1].GetReferenceFileUUID(), L"pin");
    EXPECT_EQ(list[1].GetManageFolder(), OvuDataFolder::FolderClassifyType::Symbol);

    OvmNote& copy = NewNote(R"({"referentData":2,"attachFileUUID":"file-2","symbolUUID":"pin"})");
    OvmSharedElement::ComparisonList comparison;
    EXPECT_EQ(copy.CompareSharedElement(note, comparison), OvmSharedElement::Different);
    // The notes differ only in the attached file, so copying the referent parameter alone must
    // make them equal.
    copy.CopyParameter(note, 6);
    EXPECT_EQ(copy.CompareSharedElement(note, comparison), OvmSharedElement::Same);
}

} // namespace
} // namespace ovbase
