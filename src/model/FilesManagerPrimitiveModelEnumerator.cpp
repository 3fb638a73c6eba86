/*
 * Walks the primitive models of the registry's projects in drawing order and passes questions
 * about the current model on to it. FindNextPrimitiveModel must have returned true before the
 * getters have a model to ask; without one they give a fallback value. Two positions carry the
 * walk from call to call, so a list reordered in between makes it skip or repeat models.
 */
#include "ovbase/model/FilesManagerPrimitiveModelEnumerator.h"

#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/OvmFiles.h"

namespace ovbase {

using Enumerator = OvmFilesManager::FilesManagerPrimitiveModelEnumerator;

void Enumerator::InitializeEnumerator() {
    *this = Enumerator(*m_registry);
}

// Leaves the positions alone, so a later FindNextPrimitiveModel goes on from there; only
// InitializeEnumerator starts over.
void Enumerator::FinalizeEnumerator() {
    m_project = nullptr;
    m_model = nullptr;
}

// The model position moves on before the return, so the next call resumes behind the model found.
// For projects {A, null}, null and {B} the calls give A, B and then false.
bool Enumerator::FindNextPrimitiveModel() {
    const std::vector<OvmFiles*>& projects = m_registry->GetFilesArrayForDraw();
    for (; m_projectPosition < projects.size(); ++m_projectPosition, m_nextModelPosition = 0) {
        m_project = projects[m_projectPosition];
        while (m_project && m_nextModelPosition < m_project->GetPrimitiveModelArray().size()) {
            m_model = m_project->GetPrimitiveModelArray()[m_nextModelPosition++];
            if (m_model)
                return true;
        }
    }
    FinalizeEnumerator();
    return false;
}

std::int64_t Enumerator::GetTextureListID() const {
    return CheckCurrent() ? m_project->GetTextureListID() : -1;
}

bool Enumerator::IsShow() const {
    return CheckCurrent() && m_model->IsShow();
}

OvmPrimitiveModel::SystemType Enumerator::GetSystemType() const {
    return CheckCurrent() ? m_model->GetSystemType() : OvmPrimitiveModel::SYSTEM_PIPE;
}

OvmPrimitiveModel::OctreeEnumerator Enumerator::GetOctreeEnumerator(const OvbMatrix4& viewMatrix,
                                                                    const std::vector<OvbPlane>& cullingPlanes,
                                                                    const OvbCoord3& eyePoint, bool approximateArea,
                                                                    bool forDetailTexture) const {
    if (!CheckCurrent())
        return {};
    return m_model->GetOctreeEnumerator(viewMatrix, cullingPlanes, eyePoint, approximateArea, forDetailTexture);
}

OvbMatrix4 Enumerator::GetInstanceMatrix() const {
    return CheckCurrent() ? m_model->GetTotalMatrix() : OvbMatrix4();
}

std::uint32_t Enumerator::GetInvalidateTextureModeDrawingColorTime() const {
    return CheckCurrent() ? m_model->GetInvalidateTextureModeDrawingColorTime() : 0;
}

void Enumerator::InvalidateTextureModeDrawingColor() const {
    if (CheckCurrent())
        m_model->InvalidateTextureModeDrawingColor();
}

// Answers for m_project as well: a model is taken only from the project held there, and both are
// cleared together.
bool Enumerator::CheckCurrent() const {
    return m_model || Fail("there is no current primitive model");
}

} // namespace ovbase
