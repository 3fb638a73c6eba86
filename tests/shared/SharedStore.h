/*
 * Lets tests play several users who share one project's boxes and notes through a Subversion
 * repository or another datasource connector. Sites built with the same project UUID but different
 * folders are separate copies of one project, each with its own model. A ConnectorScope has to be
 * alive while elements are to go through its connector, since the shared data manager is one
 * instance for the whole process. UpdateNotes then runs an update on one site's files, with
 * NoteManipulator answering the manager's callbacks.
 */
#pragma once

#include "ovbase/datafolder/OvuDataFolder.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/model/OvmBoxShape.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmNote.h"
#include "ovbase/shared/OvuSharedDataManager.h"
#include "platform/File.h"
#include "platform/Process.h"
#include "support/basic/Sandbox.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ovbase {

/// One user's copy of a project whose identity is fixed, so that several copies share one store.
class Site {
public:
    Site(const std::wstring& folder, const std::wstring& projectUuid) {
        // The project file must exist before ChangeSession opens the folder; the second check
        // below confirms that the UUID written here is the one the folder reports.
        testing_support::WriteFile(folder + L"/Revision/ProjectInfo.xml",
                                   "<orvane_project_info><env><project_uuid>" +
                                       OrvaneBaseEnv::ConvertStringUCS2IntoUTF8(projectUuid) +
                                       "</project_uuid></env></orvane_project_info>");
        EXPECT_TRUE(m_folder.ChangeSession(folder));
        EXPECT_EQ(m_folder.GetProjectUUIDW(), projectUuid);
    }

    OvmFiles& files() { return m_files; }
    OvuDataFolder& folder() { return m_folder; }

    OvmBoxShape& AddBox(const std::wstring& name) {
        // CreateBoxShape returns an index into the array, not a pointer.
        OvmBoxShape* shape = m_files.GetBoxShapeArray()[static_cast<std::size_t>(m_files.CreateBoxShape())];
        shape->SetName(name);
        // The name is set first, so the box already carries it when it is shared. A failed
        // expectation marks the test as failed but still returns the box.
        EXPECT_TRUE(shape->AddAsSharedElement());
        return *shape;
    }
    /// Null when there is none.
    OvmBoxShape* FindBox(const std::wstring& uuid) const {
        for (OvmBoxShape* shape : m_files.GetBoxShapeArray()) {
            if (shape && shape->GetUUID() == uuid)
                return shape;
        }
        return nullptr;
    }
    std::size_t BoxCount() const {
        std::size_t count = 0;
        // Slots in the array may be null, so its size is not the number of boxes: two boxes and
        // one null slot give 2.
        for (const OvmBoxShape* shape : m_files.GetBoxShapeArray())
            count += shape != nullptr;
        return count;
    }

    OvmNote& AddNote(const std::wstring& text) {
        OvmNote* note = m_files.GetNoteArray()[static_cast<std::size_t>(m_files.CreateNote(-1))];
        note->SetText(text);
        EXPECT_TRUE(note->AddAsSharedElement());
        return *note;
    }
    OvmNote* FindNote(const std::wstring& uuid) const {
        for (OvmNote* note : m_files.GetNoteArray()) {
            if (note && note->GetUUID() == uuid)
                return note;
        }
        return nullptr;
    }

private:
    // Must stay declared before m_files, which is constructed from it and destroyed first.
    OvuDataFolder m_folder;
    OvmFiles m_files{m_folder};
};

