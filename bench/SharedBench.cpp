/*
 * Checks that sharing notes scales about linearly with their number. Two Sites stand for two
 * users' copies of one project, joined by a shared folder: the sender commits new notes through
 * the shared data manager, and an update with Notes as the host's side brings them into the
 * receiver. Scaling times this for 1000 and 10000 notes and reports the larger time over the
 * smaller.
 */
#include "bench/Ratio.h"
#include "ovbase/datafolder/OvuDataFolder.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmNote.h"
#include "ovbase/shared/OvuSharedDataManager.h"
#include "ovbase/shared/OvuSharedFolderConnector.h"
#include "platform/File.h"

#include <map>
#include <memory>
#include <string>

namespace bench {
namespace {

using ovbase::OvuSharedDataManager;

/// A copy of one project, as each user has it.
struct Site {
    explicit Site(const std::wstring& folder) {
        platform::MakeFolders(folder + L"/Revision");
        // All Sites get the same project UUID, so sender and receiver count as one project. The
        // file is in place before the session is opened on the folder.
        platform::ReplaceFile(folder + L"/Revision/ProjectInfo.xml",
                              "<orvane_project_info><env><project_uuid>7e57b3c4-0000-4000-8000-000000000001"
                              "</project_uuid></env></orvane_project_info>");
        dataFolder.ChangeSession(folder);
    }
    // Declared before `files`, which is constructed from it, and so also destroyed after it.
    ovbase::OvuDataFolder dataFolder;
    ovbase::OvmFiles files{dataFolder};
};

/// The host's side of a note update, with its notes found by UUID in a map as a host would.
class Notes : public OvuSharedDataManager::SharedElementManipulatorForUpdateInterface {
public:
    explicit Notes(ovbase::OvmFiles& files) : m_files(files) {}
    std::wstring GetProjectID() override { return m_files.GetDataFolder().GetProjectUUIDW(); }
    ovbase::OvmFiles* GetFiles() override { return &m_files; }
    bool IsTarget(const std::wstring&, int) override { return true; }
    bool FindOrCreate(const std::wstring& uuid, ovbase::OvmSharedElement** element, bool create,
                      bool* created) override {
        *created = false;
        if (const auto found = m_notes.find(uuid); found != m_notes.end())
            return *element = found->second, true;
        if (!create)
            return false;
        // CreateNote returns the note's index in the array. Entering the note in the map under its
        // UUID makes a later call with that UUID return it instead of creating a second one.
        ovbase::OvmNote* note = m_files.GetNoteArray()[static_cast<std::size_t>(m_files.CreateNote(-1))];
        note->SetUUID(uuid);
        m_notes.emplace(uuid, note);
        *element = note;
        *created = true;
        return true;
    }
    bool Remove(const std::wstring&) override { return false; }

private:
    ovbase::OvmFiles& m_files;
    std::map<std::wstring, ovbase::OvmNote*> m_notes;
};

/// Seconds to commit `count` new notes and to receive them in a second copy of the project. False when the second
/// copy does not end with them all, synchronised.
bool CommitAndUpdate(int count, double& seconds) {
    const std::wstring root = Scratch("shared-" + std::to_string(count)).wstring();
    platform::RemoveTree(root);
    platform::MakeFolders(root + L"/store");
    ovbase::OvuSharedFolderConnector connector(root + L"/store");
    OvuSharedDataManager& manager = OvuSharedDataManager::GetInstance();
    manager.RegisterDatasourceConnector(&connector);
    Site sender(root + L"/sender");
    Site receiver(root + L"/receiver");
    // The notes are created and marked as shared before the clock starts, so only commit and
    // update are timed.
    for (int i = 0; i < count; ++i) {
        ovbase::OvmNote* note = sender.files.GetNoteArray()[static_cast<std::size_t>(sender.files.CreateNote(-1))];
        note->SetText(L"note " + std::to_wstring(i));
        note->AddAsSharedElement();
    }
    bool committed = false;
    seconds = Seconds([&] {
        committed = manager.CommitNote(&sender.files, {}).IsSuccess();
        Notes notes(receiver.files);
        manager.Update(notes, OvuSharedDataManager::Note);
    });
    // The manager is a singleton that outlives this call, while the connector is a local, so it is
    // unregistered before it goes out of scope.
    manager.RegisterDatasourceConnector(nullptr);
    int received = 0;
    // Empty places in the array are skipped. The total must equal `count` exactly, so duplicates
    // fail the check just as missing notes do.
    for (const ovbase::OvmNote* note : receiver.files.GetNoteArray())
        received += note && note->GetShareStatus() == ovbase::OvmSharedElement::Synchronized;
    return committed && received == count;
}

void Scaling(benchmark::State& state) {
    ovbase::OrvaneBaseEnv::SetProjectReadOnlyApplication(false);
    double small = 0;
    double large = 0;
    if (!CommitAndUpdate(1000, small) || !CommitAndUpdate(10000, large)) {
        state.SkipWithError("the notes did not all arrive");
        return;
    }
    // The small run is the yardstick. Ten times the notes give a ratio near 10 if the cost is
    // linear and near 100 if it is quadratic, so 15 leaves room for noise and still shows the
    // difference. With 0.2 s for the small run, the large one may take 3 s.
    ReportRatio(state, large, small, 15);
}

const bool kRegistered = Register("Shared/Scaling", Scaling);

} // namespace
} // namespace bench
