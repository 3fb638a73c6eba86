#include "SharedStore.h"
#include "ovbase/shared/OvuSvnConnector.h"
#include "platform/FileHints.h"
#include "platform/FileLock.h"
#include "shared/StoreFiles.h"
#include "shared/SvnClient.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>

#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

namespace ovbase {
namespace {

using Manager = OvuSharedDataManager;
using Code = Manager::CommitResult::Result;
using testing::HasSubstr;

constexpr const wchar_t* kProject = L"6f0c3c1e-5d7a-4a7e-9d53-2a8e2b1f0c11";

std::string Utf8(const std::wstring& text) {
    return OrvaneBaseEnv::ConvertStringUCS2IntoUTF8(text);
}

std::wstring Wide(const std::string& text) {
    return OrvaneBaseEnv::ConvertStringUTF8IntoUCS2(text);
}

/// Two users of one project and one repository, with blanks and non-ASCII letters in every path.
class SvnStore : public testing::Test {
protected:
    SvnStore() { OrvaneBaseEnv::SetProjectReadOnlyApplication(false); }

    std::string Cat(const std::wstring& uuid, int revision = Manager::kNewestRevision) {
        const std::string at = revision == Manager::kNewestRevision ? "" : "@" + std::to_string(revision);
        return RunTool({"svn", "cat", "--", typeUrl + "/" + Utf8(uuid) + at});
    }

    /// The store holds the shape's record as the shape has it, and the shape knows that.
    void ExpectStored(const OvmBoxShape& box) {
        EXPECT_EQ(box.GetShareStatus(), OvmSharedElement::Synchronized);
        std::string record;
        ASSERT_TRUE(box.OutputRecord(record));
        EXPECT_EQ(Cat(box.GetUUID()), record);
    }

    Manager& manager = Manager::GetInstance();
    Repository repository{"倉庫 1/repo"};
    std::string typeUrl = repository.url + "/" + Utf8(kProject) + "/box";
    const std::wstring working[2] = {testing_support::Scratch("作業 A/wc").wstring(),
                                     testing_support::Scratch("作業 B/wc").wstring()};
    OvuSvnConnector connectors[2] = {{L"svn", repository.Url(), working[0]}, {L"svn", repository.Url(), working[1]}};
    Site sites[2] = {{testing_support::Scratch("site A/橋").wstring(), kProject},
                     {testing_support::Scratch("site B/橋").wstring(), kProject}};

    /// Runs `step` with user `user`'s connector registered.
    template <class Step>
    auto As(int user, Step step) {
        const ConnectorScope scope(connectors[user]);
        return step(sites[user].files());
    }
};

TEST_F(SvnStore, TwoUsersAddEditConflictResolveAndDelete) {
    ASSERT_FALSE(platform::FoundThere(working[0]));
    OvmBoxShape& mine = sites[0].AddBox(L"pump 1");
    const std::wstring uuid = mine.GetUUID();
    const Manager::CommitResult added = As(0, [&](OvmFiles& files) { return manager.CommitBox(&files, {}); });
    ASSERT_TRUE(added.IsSuccess()) << added.GetErrorMessage();
    const int first = added.GetRevisionNumberAfterCommit();
    EXPECT_EQ(first, 3); // After the two folders.
    EXPECT_EQ(mine.GetShareStatus(), OvmSharedElement::Synchronized);
    EXPECT_EQ(mine.GetRevisionNumber(), first);
    std::string record;
    ASSERT_TRUE(mine.OutputRecord(record));
    EXPECT_EQ(Cat(uuid), record);

    // The other user receives it, changes it and sends it back.
    ASSERT_TRUE(As(1, [&](OvmFiles& files) { return manager.UpdateBox(&files); }));
    OvmBoxShape* theirs = sites[1].FindBox(uuid);
    ASSERT_NE(theirs, nullptr);
    EXPECT_EQ(theirs->GetName(), L"pump 1");
    EXPECT_EQ(theirs->GetShareStatus(), OvmSharedElement::Synchronized);
    EXPECT_EQ(theirs->GetRevisionNumber(), first);
    theirs->SetName(L"pump 2");
    const Manager::CommitResult edited = As(1, [&](OvmFiles& files) { return manager.CommitBox(&files, {}); });
    ASSERT_TRUE(edited.IsSuccess()) << edited.GetErrorMessage();
    const int second = edited.GetRevisionNumberAfterCommit();
    EXPECT_EQ(second, first + 1);

    // A change made from the older revision is refused, and the update marks the conflict.
    mine.SetPickable(false);
    const Manager::CommitResult stale = As(0, [&](OvmFiles& files) { return manager.CommitBox(&files, {}); });
    EXPECT_EQ(stale.GetResult(), Code::Conflicted);
    EXPECT_EQ(stale.GetErrorElement(), &mine);
    EXPECT_EQ(Cat(uuid), [&] {
        std::string text;
        theirs->OutputRecord(text);
        return text;
    }());
    mine.SetName(L"pump 3");
    As(0, [&](OvmFiles& files) { return manager.UpdateBox(&files); });
    EXPECT_EQ(mine.GetShareStatus(), OvmSharedElement::Modified | OvmSharedElement::ErrorConflicted);
    EXPECT_EQ(mine.GetConflictRevisionNumber(), second);
    EXPECT_EQ(As(0, [&](OvmFiles& files) { return manager.CommitBox(&files, {}); }).GetResult(),
              Code::ContainNonCommittableElement);

    // Keeping the local change against the peer's record makes it committable from the newer revision.
    std::string latestRecord;
    bool deleted = true;
    ASSERT_TRUE(As(0, [&](OvmFiles& files) {
        return manager.FetchRecord(&files, Manager::Box, uuid, second, latestRecord, deleted);
    }));
    EXPECT_FALSE(deleted);
    OvmBoxShape latest;
    ASSERT_EQ(latest.UpdateByRecord(latestRecord, second, true, nullptr), OvmSharedElement::Success);
    ASSERT_TRUE(mine.ResolveConflict(&latest, false));
    const Manager::CommitResult resolved = As(0, [&](OvmFiles& files) { return manager.CommitBox(&files, {}); });
    ASSERT_TRUE(resolved.IsSuccess()) << resolved.GetErrorMessage();
    const int third = resolved.GetRevisionNumberAfterCommit();
    EXPECT_EQ(third, second + 1);
    ASSERT_TRUE(mine.OutputRecord(record));
    EXPECT_EQ(Cat(uuid), record);
    EXPECT_THAT(record, HasSubstr("pump 3"));

    // Logs, newest first, and the differences between revisions, as the client itself shows them.
    std::vector<Manager::CommitLog> logs;
    ASSERT_TRUE(As(0, [&](OvmFiles& files) {
        return manager.GetElementCommitLog(&files, Manager::Box, uuid, Manager::kNewestRevision, 10, logs);
    }));
    ASSERT_EQ(logs.size(), 3u);
    EXPECT_EQ(logs[0].GetRevisionNumber(), third);
    EXPECT_EQ(logs[2].GetRevisionNumber(), first);
    EXPECT_EQ(logs[0].GetComment(), L"test comment");
    EXPECT_FALSE(logs[0].GetAuthor().empty());
    EXPECT_NEAR(static_cast<double>(logs[0].GetCommitDate()), static_cast<double>(std::time(nullptr)), 600);
    EXPECT_THAT(RunTool({"svn", "log", "-q", "--", typeUrl}), HasSubstr("r" + std::to_string(third)));
    logs.clear();
    ASSERT_TRUE(As(0, [&](OvmFiles& files) {
        return manager.GetProjectDataTypeCommitLog(&files, Manager::Box, second, 1, logs);
    }));
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].GetRevisionNumber(), second);

    Manager::ElementDiffInfo diff;
    ASSERT_EQ(As(0,
                 [&](OvmFiles& files) {
                     return manager.DiffElement(&files, Manager::Box, uuid, Manager::kNewestRevision, first, diff);
                 }),
              Manager::DiffSuccess);
    EXPECT_EQ(diff.GetElementUuid(), uuid);
    EXPECT_EQ(diff.GetNewerRevisionNumber(), third);
    EXPECT_EQ(diff.GetOlderRevisionNumber(), first);
    EXPECT_EQ(diff.GetNewerRevisionRecord(), Cat(uuid, third));
    EXPECT_EQ(diff.GetOlderRevisionRecord(), Cat(uuid, first));
    std::vector<Manager::ElementDiffInfo> diffs;
    EXPECT_EQ(As(0, [&](OvmFiles& files) { return manager.DiffProjectDataType(&files, Manager::Box, 2, 1, diffs); }),
              Manager::DiffNoDifference);
    EXPECT_EQ(As(0, [&](OvmFiles& files) { return manager.DiffProjectDataType(&files, Manager::Box, 1, 2, diffs); }),
              Manager::DiffNotAvailable);

    // A deletion reaches the other user, who had not changed the shape, and removes it there.
    As(1, [&](OvmFiles& files) { return manager.UpdateBox(&files); });
    ASSERT_EQ(theirs->GetRevisionNumber(), third);
    ASSERT_TRUE(theirs->DeleteAsSharedElement());
    const Manager::CommitResult removed = As(1, [&](OvmFiles& files) { return manager.CommitBox(&files, {}); });
    ASSERT_TRUE(removed.IsSuccess()) << removed.GetErrorMessage();
    EXPECT_EQ(Cat(uuid), "");
    As(0, [&](OvmFiles& files) { return manager.UpdateBox(&files); });
    EXPECT_EQ(sites[0].FindBox(uuid), nullptr);

    // The deletion shows in the differences as an empty newer record.
    ASSERT_EQ(As(0,
                 [&](OvmFiles& files) {
                     return manager.DiffElement(&files, Manager::Box, uuid, removed.GetRevisionNumberAfterCommit(),
                                                third, diff);
                 }),
              Manager::DiffSuccess);
    EXPECT_TRUE(diff.IsDeletedNewerRevision());
    EXPECT_FALSE(diff.IsDeletedOlderRevision());
}

// A repository whose automatic properties expand keywords, and a peer's client that gives a record keyword and
// line-end properties, change nothing of what is stored: every record reads back as it was written, on every path.
TEST_F(SvnStore, KeywordPropertiesChangeNoRecord) {
    const std::string root = testing_support::Scratch("root wc").string();
    RunTool({"svn", "checkout", "-q", "--depth", "empty", "--", repository.url, root});
    RunTool({"svn", "propset", "-q", "svn:auto-props", "* = svn:keywords=Id Date;svn:eol-style=CRLF", "--", root});
    RunTool({"svn", "commit", "-q", "-m", "keywords", "--", root});
    const std::wstring name = L"pump $Id$ and $Id: kept $ and $Date$\nsecond line";
    OvmBoxShape& mine = sites[0].AddBox(name);
    const std::wstring uuid = mine.GetUUID();
    const Manager::CommitResult added = As(0, [&](OvmFiles& files) { return manager.CommitBox(&files, {}); });
    ASSERT_TRUE(added.IsSuccess()) << added.GetErrorMessage();
    EXPECT_EQ(mine.GetShareStatus(), OvmSharedElement::Synchronized);
    std::string written;
    ASSERT_TRUE(mine.OutputRecord(written));
    const auto fetched = [&](int user) {
        std::string record;
        bool deleted = true;
        EXPECT_TRUE(As(user, [&](OvmFiles& files) {
            return manager.FetchRecord(&files, Manager::Box, uuid, Manager::kNewestRevision, record, deleted);
        }));
        return record;
    };
    EXPECT_EQ(fetched(1), written);
    ASSERT_TRUE(As(1, [&](OvmFiles& files) { return manager.UpdateBox(&files); }));
    ASSERT_NE(sites[1].FindBox(uuid), nullptr);
    EXPECT_EQ(sites[1].FindBox(uuid)->GetName(), name);

    // A peer's client gives the record the properties, as its own automatic ones would.
    const std::string peer = testing_support::Scratch("peer wc").string();
    RunTool({"svn", "checkout", "-q", "--", typeUrl, peer});
    RunTool({"svn", "propset", "-q", "svn:keywords", "Id Date", "--", peer + "/" + Utf8(uuid)});
    RunTool({"svn", "propset", "-q", "svn:eol-style", "CRLF", "--", peer + "/" + Utf8(uuid)});
    RunTool({"svn", "commit", "-q", "-m", "props", "--", peer});
    const Site fresh(testing_support::Scratch("site C/橋").wstring(), kProject);
    {
        OvuSvnConnector third(L"svn", repository.Url(), testing_support::Scratch("作業 C/wc").wstring());
        const ConnectorScope scope(third);
        ASSERT_TRUE(manager.UpdateBox(&const_cast<Site&>(fresh).files()));
    }
    // The peer's client contracted the keyword it found on its way in ("$Id: kept $"), and expands them in every
    // copy; the record is read as the store holds it.
    ASSERT_NE(fresh.FindBox(uuid), nullptr);
    EXPECT_EQ(fresh.FindBox(uuid)->GetName(), L"pump $Id$ and $Id$ and $Date$\nsecond line");
    std::string stored;
    ASSERT_TRUE(fresh.FindBox(uuid)->OutputRecord(stored));
    EXPECT_EQ(RunTool({"svn", "cat", "--ignore-keywords", "--", typeUrl + "/" + Utf8(uuid)}), stored);
    EXPECT_EQ(fresh.FindBox(uuid)->GetShareStatus(), OvmSharedElement::Synchronized);

    // Changed again where the properties stand, it is sent as written and arrives so.
    ASSERT_TRUE(As(1, [&](OvmFiles& files) { return manager.UpdateBox(&files); }));
    const std::wstring changed = L"valve $Id: made up $ $Date$";
    sites[1].FindBox(uuid)->SetName(changed);
    const Manager::CommitResult edited = As(1, [&](OvmFiles& files) { return manager.CommitBox(&files, {}); });
    ASSERT_TRUE(edited.IsSuccess()) << edited.GetErrorMessage();
    ASSERT_TRUE(sites[1].FindBox(uuid)->OutputRecord(written));
    EXPECT_EQ(Cat(uuid), written);
    EXPECT_EQ(fetched(0), written);
    ASSERT_TRUE(As(0, [&](OvmFiles& files) { return manager.UpdateBox(&files); }));
    EXPECT_EQ(mine.GetName(), changed);
    EXPECT_EQ(mine.GetShareStatus(), OvmSharedElement::Synchronized);
}

