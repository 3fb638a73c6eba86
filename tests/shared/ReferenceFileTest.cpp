/*
 * Checks how attachment and symbol files travel with the notes that refer to them, once over a
 * shared folder and once over a Subversion repository. The fixture gives two users a site folder
 * and a connector each, while one manager serves both. A ConnectorScope selects whose connector is
 * in use, so user 0 commits in one scope and user 1 updates in a later one, after the first has
 * closed. Tests that need no receiver stay with user 0 and read the store back through the
 * manager.
 */
#include "SharedStore.h"
#include "ovbase/shared/OvuSharedFolderConnector.h"
#include "ovbase/shared/OvuSvnConnector.h"
#include "platform/Crypto.h"
#include "platform/FileHints.h"
#include "shared/StoreFiles.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>

#include <unistd.h>

#include <functional>

namespace ovbase {
namespace {

using Manager = OvuSharedDataManager;
using Kind = OvuDataFolder::FolderClassifyType;

// Both sites are opened with this one id, which makes them two users' copies of the same project.
constexpr const wchar_t* kProject = L"a3c5e7f9-1b2d-4e6f-8a0c-2e4f6a8c0e1b";

// Since 131 is odd, every run of 256 bytes holds each byte value once; with seed 7 it begins 7,
// 138, 13. The tail of NUL, CR, LF and 0x1A exposes code that treats the content as text.
std::string Binary(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + seed) % 256);
    // The length 4 must be given: built from the literal alone, the string would stop at its
    // leading NUL and be empty.
    return bytes + std::string("\0\r\n\x1a", 4);
}

// One kind of store to run the fixture's tests against; the name becomes the suffix of the test
// names.
struct Store {
    const char* name;
    /// Makes the connector of one user; `index` tells the users apart.
    std::function<std::unique_ptr<OvuDatasourceConnector>(int index)> make;
};

class ReferenceFiles : public testing::TestWithParam<Store> {
protected:
    ReferenceFiles() { OrvaneBaseEnv::SetProjectReadOnlyApplication(false); }

    // The braced list is evaluated from left to right, and the Subversion factory relies on it:
    // index 0 creates the repository that index 1 then uses.
    std::unique_ptr<OvuDatasourceConnector> connectors[2] = {GetParam().make(0), GetParam().make(1)};
    Site sites[2] = {{testing_support::Scratch("site A/橋").wstring(), kProject},
                     {testing_support::Scratch("site B/橋").wstring(), kProject}};
    Manager& manager = Manager::GetInstance();
};

TEST_P(ReferenceFiles, AnAttachmentAndASymbolArriveByteForByte) {
    const std::string attachment = Binary(5000, 7);
    const std::string image = Binary(777, 3);
    const std::wstring attachmentUuid = sites[0].folder().AddAttachmentFileW(
        testing_support::WriteFile(testing_support::Scratch("in/報告 1.pdf"), attachment).wstring());
    ASSERT_FALSE(attachmentUuid.empty());
    std::wstring symbolUuid;
    ASSERT_TRUE(sites[0].folder().AddUserSymbolDataMapW(
        testing_support::WriteFile(testing_support::Scratch("in/pin.png"), image).wstring(), L"赤いピン", symbolUuid));

    OvmNote& note = sites[0].AddNote(L"valve leaks");
    note.SetReferentData(OvmSharedNoteInterface::REFERENT_ATTACHMENT);
    note.SetReferentAddress(sites[0].folder().FindAttachmentFilePathW(attachmentUuid));
    note.SetSymbolUUID(symbolUuid);
    OvmNote& second = sites[0].AddNote(L"same symbol");
    second.SetSymbolUUID(symbolUuid);
    {
        const ConnectorScope scope(*connectors[0]);
        const Manager::CommitResult result = manager.CommitNote(&sites[0].files(), {});
        ASSERT_TRUE(result.IsSuccess()) << result.GetErrorMessage();
        std::vector<Manager::CommitLog> logs;
        EXPECT_TRUE(manager.GetElementCommitLog(&sites[0].files(), Manager::Reference, symbolUuid,
                                                Manager::kNewestRevision, 5, logs));
        EXPECT_EQ(logs.size(), 1u); // Sent once for both notes.
    }

    const ConnectorScope scope(*connectors[1]);
    ASSERT_TRUE(UpdateNotes(sites[1].files()));
    const OvmNote* received = sites[1].FindNote(note.GetUUID());
    ASSERT_NE(received, nullptr);
    EXPECT_EQ(received->GetText(), L"valve leaks");
    const std::wstring attachmentPath = sites[1].folder().FindAttachmentFilePathW(attachmentUuid);
    EXPECT_EQ(testing_support::Contents(attachmentPath), attachment);
    // The sender set a path inside site 0, so an address copied unchanged would point into the
    // wrong folder; it has to be site 1's path for the same uuid.
    EXPECT_EQ(received->GetReferentAddress(), attachmentPath);
    EXPECT_THAT(attachmentPath, testing::EndsWith(L"報告 1.pdf"));
    EXPECT_EQ(testing_support::Contents(sites[1].folder().FindSymbolPathBySymbolUUIDW(symbolUuid)), image);
    EXPECT_THAT(sites[1].folder().GetAllSymbolNameW(), testing::Contains(L"赤いピン"));
    EXPECT_EQ(received->GetSymbolUUID(), symbolUuid);
    EXPECT_EQ(received->GetSymbol(), sites[1].folder().FindSymbolFileNameBySymbolUUIDW(symbolUuid));
    // Nothing is left behind in the work folder but the mark of its owner, this process.
    for (const platform::FolderEntry& entry : platform::ListWhatCanBeSeen(OrvaneBaseEnv::GetWorkFolderPath()))
        EXPECT_THAT(entry.name, testing::AllOf(testing::StartsWith(L"owner-"), testing::EndsWith(L".lock")));
}