/// The host's side of a note update: it finds notes by UUID, makes new ones, and removes them once the update is done.
class NoteManipulator : public OvuSharedDataManager::SharedElementManipulatorForUpdateInterface {
public:
    explicit NoteManipulator(OvmFiles& files) : m_files(files) {}
    ~NoteManipulator() override {
        // Each UUID is looked up afresh, because an index noted earlier could be out of date after
        // another removal. A UUID that no note has any more is passed over.
        for (const std::wstring& uuid : m_removals) {
            const std::vector<OvmNote*>& notes = m_files.GetNoteArray();
            for (std::size_t index = 0; index < notes.size(); ++index) {
                if (notes[index] && notes[index]->GetUUID() == uuid) {
                    m_files.RemoveNote(static_cast<int>(index));
                    // Leaves the loop at once, so the array is not walked further after it has
                    // been changed.
                    break;
                }
            }
        }
    }

    std::wstring GetProjectID() override { return m_files.GetDataFolder().GetProjectUUIDW(); }
    OvmFiles* GetFiles() override { return &m_files; }
    bool IsTarget(const std::wstring&, int) override { return true; }
    // Returns false with *element untouched when the note is absent and create is false; *created
    // is true only for a note made by this call.
    bool FindOrCreate(const std::wstring& uuid, OvmSharedElement** element, bool create, bool* created) override {
        *created = false;
        for (OvmNote* note : m_files.GetNoteArray()) {
            if (note && note->GetUUID() == uuid)
                return *element = note, true;
        }
        if (!create)
            return false;
        OvmNote* note = m_files.GetNoteArray()[static_cast<std::size_t>(m_files.CreateNote(-1))];
        // The new note takes the requested UUID, so the next lookup finds it instead of creating a
        // second one.
        note->SetUUID(uuid);
        *element = note;
        *created = true;
        return true;
    }
    bool Remove(const std::wstring& uuid) override {
        // Only queues the UUID; the note stays in the array until the destructor runs.
        m_removals.push_back(uuid);
        return true;
    }

private:
    OvmFiles& m_files;
    std::vector<std::wstring> m_removals;
};

inline bool UpdateNotes(OvmFiles& files) {
    // Being local, the manipulator is destroyed on return, so queued removals are done before the
    // caller looks at the files.
    NoteManipulator manipulator(files);
    return OvuSharedDataManager::GetInstance().Update(manipulator, OvuSharedDataManager::Note);
}

/// Registers a connector for the time of one test.
class ConnectorScope {
public:
    explicit ConnectorScope(OvuDatasourceConnector& connector) {
        OvuSharedDataManager::GetInstance().RegisterDatasourceConnector(&connector);
    }
    // A copy would clear the registration when it was destroyed, while the first scope was still
    // in use.
    ConnectorScope(const ConnectorScope&) = delete;
    ConnectorScope& operator=(const ConnectorScope&) = delete;
    // Leaves no connector registered, rather than bringing back an earlier one, so scopes do not
    // nest.
    ~ConnectorScope() { OvuSharedDataManager::GetInstance().RegisterDatasourceConnector(nullptr); }
};

/// A program's standard output; the test fails when it does not exit with 0.
inline std::string RunTool(std::vector<std::string> arguments) {
    // The fixed locale keeps the tool's messages and character encoding independent of the machine
    // running the test.
    const std::optional<platform::CommandResult> result = platform::RunCommand(
        {.arguments = std::move(arguments), .environment = {{"LC_ALL", "C.UTF-8"}, {"LANGUAGE", std::nullopt}}});
    EXPECT_TRUE(result && result->exitCode == 0) << (result ? result->errors : "not started");
    // Output is returned even after a nonzero exit; it is empty if the program did not start.
    return result ? result->output : "";
}

/// A new repository in the test's folder, reached by file://.
struct Repository {
    explicit Repository(const std::string& name) : path(testing_support::Scratch(name)) {
        // Only the parent folder is made here; svnadmin creates the repository folder itself.
        platform::MakeFolders(path.Folder());
        RunTool({"svnadmin", "create", path.string()});
        url = "file://" + path.string();
    }
    std::wstring Url() const { return OrvaneBaseEnv::ConvertStringUTF8IntoUCS2(url); }

    platform::SystemPath path;
    std::string url;
};

} // namespace ovbase
