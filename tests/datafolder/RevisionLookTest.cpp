#include "RevisionFixture.h"
#include "ovbase/foundation/OvuIniFile.h"
#include "platform/Text.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

// A look that fails anywhere in a listing, a delete or an open costs the session none of its work, leaves every
// revision with its parent, and the call says whether it did what it was asked.
namespace ovbase {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing_support::Contents;
using Manager = OvuProjectRevisionManagerBase;

/// Fails the `n`th change of the file system, and no other.
class FailingNthChange {
public:
    explicit FailingNthChange(int n) {
        s_left = n;
        platform::SetFileChangeHook(Change);
    }
    FailingNthChange(const FailingNthChange&) = delete;
    FailingNthChange& operator=(const FailingNthChange&) = delete;
    ~FailingNthChange() { platform::SetFileChangeHook(nullptr); }

    bool Reached() const { return s_left <= 0; }

private:
    static bool Change() { return --s_left != 0; }
    static inline std::atomic<int> s_left{0};
};

const std::map<int, int> kChain{{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}};

/// Revisions 1 to 5, each the child of the one before, whose information files have lost their cached versions; the
/// session holds revision 5 and has worked on it since: "work.db" is new and "model.db" edited.
class FailedLooks : public RevisionFixture {
protected:
    void SetUp() override {
        RevisionFixture::SetUp();
        for (int revision = 1; revision <= 5; ++revision) {
            WriteSideFiles({{L"Database/model.db", "database " + std::to_string(revision)}});
            ASSERT_EQ(manager.SaveProjectRevision(L"", controller), revision);
            OvuIniFile info(Contents(InfoFile(revision)));
            info.RemoveSection("XmlInfo");
            Write(InfoFile(revision), info.Text());
        }
        WriteSideFiles({{L"Database/model.db", "edited"}, {L"Database/work.db", "unsaved work"}});
        fs::copy(Store(), pristine, fs::copy_options::recursive);
    }

    fs::path Store() const { return platform::SystemPath(project + L"/Revision").string(); }
    std::wstring InfoFile(int revision) const { return RevisionFolder(revision) + L"/RevInfo.dat"; }

    /// The revisions as they were made, whatever an earlier round did to them.
    void RestoreStore() const {
        fs::remove_all(Store());
        fs::copy(pristine, Store(), fs::copy_options::recursive);
    }

    /// The session's own files are as its host left them.
    void ExpectWorkKept() const {
        EXPECT_EQ(Contents(project + L"/Database/work.db"), "unsaved work");
        EXPECT_EQ(Contents(project + L"/Database/model.db"), "edited");
        EXPECT_THAT(Contents(xmlFile), testing::HasSubstr("<project_revision>5</project_revision>"));
    }

    /// What a listing or a save cached of a revision's versions is what its XML file says.
    void ExpectCachedVersionsRight(int last = 5) const {
        for (int revision = 1; revision <= last; ++revision) {
            const std::optional<OvuIniFile> info = OvuIniFile::Read(InfoFile(revision));
            ASSERT_TRUE(info) << revision;
            if (info->FindText("XmlInfo", "PtSchemaVer")) {
                EXPECT_EQ(info->GetInt("XmlInfo", "PtSchemaVer"), 7) << revision;
                EXPECT_EQ(info->GetInt("XmlInfo", "DrSchemaVer"), 3) << revision;
                EXPECT_EQ(info->GetText("XmlInfo", "AboutBoxVer"), "2.1") << revision;
            }
        }
    }

    /// Deletes revision 3 with the nth look or change failing, for each n until the delete no longer comes to it.
    template <class Failing, class... Arguments>
    void DeleteThreeWithEachFailing(const char* what, const Arguments&... arguments);

