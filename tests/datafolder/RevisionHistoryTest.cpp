/*
 * Applies 150 pseudo-random actions to the revision store and the same ones to an in-memory map,
 * comparing the two after each step. The map holds what each save stored; beside it stand the
 * number of the revision that the session holds and the side files expected there. A save copies
 * those side files into the map and an open of another revision copies them back, so all three
 * must change together. At the end each surviving revision is opened and its files are compared
 * with the map.
 */
#include "RevisionFixture.h"
#include "platform/Text.h"

#include <gmock/gmock.h>

#include <random>

// A long, branching history of saves, opens, deletes and comments, checked step by step against a plain model of it.
namespace ovbase {
namespace {

using testing::HasSubstr;
using testing_support::Contents;
using Manager = OvuProjectRevisionManagerBase;

struct Saved {
    int parent;
    std::wstring comment;
    std::string marker;
    SideFiles sideFiles;
};

// The third text imitates a section of the information file, so a line break that got through
// would bring in keys of its own. The fourth is longer than the 1023 characters that ReadBack
// keeps.
const std::wstring kComments[]{
    L"plain",
    L"line\nbreak",
    L"x\r\n[ReferenceInfo]\r\nPocLayerRev=99\rDatabase=0",
    std::wstring(2000, L'w'),
    L"  padded  ",
    L"\"quoted\"",
    L"ünï©ødé 橋",
    L"",
};

/// What a comment reads back as: one line that a reader takes whole.
std::wstring ReadBack(std::wstring comment) {
    std::ranges::replace(comment, L'\r', L'\n');
    // A CR LF pair is two breaks by now and folds into one, so "x\r\n[ReferenceInfo]" reads back
    // as "x [ReferenceInfo]", with a single space.
    comment = platform::ReplaceAll(comment, L"\n\n", L"\n");
    std::ranges::replace(comment, L'\n', L' ');
    // Without the minimum, resize would pad a shorter comment with null characters.
    comment.resize(std::min<std::size_t>(comment.size(), 1023));
    return comment;
}

class RevisionHistory : public RevisionFixture {
protected:
    /// A random change of the session's side files, within the files that every revision has.
    void EditSideFiles(int step) {
        const std::string tag = std::to_string(step);
        switch (m_random() % 5) {
        case 0: session[L"PointCloud/scan.poc_layer"] = "layers " + tag; break;
        case 1: session[L"PointCloud/scan.poc_primitive"] = "primitives " + tag; break;
        case 2: session[L"TextureImage/TextureMap.dat"] = "textures " + tag; break;
        case 3: session[L"Database/db" + std::to_wstring(m_random() % 3) + L".db"] = "database " + tag; break;
        default: session.erase(L"Database/db" + std::to_wstring(m_random() % 3) + L".db");
        }
        // WriteSideFiles only writes, so a database erased from the map must be removed from disk
        // here, or the next save would store it as well.
        for (const wchar_t* path : {L"Database/db0.db", L"Database/db1.db", L"Database/db2.db"}) {
            if (!session.contains(path))
                platform::RemoveFile(project + L'/' + path);
        }
        WriteSideFiles(session);
    }

    // The map must not be empty, as the remainder would divide by zero. After the first save it
    // never is, because the current revision is not deleted.
    int Pick(const std::map<int, Saved>& revisions) {
        auto chosen = revisions.begin();
        std::advance(chosen, m_random() % revisions.size());
        return chosen->first;
    }

    void ExpectListingAgrees() {
        std::vector<OvuProjectRevision> listed;
        Manager::GetProjectRevisionList(project, listed);
        std::map<int, std::pair<int, std::wstring>> found;
        for (const OvuProjectRevision& revision : listed)
            found[revision.GetRevisionNumber()] = {revision.GetParentRevisionNumber(), revision.GetRevisionCommentW()};
        std::map<int, std::pair<int, std::wstring>> expected;
        for (const auto& [number, revision] : model)
            expected[number] = {revision.parent, ReadBack(revision.comment)};
        EXPECT_EQ(found, expected);
        EXPECT_EQ(manager.GetCurrentProjectRevisionNumber(), current);
    }

