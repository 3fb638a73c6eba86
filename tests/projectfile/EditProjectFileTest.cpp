/*
 * Exercises the edits that OvuProjectFile makes to a project file on disk, and the reader that
 * takes just its env section. A test writes a document, hands the path to one or more edits, and
 * judges the result by parsing it again, by comparing raw bytes, or both: the parse shows that the
 * target changed, the bytes show what was left alone. An edit's state is the file itself, so edits
 * called in a row build on what the one before wrote. Table tests write a new file for each row,
 * which keeps rows independent. A refused edit returns false and must leave the bytes as they
 * were.
 */
#include "ProjectFileFixture.h"

#include "foundation/Xml.h"

#include "ovbase/model/OvmDimension.h"
#include "ovbase/model/OvmFilesRecords.h"
#include "ovbase/model/OvmNote.h"
#include "ovbase/projectfile/OvuProjectFile.h"
#include "ovbase/spatial/OvuGridPointCloudInfoManager.h"
#include "support/LogCapture.h"
#include "support/PeakMemory.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <functional>
#include <iostream>

namespace ovbase {
namespace {

// A project body without its root element, which WriteProject adds. The values suit what the tests
// need: the revision "12x" must read as 12, note 5 and dimension 2 have the highest ids and are
// the ones deleted, and the last view says "no", so that a grid edit has something to turn into
// "yes".
constexpr std::string_view kSections = R"(
<env><save_date>then</save_date><aboutbox_version>9.1</aboutbox_version><pt_schema_version>7</pt_schema_version>
<dr_schema_version>3</dr_schema_version><project_revision>12x</project_revision><viewer_model>yes</viewer_model></env>
<pocfiles/>
<notes max_id="5"><note id="4"><name>keep</name></note><note id="5"><name>drop</name></note></notes>
<dimensions max_id="2"><dimension id="2"><name>d</name></dimension></dimensions>
<views><view id="0"/><view id="1"><show_background_pointcloud>no</show_background_pointcloud></view></views>
)";

using Edit = std::function<bool(const std::wstring&)>;

// A note whose fields are hard to carry: the id lies above the max_id of 5 in kSections, the name
// holds a letter outside ASCII, and the text has a line break that must come back as one.
OvmFiles::NoteInfo FarNote() {
    OvmFiles::NoteInfo note;
    note.id = 9;
    note.name = L"Schieber Ø 80";
    note.text = L"two\nlines";
    // Nine significant digits: six would turn this into 123457000, 211 off, and a float into
    // 123456792. It takes a double written in full to bring it back, and the same goes for the 0.1
    // below.
    note.position[0] = 123456789.0;
    note.position[1] = 0.1;
    note.uuid = L"{n-9}";
    return note;
}

class EditProjectFileTest : public ProjectFileFixture {};

TEST_F(EditProjectFileTest, TheEnvReaderStopsAtTheEndOfEnv) {
    // The break after "env" is never reached.
    const std::wstring path = WriteProject(std::string(kSections) + "<broken attr=>");
    // kSections puts the env first, so a reader that works through the file piece by piece is done
    // before the unfinished tag at the end. A parse of the whole document would fail here.
    const OvuProjectFile::QvprojxEnvInfo info = OvuProjectFile::ReadEnvInfoFromQvprojx(path);
    EXPECT_TRUE(info.envFound);
    EXPECT_EQ(info.saveDate, L"then");
    EXPECT_EQ(info.aboutBoxVersion, L"9.1");
    EXPECT_EQ(info.pointCloudSchemaVersion, 7u);
    EXPECT_EQ(info.drawingSchemaVersion, 3u);
    // The text is "12x": the leading digits count and the rest is dropped.
    EXPECT_EQ(info.projectRevision, 12);
    EXPECT_TRUE(info.viewerModel);

    // The revision lies as deep as a document may nest, or one deeper: then nothing of the env counts.
    const auto deep = [](int levels) {
        // The revision sits at depth levels + 3: the root, the "a" elements, the env, then itself.
        // With kMaxElementDepth - 3 levels it is exactly at the limit, with one more it is past
        // it. The root and the "a" elements stay open, which does no harm to a reader that stops
        // at the end of the env.
        std::string text = "<orvane_project>";
        while (levels-- > 0)
            text += "<a>";
        return text + "<env><project_revision>5</project_revision></env>";
    };
    // In the rows, -1 and an empty date stand for values that were not read. A date written with
    // an entity comes back whole as "A&B"; an env cut off before its end gives nothing; the viewer
    // root is not accepted; an env below another element is found, and of the two revisions 1 and
    // 2 the later one counts.
    struct Case {
        std::string text;
        bool found;
        int revision;
        std::wstring saveDate;
    } cases[] = {
        {deep(xml::kMaxElementDepth - 3), true, 5, L""},
        {deep(xml::kMaxElementDepth - 2), false, -1, L""},
        {"<orvane_project><env><save_date>A&amp;B</save_date></env></orvane_project>", true, -1, L"A&B"},
        {"<orvane_project><env><save_date>x</save_date><project_revision>", false, -1, L""},
        {"<orvane_viewer_project><env><project_revision>3</project_revision></env></orvane_viewer_project>", false, -1,
         L""},
        {"<orvane_project><a><env><project_revision>1</project_revision><project_revision>2</project_revision></env>"
         "</a></orvane_project>",
         true, 2, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const OvuProjectFile::QvprojxEnvInfo read =
            OvuProjectFile::ReadEnvInfoFromQvprojx(WriteFile("env.qvprojx", c.text));
        // A refused env must leave the other fields at their defaults too, so the three are
        // checked together. In the cut-off row the date "x" was already complete and still must
        // not appear.
        EXPECT_EQ(read.envFound, c.found);
        EXPECT_EQ(read.projectRevision, c.revision);
        EXPECT_EQ(read.saveDate, c.saveDate);
    }
    // Capturing starts after the loop, so the message from the too-deep row above does not count
    // here.
    const testing_support::LogCapture log;
    // With kMaxElementDepth levels, the root and the "a" elements alone exceed the limit by one,
    // so the refusal comes before the env is reached.
    OvuProjectFile::ReadEnvInfoFromQvprojx(WriteFile("env.qvprojx", deep(xml::kMaxElementDepth)));
    EXPECT_TRUE(log.Contains("nested too deeply"));
    // A file that does not exist gives the same answer as one without an env, and no exception.
    EXPECT_FALSE(OvuProjectFile::ReadEnvInfoFromQvprojx(folder + L"/none.qvprojx").envFound);
}

// The reader keeps every name it meets: distinct names before the env, in a file from another user, are bounded as
// they are for the document reader.
TEST_F(EditProjectFileTest, TheEnvReaderTakesNoMoreDifferentNamesThanADocument) {
    // Makes a document with names + 1 different element names: n2 up to n(names - 1), plus the
    // root, the env and the revision. For names = 5 these are n2, n3, n4 and the three fixed ones,
    // six in all.
    const auto named = [](int names) {
        std::string text = "<orvane_project>";
        for (int i = 2; i < names; ++i)
            text += fmt::format("<n{}/>", i);
        return text + "<env><project_revision>4</project_revision></env></orvane_project>";
    };
    // By that count, kMaxDistinctNames - 1 gives exactly kMaxDistinctNames names, the most that is
    // accepted.
    const std::wstring atBound = WriteFile("names.qvprojx", named(xml::kMaxDistinctNames - 1));
    const std::uint64_t bytes = Read(atBound).size();
    const testing_support::Cost cost =
        testing_support::CostOf([&] { EXPECT_EQ(OvuProjectFile::ReadEnvInfoFromQvprojx(atBound).projectRevision, 4); });
    std::cout << "project file read for its env at the name bound, " << bytes << " bytes: " << cost.Describe(bytes)
              << "\n";
    // The ceiling is a fixed 64 MiB, 67108864 bytes, and not a multiple of the file size.
    testing_support::ExpectPeakBelow(cost, std::uint64_t{64} << 20);

    const testing_support::LogCapture log;
    // One name too many, and it is the revision element itself: the root, the filler names and the
    // env use up the bound. The env has been entered by then, yet it must not count as found.
    EXPECT_FALSE(
        OvuProjectFile::ReadEnvInfoFromQvprojx(WriteFile("names.qvprojx", named(xml::kMaxDistinctNames))).envFound);
    EXPECT_TRUE(log.Contains("too many different names"));
}

// The deleting edits take the new max_id first and the id to remove second; the adding ones take
// the new max_id and the list to append.
TEST_F(EditProjectFileTest, EachEditChangesOnlyItsTarget) {
    OvmFiles::DimensionInfo dimension;
    dimension.id = 3;
    dimension.name = L"Höhe";
    // Needs ten digits: six would give 5000000, and a float of this size moves in steps of 0.5, so
    // the .125 would be lost.
    dimension.pickPoint1[2] = 5000000.125;
    // The check gets the reparsed files and also the path, because the env revision and the view
    // flag are looked up in the file itself.
    struct Case {
        const char* name;
        Edit edit;
        std::function<void(const OvmFiles&, const std::wstring& path)> check;
    } cases[] = {
        {"revision",
         [](const std::wstring& p) { return OvuProjectFile::OverwriteFilesWithChangingRevisionNumber(p, 8); },
         [](const OvmFiles& files, const std::wstring& p) {
             EXPECT_EQ(OvuProjectFile::ReadEnvInfoFromQvprojx(p).projectRevision, 8);
             EXPECT_EQ(files.GetNoteArray().size(), 2u);
         }},
        {"new note",
         [](const std::wstring& p) { return OvuProjectFile::OverwriteFilesWithNewNotes(p, 9, {FarNote()}); },
         [](const OvmFiles& files, const std::wstring&) {
             // Appended after notes 4 and 5, hence index 2.
             ASSERT_EQ(files.GetNoteArray().size(), 3u);
             const OvmNote& note = *files.GetNoteArray()[2];
             EXPECT_EQ(note.GetName(), L"Schieber Ø 80");
             EXPECT_EQ(note.GetText(), L"two\nlines");
             // Far from the origin a position keeps its millimetres.
             EXPECT_DOUBLE_EQ(note.GetPosition().x(), 123456789.0);
             EXPECT_DOUBLE_EQ(note.GetPosition().y(), 0.1);
             EXPECT_EQ(note.GetUUID(), L"{n-9}");
             EXPECT_EQ(files.GetMaxNoteId(), 9);
         }},
        {"deleted note",
         [](const std::wstring& p) { return OvuProjectFile::DeleteSpecifiedNoteAndOverwriteFile(p, 5, 5); },
         [](const OvmFiles& files, const std::wstring&) {
             ASSERT_EQ(files.GetNoteArray().size(), 1u);
             EXPECT_EQ(files.GetNoteArray()[0]->GetName(), L"keep");
             EXPECT_EQ(files.GetDimensionArray().size(), 1u);
         }},
        {"new dimension",
         [&dimension](const std::wstring& p) {
             return OvuProjectFile::OverwriteFilesWithNewDimensions(p, 3, {dimension});
         },
         [](const OvmFiles& files, const std::wstring&) {
             ASSERT_EQ(files.GetDimensionArray().size(), 2u);
             EXPECT_EQ(files.GetDimensionArray()[1]->GetName(), L"Höhe");
             EXPECT_DOUBLE_EQ(files.GetDimensionArray()[1]->GetPickPoint1().z(), 5000000.125);
             EXPECT_EQ(files.GetMaxDimensionId(), 3);
         }},
        {"deleted dimension",
         [](const std::wstring& p) { return OvuProjectFile::DeleteSpecifiedDimentionAndOverwriteFile(p, 2, 2); },
         [](const OvmFiles& files, const std::wstring&) {
             EXPECT_TRUE(files.GetDimensionArray().empty());
             EXPECT_EQ(files.GetNoteArray().size(), 2u);
         }},
        {"grid",
         [](const std::wstring& p) {
             return OvuProjectFile::OverwriteFilesWithGridPocInfo(p, {4.0, 1.0}, L"/abs/g");
         },
         [](const OvmFiles& files, const std::wstring& p) {
             ASSERT_EQ(files.GetGridPocInfoManagerArray().size(), 1u);
             const OvuGridPointCloudInfoManager& grid = *files.GetGridPocInfoManagerArray()[0];
             // The widths went in as 4.0 and 1.0 and come back in ascending order. Revision and
             // visibility were not given to the edit, so -1 and true are what a grid has without
             // them.
             EXPECT_EQ(grid.GetGridPocWidth(), (std::vector<double>{1.0, 4.0}));
             EXPECT_EQ(grid.GetGeneratedRevisionNumber(), -1);
             EXPECT_TRUE(grid.IsShow());
             const std::string text = testing_support::Contents(p);
             // The other half of a grid edit: the last view, which said "no", now shows the
             // background.
             EXPECT_NE(text.find("<show_background_pointcloud>yes"), std::string::npos);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = WriteProject(kSections);
        // ASSERT ends the whole test here, since a failed edit leaves nothing to check. Inside a
        // check function it leaves just that lambda, and the loop goes on with the next row.
        ASSERT_TRUE(c.edit(path));
        OvmFiles files;
        ASSERT_TRUE(OvuProjectFile::ReadFiles(path, files, true));
        c.check(files, path);
        EXPECT_NE(Read(path).find("<aboutbox_version>9.1</aboutbox_version>"), std::string::npos);
    }
}

TEST_F(EditProjectFileTest, AnElementsTextIsAllItsTextAndCdataWhateverStandsBetween) {
    // Read: the text of every text and CDATA node, joined.
    const std::wstring path = WriteProject(R"(<env><project_revision>1<!--c-->2</project_revision></env>
<notes max_id="5"><note id="4"><name><!--c--><![CDATA[ke]]>e<!--d-->p</name></note></notes>)");
    OvmFiles files;
    ASSERT_TRUE(OvuProjectFile::ReadFiles(path, files, true));
    ASSERT_EQ(files.GetNoteArray().size(), 1u);
    // The pieces "ke", "e" and "p" are joined, out of the CDATA section and across the comment.
    EXPECT_EQ(files.GetNoteArray()[0]->GetName(), L"keep");
    // The env has a reader of its own, so the rule is checked there too: "1" and "2" around a
    // comment are 12, not 1.
    EXPECT_EQ(OvuProjectFile::ReadEnvInfoFromQvprojx(path).projectRevision, 12);

    // Written: the element's whole text is replaced, and its comments stay.
    const struct {
        std::string_view revision;
        std::string_view written;
    } cases[] = {
        {"1<!--c-->2", "<project_revision>8<!--c--></project_revision>"},
        {"<![CDATA[3]]> <!--c--> 4", "<project_revision><![CDATA[8]]><!--c--></project_revision>"},
        {"<!--c-->", "<project_revision><!--c-->8</project_revision>"},
    };
    for (const auto& [revision, written] : cases) {
        SCOPED_TRACE(revision);
        const std::wstring stamped =
            WriteProject("<env><project_revision>" + std::string(revision) + "</project_revision></env>");
        ASSERT_TRUE(OvuProjectFile::OverwriteFilesWithChangingRevisionNumber(stamped, 8));
        EXPECT_EQ(OvuProjectFile::ReadEnvInfoFromQvprojx(stamped).projectRevision, 8);
        EXPECT_THAT(Read(stamped), testing::HasSubstr(std::string(written)));
    }
    // The view flag follows the same rule: "n" and "o" are together one "no", replaced by a single
    // "yes" with the comment kept after it.
    const std::wstring shown = WriteProject(
        R"(<views><view id="0"><show_background_pointcloud>n<!--c-->o</show_background_pointcloud></view></views>)");
    ASSERT_TRUE(OvuProjectFile::OverwriteFilesWithGridPocInfo(shown, {1.0}, L"g"));
    EXPECT_THAT(Read(shown),
                testing::HasSubstr("<show_background_pointcloud>yes<!--c--></show_background_pointcloud>"));
}

TEST_F(EditProjectFileTest, SavesThatChangeNothingLeaveTheFileAsTheFirstLeftIt) {
    // Each save appends what the host added and deletes what it removed: here a note and a dimension that come and
    // go again, and nothing new. The file is laid out anew by the first save and must not grow after it.
    const std::wstring path = WriteProject(kSections);
    OvmFiles::DimensionInfo dimension;
    dimension.id = 3;
    // Order matters: a delete follows the add that it undoes, and the two empty lists come last as
    // saves with nothing new. The chain stops at the first edit that fails, so one check of the
    // result covers all six.
    const auto save = [&] {
        return OvuProjectFile::OverwriteFilesWithNewNotes(path, 9, {FarNote()}) &&
               OvuProjectFile::DeleteSpecifiedNoteAndOverwriteFile(path, 9, 9) &&
               OvuProjectFile::OverwriteFilesWithNewDimensions(path, 3, {dimension}) &&
               OvuProjectFile::DeleteSpecifiedDimentionAndOverwriteFile(path, 3, 3) &&
               OvuProjectFile::OverwriteFilesWithNewNotes(path, 9, {}) &&
               OvuProjectFile::OverwriteFilesWithNewDimensions(path, 3, {});
    };
    ASSERT_TRUE(save());
    // The comparison starts after the first save because that one does change the content: max_id
    // rises from 5 to 9 for notes and from 2 to 3 for dimensions.
    const std::string first = Read(path);
    for (int again = 2; again <= 5; ++again) {
        ASSERT_TRUE(save());
        // The size per round names the save at which the file grew, for example by blanks left
        // where a note was removed; the full text is compared once at the end.
        EXPECT_EQ(Read(path).size(), first.size()) << "save " << again;
    }
    EXPECT_EQ(Read(path), first);
    OvmFiles files;
    ASSERT_TRUE(OvuProjectFile::ReadFiles(path, files, true));
    EXPECT_EQ(files.GetNoteArray().size(), 2u);
    EXPECT_EQ(files.GetDimensionArray().size(), 1u);
}

TEST_F(EditProjectFileTest, FailedEditsLeaveTheBytes) {
    const Edit edits[] = {
        [](const std::wstring& p) { return OvuProjectFile::OverwriteFilesWithChangingRevisionNumber(p, 8); },
        [](const std::wstring& p) { return OvuProjectFile::OverwriteFilesWithNewNotes(p, 9, {FarNote()}); },
        [](const std::wstring& p) { return OvuProjectFile::DeleteSpecifiedNoteAndOverwriteFile(p, 1, 5); },
        [](const std::wstring& p) { return OvuProjectFile::DeleteSpecifiedDimentionAndOverwriteFile(p, 1, 2); },
        [](const std::wstring& p) { return OvuProjectFile::OverwriteFilesWithNewDimensions(p, 1, {{}}); },
        [](const std::wstring& p) { return OvuProjectFile::OverwriteFilesWithGridPocInfo(p, {1.0}, L"g"); },
    };
    // The element "oops" is opened and not closed, and it stands after the notes. An edit could
    // thus find its target before the file turns out not to parse, so nothing may be written until
    // the whole document has been read.
    const std::string malformed = "<orvane_project><notes max_id=\"5\"><note id=\"5\"/></notes><oops></orvane_project>";
    for (const Edit& edit : edits) {
        const std::wstring path = WriteFile("bad.qvprojx", malformed);
        EXPECT_FALSE(edit(path));
        EXPECT_EQ(Read(path), malformed);
    }

    // A control character cannot go into XML: the note is refused whole.
    const std::wstring path = WriteProject(kSections);
    const std::string before = Read(path);
    OvmFiles::NoteInfo control = FarNote();
    // XML 1.0 cannot express U+0001, not even as a character reference, so escaping is no way out.
    control.text = L"bell\x01";
    EXPECT_FALSE(OvuProjectFile::OverwriteFilesWithNewNotes(path, 9, {control}));
    // Neither the note nor the raised max_id gets into the file.
    EXPECT_EQ(Read(path), before);

    // A folder nobody may write to.
    if (::geteuid() != 0) {
        // Root is not held to permission bits, hence the condition on the user id. Mode 0500 lets
        // the owner enter the folder but not create entries in it, while the project file itself
        // stays writable: that the edit fails shows that it needs to create something beside the
        // project. EXPECT is used until the mode is back at 0700, since an ASSERT would leave with
        // the folder still closed.
        ASSERT_EQ(::chmod(platform::SystemPath(folder).c_str(), 0500), 0);
        EXPECT_FALSE(OvuProjectFile::OverwriteFilesWithChangingRevisionNumber(path, 2));
        ::chmod(platform::SystemPath(folder).c_str(), 0700);
        EXPECT_EQ(Read(path), before);
    }
}

TEST_F(EditProjectFileTest, EditsAddMissingSectionsAndLeaveViewerFiles) {
    const std::wstring path = WriteProject("<env/>");
    // The env is empty and there are no notes, so this edit must create the notes section, and the
    // next one the revision element inside the env.
    ASSERT_TRUE(OvuProjectFile::OverwriteFilesWithNewNotes(path, 9, {FarNote()}));
    ASSERT_TRUE(OvuProjectFile::OverwriteFilesWithChangingRevisionNumber(path, 6));
    // An empty revision element gets the number.
    const std::wstring empty =
        WriteFile("e.qvprojx", "<orvane_project><env><project_revision/></env></orvane_project>");
    ASSERT_TRUE(OvuProjectFile::OverwriteFilesWithChangingRevisionNumber(empty, 6));
    EXPECT_EQ(OvuProjectFile::ReadEnvInfoFromQvprojx(empty).projectRevision, 6);
    OvmFiles files;
    ASSERT_TRUE(OvuProjectFile::ReadFiles(path, files, true));
    EXPECT_EQ(files.GetNoteArray().size(), 1u);
    EXPECT_EQ(OvuProjectFile::ReadEnvInfoFromQvprojx(path).projectRevision, 6);

    const std::wstring viewer = WriteProject("<env/>", "orvane_viewer_project");
    const std::string before = Read(viewer);
    // For a viewer project the edits report success and write nothing, so a caller sees true
    // without a change.
    EXPECT_TRUE(OvuProjectFile::OverwriteFilesWithNewNotes(viewer, 9, {FarNote()}));
    EXPECT_TRUE(OvuProjectFile::OverwriteFilesWithChangingRevisionNumber(viewer, 3));
    EXPECT_EQ(Read(viewer), before);

    // A grid goes into a new "pocfiles" section; only the last view shows the background, an empty flag included.
    const std::wstring bare = WriteProject(R"(<views><view id="0"><show_background_pointcloud/></view>
<view id="1"><show_background_pointcloud/></view><view id="2"><show_background_pointcloud/></view></views>)");
    OvuGridPointCloudInfoManager grid(nullptr);
    grid.SetGridPocFolder(L"tiles");
    grid.SetGridPocWidth({2.5});
    // This call creates the section; the next must find it and append, so the grids come back in
    // call order, "tiles" and then "more".
    ASSERT_TRUE(OvuProjectFile::AddOneGridPocInfoElementToXml(bare, folder, &grid));
    ASSERT_TRUE(OvuProjectFile::OverwriteFilesWithGridPocInfo(bare, {1.0}, L"more"));
    OvmFiles grids;
    ASSERT_TRUE(OvuProjectFile::ReadGridPocInfoFromQvprojx(bare, grids, false));
    ASSERT_EQ(grids.GetGridPocInfoManagerArray().size(), 2u);
    EXPECT_EQ(grids.GetGridPocInfoManagerArray()[0]->GetGridPocFolder(), L"tiles");
    EXPECT_EQ(grids.GetGridPocInfoManagerArray()[1]->GetGridPocFolder(), L"more");
    const std::string text = Read(bare);
    // One "yes" in the file, and behind the start of view 2. Were that view missing, find would
    // give npos, the largest size_t, and the comparison would fail instead of passing by chance.
    const std::size_t flag = text.find("<show_background_pointcloud>yes</show_background_pointcloud>");
    ASSERT_NE(flag, std::string::npos);
    EXPECT_EQ(text.find("<show_background_pointcloud>yes", flag + 1), std::string::npos);
    EXPECT_GT(flag, text.find("<view id=\"2\">"));

    // Deleting what is not there with the same maximum writes nothing.
    const std::wstring same = WriteProject(R"(<notes max_id="5"/>)");
    const std::string unchanged = Read(same);
    // A delete that finds no note 77 counts as done, not as a failure.
    EXPECT_TRUE(OvuProjectFile::DeleteSpecifiedNoteAndOverwriteFile(same, 5, 77));
    EXPECT_EQ(Read(same), unchanged);
}

} // namespace
} // namespace ovbase
