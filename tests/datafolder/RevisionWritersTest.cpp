#include "RevisionFixture.h"
#include "ovbase/foundation/OvuIniFile.h"
#include "support/basic/ProcessRace.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <iostream>

// Processes that change the information files of one project's revisions at the same time, as the users of a shared
// project do, lose none of each other's changes.
namespace ovbase {
namespace {

namespace fs = std::filesystem;
using Manager = OvuProjectRevisionManagerBase;
using testing_support::RaceTally;
using testing_support::RacingProcess;

/// An XML project file without an about-box version, whose versions a listing therefore caches anew each time.
struct NoVersionController : TestController {
    bool SaveProjectFiles(const std::wstring& nativeFile, const std::wstring& xmlFile) override {
        return platform::ReplaceFile(nativeFile, "native") &&
               platform::ReplaceFile(xmlFile, "<orvane_project><env><aboutbox_version></aboutbox_version>"
                                              "<pt_schema_version>7</pt_schema_version></env></orvane_project>");
    }
};

class RevisionWriters : public RevisionFixture {
protected:
    void SetUp() override {
        RevisionFixture::SetUp();
        NoVersionController versionless;
        ASSERT_EQ(manager.SaveProjectRevision(L"", versionless), 1);
        // The other revisions are copies of the first.
        for (int revision = 2; revision <= kRevisions; ++revision)
            fs::copy(Path(RevisionFolder(1)), Path(RevisionFolder(revision)), fs::copy_options::recursive);
    }

    static fs::path Path(const std::wstring& path) { return platform::SystemPath(path).string(); }

    /// The number that revision `revision`'s comment ends with, -1 when it has none.
    long CommentNumber(int revision) const {
        const std::optional<OvuIniFile> info = OvuIniFile::Read(RevisionFolder(revision) + L"/RevInfo.dat");
        const std::string comment = info ? info->GetText("Information", "Comment") : std::string();
        return comment.starts_with("round ") ? std::stol(comment.substr(6)) : -1;
    }

    static constexpr int kRevisions = 5;
    static constexpr int kRounds = 30;
};

// A host changes the comment of each revision in turn while another lists them over and over; the listing caches
// the versions in every information file each time.
TEST_F(RevisionWriters, ListingsInAnotherProcessRevertNoCommentChange) {
    const std::wstring stop = testing_support::Scratch("stop").wstring();
    RacingProcess lister([&] {
        RaceTally listings;
        for (std::vector<OvuProjectRevision> revisions; !platform::FoundThere(stop); ++listings.ok)
            Manager::GetProjectRevisionList(project, revisions);
        return listings;
    });
    RacingProcess changer([&] {
        QuietDataFolder other;
        TestManager host(&other);
        return testing_support::ChangeInRounds(
            kRevisions, kRounds,
            [&](int thing, long round) {
                return host.ChangeProjectRevisionComment(project, thing + 1, L"round " + std::to_wstring(round));
            },
            [&](int thing) { return CommentNumber(thing + 1); });
    });
    const std::optional<RaceTally> changes = changer.Wait();
    Write(stop);
    const std::optional<RaceTally> listings = lister.Wait();
    ASSERT_TRUE(changes && listings);
    long missing = changes->lost;
    for (int thing = 0; thing < kRevisions; ++thing)
        missing += CommentNumber(thing + 1) != changes->last[static_cast<std::size_t>(thing)];
    std::cout << changes->ok << " comment changes answered ok, " << missing << " of them missing, beside "
              << listings->ok << " listings\n";
    EXPECT_EQ(changes->ok % kRevisions, 0);
    EXPECT_GT(listings->ok, 0);
    EXPECT_EQ(missing, 0);
    // The versions that the listings cached are those of the revision's XML file.
    std::vector<OvuProjectRevision> revisions;
    ASSERT_TRUE(Manager::GetProjectRevisionList(project, revisions));
    ASSERT_EQ(revisions.size(), std::size_t{kRevisions});
    for (const OvuProjectRevision& revision : revisions)
        EXPECT_EQ(revision.GetPtSchemaVersion(), 7u);
}

} // namespace
} // namespace ovbase
