#include "SharedStore.h"
#include "StatusRecorder.h"
#include "ovbase/model/OvmFilesManager.h"
#include "ovbase/shared/OvuSharedFolderConnector.h"
#include "platform/FileHints.h"
#include "platform/Text.h"
#include "shared/StoreFiles.h"
#include "support/ChildProcess.h"
#include "support/LogCapture.h"
#include "support/PeakMemory.h"

#include <gmock/gmock.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <tuple>

namespace ovbase {
namespace {

using Manager = OvuSharedDataManager;
using Code = Manager::CommitResult::Result;

constexpr const wchar_t* kProject = L"0d9a44c2-8f3b-4c61-a3a0-5f5b3e0e7d21";

class SharedFolder : public testing::Test {
protected:
    SharedFolder() {
        OrvaneBaseEnv::SetProjectReadOnlyApplication(false);
        EXPECT_TRUE(platform::MakeFolders(store)); // The share, as every user has it mounted.
    }

    std::wstring TypeFolder() const { return store + L"/" + kProject + L"/box"; }
    std::wstring RecordPath(const std::wstring& uuid) const { return TypeFolder() + L"/" + uuid; }

    static std::string RecordOf(const std::wstring& uuid, const std::wstring& name) {
        OvmBoxShape shape;
        shape.SetUUID(uuid);
        shape.SetName(name);
        std::string record;
        EXPECT_TRUE(shape.OutputRecord(record));
        return record;
    }

    Manager& manager = Manager::GetInstance();
    const std::wstring store = testing_support::Scratch("共有 store").wstring();
    OvuSharedFolderConnector connector{store};
    ConnectorScope scope{connector};
    Site site{testing_support::Scratch("site/橋").wstring(), kProject};
};

// What commits and updates make of each state: the word, the revision and the notices on the way.
TEST_F(SharedFolder, EveryStateThroughCommitAndUpdate) {
    enum class Operation { Commit, UpdateWithOther, UpdateWithEqual, UpdateWithDeleted };
    constexpr int kRemoved = -2;
    struct Row {
        int word;
        Operation operation;
        int code; ///< Of the commit.
        std::vector<int> notices;
        int finalWord;
        const char* stored = nullptr; ///< The record file afterwards: "record", "" or null for none.
    };
    const std::vector<Row> rows = {
        {0, Operation::Commit, Code::NotSetCommitData, {}, 0},
        {1, Operation::Commit, Code::NotSetCommitData, {}, 1},
        {2, Operation::Commit, Code::Success, {1}, 1, "record"},
        {3, Operation::Commit, Code::Success, {1}, 1, "record"},
        {4, Operation::Commit, Code::Success, {0}, 0, ""},
        {0x102, Operation::Commit, Code::ContainNonCommittableElement, {}, 0x102},
        {0x101, Operation::Commit, Code::NotSetCommitData, {}, 0x101},

        {0, Operation::UpdateWithOther, 0, {3, 0x103}, 0x103},
        {1, Operation::UpdateWithOther, 0, {2, 1}, 1},
        {2, Operation::UpdateWithOther, 0, {0x102}, 0x102}, // Without revisions every local change conflicts.
        {3, Operation::UpdateWithOther, 0, {0x103}, 0x103},
        {4, Operation::UpdateWithOther, 0, {0x104}, 0x104},
        {2, Operation::UpdateWithEqual, 0, {1}, 1},
        {0x102, Operation::UpdateWithEqual, 0, {2, 1}, 1},

        {0, Operation::UpdateWithDeleted, 0, {}, 0},
        {1, Operation::UpdateWithDeleted, 0, {}, kRemoved},
        {2, Operation::UpdateWithDeleted, 0, {0x102}, 0x102},
        {3, Operation::UpdateWithDeleted, 0, {0x103}, 0x103},
        {4, Operation::UpdateWithDeleted, 0, {}, kRemoved},
    };
    // The project is in the share already, as it is for elements that were stored before.
    ASSERT_TRUE(platform::MakeFolder(platform::SystemPath(TypeFolder()).Folder()));
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "row " << &row - rows.data());
        site.files().RemoveAllBoxShape();
        // The type's folder goes, not the project's: one gone after a commit would stand for a share not mounted.
        std::filesystem::remove_all(platform::SystemPath(TypeFolder()).string());
        OvmBoxShape* shape = site.files().GetBoxShapeArray()[static_cast<std::size_t>(site.files().CreateBoxShape())];
        shape->SetName(L"base");
        shape->SetShareStatusForDeserialize(static_cast<OvmSharedElement::ShareStatus>(row.word));
        shape->SetRevisionNumberForDeserialize(-1);
        const std::wstring uuid = shape->GetUUID();
        const std::map<Operation, std::string> stored = {{Operation::UpdateWithOther, RecordOf(uuid, L"peer")},
                                                         {Operation::UpdateWithEqual, RecordOf(uuid, L"base")},
                                                         {Operation::UpdateWithDeleted, ""}};
        if (stored.contains(row.operation))
            testing_support::WriteFile(RecordPath(uuid), stored.at(row.operation));

        StatusRecorder recorder(*shape);
        if (row.operation == Operation::Commit) {
            EXPECT_EQ(manager.CommitBox(&site.files(), {}).GetResult(), row.code);
        } else {
            EXPECT_TRUE(manager.UpdateBox(&site.files()));
        }
        EXPECT_EQ(recorder.Take(), row.notices);
        if (row.finalWord == kRemoved) {
            EXPECT_EQ(site.FindBox(uuid), nullptr);
            continue;
        }
        ASSERT_EQ(site.FindBox(uuid), shape);
        EXPECT_EQ(shape->GetShareStatus(), row.finalWord);
        EXPECT_EQ(shape->GetRevisionNumber(), -1);
        if (row.operation == Operation::Commit) {
            std::string record;
            shape->OutputRecord(record);
            const std::optional<std::string> file = platform::ReadIfReadable(RecordPath(uuid));
            EXPECT_EQ(file.has_value(), row.stored != nullptr);
            if (file) {
                EXPECT_EQ(*file, std::string(row.stored) == "record" ? record : "");
            }
        }
    }
}

