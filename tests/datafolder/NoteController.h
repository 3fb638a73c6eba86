#pragma once

#include "RevisionFixture.h"
#include "ovbase/model/OvmFilesRecords.h"
#include "ovbase/projectfile/OvuProjectFile.h"

#include <algorithm>
#include <string>
#include <vector>

namespace ovbase {

/// Saves as the guide's host does: the XML project file holds the project as it was opened or last saved, and the
/// notes added since then are appended to it. The native project file holds the marker.
struct NoteController : OvuSaveProjectControllerBase {
    /// Starts from the notes that `host` read with its last open.
    explicit NoteController(const TestManager& host, std::string name = "four")
        : notes(host.readNotes.empty() ? std::vector<int>() : host.readNotes.back()), marker(std::move(name)) {}

    /// A note for the next save, with the id after the highest that the host knows of.
    int AddNote() {
        const auto highest = [](const std::vector<int>& ids) { return ids.empty() ? 0 : std::ranges::max(ids); };
        added.push_back(std::max(highest(notes), highest(added)) + 1);
        return added.back();
    }

    bool SaveProjectFiles(const std::wstring& nativeFile, const std::wstring& xmlFile) override {
        std::vector<OvmFiles::NoteInfo> records;
        for (const int id : added) {
            OvmFiles::NoteInfo& record = records.emplace_back();
            record.id = id;
            record.name = L"note " + std::to_wstring(id);
        }
        const long maxId =
            std::max(notes.empty() ? 0 : std::ranges::max(notes), added.empty() ? 0 : std::ranges::max(added));
        return OvuProjectFile::OverwriteFilesWithNewNotes(xmlFile, maxId, records) &&
               platform::ReplaceFile(nativeFile, "native " + marker);
    }

    /// After a save: what it appended is in the file now.
    void Saved() {
        notes.insert(notes.end(), added.begin(), added.end());
        added.clear();
    }

    std::vector<int> notes; ///< Those of the project as opened or last saved.
    std::vector<int> added; ///< Those added since.
    std::string marker;
};

} // namespace ovbase
