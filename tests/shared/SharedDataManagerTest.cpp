/*
 * Tests how the shared data manager vets a commit, hands it to the registered connector and
 * applies the answer to the elements, using a connector that only records what reaches it. The
 * fixture holds a project site whose boxes can be put into a chosen share state, and
 * ConnectorScope decides from which point on a connector is registered. The manager is one
 * instance shared by all tests, so the checks made before a scope exists rely on no earlier test
 * having left a connector behind. The last test stands apart and checks how the SVN connector
 * converts dates and URLs.
 */
#include "SharedStore.h"
#include "ovbase/shared/OvuDatasourceConnector.h"
#include "ovbase/shared/OvuSvnConnector.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>

namespace ovbase {
namespace {

using Manager = OvuSharedDataManager;
using Code = Manager::CommitResult::Result;
using testing::ElementsAre;

constexpr const wchar_t* kProject = L"5b1f2e3d-4c5b-4a69-8788-9a0b1c2d3e4f";

/// Notes what the manager hands over and answers with a fixed code.
class RecordingConnector : public OvuDatasourceConnector {
public:
    struct Call {
        ShareDataType type;
        std::vector<OvmSharedElement*> elements;
        std::map<std::wstring, int> deletions;
    };
    // One entry for each Commit call, in order. The element pointers are borrowed from the
    // project's OvmFiles.
    std::vector<Call> commits;
    CommitResult answer{Code::Success, 42};

protected:
    bool GetProjectDataTypeCommitLog(const std::wstring&, ShareDataType, int, unsigned int,
                                     std::vector<CommitLog>&) override {
        return false;
    }
    bool GetElementCommitLog(const std::wstring&, ShareDataType, const std::wstring&, int, unsigned int,
                             std::vector<CommitLog>&) override {
        return false;
    }
    DiffResult DiffProjectDataType(const std::wstring&, ShareDataType, int, int,
                                   std::vector<ElementDiffInfo>&) override {
        return Manager::DiffNotAvailable;
    }
    DiffResult DiffElement(const std::wstring&, ShareDataType, const std::wstring&, int, int,
                           ElementDiffInfo&) override {
        // The manager's own refusal returns the same DiffNotAvailable, so only this failure shows
        // that a call got through.
        ADD_FAILURE() << "asked for a diff";
        return Manager::DiffNotAvailable;
    }
    void Update(const std::wstring&, ShareDataType, ElementRecordReaderBase&) override {}
    bool FetchRecord(const std::wstring&, ShareDataType, const std::wstring&, int, std::string&, bool&) override {
        return false;
    }
    CommitResult Commit(const std::wstring&, ShareDataType type, const std::vector<OvmSharedElement*>& elements,
                        const std::map<std::wstring, int>& deletions) override {
        // Recorded whatever the answer is, so a commit that is answered with a conflict still
        // takes up an index.
        commits.push_back({type, elements, deletions});
        return answer;
    }
};

class ManagerCommit : public testing::Test {
protected:
    ManagerCommit() { OrvaneBaseEnv::SetProjectReadOnlyApplication(false); }

    OvmBoxShape& Shape(int word) {
        OvmBoxShape& shape = *site.files().GetBoxShapeArray()[static_cast<std::size_t>(site.files().CreateBoxShape())];
        // The word is stored as given, which lets a test set a combination such as 0x102, that is
        // state 2 with 0x100 on top.
        shape.SetShareStatusForDeserialize(static_cast<OvmSharedElement::ShareStatus>(word));
        return shape;
    }