TEST_F(SharedFolder, DeletionsAreWrittenLastAndLogsTellTheTimeOfChange) {
    // Deleted elements were in the store, so its folders are there.
    ASSERT_TRUE(platform::MakeFolders(platform::SystemPath(TypeFolder())));
    OvmBoxShape& shape = site.AddBox(L"pump");
    const Manager::CommitResult result = manager.CommitBox(&site.files(), {{shape.GetUUID(), -1}, {L"gone", 4}});
    ASSERT_TRUE(result.IsSuccess());
    EXPECT_EQ(result.GetRevisionNumberAfterCommit(), -1);
    EXPECT_EQ(testing_support::Contents(RecordPath(shape.GetUUID())), "");
    EXPECT_EQ(testing_support::Contents(RecordPath(L"gone")), "");
    EXPECT_EQ(shape.GetShareStatus(), OvmSharedElement::Synchronized);

    std::vector<Manager::CommitLog> logs;
    EXPECT_TRUE(manager.GetElementCommitLog(&site.files(), Manager::Box, L"gone", 5, 1, logs));
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].GetRevisionNumber(), -1);
    EXPECT_NEAR(static_cast<double>(logs[0].GetCommitDate()), static_cast<double>(std::time(nullptr)), 600);
    EXPECT_FALSE(manager.GetElementCommitLog(&site.files(), Manager::Box, L"never", 5, 1, logs));
    EXPECT_TRUE(manager.GetProjectDataTypeCommitLog(&site.files(), Manager::Box, -1, 1, logs));
    EXPECT_FALSE(manager.GetProjectDataTypeCommitLog(&site.files(), Manager::Box, -2, 1, logs));
    EXPECT_FALSE(manager.GetProjectDataTypeCommitLog(&site.files(), Manager::Box, 5, 0, logs));
    EXPECT_EQ(logs.size(), 2u);
    std::vector<Manager::ElementDiffInfo> diffs;
    EXPECT_EQ(manager.DiffProjectDataType(&site.files(), Manager::Box, 2, 1, diffs), Manager::DiffNotAvailable);
}

TEST_F(SharedFolder, AnUnwritableRecordFailsTheCommitAndLeavesTheElementPending) {
    OvmBoxShape& shape = site.AddBox(L"pump");
    testing_support::WriteFile(RecordPath(shape.GetUUID()), "old");
    ASSERT_EQ(chmod(platform::SystemPath(RecordPath(shape.GetUUID())).c_str(), 0444), 0);
    const testing_support::LogCapture log;
    const Manager::CommitResult result = manager.CommitBox(&site.files(), {});
    EXPECT_EQ(result.GetResult(), Code::FailedToConvertRecord);
    EXPECT_EQ(result.GetErrorElement(), &shape);
    EXPECT_EQ(shape.GetShareStatus(), OvmSharedElement::Added);
    EXPECT_EQ(testing_support::Contents(RecordPath(shape.GetUUID())), "old");
    EXPECT_TRUE(log.Contains("cannot be written"));
}

