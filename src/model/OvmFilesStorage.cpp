#include "ovbase/model/OvmFiles.h"

#include "model/OvmFilesState.h"
#include "ovbase/datafolder/OvuDataFolder.h"
#include "ovbase/datafolder/OvuProjectRevisionManager.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/foundation/OvuUserInterface.h"
#include "ovbase/projectfile/OvuProjectFile.h"

#include <utility>

namespace ovbase {

bool OvmFiles::ReadProject(const std::wstring& path) {
    // The argument may be one of the project's own texts, which reading empties.
    std::wstring ownPath = path;
    m_state->revisionManager.reset();
    SetLastReadProjectFilePath({});
    const bool read = OvuProjectFile::ReadFiles(ownPath, *this, false);
    SetLastReadProjectFilePath(std::move(ownPath));
    return read;
}

bool OvmFiles::ReadProject(const std::wstring& path, int revision) {
    std::vector<std::wstring> nativeFiles;
    if (revision <= 0 ||
        !OvuDataFolder::GetAllProjectFilePath(path, nativeFiles, OvuDataFolder::FindProjectType::Native))
        return ReadProject(path);
    if (!m_state->revisionManager)
        m_state->revisionManager = std::make_unique<OvuProjectRevisionManager>(this);
    return m_state->revisionManager->OpenProjectRevision(path, revision);
}

bool OvmFiles::RereadProject() {
    if (m_state->source.lastReadPath.empty())
        return Fail("no project file has been read");
    return ReadProject(m_state->source.lastReadPath);
}

std::wstring OvmFiles::GetLastReadProjectFilePath() const {
    return m_state->source.lastReadPath;
}

void OvmFiles::SetLastReadProjectFilePath(std::wstring path) {
    m_state->source.lastReadPath = std::move(path);
}

bool OvmFiles::CreateNewProjectRevision(const std::wstring& comment, OvuSaveProjectControllerBase& controller) {
    if (!m_state->revisionManager)
        return Fail(
            "cannot save a revision: the project was not opened from a revision, so it has no revision manager");
    return m_state->revisionManager->SaveProjectRevision(comment, controller) > 0;
}

int OvmFiles::GetCurrentProjectRevisionNumber() const {
    return m_state->revisionManager ? m_state->revisionManager->GetCurrentProjectRevisionNumber() : 0;
}

bool OvmFiles::ShowOpenProjectRevisionDialog(std::wstring& path, int& revision, OvmFiles* project, unsigned int flags) {
    OvuUserInterface* userInterface = OvuUserInterface::GetInstalled();
    if (!userInterface)
        return Fail("no user interface is installed, so the open-project-revision dialog counts as cancelled");
    OvuUserInterface::OpenProjectRevisionRequest request;
    request.path = path;
    request.revision = !path.empty() && revision >= 1 ? revision : -1;
    request.enableSelectOldTypeProject = (flags & 1) != 0;
    if (project && project->m_state->revisionManager) {
        request.revisionManager = project->m_state->revisionManager.get();
        request.dataFolder = &project->ModifyDataFolder();
    }
    if (!userInterface->ShowOpenProjectRevisionDialog(request))
        return false;
    path = request.path;
    revision = request.revision;
    return true;
}

bool OvmFiles::ReadGridPocInfo(const std::wstring& path) {
    return OvuProjectFile::ReadGridPocInfoFromQvprojx(path, *this, false);
}

bool OvmFiles::AddGridPocInfoElement(OvxDOMDocument* document, OvxDOMElement* parent, bool shownOnly) {
    return OvuProjectFile::AddGridPocInfoElement(*this, document, parent, shownOnly);
}

} // namespace ovbase
