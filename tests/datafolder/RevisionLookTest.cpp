#include "RevisionFixture.h"
#include "ovbase/foundation/OvuIniFile.h"
#include "platform/Text.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <optional>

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
    ASSERT_TRUE(listed.contains(3));
    // The children are given their new parent before the folder goes, so a delete that stops later leaves 4 the child
    // of 2 beside 3; no revision ever names one that is gone.
    EXPECT_THAT(listed.at(4), testing::AnyOf(2, 3));
    std::map<int, int> others = listed;
    others.erase(4);
    EXPECT_EQ(others, (std::map<int, int>{{1, 0}, {2, 1}, {3, 2}, {5, 4}}));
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

} // namespace
} // namespace ovbase
