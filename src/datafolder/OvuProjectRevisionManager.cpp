#include "ovbase/datafolder/OvuProjectRevisionManager.h"

#include "ovbase/datafolder/OvuDataFolder.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/projectfile/OvuProjectFile.h"

namespace ovbase {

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
    const bool read = OvuProjectFile::ReadFiles(xmlFile, *m_project, false);
    m_project->SetLastReadProjectFilePath(xmlFile);
    return read;
}

} // namespace ovbase