    Manager& manager = Manager::GetInstance();
    RecordingConnector connector;
    Site site{testing_support::Scratch("site").wstring(), kProject};
};

TEST_F(ManagerCommit, RefusalsComeInOrderBeforeTheConnectorIsAsked) {
    OvmBoxShape& never = Shape(OvmSharedElement::NotShared);
    OvmBoxShape& conflicted = Shape(0x102);
    Shape(0x101);
    // No connector is registered yet, so this code also shows that missing files are noticed
    // before a missing connector.
    EXPECT_EQ(manager.CommitBox(nullptr, {{L"x", 1}}).GetResult(), Code::NotSetCommitData);
    // The site already holds a conflicted box, yet the missing connector is reported first.
    EXPECT_EQ(manager.CommitBox(&site.files(), {{L"x", 1}}).GetResult(), Code::NotSetupConnector);

    const ConnectorScope scope(connector);
    EXPECT_EQ(manager.CommitDeleteElement(&site.files(), Manager::Note, {}).GetResult(), Code::NotSetCommitData);
    OvmFiles anonymous;
    EXPECT_EQ(manager.CommitDeleteElement(&anonymous, Manager::Note, {{L"x", 1}}).GetResult(), Code::NotSetProjectID);
    // The three-argument form names the boxes to send, and naming one that is not shared is an
    // error.
    const Manager::CommitResult listed = manager.CommitBox(&site.files(), {never.GetUUID()}, {});
    EXPECT_EQ(listed.GetResult(), Code::ContainNonCommittableElement);
    EXPECT_EQ(listed.GetErrorElement(), &never);
    // Without a list all boxes are considered: the unshared one, though created first, is now
    // passed over, and the conflicted one stops the commit.
    const Manager::CommitResult all = manager.CommitBox(&site.files(), {});
    EXPECT_EQ(all.GetResult(), Code::ContainNonCommittableElement);
    EXPECT_EQ(all.GetErrorElement(), &conflicted);
    EXPECT_TRUE(connector.commits.empty());
}

TEST_F(ManagerCommit, TheConnectorsAnswerDecidesWhatTheElementsBecome) {
    OvmBoxShape& added = Shape(OvmSharedElement::Added);
    OvmBoxShape& deleted = Shape(OvmSharedElement::Deleted);
    Shape(OvmSharedElement::Synchronized);
    const ConnectorScope scope(connector);

    // A failed answer must leave the states alone, so that the next commit sends the same elements
    // again.
    connector.answer = {Code::Conflicted, &added};
    EXPECT_EQ(manager.CommitBox(&site.files(), {}).GetErrorElement(), &added);
    EXPECT_EQ(added.GetShareStatus(), OvmSharedElement::Added);

    connector.answer = {Code::Success, 42};
    const Manager::CommitResult result = manager.CommitBox(&site.files(), {});
    ASSERT_TRUE(result.IsSuccess());
    EXPECT_EQ(result.GetRevisionNumberAfterCommit(), 42);
    ASSERT_EQ(connector.commits.size(), 2u);
    // Index 1 is the second call, as the conflicted one was recorded too. The synchronized box is
    // left out.
    EXPECT_THAT(connector.commits[1].elements, ElementsAre(&added, &deleted));
    EXPECT_EQ(connector.commits[1].type, Manager::Box);
    EXPECT_EQ(added.GetShareStatus(), OvmSharedElement::Synchronized);
    EXPECT_EQ(added.GetRevisionNumber(), 42);
    // A deleted element does not become synchronized on success but leaves sharing altogether.
    EXPECT_EQ(deleted.GetShareStatus(), OvmSharedElement::NotShared);

    // Deletions alone reach the connector with no element.
    ASSERT_TRUE(manager.CommitDeleteElement(&site.files(), Manager::Note, {{L"gone", 3}}).IsSuccess());
    EXPECT_TRUE(connector.commits[2].elements.empty());
    EXPECT_EQ(connector.commits[2].deletions.at(L"gone"), 3);
    EXPECT_EQ(connector.commits[2].type, Manager::Note);
}

TEST(Manager, MessagesAndWords) {
    // The number is the value of the result code. Without an element the text ends after the first
    // line.
    EXPECT_EQ(Manager::CommitResult(Code::Success, 3).GetErrorMessage(), L"Failed to commit: ErrorCode 0 (Unknown)\n");
    EXPECT_EQ(Manager::CommitResult(Code::Unknown, -1).GetErrorMessage(), L"Failed to commit: ErrorCode 8 (Unknown)\n");
    OvuDataFolder folder;
    OvmFiles files(folder);
    OvmNote& note = *files.GetNoteArray()[static_cast<std::size_t>(files.CreateNote(1))];
    note.SetUUID(L"n-1");
    EXPECT_EQ(Manager::CommitResult(Code::Conflicted, &note).GetErrorMessage(),
              L"Failed to commit: ErrorCode 7 (Conflicted! (Please update))\n"
              L"  ErrorElementInfo: (uuid: n-1, type: AnNote)");
    EXPECT_STREQ(Manager::ConvertShareDataTypeToStr(Manager::Reference), L"reference");
    const testing_support::LogCapture log;
    // A value that names no type gives an empty string rather than null, and a log entry.
    EXPECT_STREQ(Manager::ConvertShareDataTypeToStr(static_cast<Manager::ShareDataType>(2)), L"");
    EXPECT_FALSE(log.Messages().empty());
}

TEST(Manager, WithoutAConnectorOrAnElementNothingIsAsked) {
    Manager& manager = Manager::GetInstance();
    RecordingConnector connector;
    // With a connector registered, the refusals below must come from what the calls are given.
    const ConnectorScope scope(connector);
    OvuDataFolder folder;
    OvmFiles files(folder);
    Manager::ElementDiffInfo diff;
    std::vector<Manager::CommitLog> logs;
    EXPECT_EQ(manager.DiffElement(&files, Manager::Box, L"", 3, 1, diff), Manager::DiffNotAvailable);
    EXPECT_FALSE(manager.GetElementCommitLog(nullptr, Manager::Box, L"x", 3, 1, logs));
    EXPECT_FALSE(manager.FetchReferenceFile(&files, nullptr));
}

// An update is true only when there was a store to ask and it could be read through.
TEST_F(ManagerCommit, AnUpdateIsFalseWithoutAConnectorOrAStoreThatAnswers) {
    EXPECT_FALSE(manager.UpdateBox(&site.files()));
    OvuSvnConnector unreachable(L"svn", L"file:///nowhere/at/all", testing_support::Scratch("wc").wstring());
    const ConnectorScope scope(unreachable);
    EXPECT_FALSE(manager.UpdateBox(&site.files()));
    EXPECT_EQ(site.BoxCount(), 0u);
    // Gives the commit something to send, as it would otherwise end with NotSetCommitData before
    // the store mattered. An unreachable store gives the same code as no connector.
    site.AddBox(L"pump");
    EXPECT_EQ(manager.CommitBox(&site.files(), {}).GetResult(), Code::NotSetupConnector);
}

TEST(SvnText, DatesAndUrls) {
    struct Date {
        const wchar_t* text;
        std::int64_t seconds;
    };
    constexpr std::int64_t kNoon = 1461759185; // 2016-04-27T12:13:05Z, by `date -u -d`.
    // Offsets are taken off to reach UTC: 21:13:05+09:00 less nine hours is 12:13:05Z. Fractions
    // are dropped. 2147483648 is one more than a signed 32-bit integer holds. Text that is no date
    // gives 0, just as the epoch itself does.
    for (const Date& date : {Date{L"2016-04-27T12:13:05.123456Z", kNoon}, Date{L"2016-04-27T21:13:05+09:00", kNoon},
                             Date{L"2016-04-27T21:13:05+0900", kNoon}, Date{L"2016-04-27T11:13:05-0100", kNoon},
                             Date{L"2016-04-27T13:13:05+01:00", kNoon}, Date{L"1970-01-01T00:00:00Z", 0},
                             Date{L"2038-01-19T03:14:08Z", 2147483648}, Date{L"yesterday", 0}})
        EXPECT_EQ(OvuSvnConnector::ConvertSvnDateToTime(date.text), date.seconds) << date.text;

    // Escapes are decoded as UTF-8, so %E5%80%89 becomes one character; doubled slashes in the
    // path shrink to one, and the trailing slash and newline go.
    EXPECT_EQ(OvuSvnConnector::CanonicalizeUrl(L"file:///srv/a%20b/%E5%80%89//x/\n"), L"file:///srv/a b/倉/x");
    // Text already in canonical form comes back unchanged.
    EXPECT_EQ(OvuSvnConnector::CanonicalizeUrl(L"file:///srv/a b/倉/x"), L"file:///srv/a b/倉/x");
    // %zz is not a hexadecimal escape and stays as written, and the slashes after the scheme are
    // kept.
    EXPECT_EQ(OvuSvnConnector::CanonicalizeUrl(L"https://host//r/%zz"), L"https://host/r/%zz");
}

} // namespace
} // namespace ovbase