// A share that is not mounted, or cannot be looked at, is never made afresh on the local disk, where no other user
// would see the records: the commit and the update fail and say why, and the change waits to be sent.
TEST_F(SharedFolder, AShareThatIsNotThereIsNeverMadeInItsPlace) {
    OvmBoxShape& shape = site.AddBox(L"pump");
    ASSERT_TRUE(manager.CommitBox(&site.files(), {}).IsSuccess());
    shape.SetName(L"pump 2");
    const std::wstring away = store + L" away";
    const std::string share = platform::SystemPath(store).string();
    struct Case {
        const char* name;
        std::function<void()> hide;
        std::function<void()> show;
        const char* logged;
    };
    std::unique_ptr<testing_support::FailingLooks> failing;
    const std::vector<Case> cases = {
        {"unmounted", [&] { ASSERT_TRUE(platform::Rename(store, away)); },
         [&] { ASSERT_TRUE(platform::Rename(away, store)); }, "is not there"},
        {"unreadable", [&] { failing = std::make_unique<testing_support::FailingLooks>(share, EIO); },
         [&] { failing.reset(); }, "cannot be looked at"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        row.hide();
        const testing_support::LogCapture log;
        const Manager::CommitResult result = manager.CommitBox(&site.files(), {});
        EXPECT_EQ(result.GetResult(), Code::NotSetupConnector);
        EXPECT_FALSE(manager.UpdateBox(&site.files()));
        row.show();
        EXPECT_TRUE(log.Contains(row.logged));
        EXPECT_EQ(shape.GetShareStatus(), OvmSharedElement::Modified);
        EXPECT_EQ(shape.GetName(), L"pump 2");
        EXPECT_EQ(testing_support::Contents(RecordPath(shape.GetUUID())), RecordOf(shape.GetUUID(), L"pump"));
    }
    EXPECT_FALSE(platform::FoundThere(away));
    ASSERT_TRUE(manager.CommitBox(&site.files(), {}).IsSuccess());
    EXPECT_EQ(testing_support::Contents(RecordPath(shape.GetUUID())), RecordOf(shape.GetUUID(), L"pump 2"));
}

// A share whose mount is gone leaves an empty folder at its mount point. A host that has found its project's folder
// there, by a commit or by an update, takes that folder going missing for an unmounted share: it fails, says so, and
// makes nothing there, where the records would stay on this machine while the commit reported them sent.
TEST_F(SharedFolder, AProjectFolderGoneFromTheShareIsNotMadeAfresh) {
    OvmBoxShape& shape = site.AddBox(L"pump");
    ASSERT_TRUE(manager.CommitBox(&site.files(), {}).IsSuccess());
    OvuSharedFolderConnector other{store};
    Site reader{testing_support::Scratch("site/reader").wstring(), kProject};
    manager.RegisterDatasourceConnector(&other);
    ASSERT_TRUE(manager.UpdateBox(&reader.files())); // This host has only read from the share.
    OvmBoxShape* copy = reader.FindBox(shape.GetUUID());
    ASSERT_NE(copy, nullptr);

    const std::wstring away = store + L" away";
    ASSERT_TRUE(platform::Rename(store, away));
    ASSERT_TRUE(platform::MakeFolder(store));
    shape.SetName(L"pump 2");
    copy->SetName(L"pump 3");
    for (auto [host, files, element] :
         {std::tuple(&connector, &site.files(), &shape), std::tuple(&other, &reader.files(), copy)}) {
        SCOPED_TRACE(host == &connector ? "the host that committed" : "the host that updated");
        manager.RegisterDatasourceConnector(host);
        const testing_support::LogCapture log;
        EXPECT_EQ(manager.CommitBox(files, {}).GetResult(), Code::NotSetupConnector);
        EXPECT_FALSE(manager.UpdateBox(files));
        EXPECT_TRUE(log.Contains("is gone from the shared folder"));
        EXPECT_EQ(element->GetShareStatus(), OvmSharedElement::Modified);
    }
    {
        // A host started since knows nothing of the folder, but an element that the share took before tells it.
        SCOPED_TRACE("a host started since");
        OvuSharedFolderConnector restarted{store};
        manager.RegisterDatasourceConnector(&restarted);
        const testing_support::LogCapture log;
        EXPECT_EQ(manager.CommitBox(&site.files(), {}).GetResult(), Code::NotSetupConnector);
        EXPECT_TRUE(log.Contains("is gone from the shared folder"));
        EXPECT_EQ(shape.GetShareStatus(), OvmSharedElement::Modified);
    }
    const platform::Listing mountPoint = platform::ListWholeFolder(store);
    EXPECT_TRUE(mountPoint.Whole() && mountPoint.entries.empty());

    ASSERT_TRUE(platform::RemoveEmptyFolder(store));
    ASSERT_TRUE(platform::Rename(away, store));
    manager.RegisterDatasourceConnector(&connector);
    ASSERT_TRUE(manager.CommitBox(&site.files(), {}).IsSuccess());
    EXPECT_EQ(testing_support::Contents(RecordPath(shape.GetUUID())), RecordOf(shape.GetUUID(), L"pump 2"));
    EXPECT_EQ(shape.GetShareStatus(), OvmSharedElement::Synchronized);
}

/// The share as a file system of its own on the store's folder: a bind mount of a folder elsewhere when this machine
/// lets the test mount, otherwise the folder's contents moved aside, which leaves the bare folder as an unmount does.
class MountedShare {
public:
    MountedShare(platform::SystemPath point, platform::SystemPath disk)
        : m_point(std::move(point)), m_disk(std::move(disk)) {
        EXPECT_TRUE(platform::MakeFolders(m_disk));
        m_real = mount(m_disk.c_str(), m_point.c_str(), nullptr, MS_BIND, nullptr) == 0;
        m_mounted = true;
    }
    MountedShare(const MountedShare&) = delete;
    MountedShare& operator=(const MountedShare&) = delete;
    ~MountedShare() {
        if (m_real && m_mounted)
            umount2(m_point.c_str(), MNT_DETACH);
    }

    bool Real() const { return m_real; }

    void Unmount() {
        if (m_real) {
            ASSERT_EQ(umount(m_point.c_str()), 0) << platform::ErrorText(errno);
        } else {
            ASSERT_TRUE(platform::RemoveTree(m_disk));
            ASSERT_TRUE(platform::Rename(m_point, m_disk));
            ASSERT_TRUE(platform::MakeFolder(m_point));
        }
        m_mounted = false;
    }

    void Mount() {
        if (m_real) {
            ASSERT_EQ(mount(m_disk.c_str(), m_point.c_str(), nullptr, MS_BIND, nullptr), 0)
                << platform::ErrorText(errno);
        } else {
            ASSERT_TRUE(platform::RemoveEmptyFolder(m_point));
            ASSERT_TRUE(platform::Rename(m_disk, m_point));
        }
        m_mounted = true;
    }

private:
    platform::SystemPath m_point;
    platform::SystemPath m_disk;
    bool m_real = false;
    bool m_mounted = false;
};

/// A project folder that orvane-make-project made, opened at its first revision as the guide opens it, with the host's
/// own connector to the share. A new one over the same folder is the host started again: nothing of the one before
/// is left but what is on the disk.
class Host {
public:
    Host(const platform::SystemPath& folder, const std::wstring& share) : connector(share) {
        OvuSharedDataManager::GetInstance().RegisterDatasourceConnector(&connector);
        m_id = m_registry.CreateFiles();
        files = m_registry.GetFiles(m_id);
        EXPECT_TRUE(files && files->ReadProject(folder.wstring(), 1));
    }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;
    ~Host() {
        m_registry.RemoveFiles(m_id);
        OvuSharedDataManager::GetInstance().RegisterDatasourceConnector(nullptr);
    }

    OvmNote& AddNote(const std::wstring& text) {
        OvmNote& note = *files->GetNoteArray()[static_cast<std::size_t>(files->CreateNote(-1))];
        note.SetText(text);
        EXPECT_TRUE(note.AddAsSharedElement());
        return note;
    }

    OvuSharedFolderConnector connector;
    OvmFiles* files = nullptr;

private:
    OvmFilesManager& m_registry = OvmFilesManager::GetInstance();
    int m_id = -1;
};

// The sample project, whose box shape comes from its file as synchronised, and a project of the user's own scan: each
// goes into a new, empty share; the host quits, the share is unmounted, leaving its bare mount point, and the host
// starts again over the same project folder. What the project's data folder kept tells it that its folder was in the
// share: the commit and the update fail and say so, and nothing lands under the mount point until the share is back.
TEST_F(SharedFolder, AProjectFirstSharedIsKnownToTheShareAfterARestart) {
    const platform::SystemPath scan =
        testing_support::WriteFile(testing_support::Scratch("scan.xyz"), "0 0 0\n1000 0 0\n0 1000 0\n0 0 1000\n");
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::size_t notes; ///< In the project's file.
    };
    const std::vector<Case> cases = {
        {"the sample plant room", {"--points", "1000"}, 3},
        {"a user's own scan", {"--scan", scan.string()}, 0},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const platform::SystemPath folder = testing_support::Scratch(std::string("projects/") + row.name);
        std::vector<std::string> command = {OVBASE_MAKE_PROJECT, folder.string()};
        command.insert(command.end(), row.arguments.begin(), row.arguments.end());
        RunTool(command);
        MountedShare share(store, testing_support::Scratch(std::string("share disk/") + row.name));
        SCOPED_TRACE(share.Real() ? "a bind mount" : "the share's contents moved aside");
        std::wstring project;
        std::wstring first;
        {
            Host host(folder, store);
            project = host.files->GetDataFolder().GetProjectUUIDW();
            ASSERT_FALSE(project.empty());
            ASSERT_EQ(host.files->GetNoteArray().size(), row.notes);
            for (OvmNote* note : host.files->GetNoteArray())
                ASSERT_TRUE(note->AddAsSharedElement());
            first = host.AddNote(L"first").GetUUID();
            const testing_support::LogCapture log;
            const Manager::CommitResult result = manager.CommitNote(host.files, {});
            EXPECT_TRUE(result.IsSuccess()) << OrvaneBaseEnv::ConvertStringUCS2IntoUTF8(result.GetErrorMessage());
            EXPECT_TRUE(UpdateNotes(*host.files));
            EXPECT_TRUE(manager.UpdateBox(host.files));
            EXPECT_FALSE(log.Contains("is gone from the shared folder"));
        }
        const std::string projectFolder = (platform::SystemPath(store) / project).string();
        ASSERT_TRUE(platform::FoundFile(projectFolder + "/note/" + OrvaneBaseEnv::ConvertStringUCS2IntoUTF8(first),
                                        platform::Links::Refuse));
        share.Unmount();

        {
            Host host(folder, store);
            const OvmNote& added = host.AddNote(L"second");
            const testing_support::LogCapture log;
            EXPECT_EQ(manager.CommitNote(host.files, {}).GetResult(), Code::NotSetupConnector);
            EXPECT_EQ(added.GetShareStatus(), OvmSharedElement::Added);
            EXPECT_FALSE(UpdateNotes(*host.files));
            EXPECT_FALSE(manager.UpdateBox(host.files));
            EXPECT_TRUE(
                log.Contains("the folder " + projectFolder + " of this project is gone from the shared folder"));
            const platform::Listing mountPoint = platform::ListWholeFolder(store);
            EXPECT_TRUE(mountPoint.Whole() && mountPoint.entries.empty()) << mountPoint.entries.size();
        }

        share.Mount();
        {
            Host host(folder, store);
            const std::wstring second = host.AddNote(L"second").GetUUID();
            EXPECT_TRUE(UpdateNotes(*host.files));
            ASSERT_TRUE(manager.CommitNote(host.files, {}).IsSuccess());
            Site peer{testing_support::Scratch(std::string("site/peer of ") + row.name).wstring(), project};
            EXPECT_TRUE(UpdateNotes(peer.files()));
            EXPECT_EQ(peer.files().GetNoteArray().size(), row.notes + 2);
            ASSERT_NE(peer.FindNote(second), nullptr);
            EXPECT_EQ(peer.FindNote(second)->GetText(), L"second");
        }
        share.Unmount(); // For the next project, a new share.
    }
}