// A peer that gives records properties which change how the client writes their files, needs-lock (read-only until
// locked) on one and special (the file is to be made a link) on another, blocks none of the owner's commits: the
// properties are taken off the records the owner sends, with a warning naming each, the other records go with them,
// and every record reads back as it was written.
TEST_F(SvnStore, APeersPropertiesThatChangeHowAFileIsWrittenBlockNoCommit) {
    OvmBoxShape* boxes[] = {&sites[0].AddBox(L"locked"), &sites[0].AddBox(L"linked"), &sites[0].AddBox(L"plain")};
    ASSERT_TRUE(As(0, [&](OvmFiles& files) { return manager.CommitBox(&files, {}); }).IsSuccess());
    const std::string peer = testing_support::Scratch("peer wc").string();
    RunTool({"svn", "checkout", "-q", "--", typeUrl, peer});
    RunTool({"svn", "propset", "-q", "svn:needs-lock", "*", "--", peer + "/" + Utf8(boxes[0]->GetUUID())});
    RunTool({"svn", "commit", "-q", "-m", "props", "--", peer});
    // A client refuses to commit a plain file as special; a peer sets it in the repository itself.
    RunTool({"svnmucc", "-m", "special", "propset", "svn:special", "*", typeUrl + "/" + Utf8(boxes[1]->GetUUID())});

    ASSERT_TRUE(As(0, [&](OvmFiles& files) { return manager.UpdateBox(&files); }));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (OvmBoxShape* box : boxes)
            box->SetName(box->GetName() + L" edited");
        const testing_support::LogCapture log;
        const Manager::CommitResult edited = As(0, [&](OvmFiles& files) { return manager.CommitBox(&files, {}); });
        ASSERT_TRUE(edited.IsSuccess()) << edited.GetErrorMessage();
        EXPECT_EQ(log.Contains("svn:needs-lock that a peer gave the record " + Utf8(boxes[0]->GetUUID())), round == 0);
        EXPECT_EQ(log.Contains("svn:special that a peer gave the record " + Utf8(boxes[1]->GetUUID())), round == 0);
        for (const OvmBoxShape* box : boxes)
            ExpectStored(*box);
    }
    EXPECT_EQ(RunTool({"svn", "proplist", "-R", "--", typeUrl}), "");
    ASSERT_TRUE(As(1, [&](OvmFiles& files) { return manager.UpdateBox(&files); }));
    EXPECT_EQ(sites[1].BoxCount(), 3u);
}

// Hosts that added records where the repository's automatic properties gave them keywords left many such records. A
// host that changes them all at once takes the properties off every one and sends them, in commands that the system
// starts whatever its limit on a command's length (here the least there is, 128 KiB).
TEST_F(SvnStore, ACommitThatTakesKeywordsOffManyRecordsSendsThemAll) {
    // Long names in a deep working folder (as deep as the client's database can lie): the paths of the records
    // take some 160 KiB, past what one command may hold at the stack's limit below.
    const std::string deep = "deep/" + std::string(200, 'w') + "/" + std::string(150, 'w');
    OvuSvnConnector connector(L"svn", repository.Url(), testing_support::Scratch(deep).wstring());
    const ConnectorScope scope(connector);
    constexpr int kShapes = 250;
    std::vector<OvmBoxShape*> shapes;
    for (int i = 0; i < kShapes; ++i) {
        shapes.push_back(&sites[0].AddBox(L"s"));
        shapes.back()->SetUUID(std::wstring(240, L'k') + std::to_wstring(i));
    }
    ASSERT_TRUE(manager.CommitBox(&sites[0].files(), {}).IsSuccess());
    const std::string peer = testing_support::Scratch("peer wc").string();
    RunTool({"svn", "checkout", "-q", "--", typeUrl, peer});
    std::string targets;
    for (const OvmBoxShape* shape : shapes)
        targets += peer + "/" + Utf8(shape->GetUUID()) + "\n";
    const platform::SystemPath list = testing_support::WriteFile(testing_support::Scratch("targets"), targets);
    RunTool({"svn", "propset", "-q", "svn:keywords", "Id", "--targets", list.string()});
    RunTool({"svn", "commit", "-q", "-m", "keywords", "--", peer});

    ASSERT_TRUE(manager.UpdateBox(&sites[0].files()));
    for (OvmBoxShape* shape : shapes)
        shape->SetName(L"$Id$ edited");
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_STACK, &before), 0);
    rlimit small = before;
    small.rlim_cur = std::min<rlim_t>(before.rlim_cur, 512 << 10);
    ASSERT_EQ(setrlimit(RLIMIT_STACK, &small), 0);
    const Manager::CommitResult sent = manager.CommitBox(&sites[0].files(), {});
    ASSERT_EQ(setrlimit(RLIMIT_STACK, &before), 0);
    ASSERT_TRUE(sent.IsSuccess()) << sent.GetErrorMessage();
    EXPECT_EQ(
        std::ranges::count_if(
            shapes, [](const OvmBoxShape* shape) { return shape->GetShareStatus() == OvmSharedElement::Synchronized; }),
        kShapes);
    std::string written;
    ASSERT_TRUE(shapes.back()->OutputRecord(written));
    EXPECT_EQ(Cat(shapes.back()->GetUUID()), written);
    EXPECT_EQ(RunTool({"svn", "propget", "-R", "svn:keywords", "--", typeUrl}), "");
}

TEST_F(SvnStore, AnElementNewInTheNewerRevisionComesWithAnEmptyOlderRecord) {
    sites[0].AddBox(L"first");
    const int first =
        As(0, [&](OvmFiles& files) { return manager.CommitBox(&files, {}); }).GetRevisionNumberAfterCommit();
    const std::wstring uuid = sites[0].AddBox(L"second").GetUUID();
    const int second =
        As(0, [&](OvmFiles& files) { return manager.CommitBox(&files, {}); }).GetRevisionNumberAfterCommit();
    std::vector<Manager::ElementDiffInfo> diffs;
    ASSERT_EQ(
        As(0, [&](OvmFiles& files) { return manager.DiffProjectDataType(&files, Manager::Box, second, first, diffs); }),
        Manager::DiffSuccess);
    ASSERT_EQ(diffs.size(), 1u);
    EXPECT_EQ(diffs[0].GetElementUuid(), uuid);
    EXPECT_TRUE(diffs[0].IsDeletedOlderRevision());
    EXPECT_EQ(diffs[0].GetOlderRevisionNumber(), -1);
    EXPECT_EQ(diffs[0].GetNewerRevisionRecord(), Cat(uuid));
}

// Before anybody shares a shape of the project, the repository has no folder for it: the update finds nothing, and
// that is no failure. A folder that the client cannot reach is one, as below.
TEST_F(SvnStore, AnUpdateBeforeAnythingIsSharedFindsNothingAndSucceeds) {
    const testing_support::LogCapture log;
    EXPECT_TRUE(As(0, [&](OvmFiles& files) { return manager.UpdateBox(&files); }));
    EXPECT_EQ(sites[0].BoxCount(), 0u);
    EXPECT_FALSE(log.Contains("cannot be updated"));
    sites[0].AddBox(L"pump");
    ASSERT_TRUE(As(0, [&](OvmFiles& files) { return manager.CommitBox(&files, {}); }).IsSuccess());
    ASSERT_TRUE(As(1, [&](OvmFiles& files) { return manager.UpdateBox(&files); }));
    EXPECT_EQ(sites[1].BoxCount(), 1u);
}

TEST_F(SvnStore, WorksWithoutTheUsersLocale) {
    const char* saved = std::getenv("LC_ALL");
    const std::string before = saved ? saved : "";
    setenv("LC_ALL", "xx_NOWHERE.UTF-8", 1);
    setenv("LANGUAGE", "xx", 1);
    sites[0].AddBox(L"Ölpumpe");
    const Manager::CommitResult result = As(0, [&](OvmFiles& files) { return manager.CommitBox(&files, {}); });
    As(1, [&](OvmFiles& files) { return manager.UpdateBox(&files); });
    saved ? setenv("LC_ALL", before.c_str(), 1) : unsetenv("LC_ALL");
    unsetenv("LANGUAGE");
    ASSERT_TRUE(result.IsSuccess()) << result.GetErrorMessage();
    ASSERT_EQ(sites[1].BoxCount(), 1u);
}

TEST_F(SvnStore, ARefusedCommitLeavesNothingThatSpoilsTheNextUpdate) {
    // Both users add a shape under the same UUID; the second commit is refused, and its file must not stay behind.
    sites[0].AddBox(L"first");
    ASSERT_TRUE(As(0, [&](OvmFiles& files) { return manager.CommitBox(&files, {}); }).IsSuccess());
    As(1, [&](OvmFiles& files) { return manager.UpdateBox(&files); });
    OvmBoxShape& mine = sites[0].AddBox(L"mine");
    OvmBoxShape& theirs = sites[1].AddBox(L"theirs");
    theirs.SetUUID(mine.GetUUID());
    ASSERT_TRUE(As(0, [&](OvmFiles& files) { return manager.CommitBox(&files, {}); }).IsSuccess());
    // The user's working copy is stale: write the file there by hand, as a commit that stopped would have.
    testing_support::WriteFile(working[1] + L"/" + kProject + L"/box/" + mine.GetUUID(), "stale text");
    As(1, [&](OvmFiles& files) { return manager.UpdateBox(&files); });
    EXPECT_TRUE(theirs.CheckErrorShareStatus(OvmSharedElement::ErrorConflicted));
    std::string record;
    ASSERT_TRUE(mine.OutputRecord(record));
    EXPECT_EQ(testing_support::Contents(working[1] + L"/" + kProject + L"/box/" + mine.GetUUID()), record);
    EXPECT_THAT(RunTool({"svn", "status", "--", Utf8(working[1])}), testing::Not(HasSubstr("C ")));
}

TEST_F(SvnStore, TheRevisionIsTheCommitsOwnEvenWhenAPeerCommitsRightAfter) {
    // A client that lets a peer commit as soon as ours is done.
    const platform::SystemPath client =
        testing_support::WriteFile(testing_support::Scratch("bin/svn peer"),
                                   "#!/bin/sh\nsvn \"$@\"; code=$?\ncase \" $* \" in *\" commit \"*) svn mkdir -q -m "
                                   "peer --non-interactive -- \"" +
                                       repository.url + "/peer$$\" >/dev/null 2>&1;; esac\nexit $code\n");
    ASSERT_EQ(chmod(client.c_str(), 0700), 0);
    OvuSvnConnector connector(client.wstring(), repository.Url(), working[0]);
    const ConnectorScope scope(connector);
    OvmBoxShape& shape = sites[0].AddBox(L"pump");
    const Manager::CommitResult result = manager.CommitBox(&sites[0].files(), {});
    ASSERT_TRUE(result.IsSuccess()) << result.GetErrorMessage();
    EXPECT_EQ(result.GetRevisionNumberAfterCommit(), 3);
    EXPECT_EQ(shape.GetRevisionNumber(), 3);
    EXPECT_EQ(std::stoi(RunTool({"svn", "info", "--show-item", "revision", "--", repository.url})), 4);
}

TEST_F(SvnStore, AClientNamedRelativeToThePresentFolderIsFoundWhereverTheCommandsRun) {
    const platform::SystemPath client =
        testing_support::WriteFile(testing_support::Scratch("bin/svn relative"), "#!/bin/sh\nexec svn \"$@\"\n");
    ASSERT_EQ(chmod(client.c_str(), 0700), 0);
    const std::filesystem::path relative = std::filesystem::relative(client.string());
    ASSERT_TRUE(relative.is_relative() && relative.native().find('/') != std::string::npos);
    OvuSvnConnector connector(platform::SystemPath(relative).wstring(), repository.Url(), working[0]);
    EXPECT_EQ(connector.GetClientPath(), client.wstring());
    const ConnectorScope scope(connector);
    sites[0].AddBox(L"pump");
    const Manager::CommitResult result = manager.CommitBox(&sites[0].files(), {});
    EXPECT_TRUE(result.IsSuccess()) << result.GetErrorMessage();
}

// A client is cut short only when it makes no progress: a checkout of a large store on a slow link must be allowed to
// end. Here each command reads a little every 0.1 s for 0.6 s before it starts, twice the idle limit, and every
// commit and update goes through.
TEST_F(SvnStore, TheClientRunsForAsLongAsItMakesProgress) {
    const platform::SystemPath client = testing_support::WriteFile(
        testing_support::Scratch("bin/svn"),
        "#!/bin/sh\ni=0\nwhile [ $i -lt 6 ]; do read -r x < \"$0\"; sleep 0.1; i=$((i+1)); done\nexec svn \"$@\"\n");
    ASSERT_EQ(chmod(client.c_str(), 0700), 0);
    OvuSvnConnector connector(client.wstring(), repository.Url(), working[0]);
    connector.SetClientIdleLimit(std::chrono::milliseconds(300));
    const ConnectorScope scope(connector);
    sites[0].AddBox(L"pump");
    const Manager::CommitResult result = manager.CommitBox(&sites[0].files(), {});
    EXPECT_TRUE(result.IsSuccess()) << result.GetErrorMessage();
    EXPECT_TRUE(manager.UpdateBox(&sites[0].files()));
}

