#include "ovbase/model/OvmRefModel.h"

#include "hbx/HbxDataSpace.h"
#include "model/OwnMatrix.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvuCalcMMBox.h"
#include "platform/Path.h"

#include <algorithm>
#include <utility>

namespace ovbase {

OvmRefModel::OvmRefModel(OvmFiles* owner) : m_owner(owner) {}

OvmRefModel::~OvmRefModel() {
    CloseHbxModel();
}

bool OvmRefModel::GetMMBoxTransformedWithMatrix(double box[2][3]) const {
    return m_transformedBox.Get(box, [this](double fresh[2][3]) { return CalcMMBoxTransformedWithMatrix(fresh); });
}

bool OvmRefModel::CalcMMBox(double box[2][3]) const {
    if (!box)
        return false;
    if (const hbx::HbxModelStatus* model = GetHbxModel()) {
        hbx::HbxGetMMBox(*model, box);
    } else {
        std::fill_n(box[0], 3, 0.0);
        std::fill_n(box[1], 3, 0.0);
    }
    return true;
}

bool OvmRefModel::CalcMMBoxTransformedWithMatrix(double box[2][3]) const {
    double own[2][3];
    return CalcMMBox(own) && OvuCalcMMBox::CalcMMBoxTransformedWithMatrix(own, GetTotalMatrix(), box);
}

bool OvmRefModel::GetRoughMMBoxForOctree(double box[2][3]) const {
    return GetMMBoxTransformedWithMatrix(box);
}

const OvbMatrix4& OvmRefModel::GetMatrix() const {
    if (m_matrixDirty) {
        // While the project matrix has no inverse, the model keeps its last own matrix and its total matrix holds.
        if (const std::optional<OvbMatrix4> own = OwnMatrixFromTotal(m_totalMatrix, m_owner->GetMatrix())) {
            m_matrix = *own;
            m_matrixDirty = false;
        }
    }
    return m_matrix;
}

void OvmRefModel::SetMatrix(const OvbMatrix4& matrix) {
    m_matrix = matrix;
    m_matrixDirty = false;
    m_totalMatrixDirty = true;
    OnBoxChanged();
}

const OvbMatrix4& OvmRefModel::GetTotalMatrix() const {
    if (m_totalMatrixDirty) {
        m_totalMatrix = m_matrix * m_owner->GetMatrix();
        m_totalMatrixDirty = false;
    }
    return m_totalMatrix;
}

void OvmRefModel::SetTotalMatrix(const OvbMatrix4& matrix) {
    m_totalMatrix = matrix;
    m_totalMatrixDirty = false;
    m_matrixDirty = true;
    OnBoxChanged();
}

void OvmRefModel::SetDirtyTotalMatrix() {
    GetMatrix();
    // When the own matrix cannot be derived, the model keeps its place in the model space rather than in the project.
    m_totalMatrixDirty = !m_matrixDirty;
    m_transformedBox.SetDirty();
}

void OvmRefModel::OnBoxChanged() {
    m_transformedBox.SetDirty();
    m_owner->SetDirtyMMBox();
    m_owner->SetDirtyRefModelOctree();
}

void OvmRefModel::SetShow(bool show) {
    m_show = show;
    m_transformedBox.SetDirty();
    m_owner->SetDirtyVisibleMMBox();
    m_owner->SetDirtyAllRefModelNum();
}

void OvmRefModel::SetUUID(const std::wstring& uuid) {
    if (uuid == m_uuid)
        return;
    m_uuid = uuid;
    m_owner->SetDirtyInstTreeMapping();
}

std::wstring OvmRefModel::GetName() const {
    return m_name.empty() ? platform::SystemPath(m_hbxFilePath).Name().wstring() : m_name;
}

void OvmRefModel::SetHbxFilePath(const std::wstring& path) {
    m_hbxFilePath = path;
    CloseHbxModel();
    ClearSamplePoints();
    m_intersections = {};
    OnBoxChanged();
}

hbx::HbxModelStatus* OvmRefModel::GetHbxModel(bool allowOpen) const {
    if (allowOpen)
        OpenHbxModel();
    return m_model;
}

const hbx::HbxInstance* OvmRefModel::GetRootInstance() const {
    const hbx::HbxModelStatus* model = GetHbxModel();
    return model ? hbx::HbxGetTestRootInstance(model->GetKeyOwner()) : nullptr;
}

void OvmRefModel::OpenHbxModel() const {
    if (m_model || m_openRefused || m_hbxFilePath.empty())
        return;
    hbx::HbxDataSpace& dataSpace = hbx::HbxDataSpace::GetInstance();
    if (dataSpace.OpenModel(m_hbxFilePath, dataSpace.GetOpenViews(), m_model) == hbx::kOpened)
        m_openRefused = !m_model;
}

void OvmRefModel::CloseHbxModel() {
    try {
        if (m_model)
            hbx::HbxDataSpace::GetInstance().CloseModel(std::exchange(m_model, nullptr));
    } catch (...) { // NOLINT(bugprone-empty-catch)
        // The destructor comes here too, so a listener's exception must not get out.
    }
    m_assemblyTree = nullptr;
    m_selectionManager = nullptr;
    m_openRefused = false;
}

} // namespace ovbase