// Only what the project's data folder keeps tells a restarted host that the share held its project: with it, or where
// it cannot be looked at, a missing folder of the project is a share gone; without it, one that nobody has made yet.
TEST_F(SharedFolder, WhatTheDataFolderKeepsDecidesWhetherAMissingProjectFolderIsAShareGone) {
    site.AddNote(L"first");
    ASSERT_TRUE(manager.CommitNote(&site.files(), {}).IsSuccess());
    const platform::SystemPath proofs = platform::SystemPath(site.folder().GetSessionFolderW()) / "SharedStores";
    ASSERT_THAT(platform::ListWhatCanBeSeen(proofs), testing::SizeIs(1));
    const platform::SystemPath project = platform::SystemPath(store) / kProject;
    ASSERT_TRUE(platform::Rename(project, testing_support::Scratch("project away")));
    struct Case {
        const char* name;
        std::function<void()> before;
        bool gone;
        const char* logged;
    };
    std::unique_ptr<testing_support::FailingLooks> failing;
    const std::vector<Case> cases = {
        {"kept", [] {}, true, "is gone from the shared folder"},
        {"cannot be looked at", [&] { failing = std::make_unique<testing_support::FailingLooks>("SharedStores", EIO); },
         true, "cannot tell whether"},
        {"none", [&] { ASSERT_TRUE(platform::RemoveTree(proofs)); }, false, nullptr},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        row.before();
        OvuSharedFolderConnector restarted{store + L"/"}; // The share by another spelling of its path.
        manager.RegisterDatasourceConnector(&restarted);
        site.AddNote(L"second");
        const testing_support::LogCapture log;
        const Manager::CommitResult result = manager.CommitNote(&site.files(), {});
        failing.reset();
        EXPECT_EQ(result.GetResult(), row.gone ? Code::NotSetupConnector : Code::Success);
        if (row.logged) {
            EXPECT_TRUE(log.Contains(row.logged));
        }
        EXPECT_EQ(platform::Look(project).Absent(), row.gone);
    }
    // The commit that made the folder afresh kept the proof again.
    EXPECT_THAT(platform::ListWhatCanBeSeen(proofs), testing::SizeIs(1));
    manager.RegisterDatasourceConnector(&connector);
}

// A look at the data folder that fails tells nothing either way: the commit that it came to fails, as the share may
// be gone, but it keeps no proof, even when the look after it succeeds, and leaves this host taking the share for one
// that held the project no longer than the failure lasts. The next commit, whose look finds no proof, makes the folder.
TEST_F(SharedFolder, ALookAtTheDataFolderThatFailedNeitherKeepsNorStandsForAProof) {
    const platform::SystemPath proofs = platform::SystemPath(site.folder().GetSessionFolderW()) / "SharedStores";
    const platform::SystemPath project = platform::SystemPath(store) / kProject;
    site.AddNote(L"first");
    {
        const testing_support::FailingLooks failing("SharedStores", EIO, 1);
        const testing_support::LogCapture log;
        EXPECT_EQ(manager.CommitNote(&site.files(), {}).GetResult(), Code::NotSetupConnector);
        EXPECT_EQ(failing.Failed(), 1);
        EXPECT_TRUE(log.Contains("cannot tell whether"));
    }
    EXPECT_TRUE(platform::Look(project).Absent());
    EXPECT_THAT(platform::ListWhatCanBeSeen(proofs), testing::IsEmpty());

    EXPECT_TRUE(UpdateNotes(site.files()));
    EXPECT_TRUE(manager.CommitNote(&site.files(), {}).IsSuccess());
    EXPECT_TRUE(platform::Look(project).There());
    EXPECT_THAT(platform::ListWhatCanBeSeen(proofs), testing::SizeIs(1));
}

// A host restarted over an emptied mount point whose project no longer holds the note it shared, and which commits only
// that note's deletion: the deletion names a record that the store held, so the project's folder was in the share. Its
// absence fails the commit, and nothing lands under the mount point; once the share is back, the deletion arrives.
TEST_F(SharedFolder, ADeletionAloneAfterARestartOverAnEmptiedMountPointWaitsForTheShare) {
    MountedShare share(store, testing_support::Scratch("share disk"));
    const std::wstring uuid = site.AddNote(L"first").GetUUID();
    ASSERT_TRUE(manager.CommitNote(&site.files(), {}).IsSuccess());
    share.Unmount();

    Site restarted{testing_support::Scratch("site/restarted").wstring(), kProject};
    OvuSharedFolderConnector started{store};
    manager.RegisterDatasourceConnector(&started);
    {
        const testing_support::LogCapture log;
        EXPECT_EQ(manager.CommitDeleteElement(&restarted.files(), Manager::Note, {{uuid, -1}}).GetResult(),
                  Code::NotSetupConnector);
        EXPECT_TRUE(log.Contains("of this project is gone from the shared folder"));
        const platform::Listing mountPoint = platform::ListWholeFolder(store);
        EXPECT_TRUE(mountPoint.Whole() && mountPoint.entries.empty());
    }

    share.Mount();
    EXPECT_TRUE(manager.CommitDeleteElement(&restarted.files(), Manager::Note, {{uuid, -1}}).IsSuccess());
    const platform::Reading record =
        platform::ReadWholeFile(platform::SystemPath(store) / kProject / L"note" / uuid, 1);
    EXPECT_EQ(record.bytes, std::optional<std::string>(""));
    manager.RegisterDatasourceConnector(&connector);
}