TEST_F(SvnStore, ARecordThatCannotBeWrittenFailsTheCommitAndLeavesTheElementPending) {
    OvmBoxShape& shape = sites[0].AddBox(L"pump");
    ASSERT_TRUE(As(0, [&](OvmFiles& files) { return manager.CommitBox(&files, {}); }).IsSuccess());
    const std::string before = Cat(shape.GetUUID());
    // The update before the commit would put the permissions right again, so the client takes them away after it.
    const std::string record = Utf8(working[0] + L"/" + kProject + L"/box/" + shape.GetUUID());
    const platform::SystemPath client = testing_support::WriteFile(
        testing_support::Scratch("bin/svn read-only"),
        "#!/bin/sh\nsvn \"$@\"; code=$?\n[ \"$1\" = status ] && chmod 444 '" + record + "'\nexit $code\n");
    ASSERT_EQ(chmod(client.c_str(), 0700), 0);
    OvuSvnConnector connector(client.wstring(), repository.Url(), working[0]);
    const ConnectorScope scope(connector);
    shape.SetName(L"pump 2");
    const Manager::CommitResult result = manager.CommitBox(&sites[0].files(), {});
    EXPECT_EQ(result.GetResult(), Code::FailedToConvertRecord);
    EXPECT_EQ(result.GetErrorElement(), &shape);
    EXPECT_EQ(shape.GetShareStatus(), OvmSharedElement::Modified);
    EXPECT_EQ(Cat(shape.GetUUID()), before);
}

TEST_F(SvnStore, AWorkingCopyThatCannotBeLookedAtIsNeitherTakenForMissingNorCheckedOutOver) {
    OvmBoxShape& shape = sites[0].AddBox(L"pump");
    ASSERT_TRUE(As(0, [&](OvmFiles& files) { return manager.CommitBox(&files, {}); }).IsSuccess());
    const std::wstring copy = working[0] + L"/" + kProject + L"/box";
    const std::string before = Cat(shape.GetUUID());
    shape.SetName(L"pump 2");
    {
        const testing_support::LogCapture log;
        const testing_support::FailingLooks failing(Utf8(copy), EIO);
        const Manager::CommitResult result = As(0, [&](OvmFiles& files) { return manager.CommitBox(&files, {}); });
        EXPECT_EQ(result.GetResult(), Code::Unknown);
        EXPECT_TRUE(log.Contains("nothing is sent: the working copy cannot be looked at: Input/output error"));
        EXPECT_FALSE(log.Contains("missing"));
    }
    EXPECT_EQ(Cat(shape.GetUUID()), before);
    // A copy that the client cannot use is checked out anew only where the system says what is there.
    const std::wstring marker = copy + L"/kept";
    testing_support::WriteFile(marker, "");
    ASSERT_TRUE(platform::RemoveFile(copy + L"/.svn/wc.db"));
    {
        const testing_support::LogCapture log;
        const testing_support::FailingLooks failing(Utf8(copy), EIO);
        EXPECT_FALSE(As(0, [&](OvmFiles& files) { return manager.UpdateBox(&files); }));
        EXPECT_TRUE(log.Contains(Utf8(copy) + " cannot be looked at: Input/output error"))
            << testing::PrintToString(log.Messages());
    }
    EXPECT_TRUE(platform::FoundThere(marker));
    EXPECT_TRUE(As(0, [&](OvmFiles& files) { return manager.UpdateBox(&files); }));
    EXPECT_FALSE(platform::FoundThere(marker));
}

TEST_F(SvnStore, ManyAddedElementsGoInSeveralAddCommands) {
    const platform::SystemPath log = testing_support::Scratch("adds.txt");
    const platform::SystemPath client = testing_support::WriteFile(testing_support::Scratch("bin/svn-count"),
                                                                   "#!/bin/sh\n[ \"$1\" = add ] && echo \"$#\" >> '" +
                                                                       log.string() + "'\nexec svn \"$@\"\n");
    ASSERT_EQ(chmod(client.c_str(), 0700), 0);
    OvuSvnConnector connector(client.wstring(), repository.Url(), working[0]);
    const ConnectorScope scope(connector);
    constexpr int kShapes = 1500;
    for (int i = 0; i < kShapes; ++i)
        sites[0].AddBox(L"s").SetUUID(std::wstring(60, L'a') + std::to_wstring(i));
    const Manager::CommitResult result = manager.CommitBox(&sites[0].files(), {});
    ASSERT_TRUE(result.IsSuccess()) << result.GetErrorMessage();
    std::istringstream counts(testing_support::Contents(log));
    int batches = 0, paths = 0;
    for (int arguments = 0; counts >> arguments; ++batches)
        paths += arguments - 6; // add --force --no-auto-props --non-recursive --non-interactive --
    EXPECT_GE(batches, 3);
    EXPECT_EQ(paths, kShapes);
    const std::string listing = RunTool({"svn", "ls", "--", typeUrl});
    EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), kShapes);
}

// What a peer or a project file may hold: names that a shell, the client or a path would take for something else.
TEST_F(SvnStore, HostileNamesAndLinksChangeNothingOutside) {
    const ConnectorScope scope(connectors[0]);
    std::vector<std::wstring> uuids;
    for (const wchar_t* name : {L"$(id>PWNED)", L"`id>PWNED2`", L";id>PWNED3", L"'\"&|"})
        uuids.push_back(sites[0].AddBox(L"odd").GetUUID()), sites[0].FindBox(uuids.back())->SetUUID(name),
            uuids.back() = name;
    const Manager::CommitResult first = manager.CommitBox(&sites[0].files(), {});
    ASSERT_TRUE(first.IsSuccess()) << first.GetErrorMessage();
    for (const std::wstring& uuid : uuids)
        sites[0].FindBox(uuid)->SetName(L"odder");
    const Manager::CommitResult second = manager.CommitBox(&sites[0].files(), {});
    ASSERT_TRUE(second.IsSuccess()) << second.GetErrorMessage();
    std::vector<Manager::ElementDiffInfo> diffs;
    EXPECT_EQ(manager.DiffProjectDataType(&sites[0].files(), Manager::Box, second.GetRevisionNumberAfterCommit(),
                                          first.GetRevisionNumberAfterCommit(), diffs),
              Manager::DiffSuccess);
    std::vector<std::wstring> found;
    for (const Manager::ElementDiffInfo& diff : diffs)
        found.push_back(diff.GetElementUuid());
    EXPECT_THAT(found, testing::UnorderedElementsAreArray(uuids));
    const std::string everything =
        RunTool({"find", testing_support::Scratch().string(),
                 platform::SystemPath(OrvaneBaseEnv::GetWorkFolderPath()).Folder().string(), "-name", "PWNED*"});
    EXPECT_EQ(everything, "");

    OvmBoxShape& shape = *sites[0].FindBox(uuids[0]);
    for (const wchar_t* uuid : {L"-x", L"--targets=x", L"../x", L"a@3", L"%61", L"a:b"}) {
        shape.SetUUID(uuid);
        shape.SetName(uuid);
        EXPECT_EQ(manager.CommitBox(&sites[0].files(), {}).GetResult(), Code::FailedToConvertRecord) << uuid;
    }
    EXPECT_EQ(manager.CommitDeleteElement(&sites[0].files(), Manager::Box, {{L"--targets=x", 9}}).GetResult(),
              Code::Conflicted);
}

TEST_F(SvnStore, APeersLinkIsNeitherReadNorWrittenThrough) {
    const platform::SystemPath outside = testing_support::WriteFile(testing_support::Scratch("outside/secret"), "keep");
    OvmBoxShape& shape = sites[0].AddBox(L"pump");
    ASSERT_TRUE(As(0, [&](OvmFiles& files) { return manager.CommitBox(&files, {}); }).IsSuccess());
    // The peer turns the record into a link by hand.
    const std::string peer = testing_support::Scratch("peer wc").string();
    RunTool({"svn", "checkout", "-q", "--", typeUrl, peer});
    const std::string record = peer + "/" + Utf8(shape.GetUUID());
    RunTool({"svn", "rm", "-q", "--", record});
    ASSERT_EQ(symlink(outside.c_str(), record.c_str()), 0);
    RunTool({"svn", "add", "-q", "--", record});
    RunTool({"svn", "commit", "-q", "-m", "link", "--", peer});

    As(0, [&](OvmFiles& files) { return manager.UpdateBox(&files); });
    EXPECT_EQ(shape.GetName(), L"pump");
    shape.SetName(L"pump 2");
    const Manager::CommitResult result = As(0, [&](OvmFiles& files) { return manager.CommitBox(&files, {}); });
    EXPECT_EQ(testing_support::Contents(outside), "keep");
    if (result.IsSuccess()) {
        std::string text;
        shape.OutputRecord(text);
        EXPECT_EQ(Cat(shape.GetUUID()), text);
    }
}

/// Waits until no client works in the working copy any more. A client that a kill reached holds the copy until it
/// has ended, which under load takes a while after the kill: a host's update or commit meanwhile finds the copy in
/// use and fails, and the host tries again later. False when that takes longer than a minute.
bool WaitUntilNoClientWorksIn(const std::wstring& copy) {
    const platform::SystemPath users(copy + L".in-use");
    return testing_support::WaitUntil([&] {
        platform::FileLock probe;
        return !platform::FoundThere(users) ||
               (probe.Open(users) && probe.TryLock(platform::FileLock::Kind::Exclusive));
    });
}

/// Where a repository hook holds a commit: before the repository takes it, or once it has made the revision and the
/// client has still to note that in its working copy.
struct HeldCommit {
    const char* hook;
    bool reachesRepository;
};

class SvnKilledCommit : public SvnStore, public testing::WithParamInterface<HeldCommit> {
protected:
    /// Runs the user's commit in a child process, as a host of its own, and kills the host's whole process group,
    /// its client and the hook with it, while the hook holds the commit.
    void KillHostDuringCommit(const std::function<void()>& edit) {
        const platform::SystemPath held = testing_support::Scratch("commit held");
        const platform::SystemPath hook = repository.path / "hooks" / GetParam().hook;
        // Hooks run with an empty environment: no PATH.
        testing_support::WriteFile(hook, "#!/bin/sh\n: > '" + held.string() + "'\nexec /bin/sleep 60\n");
        ASSERT_EQ(chmod(hook.c_str(), 0700), 0);
        const pid_t host = fork();
        if (host == 0) {
            setpgid(0, 0);
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            edit();
            const ConnectorScope scope(connectors[0]);
            manager.CommitBox(&sites[0].files(), {});
            _exit(0);
        }
        setpgid(host, host); // Whichever of the two comes first.
        int status = 0;
        bool ended = false;
        const bool holding = testing_support::WaitUntil([&] {
            ended = ended || waitpid(host, &status, WNOHANG) == host;
            return ended || platform::FoundThere(held);
        });
        kill(-host, SIGKILL);
        if (!ended)
            waitpid(host, &status, 0);
        ASSERT_TRUE(WaitUntilNoClientWorksIn(working[0] + L"/" + kProject + L"/box"));
        ASSERT_TRUE(platform::RemoveFile(hook));
        ASSERT_TRUE(holding && !ended) << "the commit was not held by the hook";
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    }
};

// A host killed while its client commits leaves the working copy locked. Restarted with the project as it saved it
// before the commit, it cleans the copy up, receives what was shared meanwhile, and sends what it had not sent; when
// the killed commit had reached the repository, it takes that for its own. The other user goes on sharing with it.
TEST_P(SvnKilledCommit, TheRestartedHostReceivesAndSendsAgain) {
    OvmBoxShape& pump = sites[0].AddBox(L"pump");
    const std::wstring uuid = pump.GetUUID();
    ASSERT_TRUE(As(0, [&](OvmFiles& files) { return manager.CommitBox(&files, {}); }).IsSuccess());
    ASSERT_TRUE(As(1, [&](OvmFiles& files) { return manager.UpdateBox(&files); }));
    const int before = std::stoi(RunTool({"svn", "info", "--show-item", "revision", "--", repository.url}));

    const std::wstring valve = L"valve-0c4f";
    const auto edit = [&] {
        pump.SetName(L"pump 2");
        sites[0].AddBox(L"valve").SetUUID(valve);
    };
    KillHostDuringCommit(edit);
    const std::string copy = Utf8(working[0] + L"/" + kProject + L"/box");
    ASSERT_THAT(RunTool({"svn", "status", "--", copy}), HasSubstr("  L ")) << "the working copy is not locked";
    const bool reached = GetParam().reachesRepository;
    ASSERT_EQ(std::stoi(RunTool({"svn", "info", "--show-item", "revision", "--", repository.url})),
              before + (reached ? 1 : 0));

    // Meanwhile the other user shares a shape.
    sites[1].AddBox(L"gauge");
    ASSERT_TRUE(As(1, [&](OvmFiles& files) { return manager.CommitBox(&files, {}); }).IsSuccess());

    // The restarted host: a connector of its own on the same working folder.
    edit();
    OvuSvnConnector restarted(L"svn", repository.Url(), working[0]);
    const auto asRestarted = [&](auto step) {
        const ConnectorScope scope(restarted);
        return step(sites[0].files());
    };
    ASSERT_TRUE(asRestarted([&](OvmFiles& files) { return manager.UpdateBox(&files); }));
    EXPECT_EQ(sites[0].BoxCount(), 3u);
    EXPECT_EQ(RunTool({"svn", "status", "--", copy}), "");
    const int waiting = reached ? OvmSharedElement::Synchronized : OvmSharedElement::Modified;
    EXPECT_EQ(pump.GetShareStatus(), waiting);
    const std::wstring hydrant = sites[0].AddBox(L"hydrant").GetUUID();
    const Manager::CommitResult sent = asRestarted([&](OvmFiles& files) { return manager.CommitBox(&files, {}); });
    ASSERT_TRUE(sent.IsSuccess()) << sent.GetErrorMessage();
    for (const std::wstring& shape : {uuid, valve, hydrant}) {
        std::string record;
        ASSERT_TRUE(sites[0].FindBox(shape)->OutputRecord(record));
        EXPECT_EQ(Cat(shape), record);
        EXPECT_EQ(sites[0].FindBox(shape)->GetShareStatus(), OvmSharedElement::Synchronized);
    }

    // The other user receives it all and sends a change of the shape that the killed host had changed.
    ASSERT_TRUE(As(1, [&](OvmFiles& files) { return manager.UpdateBox(&files); }));
    EXPECT_EQ(sites[1].BoxCount(), 4u);
    OvmBoxShape& theirs = *sites[1].FindBox(uuid);
    EXPECT_EQ(theirs.GetName(), L"pump 2");
    theirs.SetName(L"pump 3");
    const Manager::CommitResult changed = As(1, [&](OvmFiles& files) { return manager.CommitBox(&files, {}); });
    ASSERT_TRUE(changed.IsSuccess()) << changed.GetErrorMessage();
    ASSERT_TRUE(asRestarted([&](OvmFiles& files) { return manager.UpdateBox(&files); }));
    EXPECT_EQ(pump.GetName(), L"pump 3");
}