    const fs::path pristine = testing_support::Scratch("pristine").string();
};

std::map<int, int> ParentsIn(const std::vector<OvuProjectRevision>& revisions) {
    std::map<int, int> parents;
    for (const OvuProjectRevision& revision : revisions)
        parents[revision.GetRevisionNumber()] = revision.GetParentRevisionNumber();
    return parents;
}

TEST_F(FailedLooks, ListingIsWholeOrFails) {
    bool reached = true;
    for (int look = 1; reached; ++look) {
        SCOPED_TRACE(testing::Message() << "failed look " << look);
        RestoreStore();
        std::vector<OvuProjectRevision> revisions;
        bool listed = false;
        const testing_support::LogCapture log;
        {
            const FailingNthLook failing("/Revision/", look);
            listed = Manager::GetProjectRevisionList(project, revisions);
            reached = failing.Reached();
        }
        // A host opens the newest revision listed: one left out would have it copy an older one over the work.
        if (listed) {
            EXPECT_EQ(ParentsIn(revisions), kChain);
        } else {
            EXPECT_THAT(revisions, testing::IsEmpty());
            EXPECT_TRUE(log.Contains("cannot tell which revisions there are: cannot look at"));
            EXPECT_TRUE(log.Contains("Input/output error"));
        }
        ExpectCachedVersionsRight();
        if (HasFailure())
            return;
    }
    std::vector<OvuProjectRevision> revisions;
    ASSERT_TRUE(Manager::GetProjectRevisionList(project, revisions));
    EXPECT_EQ(ParentsIn(revisions), kChain);
    ExpectCachedVersionsRight();
}

TEST_F(FailedLooks, SaveCachesNoVersionsThatItCouldNotRead) {
    bool reached = true;
    for (int look = 1; reached; ++look) {
        SCOPED_TRACE(testing::Message() << "failed look " << look);
        RestoreStore();
        int saved = 0;
        {
            const FailingNthLook failing("/6/Top.xml", look);
            saved = manager.SaveProjectRevision(L"", controller);
            reached = failing.Reached();
        }
        ASSERT_EQ(saved, 6);
        ExpectCachedVersionsRight(6);
        // What the save left out, the next listing fills in.
        std::vector<OvuProjectRevision> revisions;
        ASSERT_TRUE(Manager::GetProjectRevisionList(project, revisions));
        ExpectCachedVersionsRight(6);
        EXPECT_THAT(Contents(InfoFile(6)), testing::HasSubstr("PtSchemaVer=7"));
        ASSERT_TRUE(manager.OpenProjectRevision(project, 5));
        if (HasFailure())
            return;
    }
}

TEST_F(FailedLooks, OpenOfTheHeldRevisionKeepsTheWork) {
    bool reached = true;
    for (int look = 1; reached; ++look) {
        SCOPED_TRACE(testing::Message() << "failed look " << look);
        RestoreStore();
        bool opened = false;
        {
            const FailingNthLook failing("/Revision/", look);
            opened = manager.OpenProjectRevision(project, 5);
            reached = failing.Reached();
        }
        ExpectWorkKept();
        EXPECT_EQ(Listed(), kChain);
        // A failed open clears the session, which the next round takes again.
        if (!opened) {
            ASSERT_TRUE(folder.ChangeSession(project));
        }
        if (HasFailure())
            return;
    }
}

/// What a delete of revision 3 may leave: all of the chain when it failed, the chain without 3, and 4 the child of 2,
/// when it succeeded.
void ExpectDeleteOfThree(bool answer, const Manager::DeleteResults& results, const std::map<int, int>& listed) {
    if (answer) {
        EXPECT_THAT(results, ElementsAre(std::pair(3, Manager::DeleteResult_Succeeded)));
        EXPECT_EQ(listed, (std::map<int, int>{{1, 0}, {2, 1}, {4, 2}, {5, 4}}));
        return;
    }
    EXPECT_THAT(results, ElementsAre(testing::Pair(3, testing::Ne(Manager::DeleteResult_Succeeded))));
    // A delete that fails, also after its child was given the grandparent, leaves every parent as it was.
    EXPECT_EQ(listed, kChain);
}

template <class Failing, class... Arguments>
void FailedLooks::DeleteThreeWithEachFailing(const char* what, const Arguments&... arguments) {
    bool reached = true;
    for (int n = 1; reached; ++n) {
        SCOPED_TRACE(testing::Message() << "failed " << what << " " << n);
        RestoreStore();
        Manager::DeleteResults results;
        bool deleted = false;
        {
            const Failing failing(arguments..., n);
            deleted = manager.DeleteProjectRevision(project, {3}, results);
            reached = failing.Reached();
        }
        ExpectDeleteOfThree(deleted, results, Listed());
        ExpectWorkKept();
        if (HasFailure())
            return;
    }
}

TEST_F(FailedLooks, DeleteGivesTheChildItsGrandparentOrFails) {
    DeleteThreeWithEachFailing<FailingNthLook>("look", std::string("/Revision/"));
}

TEST_F(FailedLooks, DeleteThatMovedTheRevisionAwaySucceeds) {
    // The changes after the move out of the revisions, a sync and the removal, may fail: the revision is gone all the
    // same, and what stays of it is the remains of a delete.
    DeleteThreeWithEachFailing<FailingNthChange>("change");
}

TEST_F(FailedLooks, MessagesNameTheCause) {
    const auto text = [](const wchar_t* key) {
        return std::wstring(OrvaneBaseEnv::LoadStringFromOVBasePool(L"Revision", key));
    };
    const struct {
        const char* name;
        int revision;
        std::function<std::function<void()>()> fail; ///< Breaks the revision; gives what mends it.
        const wchar_t* message;
        std::string logged;
    } cases[] = {
        {"a revision without its folder", 9, [&] { return [] {}; }, L"CannotOpenRevision", ""},
        {"an information file that cannot be read", 2,
         [&] {
             auto failing = std::make_shared<testing_support::FailingLooks>("project/2/RevInfo.dat", EIO);
             return [failing]() mutable { failing.reset(); };
         },
         L"CannotReadRevision", "cannot read " + platform::ToUtf8(InfoFile(2)) + ": Input/output error"},
        {"a store that is missing", 2,
         [&] {
             const fs::path store = Store() / "database" / "2";
             fs::rename(store, Store() / "database" / "away");
             return [this, store] { fs::rename(Store() / "database" / "away", store); };
         },
         L"CannotReadRevision", "is missing"},
        {"a store that cannot be looked at", 2,
         [&] {
             auto failing = std::make_shared<testing_support::FailingLooks>("database/2", EIO);
             return [failing]() mutable { failing.reset(); };
         },
         L"CannotReadRevision", "Input/output error"},
        {"a session file that cannot be looked at", 2,
         [&] {
             auto failing = std::make_shared<testing_support::FailingLooks>(platform::ToUtf8(xmlFile), EIO);
             return [failing]() mutable { failing.reset(); };
         },
         L"CannotCopyRevision", "Input/output error"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const testing_support::LogCapture log;
        manager.messages.clear();
        std::function<void()> mend = test.fail();
        EXPECT_FALSE(manager.OpenProjectRevision(project, test.revision));
        mend();
        EXPECT_THAT(manager.messages, ElementsAre(text(test.message)));
        EXPECT_TRUE(test.logged.empty() || log.Contains(test.logged));
        ExpectWorkKept();
        ASSERT_TRUE(folder.ChangeSession(project));
    }
}

/// The files below `folder`, by path below it, with the hidden ones (locks, temporary files, remains) left out. The
/// information files are taken without the versions that a listing caches in them.
std::map<std::string, std::string> FilesBelow(const fs::path& folder, const fs::path& skipped = {}) {
    std::map<std::string, std::string> files;
    if (!fs::exists(folder))
        return files;
    for (auto entry = fs::recursive_directory_iterator(folder); entry != fs::recursive_directory_iterator(); ++entry) {
        const std::string name = entry->path().filename().string();
        // The lock files, which a failed open gives up with the session, are no file of the project.
        if (name.starts_with('.') || name == "Top.qvproj$" || name == "Top.qvproj~" || entry->path() == skipped) {
            entry.disable_recursion_pending();
            continue;
        }
        if (!entry->is_regular_file())
            continue;
        std::string bytes = Contents(entry->path().string());
        if (name == "RevInfo.dat") {
            OvuIniFile info(bytes);
            info.RemoveSection("XmlInfo");
            bytes = info.Text();
        }
        files[fs::relative(entry->path(), folder).string()] = std::move(bytes);
    }
    return files;
}

using Files = std::map<std::string, std::string>;

/// Whether the files are as expected; the test's log says which are not.
bool Same(const Files& found, const Files& expected) {
    bool same = true;
    for (const auto& [path, bytes] : expected) {
        const auto there = found.find(path);
        if (there == found.end() || there->second != bytes) {
            ADD_FAILURE() << path << (there == found.end() ? " is missing" : " holds \"" + there->second + "\"");
            same = false;
        }
    }
    for (const auto& [path, bytes] : found) {
        if (!expected.contains(path)) {
            ADD_FAILURE() << path << " is there";
            same = false;
        }
    }
    return same;
}

/// Whether the revisions have the parents expected; the test's log says when not.
bool SameParents(const std::map<int, int>& found, const std::map<int, int>& expected) {
    EXPECT_EQ(found, expected);
    return found == expected;
}

/// The set-up of FailedLooks with a comment on each revision, and each call of a host failed at its nth fstat or read
/// of an open file, in turn, with every way that such a call can fail.
class FailedFileCalls : public FailedLooks {
protected:
    void SetUp() override {
        FailedLooks::SetUp();
        for (int revision = 1; revision <= 5; ++revision)
            ASSERT_TRUE(
                manager.ChangeProjectRevisionComment(project, revision, L"comment " + std::to_wstring(revision)));
        fs::remove_all(pristine);
        fs::copy(Store(), pristine, fs::copy_options::recursive);
        session = SessionNow();
        store = FilesBelow(pristine);
    }

    fs::path ProjectPath() const { return platform::SystemPath(project).string(); }
    Files SessionNow() const { return FilesBelow(ProjectPath(), Store()); }

    /// The session and the store as the set-up left them, and a host that has just opened revision 5.
    void Restore() {
        RestoreStore();
        folder.ClearSession();
        for (const auto& entry : fs::directory_iterator(ProjectPath() / "Database"))
            fs::remove(entry.path());
        // What an earlier round set aside is of no use here.
        for (const auto& entry : fs::directory_iterator(ProjectPath())) {
            if (entry.path().filename().string().starts_with("aside-"))
                fs::remove_all(entry.path());
        }
        for (const auto& [path, bytes] : session)
            testing_support::WriteFile((ProjectPath() / path).string(), bytes);
        ASSERT_TRUE(folder.ChangeSession(project));
        host.emplace(&folder);
        ASSERT_TRUE(host->OpenProjectRevision(project, 5));
        Write(SettingsFile(), kSettings);
    }

    static std::wstring SettingsFile() { return testing_support::Scratch("settings.ini").wstring(); }
    static constexpr const char* kSettings = "[A]\nx=1\ny=2\n[B]\nz=3\n";

    /// The committed revisions as they were, but for the files of revision `changed`.
    Files StoreWithout(int changed) const {
        Files files;
        const std::string prefix = "project/" + std::to_string(changed) + "/";
        for (const auto& [path, bytes] : store) {
            if (!path.starts_with(prefix))
                files[path] = bytes;
        }
        return files;
    }
    /// What of the store is there now, of the revisions 1 to 5 and their stores.
    Files StoreNow() const {
        Files files;
        for (auto& [path, bytes] : FilesBelow(Store())) {
            if (store.contains(path))
                files[path] = std::move(bytes);
        }
        return files;
    }

    /// What a host's call did, judged apart from the call's answer.
    struct Outcome {
        bool answer = false;
        bool right = false; ///< Session, store and parents are what that answer means.
    };
    struct Operation {
        const char* name;
        std::function<Outcome()> run;
    };
    std::vector<Operation> Operations();
    /// Once the call is through, the test's own looks see the disk as it is.
    static void StopFailing() { platform::SetOpenFileHook(nullptr); }

    /// What runs of an operation with its 1st, 2nd, ... call of one kind failing came to.
    struct Tally {
        int runs = 0;
        int failedCalls = 0;
        int wrong = 0; ///< With the session, a committed revision, a store or a parent other than the answer says.
        int succeededAfterFailedCall = 0;
    };
    /// Runs `operation` with its nth call of kind `call` getting `fault`, for each n until the operation no longer
    /// comes to it, each from the set-up's state. A `harmless` fault fails nothing. Stops at the first wrong run.
    Tally FailEachCall(const Operation& operation, const char* faultName, platform::OpenFileCall call, int fault,
                       bool harmless = false);

    Files session;
    Files store;
    std::optional<TestManager> host;
};

std::vector<FailedFileCalls::Operation> FailedFileCalls::Operations() {
    const auto revisionFile = [&](int revision, const char* name) {
        return store.at("project/" + std::to_string(revision) + "/" + name);
    };
    return {
        {"open of the session's revision",
         [&] {
             const bool opened = host->OpenProjectRevision(project, 5);
             StopFailing();
             return Outcome{opened, Same(SessionNow(), session) && Same(StoreNow(), store) &&
                                        SameParents(Listed(), kChain) &&
                                        (!opened || host->read.back() == session.at("Top.qvproj") ||
                                         host->read.back() == "<unreadable>")};
         }},
        {"open of revision 3",
         [this, revisionFile] {
             const bool opened = host->OpenProjectRevision(project, 3);
             StopFailing();
             const Files three{{"Top.qvproj", revisionFile(3, "Top.qvrev")},
                               {"Top.qvprojx", revisionFile(3, "Top.xml")},
                               {"Database/model.db", "database 3"}};
             return Outcome{opened, Same(SessionNow(), opened ? three : session) && Same(StoreNow(), store) &&
                                        SameParents(Listed(), kChain)};
         }},
        {"save",
         [&] {
             const int saved = host->SaveProjectRevision(L"six", controller);
             StopFailing();
             Files now = SessionNow();
             bool right = Same(StoreNow(), store);
             if (saved == 6) {
                 std::map<int, int> parents = kChain;
                 parents[6] = 5;
                 const std::wstring six = RevisionFolder(6);
                 right = right && SameParents(Listed(), parents) &&
                         Contents(six + L"/Top.qvrev") == now.at("Top.qvproj") &&
                         Contents(six + L"/Top.xml") == now.at("Top.qvprojx") &&
                         now.at("Top.qvproj") == "native " + controller.marker;
                 const std::optional<OvuIniFile> info = OvuIniFile::Read(six + L"/RevInfo.dat");
                 const std::optional<int> database = info ? info->GetInt("ReferenceInfo", "Database") : std::nullopt;
                 const fs::path stored = Store() / "database" / std::to_string(database.value_or(0));
                 right = right && database &&
                         FilesBelow(stored) == Files{{"model.db", session.at("Database/model.db")},
                                                     {"work.db", session.at("Database/work.db")}};
                 now.erase("Top.qvproj");
                 now.erase("Top.qvprojx");
                 Files work = session;
                 work.erase("Top.qvproj");
                 work.erase("Top.qvprojx");
                 right = right && Same(now, work);
             } else {
                 right = right && saved == -1 && Same(now, session) && SameParents(Listed(), kChain);
             }
             return Outcome{saved == 6, right};
         }},
        {"list",
         [&] {
             std::vector<OvuProjectRevision> revisions;
             const bool listed = Manager::GetProjectRevisionList(project, revisions);
             StopFailing();
             bool right = Same(SessionNow(), session) && Same(StoreNow(), store);
             if (listed) {
                 right = right && ParentsIn(revisions) == kChain;
                 for (const OvuProjectRevision& revision : revisions)
                     right = right && revision.GetRevisionCommentW() ==
                                          L"comment " + std::to_wstring(revision.GetRevisionNumber());
             } else {
                 right = right && revisions.empty();
             }
             return Outcome{listed, right};
         }},
        {"delete of revision 3",
         [&] {
             Manager::DeleteResults results;
             const bool deleted = host->DeleteProjectRevision(project, {3}, results);
             StopFailing();
             const std::map<int, int> parents = Listed();
             bool right = Same(SessionNow(), session);
             if (deleted) {
                 Files expected = StoreWithout(3);
                 OvuIniFile four(expected.at("project/4/RevInfo.dat"));
                 four.SetInt("Information", "ParentRevision", 2);
                 expected["project/4/RevInfo.dat"] = four.Text();
                 right = right && parents == std::map<int, int>{{1, 0}, {2, 1}, {4, 2}, {5, 4}} &&
                         Same(StoreNow(), expected);
             } else {
                 right = right && parents == kChain && Same(StoreNow(), store);
             }
             return Outcome{deleted, right};
         }},
        {"comment change",
         [&] {
             const bool changed = host->ChangeProjectRevisionComment(project, 3, L"changed");
             StopFailing();
             std::vector<OvuProjectRevision> revisions;
             Manager::GetProjectRevisionList(project, revisions);
             bool right = Same(SessionNow(), session) && SameParents(Listed(), kChain);
             for (const OvuProjectRevision& revision : revisions) {
                 const int number = revision.GetRevisionNumber();
                 right = right && revision.GetRevisionCommentW() ==
                                      (changed && number == 3 ? L"changed" : L"comment " + std::to_wstring(number));
             }
             return Outcome{changed, right && StoreWithout(3) == [&] {
                                Files files = StoreNow();
                                for (auto it = files.begin(); it != files.end();)
                                    it = it->first.starts_with("project/3/") ? files.erase(it) : std::next(it);
                                return files;
                            }()};
         }},
        {"settings update",
         [&] {
             const std::wstring settings = SettingsFile();
             const std::string before = kSettings;
             const bool updated = OvuIniFile::Update(settings, [](OvuIniFile& ini) { return ini.SetInt("A", "w", 4); });
             StopFailing();
             const std::string after = Contents(settings);
             bool right = updated
                              ? OvuIniFile(after).GetInt("A", "x") == 1 && OvuIniFile(after).GetInt("A", "y") == 2 &&
                                    OvuIniFile(after).GetInt("B", "z") == 3 && OvuIniFile(after).GetInt("A", "w") == 4
                              : after == before;
             return Outcome{updated, right};
         }},
    };
}

FailedFileCalls::Tally FailedFileCalls::FailEachCall(const Operation& operation, const char* faultName,
                                                     platform::OpenFileCall call, int fault, bool harmless) {
    Tally tally;
    bool reached = true;
    for (int n = 1; reached; ++n) {
        SCOPED_TRACE(testing::Message() << operation.name << ", " << faultName << " at call " << n);
        Restore();
        if (HasFatalFailure())
            return tally;
        Outcome outcome;
        {
            const testing_support::FailingFileCall failing(call, fault, n);
            outcome = operation.run();
            reached = failing.Reached();
        }
        ++tally.runs;
        tally.failedCalls += reached && !harmless ? 1 : 0;
        tally.wrong += outcome.right ? 0 : 1;
        tally.succeededAfterFailedCall += reached && !harmless && outcome.answer ? 1 : 0;
        EXPECT_TRUE(outcome.right) << "answered " << outcome.answer;
        // A read that the system cuts short is one to go on with: nothing fails for it.
        EXPECT_TRUE(outcome.answer || !harmless);
        if (HasFailure())
            return tally;
    }
    return tally;
}

TEST_F(FailedFileCalls, EachCallEitherDoesItsWorkOrFailsAndKeepsEverything) {
    const struct {
        const char* name;
        platform::OpenFileCall call;
        int fault;
    } faults[] = {{"fstat EIO", platform::OpenFileCall::Status, EIO},
                  {"read EIO", platform::OpenFileCall::Read, EIO},
                  {"read that finds the end", platform::OpenFileCall::Read, platform::kReadAtEnd},
                  {"read cut short", platform::OpenFileCall::Read, platform::kShortRead}};
    for (const Operation& operation : Operations()) {
        Tally all;
        for (const auto& fault : faults) {
            const Tally tally =
                FailEachCall(operation, fault.name, fault.call, fault.fault, fault.fault == platform::kShortRead);
            if (HasFailure())
                return;
            all.runs += tally.runs;
            all.failedCalls += tally.failedCalls;
            all.wrong += tally.wrong;
            all.succeededAfterFailedCall += tally.succeededAfterFailedCall;
        }
        // The successes after a failed call are those whose answer did not rest on it, such as a version cache.
        std::printf(
            "%s: %d runs, %d with a failed call, %d with the session, a committed revision, a store or a parent "
            "other than the answer says, %d that succeeded, with everything right, after a failed call\n",
            operation.name, all.runs, all.failedCalls, all.wrong, all.succeededAfterFailedCall);
    }
}

// A change by name or a write fails before it is made, or is made and answers failure all the same, as one on a share
// whose reply was lost. Whichever it was, the answer of a save, a delete, a comment change or a settings update is
// what the disk shows, and nothing committed changes when the call fails.
TEST_F(FailedFileCalls, ChangesThatTookEffectButAnsweredFailureAreToldApart) {
    using platform::OpenFileCall;
    const struct {
        const char* name;
        OpenFileCall call;
        int fault;
    } faults[] = {{"rename EIO", OpenFileCall::Rename, EIO},
                  {"rename done, then EIO", OpenFileCall::Rename, platform::kDoneButFailed},
                  {"unlink EIO", OpenFileCall::Unlink, EIO},
                  {"unlink done, then EIO", OpenFileCall::Unlink, platform::kDoneButFailed},
                  {"write ENOSPC", OpenFileCall::Write, ENOSPC},
                  {"write done, then EIO", OpenFileCall::Write, platform::kDoneButFailed}};
    const std::set<std::string> writers{"save", "delete of revision 3", "comment change", "settings update", "list"};
    for (const Operation& operation : Operations()) {
        if (!writers.contains(operation.name))
            continue;
        for (const auto& fault : faults) {
            const Tally tally = FailEachCall(operation, fault.name, fault.call, fault.fault);
            if (HasFailure())
                return;
            std::printf("%s, %s: %d runs, %d with a failed call, %d with the session, a committed revision, a store or "
                        "a parent other than the answer says, %d that succeeded after a failed call\n",
                        operation.name, fault.name, tally.runs, tally.failedCalls, tally.wrong,
                        tally.succeededAfterFailedCall);
        }
    }
}

// A rename, an unlink or a write that fails, before its work or after it, as on a share whose reply was lost: an
// open either holds the revision or leaves the session's work as it was, says which, changes no committed revision,
// and what it set aside is gone once the next writer open is through.
TEST_F(FailedFileCalls, AnOpenWhoseChangeFailedHoldsTheRevisionOrTheWorkAsItWas) {
    const struct {
        const char* name;
        platform::OpenFileCall call;
        int fault;
    } faults[] = {{"rename EIO", platform::OpenFileCall::Rename, EIO},
                  {"rename made, EIO", platform::OpenFileCall::Rename, platform::kDoneButFailed},
                  {"unlink EIO", platform::OpenFileCall::Unlink, EIO},
                  {"unlink made, EIO", platform::OpenFileCall::Unlink, platform::kDoneButFailed},
                  {"write EIO", platform::OpenFileCall::Write, EIO},
                  {"write made, EIO", platform::OpenFileCall::Write, platform::kDoneButFailed}};
    // Unsaved work in a second category that an open clears.
    session["TextureImage/TextureMap.dat"] = "unsaved textures";
    const Files three{{"Top.qvproj", store.at("project/3/Top.qvrev")},
                      {"Top.qvprojx", store.at("project/3/Top.xml")},
                      {"Database/model.db", "database 3"}};
    const auto withoutMoves = [](Files files) {
        std::erase_if(files, [](const auto& file) { return file.first.starts_with("aside-"); });
        return files;
    };
    for (const int revision : {3, 5}) {
        const Files& opened = revision == 3 ? three : session;
        for (const auto& fault : faults) {
            int runs = 0;
            int lost = 0;
            int misanswered = 0;
            int leftBehind = 0;
            bool reached = true;
            for (int n = 1; reached; ++n) {
                SCOPED_TRACE(testing::Message() << "open of " << revision << ", " << fault.name << " at call " << n);
                Restore();
                if (HasFatalFailure())
                    return;
                bool answer = false;
                {
                    const testing_support::FailingFileCall failing(fault.call, fault.fault, n);
                    answer = host->OpenProjectRevision(project, revision);
                    reached = failing.Reached();
                }
                StopFailing();
                const Files now = withoutMoves(SessionNow());
                const bool kept = now == session && StoreNow() == store && Listed() == kChain;
                const bool holds = now == opened && StoreNow() == store && Listed() == kChain;
                ++runs;
                lost += kept || holds ? 0 : 1;
                misanswered += (answer ? holds : kept) ? 0 : 1;
                EXPECT_TRUE(answer ? holds : kept) << "answered " << answer;
                // The next writer open, of what the session holds, removes what this one left beside it.
                if (!answer) {
                    ASSERT_TRUE(folder.ChangeSession(project));
                }
                ASSERT_TRUE(host->OpenProjectRevision(project, answer ? revision : 5));
                EXPECT_EQ(SessionNow(), answer ? opened : session);
                const std::uintmax_t beyond = BytesBesideTheSession(ProjectPath());
                leftBehind += beyond == 0 ? 0 : 1;
                EXPECT_EQ(beyond, 0u);
                if (HasFailure())
                    return;
            }
            std::printf("open of %d, %s: %d runs, %d in which the work, a committed revision or the store changed, "
                        "%d whose answer differs from the disk, %d with bytes beyond the session after the next "
                        "writer open\n",
                        revision, fault.name, runs, lost, misanswered, leftBehind);
        }
    }
}

// The host's refusal comes after the revision went in: the session is put back byte for byte, and a host that reads
// it the next time gets it.
TEST_F(FailedFileCalls, AnOpenThatTheHostCannotReadLeavesTheSessionByteForByte) {
    session["TextureImage/TextureMap.dat"] = "unsaved textures";
    for (const int revision : {3, 5}) {
        SCOPED_TRACE(revision);
        Restore();
        host->readSucceeds = false;
        EXPECT_FALSE(host->OpenProjectRevision(project, revision));
        EXPECT_EQ(host->read.back(), revision == 3 ? store.at("project/3/Top.qvrev") : session.at("Top.qvproj"));
        EXPECT_TRUE(Same(FilesBelow(ProjectPath(), Store()), session));
        EXPECT_TRUE(Same(StoreNow(), store));
        EXPECT_EQ(Listed(), kChain);
        EXPECT_EQ(BytesBesideTheSession(ProjectPath()), 0u);
        host->readSucceeds = true;
        ASSERT_TRUE(folder.ChangeSession(project));
        ASSERT_TRUE(host->OpenProjectRevision(project, revision));
        EXPECT_EQ(host->read.back(), revision == 3 ? store.at("project/3/Top.qvrev") : session.at("Top.qvproj"));
        EXPECT_EQ(Contents(project + L"/Database/model.db"), revision == 3 ? "database 3" : "edited");
    }
}

TEST_F(FailedLooks, AnOpenThatCannotReadTheRevisionLeavesTheSessionAsItWas) {
    const fs::path projectPath = platform::SystemPath(project).string();
    const Files before = FilesBelow(projectPath, Store());
    const fs::path three = Store() / "project" / "3";
    const struct {
        const char* name;
        fs::path path;
    } cases[] = {
        {"its store", Store() / "database" / "3"},
        {"a file of its store", Store() / "database" / "3" / "model.db"},
        {"its project file", three / "Top.qvrev"},
        {"its XML project file", three / "Top.xml"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        manager.messages.clear();
        const testing_support::LogCapture log;
        ASSERT_EQ(chmod(test.path.c_str(), 0), 0);
        bool opened = true;
        {
            // As any user but root would meet it.
            const testing_support::WithoutPermissionOverride asAnyUser;
            opened = manager.OpenProjectRevision(project, 3);
        }
        chmod(test.path.c_str(), fs::is_directory(test.path) ? 0755 : 0644);
        EXPECT_FALSE(opened);
        EXPECT_EQ(FilesBelow(projectPath, Store()), before);
        EXPECT_THAT(
            manager.messages,
            ElementsAre(std::wstring(OrvaneBaseEnv::LoadStringFromOVBasePool(L"Revision", L"CannotReadRevision"))));
        EXPECT_TRUE(log.Contains("Permission denied"));
        ASSERT_TRUE(folder.ChangeSession(project));
    }
    // Readable again, it opens.
    ASSERT_TRUE(manager.OpenProjectRevision(project, 3));
    EXPECT_EQ(Contents(project + L"/Database/model.db"), "database 3");
    EXPECT_FALSE(platform::FoundThere(project + L"/Database/work.db"));
}

} // namespace
} // namespace ovbase