// A link below the share, put there by a peer, is followed neither to write nor to read, at the project's level or the
// type's. The share itself may be a link that the user chose.
TEST_F(SharedFolder, ALinkBelowTheShareIsNeverFollowed) {
    const std::wstring peer = L"peer";
    const std::wstring outside = testing_support::Scratch("outside").wstring();
    const std::wstring project = store + L"/" + kProject;
    struct Case {
        const char* name;
        std::wstring link;   ///< Below the share.
        std::wstring target; ///< Outside it, where the link leads; it holds a record of a peer's box.
        std::wstring record;
    };
    const std::vector<Case> cases = {
        {"project", project, outside + L"/project", outside + L"/project/box/" + peer},
        {"type", TypeFolder(), outside + L"/box", outside + L"/box/" + peer},
    };
    OvmBoxShape& shape = site.AddBox(L"pump");
    const auto filesOutside = [&] {
        std::size_t count = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(platform::SystemPath(outside).string()))
            count += !entry.is_directory();
        return count;
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(platform::SystemPath(project).string());
        std::filesystem::remove_all(platform::SystemPath(outside).string());
        testing_support::WriteFile(row.record, RecordOf(peer, L"valve"));
        ASSERT_TRUE(platform::MakeFolders(platform::SystemPath(row.link).Folder()));
        ASSERT_EQ(symlink(platform::SystemPath(row.target).c_str(), platform::SystemPath(row.link).c_str()), 0);

        const testing_support::LogCapture log;
        EXPECT_EQ(manager.CommitBox(&site.files(), {}).GetResult(), Code::NotSetupConnector);
        EXPECT_EQ(shape.GetShareStatus(), OvmSharedElement::Added);
        EXPECT_EQ(filesOutside(), 1u);
        EXPECT_TRUE(platform::Look(row.target + (row.target.ends_with(L"box") ? L"" : L"/box") + L"/" + shape.GetUUID())
                        .Absent());

        EXPECT_FALSE(manager.UpdateBox(&site.files()));
        EXPECT_EQ(site.FindBox(peer), nullptr);
        std::string record;
        bool deleted = false;
        EXPECT_FALSE(manager.FetchRecord(&site.files(), Manager::Box, peer, -1, record, deleted));
        EXPECT_EQ(record, "");
        std::vector<Manager::CommitLog> logs;
        EXPECT_FALSE(manager.GetElementCommitLog(&site.files(), Manager::Box, peer, -1, 1, logs));
        EXPECT_FALSE(manager.GetProjectDataTypeCommitLog(&site.files(), Manager::Box, -1, 1, logs));
        EXPECT_TRUE(logs.empty());
        EXPECT_TRUE(log.Contains("link"));
    }

    std::filesystem::remove_all(platform::SystemPath(project).string());
    const std::wstring chosen = testing_support::Scratch("chosen link").wstring();
    ASSERT_EQ(symlink(platform::SystemPath(store).c_str(), platform::SystemPath(chosen).c_str()), 0);
    OvuSharedFolderConnector throughLink{chosen};
    manager.RegisterDatasourceConnector(&throughLink);
    ASSERT_TRUE(manager.CommitBox(&site.files(), {}).IsSuccess());
    EXPECT_EQ(testing_support::Contents(RecordPath(shape.GetUUID())), RecordOf(shape.GetUUID(), L"pump"));
    testing_support::WriteFile(RecordPath(peer), RecordOf(peer, L"valve"));
    EXPECT_TRUE(manager.UpdateBox(&site.files()));
    ASSERT_NE(site.FindBox(peer), nullptr);
    EXPECT_EQ(site.FindBox(peer)->GetName(), L"valve");
    manager.RegisterDatasourceConnector(&connector);
}

/// A peer that swaps a folder of the share for a link to a folder outside it and back, as fast as it can, until it is
/// stopped. The real folder waits beside it in the share meanwhile, and so does a folder that a host made in its place.
class LinkSwapper {
public:
    LinkSwapper(const platform::SystemPath& folder, const platform::SystemPath& outside)
        : m_thread([this, folder, outside](const std::stop_token& stop) {
              const std::string aside = folder.string() + " aside";
              while (!stop.stop_requested()) {
                  if (std::rename(folder.c_str(), aside.c_str()) != 0)
                      continue;
                  if (symlink(outside.c_str(), folder.c_str()) == 0) {
                      std::this_thread::yield();
                      unlink(folder.c_str());
                  }
                  // A host may have made a new folder of that name in the gap; it goes aside in its turn.
                  while (std::rename(aside.c_str(), folder.c_str()) != 0) {
                      const std::string made = folder.string() + " made " + std::to_string(m_swaps.load());
                      if ((errno != ENOTEMPTY && errno != EEXIST) || std::rename(folder.c_str(), made.c_str()) != 0) {
                          ADD_FAILURE() << "the folder cannot be put back: " << platform::ErrorText(errno);
                          return;
                      }
                  }
                  m_swaps.fetch_add(1);
              }
          }) {}

    int Swaps() const { return m_swaps.load(); }

private:
    std::atomic<int> m_swaps{0};
    std::jthread m_thread; // Last, so that it stops before the count goes.
};

/// How long each race runs: short in CI, as long as asked for by hand.
std::chrono::milliseconds RaceTime() {
    const char* asked = std::getenv("OVBASE_LINK_SWAP_SECONDS");
    return asked ? std::chrono::seconds(std::atoi(asked)) : std::chrono::milliseconds(1500);
}

// A peer swaps the project's folder, or its note folder, for a link to a folder outside the share and back while this
// host commits and updates. Whatever the timing, no commit writes a file outside the share, and no update takes a file
// from there for a record: the folders are checked once and worked in through what was opened.
TEST_F(SharedFolder, APeerSwappingAFolderForALinkMeanwhileLeadsNothingOutside) {
    constexpr int kNotes = 200;
    const platform::SystemPath project = platform::SystemPath(store) / kProject;
    Site peer{testing_support::Scratch("site/peer").wstring(), kProject};
    std::vector<OvmNote*> notes;
    for (int i = 0; i < kNotes; ++i)
        notes.push_back(&site.AddNote(L"inside " + std::to_wstring(i)));
    ASSERT_TRUE(manager.CommitNote(&site.files(), {}).IsSuccess());

    // Outside lie records under the notes' names and under names of their own, that the peer would have read or
    // overwritten, and nothing else.
    const platform::SystemPath outside = testing_support::Scratch("outside");
    std::map<std::string, std::string> placed;
    for (int i = 0; i < kNotes; i += 2) {
        OvmNote& note = peer.AddNote(L"from outside");
        if (i % 4 == 0)
            note.SetUUID(notes[static_cast<std::size_t>(i)]->GetUUID());
        std::string record;
        ASSERT_TRUE(note.OutputRecord(record));
        for (const char* folder : {"note", "project/note"}) {
            const platform::SystemPath path = outside / folder / note.GetUUID();
            testing_support::WriteFile(path, record);
            placed[path.string()] = record;
        }
    }
    const auto changedOutside = [&] {
        int changed = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(outside.string())) {
            if (entry.is_directory())
                continue;
            const auto found = placed.find(entry.path().string());
            changed += found == placed.end() || testing_support::Contents(entry.path().string()) != found->second;
        }
        return changed;
    };

    struct Case {
        const char* name;
        platform::SystemPath swapped;
        platform::SystemPath target;
    };
    const std::vector<Case> cases = {
        {"note folder", project / "note", outside / "note"},
        {"project folder", project, outside / "project"},
    };
    for (const Case& row : cases) {
        for (const bool committing : {true, false}) {
            SCOPED_TRACE(std::string(row.name) + (committing ? " during commits" : " during updates"));
            Site reader{
                testing_support::Scratch(std::string("site/reader ") + row.name + (committing ? " c" : " u")).wstring(),
                kProject};
            int succeeded = 0;
            int readOutside = 0;
            int round = 0;
            {
                const LinkSwapper swapper(row.swapped, row.target);
                // A loaded machine may see the link at every look for a while: the race runs on until some rounds
                // got through, for a bounded time.
                const auto end = std::chrono::steady_clock::now() + RaceTime();
                const auto last = end + std::chrono::seconds(30);
                for (auto now = std::chrono::steady_clock::now(); (now < end || succeeded < 3) && now < last;
                     now = std::chrono::steady_clock::now(), ++round) {
                    if (committing) {
                        for (OvmNote* note : notes)
                            note->SetText(L"inside " + std::to_wstring(round));
                        succeeded += manager.CommitNote(&site.files(), {}).IsSuccess();
                    } else {
                        succeeded += UpdateNotes(reader.files());
                        for (const OvmNote* note : reader.files().GetNoteArray())
                            readOutside += note && note->GetText() == L"from outside";
                        reader.files().RemoveAllNote();
                    }
                }
                RecordProperty(std::string(row.name) + (committing ? " commits" : " updates"), round);
                EXPECT_GT(swapper.Swaps(), 0);
            }
            EXPECT_EQ(changedOutside(), 0);
            EXPECT_EQ(readOutside, 0);
            EXPECT_GT(succeeded, 0) << "of " << round; // The race was run, and not only refused.
            std::cout << row.name << (committing ? ", commits: " : ", updates: ") << succeeded << " of " << round
                      << " went through, " << changedOutside() << " files written outside, " << readOutside
                      << " records read from outside\n";
        }
    }
    // No temporary file is left in the share.
    int leftOver = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(platform::SystemPath(store).string()))
        leftOver += entry.path().filename().string().starts_with(".tmp-");
    EXPECT_EQ(leftOver, 0);
}