INSTANTIATE_TEST_SUITE_P(Hooks, SvnKilledCommit,
                         testing::Values(HeldCommit{"pre-commit", false}, HeldCommit{"post-commit", true}),
                         [](const testing::TestParamInfo<HeldCommit>& held) {
                             return held.param.reachesRepository ? "AfterTheRepositoryTookIt"
                                                                 : "BeforeTheRepositoryTookIt";
                         });

// A working copy is locked as well while another host's client still commits from it, also when that host has died
// and its client goes on. That lock is no leftover, and an update on the same working folder leaves it alone, and
// leaves the copy where it is even when its client finds it unusable: a cleanup would undo the commit's work under it,
// and so would a new checkout, and the commit, which reaches the repository all the same, would report that it failed.
TEST_F(SvnStore, AnUpdateLeavesAloneTheCopyOfACommitThatStillRuns) {
    sites[0].AddBox(L"pump");
    ASSERT_TRUE(As(0, [&](OvmFiles& files) { return manager.CommitBox(&files, {}); }).IsSuccess());
    const platform::SystemPath held = testing_support::Scratch("commit held");
    const platform::SystemPath release = testing_support::Scratch("commit released");
    const platform::SystemPath hook = repository.path / "hooks" / "pre-commit";
    // Hooks run with an empty environment: no PATH. The hook gives up by itself after 60 s.
    testing_support::WriteFile(hook, "#!/bin/sh\n: > '" + held.string() + "'\nfor i in $(/usr/bin/seq 600); do [ -e '" +
                                         release.string() + "' ] && exit 0; /bin/sleep 0.1; done\n");
    ASSERT_EQ(chmod(hook.c_str(), 0700), 0);
    const platform::SystemPath unusable = testing_support::WriteFile(
        testing_support::Scratch("bin/svn unusable"),
        "#!/bin/sh\n[ \"$1\" = info ] && { echo 'svn: E155007: it is not a working copy' >&2; exit 1; }\n"
        "exec svn \"$@\"\n");
    ASSERT_EQ(chmod(unusable.c_str(), 0700), 0);
    const struct {
        const char* name;
        std::wstring client;
        bool hostDies; ///< The committing host is killed alone, and its client commits on.
    } cases[] = {{"a client that finds the copy locked", L"svn", false},
                 {"a client that finds no usable copy", unusable.wstring(), false},
                 {"a client whose host has died", L"svn", true}};
    std::size_t shared = 1;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(platform::RemoveFile(held) && platform::RemoveFile(release));
        const std::wstring valve = sites[0].AddBox(L"valve").GetUUID();
        const pid_t host = fork();
        if (host == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            _exit(As(0, [&](OvmFiles& files) { return manager.CommitBox(&files, {valve}, {}); }).IsSuccess() ? 0 : 1);
        }
        ASSERT_TRUE(testing_support::WaitUntil([&] { return platform::FoundThere(held); }))
            << "the commit was not held";
        int status = 0;
        if (row.hostDies) {
            kill(host, SIGKILL);
            ASSERT_EQ(waitpid(host, &status, 0), host);
        }

        // Another host on the same working folder updates while the commit is held.
        OvuSvnConnector other(row.client, repository.Url(), working[0]);
        {
            const ConnectorScope scope(other);
            const testing_support::LogCapture log;
            EXPECT_FALSE(manager.UpdateBox(&sites[1].files()));
            EXPECT_TRUE(log.Contains("still running"));
        }
        testing_support::WriteFile(release, "");
        if (row.hostDies) {
            // Nobody waits for the orphaned client; it is done once the copy serves an update again.
            OvuSvnConnector later(L"svn", repository.Url(), working[0]);
            const ConnectorScope scope(later);
            EXPECT_TRUE(testing_support::WaitUntil([&] { return manager.UpdateBox(&sites[1].files()); }));
        } else {
            ASSERT_EQ(waitpid(host, &status, 0), host);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the held commit failed";
        }
        EXPECT_THAT(Cat(valve), HasSubstr("valve"));
        ++shared;
    }

    // Once the commits are done, the working copy serves the other host as before.
    OvuSvnConnector other(L"svn", repository.Url(), working[0]);
    const ConnectorScope scope(other);
    ASSERT_TRUE(manager.UpdateBox(&sites[1].files()));
    EXPECT_EQ(sites[1].BoxCount(), shared);
    EXPECT_EQ(RunTool({"svn", "status", "--", Utf8(working[0] + L"/" + kProject + L"/box")}), "");
}

// Two hosts on one working folder. While one commits, from the update before it to the end of the client's commit, the
// other's update leaves the copy alone: it would revert the records written before the client sends them. What no
// hold keeps out, a program that reverts the copy under the commit, makes the commit fail rather than pass for sent.
TEST_F(SvnStore, ACommitIsReportedOnlyForWhatItSent) {
    OvmBoxShape& pump = sites[0].AddBox(L"pump");
    const std::wstring uuid = pump.GetUUID();
    ASSERT_TRUE(As(0, [&](OvmFiles& files) { return manager.CommitBox(&files, {}); }).IsSuccess());
    ASSERT_TRUE(As(1, [&](OvmFiles& files) { return manager.UpdateBox(&files); }));
    const std::string copy = Utf8(working[0] + L"/" + kProject + L"/box");
    const auto recordOf = [](const OvmBoxShape& shape) {
        std::string text;
        EXPECT_TRUE(shape.OutputRecord(text));
        return text;
    };

    const platform::SystemPath reverting = testing_support::WriteFile(
        testing_support::Scratch("bin/svn reverting"),
        "#!/bin/sh\n[ \"$1\" = commit ] && svn revert -q -R -- '" + copy + "'\nexec svn \"$@\"\n");
    ASSERT_EQ(chmod(reverting.c_str(), 0700), 0);
    const std::string before = Cat(uuid);
    pump.SetName(L"pump 2");
    {
        OvuSvnConnector connector(reverting.wstring(), repository.Url(), working[0]);
        const ConnectorScope scope(connector);
        const testing_support::LogCapture log;
        EXPECT_FALSE(manager.CommitBox(&sites[0].files(), {}).IsSuccess());
        EXPECT_TRUE(log.Contains("not sent as written"));
    }
    EXPECT_EQ(pump.GetShareStatus(), OvmSharedElement::Modified);
    EXPECT_EQ(Cat(uuid), before);
    ASSERT_TRUE(As(0, [&](OvmFiles& files) { return manager.CommitBox(&files, {}); }).IsSuccess());
    EXPECT_EQ(Cat(uuid), recordOf(pump));

    // The committing host's client waits before it commits, until the test lets it go on.
    const platform::SystemPath held = testing_support::Scratch("commit held");
    const platform::SystemPath release = testing_support::Scratch("commit released");
    const platform::SystemPath holding = testing_support::WriteFile(
        testing_support::Scratch("bin/svn holding"), "#!/bin/sh\nif [ \"$1\" = commit ]; then : > '" + held.string() +
                                                         "'; for i in $(seq 600); do [ -e '" + release.string() +
                                                         "' ] && break; sleep 0.1; done; fi\nexec svn \"$@\"\n");
    ASSERT_EQ(chmod(holding.c_str(), 0700), 0);
    pump.SetName(L"pump 3");
    const std::string record = recordOf(pump);
    const pid_t host = fork();
    if (host == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        OvuSvnConnector connector(holding.wstring(), repository.Url(), working[0]);
        const ConnectorScope scope(connector);
        _exit(manager.CommitBox(&sites[0].files(), {}).IsSuccess() ? 0 : 1);
    }
    ASSERT_TRUE(testing_support::WaitUntil([&] { return platform::FoundThere(held); })) << "the commit was not held";
    {
        // The other host updates between the write and the commit.
        OvuSvnConnector other(L"svn", repository.Url(), working[0]);
        const ConnectorScope scope(other);
        const testing_support::LogCapture log;
        EXPECT_FALSE(manager.UpdateBox(&sites[1].files()));
        EXPECT_TRUE(log.Contains("still running"));
    }
    testing_support::WriteFile(release, "");
    int status = 0;
    ASSERT_EQ(waitpid(host, &status, 0), host);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the held commit failed";
    EXPECT_EQ(Cat(uuid), record);
}

// Two hosts on one working folder, the other way round: while one host's update reads the records of the copy, the
// other's commit waits. Records that it wrote and has not sent would be taken for the repository's, and kept when its
// commit is refused.
TEST_F(SvnStore, AnUpdateTakesNoRecordThatAnotherHostHasNotSent) {
    OvmBoxShape& pump = sites[0].AddBox(L"pump");
    const std::wstring uuid = pump.GetUUID();
    ASSERT_TRUE(As(0, [&](OvmFiles& files) { return manager.CommitBox(&files, {}); }).IsSuccess());
    const platform::SystemPath reading = testing_support::Scratch("update reading");
    const platform::SystemPath written = testing_support::Scratch("commit written");
    const platform::SystemPath ended = testing_support::Scratch("commit ended");
    // The updating host's client waits before it reads the state of the copy, until the commit has written its records
    // or given up; the committing host's client is refused.
    const platform::SystemPath updating =
        testing_support::WriteFile(testing_support::Scratch("bin/svn updating"),
                                   "#!/bin/sh\nif [ \"$1\" = status ]; then : > '" + reading.string() +
                                       "'; for i in $(seq 600); do [ -e '" + written.string() + "' ] || [ -e '" +
                                       ended.string() + "' ] && break; sleep 0.1; done; fi\nexec svn \"$@\"\n");
    const platform::SystemPath refused =
        testing_support::WriteFile(testing_support::Scratch("bin/svn refused"),
                                   "#!/bin/sh\n[ \"$1\" = commit ] && { : > '" + written.string() +
                                       "'; echo 'svn: E160028: out of date' >&2; exit 1; }\nexec svn \"$@\"\n");
    ASSERT_EQ(chmod(updating.c_str(), 0700), 0);
    ASSERT_EQ(chmod(refused.c_str(), 0700), 0);
    pump.SetName(L"pump 2");
    const pid_t host = fork();
    if (host == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        testing_support::WaitUntil([&] { return platform::FoundThere(reading); });
        OvuSvnConnector connector(refused.wstring(), repository.Url(), working[0]);
        const ConnectorScope scope(connector);
        manager.CommitBox(&sites[0].files(), {});
        testing_support::WriteFile(ended, "");
        _exit(0);
    }
    {
        OvuSvnConnector other(updating.wstring(), repository.Url(), working[0]);
        const ConnectorScope scope(other);
        EXPECT_TRUE(manager.UpdateBox(&sites[1].files()));
    }
    int status = 0;
    ASSERT_EQ(waitpid(host, &status, 0), host);
    ASSERT_NE(sites[1].FindBox(uuid), nullptr);
    EXPECT_EQ(sites[1].FindBox(uuid)->GetName(), L"pump");
    EXPECT_EQ(Cat(uuid).find("pump 2"), std::string::npos);
}

// An update has the copy to itself only while it checks it out or cleans it up; then it shares it again, and another
// host's update in the same working folder goes on beside it.
TEST_F(SvnStore, AnUpdateThatCheckedOutSharesTheCopyAgainForTheRestOfIt) {
    const std::wstring uuid = sites[1].AddBox(L"pump").GetUUID();
    ASSERT_TRUE(As(1, [&](OvmFiles& files) { return manager.CommitBox(&files, {}); }).IsSuccess());
    const platform::SystemPath reading = testing_support::Scratch("first reading");
    const platform::SystemPath done = testing_support::Scratch("second done");
    const platform::SystemPath answer = testing_support::Scratch("second answer");
    // The first host's client waits, before it reads the state of the copy it has just checked out, until the second
    // host's update has ended.
    const platform::SystemPath waiting = testing_support::WriteFile(
        testing_support::Scratch("bin/svn waiting"),
        "#!/bin/sh\nif [ \"$1\" = status ]; then : > '" + reading.string() + "'; for i in $(seq 600); do [ -e '" +
            done.string() + "' ] && break; sleep 0.1; done; fi\nexec svn \"$@\"\n");
    ASSERT_EQ(chmod(waiting.c_str(), 0700), 0);
    const pid_t host = fork();
    if (host == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        testing_support::WaitUntil([&] { return platform::FoundThere(reading); });
        OvuSvnConnector connector(L"svn", repository.Url(), working[0]);
        const ConnectorScope scope(connector);
        Site second(testing_support::Scratch("site C/橋").wstring(), kProject);
        const bool updated = manager.UpdateBox(&second.files()) && second.FindBox(uuid) != nullptr;
        testing_support::WriteFile(answer, updated ? "updated" : "failed");
        testing_support::WriteFile(done, "");
        _exit(0);
    }
    {
        OvuSvnConnector first(waiting.wstring(), repository.Url(), working[0]);
        const ConnectorScope scope(first);
        EXPECT_TRUE(manager.UpdateBox(&sites[0].files()));
    }
    int status = 0;
    ASSERT_EQ(waitpid(host, &status, 0), host);
    EXPECT_NE(sites[0].FindBox(uuid), nullptr);
    EXPECT_EQ(testing_support::Contents(answer), "updated");
}