TEST_P(ReferenceFiles, AFileTheStoreHoldsIsNotSentAgainAndAnUnreadableOneIsDropped) {
    std::wstring symbolUuid;
    const platform::SystemPath image = testing_support::WriteFile(testing_support::Scratch("in/pin.png"), "first");
    ASSERT_TRUE(sites[0].folder().AddUserSymbolDataMapW(image.wstring(), L"pin", symbolUuid));
    const ConnectorScope scope(*connectors[0]);
    sites[0].AddNote(L"one").SetSymbolUUID(symbolUuid);
    ASSERT_TRUE(manager.CommitNote(&sites[0].files(), {}).IsSuccess());

    // The local image changes, and a second note refers to it and to an attachment whose file has gone.
    testing_support::WriteFile(sites[0].folder().FindSymbolPathBySymbolUUIDW(symbolUuid), "changed");
    const std::wstring attachmentUuid = sites[0].folder().AddAttachmentFileW(
        testing_support::WriteFile(testing_support::Scratch("in/a.txt"), "text").wstring());
    OvmNote& note = sites[0].AddNote(L"two");
    note.SetSymbolUUID(symbolUuid);
    note.SetReferentData(OvmSharedNoteInterface::REFERENT_ATTACHMENT);
    note.SetReferentAddress(sites[0].folder().FindAttachmentFilePathW(attachmentUuid));
    // The file goes only after the note refers to it, so the commit finds a uuid and a path but
    // nothing to read.
    ASSERT_TRUE(platform::RemoveFile(sites[0].folder().FindAttachmentFilePathW(attachmentUuid)));
    const testing_support::LogCapture log;
    ASSERT_TRUE(manager.CommitNote(&sites[0].files(), {}).IsSuccess());
    EXPECT_TRUE(log.Contains("cannot be read"));

    std::string record;
    bool deleted = true;
    ASSERT_TRUE(manager.FetchRecord(&sites[0].files(), Manager::Reference, symbolUuid, Manager::kNewestRevision, record,
                                    deleted));
    // Base64 turns the five bytes of "first" into eight characters with padding, so the search
    // covers the whole image. The local file now holds "changed"; a second upload would have put
    // that into the newest revision.
    EXPECT_THAT(record, testing::HasSubstr(platform::EncodeBase64("first").substr(0, 8)));
    EXPECT_FALSE(manager.FetchRecord(&sites[0].files(), Manager::Reference, attachmentUuid, Manager::kNewestRevision,
                                     record, deleted));
}

