/*
 * Places a drawing model in its project and caches the box around it. The functions that open the
 * drawing or exchange its rough box do nothing here and return false. The total matrix is
 * calculated on demand from the model's and the project's matrices, and changes of path or matrix
 * mark both the cached box and the project's octree as outdated. The owner is used without a
 * check, so it must not be null.
 */
#include "ovbase/model/OvmDwgModel.h"

#include "ovbase/foundation/OvbBox.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvuCalcMMBox.h"

namespace ovbase {

OvmDwgModel::OvmDwgModel(OvmFiles* owner) : m_owner(owner) {}

OvmDwgModel::~OvmDwgModel() = default;

bool OvmDwgModel::OpenDwgModel() const {
    return false;
}

bool OvmDwgModel::IsOpenedDwgModel() const {
    return false;
}

bool OvmDwgModel::GetRoughMMBox(OvbBox& /*box*/) const {
    return false;
}

bool OvmDwgModel::UpdateRoughMMBox(const OvbBox& /*box*/) const {
    return false;
}

bool OvmDwgModel::IsDirtyMMBox() const {
    return false;
}

void OvmDwgModel::OnPreChangeDwgFilePath() {}

bool OvmDwgModel::GetMMBoxTransformedWithMatrix(double box[2][3]) const {
    // The calculation runs only when the cached box is outdated.
    return m_transformedBox.Get(box, [this](double fresh[2][3]) { return CalcMMBoxTransformedWithMatrix(fresh); });
}

bool OvmDwgModel::CalcMMBox(double box[2][3]) const {
    if (!box)
        return false;
    // The drawing is opened only when its box is outdated and it is not open yet; if that fails,
    // there is no box.
    if (IsDirtyMMBox() && !IsOpenedDwgModel() && !OpenDwgModel())
        return false;
    OvbBox rough;
    GetRoughMMBox(rough);
    rough.GetMin().GetComponents(box[0]);
    rough.GetMax().GetComponents(box[1]);
    return true;
}

bool OvmDwgModel::CalcMMBoxTransformedWithMatrix(double box[2][3]) const {
    double own[2][3];
    // Without a box of its own, the model gets no transformed one either.
    return CalcMMBox(own) && OvuCalcMMBox::CalcMMBoxTransformedWithMatrix(own, GetTotalMatrix(), box);
}

bool OvmDwgModel::GetRoughMMBoxForOctree(double box[2][3]) const {
    return GetMMBoxTransformedWithMatrix(box);
}

void OvmDwgModel::SetShow(bool show) {
    m_show = show;
    // The octree is not marked here, unlike after a change of path or matrix.
    m_transformedBox.SetDirty();
}

void OvmDwgModel::SetUUID(const std::wstring& uuid) {
    // Setting the same identifier again spares the project a rebuild of its instance mapping.
    if (uuid == m_uuid)
        return;
    m_uuid = uuid;
    m_owner->SetDirtyInstTreeMapping();
}

void OvmDwgModel::SetDwgFilePath(const std::wstring& path) {
    // Runs while the old path is still stored.
    OnPreChangeDwgFilePath();
    m_dwgFilePath = path;
    OnBoxChanged();
}

void OvmDwgModel::SetInstancePathMatrix(const OvbMatrix4& matrix) {
    m_instancePathMatrix = matrix;
    m_totalMatrixDirty = true;
    OnBoxChanged();
}

void OvmDwgModel::SetTransMatrix(const OvbMatrix4& matrix) {
    m_transMatrix = matrix;
    m_totalMatrixDirty = true;
    OnBoxChanged();
}

const OvbMatrix4& OvmDwgModel::GetTotalMatrix() const {
    if (m_totalMatrixDirty) {
        // The model's own matrix acts first, then the project's.
        m_totalMatrix = m_transMatrix * m_owner->GetMatrix();
        m_totalMatrixDirty = false;
    }
    return m_totalMatrix;
}

void OvmDwgModel::SetTotalMatrix(const OvbMatrix4& matrix) {
    m_totalMatrix = matrix;
    // The given matrix holds until the total is next marked outdated; it is then recalculated from
    // the transformation matrix, which is not adjusted here.
    m_totalMatrixDirty = false;
    OnBoxChanged();
}

void OvmDwgModel::SetDirtyTotalMatrix() {
    // Marks the total matrix and the box built from it together, so neither outlives the other.
    m_totalMatrixDirty = true;
    m_transformedBox.SetDirty();
}

void OvmDwgModel::OnBoxChanged() {
    m_transformedBox.SetDirty();
    m_owner->SetDirtyDwgModelOctree();
}

} // namespace ovbase
