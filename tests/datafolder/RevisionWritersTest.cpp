#include "RevisionFixture.h"
#include "ovbase/datafolder/OvuProjectInfoInternal.h"
#include "ovbase/foundation/OvuIniFile.h"
#include "platform/Text.h"
#include "support/basic/ProcessRace.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <iostream>
#include <thread>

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

/// The first 60 bits of a UUID's text, which tell two random ones apart.
long UuidBits(const std::wstring& uuid) {
    std::string digits = platform::ToUtf8(uuid);
    std::erase(digits, '-');
    return digits.size() == 32 ? std::stol(digits.substr(0, 15), nullptr, 16) : -1;
}

// Two hosts open a project whose information file names no identity yet, at the same moment: both take the one that
// stays in the file, also when it already holds other values.
TEST_F(RevisionWriters, HostsThatGiveAProjectItsIdentityAtOnceAgreeOnIt) {
    const std::wstring infoFile = project + L"/Revision/ProjectInfo.xml";
    const std::wstring go = testing_support::Scratch("go").wstring();
    constexpr int kTries = 40;
    int disagreed = 0;
    for (int round = 0; round < kTries; ++round) {
        Write(infoFile, "<orvane_project_info><env><parent_project_uuid>p</parent_project_uuid></env>"
                        "</orvane_project_info>");
        platform::RemoveFile(go);
        const auto host = [&] {
            while (!platform::FoundThere(go))
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            return RaceTally{1, 0, {UuidBits(OvuProjectInfoInternal(project).GetProjectUUID())}};
        };
        RacingProcess first(host);
        RacingProcess second(host);
        Write(go);
        const std::optional<RaceTally> answers[] = {first.Wait(), second.Wait()};
        ASSERT_TRUE(answers[0] && answers[1]);
        const OvuProjectInfoInternal stored(project);
        const long kept = UuidBits(stored.GetProjectUUID());
        EXPECT_EQ(stored.GetParentProjectUUID(), L"p");
        disagreed += answers[0]->last[0] != kept || answers[1]->last[0] != kept || kept < 0;
    }
    std::cout << disagreed << " of " << kTries << " rounds in which a host took an identity that did not stay\n";
    EXPECT_EQ(disagreed, 0);
}

} // namespace
} // namespace ovbase