// A checkout removes the old working copy first, so it is made only where the client said that there is no copy it
// can use. A client that cannot be started, or fails on the copy for another reason, tells nothing of it: the update
// fails and the copy stays.
TEST_F(SvnStore, AWorkingCopyIsCheckedOutAnewOnlyWhenTheClientSaysItIsUnusable) {
    const std::wstring uuid = sites[0].AddBox(L"pump").GetUUID();
    ASSERT_TRUE(As(0, [&](OvmFiles& files) { return manager.CommitBox(&files, {}); }).IsSuccess());
    const std::wstring copy = working[0] + L"/" + kProject + L"/box";
    const platform::SystemPath busy = testing_support::WriteFile(
        testing_support::Scratch("bin/svn busy"),
        "#!/bin/sh\n[ \"$1\" = info ] && { echo 'svn: E200033: database is locked' >&2; exit 1; }\nexec svn \"$@\"\n");
    ASSERT_EQ(chmod(busy.c_str(), 0700), 0);
    const platform::SystemPath unreadable = testing_support::WriteFile(
        testing_support::Scratch("bin/svn unreadable"),
        "#!/bin/sh\n[ \"$1\" = info ] && { echo 'svn: E200030: sqlite[S10]: disk I/O error' >&2; exit 1; }\n"
        "exec svn \"$@\"\n");
    ASSERT_EQ(chmod(unreadable.c_str(), 0700), 0);
    const platform::SystemPath commands = testing_support::Scratch("commands run");
    const platform::SystemPath recording =
        testing_support::WriteFile(testing_support::Scratch("bin/svn recording"),
                                   "#!/bin/sh\necho \"$1\" >> '" + commands.string() + "'\nexec svn \"$@\"\n");
    ASSERT_EQ(chmod(recording.c_str(), 0700), 0);
    const std::wstring database = copy + L"/.svn/wc.db";
    struct Case {
        const char* name;
        std::wstring client;
        std::function<void()> spoil;
        bool checkedOutAnew;
        int lookError = 0; ///< That this host's looks at the copy fail with during the update.
    };
    const Case cases[] = {
        {"a client that cannot be started", testing_support::Scratch("bin/gone/svn").wstring(), [] {}, false},
        {"a client that finds the copy busy", busy.wstring(), [] {}, false},
        {"a client that cannot read the copy's database", unreadable.wstring(), [] {}, false},
        {"a copy whose database is gone", L"svn", [&] { ASSERT_TRUE(platform::RemoveFile(database)); }, true},
        // As a checkout killed before it made the database's tables leaves it.
        {"a copy whose database is empty", L"svn", [&] { testing_support::WriteFile(database, ""); }, true},
        {"a copy whose database is no database", L"svn",
         [&] { testing_support::WriteFile(database, std::string(4096, '\x5a')); }, true},
        {"a copy that the client cannot use and this host cannot look at", recording.wstring(),
         [&] { testing_support::WriteFile(database, ""); }, false, EIO},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Anything in the copy that a new checkout would not bring back.
        const std::wstring marker = copy + L"/kept";
        testing_support::WriteFile(marker, "");
        row.spoil();
        OvuSvnConnector connector(row.client, repository.Url(), working[0]);
        {
            const ConnectorScope scope(connector);
            const testing_support::LogCapture log;
            const std::optional<testing_support::FailingLooks> failing =
                row.lookError ? std::make_optional<testing_support::FailingLooks>(Utf8(copy), row.lookError)
                              : std::nullopt;
            EXPECT_EQ(manager.UpdateBox(&sites[1].files()), row.checkedOutAnew);
            EXPECT_EQ(log.Contains("cannot be looked at"), !row.checkedOutAnew);
        }
        EXPECT_EQ(platform::FoundThere(marker), !row.checkedOutAnew);
        EXPECT_TRUE(platform::FoundThere(copy + L"/" + uuid));
        if (row.client == recording.wstring()) {
            EXPECT_THAT(testing_support::Contents(commands), testing::Not(HasSubstr("checkout")));
        }
        ASSERT_TRUE(As(0, [&](OvmFiles& files) { return manager.UpdateBox(&files); }));
        EXPECT_FALSE(platform::FoundThere(marker));
    }
}

/// What the client says of a working copy: "fine", or the code of its first error.
std::string CopyState(const std::wstring& copy) {
    const std::optional<platform::CommandResult> info = platform::RunCommand(
        {.arguments = {"svn", "info", "--non-interactive", "--", Utf8(copy)}, .environment = {{"LC_ALL", "C.UTF-8"}}});
    if (!info)
        return "no client";
    if (info->exitCode == 0)
        return "fine";
    const std::size_t code = info->errors.find(": E");
    return code == std::string::npos ? "other" : info->errors.substr(code + 2, 7);
}

// A backup or copy tool may drop the client's empty folders from a copy. The host's edit that was not sent yet is
// sent all the same, the peer's edit arrives, and no failure of the client is taken for a conflict.
TEST_F(SvnStore, ACopyThatLostTheClientsOwnFoldersIsCheckedOutAnewAndKeepsTheUnsentEdit) {
    const std::wstring copy = working[0] + L"/" + kProject + L"/box";
    for (const char* lost : {".svn/tmp", ".svn/pristine"}) {
        SCOPED_TRACE(lost);
        OvmBoxShape& mine = sites[0].AddBox(L"mine");
        OvmBoxShape& peers = sites[0].AddBox(L"peer's");
        ASSERT_TRUE(As(0, [&](OvmFiles& files) { return manager.CommitBox(&files, {}); }).IsSuccess());
        ASSERT_TRUE(As(1, [&](OvmFiles& files) { return manager.UpdateBox(&files); }));
        ASSERT_TRUE(platform::RemoveTree(platform::SystemPath(copy) / lost));
        mine.SetName(L"mine, edited");
        sites[1].FindBox(peers.GetUUID())->SetName(L"peer's, edited");
        ASSERT_TRUE(As(1, [&](OvmFiles& files) { return manager.CommitBox(&files, {}); }).IsSuccess());

        // As a host does: a commit that fails is followed by an update and another commit.
        Manager::CommitResult sent = As(0, [&](OvmFiles& files) { return manager.CommitBox(&files, {}); });
        bool updated = true;
        for (int attempt = 0; attempt < 2 && !sent.IsSuccess(); ++attempt) {
            EXPECT_NE(sent.GetResult(), Code::Conflicted) << sent.GetErrorMessage();
            updated = As(0, [&](OvmFiles& files) { return manager.UpdateBox(&files); });
            sent = As(0, [&](OvmFiles& files) { return manager.CommitBox(&files, {}); });
        }
        EXPECT_TRUE(updated);
        ASSERT_TRUE(sent.IsSuccess()) << sent.GetErrorMessage();
        EXPECT_EQ(mine.GetShareStatus(), OvmSharedElement::Synchronized);
        EXPECT_TRUE(As(0, [&](OvmFiles& files) { return manager.UpdateBox(&files); }));
        EXPECT_EQ(peers.GetName(), L"peer's, edited");
        EXPECT_EQ(peers.GetShareStatus(), OvmSharedElement::Synchronized);
        ASSERT_TRUE(As(1, [&](OvmFiles& files) { return manager.UpdateBox(&files); }));
        EXPECT_EQ(sites[1].FindBox(mine.GetUUID())->GetName(), L"mine, edited");
        EXPECT_EQ(CopyState(copy), "fine");
    }
}