    void ExpectSessionHolds(int revision) {
        const Saved& saved = model.at(revision);
        EXPECT_EQ(Contents(nativeFile), "native " + saved.marker);
        EXPECT_THAT(Contents(xmlFile), HasSubstr("<marker>" + saved.marker + "</marker>"));
        EXPECT_EQ(ReadSideFiles(saved.sideFiles), saved.sideFiles);
    }

    std::map<int, Saved> model;
    int current = 0;
    SideFiles session{{L"PointCloud/scan.poc_layer", "layers"},
                      {L"PointCloud/scan.poc_primitive", "primitives"},
                      {L"TextureImage/TextureMap.dat", "textures"}};

private:
    // The fixed seed makes a failing step come back at the same number in the next run.
    std::mt19937 m_random{20261228};
};

TEST_F(RevisionHistory, AgreesWithAModelOfIt) {
    WriteSideFiles(session);
    std::mt19937 random(7);
    for (int step = 1; step <= 150 && !HasFailure(); ++step) {
        SCOPED_TRACE(step);
        // Of ten values, four save, three open, two delete and one changes a comment; the first
        // step has to save.
        const unsigned action = model.empty() ? 0 : random() % 10;
        if (action < 4) {
            EditSideFiles(step);
            controller.marker = "save " + std::to_string(step);
            const std::wstring& comment = kComments[random() % std::size(kComments)];
            // Numbers follow the highest one left, so if 7 is deleted and 6 remains, the next save
            // is 7 again.
            const int expected = (model.empty() ? 0 : model.rbegin()->first) + 1;
            ASSERT_EQ(manager.SaveProjectRevision(comment, controller), expected);
            model[expected] = {current, comment, controller.marker, session};
            current = expected;
        } else if (action < 7) {
            const int revision = Pick(model);
            ASSERT_TRUE(manager.OpenProjectRevision(project, revision));
            // Opening the revision that the session holds keeps what was changed since.
            if (revision != current)
                session = model.at(revision).sideFiles;
            current = revision;
            // Databases on disk that the expectation lacks are reported too, so a leftover file
            // fails here.
            EXPECT_EQ(ReadSideFiles(session), session);
        } else if (action < 9) {
            // Picks may coincide, and the third number may name no revision.
            std::set<int> doomed{Pick(model), Pick(model), static_cast<int>(random() % 40)};
            Manager::DeleteResults results;
            const bool all =
                std::ranges::all_of(model, [&](const auto& entry) { return doomed.contains(entry.first); });
            bool expected = !all;
            // A missing or current revision makes the answer false, yet the others are still
            // deleted. When the set covers the whole model, nothing is.
            for (auto r = doomed.rbegin(); r != doomed.rend() && !all; ++r) {
                const auto found = model.find(*r);
                expected = expected && found != model.end() && *r != current;
                if (found == model.end() || *r == current)
                    continue;
                // Children move to the grandparent before the entry goes: with 3 under 2 and 4
                // under 3, deleting 3 puts 4 under 2.
                for (auto& [child, saved] : model) {
                    if (saved.parent == *r)
                        saved.parent = found->second.parent;
                }
                model.erase(found);
            }
            EXPECT_EQ(manager.DeleteProjectRevision(project, doomed, results), expected);
        } else {
            const int revision = Pick(model);
            const std::wstring& comment = kComments[random() % std::size(kComments)];
            ASSERT_TRUE(manager.ChangeProjectRevisionComment(project, revision, comment));
            model.at(revision).comment = comment;
        }
        ExpectListingAgrees();
    }

    for (const auto& [revision, saved] : model) {
        SCOPED_TRACE(revision);
        // This marker belongs to no save, so the check below passes only if the open brings the
        // XML file back, even for the revision already held.
        Write(xmlFile, XmlProject("somewhere else"));
        ASSERT_TRUE(manager.OpenProjectRevision(project, revision));
        ExpectSessionHolds(revision);
    }
}

} // namespace
} // namespace ovbase