/// What the guide has a host do with a note that an update marked as conflicted.
bool SettleConflict(const OvmFiles& project, OvmNote& note, bool keepMine) {
    const int revision = note.GetConflictRevisionNumber();
    std::string record;
    bool deleted = false;
    if (!Manager::GetInstance().FetchRecord(&project, Manager::Note, note.GetUUID(), revision, record, deleted))
        return false;
    if (deleted)
        return note.ResolveConflict(nullptr, !keepMine);
    OvmFiles scratch;
    OvmNote& latest = *scratch.GetNoteArray()[static_cast<std::size_t>(scratch.CreateNote(-1))];
    if (latest.UpdateByRecord(record, revision, true, nullptr) > OvmSharedElement::SuccessWithNewerSchema)
        return false;
    if (!keepMine) {
        OvmSharedElement::ComparisonList parameters;
        note.CompareSharedElement(latest, parameters);
        for (const auto& [parameter, equal] : parameters) {
            if (!equal)
                note.CopyParameter(latest, parameter);
        }
    }
    return note.ResolveConflict(&latest, false);
}

// As the guide says: an update between the user's edit of a note and its commit marks the note, whether a peer changed
// it or not; every commit then answers 4 and sends nothing, not even another note, until the user has chosen, and then
// sends the user's text, or nothing when the user took the share's.
TEST_F(SharedFolder, AnUpdateBetweenAnEditAndItsCommitHoldsTheCommitsUntilTheUserChooses) {
    OvmNote& note = site.AddNote(L"base");
    OvmNote& other = site.AddNote(L"other");
    ASSERT_TRUE(manager.CommitNote(&site.files(), {}).IsSuccess());
    Site peer{testing_support::Scratch("site/peer").wstring(), kProject};
    const std::wstring file = store + L"/" + kProject + L"/note/" + note.GetUUID();
    struct Case {
        const char* name;
        const wchar_t* peers; ///< The peer's text, sent meanwhile, or null.
        bool keepMine;
        const wchar_t* sent; ///< What the share holds in the end.
    };
    const std::vector<Case> cases = {
        {"nobody else changed it, mine kept", nullptr, true, L"mine 0"},
        {"a peer changed it, mine kept", L"peer's 1", true, L"mine 1"},
        {"a peer changed it, the peer's taken", L"peer's 2", false, L"peer's 2"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        if (row.peers) {
            ASSERT_TRUE(UpdateNotes(peer.files()));
            peer.FindNote(note.GetUUID())->SetText(row.peers);
            ASSERT_TRUE(manager.CommitNote(&peer.files(), {}).IsSuccess());
        }
        const std::wstring mine = L"mine " + std::to_wstring(&row - cases.data());
        note.SetText(mine);
        other.SetText(mine);
        EXPECT_TRUE(UpdateNotes(site.files()));
        EXPECT_EQ(note.GetShareStatusForUI(), OvmSharedElement::ErrorConflicted);
        const Manager::CommitResult refused = manager.CommitNote(&site.files(), {});
        EXPECT_EQ(refused.GetResult(), Code::ContainNonCommittableElement);
        EXPECT_NE(refused.GetErrorElement(), &other);
        EXPECT_EQ(manager.CommitNote(&site.files(), {}).GetResult(), Code::ContainNonCommittableElement);

        ASSERT_TRUE(SettleConflict(site.files(), note, row.keepMine));
        ASSERT_TRUE(SettleConflict(site.files(), other, true));
        EXPECT_EQ(note.GetShareStatus(), row.keepMine ? OvmSharedElement::Modified : OvmSharedElement::Synchronized);
        ASSERT_TRUE(manager.CommitNote(&site.files(), {}).IsSuccess());
        EXPECT_EQ(note.GetText(), row.sent);
        ASSERT_TRUE(UpdateNotes(peer.files()));
        EXPECT_EQ(peer.FindNote(note.GetUUID())->GetText(), row.sent);
        EXPECT_EQ(peer.FindNote(other.GetUUID())->GetText(), mine);
        EXPECT_NE(testing_support::Contents(file).find(platform::ToUtf8(row.sent)), std::string::npos);
    }
}

/// A host in a process of its own that commits its note and stops, or is killed, once the temporary file of the note's
/// record is written, before it gets its name.
pid_t CommitUntilTheTemporaryFileIsWritten(OvmFiles& files, OvmNote& note, int signal) {
    static int s_signal = 0;
    static int s_changes = 0;
    s_signal = signal;
    s_changes = 0;
    const pid_t host = fork();
    if (host == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        note.SetText(L"secret of process " + std::to_wstring(getpid()));
        // Before the file is made, and after it is written.
        platform::SetFileChangeHook([] { return ++s_changes != 2 || raise(s_signal) == 0; });
        OvuSharedDataManager::GetInstance().CommitNote(&files, {});
        _exit(0);
    }
    return host;
}

// Commits that were killed leave their temporary files, which hold notes' texts, in the share's project folder: the
// next commit of any host removes those once they are old, and never one that a running commit holds, however old, one
// that is young, or anything of another name or kind.
TEST_F(SharedFolder, TemporaryFilesOfKilledCommitsAreRemovedAndNoneOfARunningOne) {
    OvmNote& note = site.AddNote(L"first");
    ASSERT_TRUE(manager.CommitNote(&site.files(), {}).IsSuccess());
    const platform::SystemPath project = platform::SystemPath(store) / kProject;
    const auto temporaryFiles = [&] {
        std::set<std::string> names;
        for (const platform::FolderEntry& entry : platform::ListWhatCanBeSeen(project, platform::Links::Refuse)) {
            if (entry.name.starts_with(L".tmp-"))
                names.insert(platform::ToUtf8(entry.name));
        }
        return names;
    };
    const auto age = [&](const std::string& name, std::chrono::seconds by) {
        const timespec times[2] = {{std::time(nullptr) - by.count(), 0}, {std::time(nullptr) - by.count(), 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (project / name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    };

    const pid_t killed = CommitUntilTheTemporaryFileIsWritten(site.files(), note, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(killed, &status, 0), killed);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    const std::set<std::string> left = temporaryFiles();
    ASSERT_EQ(left.size(), 1u);
    const pid_t running = CommitUntilTheTemporaryFileIsWritten(site.files(), note, SIGSTOP);
    ASSERT_EQ(waitpid(running, &status, WUNTRACED), running);
    ASSERT_TRUE(WIFSTOPPED(status));
    std::set<std::string> held = temporaryFiles();
    for (const std::string& name : left)
        held.erase(name);
    ASSERT_EQ(held.size(), 1u);

    const std::string young = ".tmp-0b8f4a8e-6c1d-4e2f-9a3b-5c6d7e8f9a0b~";
    const std::vector<std::string> others = {".tmp-0b8f4a8e~", "notes.txt",
                                             ".tmp-0b8f4a8e-6c1d-4e2f-9a3b-5c6d7e8f9a0c"};
    const std::string link = ".tmp-1b8f4a8e-6c1d-4e2f-9a3b-5c6d7e8f9a0b~";
    testing_support::WriteFile(project / young, "a commit that has only just begun");
    for (const std::string& other : others)
        testing_support::WriteFile(project / other, "a peer's");
    ASSERT_EQ(symlink("notes.txt", (project / link).c_str()), 0);
    for (const std::string& name : temporaryFiles()) {
        if (name != young)
            age(name, std::chrono::hours(2));
    }
    for (const std::string& other : others)
        age(other, std::chrono::hours(2));

    note.SetText(L"second");
    {
        const testing_support::LogCapture log;
        ASSERT_TRUE(manager.CommitNote(&site.files(), {}).IsSuccess());
        EXPECT_TRUE(log.Contains("removed 1 temporary files"));
    }
    std::set<std::string> expected = held;
    expected.insert(young);
    expected.insert(link);
    expected.insert(others.front());
    expected.insert(others.back());
    EXPECT_EQ(temporaryFiles(), expected);
    for (const std::string& other : others)
        EXPECT_TRUE(platform::FoundFile(project / other, platform::Links::Refuse)) << other;

    // Once the running commit is killed too, its file goes with the next commit.
    kill(running, SIGKILL);
    ASSERT_EQ(waitpid(running, &status, 0), running);
    note.SetText(L"third");
    ASSERT_TRUE(manager.CommitNote(&site.files(), {}).IsSuccess());
    expected.erase(*held.begin());
    EXPECT_EQ(temporaryFiles(), expected);
    EXPECT_EQ(testing_support::Contents(project / "note" / note.GetUUID()).find("secret"), std::string::npos);
}

// A record is read only up to a size that no real one comes near, so that a peer cannot make every reader take
// gigabytes; one that big is refused, and said so, and none of that size is written either.
TEST_F(SharedFolder, ARecordBeyondTheSizeLimitIsRefused) {
    const auto sparse = [&](const std::wstring& uuid, std::uint64_t bytes) {
        testing_support::WriteFile(RecordPath(uuid), "");
        ASSERT_EQ(truncate(platform::SystemPath(RecordPath(uuid)).c_str(), static_cast<off_t>(bytes)), 0);
    };
    sparse(L"huge", store::kMaxRecordBytes + 1);
    const testing_support::LogCapture log;
    EXPECT_FALSE(manager.UpdateBox(&site.files()));
    EXPECT_EQ(site.BoxCount(), 0u);
    EXPECT_TRUE(log.Contains("larger than 64 MiB"));
    std::string record;
    bool deleted = false;
    EXPECT_FALSE(manager.FetchRecord(&site.files(), Manager::Box, L"huge", -1, record, deleted));

    // At the limit the record is read (and found to be no record at all).
    sparse(L"huge", store::kMaxRecordBytes);
    EXPECT_TRUE(manager.UpdateBox(&site.files()));
    EXPECT_TRUE(manager.FetchRecord(&site.files(), Manager::Box, L"huge", -1, record, deleted));
    EXPECT_EQ(record.size(), store::kMaxRecordBytes);

    OvmBoxShape& shape = site.AddBox(std::wstring(store::kMaxRecordBytes / 3 + 1, L'橋')); // 3 bytes each in UTF-8
    EXPECT_EQ(manager.CommitBox(&site.files(), {}).GetResult(), Code::FailedToConvertRecord);
    EXPECT_EQ(shape.GetShareStatus(), OvmSharedElement::Added);
    EXPECT_TRUE(platform::Look(RecordPath(shape.GetUUID())).Absent());
}

// A peer's record of many small values, or of values nested without end, costs a small multiple of its size to read
// and cannot overflow the stack: it is refused with an error entry naming it, and the other records are applied.
TEST_F(SharedFolder, AHostileRecordCostsASmallMultipleOfItsSize) {
    constexpr std::size_t kBytes = std::size_t{16} << 20;
    struct Case {
        const char* uuid;
        std::string open, item, close;
    };
    const std::vector<Case> cases = {
        {"empty-objects", "[", "{},", "{}]"},   {"empty-arrays", "[", "[],", "[]]"}, {"zeros", "[", "0,", "0]"},
        {"nested-objects", "", "{\"a\":", "0"}, {"nested-arrays", "", "[", "0"},
    };
    testing_support::WriteFile(RecordPath(L"good"), RecordOf(L"good", L"pump"));
    for (const Case& row : cases) {
        SCOPED_TRACE(row.uuid);
        std::string value = row.open;
        const std::size_t items = (kBytes - 100) / row.item.size();
        value.reserve(kBytes);
        for (std::size_t i = 0; i < items; ++i)
            value += row.item;
        value += row.close;
        if (row.open.empty()) // Nested: closed again as deep as it went.
            value += std::string(items, row.item[0] == '{' ? '}' : ']');
        const std::wstring uuid = OrvaneBaseEnv::ConvertStringUTF8IntoUCS2(row.uuid);
        testing_support::WriteFile(RecordPath(uuid), R"({"elementType":"BoxShape","schemaVersion":3,"contents":)"
                                                     R"({"name":"hostile","transformMatrix":)" +
                                                         value + "}}");
        value = {};
        // In a process of its own, whose memory holds nothing of the records before.
        testing_support::RunInChildProcess([&] {
            const testing_support::LogCapture log;
            bool updated = false;
            const testing_support::Cost cost =
                testing_support::CostOf([&] { updated = manager.UpdateBox(&site.files()); });
            std::cout << "an update over a record of 16 MiB, " << row.uuid << ": " << cost.Describe(kBytes) << "\n";
            EXPECT_TRUE(updated);
            ASSERT_EQ(site.BoxCount(), 1u);
            ASSERT_NE(site.FindBox(L"good"), nullptr);
            EXPECT_EQ(site.FindBox(L"good")->GetName(), L"pump");
            EXPECT_TRUE(log.Contains(std::string("the record of ") + row.uuid + " holds"));
            // The text itself is read whole, once; what its values cost comes on top, within a small multiple.
            testing_support::ExpectPeakBelow(cost, 3 * kBytes);
        });
        ASSERT_TRUE(platform::RemoveFile(RecordPath(uuid)));
    }
}

// A record that cannot be read fails the update, which still applies the records that could be read.
TEST_F(SharedFolder, AnUnreadableRecordFailsTheUpdate) {
    testing_support::WriteFile(RecordPath(L"readable"), RecordOf(L"readable", L"pump"));
    testing_support::WriteFile(RecordPath(L"unreadable"), RecordOf(L"unreadable", L"valve"));
    const testing_support::LogCapture log;
    {
        const testing_support::FailingLooks failing("unreadable", EIO);
        EXPECT_FALSE(manager.UpdateBox(&site.files()));
    }
    ASSERT_NE(site.FindBox(L"readable"), nullptr);
    EXPECT_EQ(site.FindBox(L"unreadable"), nullptr);
    EXPECT_TRUE(log.Contains("cannot be"));
    EXPECT_TRUE(manager.UpdateBox(&site.files()));
    EXPECT_EQ(site.BoxCount(), 2u);
}

// A writer that fails, at any step, leaves the former record whole: an empty file would read as a deletion.
TEST_F(SharedFolder, AFailedWriteNeverLooksLikeADeletion) {
    OvmBoxShape& shape = site.AddBox(L"new text");
    const std::string before = RecordOf(shape.GetUUID(), L"old text");
    testing_support::WriteFile(RecordPath(shape.GetUUID()), before);
    static int allowed = 0;
    for (int failAt = 0;; ++failAt) {
        allowed = failAt;
        platform::SetFileChangeHook([] { return allowed-- > 0; });
        const Manager::CommitResult result = manager.CommitBox(&site.files(), {});
        platform::SetFileChangeHook(nullptr);
        const std::string now = testing_support::Contents(RecordPath(shape.GetUUID()));
        if (result.IsSuccess()) {
            EXPECT_THAT(now, testing::HasSubstr("new text"));
            break;
        }
        EXPECT_EQ(now, before) << "failing at step " << failAt;
        EXPECT_THAT(platform::ListWhatCanBeSeen(TypeFolder()), testing::SizeIs(1));
        ASSERT_LT(failAt, 20);
    }
}

// Files that peers may put in the store: links, stray files and names that try to leave the folder.
TEST_F(SharedFolder, AHostileStoreChangesNothingOutsideAndMakesNoPhantoms) {
    const platform::SystemPath outside = testing_support::WriteFile(testing_support::Scratch("outside/secret"), "keep");
    OvmBoxShape& shape = site.AddBox(L"pump");
    ASSERT_TRUE(platform::MakeFolders(TypeFolder()));
    ASSERT_EQ(symlink(outside.c_str(), platform::SystemPath(RecordPath(shape.GetUUID())).c_str()), 0);
    testing_support::WriteFile(RecordPath(L"stray.txt"), "no record at all");
    testing_support::WriteFile(RecordPath(L"-x"), RecordOf(L"-x", L"option"));
    const std::wstring linkedRecord = L"linked";
    ASSERT_EQ(symlink(outside.c_str(), platform::SystemPath(RecordPath(linkedRecord)).c_str()), 0);

    EXPECT_TRUE(manager.UpdateBox(&site.files()));
    EXPECT_EQ(site.BoxCount(), 1u);
    EXPECT_EQ(shape.GetName(), L"pump");

    ASSERT_TRUE(manager.CommitBox(&site.files(), {}).IsSuccess());
    EXPECT_EQ(testing_support::Contents(outside), "keep");
    EXPECT_TRUE(platform::FoundFile(RecordPath(shape.GetUUID()), platform::Links::Refuse));

    for (const wchar_t* uuid : {L"../escape", L"-x", L"a@3", L"%2e%2e", L"..", L""}) {
        shape.SetUUID(uuid);
        shape.SetName(L"again");
        EXPECT_EQ(manager.CommitBox(&site.files(), {}).GetResult(), Code::FailedToConvertRecord) << uuid;
    }
    EXPECT_EQ(manager.CommitDeleteElement(&site.files(), Manager::Box, {{L"../../outside/secret", 1}}).GetResult(),
              Code::FailedToConvertRecord);
    EXPECT_EQ(testing_support::Contents(outside), "keep");
    EXPECT_FALSE(platform::FoundThere(store + L"/" + kProject + L"/escape"));
}

TEST_F(SharedFolder, AnUnreadableRecordUnderANewNameLeavesNoElement) {
    testing_support::WriteFile(RecordPath(L"garbage"), "{ not json");
    testing_support::WriteFile(RecordPath(L"wrong-type"),
                               R"({"elementType":"AnNote","schemaVersion":1,"contents":{}})");
    testing_support::WriteFile(RecordPath(L"huge"), R"({"elementType":"BoxShape","schemaVersion":1e999})");
    testing_support::WriteFile(RecordPath(L"newer"), R"({"elementType":"BoxShape","schemaVersion":1,)"
                                                     R"("requireVersion":99,"contents":{}})");
    const testing_support::LogCapture log;
    EXPECT_TRUE(manager.UpdateBox(&site.files()));
    // The record that needs a newer program keeps its element, marked, so that the user hears of it.
    ASSERT_EQ(site.BoxCount(), 1u);
    ASSERT_NE(site.FindBox(L"newer"), nullptr);
    EXPECT_TRUE(site.FindBox(L"newer")->CheckErrorShareStatus(OvmSharedElement::ErrorNewerSchema));
    EXPECT_TRUE(log.Contains("cannot be read"));
}

} // namespace
} // namespace ovbase