// A checkout killed in its first milliseconds leaves a copy without a database, or with one that has no tables yet;
// killed later, one that is locked or half filled. Restarted, the host checks such a copy out anew or cleans it up,
// sends the edit it had not sent, and receives the peer's. OVBASE_KILLED_CHECKOUTS sets how many checkouts are killed
// (6 by default); half of them in their first 12 ms, the others at a random moment of their first second.
TEST_F(SvnStore, AHostWhoseCheckoutWasKilledSharesAgainOnceRestarted) {
    // Enough records that a checkout takes a good part of a second.
    constexpr int kGauges = 200;
    const std::wstring gauge = sites[1].AddBox(L"gauge").GetUUID();
    for (int i = 1; i < kGauges; ++i)
        sites[1].AddBox(L"gauge " + std::to_wstring(i));
    ASSERT_TRUE(As(1, [&](OvmFiles& files) { return manager.CommitBox(&files, {}); }).IsSuccess());
    const platform::SystemPath started = testing_support::Scratch("checkout started");
    const platform::SystemPath marking = testing_support::WriteFile(testing_support::Scratch("bin/svn marking"),
                                                                    "#!/bin/sh\n[ \"$1\" = checkout ] && : > '" +
                                                                        started.string() + "'\nexec svn \"$@\"\n");
    ASSERT_EQ(chmod(marking.c_str(), 0700), 0);

    const char* setting = std::getenv("OVBASE_KILLED_CHECKOUTS");
    const int count = setting ? std::atoi(setting) : 6;
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::map<std::string, int> states;
    int recovered = 0;
    for (int kill = 0; kill < count; ++kill) {
        SCOPED_TRACE("checkout " + std::to_string(kill));
        const std::wstring folder = testing_support::Scratch("killed/" + std::to_string(kill)).wstring();
        ASSERT_TRUE(platform::RemoveFile(started));
        const std::chrono::microseconds moment(
            std::uniform_int_distribution<int>(0, kill % 2 == 0 ? 12'000 : 1'000'000)(random));
        const pid_t host = fork();
        if (host == 0) {
            setpgid(0, 0);
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            OvuSvnConnector connector(marking.wstring(), repository.Url(), folder);
            const ConnectorScope scope(connector);
            manager.UpdateBox(&sites[0].files());
            _exit(0);
        }
        setpgid(host, host); // Whichever of the two comes first.
        int status = 0;
        bool ended = false;
        ASSERT_TRUE(testing_support::WaitUntil([&] {
            ended = ended || waitpid(host, &status, WNOHANG) == host;
            return ended || platform::FoundThere(started);
        }));
        std::this_thread::sleep_for(moment);
        ::kill(-host, SIGKILL);
        if (!ended)
            waitpid(host, &status, 0);
        ASSERT_TRUE(WaitUntilNoClientWorksIn(folder + L"/" + kProject + L"/box"));
        const std::string state = CopyState(folder + L"/" + kProject + L"/box");
        ++states[state];

        // Restarted, with an edit that it had not sent; the peer has one of its own.
        OvuSvnConnector restarted(L"svn", repository.Url(), folder);
        const auto asRestarted = [&](auto step) {
            const ConnectorScope scope(restarted);
            return step(sites[0].files());
        };
        const std::wstring mine = sites[0].AddBox(L"mine " + std::to_wstring(kill)).GetUUID();
        bool firstUpdate = false;
        {
            const testing_support::LogCapture log;
            firstUpdate = asRestarted([&](OvmFiles& files) { return manager.UpdateBox(&files); });
            EXPECT_TRUE(firstUpdate) << "the first update after the restart failed: "
                                     << testing::PrintToString(log.Messages());
        }
        bool shared = firstUpdate &&
                      asRestarted([&](OvmFiles& files) { return manager.CommitBox(&files, {}); }).IsSuccess() &&
                      As(1, [&](OvmFiles& files) { return manager.UpdateBox(&files); }) && sites[1].FindBox(mine);
        const std::wstring theirs = L"gauge at " + std::to_wstring(kill);
        sites[1].FindBox(gauge)->SetName(theirs);
        shared = shared && As(1, [&](OvmFiles& files) { return manager.CommitBox(&files, {}); }).IsSuccess() &&
                 asRestarted([&](OvmFiles& files) { return manager.UpdateBox(&files); }) && sites[0].FindBox(gauge) &&
                 sites[0].FindBox(gauge)->GetName() == theirs;
        EXPECT_TRUE(shared) << "the client said of the killed checkout's copy: " << state;
        recovered += shared;
    }
    std::cout << recovered << " of " << count << " hosts whose checkout was killed shared again; the client said of "
              << "their copies:";
    for (const auto& [state, times] : states)
        std::cout << " " << state << " " << times << "x";
    std::cout << "\n";
    EXPECT_EQ(recovered, count);
}

/// Binds the socket to a port of the loopback address that the system chooses, and gives the port; 0 when it cannot.
int BindToFreeLoopbackPort(int socket) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

/// A loopback port that refuses connections: bound, and never listened on, for as long as it lives.
class RefusingPort {
public:
    RefusingPort() : m_socket(socket(AF_INET, SOCK_STREAM, 0)), m_port(BindToFreeLoopbackPort(m_socket)) {
        EXPECT_NE(m_port, 0);
    }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    ~RefusingPort() { close(m_socket); }

    int port() const { return m_port; }

private:
    int m_socket;
    int m_port;
};

// A repository that cannot be reached fails the update and the commit, and the log tells why in the client's own
// words, without the password that the repository's URL holds.
TEST_F(SvnStore, AnUnreachableRepositoryFailsTheUpdateAndTheLogSaysWhy) {
    const RefusingPort refusing;
    const std::wstring root = L"svn://alice:s3cret@127.0.0.1:" + std::to_wstring(refusing.port()) + L"/repo";
    OvuSvnConnector unreachable(L"svn", root, working[0]);
    const ConnectorScope scope(unreachable);
    const testing_support::LogCapture log;
    EXPECT_FALSE(manager.UpdateBox(&sites[0].files()));
    EXPECT_TRUE(log.Contains("exit status 1: svn: E170013: Unable to connect to a repository at URL "
                             "'svn://127.0.0.1:"));
    OvmBoxShape& shape = sites[0].AddBox(L"pump");
    EXPECT_FALSE(manager.CommitBox(&sites[0].files(), {}).IsSuccess());
    EXPECT_EQ(shape.GetShareStatus(), OvmSharedElement::Added);
    for (const std::string& message : log.Messages())
        EXPECT_THAT(message, testing::Not(HasSubstr("s3cret")));
}

/// A Subversion server on a loopback port that lets nobody in without a password, for as long as it lives.
class PasswordServer {
public:
    explicit PasswordServer(const platform::SystemPath& repository, const std::string& password = "right") {
        testing_support::WriteFile(repository / "conf/svnserve.conf",
                                   "[general]\nanon-access = none\nauth-access = write\npassword-db = passwd\n");
        testing_support::WriteFile(repository / "conf/passwd", "[users]\nu1 = " + password + "\n");
        // A port that was free a moment ago; the server is started again on another when it was taken meanwhile.
        for (int attempt = 0; attempt < 5 && m_server < 0; ++attempt) {
            m_port = FreePort();
            const std::string port = std::to_string(m_port);
            const pid_t server = fork();
            if (server == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                // The library's locale for its client, or a server without one cannot name the repository's folder.
                setenv("LC_ALL", "C.UTF-8", 1);
                unsetenv("LANGUAGE");
                execlp("svnserve", "svnserve", "-d", "--foreground", "--listen-host", "127.0.0.1", "--listen-port",
                       port.c_str(), "-r", repository.Folder().c_str(), nullptr);
                _exit(127);
            }
            int status = 0;
            const bool listening = testing_support::WaitUntil(
                [&] { return waitpid(server, &status, WNOHANG) == server || Accepts(m_port); });
            if (listening && Accepts(m_port))
                m_server = server;
            else
                kill(server, SIGKILL), waitpid(server, &status, 0);
        }
        EXPECT_GE(m_server, 0) << "the server did not start";
    }
    PasswordServer(const PasswordServer&) = delete;
    PasswordServer& operator=(const PasswordServer&) = delete;
    ~PasswordServer() {
        if (m_server > 0)
            kill(m_server, SIGKILL), waitpid(m_server, nullptr, 0);
    }

    int port() const { return m_port; }

private:
    static int FreePort() {
        const int probe = socket(AF_INET, SOCK_STREAM, 0);
        const int port = BindToFreeLoopbackPort(probe);
        close(probe);
        return port;
    }
    static bool Accepts(int port) {
        const int client = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        const bool connected = connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(client);
        return connected;
    }

    pid_t m_server = -1;
    int m_port = 0;
};

/// The text with every byte but letters and digits percent-encoded.
std::string PercentEncoded(std::string_view text) {
    std::string encoded;
    for (const char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            encoded += c;
        else
            encoded += {'%', "0123456789ABCDEF"[static_cast<unsigned char>(c) >> 4],
                        "0123456789ABCDEF"[static_cast<unsigned char>(c) & 15]};
    }
    return encoded;
}

/// How many of the messages hold either end of a password: "Kw3" starts each one tried and "Zq7" ends it, in any
/// case, so that a part of one shows as well as the whole.
int LinesHoldingPassword(const std::vector<std::string>& messages) {
    return static_cast<int>(std::ranges::count_if(messages, [](std::string message) {
        std::ranges::transform(message, message.begin(), [](unsigned char c) { return std::tolower(c); });
        return message.find("kw3") != std::string::npos || message.find("zq7") != std::string::npos;
    }));
}

// A password written into the repository's URL may hold any character, raw or percent-encoded; none of it reaches
// the log of a command that fails, in our words or in the client's, whichever operation ran it. The connector knows
// the password it was given, so a character that makes the URL look like two ("x=y://z") or ends it for a reader
// (quotes, brackets, ";") hides nothing.
TEST_F(SvnStore, NoPasswordInTheRepositorysUrlReachesTheLog) {
    const PasswordServer server(repository.path);
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    const std::wstring uuid = sites[0].AddBox(L"pump").GetUUID();
    OvmFiles& files = sites[0].files();
    const std::pair<const char*, std::string> classes[] = {
        {"quote", "it's"},
        {"double quote", "say\"so"},
        {"equals", "x=y"},
        {"comma", "a,b"},
        {"semicolon", "a;b"},
        {"brackets", "(a)[b]{c}<d>"},
        {"blank, letters and ://", "x y://z"},
        {"equals and ://", "x=y://z"},
        {"blank", "two words"},
        {"slash", "sl/ash"},
        {"question mark", "ask?"},
        {"hash", "hash#"},
        {"at", "at@home"},
        {"a whole URL", "svn://v1:pw@" + host + "/repo"},
        {"a token longer than a log entry keeps", std::string(5000, 't')},
    };
    const char* const commands[] = {"update", "commit", "cat", "log", "diff"};
    std::cout << "password class | form | lines holding it for";
    for (const char* command : commands)
        std::cout << " " << command;
    std::cout << "\n";
    for (const auto& [name, core] : classes) {
        for (const bool encoded : {false, true}) {
            const std::string password = "Kw3" + (encoded ? PercentEncoded(core) : core) + "Zq7";
            SCOPED_TRACE(password);
            OvuSvnConnector connector(
                L"svn", OrvaneBaseEnv::ConvertStringUTF8IntoUCS2("svn://u1:" + password + "@" + host + "/repo"),
                working[0]);
            const ConnectorScope scope(connector);
            const std::function<bool()> runs[] = {
                [&] { return manager.UpdateBox(&files); },
                [&] { return manager.CommitBox(&files, {}).IsSuccess(); },
                [&] {
                    std::string record;
                    bool deleted = false;
                    return manager.FetchRecord(&files, Manager::Box, uuid, Manager::kNewestRevision, record, deleted);
                },
                [&] {
                    std::vector<Manager::CommitLog> logs;
                    return manager.GetProjectDataTypeCommitLog(&files, Manager::Box, Manager::kNewestRevision, 5, logs);
                },
                [&] {
                    std::vector<Manager::ElementDiffInfo> diffs;
                    return manager.DiffProjectDataType(&files, Manager::Box, 2, 1, diffs) != Manager::DiffNotAvailable;
                },
            };
            std::cout << name << " | " << (encoded ? "encoded" : "raw") << " |";
            bool logged = false;
            for (std::size_t i = 0; i < std::size(runs); ++i) {
                const testing_support::LogCapture log;
                EXPECT_FALSE(runs[i]()) << commands[i];
                const std::vector<std::string> messages = log.Messages();
                logged = logged || !messages.empty();
                const int holding = LinesHoldingPassword(messages);
                EXPECT_EQ(holding, 0) << commands[i] << ": " << testing::PrintToString(messages);
                std::cout << " " << holding << "/" << messages.size();
            }
            std::cout << "\n";
            EXPECT_TRUE(logged);
        }
    }
}

/// While it lives, reads the command line and environment of every process of the machine, as fast as it can, as any
/// local user may read the command lines; counts the processes that showed a text, and the Subversion clients that
/// this process started.
class ProcessWatcher {
public:
    explicit ProcessWatcher(std::vector<std::string> texts)
        : m_texts(std::move(texts)), m_thread([this](const std::stop_token& stop) { Watch(stop); }) {}

    /// Stops watching; what it saw stays.
    void Stop() {
        m_thread.request_stop();
        if (m_thread.joinable())
            m_thread.join();
    }
    std::size_t Showing() {
        Stop();
        return m_showing.size();
    }
    std::size_t ClientsSeen() {
        Stop();
        return m_clients.size();
    }

private:
    /// Empty for a process that ended while it was read, which the stream tells by throwing.
    static std::string Read(const std::filesystem::path& path) {
        std::ifstream file(path, std::ios::binary);
        try {
            return {std::istreambuf_iterator<char>(file), {}};
        } catch (const std::ios_base::failure&) {
            return {};
        }
    }
    void Watch(const std::stop_token& stop) {
        const std::string ownPid = std::to_string(getpid());
        while (!stop.stop_requested()) {
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
                const std::string pid = entry.path().filename().string();
                if (pid.find_first_not_of("0123456789") != std::string::npos)
                    continue;
                const std::string line = Read(entry.path() / "cmdline");
                for (const std::string& text : {line, Read(entry.path() / "environ")}) {
                    if (std::ranges::any_of(m_texts,
                                            [&](const std::string& t) { return text.find(t) != std::string::npos; }))
                        m_showing.insert(pid);
                }
                const std::string stat = Read(entry.path() / "stat");
                std::istringstream fields(stat.substr(std::min(stat.size(), stat.rfind(')') + 1)));
                std::string state;
                std::string parent;
                fields >> state >> parent;
                if (parent == ownPid && line.starts_with("svn"))
                    m_clients.insert(pid);
            }
        }
    }

    std::vector<std::string> m_texts;
    std::set<std::string> m_showing;
    std::set<std::string> m_clients;
    std::jthread m_thread;
};

/// How often the files below a folder hold any of the texts, in any case of their letters.
std::size_t OccurrencesBelow(const platform::SystemPath& folder, const std::vector<std::string>& texts) {
    std::size_t count = 0;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(std::filesystem::path(folder.string()), error)) {
        if (!entry.is_regular_file())
            continue;
        std::string content = testing_support::Contents(entry.path());
        std::ranges::transform(content, content.begin(), [](unsigned char c) { return std::tolower(c); });
        for (const std::string& text : texts) {
            for (std::size_t at = content.find(text); at != std::string::npos; at = content.find(text, at + 1))
                ++count;
        }
    }
    return count;
}

// A password written into the repository's URL logs in to a real server that lets nobody in without one, on every
// operation, and is seen nowhere: not on the command line or in the environment of any process while the client
// runs, not in the log, not in the working copy and not in the client's configuration folder. A working copy that an
// older host checked out through the URL with the password is checked out anew, and the password goes with it.
TEST_F(SvnStore, APasswordInTheRepositorysUrlLogsInAndIsSeenNowhere) {
    const std::string password = "Pw9sl/ash@Kx7q";
    const PasswordServer server(repository.path, password);
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    const std::string url = "svn://u1:" + password + "@" + host + "/repo";
    // Its start and end, raw and encoded, in lower case.
    const std::vector<std::string> texts = {"pw9sl", "kx7q"};
    const platform::SystemPath configuration = platform::EnvironmentVariable("HOME").value_or("") + "/.subversion";

    const std::string oldCopy = Utf8(working[0]) + "/" + Utf8(kProject) + "/box";
    ASSERT_TRUE(platform::RunCommand(
                    {.arguments = {"svn", "checkout", "-q", "--username", "u1", "--password-from-stdin",
                                   "--non-interactive", "--", "svn://u1:Pw9sl%2Fash%40Kx7q@" + host + "/repo", oldCopy},
                     // The copy's folder name is not ASCII, which the client reads only in a UTF-8 locale.
                     .environment = {{"LC_ALL", "C.UTF-8"}, {"LANGUAGE", std::nullopt}},
                     .input = password + "\n"})
                    ->exitCode == 0);
    ASSERT_GT(OccurrencesBelow(working[0], texts), 0u);

    OvuSvnConnector logins[2] = {{L"svn", Wide(url), working[0]}, {L"svn", Wide(url), working[1]}};
    OvmBoxShape& box = sites[0].AddBox(L"pump");
    const std::wstring uuid = box.GetUUID();
    int first = 0;
    const std::pair<const char*, std::function<bool()>> steps[] = {
        {"commit",
         [&] {
             const ConnectorScope scope(logins[0]);
             const Manager::CommitResult result = manager.CommitBox(&sites[0].files(), {});
             first = result.GetRevisionNumberAfterCommit();
             return result.IsSuccess();
         }},
        {"update",
         [&] {
             const ConnectorScope scope(logins[1]);
             return manager.UpdateBox(&sites[1].files()) && sites[1].FindBox(uuid);
         }},
        {"commit of an edit",
         [&] {
             const ConnectorScope scope(logins[1]);
             OvmBoxShape* theirs = sites[1].FindBox(uuid);
             if (theirs)
                 theirs->SetName(L"pump 2");
             return theirs && manager.CommitBox(&sites[1].files(), {}).IsSuccess();
         }},
        {"cat",
         [&] {
             const ConnectorScope scope(logins[0]);
             std::string record;
             bool deleted = true;
             return manager.FetchRecord(&sites[0].files(), Manager::Box, uuid, Manager::kNewestRevision, record,
                                        deleted) &&
                    record.find("pump 2") != std::string::npos;
         }},
        {"log",
         [&] {
             const ConnectorScope scope(logins[0]);
             std::vector<Manager::CommitLog> logs;
             const bool read = manager.GetProjectDataTypeCommitLog(&sites[0].files(), Manager::Box,
                                                                   Manager::kNewestRevision, 5, logs);
             EXPECT_EQ(logs.size(), 3u); // The type's folder, the record and its edit.
             return read;
         }},
        {"diff",
         [&] {
             const ConnectorScope scope(logins[0]);
             std::vector<Manager::ElementDiffInfo> diffs;
             return manager.DiffProjectDataType(&sites[0].files(), Manager::Box, Manager::kNewestRevision, first,
                                                diffs) == Manager::DiffSuccess;
         }},
    };
    std::cout << "command | command lines and environments | log | working copies | configuration folder\n";
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        const testing_support::LogCapture log;
        ProcessWatcher watcher({password, "Pw9sl%2Fash%40Kx7q", "pw9sl%2fash%40kx7q"});
        EXPECT_TRUE(step());
        const std::size_t showing = watcher.Showing();
        std::size_t logged = 0;
        for (std::string message : log.Messages()) {
            std::ranges::transform(message, message.begin(), [](unsigned char c) { return std::tolower(c); });
            logged +=
                std::ranges::any_of(texts, [&](const std::string& t) { return message.find(t) != std::string::npos; });
        }
        const std::size_t copies = OccurrencesBelow(working[0], texts) + OccurrencesBelow(working[1], texts);
        const std::size_t configured = OccurrencesBelow(configuration, texts);
        std::cout << name << " | " << showing << " (" << watcher.ClientsSeen() << " client runs seen) | " << logged
                  << " | " << copies << " | " << configured << "\n";
        EXPECT_GT(watcher.ClientsSeen(), 0u);
        EXPECT_EQ(showing, 0u);
        EXPECT_EQ(logged, 0u);
        EXPECT_EQ(copies, 0u);
        EXPECT_EQ(configured, 0u);
    }
    EXPECT_EQ(box.GetShareStatus(), OvmSharedElement::Synchronized);
}

/// A loopback port that stands for a repository behind a lost connection, for as long as it lives: it accepts each
/// connection and then says nothing, or first passes on the greeting of a real server and then stalls, or relays
/// everything to the real server.
class StallingRepository {
public:
    enum class Mode { Silent, GreetAndStall, Relay };

