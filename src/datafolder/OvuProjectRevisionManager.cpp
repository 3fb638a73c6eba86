/*
 * Binds revision handling to one project in memory: opening a revision reads its XML file into
 * that project, and closing one clears the session of the project's data folder. Both pointers are
 * set once in the constructor, and the methods that use them cope with null.
 */
#include "ovbase/datafolder/OvuProjectRevisionManager.h"

#include "datafolder/DataFolderText.h"
#include "ovbase/datafolder/OvuDataFolder.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/projectfile/OvuProjectFile.h"
#include "projectfile/ProjectSections.h"

namespace ovbase {

// The data folder is the project's own, so both pointers are set or both are null.
OvuProjectRevisionManager::OvuProjectRevisionManager(OvmFiles* project)
    : m_dataFolder(project ? &project->ModifyDataFolder() : nullptr), m_project(project) {}

OvuProjectRevisionManager::~OvuProjectRevisionManager() = default;

bool OvuProjectRevisionManager::IsOpenableProjectRevision(const OvuProjectRevision& /*revision*/) {
    return true;
}

void OvuProjectRevisionManager::ShowMessage(const wchar_t* text, const wchar_t* caption) {
    OrvaneBaseEnv::ShowMessage(text, caption);
}

void OvuProjectRevisionManager::OnCloseProjectRevision() {
    if (m_dataFolder)
        m_dataFolder->ClearSession();
}

bool OvuProjectRevisionManager::ActualOpenProject(const std::wstring& /*nativeFile*/, const std::wstring& xmlFile) {
    if (!m_project)
        return false;
    // The file may be one that a save kept in its revision folder: it is read, and counts, as the session's own.
    const std::wstring session = m_dataFolder ? m_dataFolder->GetSessionFolderW() : std::wstring();
    // With a session, the path recorded is the session's standard project file with an "x"
    // appended, even when the data comes from a revision folder.
    const std::wstring projectFile =
        session.empty() ? xmlFile : datafolder::JoinPath(session, GetStandardProjectFileName()) + L'x';
    const bool read = session.empty() ? OvuProjectFile::ReadFiles(xmlFile, *m_project, false)
                                      : projectfile::ReadFilesOfFolder(xmlFile, session, *m_project, false);
    m_project->SetLastReadProjectFilePath(projectFile);
    return read;
}

} // namespace ovbase