// A file that no record can carry stays on this machine, and the log says why; the note that refers to it is sent.
TEST_P(ReferenceFiles, AnAttachmentTooLargeForARecordIsNotSent) {
    const platform::SystemPath large = testing_support::WriteFile(testing_support::Scratch("in/scan.las"), "");
    // Base64 makes 4 characters out of 3 bytes, so limit / 4 * 3 bytes already fill a record and
    // one more goes over. With a limit of 100, 75 bytes become 100 characters and 76 become 104.
    ASSERT_EQ(truncate(large.c_str(), static_cast<off_t>(store::kMaxRecordBytes / 4 * 3 + 1)), 0);
    const std::wstring attachmentUuid = sites[0].folder().AddAttachmentFileW(large.wstring());
    ASSERT_FALSE(attachmentUuid.empty());
    OvmNote& note = sites[0].AddNote(L"scan");
    note.SetReferentData(OvmSharedNoteInterface::REFERENT_ATTACHMENT);
    note.SetReferentAddress(sites[0].folder().FindAttachmentFilePathW(attachmentUuid));
    const ConnectorScope scope(*connectors[0]);
    const testing_support::LogCapture log;
    ASSERT_TRUE(manager.CommitNote(&sites[0].files(), {}).IsSuccess());
    EXPECT_TRUE(log.Contains("too large to share"));
    // The note counts as fully sent even though its attachment was left out.
    EXPECT_EQ(note.GetShareStatus(), OvmSharedElement::Synchronized);
    std::vector<Manager::CommitLog> logs;
    EXPECT_FALSE(manager.GetElementCommitLog(&sites[0].files(), Manager::Reference, attachmentUuid,
                                             Manager::kNewestRevision, 1, logs));
}

// A peer's note that names files outside the store, or files that look like options.
TEST_P(ReferenceFiles, HostileFileNamesInANoteFetchNothing) {
    const platform::SystemPath outside = testing_support::WriteFile(testing_support::Scratch("outside/secret"), "keep");
    OvmNote& note = sites[0].AddNote(L"hostile");
    // Joined to a folder path, this id climbs three levels before it goes down to outside/secret.
    note.SetSymbolUUID(L"../../../outside/secret");
    OvmNote& other = sites[0].AddNote(L"option");
    other.SetSymbolUUID(L"--targets=x");
    {
        const ConnectorScope scope(*connectors[0]);
        ASSERT_TRUE(manager.CommitNote(&sites[0].files(), {}).IsSuccess());
    }
    const ConnectorScope scope(*connectors[1]);
    ASSERT_TRUE(UpdateNotes(sites[1].files()));
    ASSERT_NE(sites[1].FindNote(note.GetUUID()), nullptr);
    EXPECT_EQ(testing_support::Contents(outside), "keep");
    EXPECT_FALSE(sites[1].folder().ExistReferenceFile(Kind::Symbol, L"--targets=x"));
}

const Store kStores[] = {
    {"SharedFolder",
     [](int) -> std::unique_ptr<OvuDatasourceConnector> {
         // The index plays no part: both users work on the same folder, so MakeFolders also has to
         // succeed when the folder is already there.
         const platform::SystemPath share = testing_support::Scratch("共有");
         EXPECT_TRUE(platform::MakeFolders(share));
         return std::make_unique<OvuSharedFolderConnector>(share.wstring());
     }},
    {"Subversion",
     [](int index) -> std::unique_ptr<OvuDatasourceConnector> {
         // The repository outlives the call because both users need it. Index 0 replaces it with a
         // new one for each test and index 1 takes the current one, so a thread must call with 0
         // first; otherwise the pointer is still null.
         static thread_local std::unique_ptr<Repository> repository;
         if (index == 0)
             repository = std::make_unique<Repository>("倉庫 1/repo");
         return std::make_unique<OvuSvnConnector>(L"svn", repository->Url(),
                                                  testing_support::Scratch(index ? "wc B" : "wc A").wstring());
     }},
};

// GoogleTest accepts only letters, digits and underscores in these names, so a new store needs a
// name made of them.
INSTANTIATE_TEST_SUITE_P(Stores, ReferenceFiles, testing::ValuesIn(kStores),
                         [](const testing::TestParamInfo<Store>& store) { return std::string(store.param.name); });

} // namespace
} // namespace ovbase