    explicit StallingRepository(int serverPort) : m_serverPort(serverPort) {
        EXPECT_EQ(pipe(m_stop), 0);
        m_port = BindToFreeLoopbackPort(m_listener);
        EXPECT_NE(m_port, 0);
        EXPECT_EQ(listen(m_listener, 16), 0);
        m_accepting = std::thread([this] { Accept(); });
    }
    StallingRepository(const StallingRepository&) = delete;
    StallingRepository& operator=(const StallingRepository&) = delete;
    ~StallingRepository() {
        close(m_stop[1]); // Every thread wakes up at the end of the pipe.
        m_accepting.join();
        for (std::thread& connection : m_connections)
            connection.join();
        close(m_stop[0]);
        close(m_listener);
    }

    int port() const { return m_port; }
    /// For the connections that come from now on.
    void SetMode(Mode mode) { m_mode = mode; }

private:
    /// Waits for one of the sockets to be readable; false once the listener ends.
    bool WaitFor(std::vector<int> sockets) const {
        std::vector<pollfd> polled{{m_stop[0], POLLIN, 0}};
        for (const int socket : sockets)
            polled.push_back({socket, POLLIN, 0});
        while (poll(polled.data(), polled.size(), -1) < 0) {
        }
        return polled[0].revents == 0;
    }
    void Accept() {
        while (WaitFor({m_listener})) {
            const int client = accept(m_listener, nullptr, nullptr);
            if (client >= 0)
                m_connections.emplace_back([this, client, mode = m_mode.load()] { Serve(client, mode); });
        }
    }
    void Serve(int client, Mode mode) {
        const int server = socket(AF_INET, SOCK_STREAM, 0);
        if (mode != Mode::Silent) {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(static_cast<std::uint16_t>(m_serverPort));
            EXPECT_EQ(connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        }
        std::array<char, 65536> block{};
        bool greeted = false;
        // Silent, or greeted: the connection stays open and nothing more passes until the end.
        while (WaitFor(mode == Mode::Relay                       ? std::vector{client, server}
                       : mode == Mode::GreetAndStall && !greeted ? std::vector{server}
                                                                 : std::vector<int>{})) {
            bool ended = false;
            for (const auto& [from, to] : {std::pair{server, client}, std::pair{client, server}}) {
                pollfd ready{from, POLLIN, 0};
                if (mode != Mode::Relay && from == client)
                    continue;
                if (poll(&ready, 1, 0) != 1)
                    continue;
                const ssize_t length = read(from, block.data(), block.size());
                ended = ended || length <= 0 || write(to, block.data(), static_cast<std::size_t>(length)) != length;
                greeted = true;
            }
            if (ended)
                break;
        }
        close(server);
        close(client);
    }

    int m_serverPort;
    int m_listener = socket(AF_INET, SOCK_STREAM, 0);
    int m_stop[2] = {-1, -1};
    int m_port = 0;
    std::atomic<Mode> m_mode = Mode::Silent;
    std::thread m_accepting;
    std::vector<std::thread> m_connections;
};

// A repository that accepted the connection and fell silent, before or after its greeting, holds no update or commit
// for longer than the client's idle limit: each fails with an error entry saying so, the commit keeps the element it
// did not send, and once the repository answers again, the next commit sends it.
TEST_F(SvnStore, ARepositoryThatStopsAnsweringFailsTheCallAfterTheIdleLimit) {
    const PasswordServer server(repository.path, "right");
    StallingRepository stalling(server.port());
    const std::wstring root = L"svn://u1:right@127.0.0.1:" + std::to_wstring(stalling.port()) + L"/repo";
    OvuSvnConnector connector(L"svn", root, working[0]);
    EXPECT_EQ(connector.GetClientIdleLimit(), OvuSvnConnector::kDefaultClientIdleLimit);
    constexpr auto kIdle = std::chrono::milliseconds(1000);
    connector.SetClientIdleLimit(kIdle);
    const ConnectorScope scope(connector);
    OvmBoxShape& box = sites[0].AddBox(L"pump");
    std::cout << "repository | update answered after | commit answered after (ms)\n";
    for (const auto& [name, mode] : {std::pair{"silent", StallingRepository::Mode::Silent},
                                     std::pair{"greets and stalls", StallingRepository::Mode::GreetAndStall}}) {
        SCOPED_TRACE(name);
        stalling.SetMode(mode);
        const testing_support::LogCapture log;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(manager.UpdateBox(&sites[0].files()));
        const auto updated = std::chrono::steady_clock::now();
        const Manager::CommitResult commit = manager.CommitBox(&sites[0].files(), {});
        const auto committed = std::chrono::steady_clock::now();
        EXPECT_EQ(commit.GetResult(), Code::Unknown);
        EXPECT_EQ(box.GetShareStatus(), OvmSharedElement::Added);
        EXPECT_TRUE(log.Contains("made no progress for 1000 ms and was stopped"));
        EXPECT_LT(updated - start, 4 * kIdle);
        EXPECT_LT(committed - updated, 4 * kIdle);
        std::cout << name << " | " << std::chrono::duration_cast<std::chrono::milliseconds>(updated - start).count()
                  << " | " << std::chrono::duration_cast<std::chrono::milliseconds>(committed - updated).count()
                  << "\n";
    }
    stalling.SetMode(StallingRepository::Mode::Relay);
    const Manager::CommitResult commit = manager.CommitBox(&sites[0].files(), {});
    ASSERT_TRUE(commit.IsSuccess()) << commit.GetErrorMessage();
    ExpectStored(box);
}

// A commit whose client makes no progress while it sends, or after the repository took the records and before it
// said so, fails; the element is kept, the next update takes the repository's record for its own where it is there,
// and the next commit sends what is not.
TEST_F(SvnStore, ACommitStoppedWithoutProgressKeepsItsElementForTheNextCommit) {
    for (const std::string when : {"before", "after"}) {
        SCOPED_TRACE(when);
        const platform::SystemPath client = testing_support::WriteFile(
            testing_support::Scratch("bin " + when + "/svn"),
            when == "before" ? "#!/bin/sh\n[ \"$1\" = commit ] && exec sleep 60\nexec svn \"$@\"\n"
                             : "#!/bin/sh\nsvn \"$@\" || exit\n[ \"$1\" = commit ] && exec sleep 60\nexit 0\n");
        ASSERT_EQ(chmod(client.c_str(), 0700), 0);
        OvuSvnConnector stalling(client.wstring(), repository.Url(), working[0]);
        stalling.SetClientIdleLimit(std::chrono::milliseconds(500));
        OvmBoxShape& box = sites[0].AddBox(L"pump " + Wide(when));
        {
            const ConnectorScope scope(stalling);
            const testing_support::LogCapture log;
            EXPECT_EQ(manager.CommitBox(&sites[0].files(), {}).GetResult(), Code::Unknown);
            EXPECT_TRUE(log.Contains("\"commit\" of"));
            EXPECT_TRUE(log.Contains("made no progress"));
        }
        EXPECT_EQ(box.GetShareStatus(), OvmSharedElement::Added);
        const ConnectorScope scope(connectors[0]);
        ASSERT_TRUE(manager.UpdateBox(&sites[0].files()));
        EXPECT_EQ(box.GetShareStatus(), when == "before" ? OvmSharedElement::Added : OvmSharedElement::Synchronized);
        if (when == "before") {
            const Manager::CommitResult commit = manager.CommitBox(&sites[0].files(), {});
            ASSERT_TRUE(commit.IsSuccess()) << commit.GetErrorMessage();
        }
        ExpectStored(box);
    }
}

// The client calls a URL that no repository answers, such as one of a misspelt scheme, as missing as the folder of a
// project that nobody has shared yet. Only that is an update that finds nothing and succeeds; the others fail.
TEST_F(SvnStore, AnUpdateThroughAUrlThatNoRepositoryAnswersFails) {
    for (const std::string& root : {"fiel://" + repository.path.string(), std::string("fiel://127.0.0.1:1/repo")}) {
        SCOPED_TRACE(root);
        OvuSvnConnector spoilt(L"svn", OrvaneBaseEnv::ConvertStringUTF8IntoUCS2(root), working[0]);
        const ConnectorScope scope(spoilt);
        const testing_support::LogCapture log;
        EXPECT_FALSE(manager.UpdateBox(&sites[0].files()));
        EXPECT_TRUE(log.Contains("no repository answers"));
    }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kMemoryIsMeasured = false; ///< The sanitizers hold freed memory back and pad what is in use.
#else
constexpr bool kMemoryIsMeasured = true;
#endif

/// How far this process's resident memory rises above what it was at the start, at its highest while this lives.
class MemoryRise {
public:
    MemoryRise() {
        malloc_trim(0);                                // What earlier work left free is no longer counted as in use.
        std::ofstream("/proc/self/clear_refs") << "5"; // Starts the peak afresh.
        m_start = Field("VmRSS:");
    }
    /// In bytes.
    double Bytes() const { return static_cast<double>(Field("VmHWM:") - m_start) * 1024; }

private:
    static long Field(const std::string& name) {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with(name))
                return std::stol(line.substr(name.size()));
        }
        return 0;
    }
    long m_start = 0;
};

// A peer's record is read no further than the largest that a store takes: one byte more is refused with an error
// entry, and the client stopped there.
TEST_F(SvnStore, APeersRecordPastTheLargestAStoreTakesIsRefused) {
    sites[0].AddBox(L"pump");
    ASSERT_TRUE(As(0, [&](OvmFiles& files) { return manager.CommitBox(&files, {}); }).IsSuccess());
    const std::string peer = testing_support::Scratch("peer wc").string();
    RunTool({"svn", "checkout", "-q", "--", typeUrl, peer});
    testing_support::WriteFile(peer + "/at-limit", std::string(store::kMaxRecordBytes, 'a'));
    testing_support::WriteFile(peer + "/past-limit", std::string(store::kMaxRecordBytes + 1, 'a'));
    RunTool({"svn", "add", "-q", "--", peer + "/at-limit", peer + "/past-limit"});
    RunTool({"svn", "commit", "-q", "-m", "large", "--", peer});

    const ConnectorScope scope(connectors[0]);
    std::string record;
    bool deleted = true;
    std::optional<MemoryRise> rise(std::in_place);
    ASSERT_TRUE(
        manager.FetchRecord(&sites[0].files(), Manager::Box, L"at-limit", Manager::kNewestRevision, record, deleted));
    const double multiple = rise->Bytes() / static_cast<double>(store::kMaxRecordBytes);
    rise.reset();
    std::cout << "record of " << store::kMaxRecordBytes << " bytes: peak " << multiple << " times its size\n";
    EXPECT_TRUE(!kMemoryIsMeasured || multiple < 2) << multiple;
    EXPECT_EQ(record.size(), store::kMaxRecordBytes);
    EXPECT_FALSE(deleted);
    record.clear();
    const testing_support::LogCapture log;
    EXPECT_FALSE(
        manager.FetchRecord(&sites[0].files(), Manager::Box, L"past-limit", Manager::kNewestRevision, record, deleted));
    EXPECT_TRUE(record.empty());
    EXPECT_TRUE(log.Contains("\"cat\" of " + typeUrl + "/past-limit"));
    EXPECT_TRUE(log.Contains("was stopped there"));

    // An update refuses that record alone, naming it, and takes the others.
    const std::wstring gauge = sites[1].AddBox(L"gauge").GetUUID();
    ASSERT_TRUE(As(1, [&](OvmFiles& files) { return manager.CommitBox(&files, {}); }).IsSuccess());
    EXPECT_TRUE(As(0, [&](OvmFiles& files) { return manager.UpdateBox(&files); }));
    EXPECT_NE(sites[0].FindBox(gauge), nullptr);
    EXPECT_TRUE(log.Contains("/past-limit of a peer is larger than a store takes"));
}

/// The most memory that this process has had in use so far, in KiB.
long PeakMemoryKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The client's status of a copy of many records, as large as is read: the update reads it in a small multiple of its
// size and refuses one byte more with an error entry.
TEST_F(SvnStore, AWorkingCopysStatusAtItsLimitCostsASmallMultipleOfItsSize) {
    sites[0].AddBox(L"pump");
    ASSERT_TRUE(As(0, [&](OvmFiles& files) { return manager.CommitBox(&files, {}); }).IsSuccess());
    const std::string copy = Utf8(working[0] + L"/" + kProject + L"/box");
    const platform::SystemPath xml = testing_support::Scratch("status.xml");
    const platform::SystemPath client = testing_support::WriteFile(testing_support::Scratch("bin/svn status"),
                                                                   "#!/bin/sh\n[ \"$1\" = status ] && exec cat '" +
                                                                       xml.string() + "'\nexec svn \"$@\"\n");
    ASSERT_EQ(chmod(client.c_str(), 0700), 0);
    OvuSvnConnector connector(client.wstring(), repository.Url(), working[0]);
    for (const std::size_t size : {svn::kMaxStatusBytes, svn::kMaxStatusBytes + 1}) {
        SCOPED_TRACE(size);
        // Files of the copy that the client does not track yet: read, and passed over.
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<status>\n<target path=\"" + copy + "\">\n";
        const std::string tail = "</target>\n</status>\n";
        for (int i = 0; text.size() + tail.size() < size; ++i) {
            std::string entry = "<entry path=\"" + copy + "/" + std::to_string(100000000 + i) +
                                "-0c4f-4d5e-9a6b-7c8d9e0f1a2b\">\n<wc-status props=\"none\" item=\"unversioned\">\n"
                                "</wc-status>\n</entry>\n";
            const std::size_t room = size - text.size() - tail.size();
            if (entry.size() > room)
                entry = std::string(room, '\n'); // Blank lines fill it to the byte.
            text += entry;
        }
        text += tail;
        ASSERT_EQ(text.size(), size);
        testing_support::WriteFile(xml, text);
        text = {};
        const ConnectorScope scope(connector);
        const testing_support::LogCapture log;
        const MemoryRise rise;
        const bool updated = manager.UpdateBox(&sites[0].files());
        const double multiple = rise.Bytes() / static_cast<double>(size);
        std::cout << "status of " << size << " bytes: peak " << multiple << " times its size\n";
        EXPECT_TRUE(!kMemoryIsMeasured || multiple < 4) << multiple;
        EXPECT_EQ(updated, size <= svn::kMaxStatusBytes);
        EXPECT_EQ(log.Contains("was stopped there"), size > svn::kMaxStatusBytes);
    }
}

// A diff hands back every changed record of both sides at once; it reads each of them once, straight into the entry
// it hands back, so that it costs little more than what it hands back.
TEST_F(SvnStore, ADiffCostsLittleMoreThanTheRecordsItHandsBack) {
    constexpr std::size_t kRecord = std::size_t{16} << 20;
    sites[0].AddBox(L"pump");
    ASSERT_TRUE(As(0, [&](OvmFiles& files) { return manager.CommitBox(&files, {}); }).IsSuccess());
    const std::string peer = testing_support::Scratch("peer wc").string();
    RunTool({"svn", "checkout", "-q", "--", typeUrl, peer});
    const char* const names[] = {"first-large", "second-large"};
    for (const char* name : names)
        testing_support::WriteFile(peer + "/" + name, std::string(kRecord, 'o'));
    RunTool({"svn", "add", "-q", "--", peer + "/" + names[0], peer + "/" + names[1]});
    RunTool({"svn", "commit", "-q", "-m", "older", "--", peer});
    const int older = std::stoi(RunTool({"svnlook", "youngest", repository.path.string()}));
    for (const char* name : names)
        testing_support::WriteFile(peer + "/" + name, std::string(kRecord, 'n'));
    RunTool({"svn", "commit", "-q", "-m", "newer", "--", peer});

    const ConnectorScope scope(connectors[0]);
    std::vector<Manager::ElementDiffInfo> diffs;
    const MemoryRise rise;
    ASSERT_EQ(manager.DiffProjectDataType(&sites[0].files(), Manager::Box, older + 1, older, diffs),
              Manager::DiffSuccess);
    const double handedBack = 4.0 * kRecord;
    const double multiple = rise.Bytes() / handedBack;
    std::cout << "diff handing back " << handedBack << " bytes of records: peak " << multiple << " times that\n";
    ASSERT_EQ(diffs.size(), 2u);
    for (const Manager::ElementDiffInfo& diff : diffs) {
        EXPECT_EQ(diff.GetOlderRevisionRecord(), std::string(kRecord, 'o'));
        EXPECT_EQ(diff.GetNewerRevisionRecord(), std::string(kRecord, 'n'));
    }
    EXPECT_TRUE(!kMemoryIsMeasured || multiple < 1.5) << multiple;
}

/// While it lives, sums the sizes of the files below some folders as often as it can, and keeps the largest sum.
class DiskUse {
public:
    explicit DiskUse(std::vector<std::filesystem::path> folders)
        : m_folders(std::move(folders)), m_thread([this](const std::stop_token& stop) {
              while (!stop.stop_requested())
                  m_peak = std::max(m_peak.load(), Now());
          }) {}

    /// In bytes.
    std::uint64_t Peak() {
        m_thread.request_stop();
        if (m_thread.joinable())
            m_thread.join();
        return m_peak;
    }

private:
    std::uint64_t Now() const {
        std::uint64_t sum = 0;
        for (const std::filesystem::path& folder : m_folders) {
            std::error_code error;
            for (auto entry = std::filesystem::recursive_directory_iterator(folder, error);
                 !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error)) {
                std::error_code sizeError;
                const std::uintmax_t size = entry->is_regular_file(sizeError) ? entry->file_size(sizeError) : 0;
                if (!sizeError)
                    sum += size;
            }
        }
        return sum;
    }

    std::vector<std::filesystem::path> m_folders;
    std::atomic<std::uint64_t> m_peak = 0;
    std::jthread m_thread;
};

// A diff whose records pass its limits, all of them together or one alone, is refused before anything is copied:
// the temporary disk it takes stays far below one record. Within the limits the same records are handed back.
TEST_F(SvnStore, ADiffPastItsLimitsIsRefusedBeforeAnythingIsCopied) {
    constexpr std::size_t kRecord = std::size_t{30} << 20;
    sites[0].AddBox(L"pump");
    ASSERT_TRUE(As(0, [&](OvmFiles& files) { return manager.CommitBox(&files, {}); }).IsSuccess());
    const std::string peer = testing_support::Scratch("peer wc").string();
    RunTool({"svn", "checkout", "-q", "--", typeUrl, peer});
    std::vector<std::string> names;
    for (int i = 0; i < 5; ++i)
        names.push_back(peer + "/large-" + std::to_string(i));
    const auto commit = [&](char letter, std::size_t size) {
        for (const std::string& name : names)
            testing_support::WriteFile(name, std::string(size, letter));
        RunTool({"svn", "add", "-q", "--force", "--", names[0], names[1], names[2], names[3], names[4]});
        RunTool({"svn", "commit", "-q", "-m", "large", "--", peer});
        return std::stoi(RunTool({"svnlook", "youngest", repository.path.string()}));
    };
    const int older = commit('o', kRecord);
    const int newer = commit('n', kRecord);
    // One record past the largest a store takes.
    testing_support::WriteFile(names[0], std::string(store::kMaxRecordBytes + 1, 'x'));
    RunTool({"svn", "commit", "-q", "-m", "huge", "--", peer});
    const int huge = newer + 1;

    const ConnectorScope scope(connectors[0]);
    const std::vector<std::filesystem::path> temporary = {platform::EnvironmentVariable("TMPDIR").value_or("/tmp"),
                                                          Utf8(OrvaneBaseEnv::GetWorkFolderPath())};
    struct Case {
        const char* what;
        std::function<Manager::DiffResult()> diff;
        const char* logged;
    };
    std::vector<Manager::ElementDiffInfo> diffs;
    Manager::ElementDiffInfo diff;
    const Case cases[] = {
        {"5 records of 30 MiB on both sides",
         [&] { return manager.DiffProjectDataType(&sites[0].files(), Manager::Box, newer, older, diffs); },
         "more than the 268435456 that one diff hands back"},
        {"a record past the largest",
         [&] { return manager.DiffElement(&sites[0].files(), Manager::Box, L"large-0", huge, newer, diff); },
         "is larger than a store takes"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const testing_support::LogCapture log;
        DiskUse disk(temporary);
        EXPECT_EQ(test.diff(), Manager::DiffNotAvailable);
        const std::uint64_t peak = disk.Peak();
        std::cout << "diff of " << test.what << ": " << peak << " bytes of temporary files at most\n";
        EXPECT_LT(peak, kRecord / 4);
        EXPECT_TRUE(log.Contains(test.logged));
        EXPECT_TRUE(diffs.empty());
    }
    // One element of both sizes is within the limits.
    ASSERT_EQ(manager.DiffElement(&sites[0].files(), Manager::Box, L"large-1", newer, older, diff),
              Manager::DiffSuccess);
    EXPECT_EQ(diff.GetOlderRevisionRecord(), std::string(kRecord, 'o'));
    EXPECT_EQ(diff.GetNewerRevisionRecord(), std::string(kRecord, 'n'));
}

// A peer who commits a record past the largest between the diff's look at the sizes and its copies, asked for the
// newest revision, adds nothing to what the diff copies: the newest revision is the one whose sizes were looked at.
TEST_F(SvnStore, APeersCommitDuringADiffOfTheNewestRevisionIsNotCopied) {
    OvmBoxShape& box = sites[0].AddBox(L"pump");
    const Manager::CommitResult first = As(0, [&](OvmFiles& files) { return manager.CommitBox(&files, {}); });
    ASSERT_TRUE(first.IsSuccess());
    box.SetName(L"pump 2");
    ASSERT_TRUE(As(0, [&](OvmFiles& files) { return manager.CommitBox(&files, {}); }).IsSuccess());
    const std::string peer = testing_support::Scratch("peer wc").string();
    RunTool({"svn", "checkout", "-q", "--", typeUrl, peer});
    testing_support::WriteFile(peer + "/late", std::string(store::kMaxRecordBytes + 1, 'x'));
    RunTool({"svn", "add", "-q", "--", peer + "/late"});
    // The peer's commit comes right before the client's diff that copies the records.
    const platform::SystemPath client = testing_support::WriteFile(
        testing_support::Scratch("bin/svn"), "#!/bin/sh\n[ \"$1\" = diff ] && [ \"$2\" = --diff-cmd ] && svn commit -q "
                                             "-m late -- '" +
                                                 peer + "' >/dev/null\nexec svn \"$@\"\n");
    ASSERT_EQ(chmod(client.c_str(), 0700), 0);
    OvuSvnConnector late(client.wstring(), repository.Url(), working[0]);
    const ConnectorScope scope(late);

    DiskUse disk({platform::EnvironmentVariable("TMPDIR").value_or("/tmp"), Utf8(OrvaneBaseEnv::GetWorkFolderPath())});
    std::vector<Manager::ElementDiffInfo> diffs;
    EXPECT_EQ(manager.DiffProjectDataType(&sites[0].files(), Manager::Box, Manager::kNewestRevision,
                                          first.GetRevisionNumberAfterCommit(), diffs),
              Manager::DiffSuccess);
    EXPECT_LT(disk.Peak(), store::kMaxRecordBytes / 16);
    ASSERT_EQ(diffs.size(), 1u);
    EXPECT_EQ(diffs[0].GetElementUuid(), box.GetUUID());
    EXPECT_THAT(RunTool({"svn", "log", "-q", "--", typeUrl}),
                HasSubstr("r" + std::to_string(first.GetRevisionNumberAfterCommit() + 2)));
}

// The client passes on all that a repository's hook writes, which has no end of its own. The commit fails, the log
// names the hook, and only a small part of the text is ever kept.
TEST_F(SvnStore, AnEndlessErrorTextFromTheRepositoryCostsNoMoreThanItsStart) {
    constexpr std::size_t kHookText = std::size_t{64} << 20;
    sites[0].AddBox(L"pump");
    ASSERT_TRUE(As(0, [&](OvmFiles& files) { return manager.CommitBox(&files, {}); }).IsSuccess());
    const platform::SystemPath hook = repository.path / "hooks" / "pre-commit";
    testing_support::WriteFile(hook, "#!/bin/sh\n/usr/bin/head -c " + std::to_string(kHookText) +
                                         " /dev/zero | /usr/bin/tr '\\0' x >&2\nexit 1\n");
    ASSERT_EQ(chmod(hook.c_str(), 0700), 0);
    OvmBoxShape& shape = sites[0].AddBox(L"valve");
    const testing_support::LogCapture log;
    const long before = PeakMemoryKiB();
    EXPECT_EQ(As(0, [&](OvmFiles& files) { return manager.CommitBox(&files, {}); }).GetResult(), Code::Conflicted);
    EXPECT_LT(PeakMemoryKiB() - before, static_cast<long>(kHookText / 4 / 1024));
    EXPECT_EQ(shape.GetShareStatus(), OvmSharedElement::Added);
    EXPECT_TRUE(log.Contains("Commit blocked by pre-commit hook"));
}

// A commit's message is its author's own, as long as they like: a log whose text passes the largest that is read is
// refused with an error entry, and the log of the other revisions still reads.
TEST_F(SvnStore, ACommitLogPastTheLargestReadIsRefused) {
    sites[0].AddBox(L"pump");
    ASSERT_TRUE(As(0, [&](OvmFiles& files) { return manager.CommitBox(&files, {}); }).IsSuccess());
    sites[0].AddBox(L"valve");
    ASSERT_TRUE(As(0, [&](OvmFiles& files) { return manager.CommitBox(&files, {}); }).IsSuccess());
    const int newest = std::stoi(RunTool({"svnlook", "youngest", repository.path.string()}));
    const platform::SystemPath message = testing_support::Scratch("long message");
    testing_support::WriteFile(message, std::string(svn::kMaxLogBytes, 'm'));
    RunTool({"svnadmin", "setlog", "--bypass-hooks", "-r", std::to_string(newest), "--", repository.path.string(),
             message.string()});

    const ConnectorScope scope(connectors[0]);
    std::vector<Manager::CommitLog> logs;
    const testing_support::LogCapture log;
    EXPECT_FALSE(manager.GetProjectDataTypeCommitLog(&sites[0].files(), Manager::Box, newest, 2, logs));
    EXPECT_TRUE(logs.empty());
    EXPECT_TRUE(log.Contains("was stopped there"));
    ASSERT_TRUE(manager.GetProjectDataTypeCommitLog(&sites[0].files(), Manager::Box, newest - 1, 1, logs));
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].GetRevisionNumber(), newest - 1);

    // A message that leaves the log just below the limit is read whole, in a small multiple of its size: each of its
    // characters is held wide once.
    constexpr std::size_t kMessage = svn::kMaxLogBytes - 4096;
    testing_support::WriteFile(message, std::string(kMessage, 'm'));
    RunTool({"svnadmin", "setlog", "--bypass-hooks", "-r", std::to_string(newest), "--", repository.path.string(),
             message.string()});
    logs.clear();
    const MemoryRise rise;
    ASSERT_TRUE(manager.GetProjectDataTypeCommitLog(&sites[0].files(), Manager::Box, newest, 2, logs));
    const double multiple = rise.Bytes() / static_cast<double>(kMessage);
    std::cout << "log of " << kMessage << " bytes: peak " << multiple << " times its size\n";
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[0].GetComment().size(), kMessage);
    EXPECT_TRUE(!kMemoryIsMeasured || multiple < 10) << multiple;
}

TEST_F(SvnStore, AProjectUuidThatIsNoPlainNameReachesNoRepository) {
    Site hostile(testing_support::Scratch("hostile").wstring(), L"-x");
    hostile.AddBox(L"pump");
    const ConnectorScope scope(connectors[0]);
    EXPECT_EQ(manager.CommitBox(&hostile.files(), {}).GetResult(), Code::NotSetupConnector);
    std::vector<Manager::CommitLog> logs;
    EXPECT_FALSE(
        manager.GetProjectDataTypeCommitLog(&hostile.files(), Manager::Box, Manager::kNewestRevision, 5, logs));
    EXPECT_EQ(RunTool({"svn", "ls", "--", repository.url}), "");
}

} // namespace
} // namespace ovbase
